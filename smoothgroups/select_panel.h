// The Select By Smooth Group panel: two rows of sixteen on/off group toggles
// (top row smoothing groups, bottom row donor groups), two row buttons that
// switch a whole row on or off, "Clear Selection", the "Used" popup, and the
// buttons "Select", "Select SG Combo" and "Cancel".
#pragma once

#include <cstdint>

#include "host/lw_panel.h"
#include "smoothgroups/census.h"
#include "smoothgroups/group_toggle.h"
#include "smoothgroups/panel_controls.h"
#include "smoothgroups/tags/smooth_group_tag.h"

// This panel's toggle states.
constexpr int32_t kSelectToggleDisabled = 1;  // the group occurs nowhere in that row's mask
constexpr int32_t kSelectToggleOff = 2;
constexpr int32_t kSelectToggleOn = 4;

constexpr int32_t kSelectRowLength = 16;
constexpr int32_t kSelectToggleCount = 32;  // 0 to 15 top row, 16 to 31 bottom row
constexpr int32_t kSelectToggleSize = 22;

// A small button that switches every enabled toggle of a row on (`turnsOn` 1)
// or off (0): its left half acts on the top row, its right half on the bottom.
struct RowFillButton : CanvasBox {
    int32_t turnsOn = 0;
};

constexpr int32_t kRowButtonCount = 2;
constexpr int32_t kRowButtonWidth = 39;
constexpr int32_t kRowButtonHeight = 19;
// Points right of x + this belong to the right half.
constexpr int32_t kRowButtonLeftHalfEnd = 19;

// How the panel was left: nothing chosen or "Cancel", "Select", or
// "Select SG Combo".
constexpr int32_t kPanelResultNone = 0;
constexpr int32_t kPanelResultSelect = 1;
constexpr int32_t kPanelResultCombo = 2;

// What the panel remembers while the library stays loaded.
struct SelectPanelMemory {
    int32_t clearSelection = 1;  // changed only when the panel is left with a selection button
    HeldKeys heldKeys;           // lowerPart: digits address the bottom row
    PanelPlacement placement;
};

// What the panel keeps beyond one call of its functions, in one record.
struct SelectPanelState {
    // Toggle i stands for group (i mod 16) + 1 of its row's mask. Set up anew
    // at every opening, like the row buttons.
    GroupToggle toggles[kSelectToggleCount];
    RowFillButton rowButtons[kRowButtonCount];
    int32_t result = kPanelResultNone;  // set to none before every modal run
    UsedList used;                      // released when the panel closes
    SelectPanelMemory memory;           // lives as long as the library
};

extern SelectPanelState selectPanel;

// The panel's title is the name its command shows the user.
constexpr const char* kSelectPanelTitle = "QX Select By Smooth Group...";
constexpr int32_t kSelectPanelWidth = 347;
constexpr int32_t kSelectPanelHeight = 122;
constexpr uint32_t kSelectPanelIdentifier = 0x51583031u;  // 'QX01'

// Key codes of this panel besides the digits and the held keys.
constexpr uint32_t kKeyAllOn = 1;     // control-A, with the high bank held
constexpr uint32_t kKeyInvertAll = 9;  // control-I, with the high bank held

// Runs the modal panel inside the command's open mesh edit (opened with leave
// to change the selection); gives 1 when a selection pass ran, else 0. Every
// host resource it takes is released on every path.
int32_t runSelectPanel();

// Pictures.
void drawSelectToggle(const GroupToggle* toggle);
void drawRowFillButton(const RowFillButton* button);
void copySelectToggle(LWControl* control, void* userData, int32_t mode);
void copyRowFillButton(LWControl* control, void* userData, int32_t mode);
// Stores the state; on a change redraws the picture and refreshes the control.
bool setSelectToggleState(GroupToggle* toggle, int32_t state);

// The panel's input functions.
int32_t selectPanelMouseButton(LWPanelID panel, void* userData, int32_t flags, int32_t x, int32_t y);
void selectPanelKeyPress(LWPanelID panel, void* userData, uint32_t key);
void selectPanelKeyRelease(LWPanelID panel, void* userData, uint32_t key);
void pickSelectUsedEntry(LWControl* control, void* userData);
void pressSelect(LWControl* control, void* userData);
void pressSelectCombo(LWControl* control, void* userData);
void pressCancel(LWControl* control, void* userData);

// The groups switched on: bit i of the smoothing mask for top-row toggle i,
// of the donor mask for bottom-row toggle 16 + i.
SmoothGroupTag collectWantedGroups();
