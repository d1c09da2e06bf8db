// The command behind "QX Set Smooth Groups...".
#include "host/host_services.h"
#include "normals/update_pipeline.h"
#include "plugin/commands.h"
#include "smoothgroups/edit_panel.h"

namespace {

// The panel's "Update VNorms" runs the same update as "QX Update VNormals".
void updateForegroundNormals() { updateVertexNormals(updateHostOfCommand(), QX_NORMAL_MAP_NAME); }

}  // namespace

void runEditSmoothGroups(GlobalFunc global, LWModCommand* command) {
    if (!startPolygonCommand(global, command, kMeshEditTags)) return;
    // The panel may have closed this edit and worked in edits of its own;
    // closing again is then harmless.
    endMeshEdit(runEditPanel(updateForegroundNormals) == 1 ? kEditKeep : kEditDrop);
}
