// How the stand-in lays out and paints host controls and panels.
//
// Sizes given at creation (T = the label's text width, kTextHeight = 15):
// - button: T + 16 by 21, the label centred;
// - check box: 20 + T + 6 by 21, a 13 by 13 box at (3, 4), the label at 20;
// - popup: label width + desc width by 21; the label width starts as T + 6
//   (0 for an empty label) and may be set; the popup's box is the part right
//   of the label and shows the name function's text for the current value
//   (for -1 that is the popup's title);
// - canvas {19, w, h}: X and Y place the drawable w by h area, which is the
//   hot rectangle; the host's one-pixel frame lies around it, so W = w + 2
//   and H = h + 2 reach one pixel beyond the area on every side;
// - border {19, w, h}: w by h at X, Y, an etched frame.
// The hot rectangle of a button, check box and border is the whole control.
//
// A panel's picture is its width by its height, plus a strip of
// kHostButtonStrip rows below for the host's OK and Cancel when it was opened
// with host buttons. Painting fills the background, paints the controls in
// the order they were added (a hidden one not at all, a ghosted one dimmed:
// faces flat, texts grey), then lets each canvas control's draw function
// draw (mode 3, or 2 when ghosted) over its frame.
#pragma once

#include "modeler/panels/panel_records.h"
#include "modeler/pictures/font.h"
#include "modeler/pictures/raster.h"

namespace modeler {

constexpr int32_t kControlHeight = kTextHeight + 6;  // one line of text and its margins
constexpr int32_t kHostButtonStrip = 31;
constexpr int32_t kDefaultPanelX = 100;  // where the host places a panel first
constexpr int32_t kDefaultPanelY = 100;

namespace panel_colours {
constexpr uint32_t kBackground = rgbWord(80, 82, 80);
constexpr uint32_t kText = rgbWord(222, 222, 222);
constexpr uint32_t kGhostText = rgbWord(128, 130, 128);
constexpr uint32_t kFace = rgbWord(108, 110, 108);
constexpr uint32_t kLightEdge = rgbWord(152, 154, 152);
constexpr uint32_t kDarkEdge = rgbWord(36, 38, 36);
constexpr uint32_t kCheckFace = rgbWord(200, 202, 200);
constexpr uint32_t kCheckMark = rgbWord(24, 26, 24);
constexpr uint32_t kPopupFace = rgbWord(60, 62, 60);
constexpr uint32_t kCanvasFrame = rgbWord(30, 32, 30);
}  // namespace panel_colours

// The plug-in may place and size controls anywhere in the 32-bit range. The
// sums the host forms from them saturate, and the rectangles below are cut to
// a window far larger than any picture, so that painting them, with margins
// added, stays in range; only parts no picture can show are cut away.
int32_t saturatedInt(int64_t value);

// W and H of a new control from its kind, label and description.
void sizeNewControl(HostControl* control);
// A popup's width: its label's room and the list's own width.
int32_t popupWidth(const HostControl& control);
PixelRect controlRect(const HostControl& control);
PixelRect hotRect(const HostControl& control);
// The text a popup shows now.
std::string popupText(const HostControl& control);

// Panel size when the plug-in set none: its controls' extent and a margin.
int32_t panelWidth(const HostPanel& panel);
int32_t panelHeight(const HostPanel& panel);
bool hasHostButtons(int32_t openFlags);
void placeHostButtons(HostPanel* panel);

// Both need the panel's picture, which exists from its first painting on.
void paintPanel(HostPanel* panel);
void paintControl(HostPanel* panel, HostControl* control);

}  // namespace modeler
