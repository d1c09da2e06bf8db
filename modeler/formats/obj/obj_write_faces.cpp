#include "modeler/formats/obj/obj_write_faces.h"

#include "modeler/formats/common/shortest_decimal.h"
#include "modeler/formats/obj/obj_smoothing_groups.h"
#include "modeler/object/smooth_group_text.h"
#include "modeler/object/axes.h"

namespace modeler {

namespace {

const std::string& tagText(const Polygon& polygon, uint32_t type) {
    static const std::string none;
    const std::string* text = polygon.tags.text(type);
    return text ? *text : none;
}

// The groups a polygon's `s` line says: none for a face that still has the
// groups it got to stay flat under the file's `s off`.
uint32_t writtenGroups(const Polygon& polygon, uint32_t flatGroups) {
    const uint32_t groups = smoothingGroupsOf(polygon);
    return flatGroups != 0 && groups == flatGroups ? 0 : groups;
}

}  // namespace

WrittenState stateAfter(const Polygon& polygon, uint32_t flatGroups, const ObjectFileOptions& options) {
    WrittenState state;
    state.objectName = tagText(polygon, kTagObjObject);
    state.groupNames = tagText(polygon, kTagObjGroup);
    state.surface = polygon.surface.empty() ? objDefaultSurfaceName() : polygon.surface;
    state.smoothing = smoothingText(writtenGroups(polygon, flatGroups), options);
    return state;
}

bool sameLooks(const Polygon& polygon, const Polygon& before) {
    // Texts are interned per layer: the same text is at the same address.
    if (&polygon.surface != &before.surface || polygon.tags.size() != before.tags.size()) return false;
    for (auto a = polygon.tags.begin(), b = before.tags.begin(); a != polygon.tags.end(); ++a, ++b)
        if ((*a).type != (*b).type || &(*a).text != &(*b).text) return false;
    return true;
}

namespace {

void writeStateLine(std::string_view keyword, const std::string& rest, ChunkText& out) {
    out.append(keyword);
    if (!rest.empty()) {
        out.append(" ");
        out.append(rest);
    }
    out.append("\n");
}

}  // namespace

void writeObjPolygon(const Polygon& polygon, size_t firstPoint, const CornerRefs* corners,
                     size_t* corner, uint32_t flatGroups, const ObjectFileOptions& options, WrittenState* state,
                     ChunkText& out) {
    if (state) {
        if (const std::string& name = tagText(polygon, kTagObjObject); name != state->objectName) {
            state->objectName = name;
            writeStateLine("o", name, out);
        }
        if (const std::string& names = tagText(polygon, kTagObjGroup); names != state->groupNames) {
            state->groupNames = names;
            writeStateLine("g", names, out);
        }
        // The host's default surface (of LWO polygons without a SURF tag, held
        // under the empty name) is OBJ's default surface, that of faces before
        // any `usemtl`.
        const std::string& surface = polygon.surface.empty() ? objDefaultSurfaceName() : polygon.surface;
        if (surface != state->surface) {
            state->surface = surface;
            writeStateLine("usemtl", state->surface, out);
        }
        if (std::string s = smoothingText(writtenGroups(polygon, flatGroups), options); s != state->smoothing) {
            state->smoothing = s;
            writeStateLine("s", s, out);
        }
    }
    const bool face = polygon.type == kTypeFACE && polygon.points.size() >= 3;
    // A face's corners in the file's order (axes.h); lines and points as they are.
    const bool mirrored = face && !options.hostAxes;
    const size_t count = polygon.points.size();
    char* at = out.room(2 + count * (3 * kMostWholeChars + 3));
    *at++ = face ? 'f' : count == 1 ? 'p' : 'l';
    for (size_t k = 0; k < count; ++k) {
        const uint32_t point = polygon.points[cornerInOrder(count, k, mirrored)];
        *at++ = ' ';
        at = writeWhole(at, uint64_t(firstPoint + point));
        if (!face) continue;
        const CornerRefs& refs = corners[(*corner)++];
        *at++ = '/';
        if (refs.texture) at = writeWhole(at, refs.texture);
        *at++ = '/';
        at = writeWhole(at, refs.normal);
    }
    *at++ = '\n';
    out.ended(at);
}

}  // namespace modeler
