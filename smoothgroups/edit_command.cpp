#include "host/host_services.h"
#include "plugin/commands.h"

void runEditSmoothGroups(GlobalFunc global, LWModCommand* command) {
    if (!startPolygonCommand(global, command, kMeshEditTags)) return;
    endMeshEdit(kEditDrop);
}
