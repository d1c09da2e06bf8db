// "QX Update VNormals": the common command frame around the update pipeline.
#include "host/host_services.h"
#include "normals/update_pipeline.h"
#include "plugin/commands.h"

void runUpdateNormals(GlobalFunc global, LWModCommand* command) {
    if (!startPolygonCommand(global, command, kMeshEditTags)) return;
    updateVertexNormals(updateHostOfCommand(), QX_NORMAL_MAP_NAME);
    // Closes the edit only when the update stopped early; nothing was written
    // then, so keeping it leaves the mesh as it was.
    endMeshEdit(kEditKeep);
}
