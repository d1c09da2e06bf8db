/*
 * Picks shading normals for polygon corners from an object's normal maps. Two functions bind maps
 * by name into lookups, and polygonCornerNormals runs one lookup over a polygon's corners, turning
 * raw map values into unit vectors.
 */
#include "modeler/object/shading_normals.h"

#include <cmath>

#include "host/lw_types.h"

namespace modeler {

CornerValueSource CornerNormalLookup::find(uint32_t layer, uint32_t point, uint32_t polygon, Float3* value) const {
    if (!map) return CornerValueSource::None;
    CornerValueSource source;
    // Relies on cornerValue setting the source even when it returns null.
    if (const Float3* found = cornerValue(*map, layer, point, polygon, &source)) *value = *found;
    return source;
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
        if (lookup.find(layer, point, polygonIndex, &value) != CornerValueSource::None) {
            // Doubles keep the squares of large floats finite, while a NaN or infinite component
            // fails isfinite below. (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
            double x = value[0], y = value[1], z = value[2];
            double length = std::sqrt(x * x + y * y + z * z);
            if (std::isfinite(length) && length > 1e-12) normal = {x / length, y / length, z / length};
        }
        normals->push_back(normal);
    }
}

}  // namespace modeler
