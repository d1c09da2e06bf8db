/*
 * Makes a long text in pieces on the file threads and puts the pieces out in element order, a
 * batch at a time. Both functions split [0, count) into chunks of perChunk elements and give each
 * chunk a text in memory; the next batch reuses those texts, so a batch has to be out before
 * another begins. writeTextInChunks writes once the whole batch is made, while
 * writeTextInChunksAsMade lets the calling thread write finished chunks as the others make later
 * ones, coordinated by a claim counter and ready flags under a lock.
 */
#include "modeler/formats/common/text_chunks.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "modeler/formats/common/file_threads.h"

namespace modeler {

void writeTextInChunks(TextOut& out, unsigned threads, size_t count, size_t perChunk,
                       const std::function<void(size_t first, size_t end, TextOut& text)>& make,
                       const std::function<void(size_t end)>& after) {
    if (count == 0) return;
    perChunk = std::max<size_t>(perChunk, 1);
    // Rounds up: 10 elements at 4 a chunk make 3 chunks, the last with elements 8 and 9.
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
        // What out already holds has to reach the sink first, since writeBytes goes to the sink
        // directly.
        if (out.sink) out.flush();
        for (size_t i = 0; i < made; ++i) {
            if (out.sink) writeBytes(out.sink, texts[i].text);
            else out.text += texts[i].text;
        }
        if (after) after(std::min(count, (first + made) * perChunk));
    }
}

void writeTextInChunksAsMade(TextOut& out, unsigned threads, size_t count, size_t perChunk,
                             const std::function<void(size_t first, size_t end, TextOut& text)>& make,
                             const std::function<void(size_t end)>& after) {
    if (!out.sink || threads <= 1) return writeTextInChunks(out, threads, count, perChunk, make, after);
    if (count == 0) return;
    perChunk = std::max<size_t>(perChunk, 1);
    const size_t chunks = (count + perChunk - 1) / perChunk;
    const size_t batch = std::min(chunks, std::max(size_t(threads) * 2, 4096 / perChunk));
    std::vector<TextOut> texts(batch, TextOut(nullptr));
    const std::thread::id caller = std::this_thread::get_id();
    out.flush();
    for (size_t first = 0; first < chunks; first += batch) {
        const size_t made = std::min(batch, chunks - first);
        std::atomic<size_t> next{0};
        std::mutex lock;
        std::condition_variable madeOne;
        std::vector<char> ready(made, 0);
        bool broken = false;
        size_t written = 0;         // by the calling thread only
        size_t waitedFor = made;    // the chunk the calling thread waits for, if it does
        auto makeOne = [&](size_t i) {
            const size_t begin = (first + i) * perChunk;
            texts[i].text.clear();
            try {
                make(begin, std::min(count, begin + perChunk), texts[i]);
            } catch (...) {
                // Without this the calling thread could wait for ever for a chunk that will not be
                // ready.
                std::lock_guard<std::mutex> held(lock);
                broken = true;
                madeOne.notify_one();
                throw;
            }
            // Taking the lock makes the finished text visible to the writer together with its
            // flag.
            std::lock_guard<std::mutex> held(lock);
            ready[i] = 1;
            if (i == waitedFor) madeOne.notify_one();
        };
        auto writeOne = [&] {
            writeBytes(out.sink, texts[written].text);
            ++written;
            if (after) after(std::min(count, (first + written) * perChunk));
        };
        // No thread ever waits for the writer: the others only make chunks,
        // and the calling thread waits only for a chunk another is making.
        forEachOnFileThreads(threads, threads, [&](size_t) {
            if (std::this_thread::get_id() != caller) {
                for (size_t i; (i = next.fetch_add(1)) < made;) makeOne(i);
                return;
            }
            while (written < made) {
                std::unique_lock<std::mutex> held(lock);
                if (!ready[written]) {
                    held.unlock();
                    // Instead of idling, the calling thread claims the next unmade chunk and looks
                    // again afterwards. An index of made or more means that every chunk is
                    // claimed, so the one it needs is with another thread.
                    if (size_t i = next.fetch_add(1); i < made) {
                        makeOne(i);
                        continue;
                    }
                    held.lock();
                    waitedFor = written;
                    // The condition is tested under the lock before sleeping, so a chunk finished
                    // since the check above is not missed.
                    madeOne.wait(held, [&] { return ready[written] || broken; });
                    waitedFor = made;
                    if (broken) return;
                }
                // Writing goes on unlocked so that the others can mark chunks ready meanwhile; a
                // ready text is not changed again within its batch.
                held.unlock();
                writeOne();
            }
        });
        // Made by the others alone (the calling thread had no share).
        while (written < made) writeOne();
    }
}

}  // namespace modeler
