// Running pure work over index ranges on a few worker threads that live for
// one call, or, inside a WorkerPoolScope, for the scope. Workers never call
// the host: they only read and write the update's own tables. A range is always split the same way for a given
// worker count, and every item is computed by the same code whichever thread
// takes it, so results do not depend on the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>

// Work on items [begin, end) of the job described by `context`.
typedef void (*WorkRangeFunc)(void* context, uint32_t begin, uint32_t end);

// Runs work over [0, count): the calling thread takes the first share and
// every worker one of the others. A worker that cannot be started leaves its
// share to the calling thread. Returns when every share is done.
void runInParallel(uint32_t count, WorkRangeFunc work, void* context);

// The number of shares runInParallel makes of `count` items (1: the calling
// thread does them all).
uint32_t shareCount(uint32_t count);

// runInParallel(count, work, context) on a thread of its own, while the
// calling thread goes on with work of its own (such as calls to the host).
// With one thread to use, or when no thread can be started,
// startInBackground does the work itself before it returns. finishBackground waits for it; every started piece of
// background work must be finished.
struct WorkShare {
    WorkRangeFunc work;
    void* context;
    uint32_t begin;
    uint32_t end;
};
struct BackgroundWork {
    WorkRangeFunc work = nullptr;
    void* context = nullptr;
    uint32_t count = 0;
    bool started = false;
    uintptr_t thread = 0;      // the platform's handle, when not a pooled worker
    int32_t poolSlot = -1;     // the pooled worker running it, if one is
    WorkShare threadStart{};   // what the thread runs; lives as long as it does
};
void startInBackground(BackgroundWork* background, uint32_t count, WorkRangeFunc work, void* context);
void finishBackground(BackgroundWork* background);

// Keeps the workers started within its lifetime waiting for the next share
// instead of ending, and ends and joins them all when it goes: an update
// starts and joins a few hundred shares, and on some systems starting a
// thread costs a third of a millisecond. Scopes nest; the outermost one owns
// the workers. Open it on the thread that runs the command, around the
// work; without one every share has a thread of its own, as before.
class WorkerPoolScope {
public:
    WorkerPoolScope();
    ~WorkerPoolScope();
    WorkerPoolScope(const WorkerPoolScope&) = delete;
    WorkerPoolScope& operator=(const WorkerPoolScope&) = delete;
};

// Writes to one byte of every page of a fresh block, on the workers, so that
// the system maps its pages there and not, one fault at a time, on the
// thread that fills the block later. The block's contents are left undefined.
void touchPagesInParallel(void* block, size_t bytes);

// The number of threads runInParallel uses, the calling thread included:
// the hardware's thread count, at most kMaxWorkerThreads.
constexpr int32_t kMaxWorkerThreads = 8;
int32_t workerThreadCount();

// For tests: the thread count to use (0 goes back to the hardware's), the
// fewest items a share may have (below twice that, no worker starts), and
// whether every thread start is refused as if the system had no resources.
void setWorkerThreadCount(int32_t count);
void setMinimumItemsPerWorker(uint32_t items);
void setWorkerStartsRefused(bool refused);
