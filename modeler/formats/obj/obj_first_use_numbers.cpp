#include "modeler/formats/obj/obj_first_use_numbers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "modeler/formats/common/file_threads.h"

namespace modeler {

namespace {

constexpr int kPartBits = 6;
constexpr size_t kParts = size_t(1) << kPartBits;
constexpr uint32_t kLater = 0x80000000u;  // on an entry's index: not its value's first use

struct Bits3 {
    uint32_t bits[3];
    friend bool operator==(const Bits3&, const Bits3&) = default;
};

Bits3 bitsOf(const Float3& value) {
    Bits3 key;
    std::memcpy(key.bits, value.data(), sizeof key.bits);
    return key;
}

uint64_t hashOf(const Bits3& key) {
    uint64_t h = (uint64_t(key.bits[0]) << 32 | key.bits[1]) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + key.bits[2] * 0xC2B2AE3D27D4EB4Full;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

size_t partOf(uint64_t hash) { return size_t(hash >> (64 - kPartBits)); }

// A value of a chunk, grouped by part: its bits and its index in the chunk.
// Once its part is done, a value that is not its first use holds, in place
// of its bits, the chunk and index of the first use (and kLater on `index`).
struct Entry {
    Bits3 value;
    uint32_t index;
};

struct ChunkEntries {
    std::vector<Entry> entries;            // by part, each part in chunk order
    std::array<uint32_t, kParts + 1> parts{};  // part p is entries[parts[p], parts[p + 1])
};

// A part's first uses so far, by value: open addressing over a power of two.
struct FirstUses {
    struct Slot {
        Bits3 value;
        uint32_t chunk;  // + 1; 0: free
        uint32_t index;
    };
    std::unique_ptr<Slot[]> slots;
    size_t mask = 0;

    explicit FirstUses(size_t count) {
        size_t size = 16;
        while (size * 3 < count * 4) size *= 2;
        slots.reset(new Slot[size]);
        for (size_t i = 0; i < size; ++i) slots[i].chunk = 0;
        mask = size - 1;
    }
    // The slot holding `value`, or the free one it goes in.
    Slot& find(const Bits3& value, uint64_t hash) {
        size_t slot = size_t(hash) & mask;
        while (slots[slot].chunk != 0 && !(slots[slot].value == value)) slot = (slot + 1) & mask;
        return slots[slot];
    }
};

}  // namespace

std::vector<Float3> numberFirstUses(std::vector<std::vector<Float3>>& chunks, unsigned threads,
                                    std::vector<std::vector<uint32_t>>* numbers) {
    const size_t count = chunks.size();
    std::vector<ChunkEntries> grouped(count);
    // Each chunk's values grouped by part, each part in the chunk's order.
    forEachOnFileThreads(threads, count, [&](size_t c) {
        std::vector<Float3>& values = chunks[c];
        ChunkEntries& own = grouped[c];
        std::vector<uint8_t> partOfValue(values.size());
        std::array<uint32_t, kParts + 1> at{};
        for (size_t i = 0; i < values.size(); ++i) {
            partOfValue[i] = uint8_t(partOf(hashOf(bitsOf(values[i]))));
            ++at[partOfValue[i] + 1];
        }
        for (size_t p = 0; p < kParts; ++p) at[p + 1] += at[p];
        own.parts = at;
        own.entries.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i) own.entries[at[partOfValue[i]]++] = {bitsOf(values[i]), uint32_t(i)};
        std::vector<Float3>().swap(values);
    });
    // Each part finds its values' first uses over the chunks in order.
    forEachOnFileThreads(threads, kParts, [&](size_t p) {
        size_t inPart = 0;
        for (const ChunkEntries& own : grouped) inPart += own.parts[p + 1] - own.parts[p];
        FirstUses firsts(inPart);
        for (uint32_t c = 0; c < count; ++c) {
            ChunkEntries& own = grouped[c];
            for (uint32_t j = own.parts[p]; j < own.parts[p + 1]; ++j) {
                Entry& entry = own.entries[j];
                FirstUses::Slot& slot = firsts.find(entry.value, hashOf(entry.value));
                if (slot.chunk == 0) {
                    slot = {entry.value, c + 1, entry.index};
                } else {
                    entry.value = {{slot.chunk - 1, slot.index, 0}};
                    entry.index |= kLater;
                }
            }
        }
    });
    // First uses are numbered in chunk order, then in each chunk's order.
    numbers->assign(count, {});
    std::vector<size_t> before(count + 1, 0);
    forEachOnFileThreads(threads, count, [&](size_t c) {
        std::vector<uint32_t>& own = (*numbers)[c];
        own.assign(grouped[c].entries.size(), 0);
        for (const Entry& entry : grouped[c].entries)
            if (!(entry.index & kLater)) own[entry.index] = 1;
        before[c + 1] = size_t(std::count(own.begin(), own.end(), 1u));
    });
    for (size_t c = 0; c < count; ++c) before[c + 1] += before[c];
    std::vector<Float3> values(before[count]);
    forEachOnFileThreads(threads, count, [&](size_t c) {
        std::vector<uint32_t>& own = (*numbers)[c];
        uint32_t next = uint32_t(before[c]);
        for (uint32_t& number : own)
            if (number == 1) number = ++next;
        for (const Entry& entry : grouped[c].entries)
            if (!(entry.index & kLater)) std::memcpy(values[own[entry.index] - 1].data(), entry.value.bits, sizeof entry.value);
    });
    // A later use takes its first use's number, which is in an earlier chunk.
    forEachOnFileThreads(threads, count, [&](size_t c) {
        std::vector<uint32_t>& own = (*numbers)[c];
        for (const Entry& entry : grouped[c].entries)
            if (entry.index & kLater) own[entry.index & ~kLater] = (*numbers)[entry.value.bits[0]][entry.value.bits[1]];
        std::vector<Entry>().swap(grouped[c].entries);
    });
    return values;
}

}  // namespace modeler
