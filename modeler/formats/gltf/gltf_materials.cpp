/*
 * Builds glTF material entries as surfaces are asked for, then hands them to the document together
 * with their images, textures and sampler. A surface's first request makes its entry and may load
 * its colour image; later requests are answered from the tables by surface name and image path. A
 * texture that cannot be used leaves a line in the problems, and the material is still made
 * without it. The object and the attribute list are held by reference and must outlive this class.
 */
#include "modeler/formats/gltf/gltf_materials.h"

#include <cerrno>
#include <cstdio>

#include "modeler/formats/common/materials.h"
#include "modeler/object/shared_names.h"
#include "modeler/saving/atomic_file.h"

namespace modeler {

using nlohmann::json;

namespace {

// The kind of image the bytes hold, by their first bytes; "" for neither kind glTF holds.
const char* imageMime(const std::string& bytes) {
    // Fewer than eight bytes simply compare unequal here, while the JPEG test indexes the bytes
    // and so checks the size first.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "image/png";
    if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF)
        return "image/jpeg";
    return "";
}

// Appends to `bytes`, which may hold part of the file when a read fails midway.
bool readBinaryFile(const std::string& path, std::string* bytes, std::string* reason) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *reason = systemReason(errno);
        return false;
    }
    char block[1 << 16];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes->append(block, got);
    // fread gives 0 at the end of the file and on an error alike; only ferror tells them apart.
    bool failed = std::ferror(file) != 0;
    // Taken before fclose, which may change errno.
    if (failed) *reason = systemReason(errno);
    std::fclose(file);
    return !failed;
}

// A relative path as a URI reference: every byte but the unreserved ones
// and the slash percent-encoded.
std::string uriOf(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri;
    // Unsigned, so that a byte above 0x7F shifts to a table place from 8 to 15, not a negative
    // one. A space (0x20) becomes "%20".
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) uri += char(c);
        else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

json numbers(const double* values, size_t count) {
    json list = json::array();
    for (size_t k = 0; k < count; ++k) list.push_back(values[k]);
    return list;
}

}  // namespace

GltfMaterials::GltfMaterials(const Object& object, const std::vector<MapAttribute>& attributes, bool binary,
                             const std::string& outputPath)
    : object_(object), names_(object), attributes_(attributes), binary_(binary), outputPath_(outputPath) {}

int GltfMaterials::imageOf(const SurfaceImage& image, const std::string& surface) {
    const std::string& path = image.resolved.empty() ? image.path : image.resolved;
    // Refusals are remembered as well, so a bad file shared by several surfaces is read and
    // reported once, under the first surface's name.
    if (auto known = imageByPath_.find(path); known != imageByPath_.end()) return known->second;
    std::string bytes, reason;
    int index = -1;
    if (!readBinaryFile(path, &bytes, &reason))
        problems_.push_back("texture \"" + image.path + "\" of surface \"" + surface + "\" left out: it cannot be read (" +
                            reason + ")");
    else if (const char* mime = imageMime(bytes); !*mime)
        problems_.push_back("texture \"" + image.path + "\" of surface \"" + surface +
                            "\" left out: it is neither PNG nor JPEG, the images glTF holds");
    else {
        Image taken{path, mime, {}, {}};
        // A .gltf needs the bytes only to tell the image's kind; they are dropped and the URI
        // kept.
        if (binary_) taken.bytes = std::move(bytes);
        else taken.uri = uriOf(pathRelativeToFile(path, outputPath_));
        index = int(images_.size());
        images_.push_back(std::move(taken));
    }
    imageByPath_.emplace(path, index);
    return index;
}

uint32_t GltfMaterials::of(const std::string& surfaceName) {
    if (auto known = bySurface_.find(surfaceName); known != bySurface_.end()) return known->second;
    // The index is the place the entry will take, so each new material must add exactly one
    // element to both materials_ and texCoords_, as the end of this method does.
    const uint32_t index = uint32_t(materials_.size());
    bySurface_.emplace(surfaceName, index);
    // The host's default surface has no name of its own; it shows it as OBJ does.
    const std::string name = surfaceName.empty() ? std::string(kObjDefaultSurface) : surfaceName;
    // Looked up by the name as given, not the display name; a surface the object lacks gets a
    // default material.
    const Surface* surface = names_.surface(surfaceName);
    static const Material kNone;
    const Material& material = surface ? surface->material : kNone;
    const GltfLook look = gltfLook(material);
    // metallicFactor is written out because glTF takes 1, full metal, when it is absent.
    json pbr = {{"baseColorFactor", numbers(look.baseColor.data(), 4)},
                {"metallicFactor", 0.0},
                {"roughnessFactor", look.roughness}};
    int texCoord = -1;
    if (material.colorImage) {
        int set = gltfTexCoordOf(attributes_, object_, *material.colorImage);
        // The file is read only when there are coordinates for it, so no unused image gets into
        // the output. When imageOf refuses one, it has already noted why.
        int image = set < 0 ? -1 : imageOf(*material.colorImage, name);
        if (set < 0)
            problems_.push_back("texture \"" + material.colorImage->path + "\" of surface \"" + name +
                                "\" left out: the object has no texture coordinates to lay it on");
        if (image >= 0) {
            // One texture per image, numbered as the images are.
            pbr["baseColorTexture"] = {{"index", image}};
            // Set 0 is glTF's default and needs no entry.
            if (set > 0) pbr["baseColorTexture"]["texCoord"] = set;
            // Set only for an image that was taken; otherwise texCoordOf answers -1 even if the
            // object has UV maps.
            texCoord = set;
        }
    }
    json entry = {{"name", name}};
    entry["pbrMetallicRoughness"] = std::move(pbr);
    // Black emission and opaque alpha are glTF's defaults, so both are written only when they
    // differ.
    if (look.emissive != std::array<double, 3>{0, 0, 0}) entry["emissiveFactor"] = numbers(look.emissive.data(), 3);
    if (look.blend) entry["alphaMode"] = "BLEND";
    materials_.push_back(std::move(entry));
    texCoords_.push_back(texCoord);
    return index;
}

void GltfMaterials::write(json* document, const std::function<size_t(const std::string&)>& addView) {
    if (materials_.empty()) return;
    (*document)["materials"] = std::move(materials_);
    // glTF does not allow empty arrays, so without images the textures and samplers are left out
    // too.
    if (images_.empty()) return;
    json images = json::array(), textures = json::array();
    for (size_t i = 0; i < images_.size(); ++i) {
        const Image& image = images_[i];
        json entry = {{"mimeType", image.mime}};
        if (binary_) entry["bufferView"] = addView(image.bytes);
        else entry["uri"] = image.uri;
        images.push_back(std::move(entry));
        // Texture i must show image i, since the materials already hold image numbers as their
        // texture indices.
        textures.push_back({{"source", i}, {"sampler", 0}});
    }
    (*document)["images"] = images;
    (*document)["textures"] = textures;
    // Repeat in both directions, as LWO's WRAP and MTL's default do.
    (*document)["samplers"] = json::array({{{"wrapS", 10497}, {"wrapT", 10497}}});
}

}  // namespace modeler
