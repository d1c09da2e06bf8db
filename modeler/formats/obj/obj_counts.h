// The elements an OBJ text holds, counted in a quick pass ahead of reading
// it, so that the reader sizes its arrays once. Grown by doubling, the arrays
// of a 40M-corner file are copied and their new pages zeroed again and
// again, and each copy needs the old array beside the new one.
//
// The counts are a hint, never a limit: a line the reader takes apart
// otherwise (one continued by a backslash, say) only makes an array grow
// the usual way.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace modeler {

struct ObjElementCounts {
    size_t points = 0;    // v
    size_t textures = 0;  // vt
    size_t normals = 0;   // vn
    size_t faces = 0;     // f, fo
    size_t corners = 0;   // their index groups
};

// Adds the counts of the whole lines of `text` (with `more` set, a last line
// without its line end is left) and returns the bytes used.
size_t countObjElements(std::string_view text, bool more, ObjElementCounts* counts);

// The same over the whole text, its parts counted on up to `threads` threads.
void countObjText(std::string_view text, unsigned threads, ObjElementCounts* counts);

// Counts the file from its start and goes back to where it was; false when
// it cannot (a pipe, a read error), leaving *counts as they were.
bool countObjFile(std::FILE* file, unsigned threads, ObjElementCounts* counts);

}  // namespace modeler
