#include "modeler/formats/gltf/gltf_io.h"

#include <algorithm>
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
#include "modeler/formats/gltf/gltf_maps.h"
#include "modeler/formats/gltf/gltf_materials.h"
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
// and map values have the same bits. A point has few vertices (one on a
// smooth surface, one per face at a crease), so the walk is short.
struct PointVertex {
    uint32_t primitive = 0;
    uint32_t vertex = 0;
    uint32_t next = kNoVertex;
};

// The faces of one surface in one layer.
struct Primitive {
    std::string surface;
    uint32_t layer = 0;
    std::vector<Float3> positions, normals;
    // Per vertex, the values of every map attribute one after another
    // (`stride` floats), and whether any face here gave the attribute one.
    std::vector<float> values;
    std::vector<bool> used;
    std::vector<uint32_t> indices;
};

bool sameBits(const Float3& a, const Float3& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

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
                   const Float3& position, const Float3& normal, const float* values, size_t stride) {
    for (uint32_t at = *head; at != kNoVertex; at = (*links)[at].next) {
        const PointVertex& link = (*links)[at];
        if (link.primitive != primitiveIndex || !sameBits(primitive->normals[link.vertex], normal)) continue;
        if (stride == 0 || std::memcmp(&primitive->values[size_t(link.vertex) * stride], values, stride * sizeof(float)) == 0)
            return link.vertex;
    }
    uint32_t vertex = uint32_t(primitive->positions.size());
    primitive->positions.push_back(position);
    primitive->normals.push_back(normal);
    primitive->values.insert(primitive->values.end(), values, values + stride);
    links->push_back({primitiveIndex, vertex, *head});
    *head = uint32_t(links->size() - 1);
    return vertex;
}

// Where the faces of a layer go: its points are stored relative to the
// pivot, which its node's translation puts back.
Vec3 layerOrigin(const Layer& layer) { return layer.pivot; }

// Every face of every layer into the primitive of its layer and surface,
// with the values of every map attribute.
std::vector<Primitive> gatherPrimitives(const Object& object, const std::vector<MapAttribute>& attributes,
                                        GltfLeftOut* leftOut) {
    const SavedNormals normals = savedNormals(object);
    size_t stride = 0;
    std::vector<size_t> offsets;
    for (const MapAttribute& attribute : attributes) {
        offsets.push_back(stride);
        stride += size_t(attribute.components);
    }
    std::vector<Primitive> primitives;
    std::unordered_map<std::string, uint32_t> primitiveOf;
    std::vector<PointVertex> links;  // at least one per point used
    links.reserve(object.pointCount());
    std::vector<uint32_t> heads;  // per point of the layer at hand
    std::vector<Vec3> positions;
    std::vector<uint32_t> cornerVertex;
    std::vector<std::array<uint32_t, 3>> triangles;
    std::vector<std::vector<const Float3*>> faceUvs(attributes.size());
    std::vector<float> values(stride);
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        const Vec3 origin = layerOrigin(layer);
        heads.assign(layer.points.size(), kNoVertex);
        primitiveOf.clear();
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
                primitives.back().layer = l;
                primitives.back().used.assign(attributes.size(), false);
            }
            Primitive& primitive = primitives[slot->second];
            // A corner's coordinates are its own, else its point's (the OBJ
            // reader keeps a value all corners of a point share once, for
            // the point), as the OBJ writer takes them: on faces whose every
            // corner has some.
            for (size_t a = 0; a < attributes.size(); ++a)
                if (attributes[a].kind == MapAttribute::TexCoord) {
                    faceCornerValues(attributes[a].map, l, p, polygon, &faceUvs[a]);
                    if (!faceUvs[a].empty()) primitive.used[a] = true;
                }
            const Float3 faceNormal{float(face.x), float(face.y), float(face.z)};

            cornerVertex.clear();
            positions.clear();
            for (size_t c = 0; c < polygon.points.size(); ++c) {
                const uint32_t point = polygon.points[c];
                Float3 value{}, normal = faceNormal;
                if (normals.find(l, point, p, &value) && !unitNormal(value, &normal)) normal = faceNormal;
                for (size_t a = 0; a < attributes.size(); ++a) {
                    float* out = &values[offsets[a]];
                    const MapAttribute& attribute = attributes[a];
                    if (attribute.kind == MapAttribute::TexCoord) {
                        // glTF counts v from the top of the image.
                        const Float3* t = faceUvs[a].empty() ? nullptr : faceUvs[a][c];
                        out[0] = t ? (*t)[0] : 0.0f;
                        out[1] = t ? 1.0f - (*t)[1] : 0.0f;
                        continue;
                    }
                    const Float3* v = cornerValue(*attribute.map, l, point, p);
                    if (v) primitive.used[a] = true;
                    if (attribute.kind == MapAttribute::Morph || attribute.kind == MapAttribute::MorphPosition) {
                        // A target holds how far each vertex moves.
                        const Vec3& at = layer.points[point].position;
                        const bool place = attribute.kind == MapAttribute::MorphPosition;
                        out[0] = v ? float((*v)[0] - (place ? at.x : 0)) : 0.0f;
                        out[1] = v ? float((*v)[1] - (place ? at.y : 0)) : 0.0f;
                        out[2] = v ? float((*v)[2] - (place ? at.z : 0)) : 0.0f;
                        continue;
                    }
                    // Points without a colour show the surface's own (white
                    // leaves the base colour as it is); without a weight, none.
                    for (int k = 0; k < std::min(attribute.components, 3); ++k)
                        out[k] = v ? (*v)[size_t(k)] : attribute.kind == MapAttribute::Color ? 1.0f : 0.0f;
                    if (attribute.alpha) {
                        const Float3* alpha = cornerValue(*attribute.alpha, l, point, p);
                        out[3] = alpha ? (*alpha)[0] : 1.0f;
                    }
                }
                const Vec3& position = layer.points[point].position;
                const Float3 stored{float(position.x - origin.x), float(position.y - origin.y),
                                    float(position.z - origin.z)};
                cornerVertex.push_back(vertexFor(&links, &heads[point], slot->second, &primitive, stored, normal,
                                                 values.data(), stride));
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

// One attribute's values of every vertex of a primitive, out of its rows.
std::vector<float> attributeColumn(const Primitive& primitive, size_t offset, size_t components, size_t stride) {
    std::vector<float> column;
    column.reserve(primitive.positions.size() * components);
    for (size_t v = 0; v < primitive.positions.size(); ++v)
        for (size_t k = 0; k < components; ++k) column.push_back(primitive.values[v * stride + offset + k]);
    return column;
}

const char* accessorType(int components) {
    return components == 1 ? "SCALAR" : components == 2 ? "VEC2" : components == 3 ? "VEC3" : "VEC4";
}

// The node of each layer that has faces, and of each layer one of those
// descends from (as LAYR parents give it), so that the layers keep their
// hierarchy. A parent that no layer has, or a loop, ends the line.
struct LayerNodes {
    std::vector<int> nodeOf;       // per layer, its node or -1
    std::vector<uint32_t> layers;  // per node, its layer
    std::vector<int> parentOf;     // per node, its parent node or -1
};

LayerNodes layerNodes(const Object& object, const std::vector<Primitive>& primitives) {
    const size_t count = object.layers.size();
    auto parentLayer = [&](uint32_t l) -> int {
        const std::optional<uint16_t>& parent = object.layers[l].parent;
        if (!parent) return -1;
        for (uint32_t k = 0; k < count; ++k)
            if (k != l && object.layers[k].number == *parent) return int(k);
        return -1;
    };
    std::vector<int> parents(count);
    for (uint32_t l = 0; l < count; ++l) parents[l] = parentLayer(l);
    // A line of parents that comes back to a layer is cut where it does.
    for (uint32_t l = 0; l < count; ++l) {
        std::vector<bool> seen(count, false);
        seen[l] = true;
        for (int at = int(l); parents[size_t(at)] >= 0; at = parents[size_t(at)]) {
            if (seen[size_t(parents[size_t(at)])]) {
                parents[size_t(at)] = -1;
                break;
            }
            seen[size_t(parents[size_t(at)])] = true;
        }
    }
    std::vector<bool> needed(count, false);
    for (const Primitive& primitive : primitives)
        for (int at = int(primitive.layer); at >= 0 && !needed[size_t(at)]; at = parents[size_t(at)])
            needed[size_t(at)] = true;
    LayerNodes nodes;
    nodes.nodeOf.assign(count, -1);
    for (uint32_t l = 0; l < count; ++l)
        if (needed[l]) {
            nodes.nodeOf[l] = int(nodes.layers.size());
            nodes.layers.push_back(l);
        }
    for (uint32_t l : nodes.layers) nodes.parentOf.push_back(parents[l] >= 0 ? nodes.nodeOf[size_t(parents[l])] : -1);
    return nodes;
}

json documentOf(const Object& object, const std::vector<Primitive>& primitives,
                const std::vector<MapAttribute>& attributes, GltfMaterials* materials, BufferWriter* buffer) {
    json document = {{"asset", {{"version", "2.0"}, {"generator", "QX Shadeloom"}}}, {"scene", 0}};
    if (primitives.empty()) {
        // Nothing to show; still a file every reader opens.
        document["scenes"] = json::array({json::object()});
        return document;
    }
    size_t stride = 0;
    std::vector<size_t> offsets;
    for (const MapAttribute& attribute : attributes) {
        offsets.push_back(stride);
        stride += size_t(attribute.components);
    }
    const LayerNodes layers = layerNodes(object, primitives);
    std::vector<json> meshPrimitives(layers.layers.size(), json::array());
    // The morphs that move some vertex of a mesh are targets of each of its
    // primitives (a mesh's primitives have the same targets).
    std::vector<std::vector<size_t>> meshMorphs(layers.layers.size());
    for (size_t a = 0; a < attributes.size(); ++a) {
        if (attributes[a].kind != MapAttribute::Morph && attributes[a].kind != MapAttribute::MorphPosition) continue;
        for (size_t n = 0; n < layers.layers.size(); ++n)
            if (std::any_of(primitives.begin(), primitives.end(), [&](const Primitive& primitive) {
                    return primitive.layer == layers.layers[n] && primitive.used[a];
                }))
                meshMorphs[n].push_back(a);
    }
    for (const Primitive& primitive : primitives) {
        Float3 low = primitive.positions[0], high = primitive.positions[0];
        for (const Float3& p : primitive.positions)
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        size_t vertices = primitive.positions.size();
        const uint32_t material = materials->of(primitive.surface);
        json attributeList;
        attributeList["POSITION"] = buffer->add(primitive.positions, kArrayBuffer, kFloat, "VEC3", vertices);
        buffer->accessors.back()["min"] = floatArray(low);
        buffer->accessors.back()["max"] = floatArray(high);
        attributeList["NORMAL"] = buffer->add(primitive.normals, kArrayBuffer, kFloat, "VEC3", vertices);
        // TEXCOORD and COLOR sets are numbered from 0 without a gap: a
        // primitive carries the sets up to the last it has values of (or
        // its texture lays the image by).
        int texCoords = materials->texCoordOf(material) + 1, colours = 0;
        for (size_t a = 0; a < attributes.size(); ++a)
            if (primitive.used[a]) {
                if (attributes[a].kind == MapAttribute::TexCoord) texCoords = std::max(texCoords, attributes[a].set + 1);
                if (attributes[a].kind == MapAttribute::Color) colours = std::max(colours, attributes[a].set + 1);
            }
        for (size_t a = 0; a < attributes.size(); ++a) {
            const MapAttribute& attribute = attributes[a];
            if (attribute.kind == MapAttribute::Morph || attribute.kind == MapAttribute::MorphPosition) continue;
            bool carried = attribute.kind == MapAttribute::TexCoord ? attribute.set < texCoords
                           : attribute.kind == MapAttribute::Color  ? attribute.set < colours
                                                                    : bool(primitive.used[a]);
            if (!carried) continue;
            std::vector<float> column = attributeColumn(primitive, offsets[a], size_t(attribute.components), stride);
            attributeList[attribute.semantic] =
                buffer->add(column, kArrayBuffer, kFloat, accessorType(attribute.components), vertices);
        }
        const size_t node = size_t(layers.nodeOf[primitive.layer]);
        json targets = json::array();
        for (size_t a : meshMorphs[node]) {
            std::vector<float> column = attributeColumn(primitive, offsets[a], 3, stride);
            std::vector<Float3> moves(vertices);
            std::memcpy(moves.data(), column.data(), column.size() * sizeof(float));
            Float3 least = moves[0], most = moves[0];
            for (const Float3& m : moves)
                for (int axis = 0; axis < 3; ++axis) {
                    least[axis] = std::min(least[axis], m[axis]);
                    most[axis] = std::max(most[axis], m[axis]);
                }
            json target;
            target["POSITION"] = buffer->add(moves, kArrayBuffer, kFloat, "VEC3", vertices);
            targets.push_back(std::move(target));
            buffer->accessors.back()["min"] = floatArray(least);
            buffer->accessors.back()["max"] = floatArray(most);
        }
        size_t indices = buffer->add(primitive.indices, kElementArrayBuffer, kUnsignedInt, "SCALAR",
                                     primitive.indices.size());
        json entry = {{"indices", indices}, {"material", material}, {"mode", 4}};
        entry["attributes"] = std::move(attributeList);
        if (!targets.empty()) entry["targets"] = std::move(targets);
        meshPrimitives[node].push_back(std::move(entry));
    }
    json nodes = json::array(), meshes = json::array(), roots = json::array();
    for (size_t n = 0; n < layers.layers.size(); ++n) {
        const Layer& layer = object.layers[layers.layers[n]];
        // One layer of no name of its own is the object, as before layers were nodes.
        std::string name = !layer.name.empty()        ? layer.name
                           : layers.layers.size() == 1 ? object.name
                                                       : "Layer " + std::to_string(layer.number + 1);
        json node = {{"name", name}};
        Vec3 origin = layerOrigin(layer);
        if (layers.parentOf[n] >= 0) {
            const Vec3 parent = layerOrigin(object.layers[layers.layers[size_t(layers.parentOf[n])]]);
            origin = {origin.x - parent.x, origin.y - parent.y, origin.z - parent.z};
        }
        if (origin.x != 0 || origin.y != 0 || origin.z != 0)
            node["translation"] = json::array({float(origin.x), float(origin.y), float(origin.z)});
        if (!meshPrimitives[n].empty()) {
            node["mesh"] = meshes.size();
            json mesh = {{"name", name}};
            mesh["primitives"] = std::move(meshPrimitives[n]);
            if (!meshMorphs[n].empty()) {
                json names = json::array(), weights = json::array();
                for (size_t a : meshMorphs[n]) {
                    names.push_back(attributes[a].map->name);
                    weights.push_back(0.0);
                }
                mesh["weights"] = weights;
                mesh["extras"] = {{"targetNames", names}};
            }
            meshes.push_back(std::move(mesh));
        }
        json children = json::array();
        for (size_t c = 0; c < layers.layers.size(); ++c)
            if (layers.parentOf[c] == int(n)) children.push_back(c);
        if (!children.empty()) node["children"] = children;
        if (layers.parentOf[n] < 0) roots.push_back(n);
        nodes.push_back(std::move(node));
    }
    document["scenes"] = json::array({{{"nodes", std::move(roots)}}});
    // The lists are moved in whole: an object of many surfaces has as many
    // primitives and materials, and four accessors and views for each.
    document["nodes"] = std::move(nodes);
    document["meshes"] = std::move(meshes);
    materials->write(&document, [buffer](const std::string& bytes) {
        while (buffer->bytes.size() % 4) buffer->bytes += '\0';
        size_t offset = buffer->bytes.size();
        buffer->bytes += bytes;
        buffer->views.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes.size()}});
        return buffer->views.size() - 1;
    });
    document["accessors"] = std::move(buffer->accessors);
    document["bufferViews"] = std::move(buffer->views);
    return document;
}

bool saveWith(OutputSink* sink, const Object& object, const ObjectFileOptions& options, bool binary,
              std::string* error) {
    if (!checkGltf(object, options, error)) return false;
    std::vector<const VertexMap*> carried{object.findVertexMap(kTypeNORM, kShadeloomNormalMap),
                                          object.findVertexMap(kTypeNORM, kObjNormalMap)};
    // The set owns the colours of four values its attributes point to.
    const GltfMapSet maps = gltfMapAttributes(object);
    for (const MapAttribute& attribute : maps.attributes) carried.push_back(attribute.map);
    noteCarriedMaps(object, options, "glTF", carried, true);
    std::string bytes;
    GltfLeftOut leftOut;
    if (!gltfBytes(object, binary, &bytes, &leftOut, error, options.outputPath)) return false;
    if (!writeBytes(sink, bytes)) return false;
    for (const std::string& problem : leftOut.images) addFileNote(options, true, "glTF: " + problem);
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
    // So may the values of the other maps it carries, as it saves them.
    const GltfMapSet maps = gltfMapAttributes(object);
    const std::vector<MapAttribute>& attributes = maps.attributes;
    std::vector<const Float3*> corners;
    auto finite = [](const Float3* v) { return !v || (std::isfinite((*v)[0]) && std::isfinite((*v)[1]) && std::isfinite((*v)[2])); };
    for (uint32_t l = 0; l < object.layers.size(); ++l)
        for (uint32_t p = 0; p < object.layers[l].polygons.size(); ++p) {
            const Polygon& polygon = object.layers[l].polygons[p];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            for (const MapAttribute& attribute : attributes) {
                bool ok = true;
                if (attribute.kind == MapAttribute::TexCoord) {
                    faceCornerValues(attribute.map, l, p, polygon, &corners);
                    ok = std::all_of(corners.begin(), corners.end(), finite);
                } else
                    for (uint32_t point : polygon.points)
                        ok = ok && finite(cornerValue(*attribute.map, l, point, p)) &&
                             (!attribute.alpha || finite(cornerValue(*attribute.alpha, l, point, p)));
                if (!ok)
                    return refuse("a value of vertex map \"" + attribute.map->name + "\" on polygon " +
                                      std::to_string(p) + " of layer " + std::to_string(l + 1) + " is not a finite number",
                                  " (accessors hold finite numbers only)");
            }
        }
    return true;
}

bool gltfBytes(const Object& object, bool binary, std::string* bytes, GltfLeftOut* leftOut, std::string* error,
               const std::string& outputPath) {
    assert(bytes && leftOut);
    *leftOut = GltfLeftOut{};
    const GltfMapSet maps = gltfMapAttributes(object);
    const std::vector<MapAttribute>& attributes = maps.attributes;
    std::vector<Primitive> primitives = gatherPrimitives(object, attributes, leftOut);
    BufferWriter buffer;
    GltfMaterials materials(object, attributes, binary, outputPath);
    json document = documentOf(object, primitives, attributes, &materials, &buffer);
    leftOut->images = materials.problems();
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
