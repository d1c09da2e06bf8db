// What OK and Cancel of the Edit Smooth Groups panel do to the object and to
// what the panel remembers: only groups the user changed are written, only
// on the working polygons, and with "Update VNorms" the tags and the normals
// form one undo step.
#include <gtest/gtest.h>

#include "host/lw_types.h"
#include "test_editpanel_session.h"

namespace {

using editpanel::lower;
using editpanel::quadsTagged;
using editpanel::Session;
using editpanel::upper;
using Tags = std::vector<std::optional<std::string>>;

constexpr int32_t kHistoryPopup = 18;
constexpr int32_t kUpdateCheckBox = 17;

TEST(EditPanelOk, WithoutChangesWritesNothingButRemembersUpdateVNorms) {
    Session s(quadsTagged({"0:1", "3", ""}));
    EXPECT_EQ(s.run("toggle \"Update VNorms\"; ok"), 0);
    EXPECT_EQ(s.tags(), (Tags{"0:1", "3", std::nullopt}));
    EXPECT_EQ(s.object().findVertexMap(kTypeNORM, "QX_VNormals"), nullptr);

    EXPECT_EQ(s.run("cancel"), 0);
    modeler::PanelSummary panel = s.lastPanel();
    EXPECT_EQ(panel.controls[kUpdateCheckBox].value, 1);
    EXPECT_TRUE(panel.controls[kHistoryPopup].ghosted) << "OK without changes made a history entry";
}

TEST(EditPanelCancel, AfterChangesWritesNothingAndForgetsTheCheckBox) {
    Session s(quadsTagged({"0:1", ""}));
    EXPECT_EQ(s.run(upper(0) + "; " + lower(4) + "; button \"Clear All\"; " + upper(7) +
                    "; toggle \"Update VNorms\"; cancel"),
              0);
    EXPECT_EQ(s.tags(), (Tags{"0:1", std::nullopt}));

    EXPECT_EQ(s.run("close"), 0);
    modeler::PanelSummary panel = s.lastPanel();
    EXPECT_EQ(panel.controls[kUpdateCheckBox].value, 0);
    EXPECT_TRUE(panel.controls[kHistoryPopup].ghosted);
    EXPECT_TRUE(s.host->undoSteps().empty());
}

TEST(EditPanelPlace, HostsBefore10ReopenWhereThePanelWasLeft) {
    Session s(quadsTagged({""}, 9));
    s.run("cancel");
    modeler::PanelSummary first = s.lastPanel();
    EXPECT_EQ(first.identifier, 0);
    EXPECT_EQ(first.minWidth, 0);
    EXPECT_EQ(first.maxWidth, 0);
    EXPECT_EQ(s.run("place 300 200; " + upper(0) + "; cancel"), 0);
    s.run("ok");
    modeler::PanelSummary third = s.lastPanel();
    EXPECT_EQ(third.x, 300);
    EXPECT_EQ(third.y, 200);
    EXPECT_NE(first.x, 300);
}

TEST(EditPanelPlace, HostsFrom10KeepThePlaceThemselvesUnderQX00) {
    Session s(quadsTagged({""}, 10));
    s.run("place 300 200; cancel");
    s.run("cancel");
    modeler::PanelSummary panel = s.lastPanel();
    EXPECT_EQ(uint32_t(panel.identifier), 0x51583030u);  // 'QX00'
    EXPECT_EQ(panel.minWidth, 347);
    EXPECT_EQ(panel.maxWidth, 347);
    EXPECT_EQ(panel.width, 347);
    EXPECT_EQ(panel.height, 90);
}

TEST(EditPanelOk, AMixedGroupLeftAloneKeepsEachPolygonsOwnBits) {
    // Group 1 is smoothing on the first polygon, donor on the second and
    // missing on the third: state 7.
    Session s(quadsTagged({"0:1", "1:0", ""}));
    EXPECT_EQ(s.run(upper(1) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"0:3", "1:2", "0:2"}));

    // The history entry left group 1 out: recalled, it switches group 1 off
    // (a change from the mixed state) and keeps group 2.
    EXPECT_EQ(s.run("pick \"History\" 0; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"0:2", "0:2", "0:2"}));
}

TEST(EditPanelOk, AMixedGroupClickedIsSetTheSameOnEveryPolygon) {
    Session s(quadsTagged({"0:1", "1:0", "", "1:1"}));
    EXPECT_EQ(s.run(upper(0) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"0:1", "0:1", "0:1", "0:1"}));
    EXPECT_EQ(s.run(lower(0) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"1:0", "1:0", "1:0", "1:0"}));
}

TEST(EditPanelOk, AnAbsentGroupSwitchedOnAndOffRewritesValidTagsAndDropsTheRest) {
    // No polygon carries group 5: state 1. On and off again ends in 0, which
    // counts as a change of group 5 on every polygon.
    Session s(quadsTagged({"00:001", "0:0", "3", "", "a0:b", "3:"}));
    EXPECT_EQ(s.run(upper(4) + "; " + upper(4) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"0:1", std::nullopt, std::nullopt, std::nullopt, "A0:B", std::nullopt}));
    s.run("cancel");
    EXPECT_FALSE(s.lastPanel().controls[kHistoryPopup].ghosted);
}

TEST(EditPanelOk, InPolygonModeOnlyTheSelectedPolygonsAreSummarisedAndWritten) {
    // Selected: the first and third. Over them group 1 is smoothing
    // everywhere (state 2), so a click on its upper part switches it off;
    // counting the unselected second polygon it would be mixed and the click
    // would switch it on instead.
    modeler::Object object = quadsTagged({"0:1", "", "0:1", "0:1"});
    object.layers[0].polygons.setSelected(0, true);
    object.layers[0].polygons.setSelected(2, true);
    Session s(object);
    EXPECT_EQ(s.run(upper(0) + "; " + lower(1) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"2:0", std::nullopt, "2:0", "0:1"}));
}

TEST(EditPanelOk, InPointModeOrWithoutASelectionEveryForegroundPolygonIsWritten) {
    for (modeler::SelectionMode mode : {modeler::SelectionMode::Points, modeler::SelectionMode::Polygons}) {
        qxtest::ObjectBuilder b;
        b.selectionMode(mode);
        b.grid(2, 1);
        if (mode == modeler::SelectionMode::Points) b.selectAll();
        b.background();
        b.grid(1, 1);
        b.object().layers[1].polygons.setTag(0, editpanel::kSmGr, "0:1");
        Session s(b.build());
        EXPECT_EQ(s.run(upper(2) + "; ok"), 1);
        EXPECT_EQ(s.tags(0), (Tags{"0:4", "0:4"}));
        EXPECT_EQ(s.tags(1), (Tags{"0:1"})) << "a background polygon was touched";
    }
}

TEST(EditPanelOk, ThePlainWriteIsOneUndoStep) {
    Session s(quadsTagged({"0:1", ""}));
    EXPECT_EQ(s.run(lower(3) + "; ok"), 1);
    EXPECT_EQ(s.tags(), (Tags{"8:1", "8:0"}));
    ASSERT_TRUE(s.host->undo());
    EXPECT_EQ(s.tags(), (Tags{"0:1", std::nullopt}));
}

modeler::Object taggedCube() {
    qxtest::ObjectBuilder b;
    b.surface("Default", 30).cube();
    modeler::PolygonTable& polygons = b.object().layers[0].polygons;
    for (size_t p = 0; p < polygons.size(); ++p) polygons.setTag(p, editpanel::kSmGr, "0:1");
    return b.build();
}

size_t cornerValues(const modeler::Object& object) {
    const modeler::VertexMap* map = object.findVertexMap(kTypeNORM, "QX_VNormals");
    return map ? map->cornerValues.size() : 0;
}

TEST(EditPanelUpdate, TagsAndNormalsAreOneUndoStepAndTheCommandsEditIsDropped) {
    Session s(taggedCube());
    EXPECT_EQ(s.run("toggle \"Update VNorms\"; " + upper(1) + "; ok"), 1);
    EXPECT_EQ(s.host->undoSteps().size(), 1u);
    EXPECT_TRUE(s.host->messages().empty());
    EXPECT_EQ(s.tag(0), "0:3");
    EXPECT_EQ(cornerValues(s.object()), 24u);
    EXPECT_EQ(s.object().surfaces[0].normalMap, std::optional<std::string>("QX_VNormals"));

    // One undo takes back both the normals and the tags.
    ASSERT_TRUE(s.host->undo());
    EXPECT_EQ(cornerValues(s.object()), 0u);
    EXPECT_EQ(s.tag(0), "0:1");
    EXPECT_FALSE(s.host->undo());

    // Remembered for the next opening, and used again.
    EXPECT_EQ(s.run(upper(2) + "; ok"), 1);
    EXPECT_EQ(s.lastPanel().controls[kUpdateCheckBox].value, 1);
    EXPECT_EQ(s.tag(0), "0:5");
    EXPECT_EQ(cornerValues(s.object()), 24u);
}

TEST(EditPanelUpdate, AFailedUpdateStillKeepsTheTagsAndTellsWhy) {
    qxtest::ObjectBuilder b;
    b.surface("Default", 30).grid(1, 1);
    uint32_t p = b.point(0, 0, 0), q = b.point(1, 1, 1);
    b.polygon({p, q}, "", "", false, kTypeCURV);
    Session s(b.build());
    EXPECT_EQ(s.run("toggle \"Update VNorms\"; " + upper(0) + "; ok"), 1);
    EXPECT_EQ(s.tag(0), "0:1");
    EXPECT_EQ(cornerValues(s.object()), 0u);
    EXPECT_EQ(qxtest::messageTexts(s.host->messages(), modeler::MessageKind::Error),
              std::vector<std::string>{"Failed because geometry contains primitives other than polygons"});
}

}  // namespace

namespace {

TEST(EditPanelMemory, ALoadOfTheLibraryStartsWithNothingRemembered) {
    {
        Session s(quadsTagged({""}, 9));
        EXPECT_EQ(s.run("place 300 200; toggle \"Update VNorms\"; " + upper(0) + "; ok"), 1);
    }
    Session fresh(quadsTagged({""}, 9));
    fresh.run("cancel");
    modeler::PanelSummary panel = fresh.lastPanel();
    EXPECT_TRUE(panel.controls[kHistoryPopup].ghosted);
    EXPECT_EQ(panel.controls[kUpdateCheckBox].value, 0);
    EXPECT_NE(panel.x, 300);
}

}  // namespace
