// Which of an object's vertex maps a glTF file carries, as which vertex
// attribute: every UV map as TEXCOORD_n (the one the first surface's colour
// image lays it by first, else the one OBJ and LWO writers take, then the
// rest in the object's order), every RGB and RGBA colour map as COLOR_n, every
// weight map as the application-specific `_WEIGHT_<NAME>` (the name in
// capitals, letters and digits, made unique), every morph (MORF: offsets;
// SPOT: the points' places) as a morph target of the meshes it moves, named
// in the mesh's extras.targetNames. What is left (further normal maps,
// selection sets, maps of other types) glTF has no place for, and the save
// names it.
#pragma once

#include <string>
#include <vector>

#include "modeler/object/object.h"

namespace modeler {

struct MapAttribute {
    enum Kind { TexCoord, Color, Weight, Morph, MorphPosition };
    const VertexMap* map = nullptr;
    const VertexMap* alpha = nullptr;  // the alpha of a colour of four values
    Kind kind = TexCoord;
    std::string semantic;  // "TEXCOORD_0", "COLOR_1", "_WEIGHT_BONE"
    int components = 2;    // what the accessor holds per vertex
    int set = 0;           // n of TEXCOORD_n and COLOR_n
};

// The attributes, and the colour maps of four values the object's format
// record keeps as bytes (LWO's RGBA: COLOR_n of four values), decoded for them.
struct GltfMapSet {
    std::vector<FormatMemory::FourValueColour> fourValueColours;
    std::vector<MapAttribute> attributes;
};
GltfMapSet gltfMapAttributes(const Object& object);

// The TEXCOORD set whose coordinates lay `image` on its faces, or -1 when
// the object has no such map.
int gltfTexCoordOf(const std::vector<MapAttribute>& attributes, const Object& object, const SurfaceImage& image);

}  // namespace modeler
