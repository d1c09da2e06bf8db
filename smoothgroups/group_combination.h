// A mask pair with its polygon count and the label the "History" and "Used"
// popups show for it.
#pragma once

#include <cstdint>

#include "smoothgroups/tags/smooth_group_tag.h"

constexpr int32_t kLabelSize = 96;

struct GroupCombination {
    uint32_t smoothingGroups = 0;
    uint32_t donorGroups = 0;
    int32_t count = 0;
    char label[kLabelSize] = {};
};

inline SmoothGroupTag groupsOf(const GroupCombination& combination) {
    return {combination.donorGroups, combination.smoothingGroups};
}

// "smoothing :: donor", each as its groups 1 to 16 or "(none)", then the
// count when it is not 0.
void composeLabel(GroupCombination* combination);
