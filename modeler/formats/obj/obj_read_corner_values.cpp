#include "modeler/formats/obj/obj_read_corner_values.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "modeler/formats/common/file_threads.h"

namespace modeler {

void fillCornerValueMap(const Layer& layer, const std::vector<uint32_t>& cornerIndex, const std::vector<Float3>& values,
                        VertexMap* map, unsigned threads) {
    constexpr uint32_t kUnset = kNoObjValue - 1, kMixed = kNoObjValue - 2;
    // Per point, the value all its corners share (kMixed: none), found a
    // range of polygons per file thread. Which corner's index is kept where
    // several name the same bits does not matter: their values are the same.
    const size_t pointTotal = layer.points.size();
    std::unique_ptr<std::atomic<uint32_t>[]> found(new std::atomic<uint32_t>[pointTotal]);
    forEachOnFileThreads(threads, (pointTotal + 65535) / 65536, [&](size_t part) {
        for (size_t p = part * 65536; p < std::min(pointTotal, (part + 1) * 65536); ++p)
            found[p].store(kUnset, std::memory_order_relaxed);
    });
    constexpr size_t kPolygonsPerPart = 65536;
    const size_t polygonTotal = layer.polygons.size();
    const size_t parts = (polygonTotal + kPolygonsPerPart - 1) / kPolygonsPerPart;
    std::vector<size_t> firstCorner(parts + 1, 0);
    for (size_t part = 0; part < parts; ++part) {
        size_t corners = 0;
        for (size_t p = part * kPolygonsPerPart; p < std::min(polygonTotal, (part + 1) * kPolygonsPerPart); ++p)
            corners += layer.polygons.pointCountOf(p);
        firstCorner[part + 1] = firstCorner[part] + corners;
    }
    forEachOnFileThreads(threads, parts, [&](size_t part) {
        size_t corner = firstCorner[part];
        for (size_t p = part * kPolygonsPerPart; p < std::min(polygonTotal, (part + 1) * kPolygonsPerPart); ++p)
            for (uint32_t point : layer.polygons[p].points) {
                const uint32_t index = cornerIndex[corner++];
                std::atomic<uint32_t>& s = found[point];
                for (uint32_t now = s.load(std::memory_order_relaxed);;) {
                    uint32_t next;
                    if (now == kUnset) next = index;
                    else if (now == kMixed || now == index) break;
                    else if (now == kNoObjValue || index == kNoObjValue ||
                             std::memcmp(values[now].data(), values[index].data(), sizeof(Float3)) != 0)
                        next = kMixed;
                    else break;
                    if (s.compare_exchange_weak(now, next, std::memory_order_relaxed)) break;
                }
            }
    });
    std::vector<uint32_t> shared(pointTotal);
    for (size_t p = 0; p < pointTotal; ++p) shared[p] = found[p].load(std::memory_order_relaxed);
    found.reset();
    size_t cornerCount = 0;
    size_t corner = 0;
    for (const Polygon& polygon : layer.polygons)
        for (uint32_t point : polygon.points) cornerCount += shared[point] == kMixed && cornerIndex[corner++] != kNoObjValue;
    map->cornerValues.reserveLayer(0, layer.polygons.size(), cornerCount);
    map->pointValues.fillLayer(
        0, uint32_t(shared.size()),
        [&](uint32_t p, Float3& value) { return shared[p] < kMixed && (value = values[shared[p]], true); },
        [&](size_t parts, const std::function<void(size_t)>& work) { forEachOnFileThreads(threads, parts, work); });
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
