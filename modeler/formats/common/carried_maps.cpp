/*
 * Picks the one texture map that a limited format writes, and reports what a save took and left
 * out. textureMapToWrite makes the choice; noteCarriedMaps asks it again and compares the answer
 * with the maps its caller says were carried, so both must see the same object.
 */
#include "modeler/formats/common/carried_maps.h"

#include <algorithm>

#include "modeler/object/object_texts.h"
#include "modeler/object/shared_names.h"

namespace modeler {

namespace {

bool isUvMap(const VertexMap& map) { return map.type == kTypeTXUV && (map.dimension == 2 || map.dimension == 3); }

std::string mapText(const VertexMap& map) {
    std::string type = typeText(map.type);
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return type + " map \"" + map.name + "\"";
}

}  // namespace

const VertexMap* textureMapToWrite(const Object& object) {
    if (const VertexMap* own = object.findVertexMap(kTypeTXUV, kObjTextureMap)) return own;
    // The coordinates a surface's image is laid by, so that it still fits.
    for (const Surface& surface : object.surfaces)
        if (const std::optional<SurfaceImage>& image = surface.material.colorImage; image && !image->uvMap.empty())
            if (const VertexMap* map = object.findVertexMap(kTypeTXUV, image->uvMap); map && isUvMap(*map)) return map;
    for (const VertexMap& map : object.vertexMaps)
        if (isUvMap(map)) return &map;
    return nullptr;
}

// Maps are matched by address, so carried must point into object.vertexMaps; a copy of a map would
// count as left out.
void noteCarriedMaps(const Object& object, const ObjectFileOptions& options, const char* format,
                     const std::vector<const VertexMap*>& carried, bool fourValueColoursCarried) {
    const VertexMap* texture = textureMapToWrite(object);
    size_t uvMaps = size_t(std::count_if(object.vertexMaps.begin(), object.vertexMaps.end(), isUvMap));
    size_t uvCarried = size_t(std::count_if(carried.begin(), carried.end(), [](const VertexMap* map) {
        return map && isUvMap(*map);
    }));
    // The note needs a real choice: with 3 texture maps and only the chosen one carried it is
    // added, with all 3 carried it is not, nor when the chosen map itself was not taken.
    if (texture && uvMaps > 1 && uvCarried < uvMaps && std::find(carried.begin(), carried.end(), texture) != carried.end())
        addFileNote(options, false,
                    std::string(format) + ": the texture coordinates are those of " + mapText(*texture) + ", of " +
                        std::to_string(uvMaps) + " texture maps");
    std::string leftOut;
    for (const VertexMap& map : object.vertexMaps)
        if (std::find(carried.begin(), carried.end(), &map) == carried.end())
            leftOut += (leftOut.empty() ? "" : ", ") + mapText(map);
    if (object.formatMemory)
        for (const std::string& kept : object.formatMemory->valuesOnlyItsFormatHolds(fourValueColoursCarried))
            leftOut += (leftOut.empty() ? "" : ", ") + kept;
    // Both kinds of loss share one warning, while the texture choice above is information only.
    if (!leftOut.empty())
        addFileNote(options, true, std::string(format) + " leaves out what it cannot hold: " + leftOut);
}

}  // namespace modeler
