// How far the work of the moment has come: the loaders, the savers, the
// renderer and the stand-in's element scans tell it, and a progress display
// on another thread reads it. Process-wide, since the work it counts runs on
// one thread at a time; a report is two relaxed stores, cheap enough for a
// loop to make every so often.
#pragma once

#include <cstdint>
#include <cstdio>

namespace modeler {

// Forgets the last report: until the next one, no share is known.
void resetProgress();
// `done` of `total` units (bytes, elements, rows) of the current work.
void reportProgress(uint64_t done, uint64_t total);
// The bytes a reader has consumed of the open file's size.
void reportFileProgress(std::FILE* file);
// The share done, in [0, 1], when one has been reported since the reset.
bool progressShare(double* share);

}  // namespace modeler
