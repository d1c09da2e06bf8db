#include "modeler/formats/obj/decimal_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace modeler {

namespace {

// Powers of ten a double holds exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// "[-]digits[.digits]" with at most 15 digits in all, from `p` on to the
// first character of no such form (*stop): the digits make an integer below
// 2^53 and the fraction a power of ten below 1e22, both exact in a double,
// so one division rounds the quotient correctly, as the general parser does.
// False (nothing decided) for more digits, or none.
bool readPlainPrefix(const char* p, const char* end, const char** stop, double* value) {
    bool negative = false;
    if (p < end && *p == '-') negative = true, ++p;
    uint64_t digits = 0;
    int count = 0, fraction = 0;
    bool point = false;
    for (; p < end; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9') {
            if (++count > 15) return false;
            digits = digits * 10 + uint64_t(c - '0');
            fraction += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (count == 0) return false;
    double number = double(digits) / kPowersOfTen[fraction];
    *value = negative ? -number : number;
    *stop = p;
    return true;
}

// The whole token of that form; false (nothing decided) for any other.
bool readPlainDecimal(std::string_view token, double* value) {
    const char* end = token.data() + token.size();
    const char* stop = nullptr;
    double number = 0;
    if (!readPlainPrefix(token.data(), end, &stop, &number) || stop != end) return false;
    *value = number;
    return true;
}

}  // namespace

bool readPlainDecimalAt(const char** at, const char* end, std::string_view stops, double* value) {
    const char* p = *at;
    if (p < end && *p == '+') ++p;
    const char* stop = nullptr;
    double number = 0;
    if (!readPlainPrefix(p, end, &stop, &number) || (stop != end && stops.find(*stop) == std::string_view::npos))
        return false;
    *value = number;
    *at = stop;
    return true;
}

bool readDecimal(std::string_view token, double* value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    if (readPlainDecimal(token, value)) return true;
    const char* end = token.data() + token.size();
    auto [stop, problem] = std::from_chars(token.data(), end, *value, std::chars_format::general);
    return problem == std::errc() && stop == end && std::isfinite(*value);
}

}  // namespace modeler
