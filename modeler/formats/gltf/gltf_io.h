// glTF 2.0 files of an object, for real-time engines and viewers: the faces
// of every layer as triangles, with the per-corner normals the OBJ writer
// saves, every map glTF has an attribute for, and the surfaces' materials.
//
// - A node per layer that has faces (named after the layer, else "Layer N"
//   with N its number from 1; a single unnamed layer is named after the
//   object), under the node of its parent layer (LAYR's parent; parents
//   without faces get a node without a mesh), with the pivot as its
//   translation (relative to its parent's) and its points stored relative
//   to the pivot, so that every point stays at its place in the scene.
// - Each layer's mesh has one triangle primitive per surface (in the order
//   the surfaces first appear among its faces); a material per surface
//   (gltf_materials.h), shared by the layers.
// - A corner's normal: "QX_VNormals" for the corner, else for its point, else
//   "OBJ Normals", else the face normal (shading_normals.h, SavedNormals).
//   glTF wants unit normals, so a value off unit length by more than a float's
//   rounding is normalised, and one without a usable length (zero, not finite)
//   gives way to the face normal.
// - Map attributes (gltf_maps.h): texture coordinates the corner's own, else
//   its point's, of faces whose every corner has some, with v turned over
//   (glTF counts v from the top of the image); other faces of the primitive
//   get (0, 0). Colours and weights the corner's, else its point's, else
//   white and 0.
// - Faces are cut into triangles as the renderer cuts them (triangulate.h),
//   so a picture shows the saved triangles. Corners of one point share a
//   vertex exactly when their normals and map values have the same bits;
//   elsewhere the point is split.
// - Polygons that are not faces of three or more points, faces without area
//   (no face normal) and faces with a point beyond the range of a float are
//   left out and counted.
// - Positions, normals and values are floats, indices 32-bit. The .gltf
//   form embeds its buffer as a base64 data URI; its images stay files of
//   their own, named relative to it. A .glb holds everything.
// No conversion of axes: points are written as the object holds them, as the
// OBJ writer does.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "modeler/formats/common/file_format.h"
#include "modeler/object/object.h"

namespace modeler {

struct GltfLeftOut {
    size_t notFaces = 0;      // polygons other than faces of three or more points
    size_t withoutArea = 0;   // faces that have no face normal
    size_t beyondFloats = 0;  // faces with a point too far out for a float
    std::vector<std::string> images;  // textures not taken, and why
};

// The file's bytes: a .glb when `binary`, else .gltf JSON text. False, with a
// reason, only when the object is too large for 32-bit glTF offsets.
// Images are named relative to `outputPath` in a .gltf (the working folder
// when empty).
bool gltfBytes(const Object& object, bool binary, std::string* bytes, GltfLeftOut* leftOut, std::string* error,
               const std::string& outputPath = {});

// "2 polygons that are not faces left out", "" when nothing was.
std::string gltfLeftOutText(const GltfLeftOut& leftOut);

// False, naming the element, for what glTF cannot store: names that are not
// UTF-8, texture coordinates that are not finite. The savers ask first.
bool checkGltf(const Object& object, const ObjectFileOptions& options, std::string* error);

// Savers of the format table; a warning among the file notes names what was
// left out.
bool saveGltf(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error);
bool saveGlb(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error);

}  // namespace modeler
