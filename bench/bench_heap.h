// QX_BENCH_KEEP_HEAP=1 in the environment tells glibc's allocator to keep
// every freed block in its heap (no separate mappings for large blocks, no
// trimming). A large update then runs on memory a previous run has touched,
// as a small one always does, so time per corner compares sizes without the
// system's cost of handing out fresh zeroed pages, which otherwise falls on
// the large sizes only. Without the variable nothing changes.
#pragma once

#include <climits>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace benchheap {

inline bool keepHeap() {
    const char* value = std::getenv("QX_BENCH_KEEP_HEAP");
    return value && *value && *value != '0';
}

struct KeepHeap {
    KeepHeap() {
#if defined(__GLIBC__)
        if (!keepHeap()) return;
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, INT_MAX);
#endif
    }
};

inline KeepHeap keepHeapSetting;

// The process's resident size now and its peak so far, in megabytes (0 where
// the system does not tell).
inline double residentMegabytes() {
#ifndef _WIN32
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

inline double peakResidentMegabytes() {
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
#else
    return 0;
#endif
}

}  // namespace benchheap
