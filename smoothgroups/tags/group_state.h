// The summary of one group over the working polygons, as the Edit Smooth
// Groups panel's toggles show it, and the masks it is read from.
#pragma once

#include <cstdint>

// A set of three bits: some working polygon lacks the group, has it among its
// smoothing groups, has it among its donor groups. One bit alone means the
// working polygons agree; several bits (a mixed state) that they differ.
// The user sets only Off, Smoothing and Donor; a mixed state lasts until
// the user touches the group. Off also stands for a scan that saw nothing.
constexpr int32_t kGroupOff = 0;
constexpr int32_t kGroupLacking = 1;
constexpr int32_t kGroupSmoothing = 2;
constexpr int32_t kGroupLackingOrSmoothing = 3;
constexpr int32_t kGroupDonor = 4;
constexpr int32_t kGroupLackingOrDonor = 5;
constexpr int32_t kGroupSmoothingOrDonor = 6;
constexpr int32_t kGroupEveryKind = 7;

inline bool isMixedGroupState(int32_t state) { return (state & (state - 1)) != 0; }

// The ORs over the working polygons' tags; a polygon without a valid tag
// lacks every group.
struct GroupMasks {
    uint32_t anySmoothing = 0;
    uint32_t anyDonor = 0;
    uint32_t anyLacking = 0;
};

// The state of group index (0-based) from the masks; kGroupOff outside 0 to 31.
int32_t groupStateOf(const GroupMasks& masks, int32_t index);
