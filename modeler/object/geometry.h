// Geometry of the object's polygons that every part of the stand-in agrees
// on: the host's polyNormal, the pictures and each file writer take a face's
// normal from here, so a face has the same normal in all of them.
#pragma once

#include <cmath>
#include <cstddef>

#include "modeler/object/object.h"

namespace modeler {

// Newell's method over `count` corner positions, `position(i)` giving the
// i-th, normalised. Counter-clockwise corners seen from the front give the
// normal pointing at the viewer. False (and *normal untouched) for fewer than
// three corners, or a Newell vector shorter than 1e-12 (collinear or
// coincident corners) or not finite (a coordinate that is not, or one too
// large to square), since no such value can shade or be compared by angle.
template <class PositionOf>
bool newellNormal(size_t count, PositionOf position, Vec3* normal) {
    if (count < 3) return false;
    double n[3] = {0, 0, 0};
    // Edge (i, i + 1) in order, the closing edge last.
    for (size_t i = 0; i < count; ++i) {
        const Vec3& a = position(i);
        const Vec3& b = position(i + 1 == count ? 0 : i + 1);
        n[0] += (a.y - b.y) * (a.z + b.z);
        n[1] += (a.z - b.z) * (a.x + b.x);
        n[2] += (a.x - b.x) * (a.y + b.y);
    }
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!std::isfinite(length) || length < 1e-12) return false;
    *normal = {n[0] / length, n[1] / length, n[2] / length};
    return true;
}

// The face normal of one of the layer's polygons, as above.
bool newellNormal(const Layer& layer, const Polygon& polygon, Vec3* normal);

}  // namespace modeler
