#include "modeler/system/work_progress.h"

#include <atomic>

#include <sys/stat.h>
#include <sys/types.h>

namespace modeler {

namespace {

// Written by the working thread, read by the display: the two may be read
// from different reports, which at worst shows a share a step off.
std::atomic<uint64_t> g_done{0};
std::atomic<uint64_t> g_total{0};

int64_t fileSize(std::FILE* file) {
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0) return -1;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0) return -1;
#endif
    return int64_t(status.st_size);
}

int64_t filePosition(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return int64_t(ftello(file));
#endif
}

}  // namespace

void resetProgress() {
    g_total.store(0, std::memory_order_relaxed);
    g_done.store(0, std::memory_order_relaxed);
}

void reportProgress(uint64_t done, uint64_t total) {
    g_done.store(done, std::memory_order_relaxed);
    g_total.store(total, std::memory_order_relaxed);
}

void reportFileProgress(std::FILE* file) {
    // A pipe or a device has no size to measure against.
    int64_t size = fileSize(file), position = filePosition(file);
    if (size > 0 && position >= 0) reportProgress(uint64_t(position), uint64_t(size));
}

bool progressShare(double* share) {
    uint64_t total = g_total.load(std::memory_order_relaxed);
    if (total == 0) return false;
    uint64_t done = g_done.load(std::memory_order_relaxed);
    *share = done >= total ? 1.0 : double(done) / double(total);
    return true;
}

}  // namespace modeler
