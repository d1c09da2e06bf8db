// glTF 2.0 files of an object, for real-time engines and viewers: the faces
// of every layer as triangles, with the per-corner normals the OBJ writer
// saves and the texture coordinates.
//
// - One mesh with one triangle primitive per surface (in the order the
//   surfaces first appear among the faces), each with a material named after
//   its surface.
// - A corner's normal: "QX_VNormals" for the corner, else for its point, else
//   "OBJ Normals", else the face normal (shading_normals.h, SavedNormals).
//   glTF wants unit normals, so a value off unit length by more than a float's
//   rounding is normalised, and one without a usable length (zero, not finite)
//   gives way to the face normal.
// - Texture coordinates: the "OBJ Texture" values (the corner's own, else its
//   point's) of faces whose every corner has one, with v turned over (glTF counts v from the top of the image);
//   other faces of a textured primitive get (0, 0).
// - Faces are cut into triangles as the renderer cuts them (triangulate.h),
//   so a picture shows the saved triangles. Corners of one point share a
//   vertex exactly when their normals and texture coordinates have the same
//   bits; elsewhere the point is split.
// - Polygons that are not faces of three or more points, faces without area
//   (no face normal) and faces with a point beyond the range of a float are
//   left out and counted.
// - Positions, normals and coordinates are floats, indices 32-bit. The .gltf
//   form embeds its buffer as a base64 data URI, so it is one file like .glb.
// No conversion of axes: points are written as the object holds them, as the
// OBJ writer does.
#pragma once

#include <cstddef>
#include <string>

#include "modeler/formats/common/file_format.h"
#include "modeler/object/object.h"

namespace modeler {

struct GltfLeftOut {
    size_t notFaces = 0;      // polygons other than faces of three or more points
    size_t withoutArea = 0;   // faces that have no face normal
    size_t beyondFloats = 0;  // faces with a point too far out for a float
};

// The file's bytes: a .glb when `binary`, else .gltf JSON text. False, with a
// reason, only when the object is too large for 32-bit glTF offsets.
bool gltfBytes(const Object& object, bool binary, std::string* bytes, GltfLeftOut* leftOut, std::string* error);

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
