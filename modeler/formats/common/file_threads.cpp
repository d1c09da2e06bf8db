#include "modeler/formats/common/file_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "modeler/saving/scratch_files.h"
#include "modeler/system/fresh_pages.h"


namespace modeler {

namespace {

// Workers started at the first call that wants them and kept, waiting, for
// the next: a large file is many calls, and a test with chunks of a few
// bytes thousands, each of which would otherwise start its threads anew.
// The pool lives as long as the process (it is never destroyed, so that no
// waiting thread is joined at exit).
struct Pool {
    std::mutex oneCall;  // one call at a time; another meanwhile runs alone
    std::mutex lock;
    std::condition_variable wake, done;
    std::vector<std::thread> workers;
    uint64_t call = 0;    // counts the calls handed out
    size_t helping = 0;   // workers 0 .. helping - 1 may take part in this call
    // A call ends once its items are taken and the workers that started on
    // it are done: one the system has not woken by then (a busy machine)
    // does not hold it up, and skips it when it wakes.
    bool closed = true;
    size_t started = 0, finished = 0;
    const std::function<void()>* share = nullptr;

    void work(size_t index, uint64_t seen) {
        // Stop signals go to the threads that save, never to a worker.
        keepStopSignalsOffThisThread();
        std::unique_lock<std::mutex> held(lock);
        while (true) {
            wake.wait(held, [&] { return call != seen; });
            seen = call;
            if (index >= helping || closed) continue;
            ++started;
            const std::function<void()>* mine = share;
            held.unlock();
            (*mine)();
            held.lock();
            if (++finished == started && closed) done.notify_one();
        }
    }

    // Up to `wanted` workers, as many as the system gives.
    size_t have(size_t wanted) {
        std::lock_guard<std::mutex> held(lock);
        while (workers.size() < wanted) {
            try {
                workers.emplace_back(&Pool::work, this, workers.size(), call);
            } catch (const std::system_error&) {
                break;
            }
        }
        return std::min(wanted, workers.size());
    }
};

Pool& pool() {
    static Pool* const kPool = new Pool;
    return *kPool;
}

}  // namespace

unsigned fileThreadCount(const ObjectFileOptions& options) {
    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    return std::clamp(threads, 1u, kMostFileThreads);
}

void forEachOnFileThreads(unsigned threads, size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> failures(count);
    const std::function<void()> take = [&] {
        // Once an item has failed the rest are left: the call fails anyway.
        for (size_t item; !failed.load(std::memory_order_relaxed) && (item = next.fetch_add(1)) < count;) {
            try {
                work(item);
            } catch (...) {
                failures[item] = std::current_exception();
                failed = true;
            }
        }
    };
    Pool& workers = pool();
    std::unique_lock<std::mutex> alone(workers.oneCall, std::defer_lock);
    const size_t wanted = std::min<size_t>(threads, count) - 1;
    size_t helping = 0;
    if (wanted > 0 && alone.try_lock()) helping = workers.have(wanted);
    if (helping > 0) {
        {
            std::lock_guard<std::mutex> held(workers.lock);
            workers.share = &take;
            workers.helping = helping;
            workers.closed = false;
            workers.started = workers.finished = 0;
            ++workers.call;
        }
        workers.wake.notify_all();
    }
    take();
    if (helping > 0) {
        std::unique_lock<std::mutex> held(workers.lock);
        workers.closed = true;
        workers.done.wait(held, [&] { return workers.finished == workers.started; });
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

void prepareFreshMemory(unsigned threads, void* memory, size_t bytes) {
    constexpr size_t kSlice = size_t(2) << 20;
    if (bytes < 2 * kSlice || threads <= 1) return;
    char* begin = static_cast<char*>(memory);
    forEachOnFileThreads(threads, (bytes + kSlice - 1) / kSlice, [&](size_t k) {
        makePagesNow(begin + k * kSlice, std::min(kSlice, bytes - k * kSlice));
    });
}

}  // namespace modeler
