// The SmGr tag text as the stand-in reads and writes it: "DONOR:SMOOTHING",
// two hexadecimal masks. The plug-in has its own reader; this one follows the
// same rules so that a file writer sees the groups the plug-in sees.
#pragma once

#include <cstdint>
#include <string>

#include "modeler/object/object.h"

namespace modeler {

// The second mask of a tag text: after the first colon, optional blanks, sign
// and 0x, hexadecimal digits up to the first other character, a minus
// negating, overflow saturating; 0 when there is nothing after a colon.
uint32_t tagSmoothingGroups(const std::string& text);

// The polygon's smoothing groups (0: no SmGr tag).
uint32_t smoothingGroupsOf(const Polygon& polygon);

// The text of a tag with no donor groups and these smoothing groups ("0:4").
std::string smoothingGroupTag(uint32_t groups);

}  // namespace modeler
