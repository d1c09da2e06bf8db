#include "modeler/scratch_files.h"

#include <atomic>
#include <cassert>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace modeler {

namespace {

constexpr int kSlots = 32;
constexpr size_t kPathBytes = 1024;

enum SlotState : int { kFree = 0, kFilling = 1, kRemove = 2, kPutBack = 3 };

struct Slot {
    std::atomic<int> state{kFree};
    char path[kPathBytes];      // the scratch file, or the kept-aside name
    char original[kPathBytes];  // kPutBack only: where the kept file belongs
};

Slot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the stop handler reads the slots' states");

void removeFile(const char* path) {
#ifdef _WIN32
    DeleteFileA(path);
#else
    unlink(path);
#endif
}

// Renaming a file onto another name of itself does nothing, so afterwards
// the kept name is removed in either case.
void putBack(const char* aside, const char* original) {
#ifdef _WIN32
    MoveFileExA(aside, original, MOVEFILE_REPLACE_EXISTING);
#else
    rename(aside, original);
#endif
    removeFile(aside);
}

#ifdef _WIN32

// Runs on a thread of its own while the save goes on; a temporary file still
// open for writing cannot be deleted there, so only entries whose files are
// closed (kept-aside names, finished files) are certain to be mended.
BOOL WINAPI stopHandler(DWORD) {
    cleanUpScratchFiles();
    return FALSE;  // the default handler then ends the process
}

void installStopHandler() { SetConsoleCtrlHandler(stopHandler, TRUE); }

#else

void stopHandler(int signalNumber) {
    cleanUpScratchFiles();
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

// A signal the process was told to ignore (nohup) stays ignored.
void installStopHandler() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = stopHandler;
        sigemptyset(&handler.sa_mask);
        sigaction(signalNumber, &handler, nullptr);
    }
}

#endif

bool fits(const std::string& path) { return !path.empty() && path.size() < kPathBytes; }

ScratchSlot claim(const std::string& path, const std::string* original) {
    if (!fits(path) || (original && !fits(*original))) return -1;
    static std::once_flag installed;
    std::call_once(installed, installStopHandler);
    for (int index = 0; index < kSlots; ++index) {
        int expected = kFree;
        if (!slots[index].state.compare_exchange_strong(expected, kFilling)) continue;
        std::memcpy(slots[index].path, path.c_str(), path.size() + 1);
        if (original) std::memcpy(slots[index].original, original->c_str(), original->size() + 1);
        slots[index].state.store(original ? kPutBack : kRemove, std::memory_order_release);
        return index;
    }
    return -1;
}

}  // namespace

ScratchSlot guardScratchFile(const std::string& path) { return claim(path, nullptr); }

ScratchSlot guardKeptAside(const std::string& aside, const std::string& original) {
    return claim(aside, &original);
}

void releaseScratchSlot(ScratchSlot slot) {
    if (slot < 0) return;
    assert(slot < kSlots);
    slots[slot].state.store(kFree, std::memory_order_release);
}

void cleanUpScratchFiles() {
    for (int index = 0; index < kSlots; ++index) {
        int state = slots[index].state.load(std::memory_order_acquire);
        if (state == kRemove) removeFile(slots[index].path);
        else if (state == kPutBack) putBack(slots[index].path, slots[index].original);
        if (state == kRemove || state == kPutBack) slots[index].state.store(kFree, std::memory_order_release);
    }
}

}  // namespace modeler
