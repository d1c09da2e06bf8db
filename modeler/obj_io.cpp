#include "modeler/obj_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "modeler/carried_maps.h"
#include "modeler/decimal_text.h"
#include "modeler/geometry.h"
#include "modeler/object_texts.h"
#include "modeler/progress.h"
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

// A whole token as a finite number; OBJ writers do emit a leading '+'.
bool readNumber(std::string_view token, double* value) { return readDecimal(token, value); }

bool readWhole(std::string_view token, int64_t* value) {
    // Plain digits, as face indices nearly always are, without the general parser.
    if (!token.empty() && token.size() <= 18) {
        int64_t number = 0;
        size_t i = 0;
        for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) number = number * 10 + (token[i] - '0');
        if (i == token.size()) {
            *value = number;
            return true;
        }
    }
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    auto [stop, problem] = std::from_chars(token.data(), end, *value);
    return problem == std::errc() && stop == end;
}

// Every statement of the OBJ format, the ones the host has no use for too: a
// file holding none of them is not an OBJ file.
bool isObjKeyword(std::string_view keyword) {
    static constexpr std::string_view kKeywords[] = {
        "v",     "vt",    "vn",   "vp",     "f",        "fo",       "l",      "p",          "cstype",
        "deg",   "bmat",  "step", "curv",   "curv2",    "surf",     "parm",   "trim",       "hole",
        "scrv",  "sp",    "end",  "con",    "g",        "s",        "mg",     "o",          "bevel",
        "c_interp", "d_interp", "lod", "usemtl", "mtllib", "usemap", "maplib", "shadow_obj", "trace_obj",
        "ctech", "stech", "call", "csh",    "res"};
    for (std::string_view known : kKeywords)
        if (keyword == known) return true;
    return false;
}

// Where the line from `from` ends: at a `\n` (after any carriage returns
// before it, as Windows writes them), or at a carriage return of its own,
// as old Macintosh programs end lines; npos when no end is in the text.
// *needMore when carriage returns end the text and more is to come, which
// may begin with the `\n` they belong to.
size_t lineEnd(std::string_view text, size_t from, bool more, bool* needMore) {
    // Two scans for one byte each: find_first_of would test every byte
    // against the set, at a third of the reading time.
    const size_t newline = text.find('\n', from);
    const size_t stop = newline == std::string_view::npos ? text.size() : newline;
    const void* carriage = std::memchr(text.data() + from, '\r', stop - from);
    if (!carriage) return newline;
    size_t at = size_t(static_cast<const char*>(carriage) - text.data());
    size_t after = at;
    while (after < text.size() && text[after] == '\r') ++after;
    if (after == text.size()) {
        *needMore = more;
        return more ? std::string_view::npos : after;
    }
    return text[after] == '\n' ? after : at;
}

// A statement continued over several lines (each but the last ending in a
// backslash) as one line, in *joined.
std::string_view joinedLines(std::string_view raw, std::string* joined) {
    joined->clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && (raw.substr(i + 1, 1) == "\n" || raw.substr(i + 1, 1) == "\r")) {
            *joined += ' ';
            i += raw.substr(i + 1, 2) == "\r\n" ? 2 : 1;
        } else {
            *joined += raw[i];
        }
    }
    return *joined;
}

// The number an `s` value gives (0 for "off" and 0); false with the reason
// in *problem for one that is no number, or a mask past 32 bits.
bool objSmoothingNumber(std::string_view value, const ObjectFileOptions& options, uint64_t* number,
                        std::string* problem) {
    if (value.empty()) return *problem = "\"s\" needs a group number or \"off\"", false;
    if (value == "off" || value == "OFF" || value == "Off") {
        *number = 0;
        return true;
    }
    int64_t read = 0;
    if (!readWhole(value, &read) || read < 0)
        return *problem = "malformed smoothing group \"" + std::string(value) + "\" (a whole number or \"off\")", false;
    if (options.smoothingGroupsAsMask && read > 0xFFFFFFFFll)
        return *problem = "smoothing group mask " + std::to_string(read) + " has more than 32 bits", false;
    *number = uint64_t(read);
    return true;
}

struct SmoothingColouring {
    std::vector<std::pair<uint64_t, uint32_t>> bits;  // number -> its group bit, by number
    uint32_t groups = 0;                              // groups used
    std::string problem;                              // why no 32 groups do
};

// Greedy colouring of the graph of numbers whose faces touch, largest degree
// first (ties: the smaller number), each taking the lowest group none of its
// neighbours has. `faceNumbers` per face of `layer`, 0 for none.
SmoothingColouring colourSmoothingNumbers(const Layer& layer, const std::vector<uint64_t>& faceNumbers) {
    SmoothingColouring result;
    std::vector<uint64_t> numbers;
    for (uint64_t number : faceNumbers)
        if (number) numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    auto nodeOf = [&](uint64_t number) {
        return uint32_t(std::lower_bound(numbers.begin(), numbers.end(), number) - numbers.begin());
    };
    // (point, node) for every corner of a numbered face, each pair once.
    std::vector<std::pair<uint32_t, uint32_t>> touches;
    for (size_t p = 0; p < faceNumbers.size(); ++p)
        if (faceNumbers[p]) {
            uint32_t node = nodeOf(faceNumbers[p]);
            for (uint32_t point : layer.polygons[p].points) touches.emplace_back(point, node);
        }
    std::sort(touches.begin(), touches.end());
    touches.erase(std::unique(touches.begin(), touches.end()), touches.end());
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (size_t first = 0; first < touches.size();) {
        size_t end = first;
        while (end < touches.size() && touches[end].first == touches[first].first) ++end;
        if (end - first > 32) {
            result.problem = std::to_string(end - first) + " smoothing group numbers meet at point " +
                             std::to_string(touches[first].first + 1) + ", which 32 groups cannot keep apart";
            return result;
        }
        for (size_t a = first; a < end; ++a)
            for (size_t b = a + 1; b < end; ++b) {
                edges.emplace_back(touches[a].second, touches[b].second);
                edges.emplace_back(touches[b].second, touches[a].second);
            }
        first = end;
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<size_t> firstEdge(numbers.size() + 1, 0);
    for (const auto& edge : edges) ++firstEdge[edge.first + 1];
    for (size_t n = 0; n < numbers.size(); ++n) firstEdge[n + 1] += firstEdge[n];
    std::vector<uint32_t> order(numbers.size());
    for (uint32_t n = 0; n < order.size(); ++n) order[n] = n;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return firstEdge[a + 1] - firstEdge[a] > firstEdge[b + 1] - firstEdge[b];
    });
    constexpr uint32_t kNoGroup = 32;
    std::vector<uint32_t> group(numbers.size(), kNoGroup);
    for (uint32_t node : order) {
        uint32_t taken = 0;
        for (size_t e = firstEdge[node]; e < firstEdge[node + 1]; ++e)
            if (group[edges[e].second] != kNoGroup) taken |= uint32_t(1) << group[edges[e].second];
        if (taken == 0xFFFFFFFFu) {
            // Name a point where this number meets others.
            size_t at = 0;
            while (touches[at].second != node) ++at;
            result.problem = "smoothing group " + std::to_string(numbers[node]) + " touches faces of numbers that "
                             "take all 32 groups (at point " + std::to_string(touches[at].first + 1) +
                             " among others), which 32 groups cannot keep apart";
            return result;
        }
        uint32_t chosen = 0;
        while (taken & (uint32_t(1) << chosen)) ++chosen;
        group[node] = chosen;
        result.groups = std::max(result.groups, chosen + 1);
    }
    for (size_t n = 0; n < numbers.size(); ++n) result.bits.emplace_back(numbers[n], uint32_t(1) << group[n]);
    return result;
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
    // Text that is no OBJ statement, in a file with none, is some other
    // file; an empty file, or one of comments only, is an empty object.
    bool sawStatement = false;
    bool sawOtherText = false;

    std::shared_ptr<ObjFileMemory> memory = std::make_shared<ObjFileMemory>();

    // State the following faces take.
    std::string surface = kObjDefaultSurface;
    std::string smoothingTag;  // empty: none (masks only)
    uint64_t smoothingNumber = 0;  // the `s` number in force; 0: none
    bool explicitlyFlat = false;   // set by `s off` or `s 0`
    // Per face of the first layer, its `s` number (filled once a face has
    // one): the numbers become group bits when all are read.
    std::vector<uint64_t> faceNumbers;
    size_t flatFaces = 0;  // faces under `s off`
    std::string objectName;
    std::string groupNames;

    // Per corner of every face in file order, its vt and vn (kNone: none).
    // The vertex maps are filled once all are read, each sized once, rather
    // than grown (and rehashed) value by value.
    static constexpr uint32_t kNone = UINT32_MAX;
    std::vector<uint32_t> cornerTextures;
    std::vector<uint32_t> cornerNormals;
    size_t texturedCorners = 0;
    size_t normalCorners = 0;
    std::vector<uint32_t> facePoints;  // reused by every face
    std::vector<uint32_t> lineTextures;  // the `vt` kept `l` lines name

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

    // Texture coordinates and normals are kept as floats: a finite number
    // beyond their range would become infinite, which no OBJ file can hold.
    bool fitFloats(const double values[3], const char* what) {
        for (int k = 0; k < 3; ++k)
            if (std::isinf(float(values[k]))) return fail(std::string("number out of range for a float in ") + what);
        return true;
    }

    // `least` numbers at least; the first `most` go to `values` (missing
    // optional ones are 0), further ones need only be numbers. *end is where
    // the last of the first `most` ended.
    bool readNumbers(std::string_view rest, size_t least, size_t most, const char* what, double* values,
                     const char** end = nullptr) {
        size_t n = 0;
        for (std::string_view token = nextToken(&rest); !token.empty(); token = nextToken(&rest)) {
            double value = 0;
            if (!readNumber(token, &value)) return fail("malformed number \"" + std::string(token) + "\" in " + what);
            if (n < most) {
                values[n] = value;
                if (end) *end = token.data() + token.size();
            }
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
        const size_t firstCorner = cornerTextures.size();
        facePoints.clear();
        for (std::string_view token = nextToken(&rest); !token.empty(); token = nextToken(&rest)) {
            std::string_view parts[3];
            size_t partCount = 0;
            size_t start = 0;
            while (true) {
                size_t slash = token.find('/', start);
                if (partCount == 3) return undoFace(firstCorner, "face corner \"" + std::string(token) + "\" has more than three parts");
                parts[partCount++] = token.substr(start, slash == std::string_view::npos ? slash : slash - start);
                if (slash == std::string_view::npos) break;
                start = slash + 1;
            }
            uint32_t point = 0, vt = kNone, vn = kNone;
            if (!resolveIndex(parts[0], layer.points.size(), "vertex", &point)) return undoFace(firstCorner);
            if (partCount > 1 && !parts[1].empty() &&
                !resolveIndex(parts[1], textureCoordinates.size(), "texture coordinate", &vt))
                return undoFace(firstCorner);
            if (partCount > 2) {
                if (parts[2].empty())
                    return undoFace(firstCorner, "face corner \"" + std::string(token) + "\" has an empty normal index");
                if (!resolveIndex(parts[2], normals.size(), "normal", &vn)) return undoFace(firstCorner);
            }
            facePoints.push_back(point);
            cornerTextures.push_back(vt);
            cornerNormals.push_back(vn);
            texturedCorners += vt != kNone;
            normalCorners += vn != kNone;
        }
        if (facePoints.size() < 3)
            return undoFace(firstCorner, "a face needs at least three corners, found " + std::to_string(facePoints.size()));
        polygon.points.assign(facePoints.begin(), facePoints.end());  // one block of the exact size
        if (!object.findSurface(surface)) useSurface(surface);
        if (!smoothingTag.empty()) polygon.tags[kTypeSmGr] = smoothingTag;
        if (smoothingNumber != 0 && faceNumbers.empty()) faceNumbers.reserve(layer.polygons.capacity());
        if (smoothingNumber != 0 || !faceNumbers.empty()) {
            faceNumbers.resize(layer.polygons.size());
            faceNumbers.push_back(smoothingNumber);
        }
        flatFaces += explicitlyFlat;
        if (!objectName.empty()) polygon.tags[kTagObjObject] = objectName;
        if (!groupNames.empty()) polygon.tags[kTagObjGroup] = groupNames;
        layer.polygons.push_back(std::move(polygon));
        return true;
    }

    // A failed face fails the file; its corners go, so the tables stay
    // in step with the faces (the reason is already given when empty).
    bool undoFace(size_t firstCorner, const std::string& problem = "") {
        cornerTextures.resize(firstCorner);
        cornerNormals.resize(firstCorner);
        return problem.empty() ? false : fail(problem);
    }

    // The values of the faces' corners as a vertex map: a point whose
    // corners all have the same value holds it once, as a point value (a
    // smooth, seamless mesh then costs a value per point, not per corner);
    // the corners of the other points hold their own. Each table is sized
    // once, not grown value by value.
    void fillMap(VertexMap* map, const std::vector<uint32_t>& cornerIndex, const std::vector<Float3>& values,
                 size_t present) {
        if (present == 0) return;
        constexpr uint32_t kUnset = kNone - 1, kMixed = kNone - 2;
        const Layer& layer = object.layers.front();
        std::vector<uint32_t> shared(layer.points.size(), kUnset);
        size_t corner = 0;
        for (const Polygon& polygon : layer.polygons)
            for (uint32_t point : polygon.points) {
                uint32_t index = cornerIndex[corner++];
                uint32_t& s = shared[point];
                if (s == kUnset) s = index;
                else if (s != index && (s == kNone || s == kMixed || index == kNone ||
                                        std::memcmp(values[s].data(), values[index].data(), sizeof(Float3)) != 0))
                    s = kMixed;
            }
        size_t pointCount = 0, cornerCount = 0;
        for (uint32_t s : shared) pointCount += s < kMixed;
        corner = 0;
        for (const Polygon& polygon : layer.polygons)
            for (uint32_t point : polygon.points) cornerCount += shared[point] == kMixed && cornerIndex[corner++] != kNone;
        map->pointValues.reserve(pointCount);
        map->cornerValues.reserve(cornerCount);
        for (uint32_t p = 0; p < shared.size(); ++p)
            if (shared[p] < kMixed) map->pointValues.emplace(PointRef{0, p}, values[shared[p]]);
        corner = 0;
        for (uint32_t p = 0; p < layer.polygons.size(); ++p)
            for (uint32_t point : layer.polygons[p].points) {
                uint32_t index = cornerIndex[corner++];
                if (shared[point] == kMixed && index != kNone)
                    map->cornerValues.emplace(CornerRef{0, point, p}, values[index]);
            }
    }

    void fillCornerMaps() {
        fillMap(&textureMap, cornerTextures, textureCoordinates, texturedCorners);
        fillMap(&normalMap, cornerNormals, normals, normalCorners);
        std::vector<uint32_t>().swap(cornerTextures);
        std::vector<uint32_t>().swap(cornerNormals);
    }

    bool readSmoothing(std::string_view value) {
        uint64_t number = 0;
        std::string problem;
        if (!objSmoothingNumber(value, options, &number, &problem)) return fail(problem);
        explicitlyFlat = number == 0;
        if (!options.smoothingGroupsAsMask) {
            smoothingNumber = number;
            return true;
        }
        char text[32];
        std::snprintf(text, sizeof text, "0:%X", unsigned(number));
        smoothingTag = number ? text : "";
        return true;
    }

    // `keyword` and `rest`: the statement's, for the `l` and `p` lines whose
    // indices are resolved now, while the counts they count back from hold.
    void keep(std::string_view raw, std::string_view keyword = {}, std::string_view rest = {}) {
        Layer& layer = object.layers.front();
        KeptObjLine kept{uint32_t(layer.points.size()), uint32_t(layer.polygons.size()), std::string(raw), {}, false};
        if (keyword == "l" || keyword == "p") {
            kept.isPoints = keyword == "p";
            const size_t namedBefore = lineTextures.size();
            if (!lineReferences(rest, !kept.isPoints, &kept.references)) {
                kept.references.clear();
                lineTextures.resize(namedBefore);  // as text alone, it names nothing
            }
        }
        memory->keptLines.push_back(std::move(kept));
    }

    // The indices of an `l` (v or v/vt) or `p` (v) line; false for any
    // that cannot be read or resolved (the line is then kept as text alone).
    bool lineReferences(std::string_view rest, bool texturesAllowed, std::vector<ObjLineReference>* references) {
        const size_t pointCount = object.layers.front().points.size();
        for (std::string_view token = nextToken(&rest); !token.empty(); token = nextToken(&rest)) {
            size_t slash = token.find('/');
            std::string_view pointPart = token.substr(0, slash);
            ObjLineReference reference;
            int64_t raw = 0;
            if (!readWhole(pointPart, &raw) || raw == 0) return false;
            int64_t point = raw > 0 ? raw - 1 : int64_t(pointCount) + raw;
            if (point < 0 || uint64_t(point) >= pointCount) return false;
            reference.point = uint32_t(point);
            if (slash != std::string_view::npos) {
                std::string_view texturePart = token.substr(slash + 1);
                if (!texturesAllowed || texturePart.empty() || texturePart.find('/') != std::string_view::npos ||
                    !readWhole(texturePart, &raw) || raw == 0)
                    return false;
                int64_t texture = raw > 0 ? raw - 1 : int64_t(textureCoordinates.size()) + raw;
                if (texture < 0 || uint64_t(texture) >= textureCoordinates.size()) return false;
                reference.textured = true;
                reference.texture = textureCoordinates[size_t(texture)];
                lineTextures.push_back(uint32_t(texture));
            }
            references->push_back(reference);
        }
        return !references->empty();
    }

    // A point; what follows its z (w, vertex colours, a comment) is kept
    // verbatim for it, so that the points keep their indices and colours.
    bool readPoint(std::string_view line, std::string_view rest) {
        double p[3];
        const char* zEnd = nullptr;
        if (!readNumbers(rest, 3, 3, "vertex", p, &zEnd)) return false;
        std::vector<Point>& points = object.layers.front().points;
        std::string_view tail = line.substr(size_t(zEnd - line.data()));
        if (!trimmed(tail).empty() || !memory->pointTails.empty()) {
            memory->pointTails.resize(points.size());
            memory->pointTails.emplace_back(trimmed(tail).empty() ? std::string_view() : tail);
        }
        points.push_back({{p[0], p[1], p[2]}, false});
        return true;
    }

    // `line`: the statement (continuation lines joined); `raw`: its lines
    // as they stand in the file, kept for whatever is not turned into the object.
    bool readLine(std::string_view line, std::string_view raw) {
        if (size_t bad = firstNonTextByte(raw); bad != std::string_view::npos) {
            char text[96];
            std::snprintf(text, sizeof text, "holds the byte 0x%02X, which no text has: binary data, not an OBJ file",
                          unsigned(static_cast<unsigned char>(raw[bad])));
            return fail(text);
        }
        if (lineNumber == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);  // a UTF-8 mark
        std::string_view statement = line;
        size_t hash = statement.find('#');
        if (hash != std::string_view::npos) statement = statement.substr(0, hash);
        std::string_view rest = statement;
        std::string_view keyword = nextToken(&rest);
        // The statements of nearly every line first.
        if (keyword == "v") return sawStatement = true, readPoint(line, rest);
        if (keyword == "f") return sawStatement = true, readFace(rest);
        if (isObjKeyword(keyword)) sawStatement = true;
        else if (!keyword.empty()) sawOtherText = true;
        if (keyword == "vt") {
            double t[3];
            if (!readNumbers(rest, 1, 3, "texture coordinate", t) || !fitFloats(t, "texture coordinate")) return false;
            textureCoordinates.push_back({float(t[0]), float(t[1]), float(t[2])});
            return true;
        }
        if (keyword == "vn") {
            double n[3];
            if (!readNumbers(rest, 3, 3, "normal", n) || !fitFloats(n, "normal")) return false;
            normals.push_back({float(n[0]), float(n[1]), float(n[2])});
            return true;
        }
        if (keyword == "fo") return readFace(rest);
        // State lines set what the following faces get and stay in the file
        // as they were; the writer follows them and adds a line only where a
        // face's state has changed since.
        if (keyword == "usemtl") {
            std::string_view name = trimmed(rest);
            if (name.empty())
                addFileNote(options, true,
                            sourceName + ":" + std::to_string(lineNumber) +
                                ": \"usemtl\" names no material; the faces after it get the surface \"" +
                                kObjDefaultSurface + "\"");
            surface = name.empty() ? std::string(kObjDefaultSurface) : std::string(name);
            useSurface(surface);
        } else if (keyword == "mtllib") {
            std::string_view names = trimmed(rest);
            if (!names.empty()) memory->materialLibraries.emplace_back(names);
        } else if (keyword == "s") {
            if (!readSmoothing(nextToken(&rest))) return false;
        } else if (keyword == "o") {
            objectName = std::string(trimmed(rest));
        } else if (keyword == "g") {
            groupNames = std::string(trimmed(rest));
        }
        // Everything else (comments, lines, points, free-form geometry,
        // display attributes, statements of other programs) has no place in
        // the host's polygon mesh and is kept as it stands.
        keep(raw, keyword, rest);
        return true;
    }

    void begin() { object.layers.emplace_back(); }

    // Reads the statements of `text`. With `more` set the text is the start
    // of what remains and the statement running past its end is left for
    // the next call; *used tells how much was read.
    bool readStatements(std::string_view text, bool more, size_t* used) {
        std::string joined;
        size_t start = 0;
        *used = 0;
        while (start < text.size()) {
            size_t firstLine = lineNumber + 1;
            // A backslash at the end of a line continues the statement on the next.
            size_t end = start;
            bool continued = false;
            while (true) {
                bool needMore = false;
                size_t newline = lineEnd(text, end, more, &needMore);
                if (needMore || newline == std::string_view::npos) {
                    if (more) {
                        lineNumber = firstLine - 1;
                        return true;
                    }
                    newline = text.size();
                }
                ++lineNumber;
                size_t last = newline;
                while (last > start && text[last - 1] == '\r') --last;
                end = newline;
                // (Only onto a line that is there: a backslash on the last
                // line is part of it.)
                if (last > start && text[last - 1] == '\\' && newline < text.size()) {
                    if (newline + 1 < text.size()) {
                        continued = true;
                        end = newline + 1;
                        continue;
                    }
                    if (more) {
                        lineNumber = firstLine - 1;
                        return true;
                    }
                }
                break;
            }
            std::string_view raw = text.substr(start, end - start);
            // Carriage returns at the end (of a Windows line end, or a
            // run of them) are no part of the line and are not written back.
            while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
            std::string_view line = raw;
            if (continued) line = joinedLines(raw, &joined);
            size_t reported = lineNumber;
            lineNumber = firstLine;
            if (!readLine(line, raw)) return false;
            lineNumber = reported;
            start = end + 1;
            *used = std::min(start, text.size());
        }
        return true;
    }

    bool finish() {
        if (sawOtherText && !sawStatement) {
            if (error) *error = sourceName + ": holds no OBJ statement (v, f, ...): not an OBJ file";
            return false;
        }
        if (!assignSmoothingGroups()) return false;
        keepSpareValues();
        fillCornerMaps();
        if (texturedCorners) object.vertexMaps.push_back(std::move(textureMap));
        if (normalCorners) object.vertexMaps.push_back(std::move(normalMap));
        if (flatFaces && options.smoothingAngleDegrees > 0)
            addFileNote(options, false,
                        sourceName + ": " + std::to_string(flatFaces) + (flatFaces == 1 ? " face is" : " faces are") +
                            " under \"s off\", which here still smooths by its surface's angle; give "
                            "--smoothing-angle 0 to keep such faces flat");
        const Layer& layer = object.layers.front();
        memory->points = uint32_t(layer.points.size());
        memory->polygons = uint32_t(layer.polygons.size());
        object.formatMemory = std::move(memory);
        return true;
    }

    // `vt` and `vn` lines no face uses stay in the record, to be written again.
    void keepSpareValues() {
        auto spare = [](const std::vector<uint32_t>& used, const std::vector<uint32_t>& alsoUsed,
                        const std::vector<Float3>& values, std::vector<Float3>* kept) {
            std::vector<bool> isUsed(values.size(), false);
            for (uint32_t index : used)
                if (index != kNone) isUsed[index] = true;
            for (uint32_t index : alsoUsed) isUsed[index] = true;
            for (size_t i = 0; i < values.size(); ++i)
                if (!isUsed[i]) kept->push_back(values[i]);
        };
        // A face saves texture coordinates only when every corner has one:
        // those of the other faces are spare too.
        std::vector<uint32_t> savedTextures;
        savedTextures.reserve(cornerTextures.size());
        size_t corner = 0;
        for (const Polygon& polygon : object.layers.front().polygons) {
            const size_t end = corner + polygon.points.size();
            bool whole = std::find(cornerTextures.begin() + corner, cornerTextures.begin() + end, kNone) ==
                         cornerTextures.begin() + end;
            if (whole) savedTextures.insert(savedTextures.end(), cornerTextures.begin() + corner, cornerTextures.begin() + end);
            corner = end;
        }
        spare(savedTextures, lineTextures, textureCoordinates, &memory->spareTextures);
        spare(cornerNormals, {}, normals, &memory->spareNormals);
    }

    // Numbered smoothing groups become group bits: as they are while every
    // number is 1 to 32, else a bit per number such that two numbers whose
    // faces share a point never share one (Blender numbers every smooth
    // region, `s 1` to `s 144`), groups 1 to 16 where they suffice.
    bool assignSmoothingGroups() {
        if (faceNumbers.empty()) return true;
        Layer& layer = object.layers.front();
        faceNumbers.resize(layer.polygons.size());
        uint64_t largest = *std::max_element(faceNumbers.begin(), faceNumbers.end());
        std::vector<std::pair<uint64_t, uint32_t>> bits;
        if (largest > 32) {
            SmoothingColouring colouring = colourSmoothingNumbers(layer, faceNumbers);
            if (!colouring.problem.empty()) {
                if (error) *error = sourceName + ": " + colouring.problem;
                return false;
            }
            bits = std::move(colouring.bits);
            addFileNote(options, false,
                        sourceName + ": " + std::to_string(bits.size()) + " smoothing group numbers became " +
                            std::to_string(colouring.groups) + " groups (numbers whose faces share a point got "
                            "different groups)");
        }
        char text[32];
        uint64_t lastNumber = 0;
        std::string tag;
        for (size_t p = 0; p < faceNumbers.size(); ++p) {
            uint64_t number = faceNumbers[p];
            if (number == 0) continue;
            if (number != lastNumber || tag.empty()) {
                uint32_t mask = uint32_t(1) << (number - 1 < 32 ? number - 1 : 0);
                if (!bits.empty())
                    mask = std::lower_bound(bits.begin(), bits.end(), std::make_pair(number, uint32_t(0)))->second;
                std::snprintf(text, sizeof text, "0:%X", unsigned(mask));
                tag = text;
                lastNumber = number;
            }
            layer.polygons[p].tags[kTypeSmGr] = tag;
        }
        memory->groupBits = std::move(bits);
        std::vector<uint64_t>().swap(faceNumbers);
        return true;
    }

    bool read(std::string_view text) {
        begin();
        size_t used = 0;
        return readStatements(text, false, &used) && finish();
    }
};

std::string fileStem(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// --- Writing ---------------------------------------------------------------

// Output text in large blocks: appended to a buffer that goes to the sink
// whenever it passes a megabyte (or stays whole without a sink).
struct TextOut {
    static constexpr size_t kBlock = size_t(1) << 20;
    OutputSink* sink = nullptr;
    std::string text;

    explicit TextOut(OutputSink* target) : sink(target) {
        if (sink) text.reserve(kBlock + 4096);
    }
    void endLine() {
        text += '\n';
        if (sink && text.size() >= kBlock) flush();
    }
    void flush() {
        if (!sink) return;
        writeBytes(sink, text);
        text.clear();
    }
    template <class Number>
    void number(Number value) {
        char digits[40];
        auto [end, problem] = std::to_chars(digits, digits + sizeof digits, value);
        text.append(digits, problem == std::errc() ? end : digits);
    }
};

struct FloatBits {
    uint32_t bits[3];
    friend bool operator==(const FloatBits&, const FloatBits&) = default;
};

FloatBits bitsOf(const Float3& value) {
    FloatBits key;
    std::memcpy(key.bits, value.data(), sizeof key.bits);
    return key;
}

size_t hashOf(const FloatBits& key) {
    uint64_t h = (uint64_t(key.bits[0]) << 32 | key.bits[1]) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) + key.bits[2] * 0xC2B2AE3D27D4EB4Full;
    return size_t(h ^ (h >> 32));
}

// Float triples written once each, numbered from 1 in order of first use;
// two values share a line only when their bits are the same (so 0 and -0 do
// not). One flat open-addressed table, kept at most half full; a slot holds
// the value's number and 32 further bits of its hash, so that the value
// list is read only when those agree (at a million values the table takes
// half the memory of one holding the bits themselves).
struct SharedValues {
    struct Slot {
        uint32_t number = 0;  // 0: free
        uint32_t check = 0;
    };
    std::vector<Float3> values;
    std::vector<Slot> slots = std::vector<Slot>(1024, Slot{});

    // Sized for `count` values up front, so that a table filled by that
    // many is never rehashed.
    void expect(size_t count) {
        size_t size = slots.size();
        while (size < 2 * count) size *= 2;
        if (size > slots.size()) rehash(size);
    }

    uint32_t number(const Float3& value) {
        FloatBits key = bitsOf(value);
        size_t hash = hashOf(key);
        uint32_t check = checkOf(hash);
        size_t mask = slots.size() - 1;
        size_t slot = hash & mask;
        for (; slots[slot].number != 0; slot = (slot + 1) & mask)
            if (slots[slot].check == check && bitsOf(values[slots[slot].number - 1]) == key) return slots[slot].number;
        values.push_back(value);
        uint32_t added = uint32_t(values.size());
        slots[slot] = {added, check};
        if (values.size() * 2 > slots.size()) rehash(slots.size() * 2);
        return added;
    }

    // The same, first asking the point's last value (its number, 0: none):
    // the corners of a point mostly share one.
    uint32_t number(const Float3& value, uint32_t* last) {
        if (*last != 0 && bitsOf(values[*last - 1]) == bitsOf(value)) return *last;
        *last = number(value);
        return *last;
    }

    // Once every value is numbered.
    void dropLookups() { std::vector<Slot>().swap(slots); }

private:
    static uint32_t checkOf(size_t hash) { return uint32_t(uint64_t(hash) >> 32); }

    void rehash(size_t size) {
        std::vector<Slot> old(size, Slot{});
        old.swap(slots);
        size_t mask = slots.size() - 1;
        for (const Slot& entry : old) {
            if (entry.number == 0) continue;
            size_t slot = hashOf(bitsOf(values[entry.number - 1])) & mask;
            while (slots[slot].number != 0) slot = (slot + 1) & mask;
            slots[slot] = entry;
        }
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

const std::string& tagText(const Polygon& polygon, uint32_t type) {
    static const std::string none;
    auto it = polygon.tags.find(type);
    return it == polygon.tags.end() ? none : it->second;
}

// What the faces written so far take from the state lines before them.
struct WrittenState {
    std::string objectName, groupNames, surface = kObjDefaultSurface, smoothing = "off";

    // A kept line that is a state line moves the state as the reader did;
    // `groupBits` are the bits the file's group numbers were given.
    void follow(std::string_view line, const ObjectFileOptions& options,
                const std::vector<std::pair<uint64_t, uint32_t>>& groupBits) {
        std::string joined;
        std::string_view rest = line.find_first_of("\r\n") == std::string_view::npos ? line : joinedLines(line, &joined);
        size_t hash = rest.find('#');
        if (hash != std::string_view::npos) rest = rest.substr(0, hash);
        std::string_view keyword = nextToken(&rest);
        if (keyword == "o") objectName = std::string(trimmed(rest));
        else if (keyword == "g") groupNames = std::string(trimmed(rest));
        else if (keyword == "usemtl") surface = trimmed(rest).empty() ? kObjDefaultSurface : std::string(trimmed(rest));
        else if (keyword == "s") {
            uint64_t number = 0;
            std::string problem;
            if (!objSmoothingNumber(nextToken(&rest), options, &number, &problem)) return;
            uint32_t mask = 0;
            if (options.smoothingGroupsAsMask) mask = uint32_t(number);
            else if (!groupBits.empty() && number != 0) {
                auto at = std::lower_bound(groupBits.begin(), groupBits.end(), std::make_pair(number, uint32_t(0)));
                if (at == groupBits.end() || at->first != number) return;
                mask = at->second;
            } else if (number <= 32) mask = number ? uint32_t(1) << (number - 1) : 0;
            else return;
            smoothing = smoothingText(mask, options);
        }
    }
};

// Why OBJ cannot store `name` as the rest of a state line (`usemtl NAME`,
// `o NAME`), so that the reader gives back the same text; "" when it can.
std::string objNameProblem(std::string_view name, bool mayBeEmpty) {
    if (name.empty()) return mayBeEmpty ? "" : "is empty";
    if (name.find_first_of("\n\r") != std::string_view::npos) return "holds a line break";
    if (size_t bad = firstNonTextByte(name); bad != std::string_view::npos) {
        unsigned byte = static_cast<unsigned char>(name[bad]);
        if (byte == 0) return "holds a NUL byte";
        char text[40];
        std::snprintf(text, sizeof text, "holds the control byte 0x%02X", byte);
        return text;
    }
    if (name.find('#') != std::string_view::npos) return "holds a '#' (it would start a comment)";
    if (isBlank(name.front()) || isBlank(name.back())) return "starts or ends with a blank";
    if (name.back() == '\\') return "ends in a backslash (it would join the next line)";
    return "";
}

// The host's default surface (of LWO polygons without a SURF tag, held
// under the empty name) is OBJ's default surface, that of faces before any
// `usemtl`.
const std::string& objSurfaceOf(const Polygon& polygon) {
    static const std::string objDefault = kObjDefaultSurface;
    return polygon.surface.empty() ? objDefault : polygon.surface;
}

// Per corner of a face: its numbers among the vt and vn lines (vt 0: none).
struct CornerRefs {
    uint32_t texture = 0;
    uint32_t normal = 0;
};

// A kept line as it was, unless its indices would name other elements where
// it now stands (negative ones counting back over lines that moved, texture
// coordinates renumbered): then as `l V/VT ...` (`p V ...`) in numbers
// from the start. *nextTexture walks `textureNumbers`, the written numbers
// of the kept lines' coordinates.
void writeKeptLine(const KeptObjLine& line, size_t pointsWritten, size_t texturesWritten,
                   const std::vector<uint32_t>& textureNumbers, size_t* nextTexture, TextOut& out) {
    if (line.references.empty()) {
        out.text += line.text;
        out.endLine();
        return;
    }
    const size_t firstTexture = *nextTexture;
    std::string joined;
    std::string_view rest = line.text.find_first_of("\r\n") == std::string::npos ? std::string_view(line.text)
                                                                                 : joinedLines(line.text, &joined);
    if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    nextToken(&rest);  // the keyword
    bool same = true;
    for (const ObjLineReference& reference : line.references) {
        std::string_view token = nextToken(&rest);
        size_t slash = token.find('/');
        int64_t raw = 0;
        readWhole(token.substr(0, slash), &raw);
        if (raw < 0 && int64_t(pointsWritten) + raw != int64_t(reference.point)) same = false;
        if (!reference.textured) continue;
        uint32_t number = textureNumbers[(*nextTexture)++];
        readWhole(token.substr(slash + 1), &raw);
        if (raw > 0 ? uint64_t(raw) != number : int64_t(texturesWritten) + raw + 1 != int64_t(number)) same = false;
    }
    if (same) {
        out.text += line.text;
        out.endLine();
        return;
    }
    size_t texture = firstTexture;
    out.text += line.isPoints ? "p" : "l";
    for (const ObjLineReference& reference : line.references) {
        out.text += ' ';
        out.number(uint64_t(reference.point) + 1);
        if (!reference.textured) continue;
        out.text += '/';
        out.number(textureNumbers[texture++]);
    }
    out.endLine();
}

void writeObjText(const Object& object, const ObjectFileOptions& options, TextOut& out) {
    const SavedNormals savedValues = savedNormals(object);
    const VertexMap* textures = textureMapToWrite(object);

    // Values first: OBJ wants every vt and vn before the faces that use them
    // only by convention, but many readers insist on it.
    SharedValues textureValues, normalValues;
    std::vector<CornerRefs> corners;
    std::vector<size_t> firstPoint;
    std::vector<const Float3*> cornerTextures;
    size_t pointTotal = 0;
    size_t cornerTotal = 0;
    for (const Layer& layer : object.layers)
        for (const Polygon& polygon : layer.polygons) cornerTotal += polygon.points.size();
    corners.reserve(cornerTotal);
    // Mostly one value per point, more only at seams and creases.
    size_t pointsInAll = 0;
    for (const Layer& layer : object.layers) pointsInAll += layer.points.size();
    normalValues.expect(pointsInAll);
    if (textures) textureValues.expect(pointsInAll);
    std::vector<uint32_t> lastTexture, lastNormal;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        lastTexture.assign(textures ? layer.points.size() : 0, 0);
        lastNormal.assign(layer.points.size(), 0);
        firstPoint.push_back(pointTotal + 1);
        pointTotal += layer.points.size();
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            Vec3 face{0, 0, 1};  // the fallback of a degenerate face, as good as any
            bool haveFace = false;
            // Texture coordinates only when every corner has one.
            faceTextures(textures, l, p, polygon, &cornerTextures);
            for (size_t c = 0; c < polygon.points.size(); ++c) {
                uint32_t point = polygon.points[c];
                CornerRefs refs;
                if (!cornerTextures.empty()) refs.texture = textureValues.number(*cornerTextures[c], &lastTexture[point]);
                Float3 value{};
                if (!savedValues.find(l, point, p, &value)) {
                    if (!haveFace) {
                        newellNormal(layer, polygon, &face);
                        haveFace = true;
                    }
                    value = {float(face.x), float(face.y), float(face.z)};
                }
                refs.normal = normalValues.number(value, &lastNormal[point]);
                corners.push_back(refs);
            }
        }
    }

    // What the file held beyond the faces: its spare values after the
    // faces' own, and the coordinates its kept `l` lines name. When an edit
    // has added or removed points since, the text kept per point and the
    // lines naming points have lost their places and are left out.
    static const ObjFileMemory kNothingKept;
    const ObjFileMemory* memory = objFileMemory(object);
    if (!memory) memory = &kNothingKept;
    const uint32_t firstLayerPoints = object.layers.empty() ? 0 : uint32_t(object.layers[0].points.size());
    const bool pointsMoved = memory != &kNothingKept && memory->points != firstLayerPoints;
    for (const Float3& value : memory->spareTextures) textureValues.number(value);
    for (const Float3& value : memory->spareNormals) normalValues.number(value);
    std::vector<uint32_t> lineTextureNumbers;  // of every textured reference of the kept lines, in order
    size_t keptLeftOut = 0;
    for (const KeptObjLine& line : memory->keptLines) {
        if (pointsMoved && !line.references.empty()) ++keptLeftOut;
        else
            for (const ObjLineReference& reference : line.references)
                if (reference.textured) lineTextureNumbers.push_back(textureValues.number(reference.texture));
    }
    const std::vector<std::string>& pointTails = pointsMoved ? kNothingKept.pointTails : memory->pointTails;
    if (pointsMoved && (keptLeftOut || !memory->pointTails.empty()))
        addFileNote(options, true,
                    "the object has " + std::to_string(firstLayerPoints) + " points where its OBJ file had " +
                        std::to_string(memory->points) + ", so " + std::to_string(keptLeftOut) +
                        " kept lines naming points and the text after the points' coordinates were left out");

    // Only the values and the corners' numbers are written from here on;
    // the lookup tables go before the text is built, which is when the
    // run's memory peaks.
    textureValues.dropLookups();
    normalValues.dropLookups();
    std::vector<uint32_t>().swap(lastTexture);
    std::vector<uint32_t>().swap(lastNormal);

    // Kept lines go back among the points while no face had come before
    // them, else before the face that followed them.
    const std::vector<KeptObjLine>& kept = memory->keptLines;
    size_t nextKept = 0;
    size_t nextLineTexture = 0;
    size_t pointsWritten = 0, texturesWritten = 0;
    bool valuesWritten = false;
    WrittenState state;
    auto writeKeptUpTo = [&](uint32_t points, uint32_t polygons) {
        for (; nextKept < kept.size() && kept[nextKept].polygons <= polygons &&
               (kept[nextKept].polygons > 0 || kept[nextKept].points <= points);
             ++nextKept) {
            const KeptObjLine& line = kept[nextKept];
            // A line naming texture coordinates waits for the `vt` lines
            // (and the kept lines after it with it, in their order).
            if (!valuesWritten && std::any_of(line.references.begin(), line.references.end(),
                                              [](const ObjLineReference& r) { return r.textured; }))
                break;
            if (pointsMoved && !line.references.empty()) continue;
            writeKeptLine(line, pointsWritten, texturesWritten, lineTextureNumbers, &nextLineTexture, out);
            state.follow(line.text, options, memory->groupBits);
        }
    };
    // Text that is no OBJ statement (kept from a file whose only statements
    // were `vp` lines, say) would make the file unreadable unless a
    // statement comes with it; an empty `g` names the default group.
    bool anyPolygon = std::any_of(object.layers.begin(), object.layers.end(),
                                  [](const Layer& layer) { return !layer.polygons.empty(); });
    if (pointTotal == 0 && !anyPolygon && textureValues.values.empty() && normalValues.values.empty()) {
        bool keptStatement = false, keptText = false;
        for (const KeptObjLine& line : kept) {
            std::string_view rest = line.text;
            size_t hash = rest.find('#');
            if (hash != std::string_view::npos) rest = rest.substr(0, hash);
            std::string_view keyword = nextToken(&rest);
            keptStatement = keptStatement || isObjKeyword(keyword);
            keptText = keptText || !keyword.empty();
        }
        if (keptText && !keptStatement) {
            out.text += "g";
            out.endLine();
        }
    }
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const std::vector<Point>& points = object.layers[l].points;
        for (uint32_t i = 0; i < points.size(); ++i) {
            if (l == 0) writeKeptUpTo(i, 0);
            ++pointsWritten;
            const Vec3& position = points[i].position;
            out.text += "v ";
            out.number(position.x);
            out.text += ' ';
            out.number(position.y);
            out.text += ' ';
            out.number(position.z);
            if (l == 0 && i < pointTails.size()) out.text += pointTails[i];
            out.endLine();
        }
    }
    for (const Float3& t : textureValues.values) {
        out.text += "vt ";
        out.number(t[0]);
        out.text += ' ';
        out.number(t[1]);
        if (t[2] != 0.0f) {
            out.text += ' ';
            out.number(t[2]);
        }
        out.endLine();
    }
    for (const Float3& n : normalValues.values) {
        out.text += "vn ";
        out.number(n[0]);
        out.text += ' ';
        out.number(n[1]);
        out.text += ' ';
        out.number(n[2]);
        out.endLine();
    }
    texturesWritten = textureValues.values.size();
    valuesWritten = true;
    const uint32_t allPoints = firstLayerPoints;
    writeKeptUpTo(allPoints, 0);

    size_t corner = 0;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (l == 0) writeKeptUpTo(allPoints, p);
            reportProgress(corner, cornerTotal);
            if (const std::string& name = tagText(polygon, kTagObjObject); name != state.objectName) {
                state.objectName = name;
                out.text += name.empty() ? "o" : "o " + name;
                out.endLine();
            }
            if (const std::string& names = tagText(polygon, kTagObjGroup); names != state.groupNames) {
                state.groupNames = names;
                out.text += names.empty() ? "g" : "g " + names;
                out.endLine();
            }
            if (const std::string& surface = objSurfaceOf(polygon); surface != state.surface) {
                state.surface = surface;
                out.text += "usemtl " + state.surface;
                out.endLine();
            }
            if (std::string s = smoothingText(smoothingGroupsOf(polygon), options); s != state.smoothing) {
                state.smoothing = s;
                out.text += "s " + s;
                out.endLine();
            }
            bool face = polygon.type == kTypeFACE && polygon.points.size() >= 3;
            out.text += face ? "f" : polygon.points.size() == 1 ? "p" : "l";
            for (uint32_t point : polygon.points) {
                out.text += ' ';
                out.number(uint64_t(firstPoint[l] + point));
                if (!face) continue;
                const CornerRefs& refs = corners[corner++];
                out.text += '/';
                if (refs.texture) out.number(refs.texture);
                out.text += '/';
                out.number(refs.normal);
            }
            out.endLine();
        }
    }
    writeKeptUpTo(UINT32_MAX, UINT32_MAX);
    out.flush();
}

}  // namespace

const Float3* objTextureAt(const VertexMap& map, uint32_t layer, uint32_t point, uint32_t polygon) {
    if (auto corner = map.cornerValues.find(CornerRef{layer, point, polygon}); corner != map.cornerValues.end())
        return &corner->second;
    if (auto shared = map.pointValues.find(PointRef{layer, point}); shared != map.pointValues.end())
        return &shared->second;
    return nullptr;
}

void faceTextures(const VertexMap* map, uint32_t layer, uint32_t polygonIndex, const Polygon& polygon,
                  std::vector<const Float3*>* values) {
    values->clear();
    if (!map) return;
    for (uint32_t point : polygon.points) {
        const Float3* value = objTextureAt(*map, layer, point, polygonIndex);
        if (!value) {
            values->clear();
            return;
        }
        values->push_back(value);
    }
}

std::string nonFiniteSavedValue(const Object& object, bool normalsToo) {
    auto finite = [](const Float3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); };
    auto allFinite = [&](const VertexMap* map) {
        if (!map) return true;
        for (const auto& entry : map->pointValues)
            if (!finite(entry.second)) return false;
        for (const auto& entry : map->cornerValues)
            if (!finite(entry.second)) return false;
        return true;
    };
    const VertexMap* textures = textureMapToWrite(object);
    bool texturesFinite = allFinite(textures);
    bool normalsFinite = !normalsToo || (allFinite(object.findVertexMap(kTypeNORM, kShadeloomNormalMap)) &&
                                         allFinite(object.findVertexMap(kTypeNORM, kObjNormalMap)));
    if (texturesFinite && normalsFinite) return "";
    // Rare: only now look at what the writers would take for each corner.
    const SavedNormals normals = savedNormals(object);
    std::vector<const Float3*> cornerTextures;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (polygon.type != kTypeFACE || polygon.points.size() < 3) continue;
            auto corner = [&](uint32_t point) {
                return "polygon " + std::to_string(p + 1) + " of layer " + std::to_string(l + 1) + " at point " +
                       std::to_string(point + 1);
            };
            if (!texturesFinite) {
                faceTextures(textures, l, p, polygon, &cornerTextures);
                for (size_t c = 0; c < cornerTextures.size(); ++c)
                        if (!finite(*cornerTextures[c]))
                            return "the texture coordinate of " + corner(polygon.points[c]) + " is not a finite number";
            }
            if (!normalsFinite)
                for (uint32_t point : polygon.points) {
                    Float3 value{};
                    if (normals.find(l, point, p, &value) && !finite(value))
                        return "the normal of " + corner(point) + " is not a finite number";
                }
        }
    }
    return "";
}

const ObjFileMemory* objFileMemory(const Object& object) {
    return dynamic_cast<const ObjFileMemory*>(object.formatMemory.get());
}

bool checkObj(const Object& object, const ObjectFileOptions&, std::string* error) {
    auto refuse = [error](const std::string& problem) {
        if (error) *error = "cannot write the object as OBJ: " + problem + ", which OBJ cannot store";
        return false;
    };
    const std::string* lastSurface = nullptr;  // faces mostly share the one before's
    for (size_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (size_t i = 0; i < layer.points.size(); ++i) {
            const Vec3& p = layer.points[i].position;
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return refuse("point " + std::to_string(i + 1) + " of layer " + std::to_string(l + 1) +
                              " has a coordinate that is not a finite number");
        }
        for (size_t p = 0; p < layer.polygons.size(); ++p) {
            const Polygon& polygon = layer.polygons[p];
            if (!lastSurface || *lastSurface != polygon.surface) {
                if (std::string problem = objNameProblem(polygon.surface, true); !problem.empty()) {
                    // Named as the surface, which is what the user would rename.
                    const Surface* surface = object.findSurface(polygon.surface);
                    TextPlace place = surface ? TextPlace{TextKind::SurfaceName, 0, size_t(surface - object.surfaces.data())}
                                              : TextPlace{TextKind::PolygonSurface, l, p};
                    return refuse(placeText(place) + " " + problem);
                }
                lastSurface = &polygon.surface;
            }
            for (uint32_t type : {kTagObjObject, kTagObjGroup})
                if (auto tag = polygon.tags.find(type); tag != polygon.tags.end())
                    if (std::string problem = objNameProblem(tag->second, true); !problem.empty())
                        return refuse(placeText({TextKind::PolygonTag, l, p, type}) + " " + problem);
        }
    }
    if (std::string value = nonFiniteSavedValue(object, true); !value.empty()) return refuse(value);
    return true;
}

std::optional<Object> parseObj(std::string_view text, const std::string& sourceName,
                               const ObjectFileOptions& options, std::string* error) {
    ObjReader reader(sourceName, options, error);
    if (!reader.read(text)) return std::nullopt;
    return std::move(reader.object);
}

std::string objText(const Object& object, const ObjectFileOptions& options) {
    TextOut out(nullptr);
    writeObjText(object, options, out);
    return std::move(out.text);
}

bool loadObj(const std::string& name, std::string_view text, const ObjectFileOptions& options, Object* object,
             std::string* error) {
    std::optional<Object> read = parseObj(text, name, options, error);
    if (!read) return false;
    read->name = fileStem(name);
    *object = std::move(*read);
    return true;
}

namespace {

// Polygons on the host's default surface and on one named as OBJ's default
// come back on one surface.
void noteSharedDefaultSurface(const Object& object, const ObjectFileOptions& options) {
    bool unnamed = false, named = false;
    for (const Layer& layer : object.layers)
        for (const Polygon& polygon : layer.polygons) {
            unnamed = unnamed || polygon.surface.empty();
            named = named || polygon.surface == kObjDefaultSurface;
        }
    if (unnamed && named)
        addFileNote(options, true,
                    std::string("OBJ: the polygons on the host's default surface and those on \"") + kObjDefaultSurface +
                        "\" are both written on \"" + kObjDefaultSurface + "\"");
}

}  // namespace

bool writeObj(OutputSink* sink, const Object& object, const ObjectFileOptions& options, std::string* error) {
    if (!checkObj(object, options, error)) return false;
    noteCarriedMaps(object, options, "OBJ",
                    {textureMapToWrite(object), object.findVertexMap(kTypeNORM, kShadeloomNormalMap),
                     object.findVertexMap(kTypeNORM, kObjNormalMap)});
    noteSharedDefaultSurface(object, options);
    TextOut out(sink);
    writeObjText(object, options, out);
    return sink->failure == 0;
}

bool loadObjFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error) {
    // Read in blocks, each parsed before the next is read: the text of a
    // large file never stands in memory beside the object made from it.
    constexpr size_t kBlock = size_t(4) << 20;
    // Longer than any statement a program writes; a file of one endless
    // line is refused before it fills the memory.
    constexpr size_t kLongestStatement = size_t(64) << 20;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (error) *error = "cannot open \"" + path + "\": " + systemReason(errno);
        return false;
    }
    ObjReader reader(path, options, error);
    reader.begin();
    std::string pending;
    bool first = true, ok = true, atEnd = false;
    while (ok && !atEnd) {
        size_t had = pending.size();
        pending.resize(had + (first ? kTextHeadSize : kBlock));
        size_t got = std::fread(pending.data() + had, 1, pending.size() - had, file);
        pending.resize(had + got);
        if (std::ferror(file)) {
            if (error) *error = "cannot read \"" + path + "\": " + systemReason(errno);
            ok = false;
            break;
        }
        atEnd = std::feof(file) != 0;
        if (first && !looksLikeText(path, pending, error)) {
            ok = false;
            break;
        }
        first = false;
        size_t used = 0;
        ok = reader.readStatements(pending, !atEnd, &used);
        reportFileProgress(file);
        pending.erase(0, used);
        if (ok && pending.size() > kLongestStatement) {
            if (error) *error = path + ":" + std::to_string(reader.lineNumber + 1) + ": a line longer than 64 MiB";
            ok = false;
        }
    }
    std::fclose(file);
    if (!ok || !reader.finish()) return false;
    reader.object.name = fileStem(path);
    *object = std::move(reader.object);
    return true;
}

bool saveObjFile(const std::string& path, const Object& object, const ObjectFileOptions& options,
                 std::string* error) {
    return writeFileAtomically(
        path, [&](OutputSink* sink, std::string* reason) { return writeObj(sink, object, options, reason); }, error);
}

}  // namespace modeler
