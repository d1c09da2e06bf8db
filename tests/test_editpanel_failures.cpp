// The Edit Smooth Groups command when the host cannot give it what the panel
// needs: no panel, no controls, no rasters. Nothing may crash, nothing may be
// written that the user did not ask for, and every host resource taken must
// be given back.
#include <gtest/gtest.h>

#include "host/lw_types.h"
#include "test_editpanel_session.h"

namespace {

using editpanel::quadsTagged;
using editpanel::Session;
using editpanel::upper;
using Tags = std::vector<std::optional<std::string>>;

TEST(EditPanelFailures, NoPanelMeansNothingWrittenAndNoMessage) {
    modeler::HostOptions options;
    options.faults.panelCreateFails = true;
    Session s(quadsTagged({"0:1", ""}), options);
    // The script stays unused: no panel ever opens.
    std::string error;
    ASSERT_TRUE(s.host->panels().setEventScript(upper(3) + "; ok", &error)) << error;
    EXPECT_EQ(s.host->activate("QX_EditSmGroups"), 0);
    EXPECT_TRUE(qxtest::hostIsClean(*s.host));
    EXPECT_TRUE(s.host->messages().empty());
    EXPECT_TRUE(s.host->undoSteps().empty());
    EXPECT_EQ(s.tags(), (Tags{"0:1", std::nullopt}));
    EXPECT_EQ(s.host->panels().modalRuns(), 0);
    EXPECT_EQ(s.host->panels().livePanels(), 0);
    EXPECT_EQ(s.host->panels().liveRasters(), 0);
}

// Controls 0 to 15 are the toggles, then "Clear All", "Update VNorms",
// "History" and "Used". Whichever is missing, the panel still runs, the keys
// still work and nothing is called on the missing control.
TEST(EditPanelFailures, AMissingControlLeavesTheRestWorking) {
    for (int32_t missing = 0; missing < 20; ++missing) {
        SCOPED_TRACE("control " + std::to_string(missing) + " missing");
        modeler::HostOptions options;
        options.faults.controlCreateFailsAt = missing;
        Session s(quadsTagged({"0:1", ""}), options);
        EXPECT_EQ(s.run("key 2; snapshot; ok"), 1);
        EXPECT_EQ(s.tags(), (Tags{"0:3", "0:2"}));
        EXPECT_EQ(s.lastPanel().controls.size(), 19u);
    }
}

TEST(EditPanelFailures, WithoutAnyControlOkStillWritesWhatTheKeysChose) {
    modeler::HostOptions options;
    options.faults.controlCreateAlwaysFails = true;
    Session s(quadsTagged({""}), options);
    EXPECT_EQ(s.run("key 1; keydown shift; key 2; keyup shift; ok"), 1);
    EXPECT_EQ(s.tag(0), "2:1");
}

TEST(EditPanelFailures, WithoutRastersTheTogglesHaveNoPictureButWork) {
    modeler::HostOptions options;
    options.faults.rasterCreateFails = true;
    Session s(quadsTagged({""}), options);
    EXPECT_EQ(s.run(upper(0) + "; snapshot; ok"), 1);
    EXPECT_EQ(s.tag(0), "0:1");
}

// A polygon scan that reports an error after delivering every polygon: the
// summary then has no state at all, and the census nothing to offer.
TEST(EditPanelFailures, AFailedMaskScanShowsEveryGroupOffAndWritesOnlyWhatTheUserSwitched) {
    modeler::HostOptions options;
    options.faults.polyScanError = kEditBadLayer;
    options.faults.scanErrorAfter = 2;
    Session s(quadsTagged({"0:1", "0:2"}), options);
    EXPECT_EQ(s.run("pick \"Used\" 0; " + upper(0) + "; " + upper(0) + "; key 3; ok"), 1);
    // Group 1 went on and off again, back where it started: left alone.
    EXPECT_EQ(s.tags(), (Tags{"0:5", "0:6"}));
}

}  // namespace
