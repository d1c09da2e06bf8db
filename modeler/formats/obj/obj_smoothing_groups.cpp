/*
 * Goes between the text of an `s` line and a 32-bit set of smoothing groups. Reading takes two
 * steps, text to number and number to bits, the second being for numbered values and not masks.
 * Writing goes from the bits straight to text.
 */
#include "modeler/formats/obj/obj_smoothing_groups.h"

#include <algorithm>

#include "modeler/formats/obj/obj_syntax.h"

namespace modeler {

bool objSmoothingNumber(std::string_view value, const ObjectFileOptions& options, uint64_t* number,
                        std::string* problem) {
    if (value.empty()) return *problem = "\"s\" needs a group number or \"off\"", false;
    if (value == "off" || value == "OFF" || value == "Off") {
        *number = 0;
        return true;
    }
    int64_t read = 0;
    if (!readWhole(value, &read) || read < 0)
        return *problem = "malformed smoothing group \"" + std::string(value) + "\" (a whole number or \"off\")", false;
    if (options.smoothingGroupsAsMask && read > 0xFFFFFFFFll)
        return *problem = "smoothing group mask " + std::to_string(read) + " has more than 32 bits", false;
    *number = uint64_t(read);
    return true;
}

bool objGroupsOfNumber(uint64_t number, const std::vector<std::pair<uint64_t, uint32_t>>& groupBits,
                       uint32_t* groups) {
    if (number == 0) {
        *groups = 0;
        return true;
    }
    if (!groupBits.empty()) {
        // Needs groupBits sorted by number. Pairing with 0 finds the number's first entry whatever
        // its bits: with {40, 1} and {75, 2}, 75 gives 2, while 50 lands on 75's entry and is
        // refused.
        auto at = std::lower_bound(groupBits.begin(), groupBits.end(), std::make_pair(number, uint32_t(0)));
        if (at == groupBits.end() || at->first != number) return false;
        *groups = at->second;
        return true;
    }
    if (number > 32) return false;
    *groups = uint32_t(1) << (number - 1);
    return true;
}

std::string smoothingText(uint32_t groups, const ObjectFileOptions& options) {
    // Also keeps zero from the search below, which would find no set bit to stop at.
    if (groups == 0) return "off";
    if (options.smoothingGroupsAsMask) return std::to_string(groups);
    // A face in several groups cannot say so in OBJ's numbered form; its
    // lowest group keeps it smooth with at least some of its neighbours.
    int lowest = 0;
    while (!(groups & (1u << lowest))) ++lowest;
    // Bit 0 is group 1, so groups 12 (bits 2 and 3) give "3".
    return std::to_string(lowest + 1);
}

}  // namespace modeler
