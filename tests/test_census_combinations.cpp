// The census of group combinations and the "Used" popup built from it, over a
// small in-process foreground of tagged polygons.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "smoothgroups/census.h"
#include "support/fake_host.h"

namespace {

using fakehost::FakeHost;
using Combination = std::tuple<uint32_t, uint32_t, int32_t>;  // smoothing, donor, polygons

// Flattens the list for comparison and checks its links on the way: each back pointer, the tail
// and the stored count. An empty list must therefore have a null tail and a count of 0.
std::vector<Combination> listed(const CombinationList& list) {
    std::vector<Combination> result;
    int32_t count = 0;
    const CombinationElement* previous = nullptr;
    for (const CombinationElement* e = list.head; e; e = e->next) {
        EXPECT_EQ(e->previous, previous);
        previous = e;
        result.emplace_back(e->smoothingGroups, e->donorGroups, e->count);
        ++count;
    }
    EXPECT_EQ(list.tail, previous);
    EXPECT_EQ(list.count, count);
    return result;
}

// Owns the census of one test, so the list is released on leaving the test, also when an ASSERT
// returns early.
struct Census {
    GroupCensus census;
    explicit Census(GroupCensus c) : census(c) {}
    ~Census() { releaseCombinationList(&census.combinations); }
};

TEST(GroupCensus, ListsPairsInOrderWithTheirCounts) {
    FakeHost host;
    // Tags are (donor:smoothing); pairs are listed as (smoothing, donor).
    for (const char* tag : {"0:2", "4:0", "8:1", "1:0", "0:2", "8:1", "0:2"}) host.add(std::string(tag));
    Census c(collectGroupCensus());
    // The order is by smoothing mask first and donor mask second, not by count or arrival. "0:2"
    // occurs three times and comes last as {2, 0, 3}.
    EXPECT_EQ(listed(c.census.combinations),
              (std::vector<Combination>{{0, 1, 1}, {0, 4, 1}, {1, 8, 2}, {2, 0, 3}}));
    // The used groups are the OR of the masks: smoothing 1 | 2 = 0x3, donor 1 | 4 | 8 = 0xD.
    EXPECT_EQ(c.census.usedSmoothingGroups, 0x3u);
    EXPECT_EQ(c.census.usedDonorGroups, 0xDu);
}

TEST(GroupCensus, SameMasksWrittenDifferentlyCountTogetherAndInvalidTagsAreLeftOut) {
    FakeHost host;
    for (const char* tag : {"a:1F", "A:1f", "000A:0001F", "0xa:0X1F", "3", "3:", ""}) host.add(std::string(tag));
    host.add(std::nullopt);
    host.add(std::string("0:0"));
    Census c(collectGroupCensus());
    // The first four tags all mean donor 0xA and smoothing 0x1F, despite letter case, leading
    // zeros and 0x prefixes. "0:0" is a valid pair with an entry of its own, unlike a missing tag
    // or one that lacks a part.
    EXPECT_EQ(listed(c.census.combinations), (std::vector<Combination>{{0, 0, 1}, {0x1F, 0xA, 4}}));
    EXPECT_EQ(c.census.usedSmoothingGroups, 0x1Fu);
    EXPECT_EQ(c.census.usedDonorGroups, 0xAu);
}

// The two ASSERTs secure the premise: if the bucket function changed and these pairs no longer
// collided, the counts below would pass without testing a collision.
TEST(GroupCensus, PairsLandingInOneBucketStayApart) {
    // Both pairs fold to the same bucket: their XOR is the same.
    ASSERT_EQ(combinationBucket({.donorGroups = 0x2, .smoothingGroups = 0x1}), combinationBucket({.donorGroups = 0x0, .smoothingGroups = 0x3}));
    ASSERT_EQ(combinationBucket({.donorGroups = 0, .smoothingGroups = 0x10000}), combinationBucket({.donorGroups = 0, .smoothingGroups = 0x1}));
    FakeHost host;
    for (const char* tag : {"2:1", "0:3", "2:1", "0:10000", "0:1"}) host.add(std::string(tag));
    Census c(collectGroupCensus());
    EXPECT_EQ(listed(c.census.combinations),
              (std::vector<Combination>{{0x1, 0, 1}, {0x1, 0x2, 2}, {0x3, 0, 1}, {0x10000, 0, 1}}));
}

TEST(GroupCensus, TheSelectionHasNoInfluence) {
    FakeHost host;
    host.add(std::string("0:1"), true);
    host.add(std::string("0:2"));
    Census c(collectGroupCensus());
    EXPECT_EQ(listed(c.census.combinations), (std::vector<Combination>{{1, 0, 1}, {2, 0, 1}}));
}

TEST(GroupCensus, AFailedScanGivesNothing) {
    FakeHost host;
    host.add(std::string("1:1"));
    // The polygon is there to be counted, so the empty result comes from the scan's error and not
    // from an empty mesh.
    host.scanError = kEditBadLayer;
    Census c(collectGroupCensus());
    EXPECT_TRUE(listed(c.census.combinations).empty());
    EXPECT_EQ(c.census.usedSmoothingGroups, 0u);
    EXPECT_EQ(c.census.usedDonorGroups, 0u);

    // The table was emptied: the next census starts afresh.
    host.scanError = 0;
    Census again(collectGroupCensus());
    // Had the failed scan left its pair in the table, the count here would be 2.
    EXPECT_EQ(listed(again.census.combinations), (std::vector<Combination>{{1, 1, 1}}));
}

TEST(CombinationOrder, InsertionSortsWhateverOrderPairsArriveIn) {
    CombinationList list;
    for (auto [s, p] : std::vector<std::pair<uint32_t, uint32_t>>{
             {5, 0}, {0, 9}, {0xFFFFFFFF, 0}, {5, 0xFFFFFFFF}, {0, 1}, {5, 3}, {2, 2}})
        ASSERT_TRUE(insertCombination(&list, {.donorGroups = p, .smoothingGroups = s}, 1));
    // The masks compare as unsigned numbers: 0xFFFFFFFF comes last, while a signed comparison
    // would take it for -1 and put it first.
    EXPECT_EQ(listed(list), (std::vector<Combination>{{0, 1, 1}, {0, 9, 1}, {2, 2, 1}, {5, 0, 1}, {5, 3, 1},
                                                      {5, 0xFFFFFFFF, 1}, {0xFFFFFFFF, 0, 1}}));
    releaseCombinationList(&list);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.count, 0);
}

struct UsedPopup : ::testing::Test {
    FakeHost host;
    UsedList used;
    // Also runs after a test that has released the list itself, so releasing twice must do no
    // harm.
    void TearDown() override { releaseUsedList(&used); }
};

TEST_F(UsedPopup, TheFirstQueryRunsTheCensusAndLabelsCarryTheCount) {
    for (int i = 0; i < 12; ++i) host.add(std::string("0:5"));
    host.add(std::string("8001:0"));
    host.add(std::string("10000:0"));  // only a group above 16: its part stays empty
    // This flag is what makes the next count query run the census; the query clears it again.
    used.needsRefresh = true;
    EXPECT_EQ(usedListCount(&used), 3);
    EXPECT_FALSE(used.needsRefresh);
    // A label shows smoothing groups, then donor groups, then the polygon count. Bit n stands for
    // group n + 1, so donor 0x8001 (bits 0 and 15) reads "1,16" and smoothing 0x5 (bits 0 and 2)
    // reads "1,3".
    EXPECT_STREQ(usedListName(&used, 0), "(none) :: 1,16    [1]");
    EXPECT_STREQ(usedListName(&used, 1), "(none) ::     [1]");
    EXPECT_STREQ(usedListName(&used, 2), "1,3 :: (none)    [12]");
    // An index outside the entries, past the end or negative, gives the popup's title.
    EXPECT_STREQ(usedListName(&used, 3), "Used");
    EXPECT_STREQ(usedListName(&used, -1), "Used");

    // Later queries do not count again, even when the mesh changed.
    host.add(std::string("0:40"));
    // The new tag would make a fourth entry; the count stays at 3 because needsRefresh is still
    // false.
    EXPECT_EQ(usedListCount(&used), 3);
}

TEST_F(UsedPopup, WithoutAnyValidTagThereIsOneEmptyEntry) {
    host.add(std::string("3"));
    host.add(std::nullopt);
    used.needsRefresh = true;
    // The query answers 1 for the placeholder row, though the list itself has a count of 0 and
    // null items. Code that walks the items must go by used.count and not by this answer.
    EXPECT_EQ(usedListCount(&used), 1);
    EXPECT_TRUE(used.isEmpty);
    EXPECT_EQ(used.count, 0);
    EXPECT_EQ(used.items, nullptr);
    EXPECT_STREQ(usedListName(&used, 0), "(empty)");
    EXPECT_STREQ(usedListName(&used, 1), "Used");
    EXPECT_STREQ(usedListName(&used, -1), "Used");
}

TEST_F(UsedPopup, BuildingConsumesTheListAndReleasingLeavesNothing) {
    host.add(std::string("1:2"));
    host.add(std::string("0:2"));
    // Held without the Census wrapper, because buildUsedList takes the list over and leaves it
    // empty.
    GroupCensus census = collectGroupCensus();
    buildUsedList(&used, &census.combinations);
    EXPECT_EQ(census.combinations.head, nullptr);
    EXPECT_EQ(census.combinations.count, 0);
    ASSERT_EQ(used.count, 2);
    // Both pairs have smoothing 2, so the donor mask decides the order: 0 before 1, although "1:2"
    // was added first.
    EXPECT_EQ(used.items[0].smoothingGroups, 2u);
    EXPECT_EQ(used.items[0].donorGroups, 0u);
    EXPECT_EQ(used.items[1].donorGroups, 1u);
    EXPECT_EQ(used.items[1].count, 1);
    EXPECT_FALSE(used.isEmpty);
    EXPECT_FALSE(used.needsRefresh);

    releaseUsedList(&used);
    EXPECT_EQ(used.items, nullptr);
    EXPECT_EQ(used.count, 0);
}

}  // namespace
