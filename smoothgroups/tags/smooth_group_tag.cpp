// Reading and writing the SmGr tag text.
//
// The numbers are read by hand rather than with strtoul: its unsigned long is
// 64 bits on Linux and 32 on Win64, so overflow and negation would differ
// between platforms. The rules here are those of a 32-bit strtoul in base 16.
#include "smoothgroups/tags/smooth_group_tag.h"

#include <cstdio>
#include <cstring>

namespace {

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

uint32_t readTagNumber(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (isTagSpace(*p)) ++p;

    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // "0x" without a digit after it reads as the single digit 0, which gives
    // the same value as skipping the prefix and finding no digits.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;

    uint64_t value = 0;
    bool overflow = false;
    for (int digit = hexDigitValue(*p); digit >= 0; digit = hexDigitValue(*++p)) {
        if (overflow) continue;
        value = value * 16 + uint64_t(digit);
        if (value > 0xFFFFFFFFull) overflow = true;
    }
    // Out of range saturates whatever the sign, as strtoul does.
    if (overflow) return 0xFFFFFFFFu;
    uint32_t result = uint32_t(value);
    return negative ? uint32_t(0u - result) : result;
}

bool parseSmoothGroupTag(const char* text, SmoothGroupTag* tag) {
    if (!text) return false;
    const char* colon = std::strchr(text, ':');
    if (!colon || colon[1] == '\0') return false;
    if (tag) {
        tag->donorGroups = readTagNumber(text);
        tag->smoothingGroups = readTagNumber(colon + 1);
    }
    return true;
}

void formatSmoothGroupTag(const SmoothGroupTag& tag, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    std::snprintf(buffer, size_t(size), "%X:%X", unsigned(tag.donorGroups), unsigned(tag.smoothingGroups));
}
