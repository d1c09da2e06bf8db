// Reading back the glTF files the writer makes (.gltf with an embedded
// buffer, or .glb), as far as the tests need: per primitive its material's
// name and its vertices, triangles and attributes, and the document.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qxtest {

struct GltfPrimitive {
    std::string material;
    std::vector<std::array<float, 3>> positions, normals;
    std::vector<std::array<float, 2>> uvs;  // empty without TEXCOORD_0
    std::vector<uint32_t> indices;
    size_t mesh = 0;
    // Every float attribute by its name, the values of all vertices in a row.
    std::map<std::string, std::vector<float>> attributes;
    std::vector<std::map<std::string, std::vector<float>>> targets;  // morph targets, likewise
};

struct GltfFile {
    std::vector<GltfPrimitive> primitives;  // of every mesh, in order
    nlohmann::json document;
};

// False, with the reason, when the bytes are not a file of that form.
bool readGltf(const std::string& bytes, GltfFile* file, std::string* error);

}  // namespace qxtest
