/*
 * Runs the header's Newell template over a layer's polygon, whose point indices must all lie
 * within the layer's points.
 */
#include "modeler/object/geometry.h"

namespace modeler {

bool newellNormal(const Layer& layer, const Polygon& polygon, Vec3* normal) {
    std::span<const uint32_t> points = polygon.points;
    return newellNormal(
        points.size(), [&](size_t i) -> const Vec3& { return layer.points[points[i]].position; }, normal);
}

}  // namespace modeler
