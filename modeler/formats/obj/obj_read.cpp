// Reading OBJ text into an object; see obj_io.h for what becomes what.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/common/text_check.h"
#include "modeler/formats/obj/mtl_io.h"
#include "modeler/formats/obj/obj_counts.h"
#include "modeler/formats/obj/obj_flat_faces.h"
#include "modeler/formats/obj/obj_group_colouring.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/obj/obj_read_chunks.h"
#include "modeler/formats/obj/obj_read_corner_values.h"
#include "modeler/formats/obj/obj_smoothing_groups.h"
#include "modeler/formats/obj/obj_syntax.h"
#include "modeler/object/smooth_group_text.h"
#include "modeler/saving/save_calls.h"
#include "modeler/system/fresh_pages.h"
#include "modeler/system/mapped_file.h"
#include "modeler/system/work_progress.h"
#include "modeler/object/axes.h"
#include "modeler/object/name_index.h"

namespace modeler {

namespace {

constexpr double kPi = 3.14159265358979323846;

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

// The text a worker reads at a time.
constexpr size_t kChunkBytes = size_t(1) << 20;

struct ObjReader {
    const std::string& sourceName;
    const ObjectFileOptions& options;
    std::string* error;
    size_t lineNumber = 0;

    ObjReader(const std::string& source, const ObjectFileOptions& fileOptions, std::string* errorText)
        : sourceName(source), options(fileOptions), error(errorText) {}

    Object object;
    ObjReadTable<Float3> textureCoordinates;
    ObjReadTable<Float3> normals;
    VertexMap textureMap{kTypeTXUV, kObjTextureMap, 3, {}, {}};
    VertexMap normalMap{kTypeNORM, kObjNormalMap, 3, {}, {}};
    // Text that is no OBJ statement, in a file with none, is some other
    // file; an empty file, or one of comments only, is an empty object.
    bool sawStatement = false;
    bool sawOtherText = false;

    std::shared_ptr<ObjFileMemory> memory = std::make_shared<ObjFileMemory>();

    NameIndex surfaceNames;  // the object's surfaces, as made
    std::string lastFaceSurface;  // the surface of the last face, made already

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
    static constexpr uint32_t kNone = kNoObjValue;
    ObjReadTable<uint32_t> cornerTextures;
    ObjReadTable<uint32_t> cornerNormals;
    size_t texturedCorners = 0;
    size_t normalCorners = 0;
    std::vector<uint32_t> facePoints;  // reused by every face
    std::vector<uint32_t> lineTextures;  // the `vt` kept `l` lines name

    bool fail(const std::string& problem) {
        if (error) *error = sourceName + ":" + std::to_string(lineNumber) + ": " + problem;
        return false;
    }

    void useSurface(const std::string& name) {
        if (!surfaceNames.add(name, object.surfaces.size())) return;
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
            if (!readObjNumber(token, &value)) return fail("malformed number \"" + std::string(token) + "\" in " + what);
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
        if (!options.hostAxes) {  // the host's corner order (modeler/object/axes.h)
            std::reverse(facePoints.begin(), facePoints.end());
            std::reverse(cornerTextures.begin() + firstCorner, cornerTextures.end());
            std::reverse(cornerNormals.begin() + firstCorner, cornerNormals.end());
        }
        TextTag tags[3];
        const size_t tagCount = stateOfNewFaces(1, tags);
        layer.polygons.add(kTypeFACE, facePoints, surface, std::span<const TextTag>(tags, tagCount));
        return true;
    }

    // What the next `faces` faces take from the state lines before them:
    // their surface (made on first use), their smoothing number, and their
    // tags in *tags (returns how many).
    size_t stateOfNewFaces(size_t faces, TextTag tags[3]) {
        const Layer& layer = object.layers.front();
        // Faces mostly share the surface of the face before.
        if (surface != lastFaceSurface) {
            useSurface(surface);
            lastFaceSurface = surface;
        }
        size_t tagCount = 0;
        if (!smoothingTag.empty()) tags[tagCount++] = TextTag{kTypeSmGr, smoothingTag};
        if (smoothingNumber != 0 && faceNumbers.empty()) faceNumbers.reserve(layer.polygons.capacity());
        if (smoothingNumber != 0 || !faceNumbers.empty()) {
            faceNumbers.resize(layer.polygons.size());
            faceNumbers.insert(faceNumbers.end(), faces, smoothingNumber);
        }
        flatFaces += explicitlyFlat ? faces : 0;
        if (!objectName.empty()) tags[tagCount++] = TextTag{kTagObjObject, objectName};
        if (!groupNames.empty()) tags[tagCount++] = TextTag{kTagObjGroup, groupNames};
        return tagCount;
    }

    // A failed face fails the file; its corners go, so the tables stay
    // in step with the faces (the reason is already given when empty).
    bool undoFace(size_t firstCorner, const std::string& problem = "") {
        cornerTextures.resize(firstCorner);
        cornerNormals.resize(firstCorner);
        return problem.empty() ? false : fail(problem);
    }

    // Each map is looked at and filled on the file threads.
    void fillCornerMaps(const PolygonParts& parts) {
        const Layer& layer = object.layers.front();
        const unsigned threads = fileThreadCount(options);
        struct Fill {
            const ObjReadTable<uint32_t>* cornerIndex;
            const ObjReadTable<Float3>* values;
            VertexMap* map;
            SharedCornerValues sharing;
        };
        std::vector<Fill> fills;
        if (texturedCorners) fills.push_back({&cornerTextures, &textureCoordinates, &textureMap, {}});
        if (normalCorners) fills.push_back({&cornerNormals, &normals, &normalMap, {}});
        for (Fill& fill : fills) {
            fill.sharing = shareCornerValues(layer, parts, *fill.cornerIndex, *fill.values, threads);
            reserveCornerValueMap(layer, fill.sharing, fill.map);
            fillCornerValueMap(layer, parts, fill.sharing, *fill.cornerIndex, *fill.values, threads, fill.map);
            fill.sharing = {};
        }
        ObjReadTable<uint32_t>().swap(cornerTextures);
        ObjReadTable<uint32_t>().swap(cornerNormals);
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
        smoothingTag = number ? smoothingGroupTag(uint32_t(number)) : "";
        return true;
    }

    // `keyword` and `rest`: the statement's, for the `l` and `p` lines whose
    // indices are resolved now, while the counts they count back from hold.
    void keep(std::string_view raw, std::string_view keyword = {}, std::string_view rest = {}) {
        Layer& layer = object.layers.front();
        KeptObjLine kept{uint32_t(layer.points.size()), uint32_t(layer.polygons.size()), std::string(raw), {}, false};
        if (keyword == "l" || keyword == "p") {
            placeRuns();  // (the values its texture coordinates name)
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
        points.push_back({{p[0], p[1], options.hostAxes ? p[2] : -p[2]}, false});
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
            if (!options.hostAxes) n[2] = -n[2];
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

    // Sizes the arrays for what a count ahead found (obj_counts.h); counts
    // too large for the memory only leave the arrays to grow as they go.
    void reserve(const ObjElementCounts& counts) {
        try {
            Layer& layer = object.layers.front();
            layer.points.reserve(counts.points);
            layer.polygons.reserve(counts.faces, counts.corners);
            textureCoordinates.reserve(counts.textures);
            normals.reserve(counts.normals);
            cornerTextures.reserve(counts.corners);
            cornerNormals.reserve(counts.corners);
        } catch (const std::bad_alloc&) {
        }
        makeSparePagesNow();
    }

    // The pages of the room reserve() made, on the file threads: the tables
    // are grown on one thread and filled on many, and fresh pages would
    // otherwise come one at a time to the one that grows them.
    void makeSparePagesNow() {
        Layer& layer = object.layers.front();
        auto spareOf = [](auto& table) {
            return PolygonTable::Spare{table.data() + table.size(), (table.capacity() - table.size()) * sizeof(table[0])};
        };
        const auto polygons = layer.polygons.spareMemory();
        const PolygonTable::Spare spare[] = {spareOf(layer.points),    polygons[0],         polygons[1],
                                             spareOf(textureCoordinates), spareOf(normals), spareOf(cornerTextures),
                                             spareOf(cornerNormals)};
        constexpr size_t kPiece = size_t(2) << 20;
        std::vector<PolygonTable::Spare> pieces;
        // (Not on large pages: the loading gains less than what the
        // command after it then loses.)
        for (const PolygonTable::Spare& room : spare)
            for (size_t at = 0; at < room.bytes; at += kPiece)
                pieces.push_back({static_cast<char*>(room.memory) + at, std::min(kPiece, room.bytes - at)});
        forEachOnFileThreads(fileThreadCount(options), pieces.size(),
                             [&](size_t i) { makePagesNow(pieces[i].memory, pieces[i].bytes); });
    }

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

    // A run of plain lines a worker read takes its place in the tables as
    // the lines would have, one by one: the tables grow by what it holds
    // (with their state, as the lines before left it), and placeRuns fills
    // that room from the chunk's tables, many runs at once.
    struct PlacedRun {
        const ObjChunk* chunk;
        ObjPlainRun run, at;  // the run, and where its elements start in the chunk's tables
        size_t points, textures, normals, corners;  // where they go
        PolygonTable::Slots polygons;
    };
    std::vector<PlacedRun> placedRuns;

    void takeRun(const ObjChunk& chunk, const ObjPlainRun& run, const ObjPlainRun& at) {
        sawStatement = true;
        Layer& layer = object.layers.front();
        PlacedRun placed{&chunk, run, at, layer.points.size(), textureCoordinates.size(), normals.size(),
                         cornerTextures.size(), {}};
        layer.points.resize(layer.points.size() + run.points);
        if (!memory->pointTails.empty()) memory->pointTails.resize(layer.points.size());
        textureCoordinates.resize(textureCoordinates.size() + run.textures);
        normals.resize(normals.size() + run.normals);
        if (run.faces) {
            TextTag tags[3];
            const size_t tagCount = stateOfNewFaces(run.faces, tags);
            placed.polygons = layer.polygons.addSlots(kTypeFACE, run.faces, run.corners, surface,
                                                      std::span<const TextTag>(tags, tagCount));
            cornerTextures.resize(cornerTextures.size() + run.corners);
            cornerNormals.resize(cornerNormals.size() + run.corners);
            texturedCorners += run.texturedCorners;
            normalCorners += run.normalCorners;
        }
        lineNumber += run.lines;
        placedRuns.push_back(placed);
    }

    // The runs taken since the last call, filled in on the file threads,
    // each into its own room: before the chunks' tables are read anew, and
    // before a line reads values back from the tables. `done`: chunks whose
    // tables are read anew next, whose pages no longer used go back meanwhile.
    void placeRuns(std::span<ObjChunk> done = {}) {
        if (placedRuns.empty() && done.empty()) return;
        Layer& layer = object.layers.front();
        forEachOnFileThreads(fileThreadCount(options), placedRuns.size() + done.size(), [&](size_t i) {
            if (i >= placedRuns.size()) return releaseObjChunkSpare(&done[i - placedRuns.size()]);
            const PlacedRun& placed = placedRuns[i];
            const ObjChunk& chunk = *placed.chunk;
            const ObjPlainRun &run = placed.run, &at = placed.at;
            auto place = [](auto& into, size_t to, const auto& from, size_t first, size_t count) {
                std::copy_n(from.begin() + ptrdiff_t(first), count, into.begin() + ptrdiff_t(to));
            };
            place(layer.points, placed.points, chunk.points, at.points, run.points);
            place(textureCoordinates, placed.textures, chunk.textures, at.textures, run.textures);
            place(normals, placed.normals, chunk.normals, at.normals, run.normals);
            if (run.faces) {
                layer.polygons.fillPolygons(placed.polygons,
                                            std::span<const uint32_t>(chunk.faceSizes).subspan(at.faces, run.faces),
                                            std::span<const uint32_t>(chunk.cornerPoints).subspan(at.corners, run.corners));
                place(cornerTextures, placed.corners, chunk.cornerTextures, at.corners, run.corners);
                place(cornerNormals, placed.corners, chunk.cornerNormals, at.corners, run.corners);
            }
        });
        placedRuns.clear();
    }

    // A chunk's runs in order, each run's other statements read here. A
    // run whose faces name more than was read before them is read here
    // too, line by line, which gives the message of its first fault.
    bool readChunk(const ObjChunk& chunk) {
        ObjPlainRun at;  // where the run's elements start in the chunk's tables
        for (const ObjPlainRun& run : chunk.runs) {
            size_t used = 0;
            if (run.lines) {
                const Layer& layer = object.layers.front();
                if (run.pointReach <= int64_t(layer.points.size()) &&
                    run.textureReach <= int64_t(textureCoordinates.size()) &&
                    run.normalReach <= int64_t(normals.size()))
                    takeRun(chunk, run, at);
                else if (!readStatements(chunk.text.substr(run.begin, run.end - run.begin), false, &used))
                    return false;
                at.points += run.points;
                at.textures += run.textures;
                at.normals += run.normals;
                at.faces += run.faces;
                at.corners += run.corners;
            }
            if (run.otherEnd > run.end &&
                !readStatements(chunk.text.substr(run.end, run.otherEnd - run.end), false, &used))
                return false;
        }
        return true;
    }

    // Reads text that ends where a statement ends, or where the file does:
    // its chunks are read on the workers a batch at a time (so that only a
    // batch's tables stand beside the object), then taken in file order.
    bool readText(std::string_view text) {
        const unsigned threads = fileThreadCount(options);
        const size_t chunkBytes = options.chunkBytes ? options.chunkBytes : kChunkBytes;
        const std::vector<std::string_view> chunks = cutObjChunks(text, chunkBytes);
        // (Chunks of a few bytes, as tests give, go many to a batch.)
        const size_t batch = std::max(size_t(threads) * 4, (size_t(64) << 10) / chunkBytes);
        std::vector<ObjChunk>& read = chunkTables;
        if (read.size() < std::min(batch, chunks.size())) read.resize(std::min(batch, chunks.size()));
        for (size_t first = 0; first < chunks.size(); first += batch) {
            const size_t count = std::min(batch, chunks.size() - first);
            for (size_t i = 0; i < count; ++i) reserveObjChunk(chunks[first + i].size(), &read[i]);
            forEachOnFileThreads(threads, count, [&](size_t i) {
                readObjChunk(chunks[first + i], &read[i]);
                if (!options.hostAxes) mirrorObjChunk(&read[i]);
            });
            for (size_t i = 0; i < count; ++i)
                if (!readChunk(read[i])) return false;
            placeRuns(std::span<ObjChunk>(read.data(), count));
        }
        return true;
    }

    // Reads the mapped file from its start, in blocks of `block` bytes cut
    // at sure statement ends, up to its end (*whole) or to a block that
    // has none, from where the caller reads on: *used says how far. False
    // when the file is not mapped.
    bool readMapped(std::FILE* file, size_t block, size_t* used, bool* whole, bool* ok) {
        MappedFile mapped(file);
        const std::string_view text = mapped.bytes();
        if (text.empty()) return false;
        const unsigned threads = fileThreadCount(options);
        // Counted a block at a time, whose pages then go back: only the
        // block at hand stands in memory.
        ObjElementCounts counts;
        for (size_t start = 0; start < text.size();) {
            size_t end = start + block < text.size() ? text.find('\n', start + block) : std::string_view::npos;
            end = end == std::string_view::npos ? text.size() : end + 1;
            countObjText(text.substr(start, end - start), threads, &counts);
            mapped.release(start, end);
            start = end;
        }
        reserve(counts);
        size_t start = 0;
        *ok = true;
        while (*ok && start < text.size()) {
            std::string_view rest = text.substr(start);
            const size_t piece = rest.size() <= block ? rest.size() : lastObjStatementEnd(rest.substr(0, block));
            if (piece == 0) break;
            *ok = readText(rest.substr(0, piece));
            mapped.release(start, start + piece);
            start += piece;
            reportProgress(start, text.size());
        }
        *used = start;
        *whole = start == text.size();
        return true;
    }

    // The workers' tables, kept from block to block of a file.
    std::vector<ObjChunk> chunkTables;

    bool finish() {
        std::vector<ObjChunk>().swap(chunkTables);
        if (sawOtherText && !sawStatement) {
            if (error) *error = sourceName + ": holds no OBJ statement (v, f, ...): not an OBJ file";
            return false;
        }
        if (!assignSmoothingGroups()) return false;
        const PolygonParts parts = polygonParts(object.layers.front(), fileThreadCount(options));
        keepSpareValues(object.layers.front(), parts, cornerTextures, cornerNormals, lineTextures, textureCoordinates,
                        normals, fileThreadCount(options), memory.get());
        fillCornerMaps(parts);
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
        // The faces without a number (under `s off`, or before any `s`)
        // stay flat, as OBJ smooths only within numbered groups: they need
        // every face's groups.
        std::vector<uint32_t> faceGroups;
        if (std::find(faceNumbers.begin(), faceNumbers.end(), 0) != faceNumbers.end())
            faceGroups.assign(faceNumbers.size(), 0);
        uint64_t lastNumber = 0;
        uint32_t groups = 0;
        std::string tag;
        for (size_t p = 0; p < faceNumbers.size(); ++p) {
            uint64_t number = faceNumbers[p];
            if (number == 0) continue;
            if (number != lastNumber || tag.empty()) {
                // Every number has its groups: the bits cover all of them,
                // or all are 1 to 32.
                objGroupsOfNumber(number, bits, &groups);
                tag = smoothingGroupTag(groups);
                lastNumber = number;
            }
            if (!faceGroups.empty()) faceGroups[p] = groups;
            layer.polygons.setTag(p, kTypeSmGr, tag);
        }
        memory->groupBits = std::move(bits);
        if (!faceGroups.empty()) keepFlatFaces(std::move(faceGroups));
        std::vector<uint64_t>().swap(faceNumbers);
        return true;
    }

    // Each face without a number gets a group no face touching it has
    // (obj_flat_faces.h); the record keeps it, so that the face is written
    // under `s off` again while it has that group.
    void keepFlatFaces(std::vector<uint32_t> faceGroups) {
        Layer& layer = object.layers.front();
        std::vector<bool> flat(faceNumbers.size());
        for (size_t p = 0; p < flat.size(); ++p) flat[p] = faceNumbers[p] == 0;
        const FlatFaceGroups kept = groupFlatFaces(layer, flat, &faceGroups);
        for (size_t p = 0; p < flat.size(); ++p) {
            if (!flat[p]) faceGroups[p] = 0;
            else
                layer.polygons.setTag(p, kTypeSmGr,
                                      faceGroups[p] ? smoothingGroupTag(faceGroups[p]) : kFlatWithoutGroupTag);
        }
        memory->flatGroups = std::move(faceGroups);
        std::string crowded;
        if (kept.withoutFreeGroup)
            crowded = "; " + std::to_string(kept.withoutFreeGroup) + " of them, which faces of all 32 groups touch, "
                      "got the tag \"" + kFlatWithoutGroupTag + "\" (no smoothing group) instead";
        addFileNote(options, false,
                    sourceName + ": " + std::to_string(kept.flat) + (kept.flat == 1 ? " face" : " faces") +
                        " without a smoothing group (\"s off\") " + (kept.flat == 1 ? "stays" : "stay") +
                        " flat, as OBJ has it in a file with numbered groups (each got a group no face touching it "
                        "has" + crowded + ")");
        flatFaces = 0;  // the line above is the one about them
    }

    bool read(std::string_view text) {
        begin();
        ObjElementCounts counts;
        countObjText(text, fileThreadCount(options), &counts);
        reserve(counts);
        return readText(text) && finish();
    }
};

std::string fileStem(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::optional<Object> parseObj(std::string_view text, const std::string& sourceName,
                               const ObjectFileOptions& options, std::string* error) {
    ObjReader reader(sourceName, options, error);
    if (!reader.read(text)) return std::nullopt;
    return std::move(reader.object);
}

bool loadObj(const std::string& name, std::string_view text, const ObjectFileOptions& options, Object* object,
             std::string* error) {
    std::optional<Object> read = parseObj(text, name, options, error);
    if (!read) return false;
    readObjMaterials(&*read, objFileMemory(*read)->materialLibraries, name, options);
    read->name = fileStem(name);
    *object = std::move(*read);
    return true;
}

bool loadObjFile(const std::string& path, const ObjectFileOptions& options, Object* object, std::string* error) {
    // Read in blocks, each parsed before the next is read: the text of a
    // large file never stands in memory beside the object made from it. A
    // block is a batch of chunks for the workers.
    const unsigned threads = fileThreadCount(options);
    // (Tests that give small chunks get small blocks of an odd size, so
    // that the blocks' ends fall everywhere too.)
    const size_t block = options.chunkBytes ? 4093
                                            : std::max(size_t(4) << 20, size_t(threads) * 4 * kChunkBytes);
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
    size_t nextRead = kTextHeadSize;
    while (ok && !atEnd) {
        size_t had = pending.size();
        pending.resize(had + nextRead);
        nextRead = block;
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
        if (first && !atEnd) {
            // A file the system maps is read in place, up to where the
            // reading of blocks below is needed (or to its end).
            size_t mappedUsed = 0;
            bool whole = false;
            if (reader.readMapped(file, block, &mappedUsed, &whole, &ok)) {
                first = false;
                pending.clear();
                atEnd = whole;
                if (ok && !whole && std::fseek(file, long(mappedUsed), SEEK_SET) != 0) {
                    if (error) *error = "cannot read \"" + path + "\": " + systemReason(errno);
                    ok = false;
                }
                // The blocks end where they would have ended had the whole
                // file been read in blocks, so that a statement too long is
                // refused just as it would have been.
                const size_t pastHead = mappedUsed > kTextHeadSize ? (mappedUsed - kTextHeadSize) % block : 0;
                nextRead = mappedUsed < kTextHeadSize ? kTextHeadSize - mappedUsed : block - pastHead;
                continue;
            }
            ObjElementCounts counts;
            if (countObjFile(file, threads, &counts)) reader.reserve(counts);
        } else if (first) {
            ObjElementCounts counts;
            countObjText(pending, threads, &counts);
            reader.reserve(counts);
        }
        first = false;
        // Up to the last statement that surely ends in the block; a block
        // with none (a file of old Macintosh line ends) is read line by line.
        size_t used = atEnd ? pending.size() : lastObjStatementEnd(pending);
        if (used) ok = reader.readText(std::string_view(pending).substr(0, used));
        // What is left past 64 MiB is read on as ever, so that only one
        // statement that long is refused.
        if (ok && (used == 0 || pending.size() - used > kLongestStatement)) {
            size_t more = 0;
            ok = reader.readStatements(std::string_view(pending).substr(used), !atEnd, &more);
            used += more;
        }
        reportFileProgress(file);
        pending.erase(0, used);
        if (ok && pending.size() > kLongestStatement) {
            if (error) *error = path + ":" + std::to_string(reader.lineNumber + 1) + ": a line longer than 64 MiB";
            ok = false;
        }
    }
    std::fclose(file);
    if (!ok || !reader.finish()) return false;
    readObjMaterials(&reader.object, objFileMemory(reader.object)->materialLibraries, path, options);
    reader.object.name = fileStem(path);
    *object = std::move(reader.object);
    return true;
}

}  // namespace modeler
