// The plug-in's cos and acos give the same bits on Linux and Win64: the C
// libraries do not (they differ in the last bit for about one argument in
// eight), and that bit would reach the normal map through corner weights and
// smoothing limits. The expected values below are checked on both targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "normals/portable_math.h"

namespace {

uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct Case {
    double argument;
    double expected;
};

// Smoothing angles users type in (degrees turned into radians), the bound near
// pi, and a few arguments past the first quadrant.
const Case kCosCases[] = {
    {0x1p-20, 0x1.ffffffffffp-1},
    {0x1.1df46a2529d39p-7, 0x1.fffb02599c9cdp-1},  // 0.5 degrees
    {0x1.0c152382d7365p-1, 0x1.bb67ae8584cabp-1},  // 30
    {0x1.921fb54442d18p-1, 0x1.6a09e667f3bcdp-1},  // 45
    {0x1.0c152382d7365p+0, 0x1.0000000000001p-1},  // 60
    {0x1.8fe3cc6ff87dep+0, 0x1.1df37c4954c0bp-7},  // 89.5
    {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54}, // 90
    {0x1.945b9e188d252p+0, -0x1.1df37c4954bc5p-7}, // 90.5
    {0x1.0c152382d7365p+1, -0x1.ffffffffffffcp-2}, // 120
    {0x1.91e684623b62cp+1, -0x1.ffffcce4c8e64p-1}, // 179.9
    {0x1.921fb5443d6f4p+1, -0x1p+0},               // 3.14159265358
    {0x1p+2, -0x1.4eaa606db24c1p-1},
    {0x1.4p+3, -0x1.ad9ac890c6b1fp-1},
    {0x1.81cd6c8b43958p+13, 0x1.6b94c3bbe24b8p-1},
};

// Dot products of unit edge vectors, across the whole domain and near its ends.
const Case kAcosCases[] = {
    {-0x1.fffffffffffffp-1, 0x1.921fb52442d18p+1},
    {-0x1.fae147ae147aep-1, 0x1.8001be1bc011bp+1},
    {-0x1p-1, 0x1.0c152382d7366p+1},
    {-0x1.3333333333333p-2, 0x1.e0200bbc96ad8p+0},
    {0x1p-40, 0x1.921fb54441d18p+0},
    {0x1.999999999999ap-4, 0x1.787b22ce3f59p+0},
    {0x1p-1, 0x1.0c152382d7366p+0},
    {0x1.6a09e667f3bcdp-1, 0x1.921fb54442d18p-1},
    {0x1.ccccccccccccdp-1, 0x1.cdd9f8f922e98p-2},
    {0x1.ffffde7210be9p-1, 0x1.72ba46065af16p-10},
    {0x1.fffffffffffffp-1, 0x1p-26},
};

TEST(PortableMath, GivesTheSameBitsOnEveryTarget) {
    for (const Case& c : kCosCases) {
        EXPECT_EQ(bitsOf(portableCos(c.argument)), bitsOf(c.expected)) << std::hexfloat << "cos " << c.argument;
        EXPECT_EQ(bitsOf(portableCos(-c.argument)), bitsOf(c.expected)) << std::hexfloat << "cos " << -c.argument;
    }
    for (const Case& c : kAcosCases)
        EXPECT_EQ(bitsOf(portableAcos(c.argument)), bitsOf(c.expected)) << std::hexfloat << "acos " << c.argument;
}

TEST(PortableMath, IsExactAtTheEndsAndNaNOutsideTheDomain) {
    const double pi = 3.141592653589793;
    EXPECT_EQ(portableAcos(1.0), 0.0);
    EXPECT_EQ(portableAcos(-1.0), pi);
    EXPECT_EQ(portableAcos(0.0), pi / 2);
    EXPECT_EQ(portableCos(0.0), 1.0);
    EXPECT_EQ(portableCos(pi), -1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double outside : {1.0000000000000002, -1.0000000000000002, 2.0, nan, inf})
        EXPECT_TRUE(std::isnan(portableAcos(outside))) << outside;
    for (double outside : {nan, inf, -inf}) EXPECT_TRUE(std::isnan(portableCos(outside))) << outside;
}

// Distance in units in the last place of the larger magnitude.
double ulpsApart(double a, double b) {
    double larger = std::fmax(std::fabs(a), std::fabs(b));
    double ulp = std::nextafter(larger, std::numeric_limits<double>::infinity()) - larger;
    return std::fabs(a - b) / ulp;
}

// Both the C library and these functions stay within an ulp of the exact
// value, so they never drift more than two apart.
TEST(PortableMath, StaysWithinTwoUlpsOfTheCLibraryAcrossTheDomain) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto uniform = [&state] {  // xorshift64: the same sequence on every target
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) * 0x1p-53;
    };
    double worstCos = 0, worstAcos = 0;
    for (int i = 0; i < 200000; ++i) {
        double angle = uniform() * 3.2;
        double dot = 2.0 * uniform() - 1.0;
        if (i % 4 == 1) dot = 1.0 - uniform() * 1e-6;
        if (i % 4 == 2) dot = -1.0 + uniform() * 1e-6;
        worstCos = std::fmax(worstCos, ulpsApart(portableCos(angle), std::cos(angle)));
        worstAcos = std::fmax(worstAcos, ulpsApart(portableAcos(dot), std::acos(dot)));
    }
    EXPECT_LE(worstCos, 2.0);
    EXPECT_LE(worstAcos, 2.0);
}

}  // namespace
