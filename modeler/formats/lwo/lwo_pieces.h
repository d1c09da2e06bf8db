// A large chunk's data generated on the file threads: its elements cut into
// pieces of a bounded size, a round of pieces generated at a time while the
// round before is handed to the chunk's stream in order. The stream sees the
// very bytes generateLwoData gives, so its size, digest, comparison and
// writing do not depend on the threads; the memory held is two rounds of
// pieces, never the chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "modeler/formats/lwo/lwo_chunks.h"

namespace modeler {

// How a chunk is generated: on how many threads, and pieces of about how
// many bytes (0: the usual size; tests force a few so that piece ends fall
// between every two elements).
struct LwoPieces {
    unsigned threads = 1;
    size_t pieceBytes = 0;
};

// The chunk holds enough elements to be generated in pieces.
bool lwoGeneratedInPieces(const LwoPlace& place, const Object& object, const ObjectNames& names,
                          const LwoPieces& pieces);

// As generateLwoData, the elements of a large chunk generated in pieces.
uint64_t streamLwoData(LwoStream& out, const LwoPlace& place, const Object& object, const ObjectNames& names,
                       const LwoTagTable& tags, std::string_view keptSurface, const LwoPieces& pieces);

}  // namespace modeler
