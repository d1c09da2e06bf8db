// Which polygons a panel works on, and the per-group summary of their tags.
#include "host/host_services.h"
#include "smoothgroups/smooth_group_tag.h"

namespace {

// The working data of one mask scan. The host's scan hands the per-polygon
// function no data of ours, so it lives here, set up right before each scan.
struct MaskScan {
    bool selectedOnly = false;
    GroupMasks masks;
};

MaskScan maskScan;

int32_t addPolygonMasks(void*, const PolygonInfo* info) {
    if (maskScan.selectedOnly && !(info->flags & kElementSelected)) return 0;
    MeshEditOp* edit = hostServices.meshEdit;
    SmoothGroupTag tag;
    if (parseSmoothGroupTag(edit->polyTag(edit->state, info->polygonId, kTypeSmGr), &tag)) {
        maskScan.masks.anyPrimary |= tag.primaryGroups;
        maskScan.masks.anySecondary |= tag.secondaryGroups;
        maskScan.masks.anyLacking |= ~(tag.primaryGroups | tag.secondaryGroups);
    } else {
        maskScan.masks.anyLacking = 0xFFFFFFFFu;
    }
    return 0;
}

}  // namespace

bool selectedOnly() {
    const LWStateQueryFuncs* query = hostServices.stateQuery;
    if (!query || !query->mode) return false;
    if (query->mode(0) != kSelectionModePolygons) return false;
    return foregroundPolygonCount(kCountSelected) != 0;
}

int32_t scanGroupMasks(GroupMasks* masks) {
    *masks = GroupMasks{};
    MeshEditOp* edit = hostServices.meshEdit;
    // Never called through a record the host left incomplete.
    if (!edit || !edit->polyScan || !edit->polyTag) return kEditBadArgument;

    maskScan = MaskScan{};
    maskScan.selectedOnly = selectedOnly();
    int32_t code = edit->polyScan(edit->state, addPolygonMasks, nullptr, kLayersForeground);
    if (code == 0) *masks = maskScan.masks;
    maskScan = MaskScan{};
    return code;
}

int32_t groupStateOf(const GroupMasks& masks, int32_t index) {
    if (index < 0 || index > 31) return 0;
    uint32_t bit = 1u << index;
    return ((masks.anyLacking & bit) ? 1 : 0) + ((masks.anySecondary & bit) ? 2 : 0) +
           ((masks.anyPrimary & bit) ? 4 : 0);
}
