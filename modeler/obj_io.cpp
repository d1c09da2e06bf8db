#include "modeler/obj_io.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "modeler/render_normals.h"
#include "modeler/text_check.h"

namespace modeler {

namespace {

constexpr double kPi = 3.14159265358979323846;

// --- Reading ---------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The next blank-separated token of *rest, removed from it; empty at the end.
std::string_view nextToken(std::string_view* rest) {
    std::string_view text = *rest;
    size_t start = 0;
    while (start < text.size() && isBlank(text[start])) ++start;
    size_t end = start;
    while (end < text.size() && !isBlank(text[end])) ++end;
    *rest = text.substr(end);
    return text.substr(start, end - start);
}

// A whole token as a finite number; from_chars takes no leading '+', which
// OBJ writers do emit.
bool readNumber(std::string_view token, double* value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    auto [stop, problem] = std::from_chars(token.data(), end, *value, std::chars_format::general);
    return problem == std::errc() && stop == end && std::isfinite(*value);
}

bool readWhole(std::string_view token, int64_t* value) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    auto [stop, problem] = std::from_chars(token.data(), end, *value);
    return problem == std::errc() && stop == end;
}

struct ObjReader {
    const std::string& sourceName;
    const ObjectFileOptions& options;
    std::string* error;
    size_t lineNumber = 0;

    ObjReader(const std::string& source, const ObjectFileOptions& fileOptions, std::string* errorText)
        : sourceName(source), options(fileOptions), error(errorText) {}

    Object object;
    std::vector<Float3> textureCoordinates;
    std::vector<Float3> normals;
    VertexMap textureMap{kTypeTXUV, kObjTextureMap, 3, {}, {}};
    VertexMap normalMap{kTypeNORM, kObjNormalMap, 3, {}, {}};

    // State the following faces take.
    std::string surface = kObjDefaultSurface;
    std::string smoothingTag;  // empty: none
    std::string objectName;
    std::string groupNames;

    bool fail(const std::string& problem) {
        if (error) *error = sourceName + ":" + std::to_string(lineNumber) + ": " + problem;
        return false;
    }

    void useSurface(const std::string& name) {
        if (object.findSurface(name)) return;
        Surface created;
        created.name = name;
        created.smoothingAngle = options.smoothingAngleDegrees * kPi / 180.0;
        object.surfaces.push_back(std::move(created));
    }

    // `count` numbers at least and `most` at most; missing optional ones are 0.
    // Texture coordinates and normals are kept as floats: a finite number
    // beyond their range would become infinite, which no OBJ file can hold.
    bool fitFloats(const double values[3], const char* what) {
        for (int k = 0; k < 3; ++k)
            if (std::isinf(float(values[k]))) return fail(std::string("number out of range for a float in ") + what);
        return true;
    }

    bool readNumbers(std::string_view rest, size_t least, size_t most, const char* what, double* values) {
        size_t n = 0;
        for (std::string_view token = nextToken(&rest); !token.empty(); token = nextToken(&rest)) {
            double value = 0;
            if (!readNumber(token, &value)) return fail("malformed number \"" + std::string(token) + "\" in " + what);
            if (n < most) values[n] = value;
            ++n;
        }
        if (n < least)
            return fail(std::string(what) + " needs " + std::to_string(least) + " numbers, found " + std::to_string(n));
        for (size_t k = n; k < most; ++k) values[k] = 0;
        return true;
    }

    // A 1-based (or negative, counted back from the last) index into `count`
    // elements read so far, as a 0-based index.
    bool resolveIndex(std::string_view token, size_t count, const char* what, uint32_t* index) {
        int64_t raw = 0;
        if (!readWhole(token, &raw)) return fail("malformed " + std::string(what) + " index \"" + std::string(token) + "\"");
        int64_t resolved = raw > 0 ? raw - 1 : int64_t(count) + raw;
        if (raw == 0 || resolved < 0 || uint64_t(resolved) >= count)
            return fail(std::string(what) + " index " + std::to_string(raw) + " out of range (" +
                        std::to_string(count) + " read so far)");
        *index = uint32_t(resolved);
        return true;
    }

    bool readFace(std::string_view rest) {
        Layer& layer = object.layers.front();
        Polygon polygon;
        polygon.type = kTypeFACE;
        polygon.surface = surface;
        std::vector<std::pair<uint32_t, uint32_t>> textures;  // (corner, vt index)
        std::vector<std::pair<uint32_t, uint32_t>> cornerNormals;
        for (std::string_view token = nextToken(&rest); !token.empty(); token = nextToken(&rest)) {
            std::string_view parts[3];
            size_t partCount = 0;
            size_t start = 0;
            while (true) {
                size_t slash = token.find('/', start);
                if (partCount == 3) return fail("face corner \"" + std::string(token) + "\" has more than three parts");
                parts[partCount++] = token.substr(start, slash == std::string_view::npos ? slash : slash - start);
                if (slash == std::string_view::npos) break;
                start = slash + 1;
            }
            uint32_t point = 0;
            if (!resolveIndex(parts[0], layer.points.size(), "vertex", &point)) return false;
            uint32_t corner = uint32_t(polygon.points.size());
            polygon.points.push_back(point);
            if (partCount > 1 && !parts[1].empty()) {
                uint32_t vt = 0;
                if (!resolveIndex(parts[1], textureCoordinates.size(), "texture coordinate", &vt)) return false;
                textures.emplace_back(corner, vt);
            }
            if (partCount > 2) {
                uint32_t vn = 0;
                if (parts[2].empty()) return fail("face corner \"" + std::string(token) + "\" has an empty normal index");
                if (!resolveIndex(parts[2], normals.size(), "normal", &vn)) return false;
                cornerNormals.emplace_back(corner, vn);
            }
        }
        if (polygon.points.size() < 3)
            return fail("a face needs at least three corners, found " + std::to_string(polygon.points.size()));
        if (!object.findSurface(surface)) useSurface(surface);
        if (!smoothingTag.empty()) polygon.tags[kTypeSmGr] = smoothingTag;
        if (!objectName.empty()) polygon.tags[kTagObjObject] = objectName;
        if (!groupNames.empty()) polygon.tags[kTagObjGroup] = groupNames;
        uint32_t polygonIndex = uint32_t(layer.polygons.size());
        for (auto [corner, vt] : textures)
            textureMap.cornerValues.emplace(CornerRef{0, polygon.points[corner], polygonIndex}, textureCoordinates[vt]);
        for (auto [corner, vn] : cornerNormals)
            normalMap.cornerValues.emplace(CornerRef{0, polygon.points[corner], polygonIndex}, normals[vn]);
        layer.polygons.push_back(std::move(polygon));
        return true;
    }

    bool readSmoothing(std::string_view rest) {
        std::string_view value = nextToken(&rest);
        if (value.empty()) return fail("\"s\" needs a group number or \"off\"");
        if (value == "off" || value == "OFF" || value == "Off") {
            smoothingTag.clear();
            return true;
        }
        int64_t number = 0;
        if (!readWhole(value, &number) || number < 0)
            return fail("malformed smoothing group \"" + std::string(value) + "\" (a whole number or \"off\")");
        uint64_t mask = 0;
        if (options.smoothingGroupsAsMask) {
            if (number > 0xFFFFFFFFll)
                return fail("smoothing group mask " + std::to_string(number) + " has more than 32 bits");
            mask = uint64_t(number);
        } else if (number > 0) {
            if (number > 32)
                return fail("smoothing group " + std::to_string(number) +
                            " out of range (1 to 32; give --groups-as-mask if the file writes masks)");
            mask = uint64_t(1) << (number - 1);
        }
        char text[32];
        std::snprintf(text, sizeof text, "0:%X", unsigned(mask));
        smoothingTag = mask ? text : "";
        return true;
    }

    bool readLine(std::string_view line) {
        size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        std::string_view rest = line;
        std::string_view keyword = nextToken(&rest);
        if (keyword.empty()) return true;
        if (keyword == "v") {
            double p[3];
            if (!readNumbers(rest, 3, 3, "vertex", p)) return false;
            object.layers.front().points.push_back({{p[0], p[1], p[2]}, false});
        } else if (keyword == "vt") {
            double t[3];
            if (!readNumbers(rest, 1, 3, "texture coordinate", t) || !fitFloats(t, "texture coordinate")) return false;
            textureCoordinates.push_back({float(t[0]), float(t[1]), float(t[2])});
        } else if (keyword == "vn") {
            double n[3];
            if (!readNumbers(rest, 3, 3, "normal", n) || !fitFloats(n, "normal")) return false;
            normals.push_back({float(n[0]), float(n[1]), float(n[2])});
        } else if (keyword == "f" || keyword == "fo") {
            return readFace(rest);
        } else if (keyword == "usemtl") {
            std::string_view name = trimmed(rest);
            if (name.empty()) return fail("\"usemtl\" needs a material name");
            surface = std::string(name);
            useSurface(surface);
        } else if (keyword == "mtllib") {
            std::string_view names = trimmed(rest);
            if (!names.empty()) object.materialLibraries.emplace_back(names);
        } else if (keyword == "s") {
            return readSmoothing(rest);
        } else if (keyword == "o") {
            objectName = std::string(trimmed(rest));
        } else if (keyword == "g") {
            groupNames = std::string(trimmed(rest));
        }
        // Everything else (lines, points, free-form geometry, display
        // attributes) has no place in the host's polygon mesh.
        return true;
    }

    bool read(std::string_view text) {
        object.layers.emplace_back();
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            ++lineNumber;
            if (!readLine(text.substr(start, end - start))) return false;
            start = end + 1;
        }
        if (!textureMap.cornerValues.empty()) object.vertexMaps.push_back(std::move(textureMap));
        if (!normalMap.cornerValues.empty()) object.vertexMaps.push_back(std::move(normalMap));
        return true;
    }
};

std::string fileStem(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// --- Writing ---------------------------------------------------------------

void appendNumber(std::string* out, double value) {
    char text[32];
    auto [end, problem] = std::to_chars(text, text + sizeof text, value);
    out->append(text, problem == std::errc() ? end : text);
}

void appendNumber(std::string* out, float value) {
    char text[32];
    auto [end, problem] = std::to_chars(text, text + sizeof text, value);
    out->append(text, problem == std::errc() ? end : text);
}

void appendIndex(std::string* out, size_t index) {
    char text[24];
    auto [end, problem] = std::to_chars(text, text + sizeof text, uint64_t(index));
    out->append(text, problem == std::errc() ? end : text);
}

struct FloatBits {
    uint32_t bits[3];
    friend bool operator==(const FloatBits&, const FloatBits&) = default;
};

FloatBits bitsOf(const Float3& value) {
    FloatBits key;
    std::memcpy(key.bits, value.data(), sizeof key.bits);
    return key;
}

struct FloatBitsHash {
    size_t operator()(const FloatBits& key) const noexcept {
        uint64_t h = (uint64_t(key.bits[0]) << 32 | key.bits[1]) * 0x9E3779B97F4A7C15ull;
        h ^= (h >> 29) + key.bits[2] * 0xC2B2AE3D27D4EB4Full;
        return size_t(h ^ (h >> 32));
    }
};

// Float triples written once each, numbered in order of first use; two
// values share a line only when their bits are the same (so 0 and -0 do not).
struct SharedValues {
    std::unordered_map<FloatBits, size_t, FloatBitsHash> numbers;
    std::vector<Float3> values;

    size_t number(const Float3& value) {
        auto [it, added] = numbers.emplace(bitsOf(value), values.size() + 1);
        if (added) values.push_back(value);
        return it->second;
    }
};

// The second mask of a SmGr tag, read the way the plug-in reads it: after
// the first colon, optional blanks, sign and 0x, hexadecimal digits up to
// the first other character, a minus negating, overflow saturating.
uint32_t smoothingGroupsOf(const Polygon& polygon) {
    auto tag = polygon.tags.find(kTypeSmGr);
    if (tag == polygon.tags.end()) return 0;
    const std::string& text = tag->second;
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return 0;
    const char* c = text.c_str() + colon + 1;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r')) ++c;
    bool negative = *c == '-';
    if (*c == '-' || *c == '+') ++c;
    if (c[0] == '0' && (c[1] == 'x' || c[1] == 'X') && std::isxdigit(static_cast<unsigned char>(c[2]))) c += 2;
    uint64_t value = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*c)); ++c) {
        int digit = *c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10;
        value = value * 16 + uint64_t(digit);
        if (value > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    }
    return negative ? uint32_t(0u - uint32_t(value)) : uint32_t(value);
}

std::string smoothingText(uint32_t groups, const ObjectFileOptions& options) {
    if (groups == 0) return "off";
    if (options.smoothingGroupsAsMask) return std::to_string(groups);
    // A face in several groups cannot say so in OBJ's numbered form; its
    // lowest group keeps it smooth with at least some of its neighbours.
    int lowest = 0;
    while (!(groups & (1u << lowest))) ++lowest;
    return std::to_string(lowest + 1);
}

std::string tagText(const Polygon& polygon, uint32_t type) {
    auto it = polygon.tags.find(type);
    return it == polygon.tags.end() ? std::string() : it->second;
}

struct CornerRefs {
    size_t texture = 0;  // 0: none
    size_t normal = 0;
};

}  // namespace

std::optional<Object> parseObj(std::string_view text, const std::string& sourceName,
                               const ObjectFileOptions& options, std::string* error) {
    ObjReader reader(sourceName, options, error);
    if (!reader.read(text)) return std::nullopt;
    return std::move(reader.object);
}

std::string objText(const Object& object, const ObjectFileOptions& options) {
    const CornerNormalLookup qxNormals = shadeloomNormals(object);
    const CornerNormalLookup fileNormals{object.findVertexMap(kTypeNORM, kObjNormalMap)};
    const VertexMap* textures = object.findVertexMap(kTypeTXUV, kObjTextureMap);

    // Values first: OBJ wants every vt and vn before the faces that use them
    // only by convention, but many readers insist on it.
    SharedValues textureValues, normalValues;
    std::vector<CornerRefs> corners;
    std::vector<size_t> firstPoint;
    size_t pointTotal = 0;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        firstPoint.push_back(pointTotal + 1);
        pointTotal += layer.points.size();
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            Vec3 face{0, 0, 1};  // the fallback of a degenerate face, as good as any
            bool haveFace = false;
            bool allTextured = textures != nullptr;
            for (uint32_t point : polygon.points)
                allTextured = allTextured && textures->cornerValues.count(CornerRef{l, point, p});
            for (uint32_t point : polygon.points) {
                CornerRefs refs;
                if (allTextured) refs.texture = textureValues.number(textures->cornerValues.at(CornerRef{l, point, p}));
                Float3 value{};
                if (qxNormals.find(l, point, p, &value) == CornerNormalSource::Fallback &&
                    fileNormals.find(l, point, p, &value) == CornerNormalSource::Fallback) {
                    if (!haveFace) {
                        newellNormal(layer, polygon, &face);
                        haveFace = true;
                    }
                    value = {float(face.x), float(face.y), float(face.z)};
                }
                refs.normal = normalValues.number(value);
                corners.push_back(refs);
            }
        }
    }

    std::string out;
    out.reserve(64 * (pointTotal + corners.size()));
    for (const std::string& library : object.materialLibraries) out += "mtllib " + library + "\n";
    for (const Layer& layer : object.layers)
        for (const Point& point : layer.points) {
            out += "v ";
            appendNumber(&out, point.position.x);
            out += ' ';
            appendNumber(&out, point.position.y);
            out += ' ';
            appendNumber(&out, point.position.z);
            out += '\n';
        }
    for (const Float3& t : textureValues.values) {
        out += "vt ";
        appendNumber(&out, t[0]);
        out += ' ';
        appendNumber(&out, t[1]);
        if (t[2] != 0.0f) {
            out += ' ';
            appendNumber(&out, t[2]);
        }
        out += '\n';
    }
    for (const Float3& n : normalValues.values) {
        out += "vn ";
        appendNumber(&out, n[0]);
        out += ' ';
        appendNumber(&out, n[1]);
        out += ' ';
        appendNumber(&out, n[2]);
        out += '\n';
    }

    std::string objectName, groupNames, surface = kObjDefaultSurface, smoothing = "off";
    size_t corner = 0;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (const Polygon& polygon : layer.polygons) {
            if (std::string name = tagText(polygon, kTagObjObject); name != objectName) {
                objectName = name;
                out += name.empty() ? "o\n" : "o " + name + "\n";
            }
            if (std::string names = tagText(polygon, kTagObjGroup); names != groupNames) {
                groupNames = names;
                out += names.empty() ? "g\n" : "g " + names + "\n";
            }
            if (polygon.surface != surface) {
                surface = polygon.surface;
                out += "usemtl " + surface + "\n";
            }
            if (std::string s = smoothingText(smoothingGroupsOf(polygon), options); s != smoothing) {
                smoothing = s;
                out += "s " + s + "\n";
            }
            bool face = polygon.type == kTypeFACE && polygon.points.size() >= 3;
            out += face ? "f" : polygon.points.size() == 1 ? "p" : "l";
            for (uint32_t point : polygon.points) {
                out += ' ';
                appendIndex(&out, firstPoint[l] + point);
                if (!face) continue;
                const CornerRefs& refs = corners[corner++];
                out += '/';
                if (refs.texture) appendIndex(&out, refs.texture);
                out += '/';
                appendIndex(&out, refs.normal);
            }
            out += '\n';
        }
    }
    return out;
}

bool loadObj(const std::string& name, std::string_view text, const ObjectFileOptions& options, Object* object,
             std::string* error) {
    std::optional<Object> read = parseObj(text, name, options, error);
    if (!read) return false;
    read->name = fileStem(name);
    *object = std::move(*read);
    return true;
}

bool writeObj(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string*) {
    return writeBytes(sink, objText(object, options));
}

bool loadObjFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error) {
    std::string text;
    return readTextFile(path, &text, error) && loadObj(path, text, options, object, error);
}

bool saveObjFile(const std::string& path, const Object& object, const ObjectFileOptions& options,
                 std::string* error) {
    return writeFileAtomically(
        path, [&](OutputSink* sink, std::string* reason) { return writeObj(sink, object, options, reason); }, error);
}

}  // namespace modeler
