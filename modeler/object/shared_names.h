// Names every file format (and the pictures) use alike: the vertex maps an
// object brings from its file or the plug-in writes into it, and the name
// OBJ and glTF give a surface that has none.
#pragma once

#include <cstdint>

#include "host/lw_types.h"

namespace modeler {

constexpr uint32_t kTypeTXUV = makeTypeId('T', 'X', 'U', 'V');
// The normals the plug-in writes.
constexpr const char* kShadeloomNormalMap = "QX_VNormals";
// The texture coordinates and normals of an OBJ file's `vt` and `vn` lines;
// the other formats read theirs into the same maps and write them from there.
constexpr const char* kObjTextureMap = "OBJ Texture";
constexpr const char* kObjNormalMap = "OBJ Normals";
// The surface of faces no `usemtl` (or glTF material) names.
constexpr const char* kObjDefaultSurface = "Default";

}  // namespace modeler
