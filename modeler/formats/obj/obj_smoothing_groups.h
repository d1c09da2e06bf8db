// The value of an OBJ `s` line, both ways: the group number read from it, the
// SmGr groups a number stands for, and the value written for a face's groups.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modeler/formats/common/file_format.h"

namespace modeler {

// The number an `s` value gives (0 for "off" and 0); false with the reason
// in *problem for one that is no number, or a mask past 32 bits.
bool objSmoothingNumber(std::string_view value, const ObjectFileOptions& options, uint64_t* number,
                        std::string* problem);

// The groups a (numbered, not mask) `s` number stands for: bit N-1 for 1 to
// 32, or the bit `groupBits` gave it when the file's numbers did not fit (see
// ObjFileMemory::groupBits); 0 for 0. False for a number neither covers.
bool objGroupsOfNumber(uint64_t number, const std::vector<std::pair<uint64_t, uint32_t>>& groupBits,
                       uint32_t* groups);

// The `s` value for a face in these groups: "off", the mask itself with
// smoothingGroupsAsMask, else the lowest group's number.
std::string smoothingText(uint32_t groups, const ObjectFileOptions& options);

}  // namespace modeler
