/*
 * Starts a mesh edit for selection and, only if that succeeds, drops it.
 */
#include "host/host_services.h"
#include "plugin/commands.h"

void runSelectBySmoothGroup(GlobalFunc global, LWModCommand* command) {
    if (!startPolygonCommand(global, command, kMeshEditSelection)) return;
    endMeshEdit(kEditDrop);
}
