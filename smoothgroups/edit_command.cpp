// The command behind "QX Set Smooth Groups...".
#include "host/host_services.h"
#include "plugin/commands.h"
#include "smoothgroups/edit_panel.h"

void runEditSmoothGroups(GlobalFunc global, LWModCommand* command) {
    if (!startPolygonCommand(global, command, kMeshEditTags)) return;
    // The panel may have closed this edit and worked in edits of its own;
    // closing again is then harmless.
    endMeshEdit(runEditPanel() == 1 ? kEditKeep : kEditDrop);
}
