// The Select By Smooth Group command end to end: the built plug-in loaded by
// the stand-in Modeler, its panel driven by scripted events. Selecting by any
// group and by exact combination, "Clear Selection" and what the panel
// remembers, leaving without a selection, the panel with no group in use, the
// pre-set from one selected polygon, and the host refusing resources.
#include <gtest/gtest.h>

#include "host/host_services.h"
#include "smoothgroups/select_panel.h"
#include "support/select_match_case.h"
#include "test_select_helpers.h"

namespace {

using namespace selecttest;
using modeler::Modeler;

// Every toggle is enabled by a helper polygon tagged FFFF:FFFF (it matches
// every any-group pass and is not looked at); the polygon under test comes first.
using PanelMatchCase = qxtest::SelectMatchCase;

class PanelMatch : public ::testing::TestWithParam<PanelMatchCase> {};

// Polygon 0 carries the tag under test and nothing starts selected, so no toggle is pre-set and
// each scripted click can only switch its group on. The same table drives both buttons through
// `exact`.
TEST_P(PanelMatch, ButtonSelectsByTheSwitchedOnGroups) {
    const PanelMatchCase& c = GetParam();
    auto host = hostWith(objectWith({{c.tag}, {"FFFF:FFFF"}}));
    ASSERT_TRUE(host);
    std::string script;
    for (int32_t i = 0; i < 16; ++i) {
        // Bit i stands for group i + 1. The smoothing row has toggles 0 to 15 and the donor row 16
        // to 31, so wanted smoothing 0x5 clicks toggles 0 and 2, and wanted donor 0x2 clicks
        // toggle 17.
        if (c.wantedSmoothing & (1u << i)) script += clickToggle(i);
        if (c.wantedDonor & (1u << i)) script += clickToggle(16 + i);
    }
    script += c.exact ? "button \"Select SG Combo\"\n" : "button \"Select\"\n";
    runSelect(*host, script);
    EXPECT_EQ(host->object().layers[0].polygons[0].selected, c.selected);
    EXPECT_FALSE(backgroundSelected(host->object()));
}

// A tag reads donor mask, colon, smoothing mask, both in hexadecimal. "Select" parses it: "0:05"
// holds 5, and 5 & 4 is not zero, so wanting 0x4 matches. "Select SG Combo" compares text:
// smoothing 0x1 with donor 0x3 drops group 1 from the donor side and looks for "2:1". With nothing
// wanted it takes polygons whose text has no colon, so "3" is selected but "3:" and "0:0" are not.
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
                      // "Select SG Combo" counts it as a smoothing group only.
                      PanelMatchCase{"1:0", 0x1, 0x1, false, true}, PanelMatchCase{"0:1", 0x1, 0x1, true, true},
                      PanelMatchCase{"1:1", 0x1, 0x1, true, false}, PanelMatchCase{"2:1", 0x1, 0x3, true, true},
                      PanelMatchCase{"8000:0", 0, 0x8000, true, true}));

}  // namespace

namespace {

using namespace selecttest;
using modeler::Modeler;

// The summaries are copied into a static so that the reference outlives the call. The next call
// overwrites them, so a reference or control pointer taken from one call must not be used after
// another. With no panel recorded the result is a default summary, in which no control is found.
const modeler::PanelSummary& lastPanel(Modeler& host) {
    static modeler::PanelSummary none;
    static std::vector<modeler::PanelSummary> summaries;
    summaries = host.panels().panelSummaries();
    return summaries.empty() ? none : summaries.back();
}

// Reads the box from the panel opened last, so a test has to open the panel again to see what was
// remembered. A missing box gives -1, which can pass for neither 0 nor 1.
int32_t clearSelectionValue(Modeler& host) {
    const modeler::ControlSummary* box = findControl(lastPanel(host), "BoolControl", "Clear Selection");
    EXPECT_TRUE(box);
    return box ? box->value : -1;
}

// Polygon 0 tagged 0:1 and unselected; polygons 1 (0:2) and 2 (untagged)
// selected. Two are selected, so nothing is pre-set.
modeler::Object selectedNotMatching() { return objectWith({{"0:1"}, {"0:2", true}, {nullptr, true}}, true); }

// Toggle 0 wants group 1, which only polygon 0 has. Polygons 1 and 2 lose their selection because
// the box starts ticked, while the selected background polygon keeps its own. Clearing and
// selecting together make a single undo step.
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
    // The box starts ticked, so one toggle unticks it. The exact pattern is "0:1", which adds
    // polygon 0 to the two already selected.
    runSelect(*host, clickToggle(0) + "toggle \"Clear Selection\"\nbutton \"Select SG Combo\"");
    EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{true, true, true}));

    // The next opening starts unticked.
    runSelect(*host, "close");
    EXPECT_EQ(clearSelectionValue(*host), 0);
}

TEST(SelectPanel, CancelAndCloseChangeNothingAndForgetTheTick) {
    // The empty entry ends the script with no leaving event at all, and the outcome has to be the
    // same as for Cancel and for closing the panel.
    for (const char* leave : {"button \"Cancel\"", "close", ""}) {
        SCOPED_TRACE(leave);
        auto host = hostWith(selectedNotMatching());
        ASSERT_TRUE(host);
        // Both a group and the box are changed before leaving, so the checks below show that
        // neither the selection nor the remembered tick takes anything from an abandoned panel.
        runSelect(*host, clickToggle(0) + "toggle \"Clear Selection\"\n" + leave);
        EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{false, true, true}));
        EXPECT_TRUE(host->undoSteps().empty()) << "the edit was kept";
        runSelect(*host, "close");
        // 1 is the starting state: the untick made in the first opening was discarded with it.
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
    // The box was toggled once from ticked, so 0 at the next opening means the unticked state was
    // stored. Leaving with Select is enough for that, even when no group is on and the edit is
    // dropped.
    EXPECT_EQ(clearSelectionValue(*host), 0) << "the panel was left with Select";
}

}  // namespace

namespace {

using namespace selecttest;
using modeler::Modeler;

// Works like lastPanel but also fails the test when no panel was recorded. The returned reference
// is valid only until the next call, which replaces the static vector behind it.
const modeler::PanelSummary& finalPanel(Modeler& host) {
    static std::vector<modeler::PanelSummary> summaries;
    summaries = host.panels().panelSummaries();
    EXPECT_FALSE(summaries.empty());
    static modeler::PanelSummary none;
    return summaries.empty() ? none : summaries.back();
}

TEST(SelectPanelNoGroups, TogglesDisabledSelectInertComboSelectsTheUntagged) {
    // Tags that carry no valid groups; the background's groups do not count.
    auto host = hostWith(objectWith({{nullptr}, {""}, {"3"}, {"3:"}}));
    ASSERT_TRUE(host);
    // The order of the script matters: the snapshot follows every attempt to switch something on
    // and precedes the two buttons. The ghosted Select leaves the panel open, so it is the combo
    // button after it that ends the run and makes the edit.
    runSelect(*host,
              clickToggle(0) + clickToggle(16) + clickRowButton(0, 5) + clickRowButton(0, 25) +
                  // Picking "(empty)", the popup's only entry, changes nothing.
                  "key 0x1031\npick 0\nsnapshot\nbutton \"Select\"\nbutton \"Select SG Combo\"");

    ASSERT_EQ(host->panels().snapshots().size(), 1u);
    // The arguments are the groups enabled in the top and bottom rows, then the groups switched on
    // in each. All zero means the clicks, the key and the popup pick changed nothing.
    EXPECT_EQ(toggleStates(host->panels().snapshots()[0]), statesOf(0, 0, 0, 0));

    const modeler::ControlSummary* select = findControl(finalPanel(*host), "ButtonControl", "Select");
    ASSERT_TRUE(select);
    EXPECT_TRUE(select->ghosted);
    EXPECT_FALSE(select->hasEventFunction);
    EXPECT_FALSE(host->panels().runNotes().empty()) << "the click on the ghosted Select went unnoticed";

    // "3:" has a ':' and so is a combination text, which matches no pattern.
    EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{true, true, true, false}));
    EXPECT_FALSE(backgroundSelected(host->object()));
    // Exactly one step: the press on the ghosted button added none, and the combo's edit was kept.
    EXPECT_EQ(host->undoSteps().size(), 1u);
}

// The pre-set needs polygon mode and exactly one selected polygon whose tag is valid; the last
// four cases each break one of these conditions. For "4:3" the top row gets smoothing 0x3 and the
// bottom row donor 0x4. For "3:1" the bottom row gets 0x3 without the shared 0x1, which leaves
// 0x2.
TEST(SelectPanelPreset, OneSelectedPolygonSwitchesItsGroupsOn) {
    struct Case {
        const char* name;
        std::vector<PolygonSpec> polygons;
        modeler::SelectionMode mode;
        uint32_t onTop, onBottom;
    } cases[] = {
        {"one selected", {{"4:3", true}, {"F:F"}}, modeler::SelectionMode::Polygons, 0x3, 0x4},
        // A group in both masks shows in the top row only.
        {"both masks", {{"3:1", true}, {"F:F"}}, modeler::SelectionMode::Polygons, 0x1, 0x2},
        {"two selected", {{"4:3", true}, {"F:F", true}}, modeler::SelectionMode::Polygons, 0, 0},
        {"none selected", {{"4:3"}, {"F:F"}}, modeler::SelectionMode::Polygons, 0, 0},
        {"point mode", {{"4:3", true}, {"F:F"}}, modeler::SelectionMode::Points, 0, 0},
        {"invalid tag", {{"3:", true}, {"F:F"}}, modeler::SelectionMode::Polygons, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modeler::Object object = objectWith(c.polygons);
        object.selectionMode = c.mode;
        auto host = hostWith(object);
        ASSERT_TRUE(host);
        runSelect(*host, "snapshot\nclose");
        ASSERT_EQ(host->panels().snapshots().size(), 1u);
        // The enabled masks are 0xF in every case because the second polygon, "F:F", puts groups 1
        // to 4 in use in both rows whatever the first polygon carries.
        EXPECT_EQ(toggleStates(host->panels().snapshots()[0]), statesOf(0xF, 0xF, c.onTop, c.onBottom));
    }
}

TEST(SelectPanelPlacement, BeforeVersion10ThePositionIsRememberedWhateverTheOutcome) {
    modeler::Object object = objectWith({{"0:1"}});
    object.hostMajor = 9;
    object.hostMinor = 5;
    auto host = hostWith(object);
    ASSERT_TRUE(host);
    // The panel is moved and then cancelled, so the position cannot depend on a successful
    // selection.
    runSelect(*host, "place 321 234\nbutton \"Cancel\"");
    // Check `first` before the next finalPanel call, which replaces the vector it refers to.
    const modeler::PanelSummary& first = finalPanel(*host);
    EXPECT_EQ(first.identifier, 0);
    EXPECT_EQ(first.maxWidth, 0);

    runSelect(*host, "close");
    const modeler::PanelSummary& second = finalPanel(*host);
    EXPECT_EQ(second.x, 321);
    EXPECT_EQ(second.y, 234);
    EXPECT_EQ(second.width, 347);
    EXPECT_EQ(second.height, 122);
    EXPECT_EQ(second.openFlags, 0x45);
}

TEST(SelectPanelPlacement, From10OnThePanelCarriesItsIdentifierAndFixedSize) {
    auto host = hostWith(objectWith({{"0:1"}}));
    ASSERT_TRUE(host);
    runSelect(*host, "close");
    const modeler::PanelSummary& panel = finalPanel(*host);
    EXPECT_EQ(panel.title, "QX Select By Smooth Group...");
    EXPECT_EQ(uint32_t(panel.identifier), 0x51583031u);  // QX01
    EXPECT_EQ(panel.minWidth, 347);
    EXPECT_EQ(panel.maxWidth, 347);
    EXPECT_EQ(panel.minHeight, 122);
    EXPECT_EQ(panel.maxHeight, 122);
    EXPECT_EQ(panel.openFlags, 0x45);
    EXPECT_TRUE(panel.destroyed);
}

TEST(SelectPanelFailures, HostRefusingResourcesNeverBreaksTheCommand) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one switches on a single fault.
        void (*set)(modeler::FaultInjection&);
    } cases[] = {
        {"no panel", [](modeler::FaultInjection& f) { f.panelCreateFails = true; }},
        {"no controls", [](modeler::FaultInjection& f) { f.controlCreateAlwaysFails = true; }},
        {"no rasters", [](modeler::FaultInjection& f) { f.rasterCreateFails = true; }},
        {"no panel services", [](modeler::FaultInjection& f) { f.missingGlobals.insert("LWPanelServices"); }},
        {"no raster services", [](modeler::FaultInjection& f) { f.missingGlobals.insert("RasterServices"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        modeler::HostOptions options;
        c.set(options.faults);
        // The faults go in with the options when the host is built, so they are in force before
        // the command starts. Two polygons are selected, which rules out a pre-set and makes any
        // lost selection visible.
        auto host = hostWith(objectWith({{"0:1", true}, {"0:2", true}}), options);
        ASSERT_TRUE(host);
        runSelect(*host, "close");
        EXPECT_EQ(foregroundSelection(host->object()), (std::vector<bool>{true, true}));
        EXPECT_TRUE(host->undoSteps().empty());
    }
}

TEST(SelectPanelFailures, AnyOneControlMissingStillSelects) {
    // 32 toggles, 2 row buttons, then the six host controls.
    for (int32_t missing = 0; missing < 40; ++missing) {
        SCOPED_TRACE(missing);
        modeler::HostOptions options;
        // Controls are counted from 0 in order of creation: toggles 0 to 31, row buttons 32 and
        // 33, host controls 34 to 39. Adding or reordering controls changes the loop's limit and
        // the index of the combo button below.
        options.faults.controlCreateFailsAt = missing;
        auto host = hostWith(objectWith({{"0:1"}, {"0:2", true}, {nullptr, true}}), options);
        ASSERT_TRUE(host);
        // Group 1 by key, so that a missing toggle control changes nothing.
        std::string error;
        ASSERT_TRUE(host->panels().setEventScript("key 0x1031\nbutton \"Select SG Combo\"", &error)) << error;
        host->activate(kServer);
        EXPECT_TRUE(qxtest::hostIsClean(*host));
        EXPECT_TRUE(host->panels().panelFaults().empty());
        // A panel that was only partly built still has to release itself and its rasters.
        EXPECT_EQ(host->panels().livePanels(), 0);
        EXPECT_EQ(host->panels().liveRasters(), 0);
        bool comboMissing = missing == 38;
        // Index 38 is "Select SG Combo". Without it the script names a button that does not exist,
        // so this is the one round in which a run error is expected.
        EXPECT_EQ(host->panels().runErrors().empty(), !comboMissing);
        // Without its box, "Clear Selection" keeps the remembered tick.
        std::vector<bool> expected =
            comboMissing ? std::vector<bool>{false, true, true} : std::vector<bool>{true, false, false};
        // Normally the two old selections are cleared and "0:1" is matched, giving true, false,
        // false. Without the combo button nothing triggers the edit, so the starting selection
        // stays.
        EXPECT_EQ(foregroundSelection(host->object()), expected);
    }
}

// The only polygon lies in the background, and although it has a valid group it does not count.
// The command gives one message and never runs the panel.
TEST(SelectPanelFailures, EmptyForegroundIsReportedAndDropped) {
    qxtest::ObjectBuilder b;
    b.surface("Default", 60).layer("fg");
    b.background("bg");
    uint32_t p = b.point(0, 0, 5), q = b.point(1, 0, 5), r = b.point(0, 1, 5);
    b.polygon({p, q, r}, "", "0:1");
    auto host = hostWith(b.build());
    ASSERT_TRUE(host);
    runSelect(*host, "");
    EXPECT_EQ(host->panels().modalRuns(), 0);
    EXPECT_EQ(qxtest::messageTexts(host->messages(), modeler::MessageKind::Info),
              (std::vector<std::string>{"No polygons found in FG layer(s)"}));
    EXPECT_TRUE(host->undoSteps().empty());
}

}  // namespace

namespace {

using namespace selecttest;

// What the "Used" popup offers while the panel is open, seen by running the
// panel in this program with the host's open wrapped.
struct PopupWhileOpen {
    // Stays -1 if the wrapped open is never called, which sets that failure apart from an empty
    // list.
    int32_t count = -1;
    std::vector<std::string> names;  // entries -1 to count
};

// Global because the wrapped open is a plain function pointer with no room for a context argument.
PopupWhileOpen popupWhileOpen;
int32_t (*hostOpen)(LWPanelID, int32_t) = nullptr;

// The list exists only while the panel is in use, so it has to be read here, before the host's
// open runs the panel. The loop goes one index past each end on purpose: a list of 2 gives four
// names, for -1, 0, 1 and 2.
int32_t openAndLookAtThePopup(LWPanelID panel, int32_t flags) {
    popupWhileOpen.count = usedListCount(&selectPanel.used);
    popupWhileOpen.names.clear();
    for (int32_t i = -1; i <= popupWhileOpen.count; ++i)
        popupWhileOpen.names.push_back(usedListName(&selectPanel.used, i));
    return hostOpen(panel, flags);
}

PopupWhileOpen runInProcess(modeler::Object object) {
    modeler::Modeler host(std::move(object));
    popupWhileOpen = PopupWhileOpen{};
    std::string error;
    EXPECT_TRUE(host.panels().setEventScript("close", &error)) << error;
    host.activateWith([](int32_t, GlobalFunc global, LWModCommand* command) {
        // startCommand has to come first, since it fills in the panel functions that are copied
        // and wrapped below.
        if (!startCommand(global, command, kMeshEditSelection)) return 0;
        // A copy is wrapped, so the host's own table stays unchanged. It is static because
        // hostServices still points to it after the lambda returns.
        static LWPanelFuncs wrapped;
        wrapped = *hostServices.panelFuncs;
        hostOpen = wrapped.open;
        wrapped.open = openAndLookAtThePopup;
        hostServices.panelFuncs = &wrapped;
        endMeshEdit(runSelectPanel() == 1 ? kEditKeep : kEditDrop);
        return 0;
    });
    EXPECT_TRUE(qxtest::hostIsClean(host));
    EXPECT_EQ(host.panels().liveRasters(), 0);
    EXPECT_EQ(selectPanel.used.count, 0) << "the list outlived its panel";
    EXPECT_EQ(selectPanel.used.items, nullptr);
    // Drops the pointers to the wrapped table and to the host, which is destroyed when this
    // function returns.
    hostServices = HostServices{};
    return popupWhileOpen;
}

TEST(SelectPanelUsed, PopupOffersTheCensusOrEmpty) {
    PopupWhileOpen none = runInProcess(objectWith({{nullptr}, {"3:"}, {"3"}}));
    EXPECT_EQ(none.count, 1);
    EXPECT_EQ(none.names, (std::vector<std::string>{"Used", "(empty)", "Used"}));

    // "0:5" occurs twice and 5 is bits 0 and 2, hence groups 1 and 3 with a count of 2. An entry
    // shows the smoothing groups first and the donor groups after "::", the reverse of the tag's
    // order, so "2:0" reads "(none) :: 2". "3:" adds no entry.
    PopupWhileOpen some = runInProcess(objectWith({{"0:5"}, {"0:5"}, {"2:0"}, {"3:"}}));
    EXPECT_EQ(some.count, 2);
    EXPECT_EQ(some.names, (std::vector<std::string>{"Used", "(none) :: 2    [1]", "1,3 :: (none)    [2]", "Used"}));
}

}  // namespace
