// The Edit Smooth Groups toggles: creation, pictures, copies and the state
// changes made by mouse, keyboard and popups.
#include "smoothgroups/group_toggle.h"

#include <cstdio>

#include "host/host_services.h"
#include "smoothgroups/canvas_drawing.h"
#include "smoothgroups/edit_panel_state.h"
#include "smoothgroups/panel_controls.h"
#include "smoothgroups/tags/group_state.h"

namespace {

constexpr RGB kMixedFill = {143, 142, 146};
constexpr uint32_t kDividerColour = packedColour(67, 71, 67);

// The fills of one state; see drawGroupToggle for the rows they cover.
void fillState(const LWRasterFuncs* raster, LWRasterID target, int32_t state, int32_t W, int32_t H,
               int32_t M) {
    switch (state) {
    case kGroupSmoothing:
        fillCanvasBox(raster, target, kToggleOnFill, 1, 1, W - 2, H - 2);
        break;
    case kGroupDonor:
        fillCanvasBox(raster, target, kToggleOffFill, 1, 1, W - 2, M);
        fillCanvasBox(raster, target, kToggleOnFill, 1, M + 2, W - 2, H - M - 3);
        break;
    case kGroupLackingOrSmoothing:
        fillCanvasBox(raster, target, kMixedFill, 1, 1, W - 2, H - 2);
        fillCanvasBox(raster, target, kToggleOnFill, 4, 4, W - 8, M - 6);
        break;
    case kGroupLackingOrDonor:
        fillCanvasBox(raster, target, kToggleOffFill, 1, 1, W - 2, M + 1);
        fillCanvasBox(raster, target, kMixedFill, 1, M + 2, W - 2, H - M - 3);
        fillCanvasBox(raster, target, kToggleOnFill, 4, M + 5, W - 8, H - M - 9);
        break;
    case kGroupSmoothingOrDonor:
        fillCanvasBox(raster, target, kMixedFill, 1, 1, W - 2, H - 2);
        fillCanvasBox(raster, target, kToggleOnFill, 4, 4, W - 8, H - 8);
        break;
    case kGroupEveryKind:
        fillCanvasBox(raster, target, kMixedFill, 1, 1, W - 2, H - 2);
        fillCanvasBox(raster, target, kToggleOnFill, 4, 4, W - 8, M - 6);
        fillCanvasBox(raster, target, kToggleOnFill, 4, M + 5, W - 8, H - M - 9);
        break;
    default:  // kGroupOff and kGroupLacking: off
        fillCanvasBox(raster, target, kToggleOffFill, 1, 1, W - 2, H - 2);
        break;
    }
}

// The toggle's number is centred across the box and sits in the upper third
// of the room two lines of text would take.
void drawNumber(const LWRasterFuncs* raster, const GroupToggle* toggle) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", int(toggle->index + 1));

    int32_t x = (toggle->w - 2 - canvasTextWidth(toggle->control, text)) / 2 + 1;
    int32_t y = (toggle->h - 2 - 2 * canvasTextHeight()) / 3 + 1;
    uint32_t colour = (toggle->state & kGroupSmoothing) ? kToggleDarkText : kToggleLightText;
    raster->drawText(toggle->raster, text, colour, x, y);
}

}  // namespace

void createCanvasBox(CanvasBox* box, LWPanelID panel, int32_t x, int32_t y, int32_t width, int32_t height,
                     intptr_t userData, LWCtlDrawFunc drawFunction) {
    box->x = x;
    box->y = y;
    box->w = width;
    box->h = height;
    box->control = nullptr;
    box->raster = nullptr;

    const LWPanelFuncs* panels = hostServices.panelFuncs;
    if (!panels || !panels->addControl || !panel) return;
    LWPanControlDesc desc = {};
    desc.canvas.type = kDescCanvas;
    desc.canvas.width = width - 2;
    desc.canvas.height = height - 2;
    LWControl* control = panels->addControl(panel, "CanvasControl", &desc, "");
    if (!control) return;
    box->control = control;

    setControlInt(control, kCtlX, x + 1);
    setControlInt(control, kCtlY, y + 1);
    setControlPointer(control, kCtlUserData, reinterpret_cast<void*>(userData));
    setControlPointer(control, kCtlDrawFunc, reinterpret_cast<void*>(drawFunction));

    box->x = controlInt(control, kCtlHotX) - 1;
    box->y = controlInt(control, kCtlHotY) - 1;
    box->w = controlInt(control, kCtlHotW) + 2;
    box->h = controlInt(control, kCtlHotH) + 2;

    const LWRasterFuncs* raster = hostServices.rasterFuncs;
    if (raster && raster->create) box->raster = raster->create(width, height, 0);
}

void createGroupToggle(GroupToggle* toggle, LWPanelID panel, int32_t x, int32_t y, int32_t width,
                       int32_t height, LWCtlDrawFunc drawFunction) {
    createCanvasBox(toggle, panel, x, y, width, height, intptr_t(toggle->index), drawFunction);
}

void releaseCanvasBox(CanvasBox* box) {
    releaseRaster(&box->raster);
    box->control = nullptr;
}

void releaseGroupToggles(GroupToggle* toggles, int32_t count) {
    for (int32_t i = 0; i < count; ++i) releaseCanvasBox(&toggles[i]);
}

// Rows of a W by H box with M = (H - 1) / 2: the frame at 0 and H - 1, the
// upper part 1 to M, the divider M + 1, the lower part M + 2 to H - 2.
void drawGroupToggle(const GroupToggle* toggle) {
    const LWRasterFuncs* raster = hostServices.rasterFuncs;
    if (!toggle->raster || !canDrawCanvas(raster)) return;
    LWRasterID target = toggle->raster;
    int32_t W = toggle->w;
    int32_t H = toggle->h;
    int32_t M = (H - 1) / 2;

    drawCanvasFrame(raster, target, kCanvasFrameColour, W, H);
    fillState(raster, target, toggle->state, W, H, M);
    drawNumber(raster, toggle);

    // Last, so that every state shows where the lower part begins.
    raster->drawLine(target, kDividerColour, 2, M + 1, W - 3, M + 1);
}

void copyGroupToggle(LWControl* control, void* userData, int32_t mode) {
    intptr_t index = reinterpret_cast<intptr_t>(userData);
    if (index < 0 || index >= kEditToggleCount) return;
    const GroupToggle& toggle = editPanel.toggles[index];
    copyRasterOnto(control, mode, toggle.raster, toggle.x, toggle.y, kEditToggleWidth, kEditToggleHeight);
}

bool storeToggleState(GroupToggle* toggle, int32_t state, void (*draw)(const GroupToggle* toggle)) {
    if (toggle->state == state) return false;
    toggle->state = state;
    draw(toggle);
    if (toggle->control && toggle->control->draw) toggle->control->draw(toggle->control, kDrawRefresh);
    return true;
}

bool setToggleState(GroupToggle* toggle, int32_t state) { return storeToggleState(toggle, state, drawGroupToggle); }

namespace {

// A lit part clicked again switches the group off; anything else, a mixed
// state included, becomes the part's target.
bool switchPart(GroupToggle* toggle, bool lowerPart) {
    int32_t target = lowerPart ? kGroupDonor : kGroupSmoothing;
    return setToggleState(toggle, toggle->state == target ? kGroupOff : target);
}

}  // namespace

ToggleClick clickGroupToggles(int32_t flags, int32_t x, int32_t y) {
    ToggleClick click;
    for (GroupToggle& toggle : editPanel.toggles) {
        // Neighbouring boxes share a column; taking the first hit in index
        // order gives it to the left toggle.
        if (x < toggle.x || y < toggle.y || x >= toggle.x + toggle.w || y >= toggle.y + toggle.h) continue;
        click.hit = true;
        if ((flags & kMouseDown) && (flags & kMouseLeft))
            click.changed = switchPart(&toggle, y > toggle.y + toggle.h / 2);
        break;
    }
    return click;
}

bool flipGroupToggle(GroupToggle* toggle, bool lowerPart) { return switchPart(toggle, lowerPart); }

void showCombination(const SmoothGroupTag& groups) {
    for (int32_t i = 0; i < kEditToggleCount; ++i) {
        uint32_t bit = 1u << i;
        int32_t state = (groups.smoothingGroups & bit) ? kGroupSmoothing
                        : (groups.donorGroups & bit) ? kGroupDonor
                                                       : kGroupOff;
        setToggleState(&editPanel.toggles[i], state);
    }
}

void clearAllToggles(LWControl*, void*) {
    for (GroupToggle& toggle : editPanel.toggles) setToggleState(&toggle, kGroupOff);
}
