// Text made on the file threads a chunk at a time and written in chunk order
// by whichever thread has the next chunk ready, while the others go on
// making the chunks after it: neither the making nor the writing waits for a
// whole batch, and only a window of chunks stands made and unwritten. A
// chunk's text is what the one-thread writer would have put there, so the
// bytes do not depend on how many threads made them.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "modeler/formats/common/text_out.h"

namespace modeler {

// A chunk's text, written straight into memory: a line asks for room once
// and stores its characters through the pointer it gets.
struct ChunkText {
    std::unique_ptr<char[]> data;
    size_t size = 0, capacity = 0;

    // Room for at least `most` more characters, at the text's end.
    char* room(size_t most) {
        if (size + most > capacity) grow(size + most);
        return data.get() + size;
    }
    // The text now ends at `end` (within the room asked for).
    void ended(const char* end) { size = size_t(end - data.get()); }
    void append(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        size += text.size();
    }
    std::string_view view() const { return std::string_view(data.get(), size); }

private:
    void grow(size_t least);
};

// make(chunk, text) writes chunk `chunk` of [0, chunks) into `text`, which
// starts empty; the texts go to `out` in chunk order (after what `out`
// holds). written(n) runs once the first n chunks are out, on the thread
// that wrote them, one call at a time (for progress).
void writeChunksInOrder(TextOut& out, unsigned threads, size_t chunks,
                        const std::function<void(size_t chunk, ChunkText& text)>& make,
                        const std::function<void(size_t written)>& written = {});

}  // namespace modeler
