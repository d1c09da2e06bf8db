// Drawing the pictures of the panels' canvases into their rasters: the frame,
// and the text measures the host's panel services give.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"

// A one-pixel frame around a w by h raster; the corners belong to the top and
// bottom lines.
void drawCanvasFrame(const LWRasterFuncs* raster, LWRasterID target, uint32_t colour, int32_t w, int32_t h);

// The text's width on the control's panel, 0 without a control or the host's measure.
int32_t canvasTextWidth(LWControl* control, const char* text);
// The host's text height, 0 without its display metrics.
int32_t canvasTextHeight();
