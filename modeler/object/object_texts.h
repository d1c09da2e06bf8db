// The texts an object holds (names, tag texts), each with the words that name
// its element in a message, so that a writer can say which element holds a
// value its format cannot store before it writes a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modeler/object/object.h"

namespace modeler {

enum class TextKind { ObjectName, SurfaceName, SurfaceNormalMap, LayerName, PolygonSurface, PolygonTag, MapName };

// Where a text stands; numbers count from 0 and are shown counting from 1.
struct TextPlace {
    TextKind kind = TextKind::ObjectName;
    size_t layer = 0;
    size_t index = 0;      // surface, polygon or map
    uint32_t tagType = 0;  // of a polygon tag
};

// "FACE" from kTypeFACE; and back, nothing unless exactly four characters.
std::string typeText(uint32_t type);
std::optional<uint32_t> typeFromText(const std::string& text);

// "surface 2's name", "polygon 4 of layer 1's PART tag", "the object's name".
std::string placeText(const TextPlace& place);

// Calls visit(place, text) for every text of the object, in the order above,
// until it gives false; false then.
template <class Visit>
bool everyText(const Object& object, Visit visit) {
    if (!visit(TextPlace{TextKind::ObjectName}, object.name)) return false;
    for (size_t s = 0; s < object.surfaces.size(); ++s) {
        if (!visit(TextPlace{TextKind::SurfaceName, 0, s}, object.surfaces[s].name)) return false;
        if (object.surfaces[s].normalMap &&
            !visit(TextPlace{TextKind::SurfaceNormalMap, 0, s}, *object.surfaces[s].normalMap))
            return false;
    }
    for (size_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        if (!visit(TextPlace{TextKind::LayerName, l}, layer.name)) return false;
        for (size_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (!visit(TextPlace{TextKind::PolygonSurface, l, p}, polygon.surface)) return false;
            for (const auto& [type, text] : polygon.tags)
                if (!visit(TextPlace{TextKind::PolygonTag, l, p, type}, text)) return false;
        }
    }
    for (size_t m = 0; m < object.vertexMaps.size(); ++m)
        if (!visit(TextPlace{TextKind::MapName, 0, m}, object.vertexMaps[m].name)) return false;
    return true;
}

// The offset of the first byte that does not belong to well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included), or npos.
size_t firstNonUtf8Byte(std::string_view text);

// "holds the byte 0xE9 at byte 3, which is not UTF-8", "" for UTF-8 text.
std::string utf8Problem(std::string_view text);

}  // namespace modeler
