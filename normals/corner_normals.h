// Every corner's normal from an update's flat tables: the smoothing pass,
// then the group pass that hands donor normals over. Both run on worker
// threads where their work is independent and give the same bits for any
// number of threads.
#pragma once

#include "normals/update_tables.h"

// Needs the corner entries (buildCornerEntries). Fills cornerNormals for the
// corners that get a normal (the first 128 of each polygon). False when
// memory ran short.
bool computeCornerNormals(UpdateTables* tables);
