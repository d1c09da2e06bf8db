// Line, box and copy rules of the stand-in's pixel buffers (see raster.h).
#include "modeler/pictures/raster.h"

#include <algorithm>
#include <cassert>

namespace modeler {

namespace {

// Clamped to the 32-bit range after exact 64-bit arithmetic.
int32_t clampToInt(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// floor(a / b) for b > 0.
int64_t floorDivide(int64_t a, int64_t b) {
    assert(b > 0);
    int64_t q = a / b;
    // Integer division in C++ truncates towards zero, so an inexact negative quotient comes out
    // one too high: -7 / 2 gives -3, while the floor is -4.
    if ((a % b) != 0 && a < 0) --q;
    return q;
}

// The smallest i with start + i * step inside [0, limit), and the largest,
// for step = +1 or -1; empty when first > last.
void stepsInside(int64_t start, int64_t step, int64_t limit, int64_t steps, int64_t* first, int64_t* last) {
    // Going up, start + i has to reach 0 and stay below the limit; going down the two bounds
    // change places. Start -3, step 1, limit 10 and 20 steps give 3..12, which are the coordinates
    // 0..9.
    int64_t low = step > 0 ? -start : start - (limit - 1);
    int64_t high = step > 0 ? limit - 1 - start : start;
    *first = std::max<int64_t>(0, low);
    *last = std::min<int64_t>(steps, high);
}

}  // namespace

bool resizeRaster(Raster* raster, int32_t width, int32_t height, uint32_t fill) {
    // Emptied before the size check, so that a refused size leaves sides and pixels agreeing on
    // nothing.
    raster->pixels.clear();
    raster->width = 0;
    raster->height = 0;
    if (width < 1 || height < 1 || width > kMaxRasterSide || height > kMaxRasterSide) return false;
    raster->width = width;
    raster->height = height;
    raster->pixels.assign(size_t(width) * size_t(height), fill);
    return true;
}

uint32_t rasterPixel(const Raster& raster, int32_t x, int32_t y) {
    // Both axes are checked before the index is formed; x equal to the width would otherwise read
    // the first pixel of the next row.
    if (x < 0 || y < 0 || x >= raster.width || y >= raster.height) return 0;
    return raster.pixels[size_t(y) * size_t(raster.width) + size_t(x)];
}

void setRasterPixel(Raster* raster, int32_t x, int32_t y, uint32_t pixel) {
    if (x < 0 || y < 0 || x >= raster->width || y >= raster->height) return;
    raster->pixels[size_t(y) * size_t(raster->width) + size_t(x)] = pixel;
}

PixelRect wholeRaster(const Raster& raster) { return PixelRect{0, 0, raster.width, raster.height}; }

PixelRect clipRect(const Raster& raster, PixelRect rect, PixelRect clip) {
    // Worked in 64 bits because x + width can pass the 32-bit maximum. A negative side counts as 0
    // and so gives an empty overlap.
    int64_t left = std::max<int64_t>({0, rect.x, clip.x});
    int64_t top = std::max<int64_t>({0, rect.y, clip.y});
    int64_t right = std::min<int64_t>({raster.width, int64_t(rect.x) + std::max(rect.width, 0),
                                       int64_t(clip.x) + std::max(clip.width, 0)});
    int64_t bottom = std::min<int64_t>({raster.height, int64_t(rect.y) + std::max(rect.height, 0),
                                        int64_t(clip.y) + std::max(clip.height, 0)});
    // An empty overlap comes back as all zeros, so callers can test the width alone or let their
    // row loops run zero times.
    if (right <= left || bottom <= top) return PixelRect{};
    return PixelRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// Only the steps whose long-axis coordinate lies inside the buffer are
// visited, so a line of any length costs at most one buffer side.
void drawRasterLine(Raster* raster, uint32_t pixel, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (raster->width < 1 || raster->height < 1) return;
    // The difference of two 32-bit coordinates can need 33 bits.
    int64_t dx = int64_t(x2) - x1;
    int64_t dy = int64_t(y2) - y1;
    int64_t stepX = dx < 0 ? -1 : 1;
    int64_t stepY = dy < 0 ? -1 : 1;
    int64_t spanX = dx < 0 ? -dx : dx;
    int64_t spanY = dy < 0 ? -dy : dy;
    bool alongX = spanX >= spanY;
    int64_t longSpan = alongX ? spanX : spanY;
    int64_t shortSpan = alongX ? spanY : spanX;
    int64_t longStart = alongX ? x1 : y1;
    int64_t shortStart = alongX ? y1 : x1;
    int64_t longStep = alongX ? stepX : stepY;
    int64_t shortStep = alongX ? stepY : stepX;
    int64_t longLimit = alongX ? raster->width : raster->height;

    int64_t first = 0;
    int64_t last = 0;
    stepsInside(longStart, longStep, longLimit, longSpan, &first, &last);
    for (int64_t i = first; i <= last; ++i) {
        int64_t along = longStart + i * longStep;
        int64_t across = shortStart;
        // For (0, 0)-(4, 2) the steps 0..4 move 0, 1, 1, 2, 2 across: step 1 is (2*1*2 + 4) / 8 =
        // 1. A single point has a longer extent of 0 and must skip the division.
        if (longSpan > 0) across += shortStep * floorDivide(2 * i * shortSpan + longSpan, 2 * longSpan);
        int64_t px = alongX ? along : across;
        int64_t py = alongX ? across : along;
        // stepsInside limits the long axis only, so the other coordinate can still lie outside the
        // buffer.
        if (px < 0 || py < 0 || px >= raster->width || py >= raster->height) continue;
        setRasterPixel(raster, int32_t(px), int32_t(py), pixel);
    }
}

void fillRasterBox(Raster* raster, uint32_t pixel, int32_t x, int32_t y, int32_t width, int32_t height) {
    PixelRect area = clipRect(*raster, PixelRect{x, y, width, height}, wholeRaster(*raster));
    for (int32_t row = area.y; row < area.y + area.height; ++row) {
        uint32_t* line = &raster->pixels[size_t(row) * size_t(raster->width)];
        std::fill(line + area.x, line + area.x + area.width, pixel);
    }
}

void drawRasterFrame(Raster* raster, uint32_t pixel, PixelRect rect) {
    if (rect.width < 1 || rect.height < 1) return;
    // The last column is inclusive: x 5 and width 3 end at 7. Each side is clipped as a line of
    // its own, so a side beyond the buffer is left out and not moved to its border.
    int32_t right = clampToInt(int64_t(rect.x) + rect.width - 1);
    int32_t bottom = clampToInt(int64_t(rect.y) + rect.height - 1);
    drawRasterLine(raster, pixel, rect.x, rect.y, right, rect.y);
    drawRasterLine(raster, pixel, rect.x, bottom, right, bottom);
    drawRasterLine(raster, pixel, rect.x, rect.y, rect.x, bottom);
    drawRasterLine(raster, pixel, right, rect.y, right, bottom);
}

void copyRaster(const Raster& source, int32_t sourceX, int32_t sourceY, Raster* target, int32_t x, int32_t y,
                int32_t width, int32_t height) {
    PixelRect from = clipRect(source, PixelRect{sourceX, sourceY, width, height}, wholeRaster(source));
    if (from.width == 0) return;
    // Where the clipped source's corner lands on the target.
    int64_t toX = int64_t(x) + (from.x - int64_t(sourceX));
    // Cutting the source moves the landing point by the same amount: sourceX -2 copied to x 10
    // starts at source column 0 and lands at 12.
    int64_t toY = int64_t(y) + (from.y - int64_t(sourceY));
    // A landing point beyond the 32-bit range is clamped to a value that is still outside the
    // target, so nothing is copied.
    PixelRect to = clipRect(*target, PixelRect{clampToInt(toX), clampToInt(toY), from.width, from.height},
                            wholeRaster(*target));
    for (int32_t row = 0; row < to.height; ++row) {
        // to.y - toY is the number of rows cut off at the target's top: with toY -3 the copy
        // starts three rows further down in the source.
        int64_t sourceRow = from.y + (to.y - toY) + row;
        int64_t sourceColumn = from.x + (to.x - toX);
        const uint32_t* in = &source.pixels[size_t(sourceRow) * size_t(source.width) + size_t(sourceColumn)];
        uint32_t* out = &target->pixels[size_t(to.y + row) * size_t(target->width) + size_t(to.x)];
        std::copy(in, in + to.width, out);
    }
}

}  // namespace modeler
