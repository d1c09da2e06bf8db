// OBJ text read on many threads: the text is cut into chunks at statement
// ends, and each chunk's plain lines (the `v`, `vt`, `vn` and `f` lines that
// make up nearly all of a large file) are read on a worker into tables of
// the chunk's own. Whatever such a line's reading depends on that came
// before it (how many points, texture coordinates and normals there are,
// the `usemtl`, `s`, `o` and `g` in force) is left to the reader's one pass
// over the chunks in file order, which takes the tables in a few copies.
//
// Every other line (comments, state lines, continued and carriage-return
// lines, negative indices, anything malformed) is only marked on the worker
// and read by that pass as the reader always has, so that its messages and
// the first error in file order stay what they were. A run of plain lines
// whose indices go past what was read before them is read that way too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "modeler/object/object.h"
#include "modeler/system/fresh_pages.h"

namespace modeler {

// Plain lines one after the other, then the statements after them that the
// reader reads itself. Offsets are into the chunk's text; counts are of
// what the plain lines hold.
struct ObjPlainRun {
    size_t begin = 0, end = 0;  // the plain lines
    size_t otherEnd = 0;        // the other statements: [end, otherEnd)
    size_t lines = 0;
    size_t points = 0, textures = 0, normals = 0, faces = 0, corners = 0;
    size_t texturedCorners = 0, normalCorners = 0;
    // Per kind of element, the most any index of the run's faces asks of
    // what was read before the run (the index less the run's own elements
    // before its face): the run is in range when each is at most the count.
    int64_t pointReach = INT64_MIN, textureReach = INT64_MIN, normalReach = INT64_MIN;
};

// A chunk's table: pages of its own, so that those a block does not use can
// be given back (a chunk holds points in one block, faces in another).
template <class T>
using ObjChunkTable = std::vector<T, PageAllocator<T>>;

// What a worker read of one chunk.
struct ObjChunk {
    std::string_view text;
    std::vector<ObjPlainRun> runs;
    ObjChunkTable<Point> points;
    ObjChunkTable<Float3> textures, normals;
    ObjChunkTable<uint32_t> faceSizes;  // corners per face
    // Per corner, 0-based; kNoObjValue where a corner names none.
    ObjChunkTable<uint32_t> cornerPoints, cornerTextures, cornerNormals;
    // Per table, how far blocks have filled it since its pages last went back.
    size_t filled[7] = {};
};

// Where the text up to its last sure statement end stops (just past that
// line's `\n`), or 0 when it has none: a line ending in `\n` (or `\r\n`)
// whose last character is no backslash and no carriage return ends its
// statement whatever came before it.
size_t lastObjStatementEnd(std::string_view text);

// The text cut into chunks of about `chunkBytes` each, every cut at a sure
// statement end; a chunk that finds none runs to the end.
std::vector<std::string_view> cutObjChunks(std::string_view text, size_t chunkBytes);

// Room in the chunk's tables for all that `bytes` of text can hold, made on
// the calling thread: the workers then fill them without allocating, which
// would leave each worker's share of the heap holding pages after the read.
void reserveObjChunk(size_t bytes, ObjChunk* chunk);

// Gives back the pages of the chunk's tables that hold nothing now.
void releaseObjChunkSpare(ObjChunk* chunk);

// Reads the plain lines of a chunk that begins a statement. The last chunk
// of a text may end in a line without its `\n`, which is left to the reader.
void readObjChunk(std::string_view text, ObjChunk* chunk);

// The chunk's tables in the host's frame (modeler/object/axes.h): z of its
// points and normals negated, each face's corners reversed.
void mirrorObjChunk(ObjChunk* chunk);

}  // namespace modeler
