/*
 * Spreads numbered items over short-lived helper threads and the calling thread, which all draw
 * the next index from one atomic counter. Failures are kept per item, and one is rethrown after
 * the helpers have been joined.
 */
#include "modeler/file_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace modeler {

unsigned fileThreadCount(const ObjectFileOptions& options) {
    // hardware_concurrency may return 0, which the clamp turns into 1.
    unsigned threads = options.threads ? options.threads : std::thread::hardware_concurrency();
    return std::clamp(threads, 1u, kMostFileThreads);
}

void forEachOnFileThreads(unsigned threads, size_t count, const std::function<void(size_t)>& work) {
    if (count == 0) return;
    std::atomic<size_t> next{0};
    std::vector<std::exception_ptr> failures(count);
    std::atomic<bool> failed{false};
    auto take = [&] {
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
    std::vector<std::thread> helpers;
    // threads must be at least 1, or the subtraction wraps; 8 threads and 3 items make 2 helpers.
    const size_t wanted = std::min<size_t>(threads, count) - 1;
    helpers.reserve(wanted);
    for (size_t t = 0; t < wanted; ++t) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error&) {
            break;
        }
    }
    take();
    // The helpers use this call's locals by reference, so none may outlive it.
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace modeler
