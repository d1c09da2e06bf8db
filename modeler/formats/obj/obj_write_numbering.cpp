#include "modeler/formats/obj/obj_write_numbering.h"

#include <algorithm>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/obj/obj_first_use_numbers.h"
#include "modeler/formats/obj/obj_numbered_values.h"
#include "modeler/object/corner_values.h"
#include "modeler/object/geometry.h"
#include "modeler/object/shading_normals.h"
#include "modeler/object/axes.h"

namespace modeler {

namespace {

// The faces of a layer are numbered a chunk at a time on the file threads:
// each chunk numbers its corners' values among its own (first use first),
// then the chunks' values, in chunk order and each chunk's own order, are
// numbered among all (obj_first_use_numbers), which gives every value the
// number of its first use in the file, as numbering corner after corner
// would.
constexpr size_t kDefaultFacesPerChunk = 16384;
// The maps a corner's values come from: its texture coordinates, then its
// saved normals (the first of the two maps that has a value for it).
enum MapRole { kTextures, kShadeloomNormals, kFileNormals, kRoles };

// A map's own value for a corner, or null.
const Float3* ownCornerValue(const VertexMap* map, uint32_t layer, uint32_t point, uint32_t polygon) {
    if (!map || map->cornerValues.empty()) return nullptr;
    auto own = map->cornerValues.find(CornerRef{layer, point, polygon});
    return own != map->cornerValues.end() ? &own->second : nullptr;
}

// The point values a chunk's corners use, looked up once per point and kept
// with their numbers among the chunk's: a point's corners (four in a grid)
// mostly take their values from it, and so number a value once, not once a
// corner. Direct-mapped by point: the corners of a point come within a few
// rows of faces.
struct PointMemo {
    static constexpr size_t kEntries = 4096;
    struct Entry {
        uint32_t point = UINT32_MAX;
        const Float3* values[kRoles];
        uint32_t numbers[kRoles];  // 0: not numbered yet
    };
    const VertexMap* const* maps;
    uint32_t layer;
    std::vector<Entry> entries = std::vector<Entry>(kEntries);

    Entry& of(uint32_t point) {
        Entry& entry = entries[point % kEntries];
        if (entry.point == point) return entry;
        entry.point = point;
        for (int role = 0; role < kRoles; ++role) {
            entry.values[role] = nullptr;
            entry.numbers[role] = 0;
            const VertexMap* map = maps[role];
            if (map && !map->pointValues.empty()) entry.values[role] = map->pointValues.valueOf(PointRef{layer, point});
        }
        return entry;
    }
};

}  // namespace

ObjValueNumbers numberObjValues(const Object& object, const ObjFileMemory& memory, bool pointsMoved,
                                unsigned threads, bool mirrored, size_t facesPerChunk) {
    const size_t perChunk = facesPerChunk ? facesPerChunk : kDefaultFacesPerChunk;
    const SavedNormals savedValues = savedNormals(object);
    const VertexMap* textures = textureMapToWrite(object);

    ObjValueNumbers numbers;
    for (const Layer& layer : object.layers)
        for (size_t p = 0; p < layer.polygons.size(); ++p) numbers.cornerTotal += layer.polygons.pointCountOf(p);
    // Chunk c of every layer in turn has its own values, and its corners are
    // corners[chunkCorners[c], chunkCorners[c + 1]).
    std::vector<size_t> chunkCorners{0};
    std::vector<size_t> layerChunks{0};  // layer l's chunks are [layerChunks[l], layerChunks[l + 1])
    for (const Layer& layer : object.layers) {
        const PolygonTable& polygons = layer.polygons;
        const size_t firstChunk = layerChunks.back();
        const size_t chunks = (polygons.size() + perChunk - 1) / perChunk;
        layerChunks.push_back(firstChunk + chunks);
        chunkCorners.resize(firstChunk + chunks + 1, 0);
        forEachOnFileThreads(threads, chunks, [&](size_t c) {
            size_t count = 0;
            for (size_t p = c * perChunk; p < std::min(polygons.size(), (c + 1) * perChunk); ++p) {
                const size_t size = polygons.pointCountOf(p);
                if (polygons[p].type == kTypeFACE && size >= 3) count += size;
            }
            chunkCorners[firstChunk + c + 1] = count;
        });
    }
    const size_t allChunks = layerChunks.back();
    for (size_t c = 0; c < allChunks; ++c) chunkCorners[c + 1] += chunkCorners[c];
    // Left as they come: every corner is written by its chunk.
    numbers.corners.reset(new CornerRefs[chunkCorners[allChunks]]);
    CornerRefs* const corners = numbers.corners.get();
    // What the file held beyond the faces, as one chunk more: the
    // coordinates its kept `l` lines name, then its spare values. In that
    // order a saved file reads back to the same numbers: a spare value equal
    // to one a line names takes the line's number, and read again it is no
    // longer spare.
    NumberedValues keptTextures, keptNormals;
    std::vector<uint32_t> lineTextures;  // among keptTextures
    for (const KeptObjLine& line : memory.keptLines) {
        if (pointsMoved && !line.references.empty()) ++numbers.keptLeftOut;
        else
            for (const ObjLineReference& reference : line.references)
                if (reference.textured) lineTextures.push_back(keptTextures.number(reference.texture));
    }
    for (const Float3& value : memory.spareTextures) keptTextures.number(value);
    for (const Float3& value : memory.spareNormals) keptNormals.number(value);

    // Each chunk's values go in its room (at most one a corner).
    std::vector<size_t> rooms(allChunks + 1);
    for (size_t c = 0; c < allChunks; ++c) rooms[c] = chunkCorners[c + 1] - chunkCorners[c];
    rooms[allChunks] = keptTextures.values.size();
    ChunkedValues textureChunks(rooms);
    rooms[allChunks] = keptNormals.values.size();
    ChunkedValues normalChunks(rooms);
    auto store = [](const std::vector<Float3>& values, size_t c, ChunkedValues& chunks) {
        std::copy(values.begin(), values.end(), chunks.values.get() + chunks.start[c]);
        chunks.count[c] = values.size();
    };
    store(keptTextures.values, allChunks, textureChunks);
    store(keptNormals.values, allChunks, normalChunks);
    const VertexMap* const maps[kRoles] = {textures, savedValues.shadeloom.map, savedValues.file.map};
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        numbers.firstPoint.push_back(numbers.pointTotal + 1);
        numbers.pointTotal += layer.points.size();
        const PolygonTable& polygons = layer.polygons;
        const size_t firstChunk = layerChunks[l];
        const size_t chunks = layerChunks[l + 1] - firstChunk;
        auto chunkEnd = [&](size_t c) { return std::min(polygons.size(), (c + 1) * perChunk); };
        // Each chunk's corners get the numbers of their values among the chunk's.
        forEachOnFileThreads(threads, chunks, [&](size_t c) {
            NumberedValues ownTextures, ownNormals;
            ownNormals.expect(chunkEnd(c) - c * perChunk);
            if (textures) ownTextures.expect(chunkEnd(c) - c * perChunk);
            PointMemo memo{maps, l};
            // A corner's number among the chunk's values of one role: its
            // own value's, else its point's (kept in the memo); 0: none.
            auto numberOf = [&](int role, uint32_t point, uint32_t polygon, PointMemo::Entry& entry,
                                NumberedValues& values) -> uint32_t {
                if (const Float3* own = ownCornerValue(maps[role], l, point, polygon)) return values.number(*own);
                if (!entry.values[role]) return 0;
                if (entry.numbers[role] == 0) entry.numbers[role] = values.number(*entry.values[role]);
                return entry.numbers[role];
            };
            size_t at = chunkCorners[firstChunk + c];
            for (size_t p = c * perChunk; p < chunkEnd(c); ++p) {
                const Polygon polygon = polygons[p];
                const size_t count = polygon.points.size();
                if (polygon.type != kTypeFACE || count < 3) continue;
                // Texture coordinates only when every corner has one.
                bool textured = textures != nullptr;
                for (size_t k = 0; textured && k < count; ++k) {
                    const uint32_t point = polygon.points[k];
                    textured = ownCornerValue(textures, l, point, uint32_t(p)) || memo.of(point).values[kTextures];
                }
                Vec3 face{0, 0, 1};  // the fallback of a degenerate face, as good as any
                bool haveFace = false;
                for (size_t k = 0; k < count; ++k) {
                    const uint32_t point = polygon.points[cornerInOrder(count, k, mirrored)];
                    // The memo's entry of a point may go to another point of
                    // the same face; each corner asks it anew.
                    PointMemo::Entry& entry = memo.of(point);
                    CornerRefs& refs = corners[at++];
                    refs.texture = textured ? numberOf(kTextures, point, uint32_t(p), entry, ownTextures) : 0;
                    refs.normal = numberOf(kShadeloomNormals, point, uint32_t(p), entry, ownNormals);
                    if (!refs.normal) refs.normal = numberOf(kFileNormals, point, uint32_t(p), entry, ownNormals);
                    if (!refs.normal) {
                        if (!haveFace) {
                            // In the file's frame the file's own corners
                            // give it (to the last bit, as a reader
                            // works it out).
                            if (!mirrored) newellNormal(layer, polygon, &face);
                            else if (mirroredFaceNormal(layer, polygon, &face)) face = mirroredZ(face);
                            else face = {0, 0, -1};  // the fallback's mirror: written as before
                            haveFace = true;
                        }
                        refs.normal = ownNormals.number({float(face.x), float(face.y), float(face.z)});
                    }
                }
            }
            store(ownTextures.values, firstChunk + c, textureChunks);
            store(ownNormals.values, firstChunk + c, normalChunks);
        });
    }

    std::unique_ptr<uint32_t[]> textureNumbers, normalNumbers;
    numbers.textures = numberFirstUses(textureChunks, threads, &textureNumbers);
    numbers.normals = numberFirstUses(normalChunks, threads, &normalNumbers);
    forEachOnFileThreads(threads, allChunks, [&](size_t c) {
        const uint32_t* textureNumber = textureNumbers.get() + textureChunks.start[c];
        const uint32_t* normalNumber = normalNumbers.get() + normalChunks.start[c];
        for (size_t k = chunkCorners[c]; k < chunkCorners[c + 1]; ++k) {
            CornerRefs& refs = corners[k];
            if (refs.texture) refs.texture = textureNumber[refs.texture - 1];
            refs.normal = normalNumber[refs.normal - 1];
        }
    });
    for (uint32_t local : lineTextures)
        numbers.lineTextures.push_back(textureNumbers[textureChunks.start[allChunks] + local - 1]);
    return numbers;
}

}  // namespace modeler
