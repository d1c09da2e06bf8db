// Workers through the platform's own thread calls. The plug-in is built
// without exceptions, and a std::thread that cannot start throws, which here
// would end the host; pthread_create and _beginthreadex report it instead.
#include "normals/worker_threads.h"

#include <cassert>
#include <cstring>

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

static int32_t hardwareThreads() {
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
    ThreadHandle handles[kMaxShares];
    bool started[kMaxShares] = {};
    if (threads > kMaxShares) threads = kMaxShares;
    for (uint32_t k = 0; k < threads; ++k) {
        uint32_t begin = uint32_t(uint64_t(count) * k / threads);
        uint32_t end = uint32_t(uint64_t(count) * (k + 1) / threads);
        shares[k] = {work, context, begin, end};
    }
    for (uint32_t k = 1; k < threads; ++k) started[k] = startThread(&handles[k], &shares[k]);
    runShare(shares[0]);
    // Shares whose thread did not start are done here, in order.
    for (uint32_t k = 1; k < threads; ++k)
        if (!started[k]) runShare(shares[k]);
    for (uint32_t k = 1; k < threads; ++k)
        if (started[k]) joinThread(handles[k]);
}

void startInBackground(BackgroundWork* background, uint32_t count, WorkRangeFunc work, void* context) {
    using namespace workers;
    assert(background && work);
    *background = BackgroundWork{};
    background->work = work;
    background->context = context;
    background->count = count;
    ThreadHandle thread;
    background->threadStart = {runBackground, background, 0, 1};
    // With one thread to use, the work waits for no other: it is done here.
    background->started = workerThreadCount() > 1 && startThread(&thread, &background->threadStart);
    if (!background->started) {
        runInParallel(count, work, context);
        return;
    }
    std::memcpy(&background->thread, &thread, sizeof thread);
}

void finishBackground(BackgroundWork* background) {
    using namespace workers;
    if (!background->started) return;
    ThreadHandle thread;
    std::memcpy(&thread, &background->thread, sizeof thread);
    joinThread(thread);
    background->started = false;
}

void touchPagesInParallel(void* block, size_t bytes) {
    using namespace workers;
    if (!block || bytes == 0) return;
    uint64_t pages = (uint64_t(bytes) + kPageBytes - 1) / kPageBytes;
    if (pages > UINT32_MAX) return;
    PageTouch touch{static_cast<unsigned char*>(block), bytes};
    runInParallel(uint32_t(pages), touchPages, &touch);
}
