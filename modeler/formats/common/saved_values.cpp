/*
 * Looks for NaN or infinity among the texture coordinates and normals about to be saved, in two
 * passes. The first scans the stored maps whole, and when they hold only finite numbers the work
 * ends there. Otherwise the second walks layers, polygons and corners, takes each corner's values
 * from faceCornerValues and savedNormals, and stops at the first bad one. A bad entry in a map is
 * thus a hint, not yet a finding.
 */
#include "modeler/formats/common/saved_values.h"

#include <cmath>

#include "host/lw_types.h"
#include "modeler/formats/common/carried_maps.h"
#include "modeler/object/corner_values.h"
#include "modeler/object/shading_normals.h"
#include "modeler/object/shared_names.h"

namespace modeler {

std::string nonFiniteSavedValue(const Object& object, bool normalsToo) {
    auto finite = [](const Float3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); };
    auto allFinite = [&](const VertexMap* map) {
        if (!map) return true;
        for (const auto& entry : map->pointValues)
            if (!finite(entry.second)) return false;
        for (const auto& entry : map->cornerValues)
            if (!finite(entry.second)) return false;
        return true;
    };
    const VertexMap* textures = textureMapToWrite(object);
    bool texturesFinite = allFinite(textures);
    // With normalsToo false this stays true, so neither pass looks at normals.
    bool normalsFinite = !normalsToo || (allFinite(object.findVertexMap(kTypeNORM, kShadeloomNormalMap)) &&
                                         allFinite(object.findVertexMap(kTypeNORM, kObjNormalMap)));
    if (texturesFinite && normalsFinite) return "";
    // Rare: only now look at what the writers would take for each corner.
    const SavedNormals normals = savedNormals(object);
    std::vector<const Float3*> cornerTextures;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            auto corner = [&](uint32_t point) {
                return "polygon " + std::to_string(p + 1) + " of layer " + std::to_string(l + 1) + " at point " +
                       std::to_string(point + 1);
            };
            if (!texturesFinite) {
                // Entry c has to belong to polygon.points[c], because the message names the point
                // by that index.
                faceCornerValues(textures, l, p, polygon, &cornerTextures);
                for (size_t c = 0; c < cornerTextures.size(); ++c)
                        if (!finite(*cornerTextures[c]))
                            return "the texture coordinate of " + corner(polygon.points[c]) + " is not a finite number";
            }
            if (!normalsFinite)
                for (uint32_t point : polygon.points) {
                    Float3 value{};
                    // A corner for which no normal is found is passed over.
                    if (normals.find(l, point, p, &value) && !finite(value))
                        return "the normal of " + corner(point) + " is not a finite number";
                }
        }
    }
    // Reached when the bad numbers sit in entries that no checked face uses, such as those of a
    // two-point polygon.
    return "";
}

}  // namespace modeler
