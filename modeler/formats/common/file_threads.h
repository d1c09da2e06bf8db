// The threads the object-file readers and writers split their work over:
// started for one call and joined before it returns, each taking the next
// item until none is left. Which thread takes an item never shows in the
// result: every item is worked by the same code into a place of its own.
#pragma once

#include <cstddef>
#include <functional>

#include "modeler/formats/common/file_format.h"

namespace modeler {

// The threads `options` allow, the calling one included (at least one).
unsigned fileThreadCount(const ObjectFileOptions& options);

// Runs work(i) for every i in [0, count) on up to `threads` threads, the
// calling one among them. A thread the system refuses leaves its share to
// the others; an exception thrown by any item is thrown here once all have
// stopped (the first one in item order).
void forEachOnFileThreads(unsigned threads, size_t count, const std::function<void(size_t)>& work);

// Fresh memory about to be filled (a table's room just reserved): faulted
// in on the file threads, where the system clears each new page, rather
// than page by page on the thread that fills it. (Not on large pages: a
// freed table on them stays resident and raises the next one's peak.) Only
// advice: where the system offers no such call, nothing happens.
void prepareFreshMemory(unsigned threads, void* memory, size_t bytes);

}  // namespace modeler
