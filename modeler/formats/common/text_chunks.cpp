#include "modeler/formats/common/text_chunks.h"

#include <algorithm>
#include <vector>

#include "modeler/formats/common/file_threads.h"

namespace modeler {

void writeTextInChunks(TextOut& out, unsigned threads, size_t count, size_t perChunk,
                       const std::function<void(size_t first, size_t end, TextOut& text)>& make,
                       const std::function<void(size_t end)>& after) {
    if (count == 0) return;
    perChunk = std::max<size_t>(perChunk, 1);
    const size_t chunks = (count + perChunk - 1) / perChunk;
    // Chunks of a few elements, as tests give, go many to a batch.
    const size_t batch = std::min(chunks, std::max(size_t(threads) * 2, 4096 / perChunk));
    std::vector<TextOut> texts(batch, TextOut(nullptr));
    for (size_t first = 0; first < chunks; first += batch) {
        const size_t made = std::min(batch, chunks - first);
        forEachOnFileThreads(threads, made, [&](size_t i) {
            const size_t begin = (first + i) * perChunk;
            texts[i].text.clear();
            make(begin, std::min(count, begin + perChunk), texts[i]);
        });
        if (out.sink) out.flush();
        for (size_t i = 0; i < made; ++i) {
            if (out.sink) writeBytes(out.sink, texts[i].text);
            else out.text += texts[i].text;
        }
        if (after) after(std::min(count, (first + made) * perChunk));
    }
}

}  // namespace modeler
