// The pictures of the Select By Smooth Group panel's toggles and row buttons,
// drawn into their rasters and copied onto the panel when the host repaints.
#include <cstdio>

#include "host/host_services.h"
#include "smoothgroups/canvas_drawing.h"
#include "smoothgroups/select_panel.h"

namespace {

constexpr RGB kDisabledFill = {70, 70, 70};
// The bottom row's numbers are a little darker, so the rows are told apart
// at a glance while both are off.
constexpr uint32_t kBottomOffText = packedColour(180, 181, 180);

void fillInside(const LWRasterFuncs* raster, LWRasterID target, RGB colour, int32_t w, int32_t h) {
    fillCanvasBox(raster, target, colour, 1, 1, w - 2, h - 2);
}

}  // namespace

void drawSelectToggle(const GroupToggle* toggle) {
    const LWRasterFuncs* raster = hostServices.rasterFuncs;
    if (!toggle->raster || !canDrawCanvas(raster)) return;
    LWRasterID target = toggle->raster;
    int32_t w = toggle->w;
    int32_t h = toggle->h;

    drawCanvasFrame(raster, target, kCanvasFrameColour, w, h);
    if (toggle->state == kSelectToggleDisabled) {
        // No number: a group nobody uses cannot be chosen.
        fillInside(raster, target, kDisabledFill, w, h);
        return;
    }
    bool on = toggle->state == kSelectToggleOn;
    fillInside(raster, target, on ? kToggleOnFill : kToggleOffFill, w, h);

    char text[16];
    std::snprintf(text, sizeof(text), "%d", int(toggle->index % kSelectRowLength + 1));
    int32_t x = (w - 2 - canvasTextWidth(toggle->control, text)) / 2 + 1;
    int32_t y = (h - 2 - canvasTextHeight()) / 2 + 1;
    bool bottomRow = toggle->index >= kSelectRowLength;
    uint32_t colour = on ? kToggleDarkText : bottomRow ? kBottomOffText : kToggleLightText;
    raster->drawText(target, text, colour, x, y);
}

// "A" (the top row's smoothing groups) on the left half, "P" (donor groups)
// on the right, both placed by the width of "A" so they sit alike.
void drawRowFillButton(const RowFillButton* button) {
    const LWRasterFuncs* raster = hostServices.rasterFuncs;
    if (!button->raster || !canDrawCanvas(raster)) return;
    LWRasterID target = button->raster;
    int32_t w = kRowButtonWidth;
    int32_t h = kRowButtonHeight;
    int32_t half = (w - 2) / 2;

    drawCanvasFrame(raster, target, kCanvasFrameColour, w, h);
    fillInside(raster, target, button->turnsOn ? kToggleOnFill : kToggleOffFill, w, h);
    raster->drawLine(target, kCanvasFrameColour, half + 1, 1, half + 1, h - 2);

    int32_t y = (h - 2 - canvasTextHeight()) / 2 + 1;
    int32_t a = (half - canvasTextWidth(button->control, "A")) / 2;
    uint32_t colour = button->turnsOn ? kToggleDarkText : kToggleLightText;
    raster->drawText(target, "A", colour, a + 1, y);
    raster->drawText(target, "P", colour, half + a + 2, y);
}

// Kept apart from copyGroupToggle although it reads alike: each draw
// function finds its toggle in its own panel's record and copies its own size.
void copySelectToggle(LWControl* control, void* userData, int32_t mode) {
    intptr_t index = reinterpret_cast<intptr_t>(userData);
    if (index < 0 || index >= kSelectToggleCount) return;
    const GroupToggle& toggle = selectPanel.toggles[index];
    copyRasterOnto(control, mode, toggle.raster, toggle.x, toggle.y, kSelectToggleSize, kSelectToggleSize);
}

void copyRowFillButton(LWControl* control, void* userData, int32_t mode) {
    intptr_t number = reinterpret_cast<intptr_t>(userData);
    if (number < 0 || number >= kRowButtonCount) return;
    const RowFillButton& button = selectPanel.rowButtons[number];
    copyRasterOnto(control, mode, button.raster, button.x, button.y, kRowButtonWidth, kRowButtonHeight);
}

bool setSelectToggleState(GroupToggle* toggle, int32_t state) {
    return storeToggleState(toggle, state, drawSelectToggle);
}
