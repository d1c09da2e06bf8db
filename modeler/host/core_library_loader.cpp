// The host's core library. The host loads it before any plug-in, under the
// name its version uses, so that the plug-in can find "SurfSetNormMap" in the
// already loaded module; the stand-in's copy hands those calls back here.
#include "modeler/core_library/gcore.h"
#include "modeler/host/host_state.h"
#include "modeler/host/modeler.h"
#include "modeler/system/host_call_guard.h"

namespace modeler {

namespace {

// `context` is the HostState passed to `bind` in loadCoreLibrary, so the host must stay at the
// same address while the library is bound.
void setNormalMapOf(void* context, SurfaceId surface, const char* mapName) {
    setSurfaceNormalMap(*static_cast<HostState*>(context), surface, mapName);
}

constexpr auto handleSetNormalMap = guarded<setNormalMapOf>;

}  // namespace

std::string Modeler::coreLibraryName(uint32_t hostMajor) {
    return hostMajor <= 9 ? "gcore9.dll" : "gcore.dll";
}

// Brings the loaded library in line with the object and the fault options. True can also mean that
// no library is loaded, when the object wants none. The old library goes first, so after a failure
// none is loaded.
bool loadCoreLibrary(HostState& host, std::string* error) {
    std::string wanted = host.object.coreLibrary ? Modeler::coreLibraryName(host.object.hostMajor) : "";
    bool withoutExport = host.options.faults.coreExportMissing;
    // The export fault is compared as well as the name, because both variants share one file name
    // and differ only in their folder.
    if (host.coreLibrary && host.coreLibraryName == wanted && host.coreWithoutExport == withoutExport)
        return true;
    unloadCoreLibrary(host);
    if (wanted.empty()) return true;

    std::string directory =
        host.options.coreLibraryDirectory.empty() ? executableDirectory() : host.options.coreLibraryDirectory;
    std::string path = directory + (withoutExport ? "/noexport/" : "/") + wanted;
    std::string reason;
    LibraryHandle library = openLibrary(path, &reason);
    if (!library) {
        if (error) *error = "cannot load the host core library " + path + ": " + reason;
        return false;
    }
    auto bind = reinterpret_cast<QxCoreBindFunc>(librarySymbol(library, QX_CORE_BIND_SYMBOL));
    // The handle is closed here because the host has not recorded it yet, and unloadCoreLibrary
    // would not find it.
    if (!bind) {
        closeLibrary(library);
        if (error) *error = path + " is not the stand-in core library (no " QX_CORE_BIND_SYMBOL ")";
        return false;
    }
    bind(handleSetNormalMap, &host);
    host.coreLibrary = library;
    host.coreLibraryName = wanted;
    host.coreWithoutExport = withoutExport;
    return true;
}

void unloadCoreLibrary(HostState& host) {
    if (!host.coreLibrary) return;
    // The handler is cleared before closing, since the module stays in memory if something else
    // still holds it, and would otherwise keep a pointer to this host.
    if (auto bind = reinterpret_cast<QxCoreBindFunc>(librarySymbol(host.coreLibrary, QX_CORE_BIND_SYMBOL)))
        bind(nullptr, nullptr);
    closeLibrary(host.coreLibrary);
    host.coreLibrary = nullptr;
    host.coreLibraryName.clear();
    host.coreWithoutExport = false;
}

// An unknown handle is recorded as a host fault and changes nothing. A null name removes the map,
// while an empty string is stored as a name.
void setSurfaceNormalMap(HostState& host, SurfaceId surface, const char* mapName) {
    auto index = surfaceIndex(host.options.idScheme, host.object, reinterpret_cast<uint64_t>(surface));
    if (!index) {
        host.hostFaults.push_back("SurfSetNormMap called with an unknown surface");
        return;
    }
    Surface& target = host.object.surfaces[*index];
    if (mapName)
        target.normalMap = std::string(mapName);
    else
        target.normalMap.reset();
}

}  // namespace modeler
