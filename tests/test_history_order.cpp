// The assignment history: the order of its entries, the popup's functions,
// picking and stepping onto the toggles.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "smoothgroups/edit_panel_state.h"
#include "smoothgroups/group_toggle.h"
#include "smoothgroups/history.h"
#include "support/fake_host.h"

namespace {

using Pair = std::pair<uint32_t, uint32_t>;  // (smoothingGroups, donorGroups)

// history and editPanel are globals that outlive a test, so the fixture resets them both before
// and after each one. Without the second reset, entries would leak into whichever test runs next
// in this process.
struct EmptyHistory : ::testing::Test {
    fakehost::FakeHost host;  // toggles without controls or rasters need no more
    void SetUp() override {
        history.count = 0;
        // A cursor of -1 means that no entry has been stepped onto yet; the first step to an older
        // entry then lands on 0.
        history.cursor = -1;
        for (GroupCombination& entry : history.entries) entry = GroupCombination{};
        for (int32_t i = 0; i < kEditToggleCount; ++i) {
            editPanel.toggles[i] = GroupToggle{};
            // shown() turns this index into a bit position, so it has to be put back after the
            // toggle is cleared.
            editPanel.toggles[i].index = i;
        }
    }
    void TearDown() override { SetUp(); }

    // Reads only the first count entries, newest first. The pair holds the smoothing mask first,
    // while the initializers below name the donor mask first.
    static std::vector<Pair> pairs() {
        std::vector<Pair> result;
        for (int32_t i = 0; i < history.count; ++i)
            result.push_back({history.entries[i].smoothingGroups, history.entries[i].donorGroups});
        return result;
    }
    // Rebuilds the two masks from the toggles: state 2 sets the toggle's bit in the smoothing
    // mask, state 4 in the donor mask, and other states set neither. Toggles 0 and 1 in state 2
    // give {0x3, 0}.
    static std::pair<uint32_t, uint32_t> shown() {
        uint32_t s = 0, p = 0;
        for (const GroupToggle& t : editPanel.toggles) {
            if (t.state == 2) s |= 1u << t.index;
            if (t.state == 4) p |= 1u << t.index;
        }
        return {s, p};
    }
};

TEST_F(EmptyHistory, ARepeatedPairMovesToTheFrontAndLabelsHaveNoCount) {
    addToHistory({.donorGroups = 0, .smoothingGroups = 1});
    addToHistory({.donorGroups = 0, .smoothingGroups = 2});
    addToHistory({.donorGroups = 0, .smoothingGroups = 1});
    EXPECT_EQ(pairs(), (std::vector<Pair>{{1, 0}, {2, 0}}));
    // Bit 0 is shown as group 1, and an empty mask as (none). The smoothing groups stand left of
    // the colons, the donor groups right.
    EXPECT_STREQ(history.entries[0].label, "1 :: (none)");
    EXPECT_EQ(history.entries[0].count, 0);

    // A, B, C, D then B again gives B, D, C, A.
    SetUp();
    for (uint32_t s : {1u, 2u, 3u, 4u}) addToHistory({.donorGroups = 0, .smoothingGroups = s});
    addToHistory({.donorGroups = 0, .smoothingGroups = 2});
    EXPECT_EQ(pairs(), (std::vector<Pair>{{2, 0}, {4, 0}, {3, 0}, {1, 0}}));

    // The most recent again changes nothing.
    addToHistory({.donorGroups = 0, .smoothingGroups = 2});
    EXPECT_EQ(pairs(), (std::vector<Pair>{{2, 0}, {4, 0}, {3, 0}, {1, 0}}));
    // Same groups in the other mask are another pair.
    addToHistory({.donorGroups = 2, .smoothingGroups = 0});
    // {0, 2} differs from the {2, 0} already at the front, so it becomes a fifth entry instead of
    // moving one.
    EXPECT_EQ(history.count, 5);
}

TEST_F(EmptyHistory, SeventeenPairsKeepTheMostRecentSixteen) {
    // The donor mask is the smoothing mask shifted by eight bits, which makes every pair distinct.
    // The seventeenth addition pushes out the oldest, {1, 0x100}, and leaves 17 in front and 2 at
    // the back.
    for (uint32_t s = 1; s <= 17; ++s) addToHistory({.donorGroups = s << 8, .smoothingGroups = s});
    ASSERT_EQ(history.count, 16);
    EXPECT_EQ(pairs().front(), (Pair{17, 17u << 8}));
    EXPECT_EQ(pairs().back(), (Pair{2, 2u << 8}));
}

TEST_F(EmptyHistory, TheClearedPairIsRecordedAsNoneOnBothSides) {
    addToHistory({.donorGroups = 0, .smoothingGroups = 0});
    ASSERT_EQ(history.count, 1);
    EXPECT_STREQ(history.entries[0].label, "(none) :: (none)");
}

TEST_F(EmptyHistory, NameFunctionGivesTheTitleOutsideTheEntries) {
    EXPECT_EQ(historyCountFunction(nullptr), 0);
    // With no entries even index 0 is outside the list, and so is 16, one past the last slot; each
    // must yield the title rather than an entry's label.
    for (int32_t index : {-1, 0, 1, 16})
        EXPECT_STREQ(historyNameFunction(nullptr, index), "History") << index;
    // 0x5 has bits 0 and 2 set, which read as groups 1 and 3; 0x8001 has bits 0 and 15, which read
    // as 1 and 16.
    addToHistory({.donorGroups = 0x8001, .smoothingGroups = 0x5});
    EXPECT_EQ(historyCountFunction(nullptr), 1);
    EXPECT_STREQ(historyNameFunction(nullptr, 0), "1,3 :: 1,16");
    EXPECT_STREQ(historyNameFunction(nullptr, 1), "History");
    EXPECT_STREQ(historyNameFunction(nullptr, -1), "History");
}

TEST_F(EmptyHistory, SteppingWalksOlderAndNewerAndStopsAtTheEnds) {
    // Stepping through an empty history in either direction must leave both the cursor and the
    // toggles alone.
    stepHistory(true);
    stepHistory(false);
    EXPECT_EQ(history.cursor, -1);
    EXPECT_EQ(shown(), (Pair{0, 0}));

    addToHistory({.donorGroups = 0x2, .smoothingGroups = 0x1});  // will be entry 1
    addToHistory({.donorGroups = 0x8, .smoothingGroups = 0x4});  // entry 0
    stepHistory(true);
    EXPECT_EQ(history.cursor, 0);
    EXPECT_EQ(shown(), (Pair{0x4, 0x8}));
    stepHistory(true);
    EXPECT_EQ(history.cursor, 1);
    EXPECT_EQ(shown(), (Pair{0x1, 0x2}));
    // Entry 1 is the oldest of the two, so another older step stays on it instead of running past
    // count.
    stepHistory(true);
    EXPECT_EQ(history.cursor, 1);
    EXPECT_EQ(shown(), (Pair{0x1, 0x2}));

    stepHistory(false);
    EXPECT_EQ(history.cursor, 0);
    EXPECT_EQ(shown(), (Pair{0x4, 0x8}));
    // A newer step at entry 0 leaves the toggles as they are.
    editPanel.toggles[10].state = 2;
    stepHistory(false);
    EXPECT_EQ(history.cursor, 0);
    EXPECT_EQ(editPanel.toggles[10].state, 2);
}

TEST_F(EmptyHistory, PickingShowsTheEntryResetsThePopupAndLeavesTheCursor) {
    addToHistory({.donorGroups = 0, .smoothingGroups = 0x3});
    addToHistory({.donorGroups = 0x20, .smoothingGroups = 0x10});
    history.cursor = 0;
    LWPanControlDesc desc = {};
    desc.type = kDescPopup;
    fakehost::FakeControl* popup =
        fakehost::FakeHost::fakeOf(host.panelFuncs.addControl(host.panel(), "CustomPopupControl", &desc, ""));
    // Acts as the user's choice in the popup: stores the index as the control's value, then calls
    // the callback. The value must be back at -1 after each pick, including one that names no
    // entry.
    auto pick = [&](int32_t index) {
        popup->values[kCtlValue] = LWValue{kValueInt, index, nullptr, 0.0};
        pickHistoryEntry(&popup->record, nullptr);
        EXPECT_EQ(popup->values[kCtlValue].intValue, -1);
    };
    pick(1);
    EXPECT_EQ(shown(), (Pair{0x3, 0}));
    EXPECT_EQ(history.cursor, 0);
    pick(0);
    EXPECT_EQ(shown(), (Pair{0x10, 0x20}));
    // With two entries, 2 and -1 are both out of range, so the toggles keep what the pick of entry
    // 0 showed.
    pick(2);
    pick(-1);
    EXPECT_EQ(shown(), (Pair{0x10, 0x20}));
}

}  // namespace
