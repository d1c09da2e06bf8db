/*
 * Saves an object in each format that can be written and, where the format can also be read, loads
 * the result, saves it again and demands the same bytes. A format may refuse an object if it gives
 * a reason, but once its check has passed, saving, loading and the second save must all succeed.
 * Formats that are only written have their JSON parsed instead. For the format the object came
 * from, the loaded object is also compared with the original, by a full comparison for JSON and by
 * a narrower one otherwise. The first disagreement prints its details and aborts.
 */
#include "fuzz_round_trip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "modeler/formats/gltf/gltf_io.h"
#include "modeler/formats/json/json_io.h"
#include "modeler/formats/lwo/lwo_io.h"
#include "modeler/formats/obj/obj_io.h"

namespace fuzzing {

namespace {

[[noreturn]] void finding(const char* target, const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n%s\n", target, what.c_str(), detail.c_str());
    std::abort();
}

// Compares bytes, so a NaN equals the same NaN and 0.0 differs from -0.0. A save and load must
// keep the exact bits.
bool sameBits(const modeler::Float3& a, const modeler::Float3& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

// The map's value for a corner, its own or its point's.
const modeler::Float3* valueAt(const modeler::VertexMap& map, uint32_t layer, uint32_t point, uint32_t polygon) {
    // The corner's own value hides the point's. If polygons 3 and 5 share a point and only 3 has a
    // corner value there, 3 gets that value and 5 gets the point's. The key holds the point, not
    // its place in the polygon, so a point repeated in one polygon has one value for both corners.
    // The result points into the map and lasts only as long as its entry.
    if (auto it = map.cornerValues.find({layer, point, polygon}); it != map.cornerValues.end()) return &it->second;
    if (auto it = map.pointValues.find({layer, point}); it != map.pointValues.end()) return &it->second;
    return nullptr;
}

// Everything JSON holds, "" when `a` and `b` agree, else what differs.
std::string jsonDifference(const modeler::Object& a, const modeler::Object& b) {
    if (a.hostMajor != b.hostMajor || a.hostMinor != b.hostMinor || a.coreLibrary != b.coreLibrary ||
        a.selectionMode != b.selectionMode || a.name != b.name)
        return "host settings or name";
    if (a.surfaces.size() != b.surfaces.size()) return "surface count";
    for (size_t s = 0; s < a.surfaces.size(); ++s)
        if (a.surfaces[s].name != b.surfaces[s].name || a.surfaces[s].smoothingAngle != b.surfaces[s].smoothingAngle ||
            a.surfaces[s].normalMap != b.surfaces[s].normalMap)
            return "surface " + std::to_string(s);
    if (a.layers.size() != b.layers.size()) return "layer count";
    for (size_t l = 0; l < a.layers.size(); ++l) {
        const modeler::Layer &x = a.layers[l], &y = b.layers[l];
        if (x.name != y.name || x.foreground != y.foreground || x.points.size() != y.points.size() ||
            x.polygons.size() != y.polygons.size())
            return "layer " + std::to_string(l);
        for (size_t p = 0; p < x.points.size(); ++p)
            if (std::memcmp(&x.points[p].position, &y.points[p].position, sizeof(modeler::Vec3)) != 0 ||
                x.points[p].selected != y.points[p].selected)
                return "point " + std::to_string(p) + " of layer " + std::to_string(l);
        for (size_t p = 0; p < x.polygons.size(); ++p) {
            const modeler::Polygon &f = x.polygons[p], &g = y.polygons[p];
            if (f.type != g.type || !std::ranges::equal(f.points, g.points) || f.surface != g.surface || f.selected != g.selected ||
                f.tags != g.tags)
                return "polygon " + std::to_string(p) + " of layer " + std::to_string(l);
        }
    }
    if (a.vertexMaps.size() != b.vertexMaps.size()) return "map count";
    for (size_t m = 0; m < a.vertexMaps.size(); ++m) {
        const modeler::VertexMap &x = a.vertexMaps[m], &y = b.vertexMaps[m];
        if (x.type != y.type || x.name != y.name || x.pointValues.size() != y.pointValues.size() ||
            x.cornerValues.size() != y.cornerValues.size())
            return "map " + std::to_string(m);
        // Looking from `x` to `y` is enough: the sizes are already known to be equal, so if each
        // key of `x` is found in `y`, then `y` has no others.
        for (const auto& [ref, value] : x.pointValues)
            if (auto it = y.pointValues.find(ref); it == y.pointValues.end() || !sameBits(it->second, value))
                return "a point value of map " + std::to_string(m);
        for (const auto& [ref, value] : x.cornerValues)
            if (auto it = y.cornerValues.find(ref); it == y.cornerValues.end() || !sameBits(it->second, value))
                return "a corner value of map " + std::to_string(m);
    }
    return "";
}

// What OBJ holds of an object read from OBJ: the mesh, surfaces, tags, and
// every corner's texture coordinates and file normal (where the first had
// one: the writer gives the others their face normal).
std::string objDifference(const modeler::Object& a, const modeler::Object& b) {
    if (a.surfaces.size() != b.surfaces.size()) return "surface count";
    for (size_t s = 0; s < a.surfaces.size(); ++s)
        if (a.surfaces[s].name != b.surfaces[s].name) return "surface " + std::to_string(s);
    if (a.layers.size() != 1 || b.layers.size() != 1) return "layer count";
    const modeler::Layer &x = a.layers[0], &y = b.layers[0];
    if (x.points.size() != y.points.size() || x.polygons.size() != y.polygons.size()) return "element counts";
    for (size_t p = 0; p < x.points.size(); ++p)
        if (std::memcmp(&x.points[p].position, &y.points[p].position, sizeof(modeler::Vec3)) != 0)
            return "point " + std::to_string(p);
    // Indexed by object (0 for `a`, 1 for `b`) and then by kind (0 for texture coordinates, 1 for
    // normals). An entry is null when the object lacks that map, so each use tests it first.
    const modeler::VertexMap* maps[2][2] = {
        {a.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap), a.findVertexMap(kTypeNORM, modeler::kObjNormalMap)},
        {b.findVertexMap(modeler::kTypeTXUV, modeler::kObjTextureMap), b.findVertexMap(kTypeNORM, modeler::kObjNormalMap)}};
    for (uint32_t p = 0; p < x.polygons.size(); ++p) {
        const modeler::Polygon &f = x.polygons[p], &g = y.polygons[p];
        if (f.type != g.type || !std::ranges::equal(f.points, g.points) || f.surface != g.surface || f.tags != g.tags)
            return "polygon " + std::to_string(p);
        // A face keeps texture coordinates when every corner has some.
        bool textured = maps[0][0] != nullptr;
        // One bare corner makes the whole face untextured: a triangle with coordinates at two
        // corners ends with `textured` false, and the loop below starts at kind 1 and compares
        // normals only. The short circuit also keeps a null map from being dereferenced.
        for (uint32_t point : f.points) textured = textured && valueAt(*maps[0][0], 0, point, p);
        for (uint32_t point : f.points)
            for (int kind = textured ? 0 : 1; kind < 2; ++kind) {
                const modeler::Float3* first = maps[0][kind] ? valueAt(*maps[0][kind], 0, point, p) : nullptr;
                const modeler::Float3* second = maps[1][kind] ? valueAt(*maps[1][kind], 0, point, p) : nullptr;
                if (kind == 0 && !second) return "a corner's texture presence";
                // Works in one direction for normals: one found only in `b` is accepted, one that
                // `a` had must come back bit for bit.
                if (first && (!second || !sameBits(*first, *second)))
                    return std::string(kind ? "a corner's normal" : "a corner's texture") + " of polygon " +
                           std::to_string(p);
            }
    }
    return "";
}

// The bytes of the object in the format, or nothing when the format refuses
// it (with a reason, else a finding).
std::optional<std::string> saved(const modeler::Object& object, const std::string& extension,
                                 const modeler::ObjectFileOptions& options, const char* target) {
    std::string error, bytes;
    if (!modeler::checkObjectForFormat(extension, object, options, &error)) {
        if (error.empty()) finding(target, extension + " refused the object without a reason", "");
        return std::nullopt;
    }
    bool ok = true;
    // The last branch takes any extension not named above as glTF, and loaded() likewise takes any
    // it does not name as OBJ. A format added to the list of formats needs its own branch in both,
    // or its bytes would be made and read by the wrong code.
    if (extension == ".json") ok = modeler::objectToJson(object, &bytes, &error);
    else if (extension == ".obj") bytes = modeler::objText(object, options);
    else if (extension == ".lwo") ok = lwoBytes(object, options, &bytes, &error);
    else {
        modeler::GltfLeftOut leftOut;
        // Only an object past 4 GB may fail here, which no fuzz input makes.
        ok = modeler::gltfBytes(object, extension == ".glb", &bytes, &leftOut, &error);
    }
    if (!ok) finding(target, extension + " passed its check and then failed to save", error);
    return bytes;
}

std::optional<modeler::Object> loaded(const std::string& bytes, const std::string& extension,
                                      const modeler::ObjectFileOptions& options, std::string* error) {
    if (extension == ".json") return modeler::parseObjectJson(bytes, error);
    if (extension == ".lwo") {
        modeler::Object object;
        if (!modeler::loadLwo("written.lwo", bytes, options, &object, error)) return std::nullopt;
        return object;
    }
    return modeler::parseObj(bytes, "written.obj", options, error);
}

}  // namespace

bool lwoBytes(const modeler::Object& object, const modeler::ObjectFileOptions& options, std::string* bytes,
              std::string* error) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    if (!stream) std::abort();
    modeler::OutputSink sink;
    sink.file = stream;
    bool ok = modeler::saveLwo(&sink, object, options, error);
    // Closing comes before the copy because open_memstream() settles `buffer` and `size` only on a
    // flush or close. The buffer then belongs to this function and is freed below. After a failed
    // save `bytes` still receives whatever was written, so callers must go by the result.
    std::fclose(stream);
    bytes->assign(buffer, size);
    std::free(buffer);
    return ok;
}

void checkRoundTrips(const modeler::Object& object, const std::string& ownExtension,
                     const modeler::ObjectFileOptions& options, const char* target) {
    for (const modeler::ObjectFileFormat& format : modeler::objectFileFormats()) {
        if (!format.save) continue;
        const std::string extension = format.extension;
        std::optional<std::string> first = saved(object, extension, options, target);
        if (!first) continue;
        if (!format.load) {
            // glTF is written only: its JSON must parse.
            std::string json = *first;
            if (extension == ".glb") {
                uint32_t length = 0;
                if (json.size() < 20 || json.compare(0, 4, "glTF") != 0) finding(target, "a .glb without its header", "");
                // A .glb starts with a 12-byte header, then the first chunk's length at byte 12,
                // its type at 16 and its JSON from 20. A length of 100 thus selects bytes 20 to
                // 119. The size test above keeps this read and the cut at 20 inside the string.
                std::memcpy(&length, json.data() + 12, 4);
                json = json.substr(20, length);
            }
            if (!nlohmann::json::accept(json)) finding(target, extension + " written is not JSON", json);
            continue;
        }
        std::string error;
        std::optional<modeler::Object> back = loaded(*first, extension, options, &error);
        if (!back) finding(target, "an object saved as " + extension + " does not load: " + error, *first);
        std::optional<std::string> second = saved(*back, extension, options, target);
        // Bytes are compared, not objects, because a format may drop or add things on the first
        // save. A corner without a normal is written to OBJ with its face normal and has one after
        // loading, yet the second file must equal the first. A loaded object that its own format
        // refuses counts as a failure too.
        if (!second || *second != *first)
            finding(target, "an object saved as " + extension + " and loaded saves other bytes", *first);
        if (extension == ownExtension) {
            // Only an object that came from this format can be expected back whole. An extension
            // other than .json is compared by the OBJ rules, which demand exactly one layer, so
            // `ownExtension` has to be .json, .obj or something that matches no loadable format,
            // which skips this step.
            std::string difference = extension == ".json" ? jsonDifference(object, *back) : objDifference(object, *back);
            if (!difference.empty())
                finding(target, "saved as " + extension + " and loaded, the object differs in " + difference, *first);
        }
    }
}

}  // namespace fuzzing
