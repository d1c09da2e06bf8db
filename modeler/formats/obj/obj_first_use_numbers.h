// Values numbered in order of first use over chunks, on the file threads:
// each chunk holds its own distinct values in its order, and every value
// gets the number (from 1) of its first use over the chunks in order, as
// numbering the values one after another would. Two values are the same
// only when their bits are (so 0 and -0 are not).
//
// The values are cut by their hashes into parts, and each part finds the
// first uses of its values on its own, walking the chunks in order; a first
// use's number is then its place among all first uses. The memory beside
// the chunks' values is four bytes a value, and a part's table at a time
// per thread.
#pragma once

#include <cstdint>
#include <vector>

#include "modeler/object/object.h"

namespace modeler {

// Takes the chunks' values (left empty); numbers[c][i] is the number of
// value i of chunk c. Gives the values in number order.
std::vector<Float3> numberFirstUses(std::vector<std::vector<Float3>>& chunks, unsigned threads,
                                    std::vector<std::vector<uint32_t>>* numbers);

}  // namespace modeler
