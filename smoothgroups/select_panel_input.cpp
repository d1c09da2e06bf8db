// What the Select By Smooth Group panel does with the mouse, the keyboard,
// the "Used" popup and its three buttons while it is open.
#include "host/host_services.h"
#include "smoothgroups/select_panel.h"

namespace {

bool isLeftPress(int32_t flags) { return (flags & kMouseDown) && (flags & kMouseLeft); }

bool contains(int32_t x, int32_t y, int32_t boxX, int32_t boxY, int32_t boxW, int32_t boxH) {
    return x >= boxX && y >= boxY && x < boxX + boxW && y < boxY + boxH;
}

// Off becomes on and on becomes off; a disabled toggle stays as it is.
void flipSelectToggle(GroupToggle* toggle) {
    if (toggle->state == kSelectToggleOff)
        setSelectToggleState(toggle, kSelectToggleOn);
    else if (toggle->state == kSelectToggleOn)
        setSelectToggleState(toggle, kSelectToggleOff);
}

void fillRow(bool bottomRow, int32_t target) {
    int32_t first = bottomRow ? kSelectRowLength : 0;
    for (int32_t i = first; i < first + kSelectRowLength; ++i) {
        GroupToggle* toggle = &selectPanel.toggles[i];
        if (toggle->state != kSelectToggleDisabled) setSelectToggleState(toggle, target);
    }
}

void closeFromControl(LWControl* control) {
    if (!control) return;
    LWPanelFuncs* panels = static_cast<LWPanelFuncs*>(controlPointer(control, kCtlPanelFuncs));
    LWPanelID panel = panelOf(control);
    if (panels && panels->close && panel) panels->close(panel);
}

void leaveWith(LWControl* control, int32_t result) {
    selectPanel.result = result;
    closeFromControl(control);
}

}  // namespace

int32_t selectPanelMouseButton(LWPanelID, void*, int32_t flags, int32_t x, int32_t y) {
    for (GroupToggle& toggle : selectPanel.toggles) {
        if (toggle.state == kSelectToggleDisabled) continue;
        // The rows and neighbours share edges; the first toggle in index
        // order owns a shared edge.
        if (!contains(x, y, toggle.x, toggle.y, toggle.w, toggle.h)) continue;
        if (isLeftPress(flags)) flipSelectToggle(&toggle);
        break;
    }

    for (const RowFillButton& button : selectPanel.rowButtons) {
        if (!contains(x, y, button.x, button.y, button.w, button.h)) continue;
        if (isLeftPress(flags)) {
            bool rightHalf = x > button.x + kRowButtonLeftHalfEnd;
            fillRow(rightHalf, button.turnsOn ? kSelectToggleOn : kSelectToggleOff);
        }
        return 1;
    }
    return 0;
}

void selectPanelKeyPress(LWPanelID, void*, uint32_t key) {
    if (noteHeldKey(key, 1, &selectPanel.memory.heldKeys)) return;
    uint32_t code = keyCode(key);
    bool highBank = selectPanel.memory.heldKeys.highBank != 0;
    if (code >= kKeyDigit0 && code <= kKeyDigit9) {
        int32_t group = groupOfDigit(code, highBank);
        if (group == 0) return;
        int32_t index = group - 1 + (selectPanel.memory.heldKeys.lowerPart ? kSelectRowLength : 0);
        flipSelectToggle(&selectPanel.toggles[index]);
    } else if (code == kKeyAllOn && highBank) {
        for (GroupToggle& toggle : selectPanel.toggles)
            if (toggle.state == kSelectToggleOff) setSelectToggleState(&toggle, kSelectToggleOn);
    } else if (code == kKeyInvertAll && highBank) {
        for (GroupToggle& toggle : selectPanel.toggles) flipSelectToggle(&toggle);
    }
}

void selectPanelKeyRelease(LWPanelID, void*, uint32_t key) { noteHeldKey(key, 0, &selectPanel.memory.heldKeys); }

// Looks like the Edit panel's pickUsedEntry, but it is not the same thing:
// this panel shows a pick in two rows of on/off toggles and leaves the
// disabled ones alone, where the Edit panel shows it as group states.
void pickSelectUsedEntry(LWControl* control, void* userData) {
    if (!control) return;
    UsedList* used = userData ? static_cast<UsedList*>(userData) : &selectPanel.used;
    int32_t index = takePopupPick(control);
    if (used->isEmpty || !used->items || index < 0 || index >= used->count) return;

    const GroupCombination& picked = used->items[index];
    for (int32_t i = 0; i < kSelectToggleCount; ++i) {
        GroupToggle* toggle = &selectPanel.toggles[i];
        if (toggle->state == kSelectToggleDisabled) continue;
        uint32_t mask = i < kSelectRowLength ? picked.smoothingGroups : picked.donorGroups;
        uint32_t bit = 1u << (i % kSelectRowLength);
        setSelectToggleState(toggle, (mask & bit) ? kSelectToggleOn : kSelectToggleOff);
    }
}

void pressSelect(LWControl* control, void*) { leaveWith(control, kPanelResultSelect); }
void pressSelectCombo(LWControl* control, void*) { leaveWith(control, kPanelResultCombo); }
void pressCancel(LWControl* control, void*) { leaveWith(control, kPanelResultNone); }

SmoothGroupTag collectWantedGroups() {
    SmoothGroupTag wanted;
    for (int32_t i = 0; i < kSelectRowLength; ++i) {
        uint32_t bit = 1u << i;
        if (selectPanel.toggles[i].state == kSelectToggleOn) wanted.smoothingGroups |= bit;
        if (selectPanel.toggles[kSelectRowLength + i].state == kSelectToggleOn) wanted.donorGroups |= bit;
    }
    return wanted;
}
