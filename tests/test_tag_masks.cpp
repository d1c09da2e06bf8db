// The mask scan and the group writer over the working polygons. The unit
// tests' fake host stands behind the mesh edit so that every tag read and
// write is visible; the scans' own rules are what is under test here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "smoothgroups/group_masks.h"
#include "support/fake_host.h"

namespace {

using fakehost::FakeHost;
using fakehost::FakePolygon;

// Covers group indexes 0 to 15 only, although the masks themselves hold 32 bits.
std::vector<int32_t> statesOf(const GroupMasks& masks) {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < 16; ++i) states.push_back(groupStateOf(masks, i));
    return states;
}

// Tags read as donor:smoothing in hexadecimal, so "4:1" puts group 3 in the donor set and group 1
// in the smoothing set. Groups count from 1 and indexes from 0. State 1, the default here, means
// that polygons were scanned and none has the group.
TEST(MaskScan, SummarisesEachGroupOverTheWorkingPolygons) {
    FakeHost host;
    host.add("0:1");
    host.add("4:1");
    host.add(std::nullopt);
    GroupMasks masks;
    ASSERT_EQ(scanGroupMasks(&masks), 0);
    std::vector<int32_t> expected(16, 1);
    expected[0] = 3;  // two have group 1 in smoothingGroups, one lacks it
    expected[2] = 5;  // one has group 3 in donorGroups, the others lack it
    EXPECT_EQ(statesOf(masks), expected);
}

// With two equal "2:1" tags, group 1 is smoothing everywhere (state 2) and group 2 is donor
// everywhere (state 4). Adding a polygon that lacks them turns these into the mixed states 3 and
// 5.
TEST(MaskScan, AnInvalidTagLacksEveryGroupAndAUniformSetIsNotMixed) {
    FakeHost host;
    host.add("2:1");
    host.add("2:1");
    GroupMasks masks;
    ASSERT_EQ(scanGroupMasks(&masks), 0);
    EXPECT_EQ(groupStateOf(masks, 0), 2);
    EXPECT_EQ(groupStateOf(masks, 1), 4);
    EXPECT_EQ(groupStateOf(masks, 2), 1);

    host.add("3:");  // present but not valid
    ASSERT_EQ(scanGroupMasks(&masks), 0);
    EXPECT_EQ(masks.anyLacking, 0xFFFFFFFFu);
    EXPECT_EQ(groupStateOf(masks, 0), 3);
    EXPECT_EQ(groupStateOf(masks, 1), 5);
}

TEST(MaskScan, AFailedScanGivesNoStateAtAll) {
    FakeHost host;
    host.add("F:F");
    host.scanError = kEditBadLayer;
    // The masks start non-zero so that the checks below prove the scan cleared them, not that they
    // were empty all along.
    GroupMasks masks{1, 1, 1};
    EXPECT_EQ(scanGroupMasks(&masks), kEditBadLayer);
    EXPECT_EQ(masks.anySmoothing, 0u);
    EXPECT_EQ(masks.anyDonor, 0u);
    EXPECT_EQ(masks.anyLacking, 0u);
}

TEST(MaskScan, WithoutAnOpenEditNothingIsScanned) {
    FakeHost host;
    host.add("1:1");
    hostServices.meshEdit = nullptr;
    GroupMasks masks{1, 1, 1};
    EXPECT_NE(scanGroupMasks(&masks), 0);
    // State 0 means nothing is known. It differs from state 1, which needs at least one scanned
    // polygon lacking the group.
    EXPECT_EQ(statesOf(masks), std::vector<int32_t>(16, 0));
}

// Each case removes one function from an otherwise complete edit record. The writer needs all
// three and must fail before it changes any tag.
TEST(MaskScanAndWriter, AnEditRecordWithoutScanOrTagFunctionsIsNeverCalledThrough) {
    struct Missing {
        const char* what;
        void (*clear)(MeshEditOp&);
    } cases[] = {
        {"polyScan", [](MeshEditOp& e) { e.polyScan = nullptr; }},
        {"polyTag", [](MeshEditOp& e) { e.polyTag = nullptr; }},
        {"polTag", [](MeshEditOp& e) { e.polTag = nullptr; }},
    };
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHost host;
        host.add("1:1");
        c.clear(host.edit);
        GroupMasks masks{1, 1, 1};
        int32_t scanned = scanGroupMasks(&masks);
        // polTag is the function that writes, so the scan's result is left unchecked when only
        // that one is missing.
        if (std::string(c.what) != "polTag") {
            EXPECT_NE(scanned, 0);
            EXPECT_EQ(statesOf(masks), std::vector<int32_t>(16, 0));
        }
        EXPECT_NE(writeGroupChanges({.smoothingGroups = 0x2}, 0x3), 0);
        EXPECT_EQ(host.tagWrites, 0);
        EXPECT_EQ(*host.polygons[0].tag, "1:1");
    }
}

// Selection narrows the working set only when the mode is polygons and a foreground polygon is
// selected; otherwise the whole foreground is used.
TEST(WorkingPolygons, SelectedOnlyInPolygonModeWithASelection) {
    const struct {
        int32_t mode;
        bool anySelected;
        bool selectedOnly;
    } cases[] = {
        {kSelectionModePolygons, true, true},
        {kSelectionModePolygons, false, false},
        {kSelectionModePoints, true, false},
        {2, true, false},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.selectionMode = c.mode;
        host.add("0:1", c.anySelected);
        host.add("0:2");
        // A selected background polygon does not count.
        host.add("0:4", true, false);
        EXPECT_EQ(selectedOnly(), c.selectedOnly) << "mode " << c.mode;

        GroupMasks masks;
        ASSERT_EQ(scanGroupMasks(&masks), 0);
        // The selected "0:1" alone gives 0x1, and both foreground polygons give 0x1 | 0x2 = 0x3.
        // The background "0:4" would add 0x4, which must appear in neither.
        EXPECT_EQ(masks.anySmoothing, c.selectedOnly ? 0x1u : 0x3u) << "mode " << c.mode;
    }
}

// An empty optional means that the polygon has no tag at all, which is different from a tag
// holding an empty string.
struct WriteCase {
    const char* name;
    uint32_t newSmoothing, newDonor, changed;
    std::optional<std::string> before;
    std::optional<std::string> after;
    bool written;  // whether a polTag call is expected
};

// Bits inside changed come from the new pair and the others keep their old value. In the first
// case, donor F0 becomes F0 | 2 = F2 and smoothing C becomes C | 1 = D, giving "F2:D". A result of
// 0:0 is stored as no tag; "10000:0" stays because its donor half is not zero.
TEST(GroupWriter, ChangesOnlyTheChangedGroups) {
    const std::optional<std::string> none;
    const WriteCase cases[] = {
        {"valid tag", 0x1, 0x2, 0x3, "F0:C", "F2:D", true},
        {"untagged", 0x1, 0x2, 0x3, none, "2:1", true},
        {"invalid tag counts as 0:0", 0x1, 0x2, 0x3, "3:", "2:1", true},
        {"empty tag counts as 0:0", 0x1, 0x2, 0x3, "", "2:1", true},
        {"cleared to nothing removes the tag", 0, 0, 0x1, "0:1", none, true},
        {"untagged stays untagged", 0, 0, 0x1, none, none, false},
        {"invalid tag cleared to nothing", 0, 0, 0x1, "3", none, true},
        {"group 17 survives", 0x1, 0, 0xFFFF, "10000:0", "10000:1", true},
        {"group 17 survives clearing", 0, 0, 0xFFFF, "10000:FFFF", "10000:0", true},
        {"new bits outside changedGroups ignored", 0xFF, 0xFF, 0x0, "1:1", "1:1", true},
        {"all 32 bits give exactly the new pair", 0x5, 0x80000000u, 0xFFFFFFFFu, "FFFF:-1", "80000000:5", true},
        {"the same text is written again", 0x1, 0, 0x1, "0:1", "0:1", true},
        {"normalised to upper case", 0x1, 0, 0x100, "0xab:1", "AB:1", true},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.add(c.before);
        EXPECT_EQ(writeGroupChanges({.donorGroups = c.newDonor, .smoothingGroups = c.newSmoothing}, c.changed), 0);
        EXPECT_EQ(host.polygons[0].tag, c.after);
        // Removing a tag and rewriting the same text both count as a write. Only an untagged
        // polygon that ends up with no groups is skipped.
        EXPECT_EQ(host.tagWrites, c.written ? 1 : 0);
    }
}

// Setting group 1 turns "0:2" into "0:3" and "0:4" into "0:5". The last polygon is unselected, so
// it keeps "0:4" only where a selection narrows the work.
TEST(GroupWriter, WritesOnlyTheWorkingPolygons) {
    const struct {
        int32_t mode;
        bool selectOne;
        std::vector<std::optional<std::string>> after;
    } cases[] = {
        {kSelectionModePolygons, true, {"0:1", "0:3", "0:4"}},
        {kSelectionModePolygons, false, {"0:1", "0:3", "0:5"}},
        {kSelectionModePoints, true, {"0:1", "0:3", "0:5"}},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.selectionMode = c.mode;
        host.add("0:1", false, false);  // background: never read nor written
        host.add("0:2", c.selectOne);
        host.add("0:4");
        EXPECT_EQ(writeGroupChanges({.smoothingGroups = 0x1}, 0x1), 0);
        std::vector<std::optional<std::string>> after;
        for (const FakePolygon& p : host.polygons) after.push_back(p.tag);
        EXPECT_EQ(after, c.after) << "mode " << c.mode << " selected " << c.selectOne;
    }
}

// The writer hands back the host's error code unchanged, so a caller can tell which failure
// stopped the scan.
TEST(GroupWriter, GivesTheScanCode) {
    FakeHost host;
    host.add("0:1");
    host.scanError = kEditBadLayer;
    EXPECT_EQ(writeGroupChanges({.smoothingGroups = 0x2}, 0x2), kEditBadLayer);
}

}  // namespace
