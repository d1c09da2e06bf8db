// The two scans over the working polygons' SmGr tags: the per-group summary
// the Edit Smooth Groups panel opens with, and the rewrite its OK makes.
#pragma once

#include <cstdint>

#include "smoothgroups/tags/group_state.h"
#include "smoothgroups/tags/smooth_group_tag.h"

// Summarises the working polygons; all three masks 0 when the scan fails.
// Gives the scan's code.
int32_t scanGroupMasks(GroupMasks* masks);

// Moves the groups of changedGroups to what newGroups says, on every working
// polygon; every other bit of every tag stays. Gives the scan's code.
int32_t writeGroupChanges(const SmoothGroupTag& newGroups, uint32_t changedGroups);
