// acos from the series of asin on |z| <= 1/2, directly in the middle of the
// domain and through the half-angle form near its ends. The coefficients are
// the series terms rounded once to double (hex literals, so no compiler or
// library converts them), summed in Horner form.
//
// One argument, or a row of them in SIMD lanes, runs through the forms the
// row needs, and each argument keeps the one its range asks for without a
// branch: that way the same code serves both, and a lane's bits are those of
// the scalar result (each lane takes the very same rounded operations).
#include <cmath>
#include <cstddef>

#include "normals/portable_lanes.h"
#include "normals/portable_math.h"
#include "normals/portable_math_parts.h"

namespace portable_math {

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

QX_LANES_INLINE double squareRoot(double a) { return std::sqrt(a); }
QX_LANES_INLINE double choose(bool take, double a, double b) { return take ? a : b; }

// Which of the forms an argument or a row of them needs: the middle one for
// |x| <= 1/2, the half-angle one beyond, or both, each lane keeping its own.
// A lane's operations are the same whichever reach the row takes.
enum class Reach { kMiddle, kEnds, kWhole };

// acos(x) for -1 <= x <= 1 (not NaN), on doubles or on lanes of them.
template <Reach reach, typename Value>
QX_LANES_INLINE static Value acosInDomain(Value x) {
    Value magnitude = choose(x > 0.0, x, -x);
    auto middle = magnitude <= 0.5;

    // asin(z + tail) - z, the part added to z last: z = x in the middle.
    // Near +-1 the half-angle form keeps full precision: 1 - |x| is exact
    // there, and acos(x) = 2 asin(z) with z = sqrt((1 - |x|) / 2), taken as
    // high + low from the exact residual w - high^2.
    Value z = x;
    Value tail = Value(0.0);
    if constexpr (reach != Reach::kMiddle) {
        Value w = (1.0 - magnitude) * 0.5;
        Value high = squareRoot(w);
        auto rootIsZero = high == 0.0;
        TwoPart<Value> square = exactSquare(high);
        Value low = ((w - square.high) - square.low) / (2.0 * choose(rootIsZero, Value(1.0), high));
        low = choose(rootIsZero, Value(0.0), low);
        z = reach == Reach::kEnds ? high : choose(middle, x, high);
        tail = reach == Reach::kEnds ? low : choose(middle, Value(0.0), low);
    }
    Value t = z * z;
    Value beyondLinear = tail + z * t * horner(kAsinTerms, t);

    // |x| <= 1/2: pi/2 - asin(x), with the subtraction of x done exactly.
    Value middleResult = Value(0.0);
    if constexpr (reach != Reach::kEnds) {
        TwoPart<Value> halfPiLessX = exactSum(Value(kHalfPiHigh), -x);
        middleResult = halfPiLessX.high + ((halfPiLessX.low + kHalfPiLow) - beyondLinear);
        if constexpr (reach == Reach::kMiddle) return middleResult;
    }
    // x > 1/2: 2 asin(z).
    Value nearOne = 2.0 * z + 2.0 * beyondLinear;
    // x < -1/2: pi - 2 asin(z).
    TwoPart<Value> piLessTwoZ = exactSum(Value(kPiHigh), -(2.0 * z));
    Value nearMinusOne = piLessTwoZ.high + ((piLessTwoZ.low + kPiLow) - 2.0 * beyondLinear);
    Value endResult = choose(x > 0.0, nearOne, nearMinusOne);
    if constexpr (reach == Reach::kEnds) return endResult;
    return choose(middle, middleResult, endResult);
}

// The reach a row of arguments needs. Arguments outside the domain (NaN
// among them) are computed on as 0 and then dropped, so they fit any reach.
static Reach reachOf(const double* x, size_t count) {
    size_t middle = 0, ends = 0;
    for (size_t i = 0; i < count; ++i) {
        double magnitude = std::fabs(x[i]);  // a mask, not a branch per argument
        middle += magnitude <= 0.5;
        ends += (magnitude > 0.5) & (magnitude <= 1.0);
    }
    return ends == 0 ? Reach::kMiddle : middle == 0 ? Reach::kEnds : Reach::kWhole;
}

// One row of kWidth arguments. Arguments outside the domain compute on 0
// and come out NaN: no lane takes the root of a negative number or divides
// by zero.
template <Reach reach>
static void acosRow(const double* arguments, double* results) {
    using portable_lanes::Lanes;
    Lanes x = portable_lanes::loadLanes(arguments);
    Lanes inside = (-1.0 <= x) && (x <= 1.0);
    Lanes result = acosInDomain<reach>(portable_lanes::choose(inside, x, Lanes(0.0)));
    portable_lanes::storeLanes(results, portable_lanes::choose(inside, result, Lanes(kNaN)));
}

}  // namespace portable_math

double portableAcos(double x) {
    using portable_math::Reach;
    if (!(x >= -1.0 && x <= 1.0)) return portable_math::kNaN;  // also NaN
    if (x <= 0.5 && x >= -0.5) return portable_math::acosInDomain<Reach::kMiddle>(x);
    return portable_math::acosInDomain<Reach::kEnds>(x);
}

void portableAcosMany(const double* arguments, double* results, size_t count) {
    using portable_math::Reach;
    constexpr size_t width = portable_lanes::kWidth;
    size_t i = 0;
    for (; i + width <= count; i += width) {
        switch (portable_math::reachOf(arguments + i, width)) {
            case Reach::kMiddle: portable_math::acosRow<Reach::kMiddle>(arguments + i, results + i); break;
            case Reach::kEnds: portable_math::acosRow<Reach::kEnds>(arguments + i, results + i); break;
            default: portable_math::acosRow<Reach::kWhole>(arguments + i, results + i); break;
        }
    }
    for (; i < count; ++i) results[i] = portableAcos(arguments[i]);
}
