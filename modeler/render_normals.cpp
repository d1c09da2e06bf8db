/*
 * Works out the normals that shading uses: a polygon's face normal from its points, and one normal
 * per corner from a vertex map. A CornerNormalLookup wraps one map, which may be null, and
 * polygonCornerNormals asks it corner by corner, keeping the caller's fallback where the map has
 * nothing usable.
 */
#include "modeler/render_normals.h"

#include <cmath>

#include "host/lw_types.h"
#include "modeler/obj_io.h"

namespace modeler {

bool newellNormal(const Layer& layer, const Polygon& polygon, Vec3* normal) {
    const std::vector<uint32_t>& points = polygon.points;
    if (points.size() < 3) return false;
    double n[3] = {0, 0, 0};
    // Newell's sum over the edges, the last one closing back to the first point. The
    // counterclockwise unit square (0,0), (1,0), (1,1), (0,1) in XY adds up to (0, 0, 2): +Z, with
    // twice the area as its length.
    for (size_t i = 0; i < points.size(); ++i) {
        const Vec3& a = layer.points[points[i]].position;
        const Vec3& b = layer.points[points[i + 1 == points.size() ? 0 : i + 1]].position;
        n[0] += (a.y - b.y) * (a.z + b.z);
        n[1] += (a.z - b.z) * (a.x + b.x);
        n[2] += (a.x - b.x) * (a.y + b.y);
    }
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Collapsed or non-finite polygons have no direction; *normal is then left as it was.
    if (!std::isfinite(length) || length < 1e-12) return false;
    *normal = {n[0] / length, n[1] / length, n[2] / length};
    return true;
}

CornerNormalSource CornerNormalLookup::find(uint32_t layer, uint32_t point, uint32_t polygon, Float3* value) const {
    if (!map) return CornerNormalSource::Fallback;
    // A value for this corner of this polygon wins over one shared by the whole point.
    if (!map->cornerValues.empty()) {
        auto it = map->cornerValues.find(CornerRef{layer, point, polygon});
        if (it != map->cornerValues.end()) {
            *value = it->second;
            return CornerNormalSource::PolygonValue;
        }
    }
    if (!map->pointValues.empty()) {
        auto it = map->pointValues.find(PointRef{layer, point});
        if (it != map->pointValues.end()) {
            *value = it->second;
            return CornerNormalSource::PointValue;
        }
    }
    return CornerNormalSource::Fallback;
}

CornerNormalLookup shadeloomNormals(const Object& object) {
    return CornerNormalLookup{object.findVertexMap(kTypeNORM, kShadeloomNormalMap)};
}

SavedNormals savedNormals(const Object& object) {
    return SavedNormals{shadeloomNormals(object), CornerNormalLookup{object.findVertexMap(kTypeNORM, kObjNormalMap)}};
}

void polygonCornerNormals(const CornerNormalLookup& lookup, uint32_t layer, uint32_t polygonIndex,
                          const Polygon& polygon, const Vec3& fallback, std::vector<Vec3>* normals) {
    normals->clear();
    for (uint32_t point : polygon.points) {
        Float3 value{};
        Vec3 normal = fallback;
        if (lookup.find(layer, point, polygonIndex, &value) != CornerNormalSource::Fallback) {
            double x = value[0], y = value[1], z = value[2];
            double length = std::sqrt(x * x + y * y + z * z);
            // A zero or non-finite map value has no direction either, so that corner keeps the
            // fallback.
            if (std::isfinite(length) && length > 1e-12) normal = {x / length, y / length, z / length};
        }
        normals->push_back(normal);
    }
}

}  // namespace modeler
