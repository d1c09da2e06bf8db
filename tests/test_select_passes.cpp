// The selection passes by smoothing group, run inside a stand-in mesh edit
// opened for selection changes: any-group and exact mode over tag texts, the
// exact-mode pattern, clearing, and what a pass never touches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "smoothgroups/select_by_groups.h"
#include "support/select_match_case.h"
#include "support/test_support.h"

namespace {

using modeler::Modeler;
using modeler::Object;
using qxtest::ObjectBuilder;

// A foreground polygon per tag (nullptr: untagged), each given the selection
// asked for, and a background triangle tagged "0:1" that is selected when
// `backgroundSelected` is set.
struct PolygonSpec {
    const char* tag;
    bool selected = false;
};

Object objectWith(const std::vector<PolygonSpec>& polygons, bool backgroundSelected = false) {
    ObjectBuilder b;
    b.surface("Default", 60).layer("fg");
    for (size_t i = 0; i < polygons.size(); ++i) {
        double x = double(i) * 2;
        uint32_t p = b.point(x, 0, 0), q = b.point(x + 1, 0, 0), r = b.point(x, 1, 0);
        b.polygon({p, q, r}, "", polygons[i].tag ? polygons[i].tag : "", polygons[i].selected);
        if (polygons[i].tag && polygons[i].tag[0] == '\0') {
            // The builder takes "" as "no tag"; an empty text is set directly.
            b.currentLayer().polygons.setTag(b.currentLayer().polygons.size() - 1, kTypeSmGr, "");
        }
    }
    b.background("bg");
    uint32_t p = b.point(0, 0, 5), q = b.point(1, 0, 5), r = b.point(0, 1, 5);
    b.polygon({p, q, r}, "", "0:1", backgroundSelected);
    return b.build();
}

// Runs `pass` in an edit of mode 3 that is kept; gives the pass's code.
template <class Pass>
int32_t runPass(Modeler& host, Pass pass) {
    int32_t code = -1;
    host.activateWith([&](int32_t, GlobalFunc global, LWModCommand* command) {
        if (!startCommand(global, command, kMeshEditSelection)) return 0;
        code = pass();
        endMeshEdit(kEditKeep);
        return 0;
    });
    EXPECT_TRUE(qxtest::hostIsClean(host));
    return code;
}

std::vector<bool> foregroundSelection(const Object& object) {
    std::vector<bool> selected;
    for (const auto& polygon : object.layers[0].polygons) selected.push_back(polygon.selected);
    return selected;
}

bool backgroundSelected(const Object& object) { return object.layers[1].polygons[0].selected; }

TEST(SelectPattern, IsTheTagTextOfTheWantedPair) {
    char pattern[kGroupPatternSize];
    struct Case {
        uint32_t smoothing, donor;
        bool has;
        const char* text;
    } cases[] = {
        {0x5, 0x0, true, "0:5"},
        {0x1, 0x3, true, "2:1"},  // group 1 wanted in both rows counts as smoothing
        {0x0, 0x8000, true, "8000:0"},
        {0xA, 0x0, true, "0:A"},  // upper-case digits, as tags are written
        {0xFFFFFFFF, 0xFFFFFFFF, true, "0:FFFFFFFF"},
        {0x0, 0x0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::memset(pattern, 'x', sizeof(pattern));
        EXPECT_EQ(exactGroupPattern({.donorGroups = c.donor, .smoothingGroups = c.smoothing}, pattern, kGroupPatternSize), c.has);
        EXPECT_STREQ(pattern, c.text);
    }
}

using MatchCase = qxtest::SelectMatchCase;

class SelectMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(SelectMatch, SelectsExactlyTheMatchingPolygon) {
    const MatchCase& c = GetParam();
    Modeler host(objectWith({{c.tag}}));
    EXPECT_EQ(runPass(host, [&] { return selectPolygonsByGroups({.donorGroups = c.wantedDonor, .smoothingGroups = c.wantedSmoothing}, c.exact); }),
              0);
    EXPECT_EQ(host.object().layers[0].polygons[0].selected, c.selected);
    EXPECT_FALSE(backgroundSelected(host.object())) << "a background polygon was touched";
}

INSTANTIATE_TEST_SUITE_P(
    Tags, SelectMatch,
    ::testing::Values(
        // Exact mode compares the text byte for byte; any-group mode parses it.
        MatchCase{"0:5", 0x5, 0, true, true}, MatchCase{"00:5", 0x5, 0, true, false},
        MatchCase{"0:05", 0x5, 0, true, false}, MatchCase{"00:5", 0x5, 0, false, true},
        MatchCase{"0:05", 0x1, 0, false, true}, MatchCase{"0:5", 0x2, 0, false, false},
        MatchCase{"0:a", 0xA, 0, true, false}, MatchCase{"0:A", 0xA, 0, true, true},
        // A donor group is looked for in the donor mask only.
        MatchCase{"2:0", 0, 0x2, false, true}, MatchCase{"0:2", 0, 0x2, false, false},
        MatchCase{"0:2", 0x2, 0, false, true},
        // A group wanted in both rows: any mask carrying it matches in any-group
        // mode; exact mode counts it as smoothing only.
        MatchCase{"1:0", 0x1, 0x1, false, true}, MatchCase{"0:1", 0x1, 0x1, false, true},
        MatchCase{"0:1", 0x1, 0x1, true, true}, MatchCase{"1:1", 0x1, 0x1, true, false},
        MatchCase{"2:1", 0x1, 0x3, true, true}, MatchCase{"3:1", 0x1, 0x3, true, false},
        // Texts that carry no groups.
        MatchCase{"0:0", 0, 0, true, false}, MatchCase{"0:0", 0xFFFF, 0xFFFF, false, false},
        MatchCase{"3:", 0, 0x3, false, false}, MatchCase{"3:", 0, 0, true, false},
        MatchCase{"3:", 0, 0x3, true, false}, MatchCase{"3", 0, 0x3, false, false},
        MatchCase{"3", 0, 0, true, true}, MatchCase{"3", 0, 0x3, true, false},
        MatchCase{"", 0, 0, true, true}, MatchCase{"", 0xFFFF, 0, false, false},
        MatchCase{nullptr, 0, 0, true, true}, MatchCase{nullptr, 0x1, 0, true, false},
        MatchCase{nullptr, 0xFFFF, 0xFFFF, false, false},
        // Any-group mode with nothing wanted selects nothing.
        MatchCase{"1:1", 0, 0, false, false}));

TEST(SelectPasses, SelectingNeverDeselects) {
    Modeler host(objectWith({{"0:2", true}, {"0:1"}, {nullptr, true}}));
    runPass(host, [] { return selectPolygonsByGroups({.smoothingGroups = 0x1}, false); });
    EXPECT_EQ(foregroundSelection(host.object()), (std::vector<bool>{true, true, true}));
}

TEST(SelectPasses, ClearingDeselectsTheForegroundOnlyAndThenSelects) {
    Modeler host(objectWith({{"0:2", true}, {"0:1"}, {nullptr, true}}, /*backgroundSelected=*/true));
    runPass(host, [] {
        deselectAllPolygons();
        return selectPolygonsByGroups({.smoothingGroups = 0x1}, false);
    });
    EXPECT_EQ(foregroundSelection(host.object()), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(backgroundSelected(host.object()));
}

TEST(SelectPasses, ScanErrorKeepsTheSelectionsMadeAndGivesTheCode) {
    modeler::HostOptions options;
    options.faults.polyScanError = kEditUserAbort;
    options.faults.scanErrorAfter = 2;
    Modeler host(objectWith({{"0:1"}, {"0:1"}, {"0:1"}}), options);
    EXPECT_EQ(runPass(host, [] { return selectPolygonsByGroups({.smoothingGroups = 0x1}, true); }), kEditUserAbort);
    EXPECT_EQ(foregroundSelection(host.object()), (std::vector<bool>{true, true, false}));
}

TEST(SelectPasses, WithoutAnOpenEditNothingIsCalled) {
    hostServices = HostServices{};
    EXPECT_EQ(selectPolygonsByGroups({.smoothingGroups = 0x1}, false), kEditBadArgument);
    EXPECT_EQ(deselectAllPolygons(), kEditBadArgument);
}

}  // namespace
