// Platform-independent cos from Taylor polynomials on short ranges.
// The coefficients are the series terms rounded once to double (hex literals,
// so no compiler or library converts them), and the polynomials run in Horner
// form: the same operations in the same order on every target.
#include "normals/portable_math.h"
#include "normals/portable_math_parts.h"

#include <cmath>

namespace portable_math {

// pi/2 in three pieces for the quadrant reduction: the first two carry 33
// significant bits, so k * piece is exact for every quadrant count k < 2^20.
constexpr double kHalfPi1 = 0x1.921fb54400000p+0;
constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// Largest |x| whose quadrant count keeps the reduction exact.
constexpr double kExactReductionLimit = 1.5e6;

// (-1)^k / (2k)! for k = 2..9 (the 1 - r^2/2 is summed apart, with more
// care): with |r| <= pi/4 the next term is below 2^-60 of the result.
constexpr double kCosTerms4[] = {
    0x1.5555555555555p-5,  -0x1.6c16c16c16c17p-10, 0x1.a01a01a01a01ap-16,
    -0x1.27e4fb7789f5cp-22, 0x1.1eed8eff8d898p-29, -0x1.93974a8c07c9dp-37,
    0x1.ae7f3e733b81fp-45, -0x1.6827863b97d97p-53,
};
// (-1)^k / (2k+1)! for k = 1..9.
constexpr double kSinTerms[] = {
    -0x1.5555555555555p-3,  0x1.1111111111111p-7,  -0x1.a01a01a01a01ap-13,
    0x1.71de3a556c734p-19,  -0x1.ae64567f544e4p-26, 0x1.6124613a86d09p-33,
    -0x1.ae7f3e733b81fp-41, 0x1.952c77030ad4ap-49,  -0x1.2f49b46814157p-57,
};

// cos(r + tail) for |r| <= pi/4 and |tail| <= ulp(r).
static double cosKernel(double r, double tail) {
    TwoPart<double> t = exactSquare(r);
    double half = 0.5 * t.high;
    double w = 1.0 - half;
    double lost = (1.0 - w) - half;  // exact: w and 1 are within a factor 2
    // 1 - t/2 + t^2 (1/4! - t/6! ...) - r * tail
    double rest = t.high * t.high * horner(kCosTerms4, t.high) - 0.5 * t.low - r * tail;
    return w + (lost + rest);
}

// sin(r + tail) for |r| <= pi/4 and |tail| <= ulp(r).
static double sinKernel(double r, double tail) {
    double t = r * r;
    return r + (tail + r * t * horner(kSinTerms, t));
}

// Rounds to the nearest integer, halves away from zero, without the C
// library's rounding functions (their treatment of the current rounding mode
// is one more thing that would have to agree across platforms).
static double nearestInteger(double x) {
    double magnitude = x < 0 ? -x : x;
    double whole = double(static_cast<long long>(magnitude + 0.5));
    return x < 0 ? -whole : whole;
}

}  // namespace portable_math

double portableCos(double x) {
    using namespace portable_math;
    if (!(x - x == 0.0)) return kNaN;  // NaN or infinite
    double magnitude = x < 0 ? -x : x;  // cos is even
    if (magnitude <= 0x1.921fb54442d18p-1) return cosKernel(magnitude, 0.0);

    double quadrant;
    TwoPart<double> r;
    if (magnitude < kExactReductionLimit) {
        // magnitude - quadrant * pi/2 as high + low: the first product is
        // exact and so is its difference (the two are within a factor 2).
        quadrant = nearestInteger(magnitude * kTwoOverPi);
        double near = magnitude - quadrant * kHalfPi1;
        r = exactSum(near, -(quadrant * kHalfPi2));
        r.low -= quadrant * kHalfPi3;
        TwoPart<double> renormalised = exactSum(r.high, r.low);
        r = renormalised;
    } else {
        // Far beyond any angle a user types in; reduced through the double
        // nearest 2*pi, which stays deterministic though not accurate. fmod
        // is exact on every platform and always lands below 2*pi; taking
        // whole turns off by multiplication left values near 1e19 and above
        // unreduced, and their quadrant count overflowed the integer cast.
        magnitude = std::fmod(magnitude, 4.0 * kHalfPiHigh);
        quadrant = nearestInteger(magnitude * kTwoOverPi);
        r = {magnitude - quadrant * kHalfPiHigh, 0.0};
    }
    switch (static_cast<long long>(quadrant) & 3) {
        case 0: return cosKernel(r.high, r.low);
        case 1: return -sinKernel(r.high, r.low);
        case 2: return -cosKernel(r.high, r.low);
        default: return sinKernel(r.high, r.low);
    }
}
