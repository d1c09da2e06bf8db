// What OBJ cannot store so that it reads back, asked before anything is written.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/common/file_threads.h"
#include "modeler/formats/common/saved_values.h"
#include "modeler/formats/common/text_check.h"
#include "modeler/formats/obj/mtl_io.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/obj/obj_syntax.h"
#include "modeler/object/object_texts.h"
#include "modeler/object/shared_names.h"

namespace modeler {

namespace {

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
    if (isObjBlank(name.front()) || isObjBlank(name.back())) return "starts or ends with a blank";
    if (name.back() == '\\') return "ends in a backslash (it would join the next line)";
    return "";
}

}  // namespace

bool checkObj(const Object& object, const ObjectFileOptions& options, std::string* error) {
    auto refuse = [error](const std::string& problem) {
        if (error) *error = "cannot write the object as OBJ: " + problem + ", which OBJ cannot store";
        return false;
    };
    // The elements are looked at a chunk at a time on the file threads, and
    // the values of the maps the writer reads a table each beside them; the
    // first problem in the order the checks are listed is the one told.
    constexpr size_t kPerChunk = 65536;
    std::vector<std::function<std::string()>> checks;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (size_t first = 0; first < layer.points.size(); first += kPerChunk)
            checks.push_back([&layer, l, first] {
                for (size_t i = first; i < std::min(layer.points.size(), first + kPerChunk); ++i) {
                    const Vec3& p = layer.points[i].position;
                    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                        return "point " + std::to_string(i + 1) + " of layer " + std::to_string(l + 1) +
                               " has a coordinate that is not a finite number";
                }
                return std::string();
            });
        for (size_t first = 0; first < layer.polygons.size(); first += kPerChunk)
            checks.push_back([&object, &layer, l, first] {
                const std::string* lastSurface = nullptr;  // faces mostly share the one before's
                for (size_t p = first; p < std::min(layer.polygons.size(), first + kPerChunk); ++p) {
                    const Polygon polygon = layer.polygons[p];
                    if (!lastSurface || *lastSurface != polygon.surface) {
                        if (std::string problem = objNameProblem(polygon.surface, true); !problem.empty()) {
                            // Named as the surface, which is what the user would rename.
                            const Surface* surface = object.findSurface(polygon.surface);
                            TextPlace place =
                                surface ? TextPlace{TextKind::SurfaceName, 0, size_t(surface - object.surfaces.data())}
                                        : TextPlace{TextKind::PolygonSurface, l, p};
                            return placeText(place) + " " + problem;
                        }
                        lastSurface = &polygon.surface;
                    }
                    for (uint32_t type : {kTagObjObject, kTagObjGroup})
                        if (const std::string* tag = polygon.tags.text(type))
                            if (std::string problem = objNameProblem(*tag, true); !problem.empty())
                                return placeText({TextKind::PolygonTag, l, p, type}) + " " + problem;
                }
                return std::string();
            });
    }
    // A map with a value that is not finite: which corner takes it (if any
    // does) is told by nonFiniteSavedValue, whose walk this is.
    const std::string notFinite = "!";
    auto finite = [](const Float3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); };
    for (const VertexMap* map : {textureMapToWrite(object), object.findVertexMap(kTypeNORM, kShadeloomNormalMap),
                                 object.findVertexMap(kTypeNORM, kObjNormalMap)}) {
        if (!map) continue;
        checks.push_back([map, finite, &notFinite] {
            for (const auto& entry : map->pointValues)
                if (!finite(entry.second)) return notFinite;
            return std::string();
        });
        checks.push_back([map, finite, &notFinite] {
            for (const auto& entry : map->cornerValues)
                if (!finite(entry.second)) return notFinite;
            return std::string();
        });
    }
    std::vector<std::string> problems(checks.size());
    forEachOnFileThreads(fileThreadCount(options), checks.size(), [&](size_t c) { problems[c] = checks[c](); });
    bool valuesToLookAt = false;
    for (const std::string& problem : problems) {
        if (problem == notFinite) valuesToLookAt = true;
        else if (!problem.empty()) return refuse(problem);
    }
    if (valuesToLookAt)
        if (std::string value = nonFiniteSavedValue(object, true); !value.empty()) return refuse(value);
    // The library goes beside the file in the same save: a folder (or any
    // other non-file) of its name would fail that save after a long run.
    if (std::string library = companionMtlPath(object, options.outputPath); !library.empty()) {
        std::error_code unknown;
        std::filesystem::file_status status = std::filesystem::status(library, unknown);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
            if (error) *error = "cannot write the object as OBJ: its material library \"" + library + "\" is not a file";
            return false;
        }
    }
    return true;
}

}  // namespace modeler
