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
// (No initial values: a block of them is filled by the workers.)
struct Entry {
    Bits3 value;
    uint32_t index;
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

std::vector<Float3> numberFirstUses(const ChunkedValues& chunks, unsigned threads,
                                    std::unique_ptr<uint32_t[]>* numbers) {
    const size_t count = chunks.start.size();
    // Each chunk's values grouped by part, each part in the chunk's order,
    // in the chunk's room of a block like the values'.
    std::unique_ptr<Entry[]> entries(new Entry[chunks.room]);
    std::vector<std::array<uint32_t, kParts + 1>> parts(count);  // chunk c's part p: [parts[c][p], parts[c][p + 1])
    forEachOnFileThreads(threads, count, [&](size_t c) {
        const Float3* values = chunks.values.get() + chunks.start[c];
        Entry* own = entries.get() + chunks.start[c];
        const size_t size = chunks.count[c];
        std::vector<uint8_t> partOfValue(size);
        std::array<uint32_t, kParts + 1> at{};
        for (size_t i = 0; i < size; ++i) {
            partOfValue[i] = uint8_t(partOf(hashOf(bitsOf(values[i]))));
            ++at[partOfValue[i] + 1];
        }
        for (size_t p = 0; p < kParts; ++p) at[p + 1] += at[p];
        parts[c] = at;
        for (size_t i = 0; i < size; ++i) own[at[partOfValue[i]]++] = {bitsOf(values[i]), uint32_t(i)};
    });
    // Each part finds its values' first uses over the chunks in order, and
    // counts them per chunk.
    std::vector<uint32_t> firstsOfPart(kParts * count, 0);  // part p, chunk c: [p * count + c]
    forEachOnFileThreads(threads, kParts, [&](size_t p) {
        size_t inPart = 0;
        for (const auto& chunkParts : parts) inPart += chunkParts[p + 1] - chunkParts[p];
        FirstUses firsts(inPart);
        for (uint32_t c = 0; c < count; ++c) {
            Entry* own = entries.get() + chunks.start[c];
            for (uint32_t j = parts[c][p]; j < parts[c][p + 1]; ++j) {
                Entry& entry = own[j];
                FirstUses::Slot& slot = firsts.find(entry.value, hashOf(entry.value));
                if (slot.chunk == 0) {
                    slot = {entry.value, c + 1, entry.index};
                    ++firstsOfPart[p * count + c];
                } else {
                    entry.value = {{slot.chunk - 1, slot.index, 0}};
                    entry.index |= kLater;
                }
            }
        }
    });
    // First uses are numbered in chunk order, then in each chunk's order.
    std::vector<size_t> before(count + 1, 0);
    for (size_t c = 0; c < count; ++c) {
        before[c + 1] = before[c];
        for (size_t p = 0; p < kParts; ++p) before[c + 1] += firstsOfPart[p * count + c];
    }
    numbers->reset(new uint32_t[chunks.room]);
    std::vector<Float3> values(before[count]);
    forEachOnFileThreads(threads, count, [&](size_t c) {
        uint32_t* own = numbers->get() + chunks.start[c];
        const Entry* ownEntries = entries.get() + chunks.start[c];
        std::fill_n(own, chunks.count[c], 0u);
        for (size_t j = 0; j < chunks.count[c]; ++j)
            if (!(ownEntries[j].index & kLater)) own[ownEntries[j].index] = 1;
        uint32_t next = uint32_t(before[c]);
        for (size_t i = 0; i < chunks.count[c]; ++i)
            if (own[i] == 1) own[i] = ++next;
        for (size_t j = 0; j < chunks.count[c]; ++j)
            if (!(ownEntries[j].index & kLater))
                std::memcpy(values[own[ownEntries[j].index] - 1].data(), ownEntries[j].value.bits, sizeof(Float3));
    });
    // A later use takes its first use's number, which is in an earlier chunk.
    forEachOnFileThreads(threads, count, [&](size_t c) {
        uint32_t* own = numbers->get() + chunks.start[c];
        const Entry* ownEntries = entries.get() + chunks.start[c];
        for (size_t j = 0; j < chunks.count[c]; ++j) {
            const Entry& entry = ownEntries[j];
            if (entry.index & kLater)
                own[entry.index & ~kLater] = (*numbers)[chunks.start[entry.value.bits[0]] + entry.value.bits[1]];
        }
    });
    return values;
}

}  // namespace modeler
