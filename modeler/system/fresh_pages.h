// Fresh memory's pages, made and given back on request: a reader that fills
// a large array from one thread spends a tenth of its time in the system's
// page faults, which several threads can take ahead of it, each for a part
// of the array; and the tables a reader's threads fill anew block after
// block keep only the pages the block at hand uses.
// Linux only; elsewhere the pages come at the first write, and stay.
#pragma once

#include <cstddef>
#include <memory>

namespace modeler {

// Makes the whole pages within [memory, memory + bytes), which must be
// writable memory the caller owns; they hold zeros, as fresh memory does.
// Only a request: a refusal leaves them to the first write.
void makePagesNow(void* memory, size_t bytes);

// Maps the whole pages within [memory, memory + bytes) of readable memory
// (a mapped file, say) that are not mapped yet, as a first read would: a
// thread that walks a large mapped chunk alone then takes no page faults.
// Only a request, as above.
void mapPagesNow(const void* memory, size_t bytes);

// Memory of whole pages of its own, straight from the system (not from a
// heap that may keep it once it is freed).
void* allocatePages(size_t bytes);
void freePages(void* memory, size_t bytes);
// Gives back the whole pages within [memory, memory + bytes) of memory from
// allocatePages, which then reads as zeros again: for the part of a table
// that holds nothing at the moment.
void releasePages(void* memory, size_t bytes);

// A std::vector's allocator whose arrays come from allocatePages.
template <class T>
struct PageAllocator {
    using value_type = T;
    PageAllocator() = default;
    template <class U>
    PageAllocator(const PageAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(allocatePages(count * sizeof(T))); }
    void deallocate(T* memory, size_t count) { freePages(memory, count * sizeof(T)); }
    friend bool operator==(const PageAllocator&, const PageAllocator&) { return true; }
};

}  // namespace modeler
