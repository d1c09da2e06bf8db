/*
 * Builds a group's three-bit state by testing its bit in each mask; index 1 tests value 2.
 */
#include "smoothgroups/tags/group_state.h"

int32_t groupStateOf(const GroupMasks& masks, int32_t index) {
    if (index < 0 || index > 31) return kGroupOff;
    uint32_t bit = 1u << index;
    return ((masks.anyLacking & bit) ? kGroupLacking : 0) + ((masks.anySmoothing & bit) ? kGroupSmoothing : 0) +
           ((masks.anyDonor & bit) ? kGroupDonor : 0);
}
