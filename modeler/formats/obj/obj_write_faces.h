// A polygon as OBJ lines: the state lines (`o`, `g`, `usemtl`, `s`) where it
// differs from what the lines before it say, then its `f` line, or `l` (`p`)
// for a polygon that is no face of three or more points.
#pragma once

#include <cstddef>
#include <vector>

#include "modeler/formats/common/ordered_chunks.h"
#include "modeler/formats/obj/obj_write_kept_lines.h"
#include "modeler/formats/obj/obj_write_numbering.h"

namespace modeler {

// `firstPoint`: the number of its layer's first point; *corner walks
// `corners` over the corners of faces. `flatGroups`: the groups the face got
// to stay flat under the file's `s off` (ObjFileMemory::flatGroups), 0 for
// none; with them still its groups, it is written under `s off`. `state`:
// what the lines before say, which the polygon's state lines move on; null
// when it is known to be the polygon's own (it looks as the one before it).
void writeObjPolygon(const Polygon& polygon, size_t firstPoint, const CornerRefs* corners,
                     size_t* corner, uint32_t flatGroups, const ObjectFileOptions& options, WrittenState* state,
                     ChunkText& out);

// Whether two polygons of one layer have the same surface and tags, which
// (with the same flat groups) give them the same state lines.
bool sameLooks(const Polygon& polygon, const Polygon& before);

// What the lines after a written polygon stand for: its own names, surface
// and smoothing group (`flatGroups` as for writeObjPolygon), whatever was in
// force before it.
WrittenState stateAfter(const Polygon& polygon, uint32_t flatGroups, const ObjectFileOptions& options);

}  // namespace modeler
