// A growing array of plain records that owns its block. The block comes from
// malloc and realloc, so large ones grow in place where the system can remap
// them, and running short of memory is an answer (false), never an
// exception: the plug-in is built without them. Moved, never copied; the
// block goes when the array does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// Asks the system to back a large block with large pages where it can, so
// that filling it takes a page fault every 2 MB instead of every 4 KB. Only
// advice: the block is usable whatever the answer.
void adviseLargePages(void* block, size_t bytes);

template <typename T>
struct FlatArray {
    static_assert(std::is_trivially_copyable<T>::value, "FlatArray holds plain records only");

    T* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    FlatArray() = default;
    FlatArray(const FlatArray&) = delete;
    FlatArray& operator=(const FlatArray&) = delete;
    FlatArray(FlatArray&& other) noexcept : items(other.items), count(other.count), capacity(other.capacity) {
        other.items = nullptr;
        other.count = other.capacity = 0;
    }
    FlatArray& operator=(FlatArray&& other) noexcept {
        if (this != &other) {
            free(items);
            items = other.items;
            count = other.count;
            capacity = other.capacity;
            other.items = nullptr;
            other.count = other.capacity = 0;
        }
        return *this;
    }
    ~FlatArray() { free(items); }

    bool reserve(uint32_t wanted) {
        if (wanted <= capacity) return true;
        uint64_t grown = capacity ? uint64_t(capacity) * 2 : 64;
        if (grown < wanted) grown = wanted;
        if (grown > UINT32_MAX) grown = UINT32_MAX;
        void* moved = realloc(items, size_t(grown) * sizeof(T));
        if (!moved) return false;
        items = static_cast<T*>(moved);
        capacity = uint32_t(grown);
        adviseLargePages(items, size_t(grown) * sizeof(T));
        return true;
    }
    bool push(const T& item) {
        if (count == UINT32_MAX || !reserve(count + 1)) return false;
        items[count++] = item;
        return true;
    }
    // Exactly `size` items, uninitialised.
    bool resize(uint32_t size) {
        if (!reserve(size)) return false;
        count = size;
        return true;
    }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
};
