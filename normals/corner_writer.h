// Writing an update's corner normals into the per-polygon normal map, newest
// polygon first, each snapped to the value last written at its point when
// all three components lie that close.
#pragma once

#include "host/lw_meshedit.h"
#include "normals/update_tables.h"

// Components closer than this (single precision) count as the same normal.
constexpr float kSameNormalTolerance = 5e-5f;

// 1 when the first three components all lie within kSameNormalTolerance.
int32_t sameNormal(const float a[3], const float b[3]);

// Writes through the open mesh edit: the kept corner normals when there are
// some, or, without them, smooths block by block from the entries as it goes.
// While this thread writes a block, the workers snap the next one and smooth
// the one after it, so the calling thread does little but the host's calls.
// False (nothing written) when memory is short.
bool writeCornerNormals(const MeshEditOp* edit, const GatheredMesh& mesh, const CornerEntries& entries,
                        const CornerNormals* kept, const char* mapName);

// For tests: the most corners the writer smooths at a time (a single
// polygon with more is still one block); 0 goes back to the usual size.
void setWriterBlockCorners(uint32_t corners);
