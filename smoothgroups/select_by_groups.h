// Changing the polygon selection by smoothing group: any shared group, or an
// exact combination compared as tag text, and clearing the selection. Both
// work on the foreground polygons inside a mesh edit opened with leave to
// change the selection.
#pragma once

#include <cstdint>

#include "smoothgroups/tags/smooth_group_tag.h"

// Room for the longest pattern, which is a tag text.
constexpr int32_t kGroupPatternSize = kTagTextSize;

// The tag text a polygon must carry in exact mode: that of the tag whose
// donor groups are the wanted donor groups less the wanted smoothing groups
// and whose smoothing groups are the wanted ones, so a group wanted in both
// rows counts as a smoothing group only.
// False, with an empty buffer, when both masks are 0: there is then no pattern.
bool exactGroupPattern(const SmoothGroupTag& wanted, char* buffer, int32_t size);

// Selects the foreground polygons that match; never deselects. Gives the
// scan's code (0 for a complete scan, kEditBadArgument without an open edit).
int32_t selectPolygonsByGroups(const SmoothGroupTag& wanted, bool exact);

// Deselects every selected foreground polygon; gives the scan's code.
int32_t deselectAllPolygons();
