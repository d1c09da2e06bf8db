// The stand-in host core library ("gcore9.dll" / "gcore.dll"). Besides the
// export "SurfSetNormMap" the plug-in looks for, it exports one stand-in-only
// function through which the host that loaded it receives those calls.
#pragma once

#include "host/lw_types.h"

extern "C" {

typedef void (*QxCoreNormalMapHandler)(void* context, SurfaceId surface, const char* mapName);
// Binds (or with null, unbinds) the host that serves "SurfSetNormMap".
typedef void (*QxCoreBindFunc)(QxCoreNormalMapHandler handler, void* context);

}  // extern "C"

#define QX_CORE_BIND_SYMBOL "qxCoreBind"
