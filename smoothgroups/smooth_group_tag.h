// The SmGr polygon tag: its text, its two group masks and the records built from them.
#pragma once

#include <cstdint>

struct SmoothGroupTag {
    uint32_t primaryGroups = 0;
    uint32_t secondaryGroups = 0;
};

// True when the text is a valid tag (present, holds a ':' with at least one
// character after it); then *tag holds its masks. Reads the same on every platform.
bool parseSmoothGroupTag(const char* text, SmoothGroupTag* tag);

// Reads one unsigned base-16 number the way the tag format does (leading white
// space, sign, optional 0x prefix, stops at the first non-digit, minus negates
// modulo 2^32, beyond 32 bits gives 0xFFFFFFFF).
uint32_t readTagNumber(const char* text);

// Writes "%X:%X" of the two masks into buffer (at least 32 bytes).
void formatSmoothGroupTag(uint32_t primaryGroups, uint32_t secondaryGroups, char* buffer, int32_t size);

constexpr int32_t kLabelSize = 96;

struct GroupCombination {
    uint32_t secondaryGroups = 0;
    uint32_t primaryGroups = 0;
    int32_t count = 0;
    char label[kLabelSize] = {};
};

void composeLabel(GroupCombination* combination);

struct GroupMasks {
    uint32_t anySecondary = 0;
    uint32_t anyPrimary = 0;
    uint32_t anyLacking = 0;
};

// Decides whether scans act on the selected polygons only (polygon mode with
// at least one foreground polygon selected).
bool selectedOnly();
// Summarises the working polygons; all three masks 0 when the scan fails.
// Gives the scan's code.
int32_t scanGroupMasks(GroupMasks* masks);
// The GroupState of group index (0-based) from the masks.
int32_t groupStateOf(const GroupMasks& masks, int32_t index);
int32_t writeGroupChanges(uint32_t newSecondaryGroups, uint32_t newPrimaryGroups, uint32_t changedGroups);
