// How the benchmarks treat freed memory, so that small and large sizes run
// under the same conditions (a small update otherwise reuses the heap of its
// previous run while a large one, whose blocks glibc maps and unmaps, always
// gets fresh zeroed pages from the system):
//   QX_BENCH_HEAP=warm (or QX_BENCH_KEEP_HEAP=1): glibc keeps every freed
//     block in its heap (no separate mappings, no trimming), so every run
//     after the first works on memory an earlier run touched. Pair it with
//     --benchmark_min_warmup_time so that the first run is not timed.
//   QX_BENCH_HEAP=cold: large blocks always come from the system and
//     betweenRuns() hands every free page back, so every run of every size
//     touches fresh pages, as the first run in a new process does.
// Without either variable the allocator keeps its own defaults.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace benchheap {

enum class Heap { Default, Warm, Cold };

inline Heap heapMode() {
    const char* keep = std::getenv("QX_BENCH_KEEP_HEAP");
    if (keep && *keep && *keep != '0') return Heap::Warm;
    const char* mode = std::getenv("QX_BENCH_HEAP");
    if (!mode) return Heap::Default;
    std::string text = mode;
    if (text == "warm") return Heap::Warm;
    if (text == "cold") return Heap::Cold;
    return Heap::Default;
}

inline const char* heapModeName() {
    switch (heapMode()) {
    case Heap::Warm: return "warm";
    case Heap::Cold: return "cold";
    default: return "default";
    }
}

struct HeapSetting {
    HeapSetting() {
#if defined(__GLIBC__)
        switch (heapMode()) {
        case Heap::Warm:
            mallopt(M_MMAP_MAX, 0);
            mallopt(M_TRIM_THRESHOLD, INT_MAX);
            break;
        case Heap::Cold:
            // Fixed thresholds: glibc otherwise raises them as large blocks
            // are freed, and small sizes would stay warm.
            mallopt(M_MMAP_THRESHOLD, 128 * 1024);
            mallopt(M_TRIM_THRESHOLD, 128 * 1024);
            break;
        default:
            break;
        }
#endif
    }
};

inline HeapSetting heapSetting;

// Called with the clock stopped after a run has freed its memory.
inline void betweenRuns() {
#if defined(__GLIBC__)
    if (heapMode() == Heap::Cold) malloc_trim(0);
#endif
}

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

// Page faults the process has taken so far that the system served without
// reading a file: for these benchmarks, fresh pages handed out (0 where the
// system does not tell).
inline double minorFaults() {
#ifndef _WIN32
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt);
#else
    return 0;
#endif
}

// The high-water mark of the resident size starts again from the current
// size (Linux: /proc/self/clear_refs), so that a phase's own peak can be
// read after it; false where the system cannot do that.
inline bool restartPeak() {
#ifdef __linux__
    FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    bool done = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && done;
#else
    return false;
#endif
}

// The high-water mark since the process began or restartPeak() last ran
// (VmHWM); 0 where the system does not tell.
inline double peakSinceRestartMegabytes() {
#ifdef __linux__
    double kilobytes = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %lf kB", &kilobytes) == 1) break;
        std::fclose(f);
    }
    return kilobytes / 1024.0;
#else
    return 0;
#endif
}

// Hands the heap's free pages back to the system, so that the resident size
// counts only what is in use (what a load adds is then its own).
inline void trimHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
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
