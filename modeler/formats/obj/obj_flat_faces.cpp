/*
 * Finds a free smoothing group for each flat face by collecting the groups of the faces around its
 * points. Faces are handled in order and results go straight into `groups`, so later flat faces
 * see earlier choices.
 */
#include "modeler/formats/obj/obj_flat_faces.h"

#include <cassert>

namespace modeler {

FlatFaceGroups groupFlatFaces(const Layer& layer, const std::vector<bool>& flat, std::vector<uint32_t>* groups) {
    const PolygonTable& polygons = layer.polygons;
    assert(flat.size() == polygons.size() && groups->size() == polygons.size());
    // The faces at each point, as one array with a start per point.
    std::vector<uint32_t> start(layer.points.size() + 1, 0);
    for (const Polygon& polygon : polygons)
        for (uint32_t point : polygon.points) ++start[point + 1];
    for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
    // `filled` is a write cursor per point, kept apart because `start` must still bound each
    // point's faces afterwards.
    std::vector<uint32_t> facesAt(start.back()), filled(start.begin(), start.end() - 1);
    for (uint32_t p = 0; p < polygons.size(); ++p)
        for (uint32_t point : polygons[p].points) facesAt[filled[point]++] = p;

    FlatFaceGroups result;
    for (uint32_t p = 0; p < polygons.size(); ++p) {
        if (!flat[p]) continue;
        ++result.flat;
        uint32_t taken = 0;
        for (uint32_t point : polygons[p].points)
            for (uint32_t at = start[point]; at < start[point + 1]; ++at) taken |= (*groups)[facesAt[at]];
        if (taken == 0xFFFFFFFFu) {
            ++result.withoutFreeGroup;
            continue;
        }
        // Lowest clear bit: taken 0b1011 gives 4. The full mask was handled above, so the loop
        // ends.
        uint32_t bit = 1;
        while (taken & bit) bit <<= 1;
        (*groups)[p] = bit;
    }
    return result;
}

}  // namespace modeler
