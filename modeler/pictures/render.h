// Shaded pictures of an object's foreground polygons, as a host viewport
// shows them, so that a user (and a test) can see what the vertex normals do.
//
// - Projection: orthographic, along the view's direction, framing the
//   points of the foreground polygons (of every type) with a margin. Axes are right-handed with +Y
//   up; "front" looks from +Z towards -Z, "right" from +X, "top" from +Y
//   (with -Z up in the picture); "isometric" looks from (+1, +1, +1).
// - Shading: per pixel, the normal interpolated across each triangle from its
//   corners' normals (one normal map's values, shading_normals.h) and normalised; a key light from the
//   upper left, a weaker fill from the lower right and a little specular on
//   the key, all fixed relative to the viewer, so flat faces are one colour
//   and seams show as edges. A face turned away from the viewer is drawn
//   with its normals flipped and at half brightness. Lights and colours are
//   constants of render.cpp.
// - Polygons that are not faces ('FACE'), have fewer than three points or no
//   face normal are left out. Concave faces are cut by ear clipping.
// - A depth buffer keeps the nearest surface; of two at the same depth the
//   one drawn first (layer, then polygon order) stays.
// - No threads and no randomness: the same object and options give the same
//   pixels every time.
#pragma once

#include <cstdint>
#include <string>

#include "modeler/object/object.h"
#include "modeler/pictures/raster.h"

namespace modeler {

enum class RenderView { Isometric, Front, Back, Left, Right, Top, Bottom };

enum class RenderNormals {
    FaceNormals,  // every corner gets its polygon's face normal
    NormalMap     // the chosen normal map (renderNormalMap), else the face normal
};

struct RenderOptions {
    RenderView view = RenderView::Isometric;
    int32_t width = 640;  // of one picture; side by side makes two
    int32_t height = 480;
    // Face normals on the left, the chosen normal map on the right, each under a
    // label strip of kRenderLabelHeight pixels: (2 * width) by
    // (kRenderLabelHeight + height) in all.
    bool sideBySide = false;
    RenderNormals normals = RenderNormals::NormalMap;  // when not side by side
    // The 'NORM' vertex map to shade with; "" picks one (renderNormalMap).
    std::string normalMap;
};

constexpr int32_t kRenderLabelHeight = 20;
constexpr uint32_t kRenderBackground = 0x5A5C60;
constexpr const char* kRenderFaceLabel = "face normals";

// The normal map a picture shades with: the 'NORM' map named `requested`, or
// for "" "QX_VNormals" when the object has it with values, else its first
// 'NORM' map with values (so a file read with normals, such as an OBJ file's
// "OBJ Normals", shades as it was saved), else none (null: face normals). False, with a reason naming
// the maps there are, when a requested map is missing.
bool renderNormalMap(const Object& object, const std::string& requested, const VertexMap** map, std::string* error);

// The label of a picture shaded with `map`: "normal map NAME", or
// "face normals" for none.
std::string renderNormalsLabel(const VertexMap* map);

// Draws the object. False, with a reason and the raster left empty, when the
// foreground layers hold no face to draw, the size is not usable or the
// requested normal map is missing.
bool renderObject(const Object& object, const RenderOptions& options, Raster* picture, std::string* error);

// Number of faces renderObject would draw.
size_t drawableFaceCount(const Object& object);

// "isometric", "front", "back", "left", "right", "top", "bottom".
bool renderViewFromName(const std::string& name, RenderView* view);
const char* renderViewName(RenderView view);
// "WIDTHxHEIGHT", each 1 to kMaxRasterSide.
bool renderSizeFromText(const std::string& text, int32_t* width, int32_t* height);

}  // namespace modeler
