// Recording confirmed assignments and recalling them onto the toggles.
#include "smoothgroups/history.h"

#include "smoothgroups/panel_controls.h"
#include "smoothgroups/group_toggle.h"

GroupCombination historyEntries[kHistorySize];
int32_t historyCount = 0;
int32_t historyCursor = -1;

void addToHistory(const SmoothGroupTag& groups) {
    int32_t found = 0;
    while (found < historyCount && !(historyEntries[found].secondaryGroups == groups.secondaryGroups &&
                                     historyEntries[found].primaryGroups == groups.primaryGroups))
        ++found;

    if (found < historyCount) {
        // A repeated assignment moves to the front with its label; the ones
        // before it keep their order.
        GroupCombination entry = historyEntries[found];
        for (int32_t i = found; i > 0; --i) historyEntries[i] = historyEntries[i - 1];
        historyEntries[0] = entry;
        return;
    }

    if (historyCount < kHistorySize) ++historyCount;
    for (int32_t i = historyCount - 1; i > 0; --i) historyEntries[i] = historyEntries[i - 1];
    GroupCombination& entry = historyEntries[0];
    entry = GroupCombination{};
    entry.secondaryGroups = groups.secondaryGroups;
    entry.primaryGroups = groups.primaryGroups;
    entry.count = 0;
    composeLabel(&entry);
}

int32_t historyCountFunction(void*) { return historyCount; }

// Every index outside the entries, -1 included, names the popup itself, so
// it shows "History" as its title while nothing is picked.
const char* historyNameFunction(void*, int32_t index) {
    if (index >= 0 && index < historyCount) return historyEntries[index].label;
    return "History";
}

void pickHistoryEntry(LWControl* control, void*) {
    if (!control) return;
    int32_t index = takePopupPick(control);
    if (index >= 0 && index < historyCount)
        showCombination(groupsOf(historyEntries[index]));
}

void stepHistory(bool older) {
    if (older) {
        if (historyCursor >= historyCount - 1) return;
        ++historyCursor;
    } else {
        if (historyCursor <= 0) return;
        --historyCursor;
    }
    showCombination(groupsOf(historyEntries[historyCursor]));
}
