// The commands "QX Clear VNorms From Verts" and "QX Clear VNorms On Surfs".
#include "host/host_services.h"
#include "normals/clear_normals.h"
#include "normals/update_pipeline.h"
#include "plugin/commands.h"

void runClearVertexNormals(GlobalFunc global, LWModCommand* command) {
    if (!startCommand(global, command, kMeshEditTags)) return;
    // Without the map the edit is empty; dropping it keeps the undo history clean.
    int32_t cleared = clearNormalValues(hostServices.meshEdit, selectedOnly(), QX_NORMAL_MAP_NAME);
    endMeshEdit(cleared ? kEditKeep : kEditDrop);
}

void clearSurfaceNormalMaps(GlobalFunc global, LWModCommand* command) {
    if (!startCommand(global, command, kNoMeshEdit)) return;
    unnameSurfaceNormalMaps(hostServices.surfaceFuncs, hostServices.normalMapSetter, QX_NORMAL_MAP_NAME);
    endMeshEdit(kEditKeep);  // opened none; kept for the shape of the frame
}
