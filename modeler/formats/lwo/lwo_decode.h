// The large chunks' records (PNTS points, POLS polygons, PTAG pairs, VMAP
// and VMAD entries) read on the file threads. A record's size depends on
// its VX indices (2 or 4 bytes each), so a cheap walk over the sizes alone
// cuts the data into ranges of about one length first; each range is then
// read and checked on its own, into its own place in tables sized before.
// The walk stops where the records cannot be walked further (a count of
// none, a record past the end): the range holding that place finds the
// fault as reading in order would. Of the faults the ranges find, the one
// of the first range is the file's first; its message is the one reading
// record after record gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modeler/formats/lwo/lwo_chunks.h"
#include "modeler/object/object.h"

namespace modeler {

// On how many threads, and ranges of about how many bytes (0: the usual
// size; tests force a few so that range ends fall between every two records).
struct LwoDecoding {
    unsigned threads = 1;
    size_t rangeBytes = 0;
};

// PNTS data of `count` points appended to `points`; whether one of their
// floats is a signalling NaN (which does not come back from a double).
bool decodeLwoPoints(const unsigned char* d, size_t count, std::vector<Point>* points, const LwoDecoding& decoding);

// POLS data (after its type) appended to `polygons`, of that type, naming
// points below `points`; false with the reason in *fault. *shortestIndices:
// every VX index took the bytes the writer would give it.
bool decodeLwoPolygons(const unsigned char* d, size_t size, uint32_t type, uint32_t points, PolygonTable* polygons,
                       const LwoDecoding& decoding, bool* shortestIndices, std::string* fault);

// PTAG data (after its type) checked against the `count` polygons of its
// POLS (from `first` in the layer) and the tag texts, and each pair's text
// given to its polygon, as the surface or as the tag of `type`, the later
// pair of a polygon winning. *inWriterOrder: the pairs name their polygons
// in rising order, each in the VX and by the text's index the writer gives.
bool readLwoPolygonTags(const unsigned char* d, size_t size, uint32_t type, uint32_t first, uint32_t count,
                        const LwoTagTable& tags, PolygonTable* polygons, const LwoDecoding& decoding,
                        bool* inWriterOrder, std::string* fault);

// A VMAP's or VMAD's entries from byte `first` of its data checked: each
// names a point below `points` (and, VMAD, a polygon below `count` of those
// from `run` in `layer`), and holds `dimension` floats. *onTheirPolygons
// (VMAD): every corner's point is one of its polygon's. *inWriterOrder
// (VMAP): each entry names a point past the one before, in the VX the
// writer gives it. *rangeStarts (if given): the bytes where the ranges the
// entries were read in start.
bool checkLwoMapEntries(const unsigned char* d, size_t size, size_t first, uint16_t dimension, bool perCorner,
                        uint32_t points, const Layer& layer, uint32_t run, uint32_t count,
                        const LwoDecoding& decoding, bool* onTheirPolygons, bool* inWriterOrder, std::string* fault,
                        std::vector<size_t>* rangeStarts = nullptr);

// Of a VMAP's entries, checked whole and naming rising points, cut into
// ranges at `rangeStarts`: where the entries of each part of `part` points
// start, in `starts` (sized to the parts; past the last entry, `size`, for a
// part without any), found on the threads; how many entries there are.
size_t findLwoPointParts(const unsigned char* d, size_t size, uint16_t dimension, const std::vector<size_t>& rangeStarts,
                         uint32_t part, std::vector<size_t>* starts, const LwoDecoding& decoding);

}  // namespace modeler
