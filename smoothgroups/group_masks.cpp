// The per-group summary of the working polygons' tags.
#include "smoothgroups/group_masks.h"

#include "host/host_services.h"

namespace {

// The working data of one mask scan, owned by scanGroupMasks and handed to
// the per-polygon function as the scan's data.
struct MaskScan {
    MeshEditOp* edit = nullptr;
    bool selectedOnly = false;
    GroupMasks masks;
};

int32_t addPolygonMasks(void* data, const PolygonInfo* info) {
    MaskScan* scan = static_cast<MaskScan*>(data);
    if (scan->selectedOnly && !(info->flags & kElementSelected)) return 0;
    MeshEditOp* edit = scan->edit;
    SmoothGroupTag tag;
    if (parseSmoothGroupTag(edit->polyTag(edit->state, info->polygonId, kTypeSmGr), &tag)) {
        scan->masks.anyDonor |= tag.donorGroups;
        scan->masks.anySmoothing |= tag.smoothingGroups;
        scan->masks.anyLacking |= ~(tag.donorGroups | tag.smoothingGroups);
    } else {
        scan->masks.anyLacking = 0xFFFFFFFFu;
    }
    return 0;
}

}  // namespace

int32_t scanGroupMasks(GroupMasks* masks) {
    *masks = GroupMasks{};
    MeshEditOp* edit = hostServices.meshEdit;
    // Never called through a record the host left incomplete.
    if (!edit || !edit->polyScan || !edit->polyTag) return kEditBadArgument;

    MaskScan scan;
    scan.edit = edit;
    scan.selectedOnly = selectedOnly();
    int32_t code = edit->polyScan(edit->state, addPolygonMasks, &scan, kLayersForeground);
    if (code == 0) *masks = scan.masks;
    return code;
}
