/*
 * Converts between SmGr tag text and a 32-bit group mask. smoothingGroupsOf hands a polygon's tag
 * to the parser, and text from smoothingGroupTag parses back to the same mask.
 */
#include "modeler/object/smooth_group_text.h"

#include <cctype>
#include <cstdio>

#include "host/lw_types.h"

namespace modeler {

uint32_t tagSmoothingGroups(const std::string& text) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return 0;
    const char* c = text.c_str() + colon + 1;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
    bool negative = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && std::isxdigit(static_cast<unsigned char>(c[2]))) c += 2;
    uint64_t value = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*c)); ++c) {
        int digit = *c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10;
        value = value * 16 + uint64_t(digit);
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiply and
        // cannot wrap 64 bits. Returning here also skips the minus.
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    // Negation wraps modulo 2^32, so "0:-1" gives 0xFFFFFFFF.
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

uint32_t smoothingGroupsOf(const Polygon& polygon) {
    const std::string* tag = polygon.tags.text(kTypeSmGr);
    return tag ? tagSmoothingGroups(*tag) : 0;
}

std::string smoothingGroupTag(uint32_t groups) {
    char text[32];
    std::snprintf(text, sizeof text, "0:%X", unsigned(groups));
    return text;
}

}  // namespace modeler
