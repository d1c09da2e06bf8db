// The selection passes of the Select By Smooth Group panel.
#include "smoothgroups/select_by_groups.h"

#include <cassert>
#include <cstring>

#include "host/host_services.h"
#include "smoothgroups/tags/smooth_group_tag.h"

namespace {

// The working data of one pass, owned by the function that runs the scan and
// handed to the per-polygon function as the scan's data.
struct SelectionPass {
    MeshEditOp* edit = nullptr;
    SmoothGroupTag wanted;
    bool hasPattern = false;
    char pattern[kGroupPatternSize] = {};
};

void selectPolygon(const SelectionPass* pass, const PolygonInfo* info, int32_t selected) {
    MeshEditOp* edit = pass->edit;
    if (edit->polSelect) edit->polSelect(edit->state, info->polygonId, selected);
}

const char* smoothGroupText(const SelectionPass* pass, const PolygonInfo* info) {
    MeshEditOp* edit = pass->edit;
    return edit->polyTag ? edit->polyTag(edit->state, info->polygonId, kTypeSmGr) : nullptr;
}

// Donor groups are tested first; either mask sharing a wanted group is
// enough. Polygons without a valid tag carry no groups.
int32_t selectIfAnyGroupShared(void* data, const PolygonInfo* info) {
    const SelectionPass* pass = static_cast<const SelectionPass*>(data);
    SmoothGroupTag tag;
    if (!parseSmoothGroupTag(smoothGroupText(pass, info), &tag)) return 0;
    if ((tag.donorGroups & pass->wanted.donorGroups) != 0 ||
        (tag.smoothingGroups & pass->wanted.smoothingGroups) != 0)
        selectPolygon(pass, info, 1);
    return 0;
}

// The text is compared as it stands, so "00:5" or "0:05" never match "0:5":
// exact mode finds the polygons tagged with precisely this combination in the
// form the plug-in writes. A text that holds no ':' (or none at all) means no
// groups and matches only the empty combination.
int32_t selectIfTagIsPattern(void* data, const PolygonInfo* info) {
    const SelectionPass* pass = static_cast<const SelectionPass*>(data);
    const char* text = smoothGroupText(pass, info);
    bool hasGroupsText = text && text[0] != '\0' && std::strchr(text, ':');
    bool matches = hasGroupsText ? pass->hasPattern && std::strcmp(text, pass->pattern) == 0 : !pass->hasPattern;
    if (matches) selectPolygon(pass, info, 1);
    return 0;
}

int32_t deselectIfSelected(void* data, const PolygonInfo* info) {
    const SelectionPass* pass = static_cast<const SelectionPass*>(data);
    if (info->flags & kElementSelected) selectPolygon(pass, info, 0);
    return 0;
}

}  // namespace

bool exactGroupPattern(const SmoothGroupTag& wanted, char* buffer, int32_t size) {
    assert(buffer && size >= kGroupPatternSize);
    buffer[0] = '\0';
    if (wanted.smoothingGroups == 0 && wanted.donorGroups == 0) return false;
    SmoothGroupTag pattern = {wanted.donorGroups & ~wanted.smoothingGroups, wanted.smoothingGroups};
    formatSmoothGroupTag(pattern, buffer, size);
    return true;
}

int32_t selectPolygonsByGroups(const SmoothGroupTag& wanted, bool exact) {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !edit->polyScan) return kEditBadArgument;

    SelectionPass pass;
    pass.edit = edit;
    pass.wanted = wanted;
    if (exact) pass.hasPattern = exactGroupPattern(wanted, pass.pattern, kGroupPatternSize);
    return edit->polyScan(edit->state, exact ? selectIfTagIsPattern : selectIfAnyGroupShared, &pass,
                          kLayersForeground);
}

int32_t deselectAllPolygons() {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !edit->polyScan) return kEditBadArgument;
    SelectionPass pass;
    pass.edit = edit;
    return edit->polyScan(edit->state, deselectIfSelected, &pass, kLayersForeground);
}
