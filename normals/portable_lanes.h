// Several doubles computed side by side with the scalar's operators: +, -,
// *, / and sqrt are IEEE operations rounded once per lane, so a lane's result
// has the bits the same expression gives on one double. On x86-64 the lanes
// are SSE2 registers, part of every such processor; elsewhere plain doubles.
// Keeping several registers in one value lets independent chains (Horner's
// scheme above all) overlap instead of waiting on each other.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#define QX_PORTABLE_LANES_SSE2 1
#endif

// The lanes' operators must melt into the code that uses them, or every
// one would pass its registers through memory.
#if defined(__GNUC__)
#define QX_LANES_INLINE inline __attribute__((always_inline))
#define QX_LANES_UNROLL _Pragma("GCC unroll 16")
#elif defined(_MSC_VER)
#define QX_LANES_INLINE __forceinline
#define QX_LANES_UNROLL
#else
#define QX_LANES_INLINE inline
#define QX_LANES_UNROLL
#endif

namespace portable_lanes {

#if QX_PORTABLE_LANES_SSE2
typedef __m128d Pair;
QX_LANES_INLINE Pair pairOf(double a) { return _mm_set1_pd(a); }
QX_LANES_INLINE Pair add(Pair a, Pair b) { return _mm_add_pd(a, b); }
QX_LANES_INLINE Pair subtract(Pair a, Pair b) { return _mm_sub_pd(a, b); }
QX_LANES_INLINE Pair multiply(Pair a, Pair b) { return _mm_mul_pd(a, b); }
QX_LANES_INLINE Pair divide(Pair a, Pair b) { return _mm_div_pd(a, b); }
QX_LANES_INLINE Pair negate(Pair a) { return _mm_xor_pd(a, _mm_set1_pd(-0.0)); }
QX_LANES_INLINE Pair root(Pair a) { return _mm_sqrt_pd(a); }
QX_LANES_INLINE Pair lessOrEqual(Pair a, Pair b) { return _mm_cmple_pd(a, b); }
QX_LANES_INLINE Pair greater(Pair a, Pair b) { return _mm_cmpgt_pd(a, b); }
QX_LANES_INLINE Pair equal(Pair a, Pair b) { return _mm_cmpeq_pd(a, b); }
QX_LANES_INLINE Pair both(Pair a, Pair b) { return _mm_and_pd(a, b); }
QX_LANES_INLINE Pair choose(Pair mask, Pair a, Pair b) { return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b)); }
QX_LANES_INLINE Pair load(const double* from) { return _mm_loadu_pd(from); }
QX_LANES_INLINE void store(double* to, Pair a) { _mm_storeu_pd(to, a); }
#else
struct Pair {
    double lane[2];
};
QX_LANES_INLINE uint64_t bitsOf(double a) {
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    return bits;
}
QX_LANES_INLINE double fromBits(uint64_t bits) {
    double a;
    std::memcpy(&a, &bits, sizeof a);
    return a;
}
QX_LANES_INLINE double maskOf(bool on) { return fromBits(on ? ~uint64_t(0) : 0); }
QX_LANES_INLINE Pair pairOf(double a) { return {{a, a}}; }
QX_LANES_INLINE Pair add(Pair a, Pair b) { return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
QX_LANES_INLINE Pair subtract(Pair a, Pair b) { return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}}; }
QX_LANES_INLINE Pair multiply(Pair a, Pair b) { return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}}; }
QX_LANES_INLINE Pair divide(Pair a, Pair b) { return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1]}}; }
QX_LANES_INLINE Pair negate(Pair a) { return {{-a.lane[0], -a.lane[1]}}; }
QX_LANES_INLINE Pair root(Pair a) { return {{std::sqrt(a.lane[0]), std::sqrt(a.lane[1])}}; }
QX_LANES_INLINE Pair lessOrEqual(Pair a, Pair b) { return {{maskOf(a.lane[0] <= b.lane[0]), maskOf(a.lane[1] <= b.lane[1])}}; }
QX_LANES_INLINE Pair greater(Pair a, Pair b) { return {{maskOf(a.lane[0] > b.lane[0]), maskOf(a.lane[1] > b.lane[1])}}; }
QX_LANES_INLINE Pair equal(Pair a, Pair b) { return {{maskOf(a.lane[0] == b.lane[0]), maskOf(a.lane[1] == b.lane[1])}}; }
QX_LANES_INLINE Pair both(Pair a, Pair b) {
    return {{fromBits(bitsOf(a.lane[0]) & bitsOf(b.lane[0])), fromBits(bitsOf(a.lane[1]) & bitsOf(b.lane[1]))}};
}
QX_LANES_INLINE Pair choose(Pair mask, Pair a, Pair b) {
    Pair r;
    for (int i = 0; i < 2; ++i) r.lane[i] = bitsOf(mask.lane[i]) ? a.lane[i] : b.lane[i];
    return r;
}
QX_LANES_INLINE Pair load(const double* from) { return {{from[0], from[1]}}; }
QX_LANES_INLINE void store(double* to, Pair a) {
    to[0] = a.lane[0];
    to[1] = a.lane[1];
}
#endif

// kPairs pairs of lanes: 2 * kPairs doubles. Every operator works pair by
// pair, so the pairs' dependency chains interleave.
constexpr int kPairs = 4;
constexpr size_t kWidth = 2 * kPairs;

struct Lanes {
    Pair pair[kPairs];
    Lanes() = default;
    explicit QX_LANES_INLINE Lanes(double a) {
        QX_LANES_UNROLL for (Pair& p : pair) p = pairOf(a);
    }
};

template <Pair (*op)(Pair, Pair)>
QX_LANES_INLINE Lanes eachPair(const Lanes& a, const Lanes& b) {
    Lanes r;
    QX_LANES_UNROLL for (int i = 0; i < kPairs; ++i) r.pair[i] = op(a.pair[i], b.pair[i]);
    return r;
}

QX_LANES_INLINE Lanes operator+(const Lanes& a, const Lanes& b) { return eachPair<add>(a, b); }
QX_LANES_INLINE Lanes operator-(const Lanes& a, const Lanes& b) { return eachPair<subtract>(a, b); }
QX_LANES_INLINE Lanes operator*(const Lanes& a, const Lanes& b) { return eachPair<multiply>(a, b); }
QX_LANES_INLINE Lanes operator/(const Lanes& a, const Lanes& b) { return eachPair<divide>(a, b); }
QX_LANES_INLINE Lanes operator+(const Lanes& a, double b) { return a + Lanes(b); }
QX_LANES_INLINE Lanes operator*(const Lanes& a, double b) { return a * Lanes(b); }
QX_LANES_INLINE Lanes operator-(double a, const Lanes& b) { return Lanes(a) - b; }
QX_LANES_INLINE Lanes operator*(double a, const Lanes& b) { return Lanes(a) * b; }


// Comparisons give lanes of all ones or all zeros.
QX_LANES_INLINE Lanes operator<=(const Lanes& a, const Lanes& b) { return eachPair<lessOrEqual>(a, b); }
QX_LANES_INLINE Lanes operator>(const Lanes& a, const Lanes& b) { return eachPair<greater>(a, b); }
QX_LANES_INLINE Lanes operator==(const Lanes& a, const Lanes& b) { return eachPair<equal>(a, b); }
QX_LANES_INLINE Lanes operator<=(const Lanes& a, double b) { return a <= Lanes(b); }
QX_LANES_INLINE Lanes operator<=(double a, const Lanes& b) { return Lanes(a) <= b; }
QX_LANES_INLINE Lanes operator>(const Lanes& a, double b) { return a > Lanes(b); }
QX_LANES_INLINE Lanes operator==(const Lanes& a, double b) { return a == Lanes(b); }
QX_LANES_INLINE Lanes operator&&(const Lanes& a, const Lanes& b) { return eachPair<both>(a, b); }

template <Pair (*op)(Pair)>
QX_LANES_INLINE Lanes eachPair(const Lanes& a) {
    Lanes r;
    QX_LANES_UNROLL for (int i = 0; i < kPairs; ++i) r.pair[i] = op(a.pair[i]);
    return r;
}
QX_LANES_INLINE Lanes operator-(const Lanes& a) { return eachPair<negate>(a); }
QX_LANES_INLINE Lanes squareRoot(const Lanes& a) { return eachPair<root>(a); }
// Per lane: `a` where the mask is set, else `b`.
QX_LANES_INLINE Lanes choose(const Lanes& mask, const Lanes& a, const Lanes& b) {
    Lanes r;
    QX_LANES_UNROLL for (int i = 0; i < kPairs; ++i) r.pair[i] = portable_lanes::choose(mask.pair[i], a.pair[i], b.pair[i]);
    return r;
}
QX_LANES_INLINE Lanes loadLanes(const double* from) {
    Lanes r;
    QX_LANES_UNROLL for (int i = 0; i < kPairs; ++i) r.pair[i] = load(from + 2 * i);
    return r;
}
QX_LANES_INLINE void storeLanes(double* to, const Lanes& a) {
    QX_LANES_UNROLL for (int i = 0; i < kPairs; ++i) store(to + 2 * i, a.pair[i]);
}

}  // namespace portable_lanes
