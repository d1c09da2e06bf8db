// Values numbered in order of first use over chunks, on the file threads:
// each chunk holds its own distinct values in its order, and every value
// gets the number (from 1) of its first use over the chunks in order, as
// numbering the values one after another would. Two values are the same
// only when their bits are (so 0 and -0 are not).
//
// The values are cut by their hashes into parts, and each part finds the
// first uses of its values on its own, walking the chunks in order; a first
// use's number is then its place among all first uses. The memory beside
// the chunks' values is twenty bytes a value, and a part's table at a time
// per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "modeler/object/object.h"

namespace modeler {

// The chunks' values in one block, left as it comes: chunk c's are
// values[start[c], start[c] + count[c]), and only the values stored there
// touch memory. One block of the calling thread's, not one per chunk of the
// workers': the workers' heaps would keep the memory after the save.
struct ChunkedValues {
    std::unique_ptr<Float3[]> values;
    std::vector<size_t> start, count;
    size_t room = 0;  // the block's values

    explicit ChunkedValues(const std::vector<size_t>& chunkRoom) : start(chunkRoom.size()), count(chunkRoom.size(), 0) {
        for (size_t c = 0; c < chunkRoom.size(); ++c) start[c] = room, room += chunkRoom[c];
        values.reset(new Float3[room]);
    }
};

// numbers (a block like the values') gets, at start[c] + i, the number of
// value i of chunk c. Gives the values in number order.
std::vector<Float3> numberFirstUses(const ChunkedValues& chunks, unsigned threads,
                                    std::unique_ptr<uint32_t[]>* numbers);

}  // namespace modeler
