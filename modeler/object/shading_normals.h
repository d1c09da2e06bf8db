// The normals a viewer shows for a polygon's corners: the value of the normal
// map "QX_VNormals" for that corner, else its value for the corner's point,
// else the polygon's face normal. The OBJ writer uses the same choice, so a
// written file shades as the preview does.
#pragma once

#include <cstdint>
#include <vector>

#include "modeler/object/corner_values.h"
#include "modeler/object/object.h"
#include "modeler/object/shared_names.h"

namespace modeler {

// Looks up the per-polygon and per-point values of one normal map. A null map
// gives every corner the fallback.
struct CornerNormalLookup {
    const VertexMap* map = nullptr;
    // The value for polygon `polygon`'s corner at `point` of layer `layer`;
    // the source tells which value it was (None: *value untouched).
    CornerValueSource find(uint32_t layer, uint32_t point, uint32_t polygon, Float3* value) const;
};

CornerNormalLookup shadeloomNormals(const Object& object);

// Unit normals for every corner of one polygon, in corner order: the map's
// value where there is one, else `fallback`. A map value that is not finite
// or has no length also gets the fallback, because it cannot shade.
void polygonCornerNormals(const CornerNormalLookup& lookup, uint32_t layer, uint32_t polygonIndex,
                          const Polygon& polygon, const Vec3& fallback, std::vector<Vec3>* normals);

// The normal a saved file gives a face's corner: its value in "QX_VNormals"
// (for the corner, else its point), else the normal the object was read with
// ("OBJ Normals"), else none, and the writer takes the face normal. Every
// writer asks this, so each format saves the normals the others do.
struct SavedNormals {
    CornerNormalLookup shadeloom;
    CornerNormalLookup file;
    bool find(uint32_t layer, uint32_t point, uint32_t polygon, Float3* value) const {
        return shadeloom.find(layer, point, polygon, value) != CornerValueSource::None ||
               file.find(layer, point, polygon, value) != CornerValueSource::None;
    }
};

SavedNormals savedNormals(const Object& object);

}  // namespace modeler
