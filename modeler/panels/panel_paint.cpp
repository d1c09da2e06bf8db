// Layout and painting of host controls and panel pictures (see panel_paint.h).
#include "modeler/panels/panel_paint.h"

#include <algorithm>
#include <cstdint>

#include "modeler/pictures/font.h"

namespace modeler {

namespace {

using namespace panel_colours;

// Works out where controls and host buttons lie and draws them into the panel's raster. The stored
// positions and sizes pass through controlRect and hotRect, which cut them to a bounded window,
// and the paint functions work from those rectangles. paintPanel starts a fresh picture, paints
// the controls in order and then the host buttons; paintControl redraws one control on the
// existing picture. placeHostButtons must run before paintPanel whenever the open flags or the
// panel's size change, since painting uses the rectangles it stored.
constexpr int32_t kButtonPadding = 16;
constexpr int32_t kCheckBoxSide = 13;
constexpr int32_t kCheckLabelX = 20;
constexpr int32_t kLabelGap = 6;
constexpr int32_t kPopupArrowRoom = 12;
constexpr int32_t kPanelMargin = 5;
constexpr int32_t kHostButtonMinWidth = 70;

// Beyond this distance from the origin no picture has pixels.
constexpr int64_t kFarAway = int64_t(1) << 24;

// Clamps each edge on its own and takes the size from the result, so the part inside the window
// keeps its place: x = -20000000 with width 30000000 gives left -16777216, right 10000000 and
// width 26777216. A negative size counts as 0, and a rectangle wholly outside comes out empty. The
// sums are made in 64 bits because x + width may exceed 32.
PixelRect paintableRect(int64_t x, int64_t y, int64_t width, int64_t height) {
    int64_t left = std::clamp(x, -kFarAway, kFarAway);
    int64_t top = std::clamp(y, -kFarAway, kFarAway);
    int64_t right = std::clamp(x + std::max<int64_t>(width, 0), -kFarAway, kFarAway);
    int64_t bottom = std::clamp(y + std::max<int64_t>(height, 0), -kFarAway, kFarAway);
    return PixelRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// In a control of the usual height, 21, the 15 rows of text start 3 below the top.
int32_t textTop(const PixelRect& rect) { return rect.y + (rect.height - kTextHeight) / 2; }

// A raised face: light top-left edges, dark bottom-right ones.
void paintFace(Raster* picture, PixelRect rect, bool ghosted) {
    fillRasterBox(picture, ghosted ? kBackground : kFace, rect.x, rect.y, rect.width, rect.height);
    // A face under two pixels wide or high has no room for separate light and dark edges.
    if (rect.width < 2 || rect.height < 2) return;
    int32_t right = rect.x + rect.width - 1;
    int32_t bottom = rect.y + rect.height - 1;
    uint32_t light = ghosted ? kGhostText : kLightEdge;
    // The light lines end one pixel early, which leaves the top-right and bottom-left corners to
    // the dark lines.
    drawRasterLine(picture, light, rect.x, rect.y, right - 1, rect.y);
    drawRasterLine(picture, light, rect.x, rect.y, rect.x, bottom - 1);
    drawRasterLine(picture, kDarkEdge, rect.x, bottom, right, bottom);
    drawRasterLine(picture, kDarkEdge, right, rect.y, right, bottom);
}

void paintCentredText(Raster* picture, const std::string& text, uint32_t colour, PixelRect rect) {
    // Text wider than the rectangle gives a negative offset and starts left of it: 30 pixels of
    // text in 20 start 5 to the left.
    int32_t x = rect.x + (rect.width - panelTextWidth(text.c_str())) / 2;
    drawPanelText(picture, text.c_str(), colour, x, textTop(rect), rect);
}

void paintButton(Raster* picture, const HostControl& control) {
    PixelRect rect = controlRect(control);
    paintFace(picture, rect, control.ghosted);
    paintCentredText(picture, control.label, control.ghosted ? kGhostText : kText, rect);
}

void paintCheckBox(Raster* picture, const HostControl& control) {
    PixelRect rect = controlRect(control);
    fillRasterBox(picture, kBackground, rect.x, rect.y, rect.width, rect.height);
    PixelRect box{rect.x + 3, rect.y + (rect.height - kCheckBoxSide) / 2, kCheckBoxSide, kCheckBoxSide};
    fillRasterBox(picture, control.ghosted ? kBackground : kCheckFace, box.x, box.y, box.width, box.height);
    drawRasterFrame(picture, control.ghosted ? kGhostText : kDarkEdge, box);
    if (control.value != 0) {
        // A tick: a short stroke down to the lowest point, a long one up.
        uint32_t mark = control.ghosted ? kGhostText : kCheckMark;
        // The second pass lies one row lower and makes the stroke two pixels thick. Its lowest
        // point is box.y + 9, still inside the 13-pixel box.
        for (int32_t thick = 0; thick < 2; ++thick) {
            drawRasterLine(picture, mark, box.x + 3, box.y + 6 + thick, box.x + 5, box.y + 8 + thick);
            drawRasterLine(picture, mark, box.x + 5, box.y + 8 + thick, box.x + 9, box.y + 3 + thick);
        }
    }
    PixelRect labelArea{rect.x + kCheckLabelX, rect.y, rect.width - kCheckLabelX, rect.height};
    drawPanelText(picture, control.label.c_str(), control.ghosted ? kGhostText : kText, labelArea.x,
                  textTop(rect), labelArea);
}

void paintPopup(Raster* picture, const HostControl& control) {
    PixelRect rect = controlRect(control);
    fillRasterBox(picture, kBackground, rect.x, rect.y, rect.width, rect.height);
    uint32_t textColour = control.ghosted ? kGhostText : kText;
    if (control.labelWidth > 0 && !control.label.empty()) {
        PixelRect labelArea{rect.x, rect.y, control.labelWidth, rect.height};
        drawPanelText(picture, control.label.c_str(), textColour, rect.x, textTop(rect), labelArea);
    }
    PixelRect box = hotRect(control);
    // A label as wide as the whole popup leaves no box, and so no text or arrow to draw.
    if (box.width < 1 || box.height < 1) return;
    fillRasterBox(picture, control.ghosted ? kBackground : kPopupFace, box.x, box.y, box.width, box.height);
    drawRasterFrame(picture, control.ghosted ? kGhostText : kDarkEdge, box);
    // The text keeps 4 pixels clear on the left and the arrow's 12 on the right, so a box 100 wide
    // leaves 84 for it.
    PixelRect textArea{box.x + 4, box.y + 1, box.width - 4 - kPopupArrowRoom, box.height - 2};
    drawPanelText(picture, popupText(control).c_str(), textColour, textArea.x, textTop(box), textArea);
    // A small downward arrow: five rows narrowing to a point.
    int32_t arrowX = box.x + box.width - kPopupArrowRoom + 1;
    int32_t arrowY = box.y + box.height / 2 - 2;
    // Each row is drawn one pixel shorter at both ends: columns 0 to 6, 1 to 5, 2 to 4, then the
    // single column 3.
    for (int32_t row = 0; row < 4; ++row)
        drawRasterLine(picture, textColour, arrowX + row, arrowY + row, arrowX + 6 - row, arrowY + row);
}

// Two frames, the light one a pixel inside the dark one, look etched. The inside is not filled, so
// controls painted earlier stay visible within the border.
void paintBorder(Raster* picture, const HostControl& control) {
    PixelRect rect = controlRect(control);
    drawRasterFrame(picture, kDarkEdge, rect);
    drawRasterFrame(picture, kLightEdge, PixelRect{rect.x + 1, rect.y + 1, rect.width - 2, rect.height - 2});
}

// The host's frame first; what the plug-in draws in its area comes after.
void paintCanvas(Raster* picture, HostControl* control) {
    PixelRect rect = controlRect(*control);
    PixelRect area = hotRect(*control);
    drawRasterFrame(picture, control->ghosted ? kGhostText : kCanvasFrame, rect);
    fillRasterBox(picture, kBackground, area.x, area.y, area.width, area.height);
    // A draw function may cause its own control to be painted again, which leads back here. The
    // flag then stops a second call and with it endless recursion, though the nested paint has by
    // now redrawn the frame and cleared the area.
    if (!control->drawFunction || control->drawing) return;
    control->drawing = true;
    control->drawFunction(&control->handle, control->userData, control->ghosted ? kDrawGhost : kDrawRefresh);
    control->drawing = false;
}

void paintHostButtons(Raster* picture, const HostPanel& panel) {
    for (const HostButton& button : panel.hostButtons) {
        // The stored rectangle follows from the panel's size, which the plug-in may set to any
        // 32-bit value, so it is cut like a control's before edges are computed from it.
        PixelRect rect = paintableRect(button.rect.x, button.rect.y, button.rect.width, button.rect.height);
        paintFace(picture, rect, false);
        paintCentredText(picture, button.label, kText, rect);
    }
}

}  // namespace

int32_t saturatedInt(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

void sizeNewControl(HostControl* control) {
    int32_t textWidth = panelTextWidth(control->label.c_str());
    switch (control->kind) {
        case ControlKind::Button:
            control->w = saturatedInt(int64_t(textWidth) + kButtonPadding);
            control->h = kControlHeight;
            break;
        case ControlKind::Bool:
            control->w = saturatedInt(int64_t(kCheckLabelX) + textWidth + kLabelGap);
            control->h = kControlHeight;
            break;
        case ControlKind::Popup:
            // labelWidth must be set before popupWidth reads it. A label 30 wide and a descWidth
            // of 100 give labelWidth 36 and w 136.
            control->labelWidth = control->label.empty() ? 0 : saturatedInt(int64_t(textWidth) + kLabelGap);
            control->w = popupWidth(*control);
            control->h = kControlHeight;
            break;
        case ControlKind::Canvas:
            // The 2 is the host's frame, one pixel on each side. A negative described size counts
            // as 0 and leaves just the frame.
            control->w = saturatedInt(int64_t(std::max(control->descWidth, 0)) + 2);
            control->h = saturatedInt(int64_t(std::max(control->descHeight, 0)) + 2);
            break;
        case ControlKind::Border:
            control->w = std::max(control->descWidth, 0);
            control->h = std::max(control->descHeight, 0);
            break;
    }
}

int32_t popupWidth(const HostControl& control) {
    return saturatedInt(int64_t(control.labelWidth) + std::max(control.descWidth, 0));
}

// A canvas stores the position of its drawable area but the size of its frame, so the frame starts
// one pixel earlier. A 50 by 20 canvas at (10, 10) has w 52 and h 22; this gives (9, 9, 52, 22)
// and hotRect gives (10, 10, 50, 20).
PixelRect controlRect(const HostControl& control) {
    if (control.kind == ControlKind::Canvas)
        return paintableRect(int64_t(control.x) - 1, int64_t(control.y) - 1, control.w, control.h);
    return paintableRect(control.x, control.y, control.w, control.h);
}

PixelRect hotRect(const HostControl& control) {
    switch (control.kind) {
        case ControlKind::Canvas:
            return paintableRect(control.x, control.y, int64_t(control.w) - 2, int64_t(control.h) - 2);
        case ControlKind::Popup:
            // The label's room is taken off the left: x 5, w 136 and labelWidth 36 give a box at
            // 41, 100 wide.
            return paintableRect(int64_t(control.x) + control.labelWidth, control.y,
                                 int64_t(control.w) - control.labelWidth, control.h);
        default:
            return paintableRect(control.x, control.y, control.w, control.h);
    }
}

// Calls the plug-in's name function with the value as it stands, even one outside the list. A
// missing function or a null answer gives an empty text.
std::string popupText(const HostControl& control) {
    if (!control.popupName) return "";
    const char* text = control.popupName(control.userData, control.value);
    return text ? text : "";
}

namespace {

// How far right (or down) the controls reach, and a margin.
int32_t extentOfControls(const HostPanel& panel, bool across) {
    // Starting at 0 gives a panel without controls a size of 5, the margin alone. Hidden controls
    // count too, so hiding one does not shrink the panel.
    int32_t end = 0;
    for (const auto& control : panel.controls) {
        PixelRect rect = controlRect(*control);
        end = std::max(end, across ? rect.x + rect.width : rect.y + rect.height);
    }
    return std::max(end + kPanelMargin, 1);
}

}  // namespace

int32_t panelWidth(const HostPanel& panel) { return panel.widthSet ? panel.w : extentOfControls(panel, true); }
int32_t panelHeight(const HostPanel& panel) { return panel.heightSet ? panel.h : extentOfControls(panel, false); }

// Bit 0x02 of the open flags asks for the host's OK and Cancel (7 has it, 0x45 not).
bool hasHostButtons(int32_t openFlags) { return (openFlags & 0x02) != 0; }

void placeHostButtons(HostPanel* panel) {
    // Cleared first, so that a panel reopened without host buttons keeps none from its previous
    // run.
    panel->hostButtons.clear();
    if (!hasHostButtons(panel->openFlags)) return;
    int32_t width = panelWidth(*panel);
    // Centres the 21-row buttons in the 31-row strip: a panel 200 high puts them at 205. The sum
    // saturates because the plug-in may have set a height near the 32-bit limit.
    int32_t top = saturatedInt(int64_t(panelHeight(*panel)) + (kHostButtonStrip - kControlHeight) / 2);
    int32_t okWidth = std::max(panelTextWidth("OK") + kButtonPadding, kHostButtonMinWidth);
    int32_t cancelWidth = std::max(panelTextWidth("Cancel") + kButtonPadding, kHostButtonMinWidth);
    // The buttons stand 4 pixels either side of the middle. With width 200 and both at the minimum
    // of 70, OK covers 26 to 95 and Cancel starts at 104.
    panel->hostButtons.push_back(HostButton{"OK", PixelRect{width / 2 - 4 - okWidth, top, okWidth, kControlHeight}});
    panel->hostButtons.push_back(HostButton{"Cancel", PixelRect{width / 2 + 4, top, cancelWidth, kControlHeight}});
}

void paintPanel(HostPanel* panel) {
    int32_t width = std::min(panelWidth(*panel), kMaxRasterSide);
    // Added in 64 bits and limited only afterwards, since a height set by the plug-in may leave no
    // room for the strip in 32 bits.
    int64_t height = int64_t(panelHeight(*panel)) + (hasHostButtons(panel->openFlags) ? kHostButtonStrip : 0);
    height = std::min<int64_t>(height, kMaxRasterSide);
    if (!resizeRaster(&panel->picture, width, int32_t(height), kBackground)) return;
    // Goes by index and reads the size again each time, because a canvas's draw function runs
    // inside the loop, and a control added then would invalidate iterators.
    for (size_t i = 0; i < panel->controls.size(); ++i) paintControl(panel, panel->controls[i].get());
    // Painted last, so the buttons stay on top of a control that reaches into their strip.
    paintHostButtons(&panel->picture, *panel);
}

void paintControl(HostPanel* panel, HostControl* control) {
    // A width of 0 means the panel has no picture yet. A hidden control is skipped, not erased:
    // its old pixels stay until paintPanel starts afresh.
    if (control->hidden || panel->picture.width == 0) return;
    Raster* picture = &panel->picture;
    switch (control->kind) {
        case ControlKind::Button: paintButton(picture, *control); break;
        case ControlKind::Bool: paintCheckBox(picture, *control); break;
        case ControlKind::Popup: paintPopup(picture, *control); break;
        case ControlKind::Border: paintBorder(picture, *control); break;
        case ControlKind::Canvas: paintCanvas(picture, control); break;
    }
}

}  // namespace modeler
