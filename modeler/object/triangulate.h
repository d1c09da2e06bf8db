// Splitting one polygon into triangles, concave ones included: the renderer
// draws them and the glTF writer saves them, so a picture shows the saved
// triangles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "modeler/object/object.h"

namespace modeler {

// Triangles covering the polygon `corners` (positions in corner order) whose
// Newell normal is `normal`, as triples of corner numbers, each triangle
// turning the same way as the polygon. Convex polygons become a fan from
// corner 0; others are cut by ear clipping in the polygon's plane. A polygon
// that crosses itself still gives corners.size() - 2 triangles, though they
// may not match any one reading of it.
void triangulatePolygon(const std::vector<Vec3>& corners, const Vec3& normal,
                        std::vector<std::array<uint32_t, 3>>* triangles);

}  // namespace modeler
