// Going round a polygon, the vector from a corner towards the next one,
// negated, is the one from the next corner back towards it: negating is
// exact, and so is subtracting the other way round, so each edge is
// normalised once for the two corners it joins and either corner still gets
// the very bits it would get on its own.
#include "normals/corner_angles.h"

#include <cmath>

#include "normals/portable_math.h"

namespace cornerangles {

constexpr double kDegenerateEdge = 1e-12;
constexpr double kPi = 3.141592653589793;

// The unit vector from one point towards another, or a mark that the edge
// between them is degenerate (shorter than the limit, or with a coordinate
// that is not a number).
struct UnitEdge {
    double u[3];
    bool degenerate;
};

static UnitEdge unitEdge(const double* from, const double* to) {
    UnitEdge e = {{0, 0, 0}, false};
    double d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Negated test: NaN coordinates count as a degenerate edge.
    e.degenerate = !(dd >= kDegenerateEdge);
    if (e.degenerate) return e;
    double l = std::sqrt(dd);
    for (int k = 0; k < 3; ++k) e.u[k] = d[k] / l;
    return e;
}

static UnitEdge reversed(const UnitEdge& e) { return {{-e.u[0], -e.u[1], -e.u[2]}, e.degenerate}; }

// The cosine between a corner's edges towards the previous and the next
// corner, or, where the angle needs no arc cosine, the weight itself: a
// degenerate edge weighs 1.0, and cosines at the ends give 0 and pi. True
// when *cosine is set.
static bool edgeCosine(const UnitEdge& a, const UnitEdge& b, double* cosine, double* weight) {
    *weight = 1.0;
    if (a.degenerate || b.degenerate) return false;
    double d = a.u[0] * b.u[0] + a.u[1] * b.u[1] + a.u[2] * b.u[2];
    if (std::isnan(d)) return false;  // infinite coordinates
    if (d >= 1) {
        *weight = 0;
        return false;
    }
    if (d <= -1) {
        *weight = kPi;
        return false;
    }
    *cosine = d;
    return true;
}

// The arc cosines of a block of corners are taken together, several at a
// time on the processor's vector lanes.
constexpr uint32_t kAngleBlock = 256;

struct PendingAngles {
    double cosines[kAngleBlock];
    uint32_t corners[kAngleBlock];
    uint32_t count = 0;
};

static void flushAngles(PendingAngles& pending, double* angles) {
    // The C libraries of Linux and Windows differ in the last bit of
    // acos; this one gives the same normals on both.
    portableAcosMany(pending.cosines, pending.cosines, pending.count);
    for (uint32_t k = 0; k < pending.count; ++k) angles[pending.corners[k]] = pending.cosines[k];
    pending.count = 0;
}

}  // namespace cornerangles

double cornerAngle(const double c[3], const double p[3], const double q[3]) {
    using namespace cornerangles;
    double cosine, weight;
    return edgeCosine(unitEdge(c, p), unitEdge(c, q), &cosine, &weight) ? portableAcos(cosine) : weight;
}

void polygonCornerAngles(const AngleTables& t, uint32_t begin, uint32_t end, uint32_t stopCorner) {
    using namespace cornerangles;
    PendingAngles pending;
    for (uint32_t p = begin; p < end; ++p) {
        uint32_t first = t.polygons[p].firstCorner, last = (p + 1 < end ? t.polygons[p + 1].firstCorner : stopCorner) - 1;
        const double* firstPosition = t.xyz + 3 * size_t(t.cornerPoints[first]);
        UnitEdge firstTowardsPrevious = unitEdge(firstPosition, t.xyz + 3 * size_t(t.cornerPoints[last]));
        UnitEdge towardsPrevious = firstTowardsPrevious;
        for (uint32_t c = first; c <= last; ++c) {
            const double* here = t.xyz + 3 * size_t(t.cornerPoints[c]);
            UnitEdge towardsNext =
                c == last ? reversed(firstTowardsPrevious) : unitEdge(here, t.xyz + 3 * size_t(t.cornerPoints[c + 1]));
            double cosine, weight;
            if (edgeCosine(towardsPrevious, towardsNext, &cosine, &weight)) {
                pending.cosines[pending.count] = cosine;
                pending.corners[pending.count++] = c;
                if (pending.count == kAngleBlock) flushAngles(pending, t.angles);
            } else {
                t.angles[c] = weight;
            }
            towardsPrevious = reversed(towardsNext);
        }
    }
    flushAngles(pending, t.angles);
}
