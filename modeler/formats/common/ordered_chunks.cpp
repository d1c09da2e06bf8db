#include "modeler/formats/common/ordered_chunks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "modeler/formats/common/file_threads.h"

namespace modeler {

void ChunkText::grow(size_t least) {
    const size_t wanted = std::max(least, capacity * 2);
    std::unique_ptr<char[]> larger(new char[wanted]);
    if (size) std::memcpy(larger.get(), data.get(), size);
    data = std::move(larger);
    capacity = wanted;
}

void writeChunksInOrder(TextOut& out, unsigned threads, size_t chunks,
                        const std::function<void(size_t chunk, ChunkText& text)>& make,
                        const std::function<void(size_t written)>& written) {
    if (chunks == 0) return;
    out.flush();
    // Chunk c is made into slot c % window once chunk c - window is out.
    const size_t window = std::min(chunks, std::max<size_t>(size_t(threads) * 4, 1));
    std::vector<ChunkText> texts(window);
    std::vector<char> ready(window, 0);
    std::mutex lock;
    std::condition_variable slotFree;
    size_t writtenCount = 0;
    bool writing = false, failed = false;
    auto emit = [&](const ChunkText& text) {
        if (out.sink) writeBytes(out.sink, text.data.get(), text.size);
        else out.text.append(text.view());
    };
    // A chunk waits for its slot, is made, and is written by this thread
    // unless another is writing, which then takes it in turn.
    auto take = [&](size_t c) {
        {
            std::unique_lock<std::mutex> held(lock);
            slotFree.wait(held, [&] { return failed || c < writtenCount + window; });
            if (failed) return;
        }
        ChunkText& text = texts[c % window];
        text.size = 0;
        make(c, text);
        std::unique_lock<std::mutex> held(lock);
        ready[c % window] = 1;
        if (writing) return;
        writing = true;
        while (!failed && writtenCount < chunks && ready[writtenCount % window]) {
            const size_t slot = writtenCount % window;
            held.unlock();
            emit(texts[slot]);
            held.lock();
            ready[slot] = 0;
            ++writtenCount;
            if (written) written(writtenCount);
            slotFree.notify_all();
        }
        writing = false;
    };
    forEachOnFileThreads(threads, chunks, [&](size_t c) {
        try {
            take(c);
        } catch (...) {
            // The chunks after this one would wait for it for ever.
            std::lock_guard<std::mutex> held(lock);
            failed = true;
            slotFree.notify_all();
            throw;
        }
    });
}

}  // namespace modeler
