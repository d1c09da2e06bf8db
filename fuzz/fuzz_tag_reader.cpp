// The SmGr tag reader against the read rules stated directly, a second time,
// in the plainest form: a text of any bytes must give the same validity and
// the same two masks from parseSmoothGroupTag and from the statement below,
// and readTagNumber must agree with it at every position of the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "smoothgroups/tags/smooth_group_tag.h"

namespace {

// One unsigned base-16 number, read as the tag format prescribes:
// - leading white space (space, \t, \n, \v, \f, \r) is skipped;
// - one optional sign, '+' or '-';
// - one optional prefix "0x" or "0X";
// - then hexadecimal digits of either case, as many as there are; the first
//   other character ends the number; no digits read as 0;
// - a value that needs more than 32 bits gives 0xFFFFFFFF, whatever the sign;
// - otherwise a minus sign negates the value modulo 2^32.
// Digits are kept as a string and compared by length, so no integer type of
// the reader's can overflow here.
uint32_t referenceNumber(const std::string& text, size_t start) {
    size_t i = start;
    auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
    while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\v' || at(i) == '\f' || at(i) == '\r') ++i;
    bool minus = false;
    if (at(i) == '+' || at(i) == '-') {
        minus = at(i) == '-';
        ++i;
    }
    if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) i += 2;
    std::string digits;
    auto isHex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    while (isHex(at(i))) digits += at(i++);
    // Leading zeros do not count towards the width.
    size_t firstNonZero = digits.find_first_not_of('0');
    std::string significant = firstNonZero == std::string::npos ? "" : digits.substr(firstNonZero);
    if (significant.size() > 8) return 0xFFFFFFFFu;
    uint32_t value = 0;
    for (char c : significant) {
        int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16u + uint32_t(digit);
    }
    return minus ? 0u - value : value;
}

// The tag is valid when it is there, holds a ':' and at least one character
// follows the first ':'. The first number starts the text, the second follows
// the first ':'. The text ends at its first zero byte, as a host text does.
bool referenceTag(const std::string& text, uint32_t* donor, uint32_t* smoothing) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    *donor = referenceNumber(text, 0);
    *smoothing = referenceNumber(text, colon + 1);
    return true;
}

[[noreturn]] void mismatch(const std::string& text, const char* what, uint64_t got, uint64_t expected) {
    std::fprintf(stderr, "tag reader mismatch on \"");
    for (unsigned char c : text) std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
    std::fprintf(stderr, "\": %s is 0x%llX, the rules give 0x%llX\n", what, static_cast<unsigned long long>(got),
                 static_cast<unsigned long long>(expected));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text = bytes.substr(0, bytes.find('\0'));  // what a C text of these bytes holds

    if (parseSmoothGroupTag(nullptr, nullptr)) mismatch("(null)", "validity of no text", 1, 0);

    uint32_t donor = 0, smoothing = 0;
    bool expectedValid = referenceTag(text, &donor, &smoothing);
    SmoothGroupTag tag;
    tag.donorGroups = 0xDEADBEEF;
    tag.smoothingGroups = 0xDEADBEEF;
    bool valid = parseSmoothGroupTag(text.c_str(), &tag);
    if (valid != expectedValid) mismatch(text, "validity", valid, expectedValid);
    if (valid) {
        if (tag.donorGroups != donor) mismatch(text, "donorGroups", tag.donorGroups, donor);
        if (tag.smoothingGroups != smoothing) mismatch(text, "smoothingGroups", tag.smoothingGroups, smoothing);
    }
    // Validity alone may be asked for, without a place for the masks.
    if (parseSmoothGroupTag(text.c_str(), nullptr) != expectedValid)
        mismatch(text, "validity without masks", !expectedValid, expectedValid);

    for (size_t start = 0; start <= text.size(); ++start) {
        uint32_t got = readTagNumber(text.c_str() + start);
        uint32_t expected = referenceNumber(text, start);
        if (got != expected) mismatch(text.substr(start), "readTagNumber", got, expected);
    }

    // Whatever was read writes back as a valid tag that reads the same.
    if (valid) {
        char written[32];
        formatSmoothGroupTag(tag, written, sizeof written);
        SmoothGroupTag again;
        if (!parseSmoothGroupTag(written, &again) || again.donorGroups != tag.donorGroups ||
            again.smoothingGroups != tag.smoothingGroups)
            mismatch(written, "written tag read back", again.donorGroups, tag.donorGroups);
    }
    return 0;
}
