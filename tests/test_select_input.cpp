// The Select By Smooth Group panel's input end to end: toggle clicks, the row
// buttons' halves, the keys and the "Used" popup, read back from the panel's
// picture.
#include <gtest/gtest.h>

#include "host/host_services.h"
#include "smoothgroups/select_panel.h"
#include "test_select_helpers.h"

namespace {

using namespace selecttest;
using modeler::Modeler;

// Enabled: top row groups 1, 2 and 16; bottom row groups 1 and 3.
// Census order (smoothing, then donor): (1, 4) "4:1", (3, 0), (8001, 1).
modeler::Object someGroupsInUse() { return objectWith({{"0:3"}, {"0:3"}, {"4:1"}, {"1:8001"}}); }
// Bit n stands for group n + 1. The tags are hex with the smoothing half after the colon, so the
// top row is the OR of those halves: 3 | 1 | 8001 = 8003. Change the tags in someGroupsInUse and
// both masks must follow.
constexpr uint32_t kTopInUse = 0x8003;
// The halves before the colon, ORed: 0 | 4 | 1 = 5.
constexpr uint32_t kBottomInUse = 0x5;

// Runs the events, then takes the panel's picture and closes it.
std::vector<int32_t> statesAfter(const std::string& events, modeler::Object object = someGroupsInUse()) {
    // Each call loads its own host, so snapshots from an earlier case can't be counted here.
    auto host = hostWith(std::move(object));
    if (!host) return {};
    // The leading newline ends scripts such as "click 16 22" that lack one. The snapshot has to
    // come before the close, while the panel is still there to be drawn.
    runSelect(*host, events + "\nsnapshot\nclose");
    // Guards the index below. The empty vector returned also fails the caller's comparison, since
    // statesOf always gives 32 entries.
    if (host->panels().snapshots().size() != 1) {
        ADD_FAILURE() << "no snapshot";
        return {};
    }
    return toggleStates(host->panels().snapshots()[0]);
}

// All 32 states are compared, so a press that also changes a neighbour fails too. Boxes are 22
// high: the top row covers y 1 to 22 and the bottom row 22 to 43, which is why 22 is in both and
// 44 in neither.
TEST(SelectInputMouse, PressFlipsEnabledTogglesOnly) {
    struct Case {
        const char* name;
        std::string events;
        uint32_t onTop, onBottom;
    } cases[] = {
        {"top group 2", clickToggle(1), 0x2, 0},
        {"again off", clickToggle(1) + clickToggle(1), 0, 0},
        {"bottom group 3", clickToggle(18), 0, 0x4},
        {"disabled top group 3", clickToggle(2), 0, 0},
        {"disabled bottom group 2", clickToggle(17), 0, 0},
        // The rows share y = 22; it belongs to the top row.
        {"shared row", "click 16 22", 0x1, 0},
        {"below the rows", "click 16 44", 0, 0},
        // Only a press with both the down and the left bit acts.
        {"release alone", "release 16 12", 0, 0},
        {"right button", "mouse 16 12 0x20", 0, 0},
        {"drag", "mouse 16 12 0x80\nmouse 16 12 0x100", 0, 0},
        {"press alone", "press 16 12", 0x1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statesAfter(c.events), statesOf(kTopInUse, kBottomInUse, c.onTop, c.onBottom));
    }
}

// The first button turns a row on and the second turns it off, the left half acting on the top row
// and the right half on the bottom one. Only enabled toggles change, so a filled top row reads
// 0x8003, not 0xFFFF. Boxes are 39 wide: offsets 0 to 38 hit, -1 and 39 miss. The cases for the
// second button first turn toggles on, or clearing would show nothing.
TEST(SelectInputMouse, RowButtonHalvesFillTheirRow) {
    struct Case {
        const char* name;
        std::string events;
        uint32_t onTop, onBottom;
    } cases[] = {
        {"first, left edge", clickRowButton(0, 0), kTopInUse, 0},
        // x + 19 still counts as the left half; x + 20 is the right one.
        {"first, x + 19", clickRowButton(0, 19), kTopInUse, 0},
        {"first, x + 20", clickRowButton(0, 20), 0, kBottomInUse},
        {"first, right edge", clickRowButton(0, 38), 0, kBottomInUse},
        {"first, outside", clickRowButton(0, 39) + clickRowButton(0, -1), 0, 0},
        {"second, left half", clickRowButton(0, 5) + clickRowButton(0, 25) + clickRowButton(1, 19), 0,
         kBottomInUse},
        {"second, right half", clickRowButton(0, 5) + clickRowButton(0, 25) + clickRowButton(1, 20), kTopInUse,
         0},
        {"second leaves the other row", clickToggle(0) + clickToggle(18) + clickRowButton(1, 5), 0, 0x4},
        {"release only", "release 265 72", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statesAfter(c.events), statesOf(kTopInUse, kBottomInUse, c.onTop, c.onBottom));
    }
}

// Digit d flips bit d - 1, with 0 counting as 10. While 0x1062 is held the digit gains 10: 4
// becomes group 14, bit 13, 0x2000, and 7 to 9 would pass group 16. While 0x1061 is held the
// bottom row is meant. Both flags last until their own keyup, and ctrl-a and ctrl-i act only with
// 0x1062 held.
TEST(SelectInputKeys, TableOfKeys) {
    // One polygon with every bit set in both halves enables all 32 toggles, so no key is ignored
    // merely because its toggle is disabled.
    modeler::Object everything = objectWith({{"FFFF:FFFF"}});
    struct Case {
        const char* name;
        std::string events;
        uint32_t onTop, onBottom;
    } cases[] = {
        {"4", "key 0x1034", 0x8, 0},
        {"0 is group 10", "key 0x1030", 0x200, 0},
        {"9", "key 0x1039", 0x100, 0},
        {"4 twice", "key 0x1034\nkey 0x1034", 0, 0},
        {"high bank 4", "keydown 0x1062\nkey 0x1034", 0x2000, 0},
        {"high bank 1 and 6", "keydown 0x1062\nkey 0x1031\nkey 0x1036", 0x8400, 0},
        {"high bank and bottom row 4", "keydown 0x1062\nkeydown 0x1061\nkey 0x1034", 0, 0x2000},
        {"bottom row 1", "keydown 0x1061\nkey 0x1031", 0, 0x1},
        {"high bank 0 does nothing", "keydown 0x1062\nkey 0x1030", 0, 0},
        {"high bank 7 to 9 do nothing", "keydown 0x1062\nkey 0x1037\nkey 0x1038\nkey 0x1039", 0, 0},
        {"releases clear the flags", "keydown 0x1062\nkeydown 0x1061\nkeyup 0x1062\nkeyup 0x1061\nkey 0x1034",
         0x8, 0},
        {"other keys leave the flags", "keydown 0x1062\nkey 0x1041\nkeyup 0x1034\nkey 0x1034", 0x2000, 0},
        {"ctrl-a all on", "key 0x1031\nkeydown 0x1062\nkey ctrl-a", 0xFFFF, 0xFFFF},
        {"ctrl-i flips all", "key 0x1031\nkeydown 0x1061\nkey 0x1032\nkeydown 0x1062\nkey ctrl-i", 0xFFFE, 0xFFFD},
        {"ctrl-a and ctrl-i without the bank", "key ctrl-a\nkey ctrl-i", 0, 0},
        {"letters", "key 0x1041\nkey 0x1049\nkey 0x0031", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statesAfter(c.events, everything), statesOf(0xFFFF, 0xFFFF, c.onTop, c.onBottom));
    }
}

TEST(SelectInputKeys, DisabledTogglesIgnoreKeys) {
    // Top group 3 and bottom group 2 are disabled, so their digits do nothing, and ctrl-a then
    // turns on just the enabled toggles.
    EXPECT_EQ(statesAfter("key 0x1033\nkeydown 0x1061\nkey 0x1032\nkeydown 0x1062\nkey ctrl-a"),
              statesOf(kTopInUse, kBottomInUse, kTopInUse, kBottomInUse));
    // Group 1 is on before the flip and ends off, while the other enabled toggles come on: 0x8003
    // without bit 0 is 0x8002.
    EXPECT_EQ(statesAfter("key 0x1031\nkeydown 0x1062\nkey ctrl-i"),
              statesOf(kTopInUse, kBottomInUse, kTopInUse & ~0x1u, kBottomInUse));
}

TEST(SelectInputUsed, PickShowsExactlyTheCombination) {
    // Both rows start full, so a pick has to clear toggles as well as set them. The two polygons
    // tagged "0:3" share one entry, leaving entries 0 to 2; 3 and -1 change nothing.
    std::string allOn = clickRowButton(0, 5) + clickRowButton(0, 25);
    struct Case {
        const char* name;
        std::string events;
        uint32_t onTop, onBottom;
    } cases[] = {
        {"entry 0", allOn + "pick 0", 0x1, 0x4},
        {"entry 1", allOn + "pick 1", 0x3, 0},
        // Group 16 of 8001 shows; the bit above the panel's groups has no toggle.
        {"entry 2", "pick 2", 0x8001, 0x1},
        {"out of range", allOn + "pick 3\npick -1", kTopInUse, kBottomInUse},
        {"again", "pick 0\npick 0", 0x1, 0x4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statesAfter(c.events), statesOf(kTopInUse, kBottomInUse, c.onTop, c.onBottom));
    }
}

TEST(SelectInputUsed, PickThenComboSelectsThatCombination) {
    auto host = hostWith(someGroupsInUse());
    ASSERT_TRUE(host);
    runSelect(*host, "pick 1\nbutton \"Select SG Combo\"");
    // The match is exact, not by overlap: "4:1" and "1:8001" both share group 1 with the picked
    // 3:0 combination, yet stay unselected.
    EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{true, true, false, false}));
    // Keep this in a local: findControl returns a pointer into it.
    const auto panels = host->panels().panelSummaries();
    ASSERT_FALSE(panels.empty());
    const modeler::ControlSummary* used = findControl(panels.back(), "CustomPopupControl", "");
    ASSERT_TRUE(used);
    EXPECT_EQ(used->value, -1) << "the popup went back to its title";
}

}  // namespace

namespace {

// The mouse-button function's result, which the stand-in does not look at:
// 1 only when the point lies on a row button, whatever the flag word.
TEST(SelectInputMouse, HandlerGivesOneForRowButtonsOnly) {
    // The handler is called directly, with no Modeler running, so the globals are filled by hand
    // with the layout that toggleX and toggleY describe.
    hostServices = HostServices{};
    for (int32_t i = 0; i < kSelectToggleCount; ++i) {
        selectPanel.toggles[i] = GroupToggle{};
        selectPanel.toggles[i].index = i;
        selectPanel.toggles[i].state = kSelectToggleOff;
        selectPanel.toggles[i].x = 5 + 21 * (i % 16);
        selectPanel.toggles[i].y = i < 16 ? 1 : 22;
        selectPanel.toggles[i].w = selectPanel.toggles[i].h = 22;
    }
    selectPanel.rowButtons[0] = RowFillButton{260, 63, 39, 19, nullptr, nullptr, 1};
    selectPanel.rowButtons[1] = RowFillButton{303, 63, 39, 19, nullptr, nullptr, 0};

    // The press flips toggle 0 and still gives 0, so the result does not tell whether anything
    // changed.
    EXPECT_EQ(selectPanelMouseButton(nullptr, nullptr, 0xA0, 16, 12), 0);
    EXPECT_EQ(selectPanel.toggles[0].state, kSelectToggleOn);
    // With 0x80 alone the point is on the button, giving 1, but toggle 1 stays off; 0xA0 below
    // adds the 0x20 bit and fills the row.
    EXPECT_EQ(selectPanelMouseButton(nullptr, nullptr, 0x80, 265, 70), 1);
    EXPECT_EQ(selectPanel.toggles[1].state, kSelectToggleOff);
    EXPECT_EQ(selectPanelMouseButton(nullptr, nullptr, 0xA0, 265, 70), 1);
    EXPECT_EQ(selectPanel.toggles[1].state, kSelectToggleOn);
    // Left of the first button and below both rows, so nothing is hit.
    EXPECT_EQ(selectPanelMouseButton(nullptr, nullptr, 0xA0, 200, 70), 0);
    // The panel is a global shared with other tests in this program, so it is put back to its
    // defaults.
    for (GroupToggle& toggle : selectPanel.toggles) toggle = GroupToggle{};
    for (RowFillButton& button : selectPanel.rowButtons) button = RowFillButton{};
}

}  // namespace
