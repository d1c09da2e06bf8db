// The plug-in's cos and acos against a correctly rounded reference: within
// one ulp of it over dense samples of their domains and at the edges, and the
// same bit patterns on every target (a checksum of every sample's result,
// fixed here, is checked by the Linux and the Win64 suites alike).
//
// The reference is the C library's long double function rounded to double,
// on Linux only, where long double has 64 bits of precision.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "normals/portable_math.h"

namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Arguments of acos: evenly over [-1, 1], densely near -1, 0 and 1 (where
// the reductions change), the ends, signed zeros and denormals.
std::vector<double> acosArguments() {
    std::vector<double> xs;
    const int n = 400000;
    for (int i = 0; i <= n; ++i) xs.push_back(-1.0 + 2.0 * i / n);
    for (int i = 1; i <= 20000; ++i) {
        double d = std::ldexp(double(i), -40);
        for (double x : {1.0 - d, -1.0 + d, d, -d, 0.5 - d, 0.5 + d, -0.5 - d, -0.5 + d}) xs.push_back(x);
    }
    double x = 1.0;
    for (int i = 0; i < 64; ++i) {
        x = std::nextafter(x, 0.0);
        xs.push_back(x);
        xs.push_back(-x);
    }
    for (double edge : {-1.0, 1.0, 0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN / 3, -DBL_MIN / 3, DBL_MIN})
        xs.push_back(edge);
    return xs;
}

// Arguments of cos: smoothing angles from 0 to pi and somewhat past it,
// densely, a few larger ones within the exact reduction, and the edges.
std::vector<double> cosArguments() {
    std::vector<double> xs;
    const int n = 400000;
    for (int i = 0; i <= n; ++i) xs.push_back(3.3 * i / n);
    for (int i = 0; i < 20000; ++i) xs.push_back(1000.0 * i / 20000.0 + 0.123);
    for (int i = 1; i <= 4000; ++i) {
        double d = std::ldexp(double(i), -44);
        for (double x : {0.7853981633974483 - d, 0.7853981633974483 + d, 1.5707963267948966 - d,
                         1.5707963267948966 + d, 3.141592653589793 - d})
            xs.push_back(x);
    }
    for (double edge : {0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN / 3, 1e-300, 3.14159265358, 1.5e6 - 1})
        xs.push_back(edge);
    return xs;
}

// FNV-1a over the results' bit patterns, in sample order.
uint64_t checksum(const std::vector<double>& xs, double (*f)(double)) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (double x : xs) {
        uint64_t bits = bitsOf(f(x));
        for (int k = 0; k < 8; ++k) {
            hash ^= (bits >> (8 * k)) & 0xFF;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

// Units in the last place between a result and the correctly rounded value.
[[maybe_unused]] double ulpsFrom(double value, long double exact) {
    double rounded = double(exact);
    if (value == rounded) return 0;
    double ulp = std::nextafter(std::fabs(rounded), std::numeric_limits<double>::infinity()) - std::fabs(rounded);
    return double(std::fabs((long double)value - (long double)rounded) / (long double)ulp);
}

TEST(PortableMathAccuracy, WithinOneUlpOfTheCorrectlyRoundedValue) {
#if defined(_WIN32) || LDBL_MANT_DIG < 64
    GTEST_SKIP() << "the reference needs a long double of 64 bits and Linux's libm";
#else
    double worstAcos = 0, worstCos = 0;
    for (double x : acosArguments()) worstAcos = std::fmax(worstAcos, ulpsFrom(portableAcos(x), acosl(x)));
    for (double x : cosArguments()) worstCos = std::fmax(worstCos, ulpsFrom(portableCos(x), cosl(x)));
    EXPECT_LE(worstAcos, 1.0);
    EXPECT_LE(worstCos, 1.0);
#endif
}

TEST(PortableMathAccuracy, EdgesOfTheDomains) {
    const double pi = 3.141592653589793, halfPi = 1.5707963267948966;
    EXPECT_EQ(bitsOf(portableAcos(1.0)), bitsOf(0.0));
    EXPECT_EQ(portableAcos(-1.0), pi);
    for (double tiny : {0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, DBL_MIN / 3}) {
        EXPECT_EQ(portableAcos(tiny), halfPi) << tiny;
        EXPECT_EQ(portableCos(tiny), 1.0) << tiny;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(portableAcos(nan)));
    EXPECT_TRUE(std::isnan(portableAcos(-nan)));
    EXPECT_TRUE(std::isnan(portableCos(nan)));
}

// Arguments taken many at a time give each the bits of a single call,
// whatever lane or leftover place they land in, in rows all from the middle
// of the domain, all from near its ends, or mixed (the sorted samples, then
// the same shuffled); out-of-domain ones among them do not disturb their
// neighbours.
TEST(PortableMathAccuracy, ManyAtOnceGiveTheBitsOfSingleCalls) {
    std::vector<double> xs = acosArguments();
    std::vector<double> shuffled = xs;
    uint64_t state = 12345;
    for (size_t i = shuffled.size() - 1; i > 0; --i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        std::swap(shuffled[i], shuffled[size_t(state >> 33) % (i + 1)]);
    }
    xs.insert(xs.end(), shuffled.begin(), shuffled.end());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double outside : {nan, -nan, 1.5, -1.0000000000000002, std::numeric_limits<double>::infinity()})
        for (size_t at : {size_t(3), size_t(1000), size_t(77777), size_t(800000)}) xs.insert(xs.begin() + at, outside);
    std::vector<double> many(xs.size());
    for (size_t start : {size_t(0), size_t(1), size_t(5)}) {
        size_t count = xs.size() - start - 3;
        portableAcosMany(xs.data() + start, many.data(), count);
        for (size_t i = 0; i < count; ++i) {
            double single = portableAcos(xs[start + i]);
            if (std::isnan(single)) {
                ASSERT_TRUE(std::isnan(many[i])) << xs[start + i];
                continue;
            }
            ASSERT_EQ(bitsOf(many[i]), bitsOf(single)) << std::hexfloat << xs[start + i];
        }
    }
    double inPlace[11];
    for (int i = 0; i < 11; ++i) inPlace[i] = -1.0 + 0.2 * i;
    portableAcosMany(inPlace, inPlace, 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(bitsOf(inPlace[i]), bitsOf(portableAcos(-1.0 + 0.2 * i))) << i;
}

// The expected sums were taken from the Linux build; the Win64 build under
// Wine must give the very same.
TEST(PortableMathAccuracy, TheSameBitsOnEveryTarget) {
    EXPECT_EQ(checksum(acosArguments(), portableAcos), 0x805af57e827823a5ull);
    EXPECT_EQ(checksum(cosArguments(), portableCos), 0x95b6f3191b47de60ull);
}

}  // namespace
