// The corner entries of every point, built once the polygon scan is over:
// counted per point, laid out by running offsets, then filled in the order
// the polygons arrived, each weighed by its corner angle as it is filled.
#pragma once

#include "normals/update_tables.h"

// Interior angle at c between the edges towards p and q, in radians: the
// weight of a corner. A degenerate edge (or a position that is not a number)
// weighs 1.0.
double cornerAngle(const double c[3], const double p[3], const double q[3]);

// Fills the entries of the mesh's scanned points. False when memory ran short.
bool buildCornerEntries(const GatheredMesh& mesh, const PointPositions& positions, CornerEntries* entries);

// Where the entry that arrived `rank`-th of `count` at a point stands among
// that point's entries: the first six as they came, the later ones newest first.
inline uint32_t entryWalkSlot(uint32_t rank, uint32_t count) {
    return rank < kInlineCornerEntries ? rank : kInlineCornerEntries + (count - 1 - rank);
}
