// The module descriptor the host reads after loading the library, the server
// table with its tag lists, and the activation contract shared by all servers.
#include "host/lw_module.h"
#include "host/lw_meshedit.h"
#include "plugin/commands.h"
#include "plugin/module_export.h"
#include "smoothgroups/edit_panel.h"
#include "smoothgroups/select_panel.h"

namespace {

typedef void (*CommandBody)(GlobalFunc global, LWModCommand* command);

constexpr const char* kCommandClass = "CommandSequence";

// The host keeps the token and hands it back to shutdown; nothing is allocated,
// so any non-null value does.
void* startupModule() { return reinterpret_cast<void*>(uintptr_t(1)); }

void shutdownModule(void*) {}

// A wrong version means the host speaks a command record this library does not
// know; touching the record would be unsafe, so the activation refuses at once.
// Otherwise the result is 0 whatever the command did: failures reach the user
// as host messages only.
int32_t runActivation(int32_t version, CommandBody body, GlobalFunc global, void* local) {
    if (version != kCommandActivationVersion) return 1;
    body(global, static_cast<LWModCommand*>(local));
    return 0;
}

// The activation function of the server that runs `body`.
template <CommandBody body>
int32_t activate(int32_t version, GlobalFunc global, void* local, void*) {
    return runActivation(version, body, global, local);
}

const ServerTagInfo kEditSmoothGroupsTags[] = {
    {kEditPanelTitle, kTagUserName},
    {"Edit Smooth Groups", kTagDescription},
    {"pol", kTagSelectionMode},
    {nullptr, 0},
};

const ServerTagInfo kUpdateNormalsTags[] = {
    {"QX Update VNormals", kTagUserName},
    {"Update Vertex Normals", kTagDescription},
    {"pol", kTagSelectionMode},
    {nullptr, 0},
};

// Works on surfaces, not on a selection: no selection-mode tag.
const ServerTagInfo kClearSurfaceNormalsTags[] = {
    {"QX Clear VNorms On Surfs", kTagUserName},
    {"Clear QX Vertex Normal Map On Surfaces", kTagDescription},
    {nullptr, 0},
};

const ServerTagInfo kClearVertexNormalsTags[] = {
    {"QX Clear VNorms From Verts", kTagUserName},
    {"Clear QX Vertex Normal Map From Vertices", kTagDescription},
    {"pnt", kTagSelectionMode},
    {nullptr, 0},
};

const ServerTagInfo kSelectBySmoothGroupTags[] = {
    {kSelectPanelTitle, kTagUserName},
    {"Select By Smooth Group", kTagDescription},
    {"pol", kTagSelectionMode},
    {nullptr, 0},
};

const ServerRecord kServers[] = {
    {kCommandClass, "QX_EditSmGroups", activate<runEditSmoothGroups>, kEditSmoothGroupsTags},
    {kCommandClass, "QX_UpdateVNorms", activate<runUpdateNormals>, kUpdateNormalsTags},
    {kCommandClass, "QX_ClearSurfVNorms", activate<clearSurfaceNormalMaps>, kClearSurfaceNormalsTags},
    {kCommandClass, "QX_ClearVNorms", activate<runClearVertexNormals>, kClearVertexNormalsTags},
    {kCommandClass, "QX_SelBySmGroup", activate<runSelectBySmoothGroup>, kSelectBySmoothGroupTags},
    {nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" {
QX_EXPORT ModuleDescriptor _mod_descrip = {
    kModuleSyncWord, kModuleSystemVersion, kModuleMachineWord, startupModule, shutdownModule, kServers,
};
}
