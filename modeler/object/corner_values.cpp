/*
 * Resolves what a polygon's corner holds in a vertex map, trying the corner table before the point
 * table. A single question goes through cornerValue. A reader of many faces can call
 * layerPointValues once per layer and pass its array to faceCornerValues, which then asks the map
 * only for the corners' own values. The pointers given out refer into the map's tables, so they
 * hold only until those tables change.
 */
#include "modeler/object/corner_values.h"

namespace modeler {

namespace {

// The corner's own value, or null.
const Float3* ownValue(const VertexMap& map, uint32_t layer, uint32_t point, uint32_t polygon) {
    if (map.cornerValues.empty()) return nullptr;
    auto corner = map.cornerValues.find(CornerRef{layer, point, polygon});
    return corner != map.cornerValues.end() ? &corner->second : nullptr;
}

}  // namespace

const Float3* cornerValue(const VertexMap& map, uint32_t layer, uint32_t point, uint32_t polygon,
                          CornerValueSource* source) {
    CornerValueSource found = CornerValueSource::None;
    const Float3* value = ownValue(map, layer, point, polygon);
    if (value) found = CornerValueSource::Corner;
    else if ((value = map.pointValues.valueOf(PointRef{layer, point})))
        found = CornerValueSource::Point;
    if (source) *source = found;
    return value;
}

void layerPointValues(const VertexMap* map, uint32_t layer, size_t points, std::vector<const Float3*>* found) {
    found->clear();
    if (!map || map->pointValues.empty()) return;
    found->assign(points, nullptr);
    map->pointValues.forEachInLayer(layer, [&](uint32_t point, const Float3& value) {
        // The map may hold values for points past the caller's count; they are dropped, since the
        // array has no slot for them.
        if (point < points) (*found)[point] = &value;
    });
}

void faceCornerValues(const VertexMap* map, uint32_t layer, uint32_t polygonIndex, const Polygon& polygon,
                      std::vector<const Float3*>* values, const std::vector<const Float3*>* pointValues) {
    values->clear();
    if (!map) return;
    for (uint32_t point : polygon.points) {
        const Float3* value = nullptr;
        // With an array given, its size is tested first because layerPointValues leaves it empty
        // for a map without point values.
        if (!pointValues) value = cornerValue(*map, layer, point, polygonIndex);
        else if (!(value = ownValue(*map, layer, point, polygonIndex)) && point < pointValues->size())
            value = (*pointValues)[point];
        if (!value) {
            values->clear();
            return;
        }
        values->push_back(value);
    }
}

}  // namespace modeler
