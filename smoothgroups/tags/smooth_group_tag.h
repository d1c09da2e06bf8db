// The SmGr polygon tag: its text and its two group masks.
#pragma once

#include <cstdint>

// A polygon's smoothing groups, as its SmGr tag "%X:%X" (primary first) holds
// them; bit n - 1 stands for group n. `secondaryGroups` are the smoothing
// groups proper: two polygons blend at a shared point only when neither
// carries a group or they share a secondary group. `primaryGroups` are donor
// groups: a polygon with group n there hands its corner normals to the
// neighbours that have group n among their secondary groups. Wherever both
// masks travel together they travel as this record, so no call can swap them.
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

// Room for the longest tag text ("FFFFFFFF:FFFFFFFF") and its terminator.
constexpr int32_t kTagTextSize = 32;

// Writes "%X:%X" of the tag's primary and secondary groups into buffer (at
// least kTagTextSize bytes).
void formatSmoothGroupTag(const SmoothGroupTag& tag, char* buffer, int32_t size);
