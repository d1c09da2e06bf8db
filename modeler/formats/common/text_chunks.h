// Text made on the file threads, a chunk of elements each, and written in
// the order of the elements: the writer's long runs of `v`, `vt`, `vn` and
// `f` lines. A chunk's text is what the one-thread writer would have put
// there, so the bytes do not depend on how many threads made them.
#pragma once

#include <cstddef>
#include <functional>

#include "modeler/formats/common/text_out.h"

namespace modeler {

// make(first, end, text) writes the elements [first, end) into `text`
// (which has no sink); the chunks of [0, count) go to `out` in order, a
// batch of them at a time so that only a batch's text stands in memory.
// after(end) runs on the calling thread once the elements before `end`
// are out (for progress).
void writeTextInChunks(TextOut& out, unsigned threads, size_t count, size_t perChunk,
                       const std::function<void(size_t first, size_t end, TextOut& text)>& make,
                       const std::function<void(size_t end)>& after = {});

// The same, with each chunk going to the sink as soon as it and those
// before it are made: the calling thread writes while the others make the
// chunks after (and makes one itself whenever none is ready to write), so
// that a save to a file does not wait for its writes between batches. The
// bytes are writeTextInChunks's.
void writeTextInChunksAsMade(TextOut& out, unsigned threads, size_t count, size_t perChunk,
                             const std::function<void(size_t first, size_t end, TextOut& text)>& make,
                             const std::function<void(size_t end)>& after = {});

}  // namespace modeler
