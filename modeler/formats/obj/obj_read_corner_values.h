// The `vt` and `vn` an OBJ file's face corners name, once the whole file is
// read: the vertex maps they make, and the values no face uses, which the
// object's OBJ record keeps.
#pragma once

#include <cstdint>
#include <vector>

#include "modeler/formats/obj/obj_io.h"

namespace modeler {

// In the per-corner index tables: a corner that names no value.
constexpr uint32_t kNoObjValue = UINT32_MAX;

// The values of the faces' corners as a vertex map: a point whose corners all
// have the same value holds it once, as a point value (a smooth, seamless mesh
// then costs a value per point, not per corner); the corners of the other
// points hold their own. Each table is sized once, not grown value by value.
// `cornerIndex`: per corner of `layer`'s polygons in order, into `values`.
// The corners are looked at on up to `threads` threads; the map is the same.
void fillCornerValueMap(const Layer& layer, const std::vector<uint32_t>& cornerIndex, const std::vector<Float3>& values,
                        VertexMap* map, unsigned threads);

// `vt` and `vn` lines no face uses stay in the record, to be written again:
// those of faces that have no texture coordinates at every corner too, but
// not those kept `l` lines name (`lineTextures`).
void keepSpareValues(const Layer& layer, const std::vector<uint32_t>& cornerTextures,
                     const std::vector<uint32_t>& cornerNormals, const std::vector<uint32_t>& lineTextures,
                     const std::vector<Float3>& textureCoordinates, const std::vector<Float3>& normals,
                     ObjFileMemory* memory);

}  // namespace modeler
