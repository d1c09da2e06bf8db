#include "modeler/formats/obj/obj_write_faces.h"

#include "modeler/formats/obj/obj_smoothing_groups.h"
#include "modeler/object/smooth_group_text.h"

namespace modeler {

namespace {

const std::string& tagText(const Polygon& polygon, uint32_t type) {
    static const std::string none;
    const std::string* text = polygon.tags.text(type);
    return text ? *text : none;
}

}  // namespace

WrittenState stateAfter(const Polygon& polygon, const ObjectFileOptions& options) {
    WrittenState state;
    state.objectName = tagText(polygon, kTagObjObject);
    state.groupNames = tagText(polygon, kTagObjGroup);
    state.surface = polygon.surface.empty() ? objDefaultSurfaceName() : polygon.surface;
    state.smoothing = smoothingText(smoothingGroupsOf(polygon), options);
    return state;
}

void writeObjPolygon(const Polygon& polygon, size_t firstPoint, const std::vector<CornerRefs>& corners,
                     size_t* corner, const ObjectFileOptions& options, WrittenState* state, TextOut& out) {
    if (const std::string& name = tagText(polygon, kTagObjObject); name != state->objectName) {
        state->objectName = name;
        out.text += name.empty() ? "o" : "o " + name;
        out.endLine();
    }
    if (const std::string& names = tagText(polygon, kTagObjGroup); names != state->groupNames) {
        state->groupNames = names;
        out.text += names.empty() ? "g" : "g " + names;
        out.endLine();
    }
    // The host's default surface (of LWO polygons without a SURF tag, held
    // under the empty name) is OBJ's default surface, that of faces before
    // any `usemtl`.
    const std::string& surface = polygon.surface.empty() ? objDefaultSurfaceName() : polygon.surface;
    if (surface != state->surface) {
        state->surface = surface;
        out.text += "usemtl " + state->surface;
        out.endLine();
    }
    if (std::string s = smoothingText(smoothingGroupsOf(polygon), options); s != state->smoothing) {
        state->smoothing = s;
        out.text += "s " + s;
        out.endLine();
    }
    bool face = polygon.type == kTypeFACE && polygon.points.size() >= 3;
    out.text += face ? "f" : polygon.points.size() == 1 ? "p" : "l";
    for (uint32_t point : polygon.points) {
        out.text += ' ';
        out.number(uint64_t(firstPoint + point));
        if (!face) continue;
        const CornerRefs& refs = corners[(*corner)++];
        out.text += '/';
        if (refs.texture) out.number(refs.texture);
        out.text += '/';
        out.number(refs.normal);
    }
    out.endLine();
}

}  // namespace modeler
