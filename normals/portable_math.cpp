// Platform-independent cos and acos from Taylor polynomials on short ranges.
// The coefficients are the series terms rounded once to double (hex literals,
// so no compiler or library converts them), and the polynomials run in Horner
// form: the same operations in the same order on every target.
#include "normals/portable_math.h"

#include <cmath>
#include <limits>

namespace portable_math {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 in three pieces for the quadrant reduction: the first two carry 33
// significant bits, so k * piece is exact for every quadrant count k < 2^20.
constexpr double kHalfPi1 = 0x1.921fb54400000p+0;
constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// pi/2 and pi as a double plus the rounding error of that double.
constexpr double kHalfPiHigh = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLow = 0x1.1a62633145c07p-54;
constexpr double kPiHigh = 0x1.921fb54442d18p+1;
constexpr double kPiLow = 0x1.1a62633145c07p-53;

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
// (2k)! / (4^k (k!)^2 (2k+1)) for k = 1..26, the series of asin; with
// |z| <= 1/2 the terms left out add less than 2^-59 of the result.
constexpr double kAsinTerms[] = {
    0x1.5555555555555p-3, 0x1.3333333333333p-4, 0x1.6db6db6db6db7p-5, 0x1.f1c71c71c71c7p-6,
    0x1.6e8ba2e8ba2e9p-6, 0x1.1c4ec4ec4ec4fp-6, 0x1.c99999999999ap-7, 0x1.7a87878787878p-7,
    0x1.3fde50d79435ep-7, 0x1.12ef3cf3cf3cfp-7, 0x1.df3bd37a6f4dfp-8, 0x1.a6863d70a3d71p-8,
    0x1.782dda12f684cp-8, 0x1.51ba308d3dcb1p-8, 0x1.31683bdef7bdfp-8, 0x1.15ee9d45d1746p-8,
    0x1.fcaf8fb6db6dbp-9, 0x1.d3d2a8e0dd67dp-9, 0x1.b026f57b13b14p-9, 0x1.90cb77f60c7cep-9,
    0x1.750de64d7d05fp-9, 0x1.5c5f56efaaaabp-9, 0x1.464c0950f7d47p-9, 0x1.3275586c5f2f0p-9,
    0x1.208d3570ae5a6p-9, 0x1.1052bc5fa960ap-9,
};

template <int N>
static double horner(const double (&terms)[N], double t) {
    double sum = terms[N - 1];
    for (int k = N - 2; k >= 0; --k) sum = sum * t + terms[k];
    return sum;
}

// A value kept as high + low, the low part holding what the high part's
// rounding lost. Carrying it to the last step keeps the results within about
// half an ulp, so they mostly agree with a correctly rounding library too.
struct TwoPart {
    double high;
    double low;
};

// a + b exactly (Knuth's two-sum).
static TwoPart exactSum(double a, double b) {
    double sum = a + b;
    double bPart = sum - a;
    double error = (a - (sum - bPart)) + (b - bPart);
    return {sum, error};
}

// a * a exactly, by Dekker's splitting into 26-bit halves (no fused
// multiply-add, which not every target has).
static TwoPart exactSquare(double a) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    double c = kSplitter * a;
    double high = c - (c - a);
    double low = a - high;
    double square = a * a;
    double error = ((high * high - square) + 2.0 * high * low) + low * low;
    return {square, error};
}

// cos(r + tail) for |r| <= pi/4 and |tail| <= ulp(r).
static double cosKernel(double r, double tail) {
    TwoPart t = exactSquare(r);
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

// asin(z + tail) - z for |z| <= 1/2: the part the caller adds to z last.
static double asinBeyondLinear(double z, double tail) {
    double t = z * z;
    return tail + z * t * horner(kAsinTerms, t);
}

// sqrt(w) as high + low: the correction from the exact residual w - high^2.
static TwoPart preciseSqrt(double w) {
    double high = std::sqrt(w);
    if (high == 0.0) return {0.0, 0.0};
    TwoPart square = exactSquare(high);
    double low = ((w - square.high) - square.low) / (2.0 * high);
    return {high, low};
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
    TwoPart r;
    if (magnitude < kExactReductionLimit) {
        // magnitude - quadrant * pi/2 as high + low: the first product is
        // exact and so is its difference (the two are within a factor 2).
        quadrant = nearestInteger(magnitude * kTwoOverPi);
        double near = magnitude - quadrant * kHalfPi1;
        r = exactSum(near, -(quadrant * kHalfPi2));
        r.low -= quadrant * kHalfPi3;
        TwoPart renormalised = exactSum(r.high, r.low);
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

double portableAcos(double x) {
    using namespace portable_math;
    if (!(x >= -1.0 && x <= 1.0)) return kNaN;  // also NaN
    if (x <= 0.5 && x >= -0.5) {
        // pi/2 - asin(x), with the subtraction of x itself done exactly.
        TwoPart head = exactSum(kHalfPiHigh, -x);
        return head.high + ((head.low + kHalfPiLow) - asinBeyondLinear(x, 0.0));
    }
    // Near +-1 the half-angle form keeps full precision: 1 - |x| is exact
    // there, and acos(x) = 2 asin(sqrt((1 - x) / 2)).
    if (x > 0) {
        TwoPart z = preciseSqrt((1.0 - x) * 0.5);
        return 2.0 * z.high + 2.0 * asinBeyondLinear(z.high, z.low);
    }
    TwoPart z = preciseSqrt((1.0 + x) * 0.5);
    TwoPart head = exactSum(kPiHigh, -2.0 * z.high);
    return head.high + ((head.low + kPiLow) - 2.0 * asinBeyondLinear(z.high, z.low));
}
