#include "modeler/formats/obj/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace modeler {

namespace {

// Powers of ten a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// "[-]digits[.digits]" with at most 15 digits in all: the digits make an
// integer below 2^53 and the fraction a power of ten below 1e22, both exact
// in a double, so one division rounds the quotient correctly, as the
// general parser does. False (nothing decided) for any other form.
bool readPlainDecimal(std::string_view token, double* value) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && token[i] == '-') negative = true, ++i;
    uint64_t digits = 0;
    int count = 0, fraction = 0;
    bool point = false, any = false;
    for (; i < token.size(); ++i) {
        char c = token[i];
        if (c >= '0' && c <= '9') {
            if (++count > 15) return false;
            digits = digits * 10 + uint64_t(c - '0');
            fraction += point;
            any = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (!any) return false;
    double number = double(digits) / kPowersOfTen[fraction];
    *value = negative ? -number : number;
    return true;
}

}  // namespace

bool readDecimal(std::string_view token, double* value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    if (readPlainDecimal(token, value)) return true;
    const char* end = token.data() + token.size();
    auto [stop, problem] = std::from_chars(token.data(), end, *value, std::chars_format::general);
    return problem == std::errc() && stop == end && std::isfinite(*value);
}

}  // namespace modeler
