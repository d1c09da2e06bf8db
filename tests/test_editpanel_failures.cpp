// The Edit Smooth Groups command when the host cannot give it what the panel
// needs: no panel, no controls, no rasters. Nothing may crash, nothing may be
// written, and every host resource taken must be given back.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace {

using qxtest::ObjectBuilder;

modeler::Object taggedGrid() {
    ObjectBuilder b;
    b.grid(2, 1);
    b.object().layers[0].polygons[0].tags[0x536D4772] = "0:1";
    return b.build();
}

TEST(EditPanelFailures, NoPanelMeansNothingWrittenAndNoMessage) {
    modeler::HostOptions options;
    options.faults.panelCreateFails = true;
    modeler::Object before = taggedGrid();
    qxtest::RunResult run = qxtest::runServer("QX_EditSmGroups", before, options);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_TRUE(run.undoSteps.empty());
    EXPECT_EQ(run.object.layers[0].polygons[0].tags, before.layers[0].polygons[0].tags);
    EXPECT_TRUE(run.object.layers[0].polygons[1].tags.empty());
}

}  // namespace
