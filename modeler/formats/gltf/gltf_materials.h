// The materials of a glTF file, one per surface its faces use, in the order
// of first use: PBR metallic-roughness as materials.h maps a surface's
// material, with the colour image as baseColorTexture on its TEXCOORD set
// (gltf_maps.h). A .glb embeds each image's bytes in its buffer; a .gltf
// names the image by a URI relative to the file written. Only PNG and JPEG
// images are taken (the kinds glTF holds, known by their bytes); an image
// that cannot be read or is of another kind is left out with a warning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "modeler/formats/gltf/gltf_maps.h"
#include "modeler/object/name_index.h"
#include "modeler/object/object.h"

namespace modeler {

class GltfMaterials {
public:
    // `outputPath`: the file written ("" for standard output, whose URIs are
    // taken from the working folder).
    GltfMaterials(const Object& object, const std::vector<MapAttribute>& attributes, bool binary,
                  const std::string& outputPath);

    // The material of the surface's faces, made on first use.
    uint32_t of(const std::string& surface);
    // The TEXCOORD set the material's texture uses, or -1 without one.
    int texCoordOf(uint32_t material) const { return texCoords_[material]; }

    // Puts "materials", "textures", "images" and "samplers" into the
    // document; `addView` stores an embedded image's bytes as a buffer view
    // and gives its index.
    // The materials move into the document: call it once, last.
    void write(nlohmann::json* document, const std::function<size_t(const std::string&)>& addView);

    // "texture \"wood.tga\" of surface \"Floor\" left out: ..." for each image not taken.
    const std::vector<std::string>& problems() const { return problems_; }

private:
    int imageOf(const SurfaceImage& image, const std::string& surface);

    const Object& object_;
    const ObjectNames names_;
    const std::vector<MapAttribute>& attributes_;
    bool binary_;
    std::string outputPath_;
    std::unordered_map<std::string, uint32_t> bySurface_;
    nlohmann::json materials_ = nlohmann::json::array();
    std::vector<int> texCoords_;
    struct Image {
        std::string resolved, mime, bytes, uri;
    };
    std::vector<Image> images_;
    std::unordered_map<std::string, int> imageByPath_;  // -1: refused
    std::vector<std::string> problems_;
};

}  // namespace modeler
