// The canvases of both panels (group toggles and the Select panel's row
// buttons): a canvas control whose picture is drawn into an off-screen raster
// and copied onto the panel whenever the host repaints the control. The
// records, their creation and the toggles' column grid are shared by both
// panels; the rest is the row of sixteen toggles of the Edit Smooth Groups panel.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"
#include "smoothgroups/tags/smooth_group_tag.h"

struct CanvasBox {
    // The box in panel coordinates: the control's hot rectangle grown by one
    // pixel on every side. Used for hit tests, drawing and the copy's place.
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    LWControl* control = nullptr;  // belongs to the panel
    LWRasterID raster = nullptr;   // released by the panel after it is destroyed
};

struct GroupToggle : CanvasBox {
    int32_t index = 0;         // 0 to 15 on the Edit Smooth Groups panel, for group index + 1
    int32_t state = 0;         // a group state (tags/group_state.h) there; the Select panel has its own values
    int32_t initialState = 0;  // the state the panel opened with
};

// Both panels set their toggles in the same columns, so the groups line up
// from one panel to the other; neighbouring boxes share their frame column.
constexpr int32_t kToggleColumnsLeft = 5;
constexpr int32_t kToggleColumnStep = 21;
inline int32_t toggleColumnX(int32_t column) { return kToggleColumnsLeft + kToggleColumnStep * column; }

constexpr int32_t kEditToggleCount = 16;
constexpr int32_t kEditToggleWidth = 22;
constexpr int32_t kEditToggleHeight = 44;

// Creates the canvas control at (x + 1, y + 1), sized width - 2 by height - 2,
// with `userData` for its draw function, and a raster of width by height. The
// caller draws the picture afterwards. Without a control the box stays the
// one asked for and no raster is taken, so the canvas simply has no picture.
void createCanvasBox(CanvasBox* box, LWPanelID panel, int32_t x, int32_t y, int32_t width, int32_t height,
                     intptr_t userData, LWCtlDrawFunc drawFunction);
// The same for a toggle, whose draw function gets its `index`, set by the caller.
void createGroupToggle(GroupToggle* toggle, LWPanelID panel, int32_t x, int32_t y, int32_t width,
                       int32_t height, LWCtlDrawFunc drawFunction);

// After the panel is destroyed: releases the canvas's raster and forgets its
// control, which went with the panel.
void releaseCanvasBox(CanvasBox* box);

// Stores the state; on a change redraws the picture with `draw` and asks the
// control to refresh. Gives whether the state changed.
bool storeToggleState(GroupToggle* toggle, int32_t state, void (*draw)(const GroupToggle* toggle));

// After the panel is destroyed: releases the toggles' rasters and forgets
// their controls, which went with the panel.
void releaseGroupToggles(GroupToggle* toggles, int32_t count);

// Draws the Edit Smooth Groups look of the toggle's state into its raster.
void drawGroupToggle(const GroupToggle* toggle);

// Draw function of the Edit Smooth Groups toggles; user data is the index.
void copyGroupToggle(LWControl* control, void* userData, int32_t mode);

// Stores, redraws and refreshes when the state differs; gives whether it did.
bool setToggleState(GroupToggle* toggle, int32_t state);

struct ToggleClick {
    bool hit = false;      // the point lies in a toggle, whatever the flag word
    bool changed = false;  // a state changed
};

// The mouse-button handling of the Edit Smooth Groups toggles.
ToggleClick clickGroupToggles(int32_t flags, int32_t x, int32_t y);

// The keyboard's click on the upper or the lower part.
bool flipGroupToggle(GroupToggle* toggle, bool lowerPart);

// Shows a mask pair; a group in both masks shows as a smoothing group.
void showCombination(const SmoothGroupTag& groups);

// Switches every toggle off; also the "Clear All" button's event function.
void clearAllToggles(LWControl* control = nullptr, void* userData = nullptr);
