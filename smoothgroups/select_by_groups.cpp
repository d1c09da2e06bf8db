// The selection passes of the Select By Smooth Group panel.
#include "smoothgroups/select_by_groups.h"

#include <cassert>
#include <cstring>

#include "host/host_services.h"
#include "smoothgroups/smooth_group_tag.h"

namespace {

// The working data of one pass. The host's scan hands the per-polygon
// function no data of ours, so it lives here, set up right before the scan
// and cleared right after it.
struct SelectionPass {
    uint32_t wantedSecondaryGroups = 0;
    uint32_t wantedPrimaryGroups = 0;
    bool hasPattern = false;
    char pattern[kGroupPatternSize] = {};
};

SelectionPass selectionPass;

void selectPolygon(const PolygonInfo* info, int32_t selected) {
    MeshEditOp* edit = hostServices.meshEdit;
    if (edit->polSelect) edit->polSelect(edit->state, info->polygonId, selected);
}

const char* smoothGroupText(const PolygonInfo* info) {
    MeshEditOp* edit = hostServices.meshEdit;
    return edit->polyTag ? edit->polyTag(edit->state, info->polygonId, kTypeSmGr) : nullptr;
}

// Primary groups are tested first; either mask sharing a wanted group is
// enough. Polygons without a valid tag carry no groups.
int32_t selectIfAnyGroupShared(void*, const PolygonInfo* info) {
    SmoothGroupTag tag;
    if (!parseSmoothGroupTag(smoothGroupText(info), &tag)) return 0;
    if ((tag.primaryGroups & selectionPass.wantedPrimaryGroups) != 0 ||
        (tag.secondaryGroups & selectionPass.wantedSecondaryGroups) != 0)
        selectPolygon(info, 1);
    return 0;
}

// The text is compared as it stands, so "00:5" or "0:05" never match "0:5":
// exact mode finds the polygons tagged with precisely this combination in the
// form the plug-in writes. A text that holds no ':' (or none at all) means no
// groups and matches only the empty combination.
int32_t selectIfTagIsPattern(void*, const PolygonInfo* info) {
    const char* text = smoothGroupText(info);
    bool hasGroupsText = text && text[0] != '\0' && std::strchr(text, ':');
    bool matches = hasGroupsText ? selectionPass.hasPattern && std::strcmp(text, selectionPass.pattern) == 0
                                 : !selectionPass.hasPattern;
    if (matches) selectPolygon(info, 1);
    return 0;
}

int32_t deselectIfSelected(void*, const PolygonInfo* info) {
    if (info->flags & kElementSelected) selectPolygon(info, 0);
    return 0;
}

}  // namespace

bool exactGroupPattern(uint32_t wantedSecondaryGroups, uint32_t wantedPrimaryGroups, char* buffer,
                       int32_t size) {
    assert(buffer && size >= kGroupPatternSize);
    buffer[0] = '\0';
    if (wantedSecondaryGroups == 0 && wantedPrimaryGroups == 0) return false;
    formatSmoothGroupTag(wantedPrimaryGroups & ~wantedSecondaryGroups, wantedSecondaryGroups, buffer, size);
    return true;
}

int32_t selectPolygonsByGroups(uint32_t wantedSecondaryGroups, uint32_t wantedPrimaryGroups, bool exact) {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !edit->polyScan) return kEditBadArgument;

    selectionPass = SelectionPass{};
    selectionPass.wantedSecondaryGroups = wantedSecondaryGroups;
    selectionPass.wantedPrimaryGroups = wantedPrimaryGroups;
    if (exact)
        selectionPass.hasPattern = exactGroupPattern(wantedSecondaryGroups, wantedPrimaryGroups,
                                                     selectionPass.pattern, kGroupPatternSize);
    int32_t code = edit->polyScan(edit->state, exact ? selectIfTagIsPattern : selectIfAnyGroupShared, nullptr,
                                  kLayersForeground);
    selectionPass = SelectionPass{};
    return code;
}

int32_t deselectAllPolygons() {
    MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !edit->polyScan) return kEditBadArgument;
    return edit->polyScan(edit->state, deselectIfSelected, nullptr, kLayersForeground);
}
