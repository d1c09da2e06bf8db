// Workers through the platform's own thread calls. The plug-in is built
// without exceptions, and a std::thread that cannot start throws, which here
// would end the host; pthread_create and _beginthreadex report it instead.
#include "normals/worker_threads.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace workers {

constexpr uint32_t kDefaultMinimumItems = 1024;

int32_t requestedCount = 0;
uint32_t minimumItems = kDefaultMinimumItems;
bool startsRefused = false;

typedef WorkShare Share;

static int32_t countHardwareThreads() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    long count = long(info.dwNumberOfProcessors);
#else
    long count = sysconf(_SC_NPROCESSORS_ONLN);
#endif
    if (count < 1) return 1;
    return count > kMaxWorkerThreads ? kMaxWorkerThreads : int32_t(count);
}

// Counted once: every parallel pass asks, and glibc answers by reading a
// file of /sys each time (three system calls; nine times for an update of a
// few polygons, hundreds for a large one). Threads that race on the first
// call store the same count.
static int32_t hardwareThreads() {
    static std::atomic<int32_t> counted{0};
    int32_t count = counted.load(std::memory_order_relaxed);
    if (count == 0) {
        count = countHardwareThreads();
        counted.store(count, std::memory_order_relaxed);
    }
    return count;
}

static void runShare(const Share& share) {
    if (share.begin < share.end) share.work(share.context, share.begin, share.end);
}

#ifdef _WIN32
typedef HANDLE ThreadHandle;
static unsigned __stdcall threadMain(void* argument) {
    runShare(*static_cast<Share*>(argument));
    return 0;
}
static bool startThread(ThreadHandle* thread, Share* share) {
    if (startsRefused) return false;
    uintptr_t handle = _beginthreadex(nullptr, 0, threadMain, share, 0, nullptr);
    if (handle == 0) return false;
    *thread = reinterpret_cast<HANDLE>(handle);
    return true;
}
static void joinThread(ThreadHandle thread) {
    DWORD waited = WaitForSingleObject(thread, INFINITE);
    assert(waited == WAIT_OBJECT_0);
    (void)waited;
    CloseHandle(thread);
}
#else
typedef pthread_t ThreadHandle;
static void* threadMain(void* argument) {
    runShare(*static_cast<Share*>(argument));
    return nullptr;
}
static bool startThread(ThreadHandle* thread, Share* share) {
    if (startsRefused) return false;
    return pthread_create(thread, nullptr, threadMain, share) == 0;
}
static void joinThread(ThreadHandle thread) {
    int joined = pthread_join(thread, nullptr);
    assert(joined == 0);
    (void)joined;
}
#endif

static_assert(sizeof(ThreadHandle) <= sizeof(uintptr_t), "a thread handle fits the background record");

// --- The pool ----------------------------------------------------------------
//
// A fixed row of slots, each a thread made the first time the slot is needed
// that then waits for shares. One lock guards every slot's state; each slot
// has a signal of its own for "a share is here" and "the share is done", so
// a start or a join wakes only the thread it concerns. When every slot is
// busy, a start is refused and the caller runs the share itself, as when a
// thread cannot be started.

#ifdef _WIN32
typedef SRWLOCK PoolLock;
typedef CONDITION_VARIABLE PoolSignal;
static void initLock(PoolLock* lock) { InitializeSRWLock(lock); }
static void destroyLock(PoolLock*) {}
static void lockPool(PoolLock* lock) { AcquireSRWLockExclusive(lock); }
static void unlockPool(PoolLock* lock) { ReleaseSRWLockExclusive(lock); }
static bool initSignal(PoolSignal* signal) {
    InitializeConditionVariable(signal);
    return true;
}
static void destroySignal(PoolSignal*) {}
static void waitFor(PoolSignal* signal, PoolLock* lock) { SleepConditionVariableSRW(signal, lock, INFINITE, 0); }
static void wake(PoolSignal* signal) { WakeConditionVariable(signal); }
#else
typedef pthread_mutex_t PoolLock;
typedef pthread_cond_t PoolSignal;
static void initLock(PoolLock* lock) { pthread_mutex_init(lock, nullptr); }
static void destroyLock(PoolLock* lock) { pthread_mutex_destroy(lock); }
static void lockPool(PoolLock* lock) {
    int locked = pthread_mutex_lock(lock);
    assert(locked == 0);
    (void)locked;
}
static void unlockPool(PoolLock* lock) { pthread_mutex_unlock(lock); }
static bool initSignal(PoolSignal* signal) { return pthread_cond_init(signal, nullptr) == 0; }
static void destroySignal(PoolSignal* signal) { pthread_cond_destroy(signal); }
static void waitFor(PoolSignal* signal, PoolLock* lock) { pthread_cond_wait(signal, lock); }
static void wake(PoolSignal* signal) { pthread_cond_signal(signal); }
#endif

// Two background jobs (the writer's) each running a full parallel pass.
constexpr int32_t kPoolSlots = 2 * kMaxWorkerThreads + 2;

enum class SlotState { Unmade, Idle, Busy, Done };

struct PoolSlot {
    SlotState state = SlotState::Unmade;
    Share share{};
    ThreadHandle thread{};
    PoolSignal shareHere, shareDone;
    bool signalsMade = false;
};

struct Pool;
struct SlotStart {
    Pool* pool;
    PoolSlot* slot;
};

struct Pool {
    PoolLock lock;
    bool closing = false;
    PoolSlot slots[kPoolSlots];
    SlotStart starts[kPoolSlots];  // what each slot's thread is started with
};

int32_t poolDepth = 0;  // open scopes; touched only by the command's thread
// Set before the first pooled thread starts and cleared after the last is
// joined, so the workers read it without the lock.
Pool* pool = nullptr;

static void serveSlot(Pool& p, PoolSlot& slot) {
    lockPool(&p.lock);
    for (;;) {
        while (slot.state != SlotState::Busy && !p.closing) waitFor(&slot.shareHere, &p.lock);
        if (slot.state != SlotState::Busy) break;
        Share share = slot.share;
        unlockPool(&p.lock);
        runShare(share);
        lockPool(&p.lock);
        slot.state = SlotState::Done;
        wake(&slot.shareDone);
    }
    unlockPool(&p.lock);
}

#ifdef _WIN32
static unsigned __stdcall slotMain(void* argument) {
    SlotStart& start = *static_cast<SlotStart*>(argument);
    serveSlot(*start.pool, *start.slot);
    return 0;
}
static bool makeSlotThread(ThreadHandle* thread, SlotStart* start) {
    uintptr_t handle = _beginthreadex(nullptr, 0, slotMain, start, 0, nullptr);
    if (handle == 0) return false;
    *thread = reinterpret_cast<HANDLE>(handle);
    return true;
}
#else
static void* slotMain(void* argument) {
    SlotStart& start = *static_cast<SlotStart*>(argument);
    serveSlot(*start.pool, *start.slot);
    return nullptr;
}
static bool makeSlotThread(ThreadHandle* thread, SlotStart* start) {
    return pthread_create(thread, nullptr, slotMain, start) == 0;
}
#endif

// A waiting pooled thread takes the share, or a slot's first thread is made
// for it; the slot, or -1 when none is free or a thread cannot be made.
static int32_t startPooled(Share* share) {
    Pool& p = *pool;
    lockPool(&p.lock);
    int32_t chosen = -1;
    for (int32_t k = 0; k < kPoolSlots && chosen < 0; ++k)
        if (p.slots[k].state == SlotState::Idle) chosen = k;
    for (int32_t k = 0; k < kPoolSlots && chosen < 0; ++k) {
        PoolSlot& slot = p.slots[k];
        if (slot.state != SlotState::Unmade) continue;
        if (!slot.signalsMade) {
            if (!initSignal(&slot.shareHere)) break;
            if (!initSignal(&slot.shareDone)) {
                destroySignal(&slot.shareHere);
                break;
            }
            slot.signalsMade = true;
        }
        p.starts[k] = {&p, &slot};
        if (!makeSlotThread(&slot.thread, &p.starts[k])) break;
        slot.state = SlotState::Idle;
        chosen = k;
    }
    if (chosen >= 0) {
        PoolSlot& slot = p.slots[chosen];
        slot.share = *share;
        slot.state = SlotState::Busy;
        wake(&slot.shareHere);
    }
    unlockPool(&p.lock);
    return chosen;
}

static void joinPooled(int32_t k) {
    Pool& p = *pool;
    PoolSlot& slot = p.slots[k];
    lockPool(&p.lock);
    while (slot.state != SlotState::Done) waitFor(&slot.shareDone, &p.lock);
    slot.state = SlotState::Idle;
    unlockPool(&p.lock);
}

// A started share: on a pooled worker (slot >= 0) or a thread of its own.
struct StartedShare {
    int32_t slot = -1;
    ThreadHandle thread{};
};

static bool startShare(StartedShare* started, Share* share) {
    if (startsRefused) return false;
    if (pool) {
        started->slot = startPooled(share);
        return started->slot >= 0;
    }
    started->slot = -1;
    return startThread(&started->thread, share);
}

static void joinShare(const StartedShare& started) {
    if (started.slot >= 0)
        joinPooled(started.slot);
    else
        joinThread(started.thread);
}

// The background record's share: its whole range, split again by runInParallel.
static void runBackground(void* context, uint32_t, uint32_t) {
    BackgroundWork& background = *static_cast<BackgroundWork*>(context);
    runInParallel(background.count, background.work, background.context);
}

constexpr size_t kPageBytes = 4096;

struct PageTouch {
    unsigned char* block;
    size_t bytes;
};

static void touchPages(void* context, uint32_t begin, uint32_t end) {
    const PageTouch& touch = *static_cast<const PageTouch*>(context);
    for (uint32_t page = begin; page < end; ++page) touch.block[size_t(page) * kPageBytes] = 0;
}

}  // namespace workers

uint32_t shareCount(uint32_t count) {
    uint32_t threads = uint32_t(workerThreadCount());
    uint32_t byItems = count / workers::minimumItems;
    if (threads > byItems) threads = byItems ? byItems : 1;
    return threads;
}

int32_t workerThreadCount() {
    return workers::requestedCount > 0 ? workers::requestedCount : workers::hardwareThreads();
}

void setWorkerThreadCount(int32_t count) {
    workers::requestedCount = count < 0 ? 0 : (count > 64 ? 64 : count);
}

void setMinimumItemsPerWorker(uint32_t items) {
    workers::minimumItems = items ? items : workers::kDefaultMinimumItems;
}

void setWorkerStartsRefused(bool refused) { workers::startsRefused = refused; }

void runInParallel(uint32_t count, WorkRangeFunc work, void* context) {
    using namespace workers;
    assert(work);
    uint32_t threads = shareCount(count);
    if (threads <= 1) {
        runShare({work, context, 0, count});
        return;
    }
    constexpr uint32_t kMaxShares = 64;
    Share shares[kMaxShares];
    StartedShare handles[kMaxShares];
    bool started[kMaxShares] = {};
    if (threads > kMaxShares) threads = kMaxShares;
    for (uint32_t k = 0; k < threads; ++k) {
        uint32_t begin = uint32_t(uint64_t(count) * k / threads);
        uint32_t end = uint32_t(uint64_t(count) * (k + 1) / threads);
        shares[k] = {work, context, begin, end};
    }
    for (uint32_t k = 1; k < threads; ++k) started[k] = startShare(&handles[k], &shares[k]);
    runShare(shares[0]);
    // Shares whose thread did not start are done here, in order.
    for (uint32_t k = 1; k < threads; ++k)
        if (!started[k]) runShare(shares[k]);
    for (uint32_t k = 1; k < threads; ++k)
        if (started[k]) joinShare(handles[k]);
}

void startInBackground(BackgroundWork* background, uint32_t count, WorkRangeFunc work, void* context) {
    using namespace workers;
    assert(background && work);
    *background = BackgroundWork{};
    background->work = work;
    background->context = context;
    background->count = count;
    StartedShare started;
    background->threadStart = {runBackground, background, 0, 1};
    // With one thread to use, the work waits for no other: it is done here.
    background->started = workerThreadCount() > 1 && startShare(&started, &background->threadStart);
    if (!background->started) {
        runInParallel(count, work, context);
        return;
    }
    background->poolSlot = started.slot;
    std::memcpy(&background->thread, &started.thread, sizeof started.thread);
}

void finishBackground(BackgroundWork* background) {
    using namespace workers;
    if (!background->started) return;
    StartedShare started;
    started.slot = background->poolSlot;
    std::memcpy(&started.thread, &background->thread, sizeof started.thread);
    joinShare(started);
    background->started = false;
}

WorkerPoolScope::WorkerPoolScope() {
    using namespace workers;
    if (poolDepth++ > 0) return;
    pool = new (std::nothrow) Pool;
    if (pool) initLock(&pool->lock);
}

WorkerPoolScope::~WorkerPoolScope() {
    using namespace workers;
    if (--poolDepth > 0 || !pool) return;
    Pool* p = pool;
    lockPool(&p->lock);
    p->closing = true;
    for (PoolSlot& slot : p->slots) {
        assert(slot.state == SlotState::Unmade || slot.state == SlotState::Idle);
        if (slot.state == SlotState::Idle) wake(&slot.shareHere);
    }
    unlockPool(&p->lock);
    for (PoolSlot& slot : p->slots) {
        if (slot.state != SlotState::Unmade) joinThread(slot.thread);
        if (slot.signalsMade) {
            destroySignal(&slot.shareHere);
            destroySignal(&slot.shareDone);
        }
    }
    destroyLock(&p->lock);
    pool = nullptr;
    delete p;
}

void touchPagesInParallel(void* block, size_t bytes) {
    using namespace workers;
    if (!block || bytes == 0) return;
    uint64_t pages = (uint64_t(bytes) + kPageBytes - 1) / kPageBytes;
    if (pages > UINT32_MAX) return;
    PageTouch touch{static_cast<unsigned char*>(block), bytes};
    runInParallel(uint32_t(pages), touchPages, &touch);
}
