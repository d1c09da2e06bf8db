#include "modeler/obj_write_numbering.h"

#include "modeler/carried_maps.h"
#include "modeler/geometry.h"
#include "modeler/render_normals.h"

namespace modeler {

ObjValueNumbers numberObjValues(const Object& object, const ObjFileMemory& memory, bool pointsMoved) {
    const SavedNormals savedValues = savedNormals(object);
    const VertexMap* textures = textureMapToWrite(object);

    ObjValueNumbers numbers;
    SharedValues& textureValues = numbers.textures;
    SharedValues& normalValues = numbers.normals;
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
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        lastTexture.assign(textures ? layer.points.size() : 0, 0);
        lastNormal.assign(layer.points.size(), 0);
        numbers.firstPoint.push_back(numbers.pointTotal + 1);
        numbers.pointTotal += layer.points.size();
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            Vec3 face{0, 0, 1};  // the fallback of a degenerate face, as good as any
            bool haveFace = false;
            // Texture coordinates only when every corner has one.
            faceTextures(textures, l, p, polygon, &cornerTextures);
            for (size_t c = 0; c < polygon.points.size(); ++c) {
                uint32_t point = polygon.points[c];
                CornerRefs refs;
                if (!cornerTextures.empty()) refs.texture = textureValues.number(*cornerTextures[c], &lastTexture[point]);
                Float3 value{};
                if (!savedValues.find(l, point, p, &value)) {
                    if (!haveFace) {
                        newellNormal(layer, polygon, &face);
                        haveFace = true;
                    }
                    value = {float(face.x), float(face.y), float(face.z)};
                }
                refs.normal = normalValues.number(value, &lastNormal[point]);
                corners.push_back(refs);
            }
        }
    }

    // What the file held beyond the faces: its spare values after the
    // faces' own, and the coordinates its kept `l` lines name.
    for (const Float3& value : memory.spareTextures) textureValues.number(value);
    for (const Float3& value : memory.spareNormals) normalValues.number(value);
    for (const KeptObjLine& line : memory.keptLines) {
        if (pointsMoved && !line.references.empty()) ++numbers.keptLeftOut;
        else
            for (const ObjLineReference& reference : line.references)
                if (reference.textured) numbers.lineTextures.push_back(textureValues.number(reference.texture));
    }

    // Only the values and the corners' numbers are written from here on;
    // the lookup tables go before the text is built, which is when the
    // run's memory peaks.
    textureValues.dropLookups();
    normalValues.dropLookups();
    return numbers;
}

}  // namespace modeler
