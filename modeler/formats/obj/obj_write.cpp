// Writing an object as OBJ text; see obj_io.h for the layout. The values are
// numbered first (obj_write_numbering), then the points, values and faces go
// out with the kept lines of the object's OBJ record back in their places.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/common/ordered_chunks.h"
#include "modeler/formats/common/shortest_decimal.h"
#include "modeler/formats/common/text_out.h"
#include "modeler/formats/obj/mtl_io.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/obj/obj_write_faces.h"
#include "modeler/formats/obj/obj_write_kept_lines.h"
#include "modeler/formats/obj/obj_write_numbering.h"
#include "modeler/object/shading_normals.h"
#include "modeler/system/work_progress.h"
#include "modeler/object/axes.h"

namespace modeler {

namespace {

// A keyword and its numbers as a line: "v X Y Z", "vn X Y Z", "vt U V [W]".
template <class Number>
void writeNumbersLine(std::string_view keyword, const Number* values, int count, std::string_view tail,
                      ChunkText& text) {
    char* at = text.room(keyword.size() + size_t(count) * (kMostShortestChars + 1) + tail.size() + 1);
    std::memcpy(at, keyword.data(), keyword.size());
    at += keyword.size();
    for (int i = 0; i < count; ++i) {
        *at++ = ' ';
        at = writeShortest(at, values[i]);
    }
    std::memcpy(at, tail.data(), tail.size());
    at += tail.size();
    *at++ = '\n';
    text.ended(at);
}

void writeObjText(const Object& object, const ObjectFileOptions& options, TextOut& out) {
    // When an edit has added or removed points since the file was read, the
    // text kept per point and the kept lines naming points have lost their
    // places and are left out.
    static const ObjFileMemory kNothingKept;
    const ObjFileMemory* memory = objFileMemory(object);
    if (!memory) memory = &kNothingKept;
    const uint32_t firstLayerPoints = object.layers.empty() ? 0 : uint32_t(object.layers[0].points.size());
    const bool pointsMoved = memory != &kNothingKept && memory->points != firstLayerPoints;

    const bool mirrored = !options.hostAxes;
    const unsigned threads = fileThreadCount(options);
    // The long runs of points, values and faces between kept lines are
    // numbered and written a chunk per thread (chunkBytes, when given, makes
    // the chunks a few elements each).
    const size_t perChunk = options.chunkBytes ? std::max<size_t>(options.chunkBytes / 32, 1) : 4096;
    const ObjValueNumbers numbers =
        numberObjValues(object, *memory, pointsMoved, threads, mirrored, options.chunkBytes ? perChunk : 0);
    const std::vector<std::string>& pointTails = pointsMoved ? kNothingKept.pointTails : memory->pointTails;
    if (pointsMoved && (numbers.keptLeftOut || !memory->pointTails.empty()))
        addFileNote(options, true,
                    "the object has " + std::to_string(firstLayerPoints) + " points where its OBJ file had " +
                        std::to_string(memory->points) + ", so " + std::to_string(numbers.keptLeftOut) +
                        " kept lines naming points and the text after the points' coordinates were left out");

    KeptLineWriter kept(*memory, options, numbers.lineTextures, pointsMoved);
    if (std::string library = companionMtlPath(object, options.outputPath); !library.empty()) {
        out.text += "mtllib " + std::filesystem::path(library).filename().string();
        out.endLine();
    }
    // Kept text without a statement gets one: an empty `g`, the default group.
    bool anyPolygon = std::any_of(object.layers.begin(), object.layers.end(),
                                  [](const Layer& layer) { return !layer.polygons.empty(); });
    if (numbers.pointTotal == 0 && !anyPolygon && numbers.textures.empty() && numbers.normals.empty() &&
        keptTextNeedsStatement(memory->keptLines)) {
        out.text += "g";
        out.endLine();
    }
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const std::vector<Point>& points = object.layers[l].points;
        auto writePoints = [&](size_t first, size_t end) {
            writeChunksInOrder(out, threads, (end - first + perChunk - 1) / perChunk, [&](size_t c, ChunkText& text) {
                for (size_t i = first + c * perChunk; i < std::min(end, first + (c + 1) * perChunk); ++i) {
                    const Vec3& position = points[i].position;
                    const double coordinates[3] = {position.x, position.y, mirrored ? -position.z : position.z};
                    writeNumbersLine("v", coordinates, 3, l == 0 && i < pointTails.size() ? pointTails[i] : "", text);
                }
            });
            kept.pointsWritten += end - first;
        };
        if (l != 0) {
            writePoints(0, points.size());
            continue;
        }
        for (size_t i = 0; i < points.size();) {
            kept.writeUpTo(uint32_t(i), 0, out);
            const size_t stop = std::max(i + 1, std::min(points.size(), kept.pointOfNextLine()));
            writePoints(i, stop);
            i = stop;
        }
    }
    auto writeValues = [&](const std::vector<Float3>& values, const char* keyword, bool texture) {
        writeChunksInOrder(out, threads, (values.size() + perChunk - 1) / perChunk, [&](size_t c, ChunkText& text) {
            for (size_t i = c * perChunk; i < std::min(values.size(), (c + 1) * perChunk); ++i) {
                const Float3 value = texture || !mirrored ? values[i] : mirroredZ(values[i]);
                writeNumbersLine(keyword, value.data(), !texture || values[i][2] != 0.0f ? 3 : 2, "", text);
            }
        });
    };
    writeValues(numbers.textures, "vt", true);
    writeValues(numbers.normals, "vn", false);
    kept.texturesWritten = numbers.textures.size();
    kept.valuesWritten = true;
    const uint32_t allPoints = firstLayerPoints;
    kept.writeUpTo(allPoints, 0, out);

    size_t corner = 0;
    // The faces the file had under `s off`, while the polygons are the file's.
    const std::vector<uint32_t>& flatGroups =
        !object.layers.empty() && memory->polygons == object.layers[0].polygons.size() ? memory->flatGroups
                                                                                       : kNothingKept.flatGroups;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const PolygonTable& polygons = object.layers[l].polygons;
        auto flatOf = [&](size_t q) { return l == 0 && q < flatGroups.size() ? flatGroups[q] : 0u; };
        for (size_t p = 0; p < polygons.size();) {
            if (l == 0) kept.writeUpTo(allPoints, uint32_t(p), out);
            const size_t stop =
                l == 0 ? std::max(p + 1, std::min(polygons.size(), kept.polygonOfNextLine(allPoints))) : polygons.size();
            // The face corners before each chunk, so that every chunk knows
            // its corners' numbers.
            const size_t chunks = (stop - p + perChunk - 1) / perChunk;
            std::vector<size_t> cornersBefore(chunks + 1, 0);
            forEachOnFileThreads(threads, chunks, [&](size_t c) {
                size_t count = 0;
                for (size_t q = p + c * perChunk; q < std::min(stop, p + (c + 1) * perChunk); ++q) {
                    const Polygon polygon = polygons[q];
                    if (polygon.type == kTypeFACE && polygon.points.size() >= 3) count += polygon.points.size();
                }
                cornersBefore[c + 1] = count;
            });
            for (size_t c = 0; c < chunks; ++c) cornersBefore[c + 1] += cornersBefore[c];
            writeChunksInOrder(
                out, threads, chunks,
                [&](size_t c, ChunkText& text) {
                    // A chunk starts from what the polygon before it left;
                    // a polygon of the same surface, tags and flat groups as
                    // the one before needs no state lines.
                    const size_t from = p + c * perChunk, to = std::min(stop, from + perChunk);
                    WrittenState state =
                        c == 0 ? kept.state : stateAfter(polygons[from - 1], flatOf(from - 1), options);
                    size_t at = corner + cornersBefore[c];
                    for (size_t q = from; q < to; ++q) {
                        const Polygon polygon = polygons[q];
                        const bool sameState =
                            q > from && sameLooks(polygon, polygons[q - 1]) && flatOf(q) == flatOf(q - 1);
                        writeObjPolygon(polygon, numbers.firstPoint[l], numbers.corners.get(), &at, flatOf(q), options,
                                        sameState ? nullptr : &state, text);
                    }
                },
                [&](size_t written) { reportProgress(corner + cornersBefore[written], numbers.cornerTotal); });
            kept.state = stateAfter(polygons[stop - 1], flatOf(stop - 1), options);
            corner += cornersBefore[chunks];
            p = stop;
        }
    }
    kept.writeUpTo(UINT32_MAX, UINT32_MAX, out);
    out.flush();
}

}  // namespace

std::string objText(const Object& object, const ObjectFileOptions& options) {
    TextOut out(nullptr);
    writeObjText(object, options, out);
    return std::move(out.text);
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
    if (!objFileMemory(object) && companionMtlPath(object, options.outputPath).empty() &&
        std::any_of(object.surfaces.begin(), object.surfaces.end(),
                    [](const Surface& surface) { return !surface.material.empty(); }))
        addFileNote(options, true,
                    std::string("OBJ: the surfaces' materials are not written: ") +
                        (options.outputPath.empty() ? "standard output has no folder for a material library beside it"
                                                    : "the file's own name is the library's (.mtl)"));
    TextOut out(sink);
    writeObjText(object, options, out);
    return sink->failure == 0;
}

void objCompanions(const Object& object, const ObjectFileOptions& options, std::vector<CompanionFile>* files) {
    std::string library = companionMtlPath(object, options.outputPath);
    if (!library.empty()) files->push_back({library, mtlText(object, library)});
}

}  // namespace modeler
