#include "modeler/formats/obj/obj_write_numbering.h"

#include <algorithm>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/object/corner_values.h"
#include "modeler/object/geometry.h"
#include "modeler/object/shading_normals.h"

namespace modeler {

namespace {

// The faces of a layer are numbered a chunk at a time on the file threads:
// each chunk numbers its corners' values among its own (first use first),
// then the chunks' values, in chunk order and each chunk's own order, are
// numbered among all, which gives every value the number of its first use in
// the file, as numbering corner after corner would.
constexpr size_t kFacesPerChunk = 16384;
constexpr size_t kPrefetchAhead = 16;

struct ChunkValues {
    NumberedValues textures, normals;
    std::vector<uint32_t> textureNumbers, normalNumbers;  // per value of the chunk, its number among all
};

// Numbers each of the chunk's values among all, in the chunk's order.
void numberAmongAll(const std::vector<Float3>& values, NumberedValues& all, std::vector<uint32_t>* numbers) {
    numbers->resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (i + kPrefetchAhead < values.size()) all.prefetch(values[i + kPrefetchAhead]);
        (*numbers)[i] = all.number(values[i]);
    }
}

}  // namespace

ObjValueNumbers numberObjValues(const Object& object, const ObjFileMemory& memory, bool pointsMoved,
                                unsigned threads) {
    const SavedNormals savedValues = savedNormals(object);
    const VertexMap* textures = textureMapToWrite(object);

    ObjValueNumbers numbers;
    NumberedValues& textureValues = numbers.textures;
    NumberedValues& normalValues = numbers.normals;
    std::vector<CornerRefs>& corners = numbers.corners;
    for (const Layer& layer : object.layers)
        for (const Polygon& polygon : layer.polygons) numbers.cornerTotal += polygon.points.size();
    corners.reserve(numbers.cornerTotal);
    // Mostly one value per point, more only at seams and creases.
    size_t pointsInAll = 0;
    for (const Layer& layer : object.layers) pointsInAll += layer.points.size();
    normalValues.expect(pointsInAll);
    if (textures) textureValues.expect(pointsInAll);
    std::vector<const Float3*> pointTextures;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        layerPointValues(textures, l, layer.points.size(), &pointTextures);
        numbers.firstPoint.push_back(numbers.pointTotal + 1);
        numbers.pointTotal += layer.points.size();
        const PolygonTable& polygons = layer.polygons;
        const size_t chunks = (polygons.size() + kFacesPerChunk - 1) / kFacesPerChunk;
        auto chunkEnd = [&](size_t c) { return std::min(polygons.size(), (c + 1) * kFacesPerChunk); };
        // Where each chunk's corners start among the corners of all faces.
        std::vector<size_t> cornersBefore(chunks + 1, 0);
        forEachOnFileThreads(threads, chunks, [&](size_t c) {
            size_t count = 0;
            for (size_t p = c * kFacesPerChunk; p < chunkEnd(c); ++p) {
                const Polygon polygon = polygons[p];
                if (polygon.type == kTypeFACE && polygon.points.size() >= 3) count += polygon.points.size();
            }
            cornersBefore[c + 1] = count;
        });
        const size_t layerStart = corners.size();
        for (size_t c = 0; c < chunks; ++c) cornersBefore[c + 1] += cornersBefore[c];
        corners.resize(layerStart + cornersBefore[chunks]);
        // A batch of chunks at a time, so that only a batch's own values
        // stand beside the numbered ones.
        const size_t batch = size_t(threads) * 2;
        std::vector<ChunkValues> chunkValues(std::min(batch, chunks));
        for (size_t first = 0; first < chunks; first += batch) {
            const size_t count = std::min(batch, chunks - first);
            // Each chunk's corners get the numbers of their values among the chunk's.
            forEachOnFileThreads(threads, count, [&](size_t i) {
                const size_t c = first + i;
                ChunkValues& own = chunkValues[i];
                own = ChunkValues();
                std::vector<const Float3*> cornerTextures;
                size_t at = layerStart + cornersBefore[c];
                for (size_t p = c * kFacesPerChunk; p < chunkEnd(c); ++p) {
                    const Polygon polygon = polygons[p];
                    if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
                    Vec3 face{0, 0, 1};  // the fallback of a degenerate face, as good as any
                    bool haveFace = false;
                    // Texture coordinates only when every corner has one.
                    faceCornerValues(textures, l, uint32_t(p), polygon, &cornerTextures, &pointTextures);
                    for (size_t k = 0; k < polygon.points.size(); ++k) {
                        const uint32_t point = polygon.points[k];
                        Float3 normal;
                        if (!savedValues.find(l, point, uint32_t(p), &normal)) {
                            if (!haveFace) {
                                newellNormal(layer, polygon, &face);
                                haveFace = true;
                            }
                            normal = {float(face.x), float(face.y), float(face.z)};
                        }
                        CornerRefs& refs = corners[at++];
                        refs.texture = cornerTextures.empty() ? 0 : own.textures.number(*cornerTextures[k]);
                        refs.normal = own.normals.number(normal);
                    }
                }
                own.textures.dropLookups();
                own.normals.dropLookups();
            });
            for (size_t i = 0; i < count; ++i) {
                numberAmongAll(chunkValues[i].textures.values, textureValues, &chunkValues[i].textureNumbers);
                numberAmongAll(chunkValues[i].normals.values, normalValues, &chunkValues[i].normalNumbers);
            }
            forEachOnFileThreads(threads, count, [&](size_t i) {
                const size_t c = first + i;
                const ChunkValues& own = chunkValues[i];
                for (size_t k = layerStart + cornersBefore[c]; k < layerStart + cornersBefore[c + 1]; ++k) {
                    CornerRefs& refs = corners[k];
                    if (refs.texture) refs.texture = own.textureNumbers[refs.texture - 1];
                    refs.normal = own.normalNumbers[refs.normal - 1];
                }
            });
        }
    }
    std::vector<const Float3*>().swap(pointTextures);

    // What the file held beyond the faces: the coordinates its kept `l`
    // lines name, then its spare values. In that order a saved file reads
    // back to the same numbers: a spare value equal to one a line names
    // takes the line's number, and read again it is no longer spare.
    for (const KeptObjLine& line : memory.keptLines) {
        if (pointsMoved && !line.references.empty()) ++numbers.keptLeftOut;
        else
            for (const ObjLineReference& reference : line.references)
                if (reference.textured) numbers.lineTextures.push_back(textureValues.number(reference.texture));
    }
    for (const Float3& value : memory.spareTextures) textureValues.number(value);
    for (const Float3& value : memory.spareNormals) normalValues.number(value);

    // Only the values and the corners' numbers are written from here on;
    // the lookup tables go before the text is built, which is when the
    // run's memory peaks.
    textureValues.dropLookups();
    normalValues.dropLookups();
    return numbers;
}

}  // namespace modeler
