// Drawing the pictures of the panels' canvases into their rasters: the frame,
// and the text measures the host's panel services give.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"

// A fill colour, given to the host's box drawing as three components.
struct RGB {
    int32_t r, g, b;
};

// The colours both panels' toggles share, so that on and off look alike on
// either panel.
constexpr uint32_t kCanvasFrameColour = packedColour(38, 40, 38);
constexpr RGB kToggleOffFill = {102, 101, 105};
constexpr RGB kToggleOnFill = {137, 191, 223};
constexpr uint32_t kToggleLightText = packedColour(210, 212, 210);  // over an unlit fill
constexpr uint32_t kToggleDarkText = packedColour(45, 47, 45);      // over a lit fill

// Whether the host gives every drawing function the pictures use.
inline bool canDrawCanvas(const LWRasterFuncs* raster) {
    return raster && raster->drawLine && raster->drawRGBBox && raster->drawText;
}

void fillCanvasBox(const LWRasterFuncs* raster, LWRasterID target, RGB colour, int32_t x, int32_t y, int32_t width,
                   int32_t height);

// A one-pixel frame around a w by h raster; the corners belong to the top and
// bottom lines.
void drawCanvasFrame(const LWRasterFuncs* raster, LWRasterID target, uint32_t colour, int32_t w, int32_t h);

// The text's width on the control's panel, 0 without a control or the host's measure.
int32_t canvasTextWidth(LWControl* control, const char* text);
// The host's text height, 0 without its display metrics.
int32_t canvasTextHeight();
