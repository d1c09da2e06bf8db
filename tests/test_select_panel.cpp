// The Select By Smooth Group command end to end: the built plug-in loaded by
// the stand-in Modeler, its panel driven by scripted events. Selecting by any
// group and by exact combination, "Clear Selection" and what the panel
// remembers, leaving without a selection, the panel with no group in use, the
// pre-set from one selected polygon, and the host refusing resources.
#include <gtest/gtest.h>

#include "test_select_helpers.h"

namespace {

using namespace selecttest;
using modeler::Modeler;

// Every toggle is enabled by a helper polygon tagged FFFF:FFFF (it matches
// every any-group pass and is not looked at); the polygon under test comes first.
struct PanelMatchCase {
    const char* tag;
    uint32_t wantedSecondary;
    uint32_t wantedPrimary;
    bool exact;
    bool selected;
};

std::ostream& operator<<(std::ostream& out, const PanelMatchCase& c) {
    return out << (c.tag ? "\"" + std::string(c.tag) + "\"" : std::string("untagged")) << " S=0x" << std::hex
               << c.wantedSecondary << " P=0x" << c.wantedPrimary << (c.exact ? " combo" : " select") << std::dec;
}

class PanelMatch : public ::testing::TestWithParam<PanelMatchCase> {};

TEST_P(PanelMatch, ButtonSelectsByTheSwitchedOnGroups) {
    const PanelMatchCase& c = GetParam();
    auto host = hostWith(objectWith({{c.tag}, {"FFFF:FFFF"}}));
    ASSERT_TRUE(host);
    std::string script;
    for (int32_t i = 0; i < 16; ++i) {
        if (c.wantedSecondary & (1u << i)) script += clickToggle(i);
        if (c.wantedPrimary & (1u << i)) script += clickToggle(16 + i);
    }
    script += c.exact ? "button \"Select SG Combo\"\n" : "button \"Select\"\n";
    runSelect(*host, script);
    EXPECT_EQ(host->object().layers[0].polygons[0].selected, c.selected);
    EXPECT_FALSE(backgroundSelected(host->object()));
}

INSTANTIATE_TEST_SUITE_P(
    Tags, PanelMatch,
    ::testing::Values(PanelMatchCase{"0:5", 0x5, 0, true, true}, PanelMatchCase{"00:5", 0x5, 0, true, false},
                      PanelMatchCase{"0:05", 0x5, 0, true, false}, PanelMatchCase{"00:5", 0x5, 0, false, true},
                      PanelMatchCase{"0:05", 0x4, 0, false, true}, PanelMatchCase{"2:0", 0, 0x2, false, true},
                      PanelMatchCase{"0:2", 0, 0x2, false, false}, PanelMatchCase{"0:2", 0x2, 0, false, true},
                      PanelMatchCase{"0:0", 0xFFFF, 0xFFFF, false, false},
                      PanelMatchCase{"0:0", 0, 0, true, false}, PanelMatchCase{"3:", 0, 0x3, false, false},
                      PanelMatchCase{"3:", 0, 0, true, false}, PanelMatchCase{"3", 0, 0x3, false, false},
                      PanelMatchCase{"3", 0, 0, true, true}, PanelMatchCase{"", 0, 0, true, true},
                      PanelMatchCase{"", 0xFFFF, 0, false, false}, PanelMatchCase{nullptr, 0, 0, true, true},
                      // Group 1 on in both rows: "Select" looks in both masks,
                      // "Select SG Combo" counts it as a secondary group only.
                      PanelMatchCase{"1:0", 0x1, 0x1, false, true}, PanelMatchCase{"0:1", 0x1, 0x1, true, true},
                      PanelMatchCase{"1:1", 0x1, 0x1, true, false}, PanelMatchCase{"2:1", 0x1, 0x3, true, true},
                      PanelMatchCase{"8000:0", 0, 0x8000, true, true}));

}  // namespace

namespace {

using namespace selecttest;
using modeler::Modeler;

const modeler::PanelSummary& lastPanel(Modeler& host) {
    static modeler::PanelSummary none;
    static std::vector<modeler::PanelSummary> summaries;
    summaries = host.panels().panelSummaries();
    return summaries.empty() ? none : summaries.back();
}

int32_t clearSelectionValue(Modeler& host) {
    const modeler::ControlSummary* box = findControl(lastPanel(host), "BoolControl", "Clear Selection");
    EXPECT_TRUE(box);
    return box ? box->value : -1;
}

// Polygon 0 tagged 0:1 and unselected; polygons 1 (0:2) and 2 (untagged)
// selected. Two are selected, so nothing is pre-set.
modeler::Object selectedNotMatching() { return objectWith({{"0:1"}, {"0:2", true}, {nullptr, true}}, true); }

TEST(SelectPanel, ClearSelectionOnDeselectsFirstAndIsKeptTicked) {
    auto host = hostWith(selectedNotMatching());
    ASSERT_TRUE(host);
    runSelect(*host, clickToggle(0) + "button \"Select\"");
    EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(backgroundSelected(host->object()));
    EXPECT_EQ(host->undoSteps().size(), 1u);
}

TEST(SelectPanel, ClearSelectionOffKeepsTheSelectedAndIsRemembered) {
    auto host = hostWith(selectedNotMatching());
    ASSERT_TRUE(host);
    runSelect(*host, clickToggle(0) + "toggle \"Clear Selection\"\nbutton \"Select SG Combo\"");
    EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{true, true, true}));

    // The next opening starts unticked.
    runSelect(*host, "close");
    EXPECT_EQ(clearSelectionValue(*host), 0);
}

TEST(SelectPanel, CancelAndCloseChangeNothingAndForgetTheTick) {
    for (const char* leave : {"button \"Cancel\"", "close", ""}) {
        SCOPED_TRACE(leave);
        auto host = hostWith(selectedNotMatching());
        ASSERT_TRUE(host);
        runSelect(*host, clickToggle(0) + "toggle \"Clear Selection\"\n" + leave);
        EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{false, true, true}));
        EXPECT_TRUE(host->undoSteps().empty()) << "the edit was kept";
        runSelect(*host, "close");
        EXPECT_EQ(clearSelectionValue(*host), 1);
    }
}

TEST(SelectPanel, SelectWithNoToggleOnChangesNothingAndDropsTheEdit) {
    auto host = hostWith(selectedNotMatching());
    ASSERT_TRUE(host);
    runSelect(*host, "toggle \"Clear Selection\"\nbutton \"Select\"");
    EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(host->undoSteps().empty());
    // Nothing was selected, so the tick was not taken over either.
    runSelect(*host, "close");
    EXPECT_EQ(clearSelectionValue(*host), 0) << "the panel was left with Select";
}

}  // namespace
