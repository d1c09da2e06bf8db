/*
 * Ends the mesh edit, with kEditKeep, only after startPolygonCommand succeeds; nothing runs
 * between.
 */
#include "host/host_services.h"
#include "plugin/commands.h"

void runUpdateNormals(GlobalFunc global, LWModCommand* command) {
    if (!startPolygonCommand(global, command, kMeshEditTags)) return;
    endMeshEdit(kEditKeep);
}
