// The writers' number text against std::to_chars, the text every saved file
// had before: the same characters for every float and double, over a table
// of edge values, a sweep through every exponent of both, and decimals of
// every length read back as a file's numbers are.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "modeler/formats/common/shortest_decimal.h"

namespace {

template <class Real>
std::string expected(Real value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

template <class Real>
std::string written(Real value) {
    char text[modeler::kMostShortestChars];
    return std::string(text, modeler::writeShortest(text, value));
}

template <class Real>
void expectSame(Real value, int* failures) {
    if (*failures > 20) return;
    const std::string want = expected(value), got = written(value);
    if (want != got) {
        ++*failures;
        ADD_FAILURE() << "for " << want << " written " << got;
    }
}

// Edge values of a type, each with its negative and both neighbours.
template <class Real>
void expectEdges(int* failures) {
    using Limits = std::numeric_limits<Real>;
    const Real table[] = {0,
                          1,
                          0.1f,
                          0.3f,
                          Real(1) / 3,
                          0.5,
                          0.25,
                          0.125,
                          0.001,
                          0.0001,
                          1e-5,
                          1.5e-5,
                          1e-6,
                          1e-7,
                          9.999999e-5,
                          Limits::denorm_min(),
                          Limits::min() * Real(0.5),  // a denormal
                          Limits::min(),
                          Limits::max(),
                          Limits::epsilon(),
                          Limits::infinity(),
                          100,
                          1000000,  // shorter as 1e+06
                          1200000,
                          Real(123456789),
                          16777216,
                          Real(16777217),
                          1e15,
                          1e15 + 1,
                          9007199254740992.0,  // 2^53
                          1e16,
                          1e21,
                          1e22,
                          1e23,
                          12345.678,
                          0.015127,
                          0.994533,
                          -0.104426,
                          3.4028234e38,
                          2.2250738585072014e-308,
                          Real(std::ldexp(1.0, -10)),
                          Real(std::ldexp(1.0, -20)),
                          Real(std::ldexp(1.0, 23) + 0.5),
                          Real(std::ldexp(1.0, 52) + 0.5)};
    for (Real value : table)
        for (Real sign : {Real(1), Real(-1)}) {
            const Real signedValue = sign * value;
            expectSame(signedValue, failures);
            expectSame(std::nextafter(signedValue, Limits::infinity()), failures);
            expectSame(std::nextafter(signedValue, -Limits::infinity()), failures);
        }
    expectSame(Limits::quiet_NaN(), failures);
    expectSame(-Limits::quiet_NaN(), failures);
}

}  // namespace

TEST(ShortestDecimal, EdgeValuesGiveToCharsText) {
    int failures = 0;
    expectEdges<float>(&failures);
    expectEdges<double>(&failures);
    EXPECT_EQ(expected(-0.0f), written(-0.0f)) << "the sign of -0 stays";
    EXPECT_EQ(written(-0.0), "-0");
}

// Every float bit pattern in steps of a prime (with both neighbours), so
// every exponent and sign, and many mantissas of each; and doubles at
// random over all exponents, closer to the fast range, and as short
// decimals read back.
TEST(ShortestDecimal, SweepsOfFloatsAndDoublesGiveToCharsText) {
    int failures = 0;
    for (uint64_t bits = 0; bits < (uint64_t(1) << 32); bits += 65521)
        for (uint32_t near : {uint32_t(bits), uint32_t(bits + 1), uint32_t(bits - 1)}) {
            float value;
            std::memcpy(&value, &near, sizeof value);
            expectSame(value, &failures);
        }
    std::mt19937_64 random(29);
    for (int i = 0; i < 100000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        expectSame(value, &failures);
        // Exponents from about 2^-20 to 2^52, where the digits are worked out.
        bits = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1075 - 1 - random() % 72) << 52) |
               (random() & (uint64_t(1) << 63));
        std::memcpy(&value, &bits, sizeof value);
        expectSame(value, &failures);
        // A decimal of 1 to 17 digits, the point anywhere, as a file has it.
        const int digits = 1 + int(random() % 17);
        std::string text = std::to_string(random() % 100000000000000000ull).substr(0, size_t(digits));
        text.insert(text.size() - std::min(text.size(), size_t(random() % 12)), ".");
        text = (random() % 2 ? "-" : "") + text + "e-" + std::to_string(random() % 8);
        expectSame(std::strtod(text.c_str(), nullptr), &failures);
        expectSame(std::strtof(text.c_str(), nullptr), &failures);
    }
}

TEST(ShortestDecimal, WholeNumbersGiveToCharsText) {
    for (uint64_t value : {uint64_t(0), uint64_t(9), uint64_t(10), uint64_t(99), uint64_t(100), uint64_t(4294967295u),
                           uint64_t(10000000000000000000ull), UINT64_MAX}) {
        char text[modeler::kMostWholeChars], want[32];
        EXPECT_EQ(std::string(text, modeler::writeWhole(text, value)),
                  std::string(want, std::to_chars(want, want + sizeof want, value).ptr));
    }
}
