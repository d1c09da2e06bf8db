// The stand-in's panels driven by scripts, with a small fake plug-in panel
// whose callbacks log what the host delivers.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/lw_panel.h"
#include "modeler/host/modeler.h"
#include "modeler/panels/panel_paint.h"
#include "modeler/panels/panels.h"
#include "modeler/pictures/font.h"
#include "modeler/pictures/png_writer.h"
#include "support/scratch_folder.h"

namespace {

using modeler::ControlSummary;
using modeler::PanelSummary;
using modeler::Raster;

// What the fake plug-in saw, in order. One fake panel runs at a time.
std::vector<std::string> seen;
// Builds a small panel in a PanelHost, drives it with event scripts and checks what its callbacks
// saw, what open returned and what the host recorded or painted. A test calls build() first, then
// run(), which sets the script and opens the panel; the host then follows the script and calls the
// callbacks, which append to the shared log. The callbacks are plain functions, so the log, the
// raster services and the canvas picture are globals that SetUp must reset for each test.
LWRasterFuncs* rasterServices = nullptr;
// While this is null, drawCanvas logs its call and copies nothing. A test that sets it must do so
// before the panel opens; TearDown destroys it.
LWRasterID canvasPicture = nullptr;

// Takes 64 bits so that a key word with its top bit set stays positive. Digits are upper case
// without padding, as the expected strings spell them.
std::string hex(int64_t value) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llX", static_cast<long long>(value));
    return text;
}

// The value starts zeroed, so an attribute the control does not answer reads as 0. The type is not
// checked: use this for whole numbers and pointerOf for pointers.
int32_t valueOf(LWControl* control, int32_t attribute) {
    LWValue value{};
    control->get(control, attribute, &value);
    return value.intValue;
}
void* pointerOf(LWControl* control, int32_t attribute) {
    LWValue value{};
    control->get(control, attribute, &value);
    return value.ptrValue;
}
void setValue(LWControl* control, int32_t attribute, int32_t number) {
    LWValue value{kValueInt, number, nullptr, 0.0};
    control->set(control, attribute, &value);
}
void setPointer(LWControl* control, int32_t attribute, void* pointer) {
    LWValue value{kValuePointer, 0, pointer, 0.0};
    control->set(control, attribute, &value);
}

int32_t onMouse(LWPanelID, void*, int32_t flags, int32_t x, int32_t y) {
    seen.push_back("mouse " + hex(flags) + " " + std::to_string(x) + " " + std::to_string(y));
    return 0;
}
void onKeyPress(LWPanelID, void*, uint32_t key) { seen.push_back("keydown " + hex(key)); }
void onKeyRelease(LWPanelID, void*, uint32_t key) { seen.push_back("keyup " + hex(key)); }
// The user data must be a C string; build() gives the Clear All button "clear".
void onButton(LWControl*, void* userData) { seen.push_back(std::string("button ") + static_cast<const char*>(userData)); }
// Reads the state back through the control, so the log proves that the host stored the new value
// before it called the plug-in.
void onBool(LWControl* control, void*) { seen.push_back("bool " + std::to_string(valueOf(control, kCtlValue))); }
void onPick(LWControl* control, void*) { seen.push_back("pick " + std::to_string(valueOf(control, kCtlValue))); }
// Finds both the panel and the services through the control, as a callback has no other way to
// reach them here. Closing this way makes open return 1.
void closeFromButton(LWControl* control, void*) {
    seen.push_back("done");
    auto* services = static_cast<LWPanelFuncs*>(pointerOf(control, kCtlPanelFuncs));
    services->close(static_cast<LWPanelID>(pointerOf(control, kCtlPanel)));
}
int32_t entryCount(void*) { return 3; }
// An index outside the three entries gives the popup's title. The popup starts at -1, so it shows
// "History" until something is picked, and scripts find it by that name.
const char* entryName(void*, int32_t index) {
    static const char* names[] = {"First", "Second", "Third"};
    if (index < 0 || index > 2) return "History";
    return names[index];
}
// Destroys the panel while the host is still inside its event loop and this very callback.
void destroyFromButton(LWControl* control, void*) {
    auto* services = static_cast<LWPanelFuncs*>(pointerOf(control, kCtlPanelFuncs));
    services->destroy(static_cast<LWPanelID>(pointerOf(control, kCtlPanel)));
}
// The target rectangle is read afresh at each draw, so the picture follows the canvas when it
// moves.
void drawCanvas(LWControl* control, void*, int32_t mode) {
    seen.push_back("draw " + std::to_string(mode));
    auto* panel = static_cast<LWPanelID>(pointerOf(control, kCtlPanel));
    if (canvasPicture)
        rasterServices->blitPanel(canvasPicture, 0, 0, panel, valueOf(control, kCtlHotX), valueOf(control, kCtlHotY),
                                  valueOf(control, kCtlHotW), valueOf(control, kCtlHotH));
}

// The pixel value of the colour 0x33, 0x66, 0x99 with which the snapshot test fills the canvas.
constexpr uint32_t kCanvasInk = 0x00336699;

class PanelRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The log outlives the fixture, so lines from the previous test would otherwise head this
        // one's.
        seen.clear();
        rasterServices = host.rasterFuncs();
        canvasPicture = nullptr;
    }
    void TearDown() override {
        // Runs before the fixture's members are destroyed, while the host that owns the raster
        // still exists.
        if (canvasPicture) rasterServices->destroy(canvasPicture);
        canvasPicture = nullptr;
    }

    // A panel like the plug-in's: a canvas, a button, a check box, a popup,
    // a border and a button that closes the panel itself.
    LWPanelID build() {
        panel = panels->create("QX Test Panel", panels);
        // Lets a test with a failing create see null rather than crash in the calls below.
        if (!panel) return nullptr;
        panels->set(panel, kPanMouseButtonFunc, reinterpret_cast<void*>(&onMouse));
        panels->set(panel, kPanKeyPressFunc, reinterpret_cast<void*>(&onKeyPress));
        panels->set(panel, kPanKeyReleaseFunc, reinterpret_cast<void*>(&onKeyRelease));

        // The description is cleared before each control, so no field of the previous kind carries
        // over into the next.
        LWPanControlDesc desc{};
        desc.canvas = {kDescCanvas, 20, 42};
        canvas = panels->addControl(panel, "CanvasControl", &desc, "");
        // Any control can be null when a fault is switched on, and the setters would call through
        // it. The rest of the panel is still built.
        if (canvas) {
            setValue(canvas, kCtlX, 6);
            setValue(canvas, kCtlY, 2);
            setPointer(canvas, kCtlDrawFunc, reinterpret_cast<void*>(&drawCanvas));
        }
        desc = {};
        desc.type = kDescButton;
        button = panels->addControl(panel, "ButtonControl", &desc, "Clear All");
        if (button) {
            setValue(button, kCtlX, 40);
            setValue(button, kCtlY, 50);
            // The cast only satisfies the setter's type; the literal must not be written through
            // this pointer. It lives as long as the program, so the control may hold on to it.
            setPointer(button, kCtlUserData, const_cast<char*>("clear"));
            setPointer(button, kCtlEventFunc, reinterpret_cast<void*>(&onButton));
        }
        desc = {};
        desc.type = kDescBool;
        check = panels->addControl(panel, "BoolControl", &desc, "Update VNorms");
        if (check) {
            setValue(check, kCtlX, 150);
            setValue(check, kCtlY, 50);
            setPointer(check, kCtlEventFunc, reinterpret_cast<void*>(&onBool));
        }
        desc = {};
        desc.popup = {kDescPopup, 65, entryCount, entryName};
        popup = panels->addControl(panel, "CustomPopupControl", &desc, "");
        if (popup) {
            setValue(popup, kCtlX, 0);
            setValue(popup, kCtlY, 75);
            // With no room for a label, the popup's hot area starts at its own X and has its full
            // width.
            setValue(popup, kCtlLabelWidth, 0);
            setPointer(popup, kCtlEventFunc, reinterpret_cast<void*>(&onPick));
        }
        desc = {};
        desc.canvas = {kDescBorder, 200, 30};
        // The border takes its size through the canvas fields of the description. It covers rows
        // 70 to 99, around the popup and the Done button.
        border = panels->addControl(panel, "BorderControl", &desc, "");
        if (border) setValue(border, kCtlY, 70);
        desc = {};
        desc.type = kDescButton;
        done = panels->addControl(panel, "ButtonControl", &desc, "Done");
        if (done) {
            setValue(done, kCtlX, 120);
            setValue(done, kCtlY, 75);
            setPointer(done, kCtlEventFunc, reinterpret_cast<void*>(&closeFromButton));
        }
        int32_t width = 220, height = 100;
        // The panel's size is passed by address, unlike the controls' attributes, which travel in
        // an LWValue.
        panels->set(panel, kPanW, &width);
        panels->set(panel, kPanH, &height);
        return panel;
    }

    // Opens the panel and returns what open gives. A script that does not parse is reported as a
    // failure, but the panel still opens. build() must have run before.
    int32_t run(const std::string& script, int32_t flags = kPanelOpenModalWithButtons) {
        std::string error;
        EXPECT_TRUE(host.setEventScript(script, &error)) << error;
        return panels->open(panel, flags);
    }

    // Works from the host's own numbers, so it holds whatever width the font gives a label. The
    // position is fixed when the script text is put together, not when the click happens.
    std::string centreOf(LWControl* control) const {
        return std::to_string(valueOf(control, kCtlX) + valueOf(control, kCtlW) / 2) + " " +
               std::to_string(valueOf(control, kCtlY) + valueOf(control, kCtlH) / 2);
    }

    // The order of these three matters: the host is built from the faults, and the service table
    // comes from the host.
    modeler::FaultInjection faults;
    modeler::PanelHost host{faults, nullptr};
    LWPanelFuncs* panels = host.panelFuncs();
    LWPanelID panel = nullptr;
    LWControl* canvas = nullptr;
    LWControl* button = nullptr;
    LWControl* check = nullptr;
    LWControl* popup = nullptr;
    LWControl* border = nullptr;
    LWControl* done = nullptr;
};

TEST_F(PanelRun, GivesControlsTheirSizeAndAnswersEveryAttribute) {
    ASSERT_NE(build(), nullptr);
    // A button is its label plus 16 pixels, a check box its label plus 26, both measured with the
    // panel font.
    EXPECT_EQ(valueOf(button, kCtlW), modeler::panelTextWidth("Clear All") + 16);
    EXPECT_EQ(valueOf(button, kCtlH), 21);
    EXPECT_EQ(valueOf(check, kCtlW), 20 + modeler::panelTextWidth("Update VNorms") + 6);
    EXPECT_EQ(valueOf(popup, kCtlW), 65);
    EXPECT_EQ(valueOf(popup, kCtlValue), -1);
    EXPECT_EQ(valueOf(popup, kCtlHotX), 0);
    EXPECT_EQ(valueOf(popup, kCtlHotW), 65);
    EXPECT_EQ(valueOf(border, kCtlW), 200);
    EXPECT_EQ(valueOf(border, kCtlH), 30);
    // A canvas's X and Y place its drawable area; W and H take in the frame.
    EXPECT_EQ(valueOf(canvas, kCtlW), 22);
    // The frame adds one pixel on each side: 20 by 42 becomes 22 by 44, while the hot area below
    // keeps the size asked for.
    EXPECT_EQ(valueOf(canvas, kCtlH), 44);
    EXPECT_EQ(valueOf(canvas, kCtlHotX), 6);
    EXPECT_EQ(valueOf(canvas, kCtlHotY), 2);
    EXPECT_EQ(valueOf(canvas, kCtlHotW), 20);
    EXPECT_EQ(valueOf(canvas, kCtlHotH), 42);
    EXPECT_EQ(pointerOf(canvas, kCtlPanel), static_cast<void*>(panel));
    EXPECT_EQ(pointerOf(canvas, kCtlPanelFuncs), static_cast<void*>(panels));
    EXPECT_EQ(pointerOf(canvas, kCtlDrawFunc), reinterpret_cast<void*>(&drawCanvas));
    EXPECT_EQ(pointerOf(button, kCtlUserData), static_cast<const void*>("clear"));
    LWValue value{};
    // The get call also fills in the type, which valueOf and pointerOf leave unread.
    check->get(check, kCtlValue, &value);
    EXPECT_EQ(value.type, kValueInt);
    button->get(button, kCtlEventFunc, &value);
    EXPECT_EQ(value.type, kValuePointer);

    int32_t x = 0, identifier = 0x51583030;
    panels->set(panel, kPanIdentifier, &identifier);
    // Reuses the identifier as a minimum width, to show that such a number is stored as given and
    // limits nothing: the width stays 220.
    panels->set(panel, kPanMinW, &identifier);
    int32_t x5 = 5;
    panels->set(panel, kPanX, &x5);
    panels->get(panel, kPanX, &x);
    EXPECT_EQ(x, 5);
    PanelSummary summary = host.panelSummaries().back();
    EXPECT_EQ(summary.identifier, 0x51583030);
    EXPECT_EQ(summary.minWidth, 0x51583030);
    EXPECT_EQ(summary.width, 220);
    EXPECT_EQ(summary.controls.size(), 6u);
    EXPECT_TRUE(host.panelFaults().empty()) << host.panelFaults().front();
}

// A click sends a press with flags 0xA0, then a release with 0x80. The point 10,10 lies on the
// canvas, yet the panel's own mouse function gets it, in panel coordinates. Clicks on the button
// and the check box go to their event functions instead, and the toggle followed by a click turns
// the box on and off again.
TEST_F(PanelRun, DeliversEventsInScriptOrderToControlsOrThePanel) {
    ASSERT_NE(build(), nullptr);
    int32_t result = run("click 10 10\n"
                         "click " + centreOf(button) + "\n"
                         "toggle \"Update VNorms\"; click " + centreOf(check) + "\n"
                         "key 4; keydown shift; keyup 0x1061; key ctrl-a\n"
                         "press 3 4; release 3 4; mouse 5 6 0x20\n"
                         "click " + centreOf(popup) + "\n"
                         "button \"Clear All\"");
    EXPECT_EQ(result, 0);  // the script ran out: as if the window was closed
    std::vector<std::string> expected = {
        "draw 3",  // painted at the opening
        "mouse 0xA0 10 10", "mouse 0x80 10 10", "button clear", "bool 1", "bool 0",
        "keydown 0x1034", "keyup 0x1034", "keydown 0x1061", "keyup 0x1061", "keydown 0x1", "keyup 0x1",
        "mouse 0xA0 3 4", "mouse 0x80 3 4", "mouse 0x20 5 6",
        // a click on the popup opens and shuts its list: nothing for the plug-in
        "button clear",
        "draw 3",  // painted as the run ends
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(host.runErrors().empty());
}

TEST_F(PanelRun, PickSetsThePopupsValueBeforeItsEventFunctionRuns) {
    ASSERT_NE(build(), nullptr);
    // The popup can be named by its title or left out, and a place for the pick may be given.
    // Entry 7 is past the three entries and is still delivered as it stands.
    run("pick \"History\" 2; pick 1 at 30 80; pick 0; pick 7");
    std::vector<std::string> picks;
    // Keeps only the lines that start with "pick"; the painting at both ends of the run is logged
    // too.
    for (const std::string& line : seen)
        if (line.rfind("pick", 0) == 0) picks.push_back(line);
    EXPECT_EQ(picks, (std::vector<std::string>{"pick 2", "pick 1", "pick 0", "pick 7"}));
    EXPECT_EQ(valueOf(popup, kCtlValue), 7);

    // Ghosted, the popup offers nothing; the host says so in a note.
    seen.clear();
    popup->draw(popup, kDrawGhost);
    run("pick \"History\" 1");
    // The value is still the 7 of the earlier run. A ghosted control leaves a note rather than an
    // error, so the script is not broken off.
    EXPECT_EQ(valueOf(popup, kCtlValue), 7);
    EXPECT_EQ(host.runNotes().size(), 1u);
    EXPECT_EQ(host.runNotes()[0].rfind("line 1:1: the popup \"History\" is ghosted", 0), 0u);
    EXPECT_TRUE(host.runErrors().empty());
}

struct OpenCase {
    int32_t flags;
    std::string script;
    int32_t result;
};

TEST_F(PanelRun, OpenGivesOneForOkOrTheirOwnCloseAndZeroOtherwise) {
    const std::vector<OpenCase> cases = {
        {kPanelOpenModalWithButtons, "ok", 1},
        {kPanelOpenModalWithButtons, "button \"OK\"", 1},
        {kPanelOpenModalWithButtons, "cancel", 0},
        {kPanelOpenModalWithButtons, "button \"Cancel\"", 0},
        {kPanelOpenModalWithButtons, "close", 0},
        {kPanelOpenModalWithButtons, "", 0},
        {kPanelOpenModalWithButtons, "button \"Done\"", 1},
        {kPanelOpenModalNoButtons, "button \"Done\"; click 1 1", 1},
        {kPanelOpenModalNoButtons, "close", 0},
        {kPanelOpenModalNoButtons, "click 1 1", 0},
    };
    for (const OpenCase& open : cases) {
        seen.clear();
        // Each case gets a new panel, destroyed at the end of the loop, so no state passes from
        // one opening to the next.
        ASSERT_NE(build(), nullptr);
        EXPECT_EQ(run(open.script, open.flags), open.result) << open.script;
        // Only one case has an event after the one that closes the panel; that event stays in the
        // queue instead of being dropped.
        EXPECT_EQ(host.pendingEvents(), open.script == "button \"Done\"; click 1 1" ? 1u : 0u);
        panels->destroy(panel);
    }
    EXPECT_TRUE(host.runErrors().empty());
    EXPECT_EQ(host.livePanels(), 0);
}

TEST_F(PanelRun, HostButtonsLieBelowThePanelAndAreClickable) {
    ASSERT_NE(build(), nullptr);
    // A snapshot without a path is kept in the host's list, where the next lines read it.
    EXPECT_EQ(run("snapshot"), 0);
    ASSERT_EQ(host.snapshots().size(), 1u);
    EXPECT_EQ(host.snapshots()[0].height, 100 + modeler::kHostButtonStrip);
    // OK is left of the middle, Cancel right of it.
    EXPECT_EQ(run("click 100 110"), 1);
    // Row 110 is below the panel's own 100 rows, so these clicks land in the host's strip. The
    // middle of the 220 pixels is 110, which puts 100 on the OK side and 120 on the Cancel side.
    EXPECT_EQ(run("click 120 110"), 0);
    EXPECT_EQ(run("snapshot", kPanelOpenModalNoButtons), 0);
    // Snapshots of successive runs add up in the list, so the second one is at index 1; without
    // host buttons there is no strip below the panel.
    EXPECT_EQ(host.snapshots()[1].height, 100);
}

TEST_F(PanelRun, AScriptThatCannotBeFollowedEndsTheRunAndDropsTheRest) {
    ASSERT_NE(build(), nullptr);
    // The ok fails because this panel has no host buttons. Unlike a panel that closes, an error
    // also discards the events still waiting, so the click at 2,2 is neither delivered nor
    // pending.
    EXPECT_EQ(run("click 1 1\nok; click 2 2", kPanelOpenModalNoButtons), 0);
    ASSERT_EQ(host.runErrors().size(), 1u);
    EXPECT_EQ(host.runErrors()[0],
              "line 2:1: the panel \"QX Test Panel\" has no host OK button (it was opened with flag word 69)");
    EXPECT_EQ(host.pendingEvents(), 0u);
    // The canvas is still painted once more as the failed run ends.
    EXPECT_EQ(seen, (std::vector<std::string>{"draw 3", "mouse 0xA0 1 1", "mouse 0x80 1 1", "draw 3"}));

    // Empties the earlier records, so that the next error is again the only one.
    host.clearRecords();
    // Labels are looked up among controls of the right kind: "Clear All" exists, but as a button.
    // The ok after it is not reached, hence 0.
    EXPECT_EQ(run("toggle \"Clear All\"; ok"), 0);
    ASSERT_EQ(host.runErrors().size(), 1u);
    EXPECT_EQ(host.runErrors()[0], "line 1:1: the panel \"QX Test Panel\" has no check box labelled \"Clear All\"");
}

TEST_F(PanelRun, SuccessiveRunsTakeTheScriptWhereTheLastStopped) {
    ASSERT_NE(build(), nullptr);
    std::string error;
    ASSERT_TRUE(host.setEventScript("click 1 1; close; click 2 2", &error));
    // Opens directly instead of through run(), which would set a script of its own. The close ends
    // this opening with the last click still waiting for the next one.
    EXPECT_EQ(panels->open(panel, kPanelOpenModalWithButtons), 0);
    EXPECT_EQ(host.pendingEvents(), 1u);
    seen.clear();
    EXPECT_EQ(panels->open(panel, kPanelOpenModalWithButtons), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"draw 3", "mouse 0xA0 2 2", "mouse 0x80 2 2", "draw 3"}));
    EXPECT_EQ(host.modalRuns(), 2);
}

TEST_F(PanelRun, GhostedControlsTakeNoClicksAndRefreshBringsThemBack) {
    ASSERT_NE(build(), nullptr);
    button->draw(button, kDrawGhost);
    run("button \"Clear All\"; click " + centreOf(button));
    // One note for the button named by label and one for the click on its place.
    EXPECT_EQ(host.runNotes().size(), 2u);
    button->draw(button, kDrawRefresh);
    seen.clear();
    run("button \"Clear All\"");
    // Index 0 holds the painting at the opening, so the first event is at 1.
    EXPECT_EQ(seen[1], "button clear");
}

TEST_F(PanelRun, FailureInjectionGivesNoPanelOrNoControl) {
    faults.panelCreateFails = true;
    EXPECT_EQ(panels->create("QX Test Panel", panels), nullptr);
    faults.panelCreateFails = false;

    // Counts from 0, so 1 stands for the button, the second control that build() adds.
    faults.controlCreateFailsAt = 1;
    ASSERT_NE(build(), nullptr);
    EXPECT_NE(canvas, nullptr);
    EXPECT_EQ(button, nullptr);  // the second addControl of the panel
    EXPECT_NE(check, nullptr);
    // The panel works without the missing button: Done was added after it and still closes the
    // panel.
    EXPECT_EQ(run("button \"Done\"", kPanelOpenModalNoButtons), 1);
    panels->destroy(panel);

    faults.controlCreateFailsAt = -1;
    faults.controlCreateAlwaysFails = true;
    ASSERT_NE(build(), nullptr);
    EXPECT_EQ(canvas, nullptr);
    EXPECT_EQ(done, nullptr);
    // A panel without a single control still opens, takes the click and closes.
    EXPECT_EQ(run("click 1 1; close"), 0);
    panels->destroy(panel);
    EXPECT_EQ(host.livePanels(), 0);
    EXPECT_TRUE(host.panelFaults().empty());
}

TEST_F(PanelRun, StaleHandlesAreRefusedNotUsed) {
    ASSERT_NE(build(), nullptr);
    // The pointers in the fixture are kept on purpose. The calls through button below read its
    // record after the panel is gone, so the host must keep the records of destroyed panels
    // readable.
    panels->destroy(panel);
    EXPECT_EQ(host.livePanels(), 0);
    panels->destroy(panel);
    EXPECT_EQ(panels->open(panel, kPanelOpenModalWithButtons), 0);
    LWValue value{};
    button->get(button, kCtlW, &value);
    button->draw(button, kDrawRefresh);
    int local = 0;
    // A local's address is a panel the host cannot know, and it gets another message than a
    // destroyed one.
    panels->close(reinterpret_cast<LWPanelID>(&local));
    EXPECT_EQ(host.panelFaults().size(), 5u);
    const std::vector<std::string> named = {
        "destroy with a destroyed panel \"QX Test Panel\"",
        "open with a destroyed panel \"QX Test Panel\"",
        "control get with a control of the destroyed panel \"QX Test Panel\"",
        "control draw with a control of the destroyed panel \"QX Test Panel\"",
        "close with a panel the host never gave out"};
    EXPECT_EQ(host.panelFaults(), named);
    // The refused open does not count as a run.
    EXPECT_EQ(host.modalRuns(), 0);
}

TEST_F(PanelRun, TheHostPlacesAPanelFirstAndTheUserMayMoveIt) {
    ASSERT_NE(build(), nullptr);
    int32_t x = 0, y = 0;
    // No position has been set so far, so the first opening puts the panel at the default place. A
    // later place event moves it, and negative coordinates are accepted.
    run("close");
    panels->get(panel, kPanX, &x);
    panels->get(panel, kPanY, &y);
    EXPECT_EQ(x, modeler::kDefaultPanelX);
    EXPECT_EQ(y, modeler::kDefaultPanelY);
    run("place 300 -20; close");
    panels->get(panel, kPanX, &x);
    panels->get(panel, kPanY, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, -20);
    // A place the plug-in set is kept at the opening.
    int32_t placed = 40;
    panels->set(panel, kPanX, &placed);
    run("close");
    panels->get(panel, kPanX, &x);
    EXPECT_EQ(x, 40);
}

TEST_F(PanelRun, HiddenControlsLeaveTheirClicksToThePanel) {
    ASSERT_NE(build(), nullptr);
    button->draw(button, kDrawHide);
    run("click " + centreOf(button) + "; button \"Clear All\"");
    // The click falls through to the panel's mouse function, whereas a ghosted button keeps it and
    // leaves a note.
    EXPECT_EQ(seen[1].rfind("mouse 0xA0", 0), 0u);
    EXPECT_EQ(host.runNotes().size(), 1u);  // hidden: the label finds it, but it takes nothing
}

TEST_F(PanelRun, ADestroyDuringTheRunEndsItWithoutAPicture) {
    ASSERT_NE(build(), nullptr);
    // Swaps the Done button's callback, so that it destroys the panel instead of closing it.
    setPointer(done, kCtlEventFunc, reinterpret_cast<void*>(&destroyFromButton));
    // The result is 0, although closing from the same button gives 1. The destroy is recorded as a
    // fault, and the click after it stays pending.
    EXPECT_EQ(run("button \"Done\"; click 1 1"), 0);
    EXPECT_EQ(host.panelFaults().size(), 1u);
    EXPECT_EQ(host.livePanels(), 0);
    EXPECT_EQ(host.pendingEvents(), 1u);
    EXPECT_EQ(host.panelPicture(panel), nullptr);
}

// Pixels a snapshot must show, painted by the host or by the plug-in.
struct Area {
    int x, y, w, h;
};

// Right and bottom edges are exclusive, and an area without width or height holds no pixel. It
// serves to prove that a colour is present as well as absent.
bool anyPixel(const Raster& picture, Area area, uint32_t pixel) {
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            if (modeler::rasterPixel(picture, x, y) == pixel) return true;
    return false;
}

// Fits the popup and the button. For a canvas the corner would be that of the drawable area while
// the size includes the frame, so the two would not belong together.
Area areaOf(LWControl* control) {
    return Area{valueOf(control, kCtlX), valueOf(control, kCtlY), valueOf(control, kCtlW), valueOf(control, kCtlH)};
}

// Binary mode keeps the bytes as they are on every platform. A file that cannot be opened gives an
// empty vector, so check the size before comparing or indexing.
std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

namespace colours = modeler::panel_colours;

TEST_F(PanelRun, SnapshotsShowTheCanvasAsItsDrawFunctionPutItThere) {
    // Made before the panel opens, so the first painting already has something to copy.
    canvasPicture = rasterServices->create(20, 42, 0);
    rasterServices->drawRGBBox(canvasPicture, 0x33, 0x66, 0x99, 0, 0, 20, 42);
    ASSERT_NE(build(), nullptr);
    run("snapshot");
    ASSERT_EQ(host.snapshots().size(), 1u);
    const Raster& picture = host.snapshots()[0];
    EXPECT_EQ(picture.width, 220);
    EXPECT_EQ(modeler::rasterPixel(picture, 6, 2), kCanvasInk);
    // The last drawable pixel: 6 + 20 - 1 is 25 and 2 + 42 - 1 is 43. The frame lies one pixel
    // further out at 26,44, and the background starts after it.
    EXPECT_EQ(modeler::rasterPixel(picture, 25, 43), kCanvasInk);
    EXPECT_EQ(modeler::rasterPixel(picture, 5, 1), colours::kCanvasFrame);
    EXPECT_EQ(modeler::rasterPixel(picture, 26, 44), colours::kCanvasFrame);
    EXPECT_EQ(modeler::rasterPixel(picture, 27, 45), colours::kBackground);
    // Asked to draw at the opening, before the snapshot and as the run ends.
    EXPECT_EQ(seen, (std::vector<std::string>{"draw 3", "draw 3", "draw 3"}));
    EXPECT_EQ(host.lastPicture().pixels, picture.pixels);
}

// A plug-in may place and size its controls anywhere in the 32-bit range; the
// host keeps what it was given, paints nothing of a control lying far outside
// the picture and stays on its feet for clicks and snapshots.
TEST_F(PanelRun, ControlsAtTheEndsOfTheCoordinateRangePaintNothingOnThePanel) {
    ASSERT_NE(build(), nullptr);
    // Five below the top of the range leaves almost no room: adding nearly any width or height to
    // it overflows 32 bits, and the sizes set below are the largest there are.
    const int32_t places[][2] = {{INT32_MAX - 5, 10}, {INT32_MIN, 10}, {10, INT32_MAX - 5}, {10, INT32_MIN}};
    for (LWControl* control : {canvas, button, check, popup, border, done}) {
        setValue(control, kCtlLabelWidth, INT32_MAX);
        setValue(control, kCtlW, INT32_MAX);
        setValue(control, kCtlH, INT32_MAX);
    }
    for (const auto& place : places) {
        SCOPED_TRACE(std::to_string(place[0]) + ", " + std::to_string(place[1]));
        for (LWControl* control : {canvas, button, check, popup, border, done}) {
            setValue(control, kCtlX, place[0]);
            setValue(control, kCtlY, place[1]);
        }
        EXPECT_EQ(valueOf(button, kCtlX), place[0]);
        EXPECT_EQ(valueOf(button, kCtlY), place[1]);
        // The hot rectangles must be answerable too.
        for (LWControl* control : {canvas, popup}) {
            // The answers are not compared; what counts is that working them out at these
            // positions does no harm.
            valueOf(control, kCtlHotX);
            valueOf(control, kCtlHotW);
        }
        seen.clear();
        run("click 15 15; snapshot; ok");
        ASSERT_FALSE(host.snapshots().empty());
        const Raster& picture = host.snapshots().back();
        EXPECT_EQ(picture.width, 220);
        // Only the panel's own 100 rows are searched, because the host paints its OK and Cancel
        // buttons in the strip below.
        EXPECT_FALSE(anyPixel(picture, Area{0, 0, picture.width, 100}, colours::kDarkEdge));
        EXPECT_FALSE(anyPixel(picture, Area{0, 0, picture.width, 100}, colours::kLightEdge));
        EXPECT_FALSE(anyPixel(picture, Area{0, 0, picture.width, 100}, colours::kCanvasFrame));
    }
    EXPECT_TRUE(host.runErrors().empty());
    EXPECT_TRUE(host.panelFaults().empty());
}

// A panel that never set its size takes it from its controls; one far out
// must not wrap the size round to a small number or past the picture limit.
TEST_F(PanelRun, APanelSizedByAControlAtTheEndOfTheRangeStaysWithinThePictureLimit) {
    panel = panels->create("QX Test Panel", panels);
    ASSERT_NE(panel, nullptr);
    LWPanControlDesc desc{};
    desc.type = kDescButton;
    button = panels->addControl(panel, "ButtonControl", &desc, "Far");
    ASSERT_NE(button, nullptr);
    // The right edge, X plus the button's width, is past the largest 32-bit number.
    setValue(button, kCtlX, INT32_MAX - 5);
    run("snapshot; ok");
    ASSERT_EQ(host.snapshots().size(), 1u);
    // The picture is cut to the limit, while the panel's width itself stays larger. A sum that
    // wrapped round would come out negative or small and fail the check below.
    EXPECT_EQ(host.snapshots()[0].width, modeler::kMaxRasterSide);
    int32_t width = 0;
    panels->get(panel, kPanW, &width);
    EXPECT_GT(width, modeler::kMaxRasterSide) << "the size wrapped round";

    // A height at the end of the range, with the host's buttons below it.
    setValue(button, kCtlX, 0);
    // Adding the button strip to this height would overflow, yet the picture must still stop at
    // the limit.
    int32_t narrow = 100, tall = INT32_MAX;
    panels->set(panel, kPanW, &narrow);
    panels->set(panel, kPanH, &tall);
    run("snapshot; ok");
    ASSERT_EQ(host.snapshots().size(), 2u);
    EXPECT_EQ(host.snapshots()[1].height, modeler::kMaxRasterSide);
    EXPECT_TRUE(host.runErrors().empty());
}

TEST_F(PanelRun, SnapshotsShowHostControlsInTheirState) {
    ASSERT_NE(build(), nullptr);
    // The square of the check box, without its label, whose pixels would confuse the search for
    // the mark.
    Area box{valueOf(check, kCtlX) + 3, valueOf(check, kCtlY) + 4, 13, 13};
    run("snapshot; toggle \"Update VNorms\"; snapshot; pick \"History\" 0; snapshot");
    ASSERT_EQ(host.snapshots().size(), 3u);
    const Raster& before = host.snapshots()[0];
    const Raster& checked = host.snapshots()[1];
    const Raster& picked = host.snapshots()[2];
    EXPECT_FALSE(anyPixel(before, box, colours::kCheckMark));
    EXPECT_TRUE(anyPixel(checked, box, colours::kCheckMark));
    EXPECT_TRUE(anyPixel(before, box, colours::kCheckFace));

    // The popup shows its title at -1 and the picked entry's text after.
    Area popupBox = areaOf(popup);
    EXPECT_TRUE(anyPixel(before, popupBox, colours::kText));
    EXPECT_TRUE(anyPixel(before, popupBox, colours::kPopupFace));
    Raster history, first;
    modeler::resizeRaster(&history, 65, 21);
    modeler::resizeRaster(&first, 65, 21);
    // Cuts the popup out of both pictures. Only the pick happened between them, so any difference
    // is the text changing from the title to the first entry.
    modeler::copyRaster(checked, popupBox.x, popupBox.y, &history, 0, 0, 65, 21);
    modeler::copyRaster(picked, popupBox.x, popupBox.y, &first, 0, 0, 65, 21);
    EXPECT_NE(history.pixels, first.pixels);

    // Ghosted, a button's label turns grey.
    Area buttonArea = areaOf(button);
    EXPECT_TRUE(anyPixel(before, buttonArea, colours::kText));
    button->draw(button, kDrawGhost);
    run("snapshot");
    const Raster& ghosted = host.snapshots().back();
    // The whole label must change colour: not one pixel of the normal text colour may remain.
    EXPECT_FALSE(anyPixel(ghosted, buttonArea, colours::kText));
    EXPECT_TRUE(anyPixel(ghosted, buttonArea, colours::kGhostText));

    // OK and Cancel are painted in the strip below panels opened with them.
    Area strip{0, 100, 220, modeler::kHostButtonStrip};
    EXPECT_TRUE(anyPixel(before, strip, colours::kText));
    EXPECT_TRUE(anyPixel(before, strip, colours::kFace));
}

TEST_F(PanelRun, SnapshotsAreTheSameBytesEveryTime) {
    ASSERT_NE(build(), nullptr);
    qxtest::ScratchFolder folder;
    std::string a = folder.file("a.png"), b = folder.file("b.png"), last = folder.file("last.png");
    // Names a file for the picture at the end of the run, without a snapshot event in the script.
    host.setRunSnapshots({last});
    // Picking 1 and then -1 brings the popup back to its title, so the panel must look in the
    // second file as it did in the first.
    run("key 4; snapshot \"" + a + "\"; pick 1; pick -1; snapshot \"" + b + "\"");
    std::vector<unsigned char> first = fileBytes(a);
    // Stops here if the file is missing or too short, since the next lines index into it.
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first[1], 'P');
    EXPECT_EQ(first[2], 'N');
    EXPECT_EQ(first, fileBytes(b));
    EXPECT_EQ(first, modeler::encodePng(host.snapshots()[0]));
    EXPECT_EQ(fileBytes(last), modeler::encodePng(host.lastPicture()));

    // A new host, the same panel and script: the same bytes.
    modeler::PanelHost other(faults, nullptr);
    LWPanelFuncs* kept = panels;
    // build() works through this member, so pointing it at the second host makes the same panel
    // there. The first host's table is put back at the end.
    panels = other.panelFuncs();
    ASSERT_NE(build(), nullptr);
    std::string error;
    ASSERT_TRUE(other.setEventScript("snapshot", &error));
    panels->open(panel, kPanelOpenModalWithButtons);
    EXPECT_EQ(modeler::encodePng(other.snapshots()[0]), first);
    // Has to come while the second host still exists; it goes out of scope at the end of the test.
    panels->destroy(panel);
    panels = kept;
}

TEST_F(PanelRun, ASnapshotThatCannotBeWrittenIsAnError) {
    ASSERT_NE(build(), nullptr);
    // Done closes the panel, so the snapshot is not tried and the bad path raises no error.
    EXPECT_EQ(run("button \"Done\"; snapshot /no/such/folder/x.png", kPanelOpenModalNoButtons), 1);
    EXPECT_TRUE(host.runErrors().empty());  // the panel closed before the snapshot
    // Removes the snapshot that the closed panel left waiting.
    host.setEventScript(modeler::PanelScript{});
    EXPECT_EQ(run("\n  snapshot /no/such/folder/x.png; ok"), 0);
    ASSERT_EQ(host.runErrors().size(), 1u);
    EXPECT_EQ(host.runErrors()[0].rfind("line 2:3: snapshot: cannot open \"/no/such/folder/x.png\"", 0), 0u)
        << host.runErrors()[0];
}

}  // namespace
