// Pixel buffers of the stand-in's rasters and panel pictures, and the exact
// rules by which lines, boxes and copies land in them.
//
// Pixels are words 0x00RRGGBB, row after row from the top-left corner; a new
// buffer is black. Coordinates are signed; whatever falls outside the buffer
// is dropped, never wrapped, whatever the size of the numbers passed.
//
// - Line (x1, y1)-(x2, y2): both end points are drawn, one pixel per step of
//   the longer axis (the x axis on a tie). With D = the longer extent and
//   d = the shorter one, the pixel at step i (0..D) lies i along the longer
//   axis from (x1, y1) and floor((2*i*d + D) / (2*D)) along the shorter, each
//   towards the other end point; a point (x1 = x2, y1 = y2) is one pixel. This
//   is Bresenham's midpoint choice with ties rounded away from (x1, y1).
// - Box (x, y, width, height): the pixels x..x+width-1 by y..y+height-1; a
//   width or height of 0 or less draws nothing.
// - Copy: the source rectangle, clipped to the source, lands at the target
//   point, clipped to the target; parts outside either are left out.
#pragma once

#include <cstdint>
#include <vector>

namespace modeler {

struct Raster {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

// Rectangle in buffer coordinates: the pixels x..x+width-1 by y..y+height-1.
struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The largest side a buffer may have; larger requests get no buffer.
constexpr int32_t kMaxRasterSide = 8192;

constexpr uint32_t rgbWord(uint32_t r, uint32_t g, uint32_t b) {
    return ((r & 0xFFu) << 16) | ((g & 0xFFu) << 8) | (b & 0xFFu);
}
// A packed host colour (0x01RRGGBB; the high byte means nothing here) as a pixel word.
constexpr uint32_t pixelOfPackedColour(uint32_t packed) { return packed & 0x00FFFFFFu; }

// False (and the raster left empty) when a side is not in 1..kMaxRasterSide.
bool resizeRaster(Raster* raster, int32_t width, int32_t height, uint32_t fill = 0);

uint32_t rasterPixel(const Raster& raster, int32_t x, int32_t y);  // 0 outside
void setRasterPixel(Raster* raster, int32_t x, int32_t y, uint32_t pixel);

// The part of `rect` inside both the raster and `clip`.
PixelRect clipRect(const Raster& raster, PixelRect rect, PixelRect clip);
PixelRect wholeRaster(const Raster& raster);

void drawRasterLine(Raster* raster, uint32_t pixel, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void fillRasterBox(Raster* raster, uint32_t pixel, int32_t x, int32_t y, int32_t width, int32_t height);
// A one-pixel outline just inside the rectangle.
void drawRasterFrame(Raster* raster, uint32_t pixel, PixelRect rect);
void copyRaster(const Raster& source, int32_t sourceX, int32_t sourceY, Raster* target, int32_t x, int32_t y,
                int32_t width, int32_t height);

}  // namespace modeler
