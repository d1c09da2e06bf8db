#include "modeler/formats/obj/obj_read_corner_values.h"

#include <algorithm>
#include <cstring>

namespace modeler {

void fillCornerValueMap(const Layer& layer, const std::vector<uint32_t>& cornerIndex, const std::vector<Float3>& values,
                        VertexMap* map) {
    constexpr uint32_t kUnset = kNoObjValue - 1, kMixed = kNoObjValue - 2;
    std::vector<uint32_t> shared(layer.points.size(), kUnset);
    size_t corner = 0;
    for (const Polygon& polygon : layer.polygons)
        for (uint32_t point : polygon.points) {
            uint32_t index = cornerIndex[corner++];
            uint32_t& s = shared[point];
            if (s == kUnset) s = index;
            else if (s != index && (s == kNoObjValue || s == kMixed || index == kNoObjValue ||
                                    std::memcmp(values[s].data(), values[index].data(), sizeof(Float3)) != 0))
                s = kMixed;
        }
    size_t pointCount = 0, cornerCount = 0;
    for (uint32_t s : shared) pointCount += s < kMixed;
    corner = 0;
    for (const Polygon& polygon : layer.polygons)
        for (uint32_t point : polygon.points) cornerCount += shared[point] == kMixed && cornerIndex[corner++] != kNoObjValue;
    map->pointValues.reserve(pointCount);
    map->cornerValues.reserveLayer(0, layer.polygons.size(), cornerCount);
    // Points in order have homes all over a large table: each insertion
    // asks for the slots of one a little further on.
    constexpr uint32_t kAhead = 16;
    for (uint32_t p = 0; p < shared.size(); ++p) {
        if (p + kAhead < shared.size()) map->pointValues.prefetch(PointRef{0, p + kAhead});
        if (shared[p] < kMixed) map->pointValues.emplace(PointRef{0, p}, values[shared[p]]);
    }
    corner = 0;
    for (uint32_t p = 0; p < layer.polygons.size(); ++p)
        for (uint32_t point : layer.polygons[p].points) {
            uint32_t index = cornerIndex[corner++];
            if (shared[point] == kMixed && index != kNoObjValue)
                map->cornerValues.emplace(CornerRef{0, point, p}, values[index]);
        }
}

void keepSpareValues(const Layer& layer, const std::vector<uint32_t>& cornerTextures,
                     const std::vector<uint32_t>& cornerNormals, const std::vector<uint32_t>& lineTextures,
                     const std::vector<Float3>& textureCoordinates, const std::vector<Float3>& normals,
                     ObjFileMemory* memory) {
    auto spare = [](const std::vector<uint32_t>& used, const std::vector<uint32_t>& alsoUsed,
                    const std::vector<Float3>& values, std::vector<Float3>* kept) {
        std::vector<bool> isUsed(values.size(), false);
        for (uint32_t index : used)
            if (index != kNoObjValue) isUsed[index] = true;
        for (uint32_t index : alsoUsed) isUsed[index] = true;
        for (size_t i = 0; i < values.size(); ++i)
            if (!isUsed[i]) kept->push_back(values[i]);
    };
    // A face saves texture coordinates only when every corner has one:
    // those of the other faces are spare too.
    std::vector<uint32_t> savedTextures;
    savedTextures.reserve(cornerTextures.size());
    size_t corner = 0;
    for (const Polygon& polygon : layer.polygons) {
        const size_t end = corner + polygon.points.size();
        bool whole = std::find(cornerTextures.begin() + corner, cornerTextures.begin() + end, kNoObjValue) ==
                     cornerTextures.begin() + end;
        if (whole) savedTextures.insert(savedTextures.end(), cornerTextures.begin() + corner, cornerTextures.begin() + end);
        corner = end;
    }
    spare(savedTextures, lineTextures, textureCoordinates, &memory->spareTextures);
    spare(cornerNormals, {}, normals, &memory->spareNormals);
}

}  // namespace modeler
