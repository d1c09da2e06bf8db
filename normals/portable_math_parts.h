// What the plug-in's cosine and arc cosine share: pi in pieces, the exact
// sums and squares that carry a rounding error along, and Horner's scheme.
// Each is a template over the value type so that the arc cosine can run the
// very same operations on one double or on several at once (see
// portable_lanes.h): every lane rounds exactly as the scalar does.
#pragma once

#include <limits>

#include "normals/portable_lanes.h"

namespace portable_math {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 and pi as a double plus the rounding error of that double.
constexpr double kHalfPiHigh = 0x1.921fb54442d18p+0;
constexpr double kHalfPiLow = 0x1.1a62633145c07p-54;
constexpr double kPiHigh = 0x1.921fb54442d18p+1;
constexpr double kPiLow = 0x1.1a62633145c07p-53;

template <typename Value, int N>
QX_LANES_INLINE Value horner(const double (&terms)[N], Value t) {
    Value sum = Value(terms[N - 1]);
    for (int k = N - 2; k >= 0; --k) sum = sum * t + terms[k];
    return sum;
}

// A value kept as high + low, the low part holding what the high part's
// rounding lost. Carrying it to the last step keeps the results within about
// half an ulp, so they mostly agree with a correctly rounding library too.
template <typename Value>
struct TwoPart {
    Value high;
    Value low;
};

// a + b exactly (Knuth's two-sum).
template <typename Value>
QX_LANES_INLINE TwoPart<Value> exactSum(Value a, Value b) {
    Value sum = a + b;
    Value bPart = sum - a;
    Value error = (a - (sum - bPart)) + (b - bPart);
    return {sum, error};
}

// a * a exactly, by Dekker's splitting into 26-bit halves (no fused
// multiply-add, which not every target has).
template <typename Value>
QX_LANES_INLINE TwoPart<Value> exactSquare(Value a) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    Value c = kSplitter * a;
    Value high = c - (c - a);
    Value low = a - high;
    Value square = a * a;
    Value error = ((high * high - square) + 2.0 * high * low) + low * low;
    return {square, error};
}

}  // namespace portable_math
