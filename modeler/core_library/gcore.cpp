// Built four times: gcore9.dll and gcore.dll (for 9.x and 10+ hosts), and
// copies of both without "SurfSetNormMap" (QX_CORE_WITHOUT_EXPORT) for hosts
// whose core library lacks the export.
#include "modeler/core_library/gcore.h"

#ifdef _WIN32
#define QX_CORE_EXPORT __declspec(dllexport)
#else
#define QX_CORE_EXPORT __attribute__((visibility("default")))
#endif

namespace {
QxCoreNormalMapHandler boundHandler = nullptr;
void* boundContext = nullptr;
}  // namespace

extern "C" {

QX_CORE_EXPORT void qxCoreBind(QxCoreNormalMapHandler handler, void* context) {
    boundHandler = handler;
    boundContext = context;
}

#ifndef QX_CORE_WITHOUT_EXPORT
// A call while no host is bound (the library outlived its Modeler) does nothing.
QX_CORE_EXPORT void SurfSetNormMap(SurfaceId surface, const char* mapName) {
    if (boundHandler) boundHandler(boundContext, surface, mapName);
}
#endif

}  // extern "C"
