// What the Edit Smooth Groups panel looks like: the layout of its controls and
// the toggles' pictures as the host shows them on the panel.
#include <gtest/gtest.h>

#include "modeler/pictures/raster.h"
#include "test_editpanel_session.h"

namespace {

using editpanel::boxX;
using editpanel::kBoxY;
using editpanel::quadsTagged;
using editpanel::Session;

constexpr uint32_t kFrame = modeler::rgbWord(38, 40, 38);
constexpr uint32_t kOff = modeler::rgbWord(102, 101, 105);
constexpr uint32_t kOn = modeler::rgbWord(137, 191, 223);
constexpr uint32_t kMixed = modeler::rgbWord(143, 142, 146);
constexpr uint32_t kDivider = modeler::rgbWord(67, 71, 67);
constexpr uint32_t kNumberLight = modeler::rgbWord(210, 212, 210);
constexpr uint32_t kNumberDark = modeler::rgbWord(45, 47, 45);

// Two polygons giving groups 1 to 7 the states 1, 2, 4, 3, 5, 6 and 7:
// the first carries smoothing 2, 4, 6, 7 and donor 3, 5, 7, the second
// smoothing 2 and donor 3, 6.
modeler::Object everyState() { return quadsTagged({"54:6A", "24:2"}); }

// The points of a 22 by 44 box that tell the states apart: the edge and the
// middle of the upper part (under the number), the same of the lower part, and the row above the
// divider, which only the tall inset of state 6 lights.
struct StatePicture {
    int32_t group;
    int32_t state;
    uint32_t upperEdge, upperMiddle, lowerEdge, lowerMiddle, aboveDivider;
    uint32_t number;
};

void expectToggle(const modeler::Raster& picture, const StatePicture& p) {
    SCOPED_TRACE("group " + std::to_string(p.group) + ", state " + std::to_string(p.state));
    int32_t x = boxX(p.group - 1), y = kBoxY;
    auto at = [&](int32_t dx, int32_t dy) { return modeler::rasterPixel(picture, x + dx, y + dy); };
    EXPECT_EQ(at(2, 10), p.upperEdge);
    EXPECT_EQ(at(10, 17), p.upperMiddle);  // below the number's base line
    EXPECT_EQ(at(2, 32), p.lowerEdge);
    EXPECT_EQ(at(10, 32), p.lowerMiddle);
    EXPECT_EQ(at(10, 20), p.aboveDivider);

    // The copy lands at the box's own corner: its frame covers the host's.
    EXPECT_EQ(at(0, 0), kFrame);
    EXPECT_EQ(at(21, 0), kFrame);
    EXPECT_EQ(at(0, 43), kFrame);
    EXPECT_EQ(at(21, 43), kFrame);
    EXPECT_EQ(at(0, 22), kFrame);
    // The divider spans columns 2 to 19 of row 22 over every state.
    EXPECT_EQ(at(2, 22), kDivider);
    EXPECT_EQ(at(19, 22), kDivider);
    EXPECT_NE(at(1, 22), kDivider);
    EXPECT_NE(at(20, 22), kDivider);

    // The number sits in the upper part, in one colour only.
    int light = 0, dark = 0;
    for (int32_t dy = 1; dy <= 21; ++dy)
        for (int32_t dx = 1; dx <= 20; ++dx) {
            light += at(dx, dy) == kNumberLight;
            dark += at(dx, dy) == kNumberDark;
        }
    EXPECT_GT(p.number == kNumberDark ? dark : light, 3);
    EXPECT_EQ(p.number == kNumberDark ? light : dark, 0);
}

TEST(EditPanelPicture, EveryGroupStateShowsAsItsOwnPictureOnThePanel) {
    Session s(everyState());
    // Group 2 (state 2) clicked in its upper part switches off: state 0.
    EXPECT_EQ(s.run("snapshot; " + editpanel::upper(1) + "; snapshot; cancel"), 0);
    const std::vector<modeler::Raster>& pictures = s.host->panels().snapshots();
    ASSERT_EQ(pictures.size(), 2u);

    const StatePicture states[] = {
        {1, 1, kOff, kOff, kOff, kOff, kOff, kNumberLight},
        {2, 2, kOn, kOn, kOn, kOn, kOn, kNumberDark},
        {3, 4, kOff, kOff, kOn, kOn, kOff, kNumberLight},
        {4, 3, kMixed, kOn, kMixed, kMixed, kMixed, kNumberDark},
        {5, 5, kOff, kOff, kMixed, kOn, kOff, kNumberLight},
        {6, 6, kMixed, kOn, kMixed, kOn, kOn, kNumberDark},
        {7, 7, kMixed, kOn, kMixed, kOn, kMixed, kNumberDark},
        {16, 1, kOff, kOff, kOff, kOff, kOff, kNumberLight},
    };
    for (const StatePicture& p : states) expectToggle(pictures[0], p);
    expectToggle(pictures[1], {2, 0, kOff, kOff, kOff, kOff, kOff, kNumberLight});
    expectToggle(pictures[1], states[2]);
}

TEST(EditPanelPicture, ControlsFollowTheLayoutTable) {
    Session s(everyState());
    s.run("cancel");
    modeler::PanelSummary panel = s.lastPanel();
    EXPECT_EQ(panel.title, "QX Set Smooth Groups...");
    EXPECT_EQ(panel.width, 347);
    EXPECT_EQ(panel.height, 90);
    EXPECT_EQ(panel.openFlags, 7);
    EXPECT_TRUE(panel.destroyed);
    ASSERT_EQ(panel.controls.size(), 20u);
    for (int32_t i = 0; i < 16; ++i) {
        const modeler::ControlSummary& toggle = panel.controls[size_t(i)];
        EXPECT_EQ(toggle.kind, "CanvasControl");
        EXPECT_EQ(toggle.x, boxX(i) + 1) << i;
        EXPECT_EQ(toggle.y, kBoxY + 1) << i;
    }
    const modeler::ControlSummary& clearAll = panel.controls[16];
    EXPECT_EQ(clearAll.label, "Clear All");
    EXPECT_EQ(clearAll.x, 189 - clearAll.width / 2);
    EXPECT_EQ(clearAll.y, 90 - clearAll.height);
    EXPECT_TRUE(clearAll.hasEventFunction);
    const modeler::ControlSummary& update = panel.controls[17];
    EXPECT_EQ(update.kind, "BoolControl");
    EXPECT_EQ(update.label, "Update VNorms");
    EXPECT_EQ(update.x, 347 - update.width);
    EXPECT_EQ(update.y, 90 - update.height);
    const modeler::ControlSummary& history = panel.controls[18];
    const modeler::ControlSummary& used = panel.controls[19];
    for (const modeler::ControlSummary* popup : {&history, &used}) {
        EXPECT_EQ(popup->kind, "CustomPopupControl");
        EXPECT_EQ(popup->label, "");
        EXPECT_EQ(popup->width, 65);
        EXPECT_EQ(popup->y, 90 - popup->height);
        EXPECT_TRUE(popup->hasEventFunction);
        EXPECT_EQ(popup->value, -1);
    }
    EXPECT_EQ(history.x, 0);
    EXPECT_EQ(used.x, 65);
    // A fresh library has no history yet.
    EXPECT_TRUE(history.ghosted);
    EXPECT_FALSE(used.ghosted);
}

}  // namespace
