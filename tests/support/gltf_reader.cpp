/*
 * Splits a glTF file into its JSON text and one binary buffer, then copies the accessors of each
 * mesh primitive out of that buffer into plain vectors. The buffer comes from the second chunk of
 * a .glb or from a base64 data URI, and must be settled before the first accessor is read. A
 * failed accessor read stops the whole walk, leaving the primitives finished so far in the result.
 */
#include "support/gltf_reader.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace qxtest {

namespace {

using nlohmann::json;

// Little-endian: the loop starts at the highest byte and shifts it up. The bytes 67 6C 54 46 give
// 0x46546C67, the "glTF" magic tested below. The caller makes sure that four bytes are there.
uint32_t wordAt(const std::string& bytes, size_t at) {
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = (word << 8) | uint8_t(bytes[at + size_t(i)]);
    return word;
}

// Collects 6 bits per digit and emits a byte once 8 are waiting. For "TQ==", T (19) and Q (16)
// make 12 bits; the top 8 give 0x4D, 'M', and the last 4 are dropped as padding.
std::string fromBase64(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // strchr also finds the terminating zero, so a zero byte in the text would count as digit
        // 64 without this test.
        const char* at = c ? std::strchr(digits, c) : nullptr;
        if (!at) continue;  // '=' and anything else
        bits = (bits << 6) | uint32_t(at - digits);
        if ((count += 6) >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Takes components as 4 bytes wide and elements as tightly packed. T may be one component or a
// whole element: 4 elements of 3 components are 48 bytes, read as 4 float triples or as 12 floats.
template <typename T>
bool readAccessor(const json& document, const std::string& buffer, size_t index, size_t components,
                  std::vector<T>* values, std::string* error) {
    const json& accessor = document["accessors"].at(index);
    const json& view = document["bufferViews"].at(accessor["bufferView"].get<size_t>());
    size_t count = accessor["count"].get<size_t>();
    size_t offset = view.value("byteOffset", size_t(0)) + accessor.value("byteOffset", size_t(0));
    size_t length = count * components * 4;
    if (offset + length > buffer.size() || length > view["byteLength"].get<size_t>()) {
        *error = "accessor " + std::to_string(index) + " reaches beyond its buffer";
        return false;
    }
    values->resize(length / sizeof(T));
    std::memcpy(values->data(), buffer.data() + offset, length);
    return true;
}

}  // namespace

bool readGltf(const std::string& bytes, GltfFile* file, std::string* error) {
    std::string text, buffer;
    // A .glb has a 12-byte header, then the JSON chunk's length at 12, its type at 16 and its text
    // from 20.
    if (bytes.size() >= 20 && wordAt(bytes, 0) == 0x46546C67) {
        size_t jsonLength = wordAt(bytes, 12);
        text = bytes.substr(20, jsonLength);
        size_t bin = 20 + jsonLength;
        if (bin + 8 <= bytes.size()) buffer = bytes.substr(bin + 8, wordAt(bytes, bin));
    } else {
        text = bytes;
    }
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded()) {
        *error = "not JSON";
        return false;
    }
    if (document.contains("buffers")) {
        const json& entry = document["buffers"][0];
        // Without a uri the buffer stays the one taken from the .glb's second chunk.
        if (entry.contains("uri")) {
            std::string uri = entry["uri"].get<std::string>();
            size_t comma = uri.find(',');
            if (uri.rfind("data:", 0) != 0 || comma == std::string::npos) {
                *error = "the buffer is not embedded";
                return false;
            }
            buffer = fromBase64(uri.substr(comma + 1));
        }
    }
    file->primitives.clear();
    file->document = document;
    if (!document.contains("meshes")) return true;
    for (size_t mesh = 0; mesh < document["meshes"].size(); ++mesh)
    for (const json& primitive : document["meshes"][mesh]["primitives"]) {
        GltfPrimitive read;
        read.mesh = mesh;
        read.material = document["materials"].at(primitive["material"].get<size_t>())["name"].get<std::string>();
        const json& attributes = primitive["attributes"];
        if (!readAccessor(document, buffer, attributes["POSITION"], 3, &read.positions, error) ||
            !readAccessor(document, buffer, attributes["NORMAL"], 3, &read.normals, error) ||
            !readAccessor(document, buffer, primitive["indices"], 1, &read.indices, error))
            return false;
        if (attributes.contains("TEXCOORD_0") &&
            !readAccessor(document, buffer, attributes["TEXCOORD_0"], 2, &read.uvs, error))
            return false;
        // Reads a name-to-accessor list as flat floats. It serves the attributes and each morph
        // target, so POSITION and NORMAL are kept a second time here under their names.
        auto readAll = [&](const json& list, std::map<std::string, std::vector<float>>* into) {
            for (const auto& [name, index] : list.items()) {
                const std::string type = document["accessors"].at(index.get<size_t>())["type"].get<std::string>();
                // The last character of the type is the component count: "VEC3" gives '3' - '0' =
                // 3.
                size_t components = type == "SCALAR" ? 1 : size_t(type.back() - '0');
                std::vector<float> values;
                if (!readAccessor(document, buffer, index, components, &values, error)) return false;
                (*into)[name] = std::move(values);
            }
            return true;
        };
        if (!readAll(attributes, &read.attributes)) return false;
        if (primitive.contains("targets"))
            for (const json& target : primitive["targets"]) {
                read.targets.emplace_back();
                if (!readAll(target, &read.targets.back())) return false;
            }
        file->primitives.push_back(std::move(read));
    }
    return true;
}

}  // namespace qxtest
