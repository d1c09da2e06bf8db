/*
 * Decides which vertex maps become glTF vertex attributes and under which numbers, and tells which
 * TEXCOORD set a surface's colour image uses. Both questions go through imageMap, so the set a
 * material names is one the attribute list holds. The attributes only point at maps, in the object
 * or in the returned set's own list of decoded colours, so the object must stay alive and its maps
 * in place while the attributes are used.
 */
#include "modeler/formats/gltf/gltf_maps.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/object/shared_names.h"

namespace modeler {

namespace {

constexpr uint32_t kTypeRGB = makeTypeId('R', 'G', 'B', ' ');
constexpr uint32_t kTypeWGHT = makeTypeId('W', 'G', 'H', 'T');
constexpr uint32_t kTypeMORF = makeTypeId('M', 'O', 'R', 'F');
constexpr uint32_t kTypeSPOT = makeTypeId('S', 'P', 'O', 'T');

// A map of three values passes too, though its attribute is declared with two components.
bool isUvMap(const VertexMap& map) { return map.type == kTypeTXUV && (map.dimension == 2 || map.dimension == 3); }

// The UV map an image names, or the one the writers take when it names none.
const VertexMap* imageMap(const Object& object, const SurfaceImage& image) {
    // A name that finds no usable UV map is no error: it falls through to the same default as no
    // name.
    if (!image.uvMap.empty()) {
        const VertexMap* named = object.findVertexMap(kTypeTXUV, image.uvMap);
        if (named && isUvMap(*named)) return named;
    }
    return textureMapToWrite(object);
}

// "Arm L" gives "_WEIGHT_ARM_L"; a later "arm-l" comes to the same text and gets
// "_WEIGHT_ARM_L_2".
std::string weightSemantic(const std::string& name, std::set<std::string>* taken) {
    std::string base = "_WEIGHT_";
    for (unsigned char c : name) base += std::isalnum(c) ? char(std::toupper(c)) : '_';
    std::string semantic = base;
    for (int n = 2; !taken->insert(semantic).second; ++n) semantic = base + "_" + std::to_string(n);
    return semantic;
}

}  // namespace

GltfMapSet gltfMapAttributes(const Object& object) {
    GltfMapSet set;
    if (object.formatMemory) set.fourValueColours = object.formatMemory->fourValueColours(object);
    std::vector<const VertexMap*> uvMaps;
    // The order of the calls below sets the numbers; a map added before keeps its first place, and
    // null is skipped.
    auto addUv = [&](const VertexMap* map) {
        if (map && std::find(uvMaps.begin(), uvMaps.end(), map) == uvMaps.end()) uvMaps.push_back(map);
    };
    for (const Surface& surface : object.surfaces)
        if (surface.material.colorImage) addUv(imageMap(object, *surface.material.colorImage));
    addUv(textureMapToWrite(object));
    for (const VertexMap& map : object.vertexMaps)
        if (isUvMap(map)) addUv(&map);

    std::vector<MapAttribute>& attributes = set.attributes;
    for (const VertexMap* map : uvMaps) {
        // The list's size serves as the set number only because UV maps go in before all other
        // kinds.
        int n = int(attributes.size());
        attributes.push_back({map, nullptr, MapAttribute::TexCoord, "TEXCOORD_" + std::to_string(n), 2, n});
    }
    int colours = 0;
    std::set<std::string> taken;
    for (const VertexMap& map : object.vertexMaps) {
        if (map.type == kTypeRGB && map.dimension == 3) {
            attributes.push_back({&map, nullptr, MapAttribute::Color, "COLOR_" + std::to_string(colours), 3, colours});
            ++colours;
        }
        else if (map.type == kTypeWGHT && map.dimension == 1)
            attributes.push_back({&map, nullptr, MapAttribute::Weight, weightSemantic(map.name, &taken), 1, 0});
        else if ((map.type == kTypeMORF || map.type == kTypeSPOT) && map.dimension == 3)
            attributes.push_back({&map, nullptr, map.type == kTypeMORF ? MapAttribute::Morph : MapAttribute::MorphPosition,
                                  "POSITION", 3, 0});
    }
    // Numbering goes on after the RGB maps: with two of those, the first colour here is COLOR_2.
    for (const FormatMemory::FourValueColour& colour : set.fourValueColours) {
        attributes.push_back(
            {&colour.colour, &colour.alpha, MapAttribute::Color, "COLOR_" + std::to_string(colours), 4, colours});
        ++colours;
    }
    // The return moves or elides the vectors, so pointers into fourValueColours hold; a copy of
    // the set would still point into the original.
    return set;
}

int gltfTexCoordOf(const std::vector<MapAttribute>& attributes, const Object& object, const SurfaceImage& image) {
    const VertexMap* map = imageMap(object, image);
    for (const MapAttribute& attribute : attributes)
        if (attribute.kind == MapAttribute::TexCoord && attribute.map == map) return attribute.set;
    return -1;
}

}  // namespace modeler
