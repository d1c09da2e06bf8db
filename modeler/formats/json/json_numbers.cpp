#include "modeler/formats/json/json_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <nlohmann/json.hpp>

namespace modeler {

namespace {

// The text reads, as a double rounded to float, to exactly `value`. The
// reading is the correctly rounded one, as strtod's in the "C" locale.
bool readsBack(const char* first, const char* last, float value) {
    double read = 0;
    auto [stop, problem] = std::from_chars(first, last, read);
    return problem == std::errc() && stop == last && float(read) == value;
}

// floatText of a finite value into `buffer` (64 bytes); returns its end.
char* floatChars(char* buffer, float value) {
    auto [end, problem] = std::to_chars(buffer, buffer + 63, value);
    if (problem == std::errc() && readsBack(buffer, end, value)) return end;
    // Reading through a double rounds twice; when that misses, more digits
    // pin the value down (the double of a float is always exact).
    int length = std::snprintf(buffer, 64, "%.9g", double(value));
    if (readsBack(buffer, buffer + length, value)) return buffer + length;
    return buffer + std::snprintf(buffer, 64, "%.17g", double(value));
}

const char* nonFiniteText(float value) {
    return std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
}

}  // namespace

std::string floatText(float value) {
    if (!std::isfinite(value)) return nonFiniteText(value);
    char buffer[64];
    return std::string(buffer, floatChars(buffer, value));
}

void appendDoubleNumber(std::string& into, double value) {
    if (!std::isfinite(value)) {
        into += "null";
        return;
    }
    // The library's own writer of a double, without a value and a string.
    char buffer[64];
    into.append(buffer, nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value));
}

void appendFloatNumber(std::string& into, float value) {
    if (!std::isfinite(value)) {
        into += '"';
        into += nonFiniteText(value);
        into += '"';
        return;
    }
    char best[64];
    // The shortest digits, fixed or scientific whichever is shorter (fixed
    // on a tie), mostly read back as they are: then the scientific form is
    // never shorter, unless ".0" is to follow.
    auto [bestEnd, shortest] = std::to_chars(best, best + 63, value);
    bool checked = shortest == std::errc() && readsBack(best, bestEnd, value);
    if (!checked) bestEnd = floatChars(best, value);
    bool fraction = false;
    for (const char* c = best; c != bestEnd; ++c) fraction |= *c == '.' || *c == 'e' || *c == 'E';
    if (checked && fraction) {
        into.append(best, bestEnd);
        return;
    }
    // A JSON number without a fraction or exponent reads as a whole number,
    // which has no -0.
    if (!fraction) *bestEnd++ = '.', *bestEnd++ = '0';
    char scientific[64];
    auto [end, problem] = std::to_chars(scientific, scientific + 63, value, std::chars_format::scientific);
    if (problem == std::errc() && end - scientific < bestEnd - best && readsBack(scientific, end, value)) {
        into.append(scientific, end);
        return;
    }
    into.append(best, bestEnd);
}

void appendQuoted(std::string& into, std::string_view text) {
    // Printable ASCII but the quote and the backslash stands as it is in
    // the library's text; anything else goes through the library.
    for (char c : text)
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            into += nlohmann::json(std::string(text)).dump();
            return;
        }
    into += '"';
    into += text;
    into += '"';
}

}  // namespace modeler
