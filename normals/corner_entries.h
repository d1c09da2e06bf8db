// The corner entries of every point, built once the polygon scan is over:
// counted per point, laid out by running offsets, then filled in the order
// the polygons arrived, each weighed by its corner's angle.
#pragma once

#include "normals/update_tables.h"

// Fills the entries of the mesh's scanned points from the corners' angles.
// False when memory ran short.
bool buildCornerEntries(const GatheredMesh& mesh, const ScannedGeometry& geometry, CornerEntries* entries);

// Where the entry that arrived `rank`-th of `count` at a point stands among
// that point's entries: the first six as they came, the later ones newest first.
inline uint32_t entryWalkSlot(uint32_t rank, uint32_t count) {
    return rank < kInlineCornerEntries ? rank : kInlineCornerEntries + (count - 1 - rank);
}
