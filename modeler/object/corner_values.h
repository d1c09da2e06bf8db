// A corner's value in a vertex map: its own (the map's value for that
// polygon's corner), else its point's. Every reader of maps asks this, so
// the writers, the checks and the pictures agree on what a corner holds.
#pragma once

#include <cstdint>
#include <vector>

#include "modeler/object/object.h"

namespace modeler {

// Which of the two values a corner has.
enum class CornerValueSource { Corner, Point, None };

// The value for polygon `polygon`'s corner at `point` of layer `layer`, else
// the point's value; null when it has neither. *source, where given, tells
// which it was.
const Float3* cornerValue(const VertexMap& map, uint32_t layer, uint32_t point, uint32_t polygon,
                          CornerValueSource* source = nullptr);

// Per point of layer `layer`, its value in the map (null: none), found by
// one walk over the map: a large map's lookups in corner order would each
// miss the cache. Empty when the map has no point values.
void layerPointValues(const VertexMap* map, uint32_t layer, size_t points, std::vector<const Float3*>* found);

// Every corner's value of a face in corner order, or none (empty) when a
// corner has none or there is no map: a face is saved with texture
// coordinates only when each corner has some. With `pointValues` (from
// layerPointValues for the polygon's layer) the points' values come from
// there instead of the map.
void faceCornerValues(const VertexMap* map, uint32_t layer, uint32_t polygonIndex, const Polygon& polygon,
                      std::vector<const Float3*>* values, const std::vector<const Float3*>* pointValues = nullptr);

}  // namespace modeler
