// The frame the object's coordinates are in, and the frame of OBJ and glTF
// files.
//
// The object holds the host's frame, as LWO2 and JSON files do: left-handed,
// +Y up, +Z away from the viewer in the front view, a face's corners running
// clockwise seen from its front. OBJ files (by every exporter's convention)
// and glTF files (by glTF's own definition) are right-handed, so their
// readers and writers convert at the boundary: z of every point and of every
// normal negated, and the corners of every face in reverse order, which is
// the same face seen from the same side. Texture coordinates stay as they
// are. Negating is exact, so a file read and written back keeps every bit.
// ObjectFileOptions::hostAxes (--axes host) turns the conversion off, for
// files that hold the host's frame already. The pictures draw in the
// right-handed frame too (render.h).
#pragma once

#include <cstddef>
#include <span>

#include "modeler/object/geometry.h"
#include "modeler/object/object.h"

namespace modeler {

inline Vec3 mirroredZ(const Vec3& v) { return {v.x, v.y, -v.z}; }
inline Float3 mirroredZ(const Float3& v) { return {v[0], v[1], -v[2]}; }

// Corner k of a face of `count` corners in the right-handed frame's order is
// the host's corner cornerInOrder(count, k, true).
inline size_t cornerInOrder(size_t count, size_t k, bool mirrored) { return mirrored ? count - 1 - k : k; }

// The face normal in the right-handed frame (as geometry.h gives it), from
// the mirrored corners in that frame's order: the same sums in the same
// order as the file's own corners give, so it is the number a reader of the
// file works out, to the last bit.
inline bool mirroredFaceNormal(const Layer& layer, const Polygon& polygon, Vec3* normal) {
    std::span<const uint32_t> points = polygon.points;
    return newellNormal(
        points.size(), [&](size_t i) { return mirroredZ(layer.points[points[points.size() - 1 - i]].position); },
        normal);
}

}  // namespace modeler
