// Large tables on large pages where the system offers them on request
// (Linux with transparent huge pages in "madvise" mode): a table of millions
// of values then takes a page fault per 2 MiB it fills instead of one per
// 4 KiB, which is most of the cost of filling it once. Elsewhere, or for
// small tables, nothing happens.
#pragma once

#include <cstddef>

namespace modeler {

// Asks for large pages for the whole pages within [memory, memory + bytes).
void adviseLargePages(void* memory, size_t bytes);

}  // namespace modeler
