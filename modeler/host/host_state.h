// Everything one stand-in Modeler holds, shared by the files that implement
// its parts (loading, globals, mesh edit, core library). Not for users of the
// Modeler: they go through modeler.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/lw_globals.h"
#include "host/lw_module.h"
#include "modeler/host/element_ids.h"
#include "modeler/host/host_records.h"
#include "modeler/host/mesh_edit.h"
#include "modeler/host/undo_history.h"
#include "modeler/object/name_index.h"
#include "modeler/object/object.h"
#include "modeler/system/dynamic_library.h"

namespace modeler {

class PanelHost;  // panels.h

struct HostState {
    Object object;
    HostOptions options;

    // The plug-in library.
    LibraryHandle plugin = nullptr;
    const ModuleDescriptor* descriptor = nullptr;
    void* startupToken = nullptr;

    // The core library as loaded: its module name and whether it is the copy
    // without "SurfSetNormMap".
    LibraryHandle coreLibrary = nullptr;
    std::string coreLibraryName;
    bool coreWithoutExport = false;

    std::vector<HostMessage> messages;
    std::vector<std::string> hostFaults;
    UndoHistory history;

    // Every edit opened stays here until the Modeler goes, so that a call
    // through a closed edit finds a closed session rather than freed memory.
    std::vector<EditSessionPtr> sessions;
    EditSession* openEdit = nullptr;
    int32_t editBeginCalls = 0;  // in the running activation
    ElementIds ids;  // rebuilt at each activation
    std::string runningServer;

    std::unique_ptr<PanelHost> panels;
    // Answer of the surface functions' byName: a null-ended list.
    std::vector<SurfaceId> surfaceList;
    // The surfaces by name for byName, made at its first call in an
    // activation (the plug-in cannot rename surfaces): the first of each
    // name, and after each surface the next of its name (or NameIndex::kNone).
    bool surfaceNamesMade = false;
    NameIndex surfaceNames;
    std::vector<size_t> nextOfSameName;
};

// The Modeler whose plug-in code is running (an activation, startup or
// shutdown); the C functions handed to the plug-in reach their host through it.
extern HostState* activeHost;

// The global lookup handed to the plug-in.
void* hostGlobal(const char* name, int32_t useCode);

// Core library: loads the one this object's host version uses (or none), binds
// it to this host; unloads it again.
bool loadCoreLibrary(HostState& host, std::string* error);
void unloadCoreLibrary(HostState& host);
// Sets or clears a surface's normal-map name: what "SurfSetNormMap" does.
void setSurfaceNormalMap(HostState& host, SurfaceId surface, const char* mapName);

// The plug-in library: open, check, start; shut down and close.
bool loadPluginLibrary(HostState& host, const std::string& path, std::string* error);
void unloadPluginLibrary(HostState& host);
std::vector<ServerInfo> readServers(const ModuleDescriptor& descriptor);
const ServerRecord* findServer(const ModuleDescriptor& descriptor, const std::string& name);

}  // namespace modeler
