// Reading back the glTF files the writer makes (.gltf with an embedded
// buffer, or .glb), as far as the tests need: per primitive its material's
// name and its vertices and triangles.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qxtest {

struct GltfPrimitive {
    std::string material;
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;  // empty without TEXCOORD_0
    std::vector<uint32_t> indices;
};

struct GltfFile {
    std::vector<GltfPrimitive> primitives;
};

// False, with the reason, when the bytes are not a file of that form.
bool readGltf(const std::string& bytes, GltfFile* file, std::string* error);

}  // namespace qxtest
