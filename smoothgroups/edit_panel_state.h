// What the Edit Smooth Groups panel keeps beyond one call of its functions,
// in one record: the toggles and "Used" list of the open panel, and what it
// remembers while the library stays loaded.
#pragma once

#include <cstdint>

#include "smoothgroups/census.h"
#include "smoothgroups/group_toggle.h"
#include "smoothgroups/panel_controls.h"

struct EditPanelMemory {
    int32_t updateNormals = 0;  // the "Update VNorms" value, changed only by OK
    HeldKeys heldKeys;          // lowerPart: digits act on the toggles' lower part
    PanelPlacement placement;
};

struct EditPanelState {
    GroupToggle toggles[kEditToggleCount];  // set up anew at every opening
    UsedList used;                          // released when the panel closes
    EditPanelMemory memory;                 // lives as long as the library
};

extern EditPanelState editPanel;
