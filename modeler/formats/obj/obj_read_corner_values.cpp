/*
 * Turns the value indices of a read OBJ file's face corners into a vertex map, and collects the
 * values left over. polygonParts comes first: its corner offsets let the later passes start at any
 * part and walk the polygons and the corner tables in step. shareCornerValues then settles one
 * entry per point, which fillCornerValueMap reads to write point values first and values of single
 * corners after. keepSpareValues needs only the parts and the index tables. Those tables must hold
 * one entry per corner in polygon order, since nothing here checks their length.
 */
#include "modeler/formats/obj/obj_read_corner_values.h"

#include <algorithm>
#include <cstring>

#include "modeler/formats/common/file_threads.h"

namespace modeler {

namespace {

// Runs work(begin, end) over [0, total) in pieces of `piece`, on the file threads.
template <class Work>
void forEachPiece(unsigned threads, size_t total, size_t piece, const Work& work) {
    // Rounds up, so a short last piece still gets its turn: 150000 points in pieces of 65536 make
    // 3, the last being [131072, 150000). A total of 0 makes none.
    forEachOnFileThreads(threads, (total + piece - 1) / piece,
                         [&](size_t i) { work(i * piece, std::min(total, (i + 1) * piece)); });
}

constexpr size_t kPointsPerPiece = 65536;

}  // namespace

PolygonParts polygonParts(const Layer& layer, unsigned threads) {
    const size_t total = layer.polygons.size();
    const size_t count = (total + PolygonParts::kPolygons - 1) / PolygonParts::kPolygons;
    PolygonParts parts;
    // One entry more than there are parts, so a layer without polygons still has the single 0 that
    // count() subtracts.
    parts.firstCorner.assign(count + 1, 0);
    forEachOnFileThreads(threads, count, [&](size_t part) {
        size_t corners = 0;
        for (size_t p = part * PolygonParts::kPolygons; p < std::min(total, (part + 1) * PolygonParts::kPolygons); ++p)
            corners += layer.polygons.pointCountOf(p);
        // Each part writes its own slot, so the threads need no lock; the slot holds only that
        // part's corners until the sums below.
        parts.firstCorner[part + 1] = corners;
    });
    // Runs in order after the counting, as each sum needs the one before it. For 70000 quads the
    // counts 262144 and 17856 become the offsets 0, 262144 and 280000.
    for (size_t part = 0; part < count; ++part) parts.firstCorner[part + 1] += parts.firstCorner[part];
    return parts;
}

SharedCornerValues shareCornerValues(const Layer& layer, const PolygonParts& parts,
                                     std::span<const uint32_t> cornerIndex, std::span<const Float3> values,
                                     unsigned threads) {
    constexpr uint32_t kUnset = SharedCornerValues::kUnset, kMixed = SharedCornerValues::kMixed;
    // Which corner's index is kept where several name the same bits does
    // not matter: their values are the same.
    const size_t pointTotal = layer.points.size();
    SharedCornerValues sharing;
    sharing.shared.reset(new std::atomic<uint32_t>[pointTotal]);
    std::atomic<uint32_t>* found = sharing.shared.get();
    // A point no polygon uses keeps kUnset to the end, and so gets no value in the map.
    forEachPiece(threads, pointTotal, kPointsPerPiece, [&](size_t begin, size_t end) {
        for (size_t p = begin; p < end; ++p) found[p].store(kUnset, std::memory_order_relaxed);
    });
    const size_t polygonTotal = layer.polygons.size();
    auto polygonsOf = [&](size_t part) {
        return std::pair(part * PolygonParts::kPolygons, std::min(polygonTotal, (part + 1) * PolygonParts::kPolygons));
    };
    // Polygons in different parts can share a point, so its entry may be contested. Relaxed order
    // is enough: an entry is only an index or a mark, and the values it leads to are just read
    // here.
    forEachOnFileThreads(threads, parts.count(), [&](size_t part) {
        size_t corner = parts.firstCorner[part];
        for (auto [p, end] = polygonsOf(part); p < end; ++p)
            for (uint32_t point : layer.polygons[p].points) {
                const uint32_t index = cornerIndex[corner++];
                std::atomic<uint32_t>& s = found[point];
                // An entry only moves forward, from kUnset to an index or kNoObjValue and from
                // there to kMixed, so the retries come to an end. If corners name 4, then 9 with
                // the same bits, 4 stays; a 12 with other bits makes it kMixed, and later corners
                // leave it alone.
                for (uint32_t now = s.load(std::memory_order_relaxed);;) {
                    uint32_t next;
                    // The first corner's index is taken even when it is kNoObjValue. A point whose
                    // corners all lack a value keeps that mark, while one with both kinds of
                    // corner becomes kMixed.
                    if (now == kUnset) next = index;
                    else if (now == kMixed || now == index) break;
                    else if (now == kNoObjValue || index == kNoObjValue ||
                             std::memcmp(values[now].data(), values[index].data(), sizeof(Float3)) != 0)
                        next = kMixed;
                    else break;
                    // On failure this loads the entry's current content into now, and the choice
                    // above is made again from it. A plain store could overwrite another thread's
                    // kMixed with an index.
                    if (s.compare_exchange_weak(now, next, std::memory_order_relaxed)) break;
                }
            }
    });
    // The corners of points whose corners differ, a part at a time: the
    // room the corner values take (none at all on a seamless mesh).
    std::vector<size_t> mixedCounts((pointTotal + kPointsPerPiece - 1) / kPointsPerPiece);
    forEachPiece(threads, pointTotal, kPointsPerPiece, [&](size_t begin, size_t end) {
        size_t mixed = 0;
        for (size_t p = begin; p < end; ++p) mixed += found[p].load(std::memory_order_relaxed) == kMixed;
        // begin is a multiple of the piece size, so each piece has a slot of its own.
        mixedCounts[begin / kPointsPerPiece] = mixed;
    });
    size_t mixedPoints = 0;
    for (size_t mixed : mixedCounts) mixedPoints += mixed;
    sharing.mixedCorners.assign(parts.count(), 0);
    // Without mixed points the counts all stay 0, and fillCornerValueMap stops after the point
    // values.
    if (mixedPoints == 0) return sharing;
    forEachOnFileThreads(threads, parts.count(), [&](size_t part) {
        size_t corner = parts.firstCorner[part], count = 0;
        for (auto [p, end] = polygonsOf(part); p < end; ++p)
            for (uint32_t point : layer.polygons[p].points)
                count += found[point].load(std::memory_order_relaxed) == kMixed && cornerIndex[corner++] != kNoObjValue;
        sharing.mixedCorners[part] = count;
    });
    for (size_t count : sharing.mixedCorners) sharing.allMixedCorners += count;
    return sharing;
}

void reserveCornerValueMap(const Layer& layer, const SharedCornerValues& sharing, VertexMap* map) {
    // (Room for every polygon's group even without corner values: a command
    // that sets some later finds it.)
    map->cornerValues.reserveLayer(0, layer.polygons.size(), sharing.allMixedCorners);
}

void fillCornerValueMap(const Layer& layer, const PolygonParts& parts, const SharedCornerValues& sharing,
                        std::span<const uint32_t> cornerIndex, std::span<const Float3> values, unsigned threads,
                        VertexMap* map) {
    constexpr uint32_t kMixed = SharedCornerValues::kMixed;
    // Works from the settled entries alone, so shareCornerValues must have finished for this same
    // layer and these same values.
    map->pointValues.fillLayer(
        0, uint32_t(layer.points.size()),
        [&](uint32_t p, Float3& value) {
            const uint32_t s = sharing.of(p);
            // kMixed is the lowest of the three marks, so this one comparison turns them all away.
            // It also means that value indices must stay below kMixed.
            return s < kMixed && (value = values[s], true);
        },
        [&](size_t count, const std::function<void(size_t)>& work) { forEachOnFileThreads(threads, count, work); });
    if (sharing.allMixedCorners == 0) return;
    const size_t polygonTotal = layer.polygons.size();
    for (size_t part = 0; part < parts.count(); ++part) {
        if (sharing.mixedCorners[part] == 0) continue;
        size_t corner = parts.firstCorner[part];
        for (size_t p = part * PolygonParts::kPolygons; p < std::min(polygonTotal, (part + 1) * PolygonParts::kPolygons); ++p)
            for (uint32_t point : layer.polygons[p].points) {
                // The index is taken before the test, for skipped corners too, so that corner
                // stays in step with the polygon's points.
                uint32_t index = cornerIndex[corner++];
                if (sharing.of(point) == kMixed && index != kNoObjValue)
                    map->cornerValues.emplace(CornerRef{0, point, uint32_t(p)}, values[index]);
            }
    }
}

void keepSpareValues(const Layer& layer, const PolygonParts& parts, std::span<const uint32_t> cornerTextures,
                     std::span<const uint32_t> cornerNormals, std::span<const uint32_t> lineTextures,
                     std::span<const Float3> textureCoordinates, std::span<const Float3> normals, unsigned threads,
                     ObjFileMemory* memory) {
    // Marks set from many threads (the same mark, so any order does).
    auto marks = [](size_t count) {
        std::unique_ptr<std::atomic<bool>[]> made(new std::atomic<bool>[count]);
        for (size_t i = 0; i < count; ++i) made[i].store(false, std::memory_order_relaxed);
        return made;
    };
    // Runs on the calling thread once the marks are set, so the spare values keep their file
    // order.
    auto keepUnmarked = [](const std::atomic<bool>* used, std::span<const Float3> values, std::vector<Float3>* kept) {
        for (size_t i = 0; i < values.size(); ++i)
            if (!used[i].load(std::memory_order_relaxed)) kept->push_back(values[i]);
    };
    // A face saves texture coordinates only when every corner has one:
    // those of the other faces are spare too.
    if (!textureCoordinates.empty()) {
        auto used = marks(textureCoordinates.size());
        const size_t polygonTotal = layer.polygons.size();
        forEachOnFileThreads(threads, parts.count(), [&](size_t part) {
            size_t corner = parts.firstCorner[part];
            for (size_t p = part * PolygonParts::kPolygons; p < std::min(polygonTotal, (part + 1) * PolygonParts::kPolygons); ++p) {
                const auto first = cornerTextures.begin() + ptrdiff_t(corner);
                const auto end = first + ptrdiff_t(layer.polygons.pointCountOf(p));
                // One missing index leaves the whole face unmarked: a triangle with 5, none and 7
                // marks neither 5 nor 7, and both are kept as spare unless another face or a line
                // uses them.
                if (std::find(first, end, kNoObjValue) == end)
                    for (auto at = first; at != end; ++at) used[*at].store(true, std::memory_order_relaxed);
                corner += layer.polygons.pointCountOf(p);
            }
        });
        // These indices are used without a test for kNoObjValue, so each must name an existing
        // texture coordinate.
        for (uint32_t index : lineTextures) used[index].store(true, std::memory_order_relaxed);
        keepUnmarked(used.get(), textureCoordinates, &memory->spareTextures);
    }
    if (!normals.empty()) {
        auto used = marks(normals.size());
        // A normal counts as used as soon as one corner names it, whatever the face's other
        // corners hold. The polygons are therefore not needed, and the corner table is cut
        // directly into pieces of 262144.
        forEachPiece(threads, cornerNormals.size(), size_t(1) << 18, [&](size_t begin, size_t end) {
            for (size_t c = begin; c < end; ++c)
                if (cornerNormals[c] != kNoObjValue) used[cornerNormals[c]].store(true, std::memory_order_relaxed);
        });
        keepUnmarked(used.get(), normals, &memory->spareNormals);
    }
}

}  // namespace modeler
