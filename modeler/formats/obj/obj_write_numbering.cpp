#include "modeler/formats/obj/obj_write_numbering.h"

#include "modeler/formats/common/carried_maps.h"
#include "modeler/object/corner_values.h"
#include "modeler/object/geometry.h"
#include "modeler/object/shading_normals.h"

namespace modeler {

namespace {

// A face corner whose values are known but not yet numbered (texture null:
// none).
struct PendingCorner {
    uint32_t point;
    const Float3* texture;
    Float3 normal;
};

// Corners are numbered in runs of about this many, each corner a few behind
// the prefetch of the table slots its new values will look at.
constexpr size_t kPendingCorners = 1024;
constexpr size_t kPrefetchAhead = 16;

void prefetchNew(const PendingCorner& corner, const NumberedValues& textures, const NumberedValues& normals,
                 const std::vector<uint32_t>& lastTexture, const std::vector<uint32_t>& lastNormal) {
    if (corner.texture && !textures.isLast(*corner.texture, lastTexture[corner.point]))
        textures.prefetch(*corner.texture);
    if (!normals.isLast(corner.normal, lastNormal[corner.point])) normals.prefetch(corner.normal);
}

// Numbers the corners in order, as if each were numbered when it was found.
void numberCorners(const std::vector<PendingCorner>& pending, NumberedValues& textures, NumberedValues& normals,
                   std::vector<uint32_t>& lastTexture, std::vector<uint32_t>& lastNormal,
                   std::vector<CornerRefs>* corners) {
    for (size_t i = 0; i < pending.size() && i < kPrefetchAhead; ++i)
        prefetchNew(pending[i], textures, normals, lastTexture, lastNormal);
    for (size_t i = 0; i < pending.size(); ++i) {
        if (i + kPrefetchAhead < pending.size())
            prefetchNew(pending[i + kPrefetchAhead], textures, normals, lastTexture, lastNormal);
        const PendingCorner& corner = pending[i];
        CornerRefs refs;
        if (corner.texture) refs.texture = textures.number(*corner.texture, &lastTexture[corner.point]);
        refs.normal = normals.number(corner.normal, &lastNormal[corner.point]);
        corners->push_back(refs);
    }
}

}  // namespace

ObjValueNumbers numberObjValues(const Object& object, const ObjFileMemory& memory, bool pointsMoved) {
    const SavedNormals savedValues = savedNormals(object);
    const VertexMap* textures = textureMapToWrite(object);

    ObjValueNumbers numbers;
    NumberedValues& textureValues = numbers.textures;
    NumberedValues& normalValues = numbers.normals;
    std::vector<CornerRefs>& corners = numbers.corners;
    std::vector<const Float3*> cornerTextures;
    for (const Layer& layer : object.layers)
        for (const Polygon& polygon : layer.polygons) numbers.cornerTotal += polygon.points.size();
    corners.reserve(numbers.cornerTotal);
    // Mostly one value per point, more only at seams and creases.
    size_t pointsInAll = 0;
    for (const Layer& layer : object.layers) pointsInAll += layer.points.size();
    normalValues.expect(pointsInAll);
    if (textures) textureValues.expect(pointsInAll);
    std::vector<uint32_t> lastTexture, lastNormal;
    std::vector<const Float3*> pointTextures;
    std::vector<PendingCorner> pending;
    pending.reserve(kPendingCorners + 64);
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        lastTexture.assign(textures ? layer.points.size() : 0, 0);
        lastNormal.assign(layer.points.size(), 0);
        layerPointValues(textures, l, layer.points.size(), &pointTextures);
        numbers.firstPoint.push_back(numbers.pointTotal + 1);
        numbers.pointTotal += layer.points.size();
        auto numberPending = [&] {
            numberCorners(pending, textureValues, normalValues, lastTexture, lastNormal, &corners);
            pending.clear();
        };
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            Vec3 face{0, 0, 1};  // the fallback of a degenerate face, as good as any
            bool haveFace = false;
            // Texture coordinates only when every corner has one.
            faceCornerValues(textures, l, p, polygon, &cornerTextures, &pointTextures);
            for (size_t c = 0; c < polygon.points.size(); ++c) {
                uint32_t point = polygon.points[c];
                PendingCorner corner{point, cornerTextures.empty() ? nullptr : cornerTextures[c], {}};
                if (!savedValues.find(l, point, p, &corner.normal)) {
                    if (!haveFace) {
                        newellNormal(layer, polygon, &face);
                        haveFace = true;
                    }
                    corner.normal = {float(face.x), float(face.y), float(face.z)};
                }
                pending.push_back(corner);
            }
            if (pending.size() >= kPendingCorners) numberPending();
        }
        numberPending();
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
