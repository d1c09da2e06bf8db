// The command behind "QX Select By Smooth Group...".
#include "host/host_services.h"
#include "plugin/commands.h"
#include "smoothgroups/select_panel.h"

void runSelectBySmoothGroup(GlobalFunc global, LWModCommand* command) {
    // Mode 3: the panel's passes change the selection, which mode 1 forbids.
    if (!startPolygonCommand(global, command, kMeshEditSelection)) return;
    endMeshEdit(runSelectPanel() == 1 ? kEditKeep : kEditDrop);
}
