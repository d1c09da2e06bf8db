// Building, running and evaluating the Edit Smooth Groups panel.
#include "smoothgroups/edit_panel.h"

#include "host/host_services.h"
#include "smoothgroups/group_masks.h"
#include "smoothgroups/group_toggle.h"
#include "smoothgroups/history.h"
#include "smoothgroups/tags/group_state.h"

EditPanelState editPanel;

namespace {

// Where the panel's parts sit, in panel pixels. The controls along the bottom
// edge are sized by the host from their labels and placed by an edge: their
// bottom on the panel's bottom, their anchor on an x.
struct EditPanelLayout {
    int32_t togglesY = 1;  // the toggles' columns are those of toggleColumnX
    int32_t clearAllCentre = 189;
    int32_t popupWidth = 65;  // "History" at the left edge, "Used" right after it
};
constexpr EditPanelLayout kLayout;

void createToggles(LWPanelID panel) {
    for (int32_t i = 0; i < kEditToggleCount; ++i) {
        GroupToggle* toggle = &editPanel.toggles[i];
        createGroupToggle(toggle, panel, toggleColumnX(i), kLayout.togglesY, kEditToggleWidth, kEditToggleHeight,
                          copyGroupToggle);
        drawGroupToggle(toggle);
    }
}

// The row along the bottom edge; gives the "Update VNorms" box, the only
// control read back after the run.
LWControl* createControls(const LWPanelFuncs* panels, LWPanelID panel) {
    createToggles(panel);

    if (LWControl* control = addControlAt(panels, panel, "ButtonControl", kindDescription(kDescButton), "Clear All",
                                          ControlAnchor::Centre, kLayout.clearAllCentre, kEditPanelHeight))
        setEventFunction(control, clearAllToggles);

    LWControl* updateNormals = addControlAt(panels, panel, "BoolControl", kindDescription(kDescBool),
                                            "Update VNorms", ControlAnchor::Right, kEditPanelWidth, kEditPanelHeight);

    LWPanControlDesc historyPopup = popupDescription(kLayout.popupWidth, historyCountFunction, historyNameFunction);
    if (LWControl* control = addControlAt(panels, panel, "CustomPopupControl", historyPopup, "", ControlAnchor::Left, 0,
                                          kEditPanelHeight)) {
        setEventFunction(control, pickHistoryEntry);
        setControlInt(control, kCtlLabelWidth, 0);
        if (history.count == 0) {
            if (control->draw) control->draw(control, kDrawGhost);
        } else {
            setControlInt(control, kCtlValue, -1);
        }
    }

    LWPanControlDesc used = popupDescription(kLayout.popupWidth, usedListCount, usedListName);
    if (LWControl* control = addControlAt(panels, panel, "CustomPopupControl", used, "", ControlAnchor::Left,
                                          kLayout.popupWidth, kEditPanelHeight)) {
        setControlPointer(control, kCtlUserData, &editPanel.used);
        setControlPointer(control, kCtlEventFunc, reinterpret_cast<void*>(&pickUsedEntry));
        setControlInt(control, kCtlLabelWidth, 0);
        setControlInt(control, kCtlValue, -1);
    }
    return updateNormals;
}

// OK with "Update VNorms" on. The command's own edit has changed nothing
// yet, so it is given up, and the tag change and the normal update run in
// edits of their own inside one undo group: a single undo takes back both.
int32_t writeWithNormalUpdate(const ToggleChanges& changes, NormalUpdate updateNormals) {
    LWModCommand* command = hostServices.command;
    endMeshEdit(kEditDrop);
    if (command && command->undoGroupBegin) command->undoGroupBegin();
    int32_t result = 0;
    if (beginMeshEdit(kMeshEditTags)) {
        writeGroupChanges(changes.newGroups, changes.changedGroups);
        endMeshEdit(kEditKeep);
        if (beginMeshEdit(kMeshEditTags)) {
            updateNormals();
            // When the update stopped early it wrote nothing and left its edit
            // open; closing it here keeps every edit of this OK inside the group.
            endMeshEdit(kEditKeep);
        }
        result = 1;
    }
    if (command && command->undoGroupEnd) command->undoGroupEnd();
    return result;
}

int32_t evaluateOk(LWControl* updateNormalsBox, NormalUpdate updateNormals) {
    if (updateNormalsBox) editPanel.memory.updateNormals = controlInt(updateNormalsBox, kCtlValue);

    ToggleChanges changes = collectToggleChanges();
    if (changes.changedGroups == 0) return 0;

    // Groups the user left mixed differ from polygon to polygon, so no one
    // assignment of them can be recalled.
    addToHistory({changes.newGroups.donorGroups & ~changes.untouchedMixed,
                  changes.newGroups.smoothingGroups & ~changes.untouchedMixed});

    if (editPanel.memory.updateNormals && updateNormals) return writeWithNormalUpdate(changes, updateNormals);
    writeGroupChanges(changes.newGroups, changes.changedGroups);
    return 1;
}

void releasePanelResources() {
    releaseGroupToggles(editPanel.toggles, kEditToggleCount);
    releaseUsedList(&editPanel.used);
}

}  // namespace

ToggleChanges collectToggleChanges() {
    ToggleChanges changes;
    for (int32_t i = 0; i < kEditToggleCount; ++i) {
        const GroupToggle& toggle = editPanel.toggles[i];
        uint32_t bit = 1u << i;
        if (toggle.state != toggle.initialState)
            changes.changedGroups |= bit;
        else if (isMixedGroupState(toggle.state))
            changes.untouchedMixed |= bit;
        if (toggle.state & kGroupSmoothing)
            changes.newGroups.smoothingGroups |= bit;
        else if (toggle.state & kGroupDonor)
            changes.newGroups.donorGroups |= bit;
    }
    return changes;
}

int32_t editPanelMouseButton(LWPanelID, void*, int32_t flags, int32_t x, int32_t y) {
    ToggleClick click = clickGroupToggles(flags, x, y);
    if (click.changed) history.cursor = -1;
    return click.hit ? 1 : 0;
}

void editPanelKeyPress(LWPanelID, void*, uint32_t key) {
    if (noteHeldKey(key, 1, &editPanel.memory.heldKeys)) return;
    uint32_t code = keyCode(key);
    if (code == kKeyHistoryOlder || code == kKeyHistoryNewer) {
        stepHistory(code == kKeyHistoryOlder);
        return;
    }
    if (code < kKeyDigit0 || code > kKeyDigit9) return;

    int32_t group = groupOfDigit(code, editPanel.memory.heldKeys.highBank != 0);
    if (group == 0) return;

    if (flipGroupToggle(&editPanel.toggles[group - 1], editPanel.memory.heldKeys.lowerPart != 0)) history.cursor = -1;
}

void editPanelKeyRelease(LWPanelID, void*, uint32_t key) { noteHeldKey(key, 0, &editPanel.memory.heldKeys); }

void pickUsedEntry(LWControl* control, void* userData) {
    if (!control) return;
    UsedList* used = userData ? static_cast<UsedList*>(userData) : &editPanel.used;
    int32_t index = takePopupPick(control);
    if (used->isEmpty || index < 0 || index >= used->count) return;
    showCombination(groupsOf(used->items[index]));
}

int32_t runEditPanel(NormalUpdate updateNormals) {
    GroupMasks masks;
    scanGroupMasks(&masks);

    const LWPanelFuncs* panels = hostServices.panelFuncs;
    if (!hasPanelServices(panels)) return 0;
    LWPanelID panel = panels->create(kEditPanelTitle, hostServices.panelFuncs);
    if (!panel) return 0;

    releaseUsedList(&editPanel.used);
    editPanel.used.needsRefresh = true;

    for (int32_t i = 0; i < kEditToggleCount; ++i) {
        GroupToggle& toggle = editPanel.toggles[i];
        toggle = GroupToggle{};
        toggle.index = i;
        toggle.state = groupStateOf(masks, i);
        toggle.initialState = toggle.state;
    }

    setPanelInputFunctions(panels, panel,
                           {editPanelMouseButton, ignorePanelMouseMove, editPanelKeyPress, editPanelKeyRelease});

    LWControl* updateNormalsBox = createControls(panels, panel);

    if (updateNormalsBox) setControlInt(updateNormalsBox, kCtlValue, editPanel.memory.updateNormals);
    PanelFrame frame = {kEditPanelIdentifier, kEditPanelWidth, kEditPanelHeight, false};
    bool placesItself = placePanel(panels, panel, frame, &editPanel.memory.placement);

    history.cursor = -1;
    int32_t accepted = panels->open(panel, kPanelOpenModalWithButtons);
    int32_t result = accepted == 1 ? evaluateOk(updateNormalsBox, updateNormals) : 0;

    if (!placesItself) rememberPanelPlace(panels, panel, &editPanel.memory.placement);

    panels->destroy(panel);
    releasePanelResources();
    return result;
}
