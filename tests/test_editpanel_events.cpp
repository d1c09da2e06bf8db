// The Edit Smooth Groups panel driven by the user: clicks on the toggles, the
// digit keys and their two modifiers, "Clear All", and the "Used" and
// "History" popups. Every effect is read back from the tags OK writes.
#include <gtest/gtest.h>

#include "test_editpanel_session.h"

namespace {

using editpanel::boxX;
using editpanel::kBoxY;
using editpanel::lower;
using editpanel::quadsTagged;
using editpanel::Session;
using editpanel::upper;
using Tags = std::vector<std::optional<std::string>>;

std::string clickAt(int32_t x, int32_t y) { return "click " + std::to_string(x) + " " + std::to_string(y); }

TEST(EditPanelClicks, UpperPartGoesToSmoothingLowerPartToDonor) {
    Session s(quadsTagged({"", ""}));
    EXPECT_EQ(s.run(upper(0) + "; " + lower(2) + "; " + upper(15) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"4:8001", "4:8001"}));
    // Clicked again, a lit part switches off; a mixed group takes the part clicked.
    EXPECT_EQ(s.run(upper(0) + "; " + lower(2) + "; " + lower(15) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"8000:0", "8000:0"}));
}

TEST(EditPanelClicks, DividerRowIsUpperPartAndTheSharedColumnIsTheLeftToggles) {
    Session s(quadsTagged({""}));
    EXPECT_EQ(s.run(clickAt(boxX(0) + 10, kBoxY + 22) + "; " + clickAt(boxX(1) + 10, kBoxY + 23) + "; ok"), 1);
    EXPECT_EQ(s.tag(0), "2:1");
    // Column boxX(3) is toggle 2's right edge and toggle 3's left edge.
    EXPECT_EQ(s.run(clickAt(boxX(3), kBoxY + 10) + "; ok"), 1);
    EXPECT_EQ(s.tag(0), "2:5");
}

TEST(EditPanelClicks, APressWithoutBothFlagBitsOrOutsideTheTogglesChangesNothing) {
    Session s(quadsTagged({"0:1"}));
    const int32_t x = boxX(4) + 10, y = kBoxY + 10;
    std::string script;
    for (int32_t flags : {0x20, 0x80, 0x00, 0x40})
        script += "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(flags) + "; ";
    script += "release " + std::to_string(x) + " " + std::to_string(y) + "; ";
    script += clickAt(boxX(0) - 1, 10) + "; " + clickAt(boxX(15) + 22, 10) + "; " + clickAt(100, kBoxY + 44) + "; ";
    EXPECT_EQ(s.run(script + "ok"), 0);
    EXPECT_EQ(s.tag(0), "0:1");
    EXPECT_TRUE(s.host->undoSteps().empty());
}

TEST(EditPanelKeys, DigitsWithAndWithoutTheModifiers) {
    const struct {
        const char* script;
        int32_t written;
        const char* tag;  // of an untagged polygon after OK, null for none
    } cases[] = {
        {"key 4", 1, "0:8"},
        {"key 1; key 9; key 0", 1, "0:301"},
        {"keydown ctrl; key 4; keyup ctrl", 1, "0:2000"},
        {"keydown ctrl; key 1; key 6; keyup ctrl", 1, "0:8400"},
        {"keydown shift; keydown ctrl; key 4; keyup ctrl; keyup shift", 1, "2000:0"},
        {"keydown shift; key 2; keyup shift; key 3", 1, "2:4"},
        // The modifiers last only while held.
        {"keydown ctrl; keyup ctrl; keydown shift; keyup shift; key 4", 1, "0:8"},
        // Switched on and off again differs from the state it started in.
        {"key 4; key 4", 1, nullptr},
        {"keydown ctrl; key 0; key 7; key 8; key 9; keyup ctrl", 0, nullptr},
        {"key 0x1050; key 0x1041; key ctrl-a; key ctrl-i", 0, nullptr},
    };
    for (const auto& c : cases) {
        Session s(quadsTagged({""}));
        EXPECT_EQ(s.run(std::string(c.script) + "; ok"), c.written) << c.script;
        EXPECT_EQ(s.tag(0), c.tag ? std::optional<std::string>(c.tag) : std::nullopt) << c.script;
    }
}

TEST(EditPanelButtons, ClearAllSwitchesEveryGroupOff) {
    Session s(quadsTagged({"3:5", "10000:8"}));
    EXPECT_EQ(s.run("button \"Clear All\"; ok"), 1);
    // Groups above 16 are not the panel's to change.
    EXPECT_EQ(s.tags(), (Tags{std::nullopt, "10000:0"}));
}

TEST(EditPanelUsed, PickingACombinationShowsItOnTheToggles) {
    // In use, in census order: (1, 0) on one polygon, (2, 1) on two.
    Session s(quadsTagged({"1:2", "0:1", "1:2", ""}));
    EXPECT_EQ(s.run("pick \"Used\" 1; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"1:2", "1:2", "1:2", "1:2"}));
    EXPECT_EQ(s.lastPanel().controls[19].value, -1);

    Session other(quadsTagged({"1:2", "0:1", ""}));
    EXPECT_EQ(other.run("pick \"Used\" 0; ok"), 1);
    EXPECT_EQ(other.tags(), (Tags{"0:1", "0:1", "0:1"}));
}

TEST(EditPanelUsed, PickingTheEmptyEntryOrBeyondTheListChangesNothing) {
    Session s(quadsTagged({"", "3"}));
    EXPECT_EQ(s.run("pick \"Used\" 0; pick \"Used\" 5; ok"), 0);
    EXPECT_EQ(s.tags(), (Tags{std::nullopt, "3"}));

    Session one(quadsTagged({"0:1", "0:2"}));
    EXPECT_EQ(one.run("pick \"Used\" 2; pick \"Used\" -1; ok"), 0);
    EXPECT_EQ(one.tags(), (Tags{"0:1", "0:2"}));
}

TEST(EditPanelHistory, ConfirmedAssignmentsCanBePickedAndSteppedThrough) {
    Session s(quadsTagged({""}));
    ASSERT_EQ(s.run(upper(0) + "; ok"), 1);             // (1, 0)
    ASSERT_EQ(s.run(upper(0) + "; " + upper(1) + "; ok"), 1);  // (2, 0)
    ASSERT_EQ(s.run(upper(1) + "; " + lower(2) + "; ok"), 1);  // (0, 4)
    EXPECT_EQ(s.tag(0), "4:0");
    EXPECT_FALSE(s.lastPanel().controls[18].ghosted);

    // Entries: (0, 4), (2, 0), (1, 0). A pick shows an entry and leaves the
    // popup showing its title.
    EXPECT_EQ(s.run("pick \"History\" 2; ok"), 1);
    EXPECT_EQ(s.tag(0), "0:1");
    EXPECT_EQ(s.lastPanel().controls[18].value, -1);

    // (1, 0) is at the front again: (1, 0), (0, 4), (2, 0). Stepping older
    // from the start shows entry 0, then 1, then 2, and stops there.
    EXPECT_EQ(s.run("key up; key up; ok"), 1);
    EXPECT_EQ(s.tag(0), "4:0");
    // Now (0, 4), (1, 0), (2, 0).
    EXPECT_EQ(s.run("key up; key up; key up; key up; ok"), 1);
    EXPECT_EQ(s.tag(0).value_or("none"), "0:2");
    // Now (2, 0), (0, 4), (1, 0). Newer before any step and at entry 0 does
    // nothing; older to the end and one newer lands on entry 1.
    EXPECT_EQ(s.run("key down; key up; key down; key up; key up; key down; ok"), 1);
    EXPECT_EQ(s.tag(0).value_or("none"), "4:0");
    // Now (0, 4), (2, 0), (1, 0). A toggle switched by a click restarts
    // stepping: two steps then show entry 1 again, not entry 2.
    EXPECT_EQ(s.run("key up; key up; " + upper(9) + "; key up; key up; ok"), 1);
    EXPECT_EQ(s.tag(0).value_or("none"), "0:2");
}

}  // namespace
