// The stand-in Modeler: a real host for the plug-in library. It loads the
// library at run time, reads its module descriptor, activates servers with a
// fresh command record, serves the global services and the mesh edit, and
// records what a real host would show (messages) or what would be a host-side
// fault (an edit left open, a call through a closed edit).
//
// One Modeler is active at a time: the global lookup and the edit functions
// the plug-in calls are plain C functions, so they reach the active instance
// through a process-wide pointer set while an activation runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/lw_meshedit.h"
#include "host/lw_module.h"
#include "modeler/host/host_records.h"
#include "modeler/object/object.h"

namespace modeler {

class PanelHost;  // panels.h

class Modeler {
public:
    explicit Modeler(Object object, HostOptions options = {});
    ~Modeler();
    Modeler(const Modeler&) = delete;
    Modeler& operator=(const Modeler&) = delete;

    Object& object();
    const Object& object() const;
    HostOptions& options();

    // Loads the plug-in library the way the host does; false with a reason on failure.
    bool loadPlugin(const std::string& path, std::string* error);
    void unloadPlugin();
    bool pluginLoaded() const;
    const ModuleDescriptor* descriptor() const;
    std::vector<ServerInfo> servers() const;

    // Activates a server by name with a fresh command record. Gives the
    // activation's result, or -1 when no server has that name, no plug-in is
    // loaded, or the object has a polygon naming a point its layer lacks
    // (recorded as a host fault). The core library is first made to match the object's host
    // version and coreLibrary setting, so tests may change them after loading.
    // An edit or undo group still open when the activation returns is closed
    // by the host (the edit dropped) and recorded as a host fault.
    int32_t activate(const std::string& serverName, int32_t version = kCommandActivationVersion);
    // Runs any function as a server's activation would run (fresh command
    // record, globals, mesh edit, the same checks afterwards), so that the host
    // itself can be tested without a plug-in. `label` names the undo steps.
    using ActivationBody = std::function<int32_t(int32_t version, GlobalFunc global, LWModCommand* command)>;
    int32_t activateWith(const ActivationBody& body, const std::string& label = "test",
                         int32_t version = kCommandActivationVersion);
    // The argument text the next activations' command record carries ("" by default).
    void setCommandArgument(const std::string& argument);

    const std::vector<HostMessage>& messages() const;
    void clearMessages();
    // Host-side faults the plug-in caused (calls through a closed edit, a second
    // open edit, an edit left open when the activation returned, ...).
    const std::vector<std::string>& hostFaults() const;
    bool editOpen() const;

    // Undo history: every kept mesh edit is a step; an undo group merges its steps.
    const std::vector<UndoStep>& undoSteps() const;
    bool undo();  // reverts the last step; false when there is none

    // Panel and raster services.
    PanelHost& panels();

    // The module name of the stand-in core library for this host version
    // ("gcore9.dll" on 9.x, "gcore.dll" on 10 and later).
    static std::string coreLibraryName(uint32_t hostMajor);
    // The module name of the core library loaded now; empty when none is.
    std::string loadedCoreLibrary() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace modeler
