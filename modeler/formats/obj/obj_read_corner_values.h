// The `vt` and `vn` an OBJ file's face corners name, once the whole file is
// read: the vertex maps they make, and the values no face uses, which the
// object's OBJ record keeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "modeler/formats/obj/obj_io.h"
#include "modeler/system/unfilled_allocator.h"

namespace modeler {

// In the per-corner index tables: a corner that names no value.
constexpr uint32_t kNoObjValue = UINT32_MAX;

// A reader's table of plain values that it grows by a run of values at a
// time and fills after, on other threads.
template <class T>
using ObjReadTable = std::vector<T, UnfilledAllocator<T>>;

// A layer's polygons in parts of a fixed count, and the first corner of each
// (the last entry: all corners), so that the file threads can each walk a
// part of the corner tables alongside the polygons.
struct PolygonParts {
    static constexpr size_t kPolygons = 65536;
    std::vector<size_t> firstCorner;
    size_t count() const { return firstCorner.size() - 1; }
};
PolygonParts polygonParts(const Layer& layer, unsigned threads);

// Per point, the value all its corners share, found on the file threads:
// an index into the values, or one of the marks below.
struct SharedCornerValues {
    static constexpr uint32_t kUnset = kNoObjValue - 1, kMixed = kNoObjValue - 2;
    std::unique_ptr<std::atomic<uint32_t>[]> shared;
    std::vector<size_t> mixedCorners;  // per polygon part, the corners with values of their own
    size_t allMixedCorners = 0;
    uint32_t of(size_t point) const { return shared[point].load(std::memory_order_relaxed); }
};
SharedCornerValues shareCornerValues(const Layer& layer, const PolygonParts& parts,
                                     std::span<const uint32_t> cornerIndex, std::span<const Float3> values,
                                     unsigned threads);

// The values of the faces' corners as a vertex map: a point whose corners all
// have the same value holds it once, as a point value (a smooth, seamless mesh
// then costs a value per point, not per corner); the corners of the other
// points hold their own. Each table is sized once, not grown value by value.
// `cornerIndex`: per corner of `layer`'s polygons in order, into `values`.
// The corner values' room is made first; the point values are filled on up
// to `threads` threads (the map is the same).
void reserveCornerValueMap(const Layer& layer, const SharedCornerValues& sharing, VertexMap* map);
void fillCornerValueMap(const Layer& layer, const PolygonParts& parts, const SharedCornerValues& sharing,
                        std::span<const uint32_t> cornerIndex, std::span<const Float3> values, unsigned threads,
                        VertexMap* map);

// `vt` and `vn` lines no face uses stay in the record, to be written again:
// those of faces that have no texture coordinates at every corner too, but
// not those kept `l` lines name (`lineTextures`).
void keepSpareValues(const Layer& layer, const PolygonParts& parts, std::span<const uint32_t> cornerTextures,
                     std::span<const uint32_t> cornerNormals, std::span<const uint32_t> lineTextures,
                     std::span<const Float3> textureCoordinates, std::span<const Float3> normals, unsigned threads,
                     ObjFileMemory* memory);

}  // namespace modeler
