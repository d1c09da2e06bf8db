#include "modeler/formats/gltf/gltf_io.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/lw_types.h"
#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/common/saved_values.h"
#include "modeler/object/corner_values.h"
#include "modeler/object/geometry.h"
#include "modeler/object/object_texts.h"
#include "modeler/object/shading_normals.h"
#include "modeler/object/shared_names.h"
#include "modeler/object/triangulate.h"

namespace modeler {

using nlohmann::json;

namespace {

// Buffers are written straight from memory; glTF is little-endian.
static_assert(std::endian::native == std::endian::little);

constexpr int kFloat = 5126;         // componentType FLOAT
constexpr int kUnsignedInt = 5125;   // componentType UNSIGNED_INT
constexpr int kArrayBuffer = 34962;  // bufferView target of vertex data
constexpr int kElementArrayBuffer = 34963;
constexpr uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr uint32_t kChunkJson = 0x4E4F534A;
constexpr uint32_t kChunkBin = 0x004E4942;
// Off unit length by more than this and a normal is normalised again; floats
// of a unit vector land well inside it.
constexpr double kUnitTolerance = 1e-6;

constexpr uint32_t kNoVertex = 0xFFFFFFFFu;

// The vertices made for one point, linked from the point's head: corners of
// the point share one when they are in the same primitive and their normal
// and texture coordinates have the same bits. A point has few vertices (one
// on a smooth surface, one per face at a crease), so the walk is short.
struct PointVertex {
    uint32_t primitive = 0;
    uint32_t vertex = 0;
    std::array<uint32_t, 5> bits{};  // normal, then texture coordinates
    uint32_t next = kNoVertex;
};

struct Primitive {
    std::string surface;
    bool textured = false;
    std::vector<Float3> positions, normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint32_t> indices;
};

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A unit normal from a saved value; false when the value cannot be one.
bool unitNormal(Float3 value, Float3* normal) {
    double x = value[0], y = value[1], z = value[2];
    double length = std::sqrt(x * x + y * y + z * z);
    if (!std::isfinite(length) || length < 1e-12) return false;
    if (std::fabs(length - 1) > kUnitTolerance) value = {float(x / length), float(y / length), float(z / length)};
    *normal = value;
    return true;
}

// Positions are saved as floats; a point beyond their range would save as
// infinity, which no reader can place.
bool fitsFloats(const Layer& layer, const Polygon& polygon) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    for (uint32_t point : polygon.points) {
        const Vec3& p = layer.points[point].position;
        if (!(std::fabs(p.x) <= kLargest && std::fabs(p.y) <= kLargest && std::fabs(p.z) <= kLargest)) return false;
    }
    return true;
}

// The vertex of a corner in its primitive, made when no corner before it matched.
uint32_t vertexFor(std::vector<PointVertex>* links, uint32_t* head, uint32_t primitiveIndex, Primitive* primitive,
                   const Vec3& position, const Float3& normal, const std::array<float, 2>& uv) {
    const std::array<uint32_t, 5> bits{bitsOf(normal[0]), bitsOf(normal[1]), bitsOf(normal[2]), bitsOf(uv[0]),
                                       bitsOf(uv[1])};
    for (uint32_t at = *head; at != kNoVertex; at = (*links)[at].next) {
        const PointVertex& link = (*links)[at];
        if (link.primitive == primitiveIndex && link.bits == bits) return link.vertex;
    }
    uint32_t vertex = uint32_t(primitive->positions.size());
    primitive->positions.push_back({float(position.x), float(position.y), float(position.z)});
    primitive->normals.push_back(normal);
    primitive->uvs.push_back(uv);
    links->push_back({primitiveIndex, vertex, bits, *head});
    *head = uint32_t(links->size() - 1);
    return vertex;
}

// Every face of every layer into the primitive of its surface.
std::vector<Primitive> gatherPrimitives(const Object& object, GltfLeftOut* leftOut) {
    const SavedNormals normals = savedNormals(object);
    const VertexMap* textures = textureMapToWrite(object);
    std::vector<Primitive> primitives;
    std::unordered_map<std::string, uint32_t> primitiveOf;
    std::vector<PointVertex> links;  // at least one per point used
    links.reserve(object.pointCount());
    std::vector<uint32_t> heads;  // per point of the layer at hand
    std::vector<Vec3> positions;
    std::vector<uint32_t> cornerVertex;
    std::vector<std::array<uint32_t, 3>> triangles;
    std::vector<const Float3*> cornerTextures;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        heads.assign(layer.points.size(), kNoVertex);
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            Vec3 face;
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) {
                ++leftOut->notFaces;
                continue;
            }
            if (!newellNormal(layer, polygon, &face)) {
                ++leftOut->withoutArea;
                continue;
            }
            if (!fitsFloats(layer, polygon)) {
                ++leftOut->beyondFloats;
                continue;
            }
            auto [slot, isNew] = primitiveOf.emplace(polygon.surface, uint32_t(primitives.size()));
            if (isNew) {
                primitives.emplace_back();
                primitives.back().surface = polygon.surface;
            }
            Primitive& primitive = primitives[slot->second];
            // A corner's coordinates are its own, else its point's (the OBJ
            // reader keeps a value all corners of a point share once, for
            // the point), as the OBJ writer takes them.
            faceCornerValues(textures, l, p, polygon, &cornerTextures);
            const bool textured = !cornerTextures.empty();
            primitive.textured = primitive.textured || textured;
            const Float3 faceNormal{float(face.x), float(face.y), float(face.z)};

            cornerVertex.clear();
            positions.clear();
            for (size_t c = 0; c < polygon.points.size(); ++c) {
                const uint32_t point = polygon.points[c];
                Float3 value{}, normal = faceNormal;
                if (normals.find(l, point, p, &value) && !unitNormal(value, &normal)) normal = faceNormal;
                std::array<float, 2> uv{0, 0};
                if (textured) {
                    const Float3& t = *cornerTextures[c];
                    uv = {t[0], 1.0f - t[1]};
                }
                const Vec3& position = layer.points[point].position;
                cornerVertex.push_back(
                    vertexFor(&links, &heads[point], slot->second, &primitive, position, normal, uv));
                positions.push_back(position);
            }
            triangulatePolygon(positions, face, &triangles);
            for (const auto& t : triangles)
                for (uint32_t corner : t) primitive.indices.push_back(cornerVertex[corner]);
        }
    }
    return primitives;
}

// The binary buffer, one view per accessor.
struct BufferWriter {
    std::string bytes;
    json views = json::array();
    json accessors = json::array();

    template <typename T>
    size_t add(const std::vector<T>& values, int target, int componentType, const char* type, size_t count) {
        size_t offset = bytes.size();
        bytes.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
        views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)},
                         {"target", target}});
        accessors.push_back({{"bufferView", views.size() - 1}, {"componentType", componentType},
                             {"count", count}, {"type", type}});
        return accessors.size() - 1;
    }
};

json floatArray(const Float3& v) { return json::array({double(v[0]), double(v[1]), double(v[2])}); }

std::string base64(const std::string& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 2]));
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

void appendWord(std::string* out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) *out += char((word >> shift) & 0xFF);
}

json documentOf(const Object& object, const std::vector<Primitive>& primitives, BufferWriter* buffer) {
    json document = {{"asset", {{"version", "2.0"}, {"generator", "QX Shadeloom"}}}, {"scene", 0}};
    if (primitives.empty()) {
        // Nothing to show; still a file every reader opens.
        document["scenes"] = json::array({json::object()});
        return document;
    }
    json meshPrimitives = json::array(), materials = json::array();
    for (const Primitive& primitive : primitives) {
        Float3 low = primitive.positions[0], high = primitive.positions[0];
        for (const Float3& p : primitive.positions)
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        size_t vertices = primitive.positions.size();
        json attributes;
        attributes["POSITION"] = buffer->add(primitive.positions, kArrayBuffer, kFloat, "VEC3", vertices);
        buffer->accessors.back()["min"] = floatArray(low);
        buffer->accessors.back()["max"] = floatArray(high);
        attributes["NORMAL"] = buffer->add(primitive.normals, kArrayBuffer, kFloat, "VEC3", vertices);
        if (primitive.textured)
            attributes["TEXCOORD_0"] = buffer->add(primitive.uvs, kArrayBuffer, kFloat, "VEC2", vertices);
        size_t indices = buffer->add(primitive.indices, kElementArrayBuffer, kUnsignedInt, "SCALAR",
                                     primitive.indices.size());
        json meshPrimitive = {{"indices", indices}, {"material", materials.size()}, {"mode", 4}};
        meshPrimitive["attributes"] = std::move(attributes);
        meshPrimitives.push_back(std::move(meshPrimitive));
        // The host's default surface has no name of its own; it shows it as OBJ does.
        materials.push_back({{"name", primitive.surface.empty() ? std::string(kObjDefaultSurface) : primitive.surface},
                             {"pbrMetallicRoughness",
                              {{"baseColorFactor", {0.8, 0.79, 0.76, 1.0}}, {"metallicFactor", 0.0},
                               {"roughnessFactor", 0.6}}}});
    }
    document["scenes"] = json::array({{{"nodes", {0}}}});
    document["nodes"] = json::array({{{"name", object.name}, {"mesh", 0}}});
    // The lists are moved in whole: an object of many surfaces has as many
    // primitives and materials, and four accessors and views for each.
    json mesh = {{"name", object.name}};
    mesh["primitives"] = std::move(meshPrimitives);
    document["meshes"] = json::array();
    document["meshes"].push_back(std::move(mesh));
    document["materials"] = std::move(materials);
    document["accessors"] = std::move(buffer->accessors);
    document["bufferViews"] = std::move(buffer->views);
    return document;
}

bool saveWith(OutputSink* sink, const Object& object, const ObjectFileOptions& options, bool binary,
              std::string* error) {
    if (!checkGltf(object, options, error)) return false;
    noteCarriedMaps(object, options, "glTF",
                    {textureMapToWrite(object), object.findVertexMap(kTypeNORM, kShadeloomNormalMap),
                     object.findVertexMap(kTypeNORM, kObjNormalMap)});
    std::string bytes;
    GltfLeftOut leftOut;
    if (!gltfBytes(object, binary, &bytes, &leftOut, error)) return false;
    if (!writeBytes(sink, bytes)) return false;
    // Polygons the file does not hold are lost to whoever reads it: a
    // warning, which a quiet run shows too.
    if (std::string note = gltfLeftOutText(leftOut); !note.empty())
        addFileNote(options, true, note + " (glTF holds faces only)");
    return true;
}

}  // namespace

bool checkGltf(const Object& object, const ObjectFileOptions&, std::string* error) {
    auto refuse = [error](const std::string& problem, const char* why) {
        if (error) *error = "cannot write the object as glTF: " + problem + ", which glTF cannot store" + why;
        return false;
    };
    // Names become node, mesh and material names, texts of the JSON part.
    if (std::string bad = utf8Problem(object.name); !bad.empty())
        return refuse(placeText({TextKind::ObjectName}) + " " + bad, "");
    for (size_t s = 0; s < object.surfaces.size(); ++s)
        if (std::string bad = utf8Problem(object.surfaces[s].name); !bad.empty())
            return refuse(placeText({TextKind::SurfaceName, 0, s}) + " " + bad, "");
    // Accessors may hold no NaN or infinity (normals that are not finite
    // give way to the face normal); positions are floats, so a point past
    // their range is refused as the LWO writer refuses it, and one that is
    // no number as the OBJ and JSON writers do, rather than its faces left out.
    constexpr double kLargest = std::numeric_limits<float>::max();
    for (size_t l = 0; l < object.layers.size(); ++l) {
        const std::vector<Point>& points = object.layers[l].points;
        for (size_t i = 0; i < points.size(); ++i) {
            const Vec3& p = points[i].position;
            if (std::fabs(p.x) <= kLargest && std::fabs(p.y) <= kLargest && std::fabs(p.z) <= kLargest) continue;
            std::string which = "point " + std::to_string(i + 1) + " of layer " + std::to_string(l + 1);
            bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            return refuse(which + (finite ? " lies past the range of a float" : " has a coordinate that is not a finite number"),
                          " (positions are floats)");
        }
    }
    if (std::string value = nonFiniteSavedValue(object, false); !value.empty())
        return refuse(value, " (accessors hold finite numbers only)");
    return true;
}

bool gltfBytes(const Object& object, bool binary, std::string* bytes, GltfLeftOut* leftOut, std::string* error) {
    assert(bytes && leftOut);
    *leftOut = GltfLeftOut{};
    std::vector<Primitive> primitives = gatherPrimitives(object, leftOut);
    BufferWriter buffer;
    json document = documentOf(object, primitives, &buffer);
    // The binary chunk and every offset in it are 32-bit in a .glb.
    if (buffer.bytes.size() > std::numeric_limits<uint32_t>::max() - 1024u) {
        if (error) *error = "the object is too large for a glTF buffer (4 GB at most)";
        return false;
    }
    if (!buffer.bytes.empty()) {
        json entry = {{"byteLength", buffer.bytes.size()}};
        if (!binary) entry["uri"] = "data:application/octet-stream;base64," + base64(buffer.bytes);
        document["buffers"] = json::array({entry});
    }
    // Names come from the user's files; a byte that is not UTF-8 becomes U+FFFD
    // rather than failing the save.
    std::string text = document.dump(-1, ' ', false, json::error_handler_t::replace);
    if (!binary) {
        *bytes = std::move(text);
        return true;
    }
    while (text.size() % 4) text += ' ';
    while (buffer.bytes.size() % 4) buffer.bytes += '\0';
    size_t total = 12 + 8 + text.size() + (buffer.bytes.empty() ? 0 : 8 + buffer.bytes.size());
    if (total > std::numeric_limits<uint32_t>::max()) {
        if (error) *error = "the object is too large for a .glb file (4 GB at most)";
        return false;
    }
    bytes->clear();
    bytes->reserve(total);
    appendWord(bytes, kGlbMagic);
    appendWord(bytes, 2);
    appendWord(bytes, uint32_t(total));
    appendWord(bytes, uint32_t(text.size()));
    appendWord(bytes, kChunkJson);
    *bytes += text;
    if (!buffer.bytes.empty()) {
        appendWord(bytes, uint32_t(buffer.bytes.size()));
        appendWord(bytes, kChunkBin);
        *bytes += buffer.bytes;
    }
    return true;
}

std::string gltfLeftOutText(const GltfLeftOut& leftOut) {
    std::string text;
    auto add = [&text](size_t count, const char* one, const char* many) {
        if (count) text += (text.empty() ? "" : " and ") + std::to_string(count) + (count == 1 ? one : many);
    };
    add(leftOut.notFaces, " polygon that is not a face", " polygons that are not faces");
    add(leftOut.withoutArea, " face without area", " faces without area");
    add(leftOut.beyondFloats, " face beyond the range of floats", " faces beyond the range of floats");
    return text.empty() ? text : text + " left out";
}

bool saveGltf(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error) {
    return saveWith(sink, object, options, false, error);
}

bool saveGlb(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error) {
    return saveWith(sink, object, options, true, error);
}

}  // namespace modeler
