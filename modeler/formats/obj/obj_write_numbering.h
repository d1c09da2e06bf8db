// The numbers an OBJ file gives its `vt` and `vn` lines, and every face
// corner's numbers among them, worked out before anything is written: OBJ
// wants every vt and vn before the faces that use them only by convention,
// but many readers insist on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/obj/obj_numbered_values.h"

namespace modeler {

// Per corner of a face: its numbers among the vt and vn lines (vt 0: none).
struct CornerRefs {
    uint32_t texture = 0;
    uint32_t normal = 0;
};

struct ObjValueNumbers {
    // The `vt` and `vn` values in the order they are written; their lookup
    // tables are gone, since only the values are written from here on.
    NumberedValues textures, normals;
    // Every corner of every face (polygons of three or more points) of every
    // layer, in writing order.
    std::vector<CornerRefs> corners;
    // Per layer, the number of its first point.
    std::vector<size_t> firstPoint;
    size_t pointTotal = 0;
    size_t cornerTotal = 0;  // the corners of every polygon, faces or not
    // The written numbers of every textured reference of the kept lines, in order.
    std::vector<uint32_t> lineTextures;
    // Kept lines naming points that are left out, since points were added or
    // removed (`pointsMoved`).
    size_t keptLeftOut = 0;
};

// Each corner's normal: the "QX_VNormals" value, else the saved one, else
// the face normal; its texture coordinates only when every corner of the
// face has some. The record's spare values come after the faces' own.
// The faces are numbered on up to `threads` threads, to the same numbers.
ObjValueNumbers numberObjValues(const Object& object, const ObjFileMemory& memory, bool pointsMoved,
                                unsigned threads);

}  // namespace modeler
