/*
 * Asks the kernel to make, map or drop the pages of a range, and hands out memory straight from
 * mmap. The requests first shrink the range to its whole pages and ignore the kernel's answer, so
 * only allocatePages can fail visibly.
 */
#include "modeler/system/fresh_pages.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace modeler {

namespace {

#ifdef __linux__
// The whole pages within the range, as [begin, end).
bool wholePages(void* memory, size_t bytes, uintptr_t* begin, uintptr_t* end) {
    static const uintptr_t kPage = uintptr_t(sysconf(_SC_PAGESIZE));
    *begin = (reinterpret_cast<uintptr_t>(memory) + kPage - 1) & ~(kPage - 1);
    *end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(kPage - 1);
    // With 4096-byte pages, 10000 bytes at address 5000 give [8192, 12288), one page. Partial
    // pages at the edges may hold other data and are left out; a range without a whole page gives
    // false.
    return *end > *begin;
}
#endif

}  // namespace

void makePagesNow(void* memory, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    uintptr_t begin, end;
    // Older systems refuse the request; the writes then make the pages.
    if (wholePages(memory, bytes, &begin, &end))
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)memory;
    (void)bytes;
#endif
}

void mapPagesNow(const void* memory, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    uintptr_t begin, end;
    if (wholePages(const_cast<void*>(memory), bytes, &begin, &end))
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_READ);
#else
    (void)memory;
    (void)bytes;
#endif
}

void* allocatePages(size_t bytes) {
#ifdef __linux__
    // mmap refuses a length of zero; freePages makes the same substitution, so both lengths agree.
    if (bytes == 0) bytes = 1;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    return memory;
#else
    return ::operator new(bytes);
#endif
}

void freePages(void* memory, size_t bytes) {
#ifdef __linux__
    if (memory) munmap(memory, bytes == 0 ? 1 : bytes);
#else
    (void)bytes;
    ::operator delete(memory);
#endif
}

void releasePages(void* memory, size_t bytes) {
#ifdef __linux__
    uintptr_t begin, end;
    // Dropped private anonymous pages read as zeros again, while values on the partial edge pages
    // stay.
    if (wholePages(memory, bytes, &begin, &end)) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace modeler
