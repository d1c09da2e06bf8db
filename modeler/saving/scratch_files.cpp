#include "modeler/saving/scratch_files.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "modeler/saving/save_platform.h"

namespace modeler {

enum EntryState : int { kFree = 0, kReserved = 1, kGuarded = 2 };

struct ScratchEntry {
    std::atomic<int> state{kReserved};
    char* path = nullptr;  // room for `room` bytes and the final NUL
    size_t room = 0;
    ScratchEntry* next = nullptr;  // set once, before the entry is published
};

namespace {

static_assert(std::atomic<int>::is_always_lock_free, "the stop handler reads the entries' states");
static_assert(std::atomic<ScratchEntry*>::is_always_lock_free, "the stop handler walks the list");

std::atomic<ScratchEntry*> entries{nullptr};

// Whether the process may still be stopped: a stop signal moves it from
// running to stopping; a commit from running to held, after which stop
// signals are only noted in `heldSignal`.
enum StopState : int { kRunning = 0, kStopping = 1, kHeld = 2 };
std::atomic<int> stopState{kRunning};
std::atomic<int> heldSignal{0};

// True when the signal ends the process now, false when it is held.
bool stopNow(int signalNumber) {
    int expected = kRunning;
    if (stopState.compare_exchange_strong(expected, kStopping)) return true;
    if (expected == kHeld) {
        heldSignal.store(signalNumber);
        return false;
    }
    return true;  // already stopping: a second signal changes nothing
}

// What the stop handler does: true when the process ends by the signal,
// its guarded files removed first.
bool stopping(int signalNumber) {
    if (!stopNow(signalNumber)) return false;
    cleanUpScratchFiles();
    return true;
}

void ensureStopHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] { installStopHandler(stopping); });
}

}  // namespace

ScratchEntry* reserveScratchEntry(size_t pathLength) {
    ensureStopHandler();
    for (ScratchEntry* entry = entries.load(std::memory_order_acquire); entry; entry = entry->next) {
        int expected = kFree;
        if (entry->room >= pathLength && entry->state.compare_exchange_strong(expected, kReserved)) return entry;
    }
    ScratchEntry* entry = new ScratchEntry;
    entry->path = new char[pathLength + 1];
    entry->path[0] = '\0';
    entry->room = pathLength;
    entry->next = entries.load(std::memory_order_relaxed);
    while (!entries.compare_exchange_weak(entry->next, entry, std::memory_order_release, std::memory_order_relaxed)) {
    }
    return entry;
}

size_t scratchEntryRoom(const ScratchEntry* entry) { return entry->room; }

void guardScratchFile(ScratchEntry* entry, const std::string& path) {
    size_t length = path.size() < entry->room ? path.size() : entry->room;
    std::memcpy(entry->path, path.data(), length);
    entry->path[length] = '\0';
    entry->state.store(kGuarded, std::memory_order_release);
}

void unguardScratchFile(ScratchEntry* entry) { entry->state.store(kReserved, std::memory_order_release); }

void releaseScratchEntry(ScratchEntry* entry) {
    if (entry) entry->state.store(kFree, std::memory_order_release);
}

void cleanUpScratchFiles() {
    for (ScratchEntry* entry = entries.load(std::memory_order_acquire); entry; entry = entry->next) {
        int expected = kGuarded;
        if (entry->state.load(std::memory_order_acquire) != kGuarded) continue;
        removeFile(entry->path);
        entry->state.compare_exchange_strong(expected, kReserved);
    }
}

bool holdStopSignals() {
    ensureStopHandler();
    blockStopSignalsOnThisThread(true);
    int expected = kRunning;
    if (stopState.compare_exchange_strong(expected, kHeld) || expected == kHeld) return true;
    endCommitStep();
    return false;
}

void keepStopSignalsOffThisThread() { blockStopSignalsOnThisThread(false); }

bool stopSignalsHeld() { return stopState.load() == kHeld; }

void endCommitStep() { restoreStopSignalsOnThisThread(); }

void releaseStopSignals() {
    int expected = kHeld;
    if (!stopState.compare_exchange_strong(expected, kRunning)) return;
    if (int signalNumber = heldSignal.exchange(0); signalNumber != 0) endProcessBySignal(signalNumber);
}

}  // namespace modeler
