// The SmGr polygon tag: its text and its two group masks.
#pragma once

#include <cstdint>

// A polygon's groups, as its SmGr tag holds them; bit n - 1 stands for group
// n. The tag text is "%X:%X": the donor groups before the colon, the
// smoothing groups after it (this is the one place that order is spelled
// out; everything else reads and writes the text through this header).
// `smoothingGroups`: two polygons blend at a shared point only when neither
// carries a group or they share one of these. `donorGroups`: a polygon with
// group n there hands its corner normals to the neighbours that have group n
// among their smoothing groups. Wherever both masks travel together they
// travel as this record, so no call can swap them.
struct SmoothGroupTag {
    uint32_t donorGroups = 0;
    uint32_t smoothingGroups = 0;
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

// Writes the tag's text into buffer (at least kTagTextSize bytes).
void formatSmoothGroupTag(const SmoothGroupTag& tag, char* buffer, int32_t size);
