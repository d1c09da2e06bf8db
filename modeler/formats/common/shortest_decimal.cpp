// The shortest decimal of a value x = m * 2^-t, found as std::to_chars finds
// it. Parsing rounds a decimal to the nearest value (ties to the even
// mantissa), so the decimals that read back to x are those between the
// midpoints to x's neighbours: (4m - 2) and (4m + 2) in units of 2^-(t+2)
// ((4m - 1) below when m is the smallest mantissa of its exponent, whose lower
// neighbour is closer), the midpoints themselves included when m is even.
//
// At `dg` decimal places, a precision fine enough that a multiple of 10^-dg
// surely lies between the midpoints, the decimals that read back to x are the
// integers n in [nmin, nmax] (times 10^-dg), found exactly by integer
// arithmetic on the midpoints times 10^dg. The shortest of them drop the most
// trailing digits: k digits go while [nmin, nmax] still holds a multiple of
// 10^k. Of the shortest, the one nearest x is written; when x lies exactly
// halfway between two of them, std::to_chars decides.
#include "modeler/formats/common/shortest_decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace modeler {

namespace {

using Wide = unsigned __int128;

template <class Real>
struct Layout;

template <>
struct Layout<double> {
    using Bits = uint64_t;
    using Product = Wide;  // holds (4m + 2) * 10^dg for every t up to kMostShift
    static constexpr int kMantissaBits = 52;
    static constexpr int kExponentBias = 1075;  // x = m * 2^(E - 1075)
    static constexpr int kMostShift = 69;
    static constexpr double kIntegersBelow = 1e15;
};

template <>
struct Layout<float> {
    using Bits = uint32_t;
    using Product = uint64_t;
    static constexpr int kMantissaBits = 23;
    static constexpr int kExponentBias = 150;
    static constexpr int kMostShift = 36;
    static constexpr float kIntegersBelow = 16777216.0f;  // 2^24
};

constexpr int kMostShift = 69;

constexpr std::array<Wide, 23> kPowersOfTen = [] {
    std::array<Wide, 23> powers{};
    Wide power = 1;
    for (Wide& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

// Per t, the fewest decimal places dg with 10^-dg below the narrowest gap
// between the midpoints around a value m * 2^-t (three quarters of 2^-t):
// 3 * 10^dg > 4 * 2^t.
constexpr std::array<int, kMostShift + 1> kSurePlaces = [] {
    std::array<int, kMostShift + 1> places{};
    for (int t = 0; t <= kMostShift; ++t) {
        int dg = 0;
        while (3 * kPowersOfTen[dg] <= 4 * (Wide(1) << t)) ++dg;
        places[t] = dg;
    }
    return places;
}();

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int digitCount(uint64_t value) {
    value |= 1;  // the same count, and 0 has one digit
    const int floorLog = ((64 - __builtin_clzll(value)) * 1233) >> 12;  // bits * log10(2)
    return floorLog + 1 - (value < uint64_t(kPowersOfTen[floorLog]));
}

// The `count` digits of `value` at out[0, count).
void putDigits(char* out, uint64_t value, int count) {
    char* at = out + count;
    while (value >= 100) {
        const unsigned pair = unsigned(value % 100) * 2;
        value /= 100;
        at -= 2;
        std::memcpy(at, kDigitPairs + pair, 2);
    }
    if (value >= 10) std::memcpy(at - 2, kDigitPairs + value * 2, 2);
    else at[-1] = char('0' + value);
}

// The largest k (at most 31) for which (below, top] holds a multiple of
// 10^k; both are divided by 10^k.
int dropDigits(uint64_t* top, uint64_t* below) {
    int k = 0;
    auto step = [&](uint64_t power, int digits) {
        if (*top / power > *below / power) {
            *top /= power;
            *below /= power;
            k += digits;
        }
    };
    step(10000000000000000ull, 16);
    step(100000000ull, 8);
    step(10000ull, 4);
    step(100ull, 2);
    step(10ull, 1);
    return k;
}

// `digits` (no trailing zero) times 10^-places, as std::to_chars lays it
// out; made in a buffer of its own and copied whole, which is quicker than
// copies of the lengths each number has.
char* layOut(char* out, uint64_t digits, int places) {
    char text[48];  // the longest, a sign aside: 18 digits, a point and four of an exponent
    const int count = digitCount(digits);
    const int exponent = count - 1 - places;
    const int fixedLength = exponent >= 0 ? exponent + 2 + places : 2 + places;
    const int scientificLength = count + (count > 1) + 4;
    int length;
    if (scientificLength < fixedLength) {
        putDigits(text + 1, digits, count);
        text[0] = text[1];
        text[1] = '.';
        length = count + (count > 1);
        text[length++] = 'e';
        text[length++] = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        std::memcpy(text + length, kDigitPairs + magnitude * 2, 2);
        length += 2;
    } else if (exponent >= 0) {
        // The digits one place on, and those before the point moved back.
        putDigits(text + 1, digits, count);
        for (int i = 0; i <= exponent; ++i) text[i] = text[i + 1];
        text[exponent + 1] = '.';
        length = fixedLength;
    } else {
        // 0.000ddd: the zeros are fewer than four where fixed notation wins.
        std::memcpy(text, "0.000000", 8);
        putDigits(text + 1 - exponent, digits, count);
        length = fixedLength;
    }
    std::memcpy(out, text, 32);
    return out + length;
}

// An integer below 10^15 without the digits std::to_chars would drop for
// scientific notation; false when it would use that.
bool writeInteger(uint64_t value, char** out) {
    const int count = digitCount(value);
    int trailing = 0;
    for (uint64_t rest = value; rest != 0 && rest % 10 == 0; rest /= 10) ++trailing;
    const int significant = count - trailing;
    if (significant + (significant > 1) + 4 < count) return false;
    putDigits(*out, value, count);
    *out += count;
    return true;
}

template <class Real>
char* shortest(char* out, Real value) {
    using L = Layout<Real>;
    using Bits = typename L::Bits;
    using Product = typename L::Product;
    constexpr int kBits = int(sizeof(Bits)) * 8;
    constexpr Bits kMantissaMask = (Bits(1) << L::kMantissaBits) - 1;
    constexpr int kExponentMask = (1 << (kBits - 1 - L::kMantissaBits)) - 1;

    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> (kBits - 1)) != 0;
    const int biased = int((bits >> L::kMantissaBits) & Bits(kExponentMask));
    const Bits fraction = bits & kMantissaMask;
    char* at = out;
    const Real magnitude = negative ? -value : value;
    if (biased != kExponentMask && magnitude < L::kIntegersBelow && magnitude == Real(uint64_t(magnitude))) {
        if (negative) *at++ = '-';
        if (writeInteger(uint64_t(magnitude), &at)) return at;
        return std::to_chars(out, out + kMostShortestChars, value).ptr;
    }
    const int t = L::kExponentBias - biased;
    if (biased == 0 || biased == kExponentMask || t < 1 || t > L::kMostShift)
        return std::to_chars(out, out + kMostShortestChars, value).ptr;

    const uint64_t m = uint64_t(fraction) | (uint64_t(1) << L::kMantissaBits);
    const int places = kSurePlaces[t];
    const Product power = Product(kPowersOfTen[places]);
    const Product low = Product(4 * m - (fraction == 0 && biased > 1 ? 1 : 2)) * power;
    const Product high = Product(4 * m + 2) * power;
    const int shift = t + 2;
    const Product mask = (Product(1) << shift) - 1;
    const bool even = (m & 1) == 0;
    const uint64_t first = even ? uint64_t((low + mask) >> shift) : uint64_t(low >> shift) + 1;
    const uint64_t last = even ? uint64_t(high >> shift) : uint64_t((high - 1) >> shift);
    if (first > last) return std::to_chars(out, out + kMostShortestChars, value).ptr;

    uint64_t top = last, below = first - 1;
    const int left = places - dropDigits(&top, &below);
    if (left <= 0) return std::to_chars(out, out + kMostShortestChars, value).ptr;
    uint64_t digits = top;
    if (top - below > 1) {
        // The candidate nearest x * 10^left.
        const Product scaled = Product(4 * m) * Product(kPowersOfTen[left]);
        const Product rest = scaled & mask, half = Product(1) << (shift - 1);
        if (rest == half) return std::to_chars(out, out + kMostShortestChars, value).ptr;
        const uint64_t nearest = uint64_t(scaled >> shift) + (rest > half);
        digits = std::clamp(nearest, below + 1, top);
    }
    if (negative) *at++ = '-';
    return layOut(at, digits, left);
}

}  // namespace

char* writeShortest(char* out, double value) { return shortest(out, value); }
char* writeShortest(char* out, float value) { return shortest(out, value); }

char* writeWhole(char* out, uint64_t value) {
    const int count = digitCount(value);
    putDigits(out, value, count);
    return out + count;
}

}  // namespace modeler
