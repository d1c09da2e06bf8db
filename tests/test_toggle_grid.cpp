// The Edit Smooth Groups toggles over a small in-process panel and raster
// host: their pictures, the copy onto the panel, the hit rules, and the
// operations that set many toggles at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "smoothgroups/edit_panel_state.h"
#include "smoothgroups/group_toggle.h"
#include "support/fake_host.h"
#include "smoothgroups/tags/group_state.h"

namespace {

using fakehost::FakeControl;
using fakehost::FakeHost;
using fakehost::FakeRaster;
using fakehost::Pixel;

const Pixel kFrame{38, 40, 38};
const Pixel kOff{102, 101, 105};
// litBetween recognises a lit pixel by exact equality with this colour, so a blended or shaded
// fill would count as unlit.
const Pixel kOn{137, 191, 223};
const Pixel kMixed{143, 142, 146};
const Pixel kDivider{67, 71, 67};
constexpr uint32_t kNumberLight = 0x01D2D4D2;
constexpr uint32_t kNumberDark = 0x012D2F2D;

// The sixteen toggles laid out as the panel lays them out.
struct ToggleRow {
    // Belongs to the row, while the toggles live in the global editPanel. The destructor body runs
    // before members are destroyed, so the toggles drop their pointers to controls and rasters
    // while the host still exists.
    FakeHost host;

    // Resets each toggle before creating it, so nothing carries over from an earlier row in the
    // global panel. The pitch is 21 but a box is 22 wide, so neighbours share one column: toggle 0
    // covers columns 5 to 26 and toggle 1 starts at 26. Drawing comes after creation because
    // creation supplies the raster.
    explicit ToggleRow(int32_t state = 0) {
        for (int32_t i = 0; i < kEditToggleCount; ++i) {
            GroupToggle& toggle = editPanel.toggles[i];
            toggle = GroupToggle{};
            toggle.index = i;
            toggle.state = toggle.initialState = state;
            createGroupToggle(&toggle, host.panel(), 5 + 21 * i, 1, kEditToggleWidth, kEditToggleHeight,
                              copyGroupToggle);
            drawGroupToggle(&toggle);
        }
    }
    ~ToggleRow() {
        for (GroupToggle& toggle : editPanel.toggles) toggle = GroupToggle{};
    }

    // Dereferences the stored pointer without a check, so call it only for a toggle that has a
    // raster.
    FakeRaster& raster(int32_t i) { return *reinterpret_cast<FakeRaster*>(editPanel.toggles[i].raster); }
    FakeControl& control(int32_t i) { return *FakeHost::fakeOf(editPanel.toggles[i].control); }
    // Copies the states in index order, so entry i belongs to group i + 1 and a whole row can be
    // compared in one expectation.
    std::vector<int32_t> states() const {
        std::vector<int32_t> result;
        for (const GroupToggle& toggle : editPanel.toggles) result.push_back(toggle.state);
        return result;
    }
};

// Uses toggle 3 because its x depends on the pitch. Its box starts at 5 + 63 = 68, and the canvas
// sits one pixel inside at 69, which makes the canvas 20 by 42 in a box of 22 by 44.
TEST(ToggleCreation, PlacesTheCanvasInsideTheBoxAndTakesARaster) {
    ToggleRow row;
    FakeControl& control = row.control(3);
    EXPECT_EQ(control.kind, "CanvasControl");
    EXPECT_EQ(control.label, "");
    EXPECT_EQ(control.desc.canvas.type, 19);
    EXPECT_EQ(control.desc.canvas.width, 20);
    EXPECT_EQ(control.desc.canvas.height, 42);
    EXPECT_EQ(control.values[kCtlX].intValue, 5 + 21 * 3 + 1);
    EXPECT_EQ(control.values[kCtlY].intValue, 2);
    // The user data is the toggle's index stored as a pointer value, not an address. The copy
    // callback is handed the same value and finds its toggle by it.
    EXPECT_EQ(reinterpret_cast<intptr_t>(control.values[kCtlUserData].ptrValue), 3);
    EXPECT_EQ(control.values[kCtlDrawFunc].ptrValue, reinterpret_cast<void*>(&copyGroupToggle));

    const GroupToggle& toggle = editPanel.toggles[3];
    EXPECT_EQ(toggle.x, 5 + 21 * 3);
    EXPECT_EQ(toggle.y, 1);
    EXPECT_EQ(toggle.w, 22);
    EXPECT_EQ(toggle.h, 44);
    // The raster has the size of the box, not of the smaller canvas, because the picture includes
    // the one-pixel frame.
    EXPECT_EQ(row.raster(3).width, 22);
    EXPECT_EQ(row.raster(3).height, 44);
}

// Points that tell the states apart on a 22 by 44 toggle (M = 21): the upper
// part's edge and middle, the lower part's edge and middle, and the row just
// above the divider, where only the tall inset of state 6 is lit.
struct StatePicture {
    int32_t state;
    Pixel upperEdge, upperMiddle, lowerEdge, lowerMiddle, aboveDivider;
};

// Off and lacking share one picture; the other six differ from it and from one another. States 6
// and 7 are told apart only by the sample above the divider.
TEST(TogglePicture, EveryStateHasItsOwnFills) {
    const StatePicture pictures[] = {
        {kGroupOff, kOff, kOff, kOff, kOff, kOff},
        {kGroupLacking, kOff, kOff, kOff, kOff, kOff},
        {kGroupSmoothing, kOn, kOn, kOn, kOn, kOn},
        {kGroupDonor, kOff, kOff, kOn, kOn, kOff},
        {kGroupLackingOrSmoothing, kMixed, kOn, kMixed, kMixed, kMixed},
        {kGroupLackingOrDonor, kOff, kOff, kMixed, kOn, kOff},
        {kGroupSmoothingOrDonor, kMixed, kOn, kMixed, kOn, kOn},
        {kGroupEveryKind, kMixed, kOn, kMixed, kOn, kMixed},
    };
    for (const StatePicture& p : pictures) {
        ToggleRow row(p.state);
        const FakeRaster& r = row.raster(0);
        SCOPED_TRACE("state " + std::to_string(p.state));
        // Column 2 lies between the frame and an inset, which starts at column 4, so it shows the
        // part's background. Column 10 falls inside the inset.
        EXPECT_EQ(r.at(2, 10), p.upperEdge);
        EXPECT_EQ(r.at(10, 10), p.upperMiddle);
        EXPECT_EQ(r.at(2, 32), p.lowerEdge);
        EXPECT_EQ(r.at(10, 32), p.lowerMiddle);
        // Row 20 is below the last row of a normal upper inset, 18, and above the divider at 22.
        // State 6 is lit here because its inset runs on past row 18.
        EXPECT_EQ(r.at(10, 20), p.aboveDivider);
        // The frame, and the divider over every state.
        EXPECT_EQ(r.at(0, 0), kFrame);
        EXPECT_EQ(r.at(21, 43), kFrame);
        EXPECT_EQ(r.at(0, 22), kFrame);
        EXPECT_EQ(r.at(21, 22), kFrame);
        // The divider row is M + 1 = 22. It runs from column 2 to column 19, leaving one column
        // free beside the frame on either side.
        EXPECT_EQ(r.at(2, 22), kDivider);
        EXPECT_EQ(r.at(19, 22), kDivider);
        EXPECT_NE(r.at(1, 22), kDivider);
        EXPECT_NE(r.at(20, 22), kDivider);
    }
}

// The lit pixels between two rows (the number's text calls draw no pixels
// in the fake host's rasters), as a box.
struct LitBox {
    // Starts inverted, so the first lit pixel sets all four sides. If nothing is lit, right and
    // bottom stay at -1 and the comparisons with real edges fail.
    int32_t left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

// Both row bounds are inclusive. The whole width is scanned, so a lit pixel that strayed into the
// frame columns would widen the box and be noticed.
LitBox litBetween(const FakeRaster& r, int32_t firstRow, int32_t lastRow) {
    LitBox box;
    for (int32_t y = firstRow; y <= lastRow; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
            if (!(r.at(x, y) == kOn)) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    return box;
}

TEST(TogglePicture, EachInsetOfAMixedStateSitsThreePixelsInsideItsPart) {
    ToggleRow row(kGroupEveryKind);
    const FakeRaster& r = row.raster(0);
    // The parts of a W by H toggle, with M = (H - 1) / 2: the upper part rows
    // 1 to M, the lower part M + 2 to H - 2, both columns 1 to W - 2.
    const int32_t W = r.width, H = r.height, M = (H - 1) / 2;
    const int32_t kInset = 3;
    LitBox upper = litBetween(r, 1, M);
    LitBox lower = litBetween(r, M + 2, H - 2);
    // With W = 22, H = 44 and M = 21, both insets span columns 4 to 17; the upper one covers rows
    // 4 to 18 and the lower one rows 26 to 39.
    EXPECT_EQ(upper.left, 1 + kInset);
    EXPECT_EQ(upper.right, W - 2 - kInset);
    EXPECT_EQ(upper.top, 1 + kInset);
    EXPECT_EQ(upper.bottom, M - kInset);
    EXPECT_EQ(lower.left, 1 + kInset);
    EXPECT_EQ(lower.right, W - 2 - kInset);
    EXPECT_EQ(lower.top, M + 2 + kInset);
    EXPECT_EQ(lower.bottom, H - 2 - kInset);
    // Around each inset the mixed background shows.
    EXPECT_EQ(r.at(kInset, 1 + kInset), kMixed);
    EXPECT_EQ(r.at(W / 2, M - kInset + 1), kMixed);
    EXPECT_EQ(r.at(W / 2, M + 2 + kInset - 1), kMixed);
}

// The text's margins inside the frame (columns 1 to W - 2) differ by at most a pixel.
void expectCentredAcross(const fakehost::TextCall& text, int32_t width, int32_t textWidth) {
    // The inner width is 20. One 7-pixel character leaves 13, which can only split as 6 and 7,
    // hence the tolerance. Two characters leave 6, an even rest, so only 3 and 3 passes.
    int32_t left = text.x - 1;
    int32_t right = (width - 2) - (left + textWidth);
    EXPECT_LE(std::abs(left - right), 1) << text.text << " at x " << text.x;
}

TEST(TogglePicture, TheNumberIsCentredInTheUpperPartAndDarkOnlyWhereTheUpperPartIsLit) {
    // The fake host's text is 7 pixels per character and 12 high.
    const int32_t kCharWidth = 7, kTextHeight = 12;
    for (int32_t state = kGroupOff; state <= kGroupEveryKind; ++state) {
        ToggleRow row(state);
        SCOPED_TRACE("state " + std::to_string(state));
        const FakeRaster& r = row.raster(0);
        const int32_t M = (r.height - 1) / 2;
        ASSERT_EQ(r.texts.size(), 1u);
        const fakehost::TextCall& one = r.texts[0];
        EXPECT_EQ(one.text, "1");
        // The smoothing bit is set in states 2, 3, 6 and 7, the same ones whose upper middle is
        // lit in the table of pictures.
        EXPECT_EQ(one.colour, (state & kGroupSmoothing) ? kNumberDark : kNumberLight);
        expectCentredAcross(one, r.width, kCharWidth);
        EXPECT_GE(one.y, 1);
        // The text covers rows y to y + 11, so with M = 21 the largest y accepted is 9.
        EXPECT_LE(one.y + kTextHeight, M) << "the number reaches into the lower part";
        const fakehost::TextCall& sixteen = row.raster(15).texts.at(0);
        EXPECT_EQ(sixteen.text, "16");
        expectCentredAcross(sixteen, r.width, 2 * kCharWidth);
        EXPECT_EQ(sixteen.y, one.y);
    }
}

TEST(ToggleCopy, CopiesTheWholePictureToTheBoxUnlessHiddenOrWithoutRaster) {
    ToggleRow row;
    LWControl* control = editPanel.toggles[2].control;
    // The constructor's create and draw calls copy nothing to the panel, so this call accounts for
    // the single blit expected below.
    copyGroupToggle(control, reinterpret_cast<void*>(intptr_t(2)), kDrawRefresh);
    ASSERT_EQ(row.host.blits.size(), 1u);
    const fakehost::BlitCall& blit = row.host.blits[0];
    EXPECT_EQ(blit.raster, &row.raster(2));
    EXPECT_EQ(blit.srcX, 0);
    EXPECT_EQ(blit.srcY, 0);
    EXPECT_EQ(blit.panel, row.host.panel());
    // The target is the corner of the box, (47, 1), not that of the canvas one pixel further in,
    // because the raster carries the frame too.
    EXPECT_EQ(blit.x, 5 + 21 * 2);
    EXPECT_EQ(blit.y, 1);
    EXPECT_EQ(blit.width, 22);
    EXPECT_EQ(blit.height, 44);

    copyGroupToggle(control, reinterpret_cast<void*>(intptr_t(2)), kDrawGhost);
    EXPECT_EQ(row.host.blits.size(), 2u);
    copyGroupToggle(control, reinterpret_cast<void*>(intptr_t(2)), kDrawHide);
    EXPECT_EQ(row.host.blits.size(), 2u);
    // From here row.raster(2) must not be used. The row's destructor overwrites the toggle, so the
    // null does not reach later tests.
    editPanel.toggles[2].raster = nullptr;
    copyGroupToggle(control, reinterpret_cast<void*>(intptr_t(2)), kDrawRefresh);
    EXPECT_EQ(row.host.blits.size(), 2u);
}

TEST(ToggleCreation, WithoutControlOrRasterTheToggleHasNoPictureAndNothingIsCalled) {
    {
        FakeHost host;
        host.failControls = true;
        GroupToggle toggle;
        toggle.index = 0;
        createGroupToggle(&toggle, host.panel(), 5, 1, 22, 44, copyGroupToggle);
        EXPECT_EQ(toggle.control, nullptr);
        EXPECT_EQ(toggle.raster, nullptr);
        EXPECT_TRUE(host.rasters.empty()) << "a raster for a toggle that is not on the panel";
        // No expectation follows: the check is that drawing returns normally with neither control
        // nor raster. The state change after it must still be reported as true.
        drawGroupToggle(&toggle);
        EXPECT_TRUE(setToggleState(&toggle, 2));
    }
    {
        FakeHost host;
        host.failRasters = true;
        GroupToggle toggle;
        createGroupToggle(&toggle, host.panel(), 5, 1, 22, 44, copyGroupToggle);
        ASSERT_NE(toggle.control, nullptr);
        EXPECT_EQ(toggle.raster, nullptr);
        drawGroupToggle(&toggle);
        EXPECT_TRUE(setToggleState(&toggle, 4));
    }
}

TEST(ToggleState, AChangeRedrawsAndRefreshesAndNoChangeDoesNothing) {
    ToggleRow row(1);
    EXPECT_TRUE(setToggleState(&editPanel.toggles[0], 2));
    EXPECT_EQ(row.raster(0).at(10, 10), kOn);
    // Exactly one entry also shows that creating and first drawing the toggle requested no
    // refresh.
    EXPECT_EQ(row.control(0).drawModes, std::vector<int32_t>{kDrawRefresh});
    size_t texts = row.raster(0).texts.size();
    EXPECT_FALSE(setToggleState(&editPanel.toggles[0], 2));
    EXPECT_EQ(row.control(0).drawModes.size(), 1u);
    EXPECT_EQ(row.raster(0).texts.size(), texts);
}

constexpr int32_t kLeftPress = kMouseDown | kMouseLeft;

// The upper part turns exactly 2 into 0 and anything else into 2; the lower part does the same
// with 4. Mixed states therefore count as not lit: 5 becomes 2 from above and 4 from below.
TEST(ToggleClick, UpperPartLightsTheBoxLowerPartItsLowerHalfAndAgainSwitchesOff) {
    ToggleRow row(1);
    const int32_t x = 10;  // inside toggle 0
    const struct {
        int32_t y;
        int32_t before, after;
    } cases[] = {
        {10, 1, 2}, {10, 2, 0}, {30, 2, 4}, {30, 4, 0}, {30, 5, 4}, {10, 5, 2}, {10, 4, 2}, {30, 3, 4}, {30, 0, 4},
    };
    for (const auto& c : cases) {
        // Written directly, without setToggleState, so each case starts from its own state
        // whatever the previous click left.
        editPanel.toggles[0].state = c.before;
        ToggleClick click = clickGroupToggles(kLeftPress, x, c.y);
        EXPECT_TRUE(click.hit);
        EXPECT_EQ(click.changed, c.before != c.after);
        EXPECT_EQ(editPanel.toggles[0].state, c.after) << "from " << c.before << " at y " << c.y;
    }
}

TEST(ToggleClick, DividerRowIsUpperAndTheSharedColumnBelongsToTheLeftToggle) {
    ToggleRow row;
    // Toggle 0's box is rows 1 to 44; its divider lies at row 1 + 22.
    clickGroupToggles(kLeftPress, 10, 1 + 22);
    EXPECT_EQ(editPanel.toggles[0].state, 2);
    // Toggle 2 starts at column 47, so x = 51 is inside it, and row 24 is the first row below the
    // divider.
    clickGroupToggles(kLeftPress, 30 + 21, 1 + 23);
    EXPECT_EQ(editPanel.toggles[2].state, 4);

    // Column 26 is toggle 0's right edge and toggle 1's left edge.
    clickGroupToggles(kLeftPress, 26, 10);
    // The divider click left toggle 0 at 2, so a second upper click switches it off. That 0 proves
    // the shared column reached toggle 0.
    EXPECT_EQ(editPanel.toggles[0].state, 0);
    EXPECT_EQ(editPanel.toggles[1].state, 0);
    clickGroupToggles(kLeftPress, 27, 10);
    EXPECT_EQ(editPanel.toggles[1].state, 2);

    // The box ends before x + w and y + h.
    ToggleClick outside = clickGroupToggles(kLeftPress, 5 + 21 * 15 + 22, 10);
    EXPECT_FALSE(outside.hit);
    EXPECT_FALSE(clickGroupToggles(kLeftPress, 10, 45).hit);
    EXPECT_TRUE(clickGroupToggles(kLeftPress, 10, 44).hit);
    EXPECT_FALSE(clickGroupToggles(kLeftPress, 4, 10).hit);
}

// Position alone decides the hit; a change also needs kMouseDown and kMouseLeft together, so
// either one by itself leaves the toggles as they were.
TEST(ToggleClick, WithoutBothFlagBitsNothingChangesButItStillHits) {
    ToggleRow row(1);
    for (int32_t flags : {0, kMouseDown, kMouseLeft, 0x40}) {
        ToggleClick click = clickGroupToggles(flags, 10, 10);
        EXPECT_TRUE(click.hit) << flags;
        EXPECT_FALSE(click.changed) << flags;
    }
    EXPECT_EQ(row.states(), std::vector<int32_t>(16, 1));
    EXPECT_TRUE(row.control(0).drawModes.empty());
}

TEST(ToggleFlip, TakesTheSameRuleAsAClick) {
    ToggleRow row(1);
    // The second argument picks the part: false is the upper one, true the lower. The steps go 1
    // to 2, 2 to 4, then 4 to 0.
    EXPECT_TRUE(flipGroupToggle(&editPanel.toggles[3], false));
    EXPECT_EQ(editPanel.toggles[3].state, 2);
    EXPECT_TRUE(flipGroupToggle(&editPanel.toggles[3], true));
    EXPECT_EQ(editPanel.toggles[3].state, 4);
    EXPECT_TRUE(flipGroupToggle(&editPanel.toggles[3], true));
    EXPECT_EQ(editPanel.toggles[3].state, 0);
}

TEST(ToggleCombination, ShowsAPairAndRedrawsOnlyWhatChanged) {
    ToggleRow row;
    // Bit i of each mask belongs to toggle i. Toggles 0 and 1 leave state 0 and refresh once each;
    // toggle 2 is in neither mask and stays untouched.
    showCombination({.donorGroups = 0x3, .smoothingGroups = 0x1});
    std::vector<int32_t> expected(16, 0);
    expected[0] = 2;  // in both masks: shown as smoothing
    expected[1] = 4;
    EXPECT_EQ(row.states(), expected);
    EXPECT_EQ(row.control(0).drawModes.size(), 1u);
    EXPECT_EQ(row.control(1).drawModes.size(), 1u);
    EXPECT_TRUE(row.control(2).drawModes.empty());

    // A new pair replaces the old one: toggle 0 moves from smoothing to donor, toggle 1 is in
    // neither mask and goes off, and bit 15 reaches the last toggle.
    showCombination({.donorGroups = 0x1, .smoothingGroups = 0x8000});
    EXPECT_EQ(editPanel.toggles[15].state, 2);
    EXPECT_EQ(editPanel.toggles[0].state, 4);
    EXPECT_EQ(editPanel.toggles[1].state, 0);
}

TEST(ToggleClearAll, SwitchesEverythingOffAndLeavesOffTogglesAlone) {
    ToggleRow row(0);
    // Setting the states directly requests no refresh, so the counts below come from
    // clearAllToggles alone.
    editPanel.toggles[4].state = 5;
    editPanel.toggles[9].state = 2;
    clearAllToggles();
    EXPECT_EQ(row.states(), std::vector<int32_t>(16, 0));
    for (int32_t i = 0; i < kEditToggleCount; ++i)
        EXPECT_EQ(row.control(i).drawModes.size(), (i == 4 || i == 9) ? 1u : 0u) << i;
}

}  // namespace
