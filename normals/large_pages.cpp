// Large pages for the update's large tables, where the platform offers them
// to every program: Linux's transparent huge pages. Elsewhere (Windows gives
// large pages only to programs holding a privilege) the advice is not given.
#include "normals/flat_array.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

void adviseLargePages(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    // Blocks below a few large pages are left alone: most of their pages
    // would lie outside the aligned part anyway.
    if (!block || bytes < 4 * kLargePage) return;
    uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kLargePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
