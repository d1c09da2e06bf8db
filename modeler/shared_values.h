// Float triples numbered from 1 in order of first use, each value once: the
// `vt` and `vn` lines of an OBJ file, which its faces name by number.
//
// Two values are the same only when their bits are (so 0 and -0 are not).
// One flat open-addressed table, kept at most half full; a slot holds the
// value's number and 32 further bits of its hash, so that the value list is
// read only when those agree (at a million values the table takes half the
// memory of one holding the bits themselves). Header-only, like
// value_table.h: the writer numbers every corner through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "modeler/object.h"

namespace modeler {

struct SharedValues {
    struct Slot {
        uint32_t number = 0;  // 0: free
        uint32_t check = 0;
    };
    std::vector<Float3> values;
    std::vector<Slot> slots = std::vector<Slot>(1024, Slot{});

    // Sized for `count` values up front, so that a table filled by that
    // many is never rehashed.
    void expect(size_t count) {
        size_t size = slots.size();
        while (size < 2 * count) size *= 2;
        if (size > slots.size()) rehash(size);
    }

    uint32_t number(const Float3& value) {
        FloatBits key = bitsOf(value);
        size_t hash = hashOf(key);
        uint32_t check = checkOf(hash);
        size_t mask = slots.size() - 1;
        size_t slot = hash & mask;
        for (; slots[slot].number != 0; slot = (slot + 1) & mask)
            if (slots[slot].check == check && bitsOf(values[slots[slot].number - 1]) == key) return slots[slot].number;
        values.push_back(value);
        uint32_t added = uint32_t(values.size());
        slots[slot] = {added, check};
        if (values.size() * 2 > slots.size()) rehash(slots.size() * 2);
        return added;
    }

    // The same, first asking the point's last value (its number, 0: none):
    // the corners of a point mostly share one.
    uint32_t number(const Float3& value, uint32_t* last) {
        if (*last != 0 && bitsOf(values[*last - 1]) == bitsOf(value)) return *last;
        *last = number(value);
        return *last;
    }

    // Once every value is numbered.
    void dropLookups() { std::vector<Slot>().swap(slots); }

private:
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

    void rehash(size_t size) {
        std::vector<Slot> old(size, Slot{});
        old.swap(slots);
        size_t mask = slots.size() - 1;
        for (const Slot& entry : old) {
            if (entry.number == 0) continue;
            size_t slot = hashOf(bitsOf(values[entry.number - 1])) & mask;
            while (slots[slot].number != 0) slot = (slot + 1) & mask;
            slots[slot] = entry;
        }
    }
};

}  // namespace modeler
