// The opening steps shared by the commands that work on foreground polygons,
// and what the normal update takes of the host the command bound.
#include "host/host_services.h"
#include "host/messages.h"
#include "plugin/commands.h"

int32_t startPolygonCommand(GlobalFunc global, LWModCommand* command, int32_t editMode) {
    if (!startCommand(global, command, editMode)) return 0;
    if (foregroundPolygonCount(kCountAll) == 0) {
        showMessage(kMessageInfo, QX_MSG_NO_FG_POLYGONS, nullptr);
        endMeshEdit(kEditDrop);
        return 0;
    }
    return 1;
}

UpdateHost updateHostOfCommand() {
    UpdateHost host;
    host.edit = hostServices.meshEdit;
    host.surfaceFuncs = hostServices.surfaceFuncs;
    const LWStateQueryFuncs* state = hostServices.stateQuery;
    host.objectName = state && state->object ? state->object() : nullptr;
    host.normalMapSetter = hostServices.normalMapSetter;
    host.closeEdit = endMeshEdit;
    return host;
}
