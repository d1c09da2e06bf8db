// The census over the stand-in Modeler's own object and mesh edit: the
// combinations the "Used" popup offers, with their labels, as the host's
// polygon scan and tag reads deliver them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_services.h"
#include "smoothgroups/census.h"
#include "support/test_support.h"

namespace {

constexpr uint32_t kSmGr = 0x536D4772;

// The popup's entries, as the host would list them: count, then names of
// -1, 0 .. count (one past the end included).
std::vector<std::string> usedEntries(modeler::Object object) {
    modeler::Modeler host(std::move(object));
    std::vector<std::string> entries;
    host.activateWith([&](int32_t, GlobalFunc global, LWModCommand* command) {
        if (!startCommand(global, command, kMeshEditTags)) {
            ADD_FAILURE() << "the command could not start";
            return 0;
        }
        UsedList used;
        used.needsRefresh = true;
        int32_t count = usedListCount(&used);
        for (int32_t index = -1; index <= count; ++index) entries.push_back(usedListName(&used, index));
        releaseUsedList(&used);
        endMeshEdit(kEditDrop);
        return 0;
    });
    EXPECT_TRUE(qxtest::hostIsClean(host));
    return entries;
}

// A row of quads with the given tags ("" for none), and a background layer
// whose one quad carries a pair of its own.
modeler::Object quads(const std::vector<std::string>& tags) {
    qxtest::ObjectBuilder b;
    b.grid(uint32_t(tags.size()), 1);
    for (size_t i = 0; i < tags.size(); ++i)
        if (!tags[i].empty()) b.object().layers[0].polygons.setTag(i, kSmGr, tags[i]);
    b.background().grid(1, 1);
    b.object().layers[1].polygons.setTag(0, kSmGr, "FF:FF");
    return b.build();
}

TEST(CensusOnTheStandIn, CombinationsInOrderWithLabelsAndCounts) {
    // Pairs (smoothing, donor): (2, 0) twice, (0, 4), (1, 8), (0, 1).
    modeler::Object object = quads({"0:2", "4:0", "8:1", "1:0", "0:2", "", "3:"});
    // Selected or not, every foreground polygon counts.
    object.layers[0].polygons.setSelected(1, true);
    EXPECT_EQ(usedEntries(object),
              (std::vector<std::string>{"Used", "(none) :: 1    [1]", "(none) :: 3    [1]", "1 :: 4    [1]",
                                        "2 :: (none)    [2]", "Used"}));
}

TEST(CensusOnTheStandIn, TagsWrittenDifferentlyCountTogether) {
    EXPECT_EQ(usedEntries(quads({"a:1F", "A:1f", "000A:0001F", "0:0", "00:0"})),
              (std::vector<std::string>{"Used", "(none) :: (none)    [2]", "1,2,3,4,5 :: 2,4    [3]", "Used"}));
}

TEST(CensusOnTheStandIn, WithoutValidTagsThereIsOneEmptyEntry) {
    EXPECT_EQ(usedEntries(quads({"", "3", "3:", ""})), (std::vector<std::string>{"Used", "(empty)", "Used"}));
}

}  // namespace
