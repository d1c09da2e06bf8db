// Rewrites the SmGr tags of the working polygons group by group: only the
// groups the user changed move, every other bit of every tag stays.
#include "host/host_services.h"
#include "smoothgroups/group_masks.h"

namespace {

// The working data of one write, owned by writeGroupChanges and handed to
// the per-polygon function as the scan's data.
struct GroupWrite {
    MeshEditOp* edit = nullptr;
    bool selectedOnly = false;
    uint32_t changedGroups = 0;
    SmoothGroupTag newGroups;  // within changedGroups
};

int32_t writePolygonGroups(void* data, const PolygonInfo* info) {
    const GroupWrite* write = static_cast<const GroupWrite*>(data);
    if (write->selectedOnly && !(info->flags & kElementSelected)) return 0;
    MeshEditOp* edit = write->edit;

    // A missing or invalid tag counts as carrying no groups.
    const char* oldText = edit->polyTag(edit->state, info->polygonId, kTypeSmGr);
    SmoothGroupTag tag;
    parseSmoothGroupTag(oldText, &tag);
    tag.donorGroups = (tag.donorGroups & ~write->changedGroups) | write->newGroups.donorGroups;
    tag.smoothingGroups = (tag.smoothingGroups & ~write->changedGroups) | write->newGroups.smoothingGroups;

    // No tag at all is never written as "0:0": the tag is removed instead (a
    // removal on an untagged polygon changes nothing, so it is skipped).
    if (tag.donorGroups == 0 && tag.smoothingGroups == 0) {
        if (oldText) edit->polTag(edit->state, info->polygonId, kTypeSmGr, nullptr);
        return 0;
    }
    char text[kTagTextSize];
    formatSmoothGroupTag(tag, text, kTagTextSize);
    // A refused write is not reported; the next polygon goes on.
    edit->polTag(edit->state, info->polygonId, kTypeSmGr, text);
    return 0;
}

}  // namespace

int32_t writeGroupChanges(const SmoothGroupTag& newGroups, uint32_t changedGroups) {
    MeshEditOp* edit = hostServices.meshEdit;
    // Never called through a record the host left incomplete.
    if (!edit || !edit->polyScan || !edit->polyTag || !edit->polTag) return kEditBadArgument;

    GroupWrite write;
    write.edit = edit;
    write.selectedOnly = selectedOnly();
    write.changedGroups = changedGroups;
    write.newGroups.donorGroups = newGroups.donorGroups & changedGroups;
    write.newGroups.smoothingGroups = newGroups.smoothingGroups & changedGroups;
    return edit->polyScan(edit->state, writePolygonGroups, &write, kLayersForeground);
}
