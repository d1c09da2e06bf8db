// Pixel rules of the stand-in's rasters: lines, boxes, text and copies, both
// through the raster services the plug-in calls and on the buffers directly.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/lw_panel.h"
#include "modeler/host/modeler.h"
#include "modeler/panels/panels.h"
#include "modeler/pictures/font.h"
#include "modeler/pictures/raster.h"

namespace {

using modeler::Raster;
using Pixels = std::set<std::pair<int, int>>;

// Draws into small blank buffers and compares the whole set of coloured pixels with the expected
// one, so a stray pixel fails a test as surely as a missing one. The first tests call the drawing
// functions directly on a Raster made by blank(), and inked() collects what they left. The
// RasterServices tests go through the function table of a PanelHost instead, where a raster is a
// handle, and also check which misuses the host records.
constexpr uint32_t kInk = 0x00ABCDEF;

// Being a set, the result ignores drawing order and cannot show that a pixel was painted twice.
// Pass 0 to collect the untouched background.
Pixels inked(const Raster& raster, uint32_t pixel = kInk) {
    Pixels found;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x)
            if (modeler::rasterPixel(raster, x, y) == pixel) found.insert({x, y});
    return found;
}

Raster blank(int width, int height) {
    Raster raster;
    // A fatal ASSERT needs a function that returns void, so a failed resize is only recorded here
    // and the test goes on.
    EXPECT_TRUE(modeler::resizeRaster(&raster, width, height));
    return raster;
}

struct LineCase {
    int x1, y1, x2, y2;
    Pixels expected;
};

// From 0,0 to 2,5 the longer axis is y, so each row gets one pixel, and x at step i is (2*i*2 + 5)
// / 10: 0, 0, 1, 1, 2, 2. Since halves round away from the start, a line and its reverse may
// differ: 0,0 to 4,1 has 2,1 while 4,1 to 0,0 has 2,0.
TEST(RasterLine, DrawsBothEndPointsAndOnePixelPerStepOfTheLongerAxis) {
    const std::vector<LineCase> cases = {
        {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {6, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {4, 4, 4, 4, {{4, 4}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Half-way rows round away from the start: 2*i*1 + 4 over 8.
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
    };
    for (const LineCase& line : cases) {
        // A fresh buffer for each case keeps one line's pixels out of the next comparison.
        Raster raster = blank(8, 8);
        modeler::drawRasterLine(&raster, kInk, line.x1, line.y1, line.x2, line.y2);
        EXPECT_EQ(inked(raster), line.expected) << line.x1 << "," << line.y1 << " to " << line.x2 << "," << line.y2;
    }
}

TEST(RasterLine, IsClippedToTheBufferWhateverItsLength) {
    Raster raster = blank(10, 10);
    // The length of this line does not fit in an int, and stepping through it pixel by pixel would
    // take some four billion steps.
    modeler::drawRasterLine(&raster, kInk, INT_MIN, 5, INT_MAX, 5);
    Pixels row;
    for (int x = 0; x < 10; ++x) row.insert({x, 5});
    EXPECT_EQ(inked(raster), row);

    Raster outside = blank(10, 10);
    modeler::drawRasterLine(&outside, kInk, -5, -1, 20, -1);
    // A steep line whose columns all lie far left of the buffer, though its rows pass through it.
    modeler::drawRasterLine(&outside, kInk, INT_MIN, INT_MIN, INT_MIN + 3, INT_MAX);
    EXPECT_TRUE(inked(outside).empty());

    // A clipped diagonal keeps the pixels the whole line would have.
    Raster clipped = blank(4, 4);
    // Steps 2 to 5 of the line are the ones inside the buffer.
    modeler::drawRasterLine(&clipped, kInk, -2, -2, 5, 5);
    EXPECT_EQ(inked(clipped), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
}

TEST(RasterBox, FillsItsRowsAndColumnsClippedToTheBuffer) {
    Raster raster = blank(8, 8);
    // The last two numbers are width and height: columns -3 to 1 and rows -2 to 1, of which 0 and
    // 1 remain.
    modeler::fillRasterBox(&raster, kInk, -3, -2, 5, 4);
    EXPECT_EQ(inked(raster), (Pixels{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));

    Raster corner = blank(8, 8);
    modeler::fillRasterBox(&corner, kInk, 6, 7, 100, 100);
    EXPECT_EQ(inked(corner), (Pixels{{6, 7}, {7, 7}}));

    Raster none = blank(8, 8);
    // Boxes that must paint nothing: no width, a negative height, a corner whose far side
    // overflows an int, and one that ends far left of and above the buffer.
    modeler::fillRasterBox(&none, kInk, 2, 2, 0, 3);
    modeler::fillRasterBox(&none, kInk, 2, 2, 3, -1);
    modeler::fillRasterBox(&none, kInk, INT_MAX, INT_MAX, INT_MAX, INT_MAX);
    modeler::fillRasterBox(&none, kInk, INT_MIN, INT_MIN, 5, 5);
    EXPECT_TRUE(inked(none).empty());
}

TEST(RasterCopy, LandsAtTheTargetPointClippedOnBothSides) {
    Raster source = blank(4, 3);
    // Each value names its source pixel, row in the second byte and column plus one in the lowest:
    // 0x103 is row 1, column 2. The plus one keeps pixel 0,0 apart from the blank 0.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) modeler::setRasterPixel(&source, x, y, uint32_t(0x100 * y + x + 1));
    Raster target = blank(5, 5);
    // Five rows are asked for, but the source has only rows 1 and 2 left below the starting point.
    modeler::copyRaster(source, 1, 1, &target, -1, 3, 3, 5);
    // Source columns 1-3 and rows 1-2 land at x -1..1 and y 3..4; x -1 is cut.
    EXPECT_EQ(modeler::rasterPixel(target, 0, 3), 0x103u);
    EXPECT_EQ(modeler::rasterPixel(target, 1, 3), 0x104u);
    EXPECT_EQ(modeler::rasterPixel(target, 0, 4), 0x203u);
    EXPECT_EQ(modeler::rasterPixel(target, 1, 4), 0x204u);
    EXPECT_EQ(modeler::rasterPixel(target, 2, 3), 0u);
    // Exactly four pixels changed, so nothing was written beyond the overlap.
    EXPECT_EQ(inked(target, 0).size(), 25u - 4u);
}

TEST(PanelText, IsDrawnInsideItsLineBoxWithTheFixedMetrics) {
    ASSERT_TRUE(modeler::panelFontLoaded()) << "DejaVuSans.ttf is needed for the panel font";
    int width = modeler::panelTextWidth("Used 12");
    EXPECT_GT(width, 20);
    // Widths add up glyph by glyph, which keeps a label's size predictable; null counts as empty
    // text.
    EXPECT_EQ(modeler::panelTextWidth("11"), 2 * modeler::panelTextWidth("1"));
    EXPECT_EQ(modeler::panelTextWidth(""), 0);
    EXPECT_EQ(modeler::panelTextWidth(nullptr), 0);

    Raster raster = blank(80, 30);
    modeler::drawPanelText(&raster, "Used 12", kInk, 5, 7);
    Pixels drawn = inked(raster);
    ASSERT_FALSE(drawn.empty());
    for (auto [x, y] : drawn) {
        EXPECT_GE(x, 5);
        EXPECT_LT(x, 5 + width);
        EXPECT_GE(y, 7);
        EXPECT_LT(y, 7 + modeler::kTextHeight);
    }
    // No smoothing: only the ink and the untouched background occur.
    EXPECT_EQ(inked(raster, 0).size() + drawn.size(), size_t(80 * 30));
    // A digit stands on the base line, row kTextAscent - 1 of the line box;
    // its top row is 3 (the font's row 2 is less than half covered).
    Raster digit = blank(20, 20);
    modeler::drawPanelText(&digit, "1", kInk, 0, 0);
    // Both start outside the possible rows, so a digit that drew nothing would fail the checks
    // below.
    int top = 20, bottom = -1;
    for (auto [x, y] : inked(digit)) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    EXPECT_EQ(top, 3);
    EXPECT_EQ(bottom, modeler::kTextAscent - 1);

    // Moved by (3, 2), the same pixels moved by (3, 2).
    Raster moved = blank(80, 30);
    modeler::drawPanelText(&moved, "Used 12", kInk, 8, 9);
    Pixels shifted;
    for (auto [x, y] : drawn) shifted.insert({x + 3, y + 2});
    EXPECT_EQ(inked(moved), shifted);
}

TEST(PanelText, IsClippedToTheGivenArea) {
    Raster raster = blank(60, 20);
    // The text starts left of and above the area. The loop below would pass on an empty buffer,
    // hence the check that something was drawn.
    modeler::drawPanelText(&raster, "WWWW", kInk, -10, -5, modeler::PixelRect{0, 0, 12, 20});
    for (auto [x, y] : inked(raster)) EXPECT_LT(x, 12);
    EXPECT_FALSE(inked(raster).empty());
}

// The same rules through the records the plug-in is given.
class RasterServices : public ::testing::Test {
protected:
    // Declared before the host, which is built from it. The host looks at it on later calls too,
    // so a test may switch a fault on after construction.
    modeler::FaultInjection faults;
    modeler::PanelHost host{faults, nullptr};
    LWRasterFuncs* raster = host.rasterFuncs();
};

TEST_F(RasterServices, DrawIntoRealBuffersWithPackedColours) {
    LWRasterID id = raster->create(20, 6, 0);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(host.liveRasters(), 1);
    raster->drawLine(id, packedColour(0x12, 0x34, 0x56), 0, 0, 9, 0);
    raster->drawLine(id, 0xFF000000u | 0x654321u, 0, 5, 9, 5);  // the high byte means nothing
    // 300 becomes FF, -4 becomes 00 and 128 becomes 80. The box covers columns and rows 2 and 3,
    // so 3,3 is inside and 4,3 is just outside.
    raster->drawRGBBox(id, 300, -4, 128, 2, 2, 2, 2);            // components clamped to 0..255
    // Starting at row -4 cuts the top of the digit, whose first inked row is 3, and leaves the
    // lower part in the buffer.
    raster->drawText(id, "1", packedColour(1, 2, 3), 10, -4);
    const Raster* pixels = host.rasterPixels(id);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(modeler::rasterPixel(*pixels, 9, 0), 0x123456u);
    EXPECT_EQ(modeler::rasterPixel(*pixels, 4, 5), 0x654321u);
    EXPECT_EQ(modeler::rasterPixel(*pixels, 3, 3), 0xFF0080u);
    EXPECT_EQ(modeler::rasterPixel(*pixels, 4, 3), 0u);
    EXPECT_FALSE(inked(*pixels, 0x010203).empty());
    raster->destroy(id);
    EXPECT_EQ(host.liveRasters(), 0);
    EXPECT_TRUE(host.panelFaults().empty());
}

TEST_F(RasterServices, RefuseImpossibleSizesAndInjectedFailures) {
    // A side must be at least 1 and at most kMaxRasterSide; a refused size gives null and leaves
    // no live raster behind.
    EXPECT_EQ(raster->create(0, 5, 0), nullptr);
    EXPECT_EQ(raster->create(5, -1, 0), nullptr);
    EXPECT_EQ(raster->create(modeler::kMaxRasterSide + 1, 1, 0), nullptr);
    faults.rasterCreateFails = true;
    EXPECT_EQ(raster->create(22, 44, 0), nullptr);
    EXPECT_EQ(host.liveRasters(), 0);
}

TEST_F(RasterServices, NameStaleAndForeignHandlesInsteadOfUsingThem) {
    LWRasterID id = raster->create(4, 4, 0);
    raster->destroy(id);
    raster->drawLine(id, 0, 0, 0, 3, 3);
    raster->destroy(id);
    int local = 0;
    // The address of a local is a non-null handle that the host cannot have given out, so it must
    // be told apart from a destroyed one.
    raster->drawRGBBox(reinterpret_cast<LWRasterID>(&local), 1, 2, 3, 0, 0, 1, 1);
    raster->blitPanel(nullptr, 0, 0, nullptr, 0, 0, 1, 1);  // both handles named
    // Four bad calls give five records, because the blit names its raster and its panel
    // separately.
    EXPECT_EQ(host.panelFaults().size(), 5u);
    const std::vector<std::string> named = {"drawLine with a destroyed raster",
                                            "raster destroy with a destroyed raster",
                                            "drawRGBBox with a raster the host never gave out",
                                            "blitPanel with a raster the host never gave out",
                                            "blitPanel with a panel the host never gave out"};
    EXPECT_EQ(host.panelFaults(), named);
    EXPECT_EQ(host.rasterPixels(id), nullptr);
    EXPECT_EQ(host.liveRasters(), 0);
}

}  // namespace
