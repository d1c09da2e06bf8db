// Large tables on large pages where the system offers them on request
// (Linux with transparent huge pages in "madvise" mode): a table of millions
// of values then takes a page fault per 2 MiB it fills instead of one per
// 4 KiB, which is most of the cost of filling it once. Elsewhere, or for
// small tables, nothing happens.
#pragma once

#include <cstddef>
#include <memory>

namespace modeler {

// Asks for large pages for the whole pages within [memory, memory + bytes).
void adviseLargePages(void* memory, size_t bytes);

// A std::vector's allocator whose arrays are advised onto large pages.
template <class T>
struct LargePageAllocator {
    using value_type = T;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(size_t count) {
        T* memory = std::allocator<T>().allocate(count);
        adviseLargePages(memory, count * sizeof(T));
        return memory;
    }
    void deallocate(T* memory, size_t count) { std::allocator<T>().deallocate(memory, count); }
    friend bool operator==(const LargePageAllocator&, const LargePageAllocator&) { return true; }
};

}  // namespace modeler
