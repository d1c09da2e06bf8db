// Building, running and evaluating the Select By Smooth Group panel.
#include "smoothgroups/select_panel.h"

#include "host/host_services.h"
#include "smoothgroups/select_by_groups.h"
#include "smoothgroups/smooth_group_tag.h"

GroupToggle selectToggles[kSelectToggleCount];
RowFillButton rowFillButtons[kRowButtonCount];
int32_t panelResult = kPanelResultNone;
SelectPanelMemory selectPanelMemory;
UsedList selectUsedList;

namespace {

constexpr const char* kSelectPanelTitle = "QX Select By Smooth Group...";
constexpr int32_t kPopupWidth = 65;
// The row of "Clear Selection" and "Used" ends at this line, the buttons'
// row at the next; the border frames the buttons' row.
constexpr int32_t kOptionsBottom = 90;
constexpr int32_t kButtonsBottom = 120;
constexpr int32_t kPanelCentre = 173;

void setUpToggles(const GroupCensus& census) {
    for (int32_t i = 0; i < kSelectToggleCount; ++i) {
        GroupToggle& toggle = selectToggles[i];
        toggle = GroupToggle{};
        toggle.index = i;
        uint32_t used = i < kSelectRowLength ? census.usedSecondaryGroups : census.usedPrimaryGroups;
        bool inUse = (used & (1u << (i % kSelectRowLength))) != 0;
        toggle.state = inUse ? kSelectToggleOff : kSelectToggleDisabled;
        toggle.initialState = toggle.state;
    }
}

// One selected polygon in polygon mode shows its own groups; a group in both
// of its masks is shown in the top row only, as exact mode would count it.
void presetFromSelectedPolygon() {
    const LWStateQueryFuncs* query = hostServices.stateQuery;
    if (!query || !query->mode || query->mode(0) != kSelectionModePolygons) return;
    if (foregroundPolygonCount(kCountSelected) != 1) return;

    GroupMasks masks;
    scanGroupMasks(&masks);
    uint32_t S = masks.anySecondary;
    uint32_t P = masks.anyPrimary & ~S;
    for (int32_t i = 0; i < kSelectRowLength; ++i) {
        uint32_t bit = 1u << i;
        if (S & bit) selectToggles[i].state = kSelectToggleOn;
        if (P & bit) selectToggles[kSelectRowLength + i].state = kSelectToggleOn;
    }
}

void createToggles(LWPanelID panel) {
    for (int32_t i = 0; i < kSelectToggleCount; ++i) {
        GroupToggle* toggle = &selectToggles[i];
        int32_t column = i % kSelectRowLength;
        int32_t y = i < kSelectRowLength ? 1 : 22;
        createGroupToggle(toggle, panel, 5 + 21 * column, y, kSelectToggleSize, kSelectToggleSize,
                          copySelectToggle);
        drawSelectToggle(toggle);
    }
}

// The row buttons are canvases made just like the toggles, so the toggles'
// creation is borrowed with the button's number as the control's user data.
void createRowButton(LWPanelID panel, int32_t number, int32_t x, int32_t y, int32_t turnsOn) {
    GroupToggle canvas;
    canvas.index = number;
    createGroupToggle(&canvas, panel, x, y, kRowButtonWidth, kRowButtonHeight, copyRowFillButton);
    RowFillButton& button = rowFillButtons[number];
    button.x = canvas.x;
    button.y = canvas.y;
    button.w = canvas.w;
    button.h = canvas.h;
    button.control = canvas.control;
    button.raster = canvas.raster;
    button.turnsOn = turnsOn;
    drawRowFillButton(&button);
}

// Gives the "Clear Selection" box, the only control read back after the run.
LWControl* createControls(const LWPanelFuncs* panels, LWPanelID panel, bool anyGroupInUse) {
    createToggles(panel);
    createRowButton(panel, 0, 260, 63, 1);
    createRowButton(panel, 1, 303, 63, 0);

    LWControl* clearSelection = addControlAt(panels, panel, "BoolControl", kindDescription(kDescBool),
                                             "Clear Selection", ControlAnchor::Centre, kPanelCentre, kOptionsBottom);

    LWPanControlDesc popup = popupDescription(kPopupWidth, usedListCount, usedListName);
    if (LWControl* control = addControlAt(panels, panel, "CustomPopupControl", popup, "", ControlAnchor::Left, 0,
                                          kOptionsBottom)) {
        setControlInt(control, kCtlLabelWidth, 0);
        setControlInt(control, kCtlValue, -1);
        setControlPointer(control, kCtlUserData, &selectUsedList);
        setControlPointer(control, kCtlEventFunc, reinterpret_cast<void*>(&pickSelectUsedEntry));
    }

    LWPanControlDesc border = {};
    border.canvas.type = kDescBorder;
    border.canvas.width = kSelectPanelWidth;
    border.canvas.height = 32;
    if (LWControl* control = panels->addControl(panel, "BorderControl", &border, "")) placeControl(control, 0, 86);

    LWPanControlDesc button = kindDescription(kDescButton);
    if (LWControl* control = addControlAt(panels, panel, "ButtonControl", button, "Select", ControlAnchor::Left, 5,
                                          kButtonsBottom)) {
        // With no group in use any-group mode could select nothing.
        if (anyGroupInUse)
            setEventFunction(control, pressSelect);
        else if (control->draw)
            control->draw(control, kDrawGhost);
    }
    if (LWControl* control = addControlAt(panels, panel, "ButtonControl", button, "Select SG Combo",
                                          ControlAnchor::Centre, kPanelCentre, kButtonsBottom))
        setEventFunction(control, pressSelectCombo);
    if (LWControl* control = addControlAt(panels, panel, "ButtonControl", button, "Cancel", ControlAnchor::Right, 342,
                                          kButtonsBottom))
        setEventFunction(control, pressCancel);
    return clearSelection;
}

// The selection passes run after the modal run, while the command's edit is
// still open, so a dropped edit takes all of them back.
int32_t runChosenSelection(LWControl* clearSelection) {
    if (clearSelection) selectPanelMemory.clearSelection = controlInt(clearSelection, kCtlValue);
    WantedGroups wanted = collectWantedGroups();
    if (wanted.secondaryGroups == 0 && wanted.primaryGroups == 0 && panelResult == kPanelResultSelect) return 0;
    if (selectPanelMemory.clearSelection) deselectAllPolygons();
    selectPolygonsByGroups(wanted.secondaryGroups, wanted.primaryGroups, panelResult == kPanelResultCombo);
    return 1;
}

void releasePanelResources() {
    releaseGroupToggles(selectToggles, kSelectToggleCount);
    for (RowFillButton& button : rowFillButtons) {
        releaseRaster(&button.raster);
        button.control = nullptr;
    }
    releaseUsedList(&selectUsedList);
}

}  // namespace

int32_t runSelectPanel() {
    GroupCensus census = collectGroupCensus();

    const LWPanelFuncs* panels = hostServices.panelFuncs;
    LWPanelID panel = hasPanelServices(panels) ? panels->create(kSelectPanelTitle, hostServices.panelFuncs) : nullptr;
    if (!panel) {
        releaseCombinationList(&census.combinations);
        return 0;
    }

    buildUsedList(&selectUsedList, &census.combinations);
    releaseCombinationList(&census.combinations);
    setUpToggles(census);
    presetFromSelectedPolygon();

    setPanelInputFunctions(panels, panel,
                           {selectPanelMouseButton, ignorePanelMouseMove, selectPanelKeyPress, selectPanelKeyRelease});

    bool anyGroupInUse = (census.usedSecondaryGroups | census.usedPrimaryGroups) != 0;
    LWControl* clearSelection = createControls(panels, panel, anyGroupInUse);

    if (clearSelection) setControlInt(clearSelection, kCtlValue, selectPanelMemory.clearSelection);
    PanelFrame frame = {kSelectPanelIdentifier, kSelectPanelWidth, kSelectPanelHeight, true};
    bool placesItself = placePanel(panels, panel, frame, &selectPanelMemory.placement);

    panelResult = kPanelResultNone;
    int32_t accepted = panels->open(panel, kPanelOpenModalNoButtons);
    int32_t result = 0;
    if (accepted != 0 && panelResult != kPanelResultNone) result = runChosenSelection(clearSelection);

    if (!placesItself) rememberPanelPlace(panels, panel, &selectPanelMemory.placement);

    panels->destroy(panel);
    releasePanelResources();
    return result;
}
