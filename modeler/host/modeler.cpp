/*
 * Runs server activations against one host state. An activation checks the object, rebuilds the
 * per-run state, publishes the state through activeHost, calls the body, and then closes whatever
 * edit or undo groups the body left open. The command functions take no host argument, so they
 * work only while activeHost is set. Much of the rest forwards to the loader, the undo history or
 * the stored state.
 */
#include "modeler/host/modeler.h"

#include "modeler/host/host_state.h"
#include "modeler/panels/panels.h"
#include "modeler/system/host_call_guard.h"

namespace modeler {

// Deriving from HostState lets the loader functions take *impl_ directly and lets activeHost point
// at it.
struct Modeler::Impl : HostState {
    // The command record carries a raw pointer to this text, so it must not change while an
    // activation runs.
    std::string commandArgument;
};

namespace {

// --- The command record's functions -----------------------------------------

MeshEditOp* commandEditBegin(int32_t /*pointDataSize*/, int32_t /*polygonDataSize*/, int32_t selection) {
    if (!activeHost) return nullptr;
    HostState& host = *activeHost;
    // openEdit keeps pointing at a session after its edit is done, so the pointer alone does not
    // mean an edit is open. A finished edit lets the next one begin.
    if (host.openEdit && editSessionOpen(*host.openEdit)) {
        host.hostFaults.push_back("editBegin while a mesh edit is open");
        return nullptr;
    }
    // Counted from 0 within an activation, so editBeginFailsAt = 1 refuses the second call. A call
    // turned away above for an open edit does not count.
    int32_t call = host.editBeginCalls++;
    if (host.options.faults.editBeginFails || host.options.faults.editBeginFailsAt == call) return nullptr;
    EditContext context{&host.object, &host.ids, &host.options.faults, &host.hostFaults, &host.history,
                        host.runningServer};
    // host.sessions owns the session and openEdit only borrows it. Earlier sessions stay in the
    // list, so a late call through an old record still finds its session.
    host.sessions.push_back(openEditSession(std::move(context), selection));
    host.openEdit = host.sessions.back().get();
    return editOperations(*host.openEdit);
}

void commandUndoGroupBegin() {
    if (activeHost) activeHost->history.beginGroup();
}

void commandUndoGroupEnd() {
    if (!activeHost) return;
    if (!activeHost->history.endGroup())
        activeHost->hostFaults.push_back("undoGroupEnd without an open undo group");
}

// A polygon naming a point its layer does not have would send the mesh edit
// out of bounds; objects made in code (not loaded from a file) may hold one.
bool checkObject(const Object& object, std::string* problem) {
    // Point indices are local to their layer: with 4 points, 0 to 3 pass and 4 is reported. The
    // search stops at the first bad index, and problem is written only then.
    for (size_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (size_t q = 0; q < layer.polygons.size(); ++q)
            for (uint32_t point : layer.polygons[q].points)
                if (point >= layer.points.size()) {
                    *problem = "layers[" + std::to_string(l) + "].polygons[" + std::to_string(q) + "] names point " +
                               std::to_string(point) + " of a layer with " + std::to_string(layer.points.size()) +
                               " points";
                    return false;
                }
    }
    return true;
}

}  // namespace

Modeler::Modeler(Object object, HostOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->object = std::move(object);
    impl_->options = std::move(options);
}

Modeler::~Modeler() {
    // The plug-in goes first, the reverse of loading, so its shutdown function still runs with the
    // core library present.
    unloadPlugin();
    unloadCoreLibrary(*impl_);
    if (activeHost == impl_.get()) activeHost = nullptr;
}

Object& Modeler::object() { return impl_->object; }
const Object& Modeler::object() const { return impl_->object; }
HostOptions& Modeler::options() { return impl_->options; }

bool Modeler::loadPlugin(const std::string& path, std::string* error) {
    return loadPluginLibrary(*impl_, path, error);
}

void Modeler::unloadPlugin() { unloadPluginLibrary(*impl_); }
bool Modeler::pluginLoaded() const { return impl_->plugin != nullptr; }
// Points into the plug-in library itself, so it must not be used after unloadPlugin().
const ModuleDescriptor* Modeler::descriptor() const { return impl_->descriptor; }

std::vector<ServerInfo> Modeler::servers() const {
    return impl_->descriptor ? readServers(*impl_->descriptor) : std::vector<ServerInfo>{};
}

void Modeler::setCommandArgument(const std::string& argument) { impl_->commandArgument = argument; }

int32_t Modeler::activate(const std::string& serverName, int32_t version) {
    if (!impl_->descriptor) return -1;
    const ServerRecord* server = findServer(*impl_->descriptor, serverName);
    if (!server || !server->activate) return -1;
    // Adapts the four-argument activation to the three-argument body, passing null last. These
    // early -1 returns record no host fault.
    ActivateFunc activation = server->activate;
    return activateWith(
        [activation](int32_t v, GlobalFunc global, LWModCommand* command) {
            return activation(v, global, command, nullptr);
        },
        serverName, version);
}

int32_t Modeler::activateWith(const ActivationBody& body, const std::string& label, int32_t version) {
    Impl& host = *impl_;
    std::string error;
    // Checked before any state changes, so a rejected object leaves only the fault entry behind.
    if (!checkObject(host.object, &error)) {
        host.hostFaults.push_back("the object cannot be edited: " + error + " (nothing was activated)");
        return -1;
    }
    // A core library that fails to load is recorded, but the activation still goes ahead.
    if (!loadCoreLibrary(host, &error)) host.hostFaults.push_back(error);

    // Rebuilt on each activation because callers can change the object through object() in
    // between.
    host.ids = ElementIds(host.object, host.options.idScheme);
    host.runningServer = label;
    host.surfaceNamesMade = false;  // the object may have changed since the last activation
    host.editBeginCalls = 0;
    LWModCommand command{};
    command.argument = host.commandArgument.c_str();
    command.editBegin = guarded<commandEditBegin>;
    command.undoGroupBegin = guarded<commandUndoGroupBegin>;
    command.undoGroupEnd = guarded<commandUndoGroupEnd>;

    // Kept so that an activation started inside another hands control back to the outer host.
    HostState* previous = activeHost;
    activeHost = &host;
    // The answer is ignored on purpose: an allocation failure noted earlier must not be charged to
    // this activation.
    takeHostOutOfMemory();
    int32_t result = body(version, hostGlobal, &command);
    if (host.openEdit && editSessionOpen(*host.openEdit)) {
        host.hostFaults.push_back(label + " returned with its mesh edit still open (the host dropped it)");
        closeEditSession(*host.openEdit, kEditDrop);
    }
    // Cleared even when the plug-in closed its edit itself, so the next activation starts without
    // one.
    host.openEdit = nullptr;
    // Each group left open gives its own fault: two open groups make two entries.
    while (host.history.openGroups() > 0) {
        host.hostFaults.push_back(label + " returned with an undo group still open");
        host.history.endGroup();
    }
    activeHost = previous;
    // Whatever the plug-in made of the failed calls, the object is not what
    // the command would have left: the caller hears of it as of any other
    // allocation that failed.
    if (takeHostOutOfMemory()) throw std::bad_alloc();
    // This is the body's own result, even if the host had to drop an edit. Callers must look at
    // hostFaults() to learn of that.
    return result;
}


const std::vector<HostMessage>& Modeler::messages() const { return impl_->messages; }
void Modeler::clearMessages() { impl_->messages.clear(); }
const std::vector<std::string>& Modeler::hostFaults() const { return impl_->hostFaults; }

bool Modeler::editOpen() const { return impl_->openEdit && editSessionOpen(*impl_->openEdit); }

const std::vector<UndoStep>& Modeler::undoSteps() const { return impl_->history.steps(); }
bool Modeler::undo() { return impl_->history.undo(impl_->object); }

PanelHost& Modeler::panels() {
    // Made on the first call and reused afterwards.
    if (!impl_->panels) impl_->panels = std::make_unique<PanelHost>(impl_->options.faults, hostGlobal);
    return *impl_->panels;
}

std::string Modeler::loadedCoreLibrary() const { return impl_->coreLibrary ? impl_->coreLibraryName : ""; }

}  // namespace modeler
