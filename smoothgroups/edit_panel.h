// The Edit Smooth Groups panel: sixteen group toggles over the working
// polygons, "Clear All", "Update VNorms", and the "History" and "Used" popups.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"
#include "smoothgroups/census.h"
#include "smoothgroups/edit_panel_state.h"
#include "smoothgroups/panel_controls.h"
#include "smoothgroups/tags/smooth_group_tag.h"

// The panel's title is the name its command shows the user.
constexpr const char* kEditPanelTitle = "QX Set Smooth Groups...";
constexpr int32_t kEditPanelWidth = 347;
constexpr int32_t kEditPanelHeight = 90;
constexpr uint32_t kEditPanelIdentifier = 0x51583030u;  // 'QX00'

// Key codes the panel answers besides the digits and the held keys.
constexpr uint32_t kKeyHistoryOlder = 0x1091;
constexpr uint32_t kKeyHistoryNewer = 0x1092;

// Updates the vertex normals of the foreground inside an open mesh edit (the
// command that runs the panel supplies it); see the OK with "Update VNorms".
typedef void (*NormalUpdate)();

// Runs the modal panel inside the command's open mesh edit; gives 1 when tags
// were written, 0 otherwise. Every host resource it takes is released.
int32_t runEditPanel(NormalUpdate updateNormals);

// The panel's functions, reachable for tests.
int32_t editPanelMouseButton(LWPanelID panel, void* userData, int32_t flags, int32_t x, int32_t y);
void editPanelKeyPress(LWPanelID panel, void* userData, uint32_t key);
void editPanelKeyRelease(LWPanelID panel, void* userData, uint32_t key);
void pickUsedEntry(LWControl* control, void* userData);

// The masks an OK evaluation writes, from the toggles as they stand.
struct ToggleChanges {
    uint32_t changedGroups = 0;
    uint32_t untouchedMixed = 0;
    SmoothGroupTag newGroups;
};
ToggleChanges collectToggleChanges();
