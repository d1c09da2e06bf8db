// Binding the host's interfaces at every command start, the version gate, and
// the one mesh edit a command may hold open.
#include "host/host_services.h"

#include "host/platform_module.h"
#include "host/messages.h"

HostServices hostServices;

namespace {

// The core library that exports "SurfSetNormMap" changed its name with 10.0.
const char* coreLibraryName(uint32_t major) { return major >= 10 ? "gcore.dll" : "gcore9.dll"; }

SurfSetNormMapFunc findNormalMapSetter(uint32_t major) {
    return reinterpret_cast<SurfSetNormMapFunc>(
        findLoadedModuleExport(coreLibraryName(major), QX_CORE_SET_NORMAL_MAP));
}

void showHostError(const char* text) {
    const LWMessageFuncs* funcs = hostServices.messageFuncs;
    if (funcs && funcs->error) funcs->error(text, nullptr);
}

}  // namespace

bool hostIsAtLeast95(uint32_t version) {
    uint32_t major = productMajor(version);
    uint32_t minor = productMinor(version);
    return major > 9 || (major == 9 && minor >= 5);
}

uint32_t hostMajorVersion() { return productMajor(hostServices.hostVersion); }

// Every supported host provides all of these globals, but the library must never
// call through one that is missing. The records every command reads (the state
// query, which decides the working polygons, and on 9.5+ the surface functions)
// make the binding fail when absent, so the user sees "Internal error (API init
// failed)" and nothing is touched. The message functions are tested at each
// call instead (without them nothing can be shown anyway), and the panel and
// raster services by the panels that use them.
int32_t bindHostServices(GlobalFunc global, LWModCommand* command, int32_t editMode, int32_t withoutEdit) {
    hostServices.global = global;
    hostServices.command = command;
    hostServices.normalMapSetter = nullptr;
    if (!global) {
        hostServices.hostVersion = 0;
        hostServices.stateQuery = nullptr;
        hostServices.surfaceFuncs = nullptr;
        hostServices.messageFuncs = nullptr;
        hostServices.panelFuncs = nullptr;
        hostServices.rasterFuncs = nullptr;
        return 0;
    }

    // "Product Info" answers with the version word in place of a pointer.
    hostServices.hostVersion = uint32_t(reinterpret_cast<uintptr_t>(global(QX_GLOBAL_PRODUCT_INFO, 0)));

    hostServices.stateQuery = static_cast<LWStateQueryFuncs*>(global(QX_GLOBAL_STATE_QUERY, 0));
    hostServices.surfaceFuncs = static_cast<LWSurfaceFuncs*>(global(QX_GLOBAL_SURFACE_FUNCS, 0));
    hostServices.messageFuncs = static_cast<LWMessageFuncs*>(global(QX_GLOBAL_MESSAGE_FUNCS, 0));
    hostServices.panelFuncs = static_cast<LWPanelFuncs*>(global(QX_GLOBAL_PANEL_SERVICES, 0));
    hostServices.rasterFuncs = static_cast<LWRasterFuncs*>(global(QX_GLOBAL_RASTER_SERVICES, 0));

    // The panel services hand the lookup on to the controls they create.
    if (hostServices.panelFuncs) hostServices.panelFuncs->globalFun = global;

    if (hostIsAtLeast95(hostServices.hostVersion)) {
        if (!global(QX_GLOBAL_SURFACE_FUNCS, 0)) return 0;
        hostServices.normalMapSetter = findNormalMapSetter(productMajor(hostServices.hostVersion));
    }

    if (!hostServices.stateQuery || !hostServices.stateQuery->mode) return 0;

    if (!withoutEdit && !beginMeshEdit(editMode)) return 0;
    return 1;
}

int32_t startCommand(GlobalFunc global, LWModCommand* command, int32_t editMode) {
    int32_t withoutEdit = editMode == kNoMeshEdit ? 1 : 0;
    if (!bindHostServices(global, command, editMode, withoutEdit)) {
        showHostError(QX_MSG_API_INIT_FAILED);
        return 0;
    }
    if (!hostIsAtLeast95(hostServices.hostVersion)) {
        showHostError(QX_MSG_HOST_TOO_OLD);
        endMeshEdit(kEditDrop);
        return 0;
    }
    return 1;
}

int32_t beginMeshEdit(int32_t mode) {
    if (hostServices.meshEdit) return 0;
    LWModCommand* command = hostServices.command;
    if (!command || !command->editBegin) return 0;

    // Bit 0 asks for polygon selection state; 0x8000 lets the edit change the selection.
    int32_t selection = (mode & kEditSelectionPolygons) | (mode >= 2 ? kEditSelectionChangeable : 0);
    MeshEditOp* edit = command->editBegin(0, 0, selection);
    if (!edit) return 0;
    hostServices.meshEdit = edit;
    return 1;
}

void endMeshEdit(int32_t code) {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit) return;
    // Marked closed first: whatever done does, the edit is no longer ours.
    hostServices.meshEdit = nullptr;
    if (edit->done) edit->done(edit->state, code, 0);
}

int32_t foregroundPolygonCount(int32_t mode) {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !edit->polyCount) return 0;
    return edit->polyCount(edit->state, kLayersForeground, mode);
}

bool selectedOnly() {
    const LWStateQueryFuncs* query = hostServices.stateQuery;
    if (!query || !query->mode || query->mode(0) != kSelectionModePolygons) return false;
    return foregroundPolygonCount(kCountSelected) != 0;
}
