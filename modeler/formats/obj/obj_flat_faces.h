// Faces under `s off` in an OBJ file that numbers its smooth regions
// (`s 1` ...): OBJ means them flat, so each gets a smoothing group that no
// face touching it has, and with it blends with none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modeler/object/object.h"

namespace modeler {

// The SmGr text of a face that all 32 groups touch: a donor group above the
// sixteen that hand normals over, and no smoothing group, so it blends with
// nothing and gives nothing.
constexpr const char* kFlatWithoutGroupTag = "80000000:0";

struct FlatFaceGroups {
    size_t flat = 0;              // faces kept flat
    size_t withoutFreeGroup = 0;  // of them, those all 32 groups touch
};

// `groups` per face of `layer`: the smoothing groups of the numbered faces,
// 0 for the faces to keep flat (`flat[p]`). Each flat face, in order, gets
// the lowest group that no face sharing a point with it has (those given
// before it included), written into `groups`; one that all 32 groups touch
// keeps 0 and is counted (it takes kFlatWithoutGroupTag).
FlatFaceGroups groupFlatFaces(const Layer& layer, const std::vector<bool>& flat, std::vector<uint32_t>* groups);

}  // namespace modeler
