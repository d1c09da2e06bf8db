// Float triples numbered from 1 in order of first use, each value once: the
// `vt` and `vn` lines of an OBJ file, which its faces name by number.
//
// Two values are the same only when their bits are (so 0 and -0 are not).
// One flat open-addressed table, kept at most three quarters full; a slot
// holds the value's number and 32 further bits of its hash, so that the value
// list is read only when those agree (at a million values the table takes
// half the memory of one holding the bits themselves). Header-only, like
// value_table.h: the writer numbers every corner through it.
//
// A large object's table spans hundreds of megabytes, and each new value
// lands in a random slot of it: the table sits on large pages, and callers
// that know their next values ask for their slots early (`prefetch`), so that
// the misses of several lookups overlap instead of following one another.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "modeler/object/object.h"
#include "modeler/system/large_page_memory.h"

namespace modeler {

struct NumberedValues {
    std::vector<Float3> values;

    NumberedValues() { allocate(1024); }

    // Sized for `count` values up front, so that a table filled by that
    // many is never rehashed.
    void expect(size_t count) {
        size_t size = capacity_;
        while (size * 3 < count * 4) size *= 2;
        if (size > capacity_) rehash(size);
    }

    uint32_t number(const Float3& value) {
        FloatBits key = bitsOf(value);
        size_t hash = hashOf(key);
        uint32_t check = checkOf(hash);
        size_t mask = capacity_ - 1;
        size_t slot = hash & mask;
        for (; slots_[slot].number != 0; slot = (slot + 1) & mask)
            if (slots_[slot].check == check && bitsOf(values[slots_[slot].number - 1]) == key)
                return slots_[slot].number;
        values.push_back(value);
        uint32_t added = uint32_t(values.size());
        slots_[slot] = {added, check};
        if (values.size() * 4 > capacity_ * 3) rehash(capacity_ * 2);
        return added;
    }

    // The same, first asking the point's last value (its number, 0: none):
    // the corners of a point mostly share one.
    uint32_t number(const Float3& value, uint32_t* last) {
        if (isLast(value, *last)) return *last;
        *last = number(value);
        return *last;
    }

    // Whether `last` (a number, 0: none) is already `value`'s.
    bool isLast(const Float3& value, uint32_t last) const {
        return last != 0 && bitsOf(values[last - 1]) == bitsOf(value);
    }

    // Only a hint: starts loading the slot where `value`'s lookup begins.
    void prefetch(const Float3& value) const {
        if (capacity_ != 0) __builtin_prefetch(&slots_[hashOf(bitsOf(value)) & (capacity_ - 1)]);
    }

    // Once every value is numbered.
    void dropLookups() {
        slots_.reset();
        capacity_ = 0;
    }

private:
    struct Slot {
        uint32_t number;  // 0: free
        uint32_t check;
    };
    struct FreeSlots {
        void operator()(Slot* slots) const { std::allocator<Slot>().deallocate(slots, capacity); }
        size_t capacity;
    };
    struct FloatBits {
        uint32_t bits[3];
        friend bool operator==(const FloatBits&, const FloatBits&) = default;
    };

    static FloatBits bitsOf(const Float3& value) {
        FloatBits key;
        std::memcpy(key.bits, value.data(), sizeof key.bits);
        return key;
    }

    static size_t hashOf(const FloatBits& key) {
        uint64_t h = (uint64_t(key.bits[0]) << 32 | key.bits[1]) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + key.bits[2] * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 32));
    }

    static uint32_t checkOf(size_t hash) { return uint32_t(uint64_t(hash) >> 32); }

    // Free slots, advised onto large pages before anything touches them.
    void allocate(size_t capacity) {
        slots_ = std::unique_ptr<Slot[], FreeSlots>(std::allocator<Slot>().allocate(capacity), FreeSlots{capacity});
        adviseLargePages(slots_.get(), capacity * sizeof(Slot));
        std::fill_n(slots_.get(), capacity, Slot{0, 0});
        capacity_ = capacity;
    }

    void rehash(size_t size) {
        allocate(size);
        size_t mask = capacity_ - 1;
        for (size_t i = 0; i < values.size(); ++i) {
            size_t hash = hashOf(bitsOf(values[i]));
            size_t slot = hash & mask;
            while (slots_[slot].number != 0) slot = (slot + 1) & mask;
            slots_[slot] = {uint32_t(i + 1), checkOf(hash)};
        }
    }

    std::unique_ptr<Slot[], FreeSlots> slots_;
    size_t capacity_ = 0;
};

}  // namespace modeler
