// A polygon as OBJ lines: the state lines (`o`, `g`, `usemtl`, `s`) where it
// differs from what the lines before it say, then its `f` line, or `l` (`p`)
// for a polygon that is no face of three or more points.
#pragma once

#include <cstddef>
#include <vector>

#include "modeler/formats/common/text_out.h"
#include "modeler/formats/obj/obj_write_kept_lines.h"
#include "modeler/formats/obj/obj_write_numbering.h"

namespace modeler {

// `firstPoint`: the number of its layer's first point; *corner walks
// `corners` over the corners of faces.
void writeObjPolygon(const Polygon& polygon, size_t firstPoint, const std::vector<CornerRefs>& corners,
                     size_t* corner, const ObjectFileOptions& options, WrittenState* state, TextOut& out);

// What the lines after a written polygon stand for: its own names, surface
// and smoothing group, whatever was in force before it.
WrittenState stateAfter(const Polygon& polygon, const ObjectFileOptions& options);

}  // namespace modeler
