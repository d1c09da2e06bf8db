// The assignments the user confirmed on the Edit Smooth Groups panel, most
// recent first, for the "History" popup and the two stepping keys. Lives as
// long as the library stays loaded.
#pragma once

#include <cstdint>

#include "host/lw_panel.h"
#include "smoothgroups/group_combination.h"
#include "smoothgroups/tags/smooth_group_tag.h"

constexpr int32_t kHistorySize = 16;

struct AssignmentHistory {
    GroupCombination entries[kHistorySize];  // entry 0 the most recent; counts 0
    int32_t count = 0;                       // entries in use, 0 to 16
    int32_t cursor = -1;                     // entry last shown by stepping, -1 for none
};

extern AssignmentHistory history;

void addToHistory(const SmoothGroupTag& groups);

// The popup's count, name and event functions.
int32_t historyCountFunction(void* userData);
const char* historyNameFunction(void* userData, int32_t index);
void pickHistoryEntry(LWControl* control, void* userData);

void stepHistory(bool older);
