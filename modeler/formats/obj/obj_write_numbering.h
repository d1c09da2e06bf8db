// The numbers an OBJ file gives its `vt` and `vn` lines, and every face
// corner's numbers among them, worked out before anything is written: OBJ
// wants every vt and vn before the faces that use them only by convention,
// but many readers insist on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modeler/formats/obj/obj_io.h"

namespace modeler {

// Per corner of a face: its numbers among the vt and vn lines (vt 0: none).
// (No initial values: the numbering fills a large array of them on its
// threads, and zeroing it first would take one thread a while.)
struct CornerRefs {
    uint32_t texture;
    uint32_t normal;
};

struct ObjValueNumbers {
    // The `vt` and `vn` values in the order they are written.
    std::vector<Float3> textures, normals;
    // Every corner of every face (polygons of three or more points) of every
    // layer, in writing order.
    std::unique_ptr<CornerRefs[]> corners;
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
// The faces are numbered on up to `threads` threads, to the same numbers,
// `facesPerChunk` at a time (0: the numbering's own count).
// `mirrored`: the file is in the right-handed frame (modeler/object/axes.h),
// so each face's corners are numbered in reverse, the order they are
// written in; the values stay in the host's frame.
ObjValueNumbers numberObjValues(const Object& object, const ObjFileMemory& memory, bool pointsMoved,
                                unsigned threads, bool mirrored, size_t facesPerChunk = 0);

}  // namespace modeler
