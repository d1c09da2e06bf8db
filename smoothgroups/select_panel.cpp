// Building, running and evaluating the Select By Smooth Group panel.
#include "smoothgroups/select_panel.h"

#include "host/host_services.h"
#include "host/messages.h"
#include "smoothgroups/group_masks.h"
#include "smoothgroups/select_by_groups.h"

SelectPanelState selectPanel;

namespace {

// Where the panel's parts sit, in panel pixels. Controls the host sizes from
// their labels are placed by an edge: their bottom on a row's line, their
// anchor on an x.
struct SelectPanelLayout {
    int32_t topRowY = 1;  // the toggles' columns are those of toggleColumnX
    int32_t bottomRowY = 22;   // the top row's boxes end where these begin
    int32_t turnOnButtonX = 260;
    int32_t turnOffButtonX = 303;
    int32_t rowButtonsY = 63;
    int32_t optionsBottom = 90;  // "Clear Selection" (centred) and "Used" (at the left edge)
    int32_t popupWidth = 65;
    int32_t borderY = 86;        // the border frames the buttons' row
    int32_t borderHeight = 32;
    int32_t buttonsBottom = 120;
    int32_t selectLeft = 5;
    int32_t centre = 173;        // "Clear Selection" and "Select SG Combo"
    int32_t cancelRight = 342;
};
constexpr SelectPanelLayout kLayout;

void setUpToggles(const GroupCensus& census) {
    for (int32_t i = 0; i < kSelectToggleCount; ++i) {
        GroupToggle& toggle = selectPanel.toggles[i];
        toggle = GroupToggle{};
        toggle.index = i;
        uint32_t used = i < kSelectRowLength ? census.usedSmoothingGroups : census.usedDonorGroups;
        bool inUse = (used & (1u << (i % kSelectRowLength))) != 0;
        toggle.state = inUse ? kSelectToggleOff : kSelectToggleDisabled;
        toggle.initialState = toggle.state;
    }
}

// One selected polygon in polygon mode shows its own groups; a group in both
// of its masks is shown in the top row only, as exact mode would count it.
// This looks like the working-polygons rule (selectedOnly) but asks for
// exactly one selected polygon, so it stays its own test.
void presetFromSelectedPolygon() {
    const LWStateQueryFuncs* query = hostServices.stateQuery;
    if (!query || !query->mode || query->mode(0) != kSelectionModePolygons) return;
    if (foregroundPolygonCount(kCountSelected) != 1) return;

    GroupMasks masks;
    scanGroupMasks(&masks);
    uint32_t S = masks.anySmoothing;
    uint32_t P = masks.anyDonor & ~S;
    for (int32_t i = 0; i < kSelectRowLength; ++i) {
        uint32_t bit = 1u << i;
        if (S & bit) selectPanel.toggles[i].state = kSelectToggleOn;
        if (P & bit) selectPanel.toggles[kSelectRowLength + i].state = kSelectToggleOn;
    }
}

void createToggles(LWPanelID panel) {
    for (int32_t i = 0; i < kSelectToggleCount; ++i) {
        GroupToggle* toggle = &selectPanel.toggles[i];
        int32_t column = i % kSelectRowLength;
        int32_t y = i < kSelectRowLength ? kLayout.topRowY : kLayout.bottomRowY;
        createGroupToggle(toggle, panel, toggleColumnX(column), y, kSelectToggleSize, kSelectToggleSize,
                          copySelectToggle);
        drawSelectToggle(toggle);
    }
}

// The row buttons are canvases like the toggles; the draw function gets the
// button's number.
void createRowButton(LWPanelID panel, int32_t number, int32_t x, int32_t y, int32_t turnsOn) {
    RowFillButton& button = selectPanel.rowButtons[number];
    createCanvasBox(&button, panel, x, y, kRowButtonWidth, kRowButtonHeight, number, copyRowFillButton);
    button.turnsOn = turnsOn;
    drawRowFillButton(&button);
}

// Gives the "Clear Selection" box, the only control read back after the run.
LWControl* createControls(const LWPanelFuncs* panels, LWPanelID panel, bool anyGroupInUse) {
    createToggles(panel);
    createRowButton(panel, 0, kLayout.turnOnButtonX, kLayout.rowButtonsY, 1);
    createRowButton(panel, 1, kLayout.turnOffButtonX, kLayout.rowButtonsY, 0);

    LWControl* clearSelection =
        addControlAt(panels, panel, "BoolControl", kindDescription(kDescBool), "Clear Selection",
                     ControlAnchor::Centre, kLayout.centre, kLayout.optionsBottom);

    LWPanControlDesc popup = popupDescription(kLayout.popupWidth, usedListCount, usedListName);
    if (LWControl* control = addControlAt(panels, panel, "CustomPopupControl", popup, "", ControlAnchor::Left, 0,
                                          kLayout.optionsBottom)) {
        setControlInt(control, kCtlLabelWidth, 0);
        setControlInt(control, kCtlValue, -1);
        setControlPointer(control, kCtlUserData, &selectPanel.used);
        setControlPointer(control, kCtlEventFunc, reinterpret_cast<void*>(&pickSelectUsedEntry));
    }

    LWPanControlDesc border = {};
    border.canvas.type = kDescBorder;
    border.canvas.width = kSelectPanelWidth;
    border.canvas.height = kLayout.borderHeight;
    if (LWControl* control = panels->addControl(panel, "BorderControl", &border, ""))
        placeControl(control, 0, kLayout.borderY);

    LWPanControlDesc button = kindDescription(kDescButton);
    if (LWControl* control = addControlAt(panels, panel, "ButtonControl", button, "Select", ControlAnchor::Left,
                                          kLayout.selectLeft, kLayout.buttonsBottom)) {
        // With no group in use any-group mode could select nothing.
        if (anyGroupInUse)
            setEventFunction(control, pressSelect);
        else if (control->draw)
            control->draw(control, kDrawGhost);
    }
    if (LWControl* control = addControlAt(panels, panel, "ButtonControl", button, "Select SG Combo",
                                          ControlAnchor::Centre, kLayout.centre, kLayout.buttonsBottom))
        setEventFunction(control, pressSelectCombo);
    if (LWControl* control = addControlAt(panels, panel, "ButtonControl", button, "Cancel", ControlAnchor::Right,
                                          kLayout.cancelRight, kLayout.buttonsBottom))
        setEventFunction(control, pressCancel);
    return clearSelection;
}

// The selection passes run after the modal run, while the command's edit is
// still open, so a dropped edit takes all of them back.
int32_t runChosenSelection(LWControl* clearSelection) {
    if (clearSelection) selectPanel.memory.clearSelection = controlInt(clearSelection, kCtlValue);
    SmoothGroupTag wanted = collectWantedGroups();
    if (wanted.smoothingGroups == 0 && wanted.donorGroups == 0 && selectPanel.result == kPanelResultSelect) return 0;
    if (selectPanel.memory.clearSelection) deselectAllPolygons();
    selectPolygonsByGroups(wanted, selectPanel.result == kPanelResultCombo);
    return 1;
}

void releasePanelResources() {
    releaseGroupToggles(selectPanel.toggles, kSelectToggleCount);
    for (RowFillButton& button : selectPanel.rowButtons) releaseCanvasBox(&button);
    releaseUsedList(&selectPanel.used);
}

}  // namespace

int32_t runSelectPanel() {
    GroupCensus census = collectGroupCensus();
    // A panel offering only the groups counted before memory ran out would
    // pass for one of an object without the others.
    if (census.outOfMemory) {
        showMessage(kMessageError, QX_MSG_NO_MEMORY_FOR_GROUPS, nullptr);
        return 0;
    }

    const LWPanelFuncs* panels = hostServices.panelFuncs;
    LWPanelID panel = hasPanelServices(panels) ? panels->create(kSelectPanelTitle, hostServices.panelFuncs) : nullptr;
    if (!panel) {
        releaseCombinationList(&census.combinations);
        return 0;
    }

    if (!buildUsedList(&selectPanel.used, &census.combinations)) {
        showMessage(kMessageError, QX_MSG_NO_MEMORY_FOR_GROUPS, nullptr);
        panels->destroy(panel);
        releasePanelResources();
        return 0;
    }
    releaseCombinationList(&census.combinations);
    setUpToggles(census);
    presetFromSelectedPolygon();

    setPanelInputFunctions(panels, panel,
                           {selectPanelMouseButton, ignorePanelMouseMove, selectPanelKeyPress, selectPanelKeyRelease});

    bool anyGroupInUse = (census.usedSmoothingGroups | census.usedDonorGroups) != 0;
    LWControl* clearSelection = createControls(panels, panel, anyGroupInUse);

    if (clearSelection) setControlInt(clearSelection, kCtlValue, selectPanel.memory.clearSelection);
    PanelFrame frame = {kSelectPanelIdentifier, kSelectPanelWidth, kSelectPanelHeight, true};
    bool placesItself = placePanel(panels, panel, frame, &selectPanel.memory.placement);

    selectPanel.result = kPanelResultNone;
    int32_t accepted = panels->open(panel, kPanelOpenModalNoButtons);
    int32_t result = 0;
    if (accepted != 0 && selectPanel.result != kPanelResultNone) result = runChosenSelection(clearSelection);

    if (!placesItself) rememberPanelPlace(panels, panel, &selectPanel.memory.placement);

    panels->destroy(panel);
    releasePanelResources();
    return result;
}
