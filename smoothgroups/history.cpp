// Recording confirmed assignments and recalling them onto the toggles.
#include "smoothgroups/history.h"

#include "smoothgroups/panel_controls.h"
#include "smoothgroups/group_toggle.h"

AssignmentHistory history;

void addToHistory(const SmoothGroupTag& groups) {
    int32_t found = 0;
    while (found < history.count && !(history.entries[found].smoothingGroups == groups.smoothingGroups &&
                                     history.entries[found].donorGroups == groups.donorGroups))
        ++found;

    if (found < history.count) {
        // A repeated assignment moves to the front with its label; the ones
        // before it keep their order.
        GroupCombination entry = history.entries[found];
        for (int32_t i = found; i > 0; --i) history.entries[i] = history.entries[i - 1];
        history.entries[0] = entry;
        return;
    }

    if (history.count < kHistorySize) ++history.count;
    for (int32_t i = history.count - 1; i > 0; --i) history.entries[i] = history.entries[i - 1];
    GroupCombination& entry = history.entries[0];
    entry = GroupCombination{};
    entry.smoothingGroups = groups.smoothingGroups;
    entry.donorGroups = groups.donorGroups;
    entry.count = 0;
    composeLabel(&entry);
}

int32_t historyCountFunction(void*) { return history.count; }

// Every index outside the entries, -1 included, names the popup itself, so
// it shows "History" as its title while nothing is picked.
const char* historyNameFunction(void*, int32_t index) {
    if (index >= 0 && index < history.count) return history.entries[index].label;
    return "History";
}

void pickHistoryEntry(LWControl* control, void*) {
    if (!control) return;
    int32_t index = takePopupPick(control);
    if (index >= 0 && index < history.count)
        showCombination(groupsOf(history.entries[index]));
}

void stepHistory(bool older) {
    if (older) {
        if (history.cursor >= history.count - 1) return;
        ++history.cursor;
    } else {
        if (history.cursor <= 0) return;
        --history.cursor;
    }
    showCombination(groupsOf(history.entries[history.cursor]));
}
