// Group bits for the smoothing group numbers of an OBJ file that do not fit
// 1 to 32 as they are (Blender numbers every smooth region, `s 1` to `s 144`).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "modeler/object/object.h"

namespace modeler {

struct SmoothingColouring {
    std::vector<std::pair<uint64_t, uint32_t>> bits;  // number -> its group bit, by number
    uint32_t groups = 0;                              // groups used
    std::string problem;                              // why no 32 groups do
};

// A bit per number such that two numbers whose faces share a point never
// share one, as few groups as a greedy colouring finds. `faceNumbers` per
// face of `layer`, 0 for none.
SmoothingColouring colourSmoothingNumbers(const Layer& layer, const std::vector<uint64_t>& faceNumbers);

}  // namespace modeler
