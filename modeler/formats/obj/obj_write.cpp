// Writing an object as OBJ text; see obj_io.h for the layout. The values are
// numbered first (obj_write_numbering), then the points, values and faces go
// out with the kept lines of the object's OBJ record back in their places.
#include <algorithm>

#include "modeler/formats/common/carried_maps.h"
#include "modeler/formats/obj/obj_io.h"
#include "modeler/formats/obj/obj_text_out.h"
#include "modeler/formats/obj/obj_write_faces.h"
#include "modeler/formats/obj/obj_write_kept_lines.h"
#include "modeler/formats/obj/obj_write_numbering.h"
#include "modeler/object/shading_normals.h"
#include "modeler/system/work_progress.h"

namespace modeler {

namespace {

void writeValueLine(const char* keyword, const Float3& value, bool third, TextOut& out) {
    out.text += keyword;
    out.number(value[0]);
    out.text += ' ';
    out.number(value[1]);
    if (third) {
        out.text += ' ';
        out.number(value[2]);
    }
    out.endLine();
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

    const ObjValueNumbers numbers = numberObjValues(object, *memory, pointsMoved);
    const std::vector<std::string>& pointTails = pointsMoved ? kNothingKept.pointTails : memory->pointTails;
    if (pointsMoved && (numbers.keptLeftOut || !memory->pointTails.empty()))
        addFileNote(options, true,
                    "the object has " + std::to_string(firstLayerPoints) + " points where its OBJ file had " +
                        std::to_string(memory->points) + ", so " + std::to_string(numbers.keptLeftOut) +
                        " kept lines naming points and the text after the points' coordinates were left out");

    KeptLineWriter kept(*memory, options, numbers.lineTextures, pointsMoved);
    // Kept text without a statement gets one: an empty `g`, the default group.
    bool anyPolygon = std::any_of(object.layers.begin(), object.layers.end(),
                                  [](const Layer& layer) { return !layer.polygons.empty(); });
    if (numbers.pointTotal == 0 && !anyPolygon && numbers.textures.values.empty() && numbers.normals.values.empty() &&
        keptTextNeedsStatement(memory->keptLines)) {
        out.text += "g";
        out.endLine();
    }
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const std::vector<Point>& points = object.layers[l].points;
        for (uint32_t i = 0; i < points.size(); ++i) {
            if (l == 0) kept.writeUpTo(i, 0, out);
            ++kept.pointsWritten;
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
    for (const Float3& t : numbers.textures.values) writeValueLine("vt ", t, t[2] != 0.0f, out);
    for (const Float3& n : numbers.normals.values) writeValueLine("vn ", n, true, out);
    kept.texturesWritten = numbers.textures.values.size();
    kept.valuesWritten = true;
    const uint32_t allPoints = firstLayerPoints;
    kept.writeUpTo(allPoints, 0, out);

    size_t corner = 0;
    for (uint32_t l = 0; l < object.layers.size(); ++l) {
        const Layer& layer = object.layers[l];
        for (uint32_t p = 0; p < layer.polygons.size(); ++p) {
            if (l == 0) kept.writeUpTo(allPoints, p, out);
            reportProgress(corner, numbers.cornerTotal);
            writeObjPolygon(layer.polygons[p], numbers.firstPoint[l], numbers.corners, &corner, options, &kept.state,
                            out);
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
    TextOut out(sink);
    writeObjText(object, options, out);
    return sink->failure == 0;
}

}  // namespace modeler
