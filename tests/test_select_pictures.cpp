// What the Select By Smooth Group panel's toggles and row buttons look like
// on the stand-in's panel picture: frames, fills, numbers and letters by
// state and row, checked at the pixels that tell them apart.
#include <gtest/gtest.h>

#include "modeler/pictures/font.h"
#include "test_select_helpers.h"

namespace {

using namespace selecttest;
using modeler::Raster;
using modeler::rasterPixel;
using modeler::rgbWord;

constexpr uint32_t kFrame = rgbWord(38, 40, 38);
constexpr uint32_t kDisabled = rgbWord(70, 70, 70);
constexpr uint32_t kOff = rgbWord(102, 101, 105);
constexpr uint32_t kOn = rgbWord(137, 191, 223);
constexpr uint32_t kTopOffText = rgbWord(210, 212, 210);
constexpr uint32_t kBottomOffText = rgbWord(180, 181, 180);
constexpr uint32_t kOnText = rgbWord(45, 47, 45);

struct Area {
    int32_t x, y, w, h;
};

// The pixels of the area that are not `background`, as a bounding box, and
// whether all of them have `colour`.
struct Marks {
    int32_t count = 0;
    bool allOfColour = true;
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Marks marksIn(const Raster& picture, Area area, uint32_t background, uint32_t colour) {
    Marks marks;
    for (int32_t y = area.y; y < area.y + area.h; ++y)
        for (int32_t x = area.x; x < area.x + area.w; ++x) {
            uint32_t pixel = rasterPixel(picture, x, y);
            if (pixel == background) continue;
            ++marks.count;
            marks.allOfColour = marks.allOfColour && pixel == colour;
            marks.left = std::min(marks.left, x);
            marks.top = std::min(marks.top, y);
            marks.right = std::max(marks.right, x);
            marks.bottom = std::max(marks.bottom, y);
        }
    return marks;
}

void expectFrame(const Raster& picture, int32_t x, int32_t y, int32_t w, int32_t h) {
    for (auto [px, py] : {std::pair{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1},
                          {x + w / 2, y}, {x + w / 2, y + h - 1}, {x, y + h / 2}, {x + w - 1, y + h / 2}})
        EXPECT_EQ(rasterPixel(picture, px, py), kFrame) << "frame pixel (" << px << ", " << py << ")";
}

// The marks are the text drawn with its top-left at (x, y): they lie inside
// its width and line height, in one colour.
void expectTextAt(const Marks& marks, int32_t x, int32_t y, const char* text) {
    int32_t textWidth = modeler::panelTextWidth(text);
    EXPECT_GT(marks.count, 0) << "no text drawn";
    EXPECT_TRUE(marks.allOfColour) << "text in another colour";
    EXPECT_GE(marks.left, x);
    EXPECT_LT(marks.right, x + textWidth);
    EXPECT_GE(marks.top, y);
    EXPECT_LT(marks.bottom, y + modeler::kTextHeight);
}

class SelectPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(modeler::panelFontLoaded()) << "the pictures need the DejaVu font";
        // Groups 1 and 2 in use in both rows; 1 switched on in both.
        auto host = hostWith(objectWith({{"3:3"}}));
        ASSERT_TRUE(host);
        runSelect(*host, clickToggle(0) + clickToggle(16) + "snapshot\nclose");
        ASSERT_EQ(host->panels().snapshots().size(), 1u);
        picture = host->panels().snapshots()[0];
    }

    void expectToggle(int32_t index, uint32_t fill, uint32_t textColour) {
        SCOPED_TRACE("toggle " + std::to_string(index));
        int32_t x = toggleX(index), y = toggleY(index);
        expectFrame(picture, x, y, 22, 22);
        EXPECT_EQ(rasterPixel(picture, x + 1, y + 1), fill);
        EXPECT_EQ(rasterPixel(picture, x + 20, y + 20), fill);
        Marks marks = marksIn(picture, {x + 1, y + 1, 20, 20}, fill, textColour);
        if (textColour == 0) {
            EXPECT_EQ(marks.count, 0) << "a disabled toggle shows a number";
            return;
        }
        // Centred on the inside, 20 by 20.
        std::string number = std::to_string(index % 16 + 1);
        int32_t textX = x + (20 - modeler::panelTextWidth(number.c_str())) / 2 + 1;
        int32_t textY = y + (20 - modeler::kTextHeight) / 2 + 1;
        expectTextAt(marks, textX, textY, number.c_str());
    }

    Raster picture;
};

TEST_F(SelectPictures, TogglesByStateAndRow) {
    expectToggle(0, kOn, kOnText);
    expectToggle(1, kOff, kTopOffText);
    expectToggle(2, kDisabled, 0);
    expectToggle(16, kOn, kOnText);
    expectToggle(17, kOff, kBottomOffText);
    expectToggle(18, kDisabled, 0);
    expectToggle(31, kDisabled, 0);
}

TEST_F(SelectPictures, RowButtonsWithDividerAndLetters) {
    struct Case {
        int32_t button;
        uint32_t fill, text;
    } cases[] = {{0, kOn, kOnText}, {1, kOff, kTopOffText}};
    for (const Case& c : cases) {
        SCOPED_TRACE("row button " + std::to_string(c.button));
        int32_t x = kRowButtonX[c.button], y = kRowButtonY;
        expectFrame(picture, x, y, 39, 19);
        EXPECT_EQ(rasterPixel(picture, x + 1, y + 1), c.fill);
        EXPECT_EQ(rasterPixel(picture, x + 37, y + 17), c.fill);
        // The divider closes the left half at x + 19, frame to frame.
        for (int32_t row = 1; row <= 17; ++row) EXPECT_EQ(rasterPixel(picture, x + 19, y + row), kFrame);
        EXPECT_EQ(rasterPixel(picture, x + 18, y + 1), c.fill);
        EXPECT_EQ(rasterPixel(picture, x + 20, y + 1), c.fill);

        // "A" centred in the left half, "P" at the same place in the right.
        int32_t half = 18;
        int32_t a = (half - modeler::panelTextWidth("A")) / 2;
        Marks left = marksIn(picture, {x + 1, y + 1, 18, 17}, c.fill, c.text);
        Marks right = marksIn(picture, {x + 20, y + 1, 18, 17}, c.fill, c.text);
        int32_t textY = y + (17 - modeler::kTextHeight) / 2 + 1;
        expectTextAt(left, x + a + 1, textY, "A");
        expectTextAt(right, x + half + a + 2, textY, "P");
    }
}

}  // namespace
