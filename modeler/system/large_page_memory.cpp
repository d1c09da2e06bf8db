/*
 * Marks the 2 MiB-aligned inner part of a range as wanting large pages.
 */
#include "modeler/system/large_page_memory.h"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace modeler {

void adviseLargePages(void* memory, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A power of two, as the masks need: 3 MiB starting at 1 MiB give [2 MiB, 4 MiB), one large
    // page.
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(memory) + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(memory) + bytes) & ~(kLargePage - 1);
    // Only advice: a refusal leaves the memory as it was.
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace modeler
