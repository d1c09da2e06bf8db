// Rewrites the SmGr tags of the working polygons group by group: only the
// groups the user changed move, every other bit of every tag stays.
#include "host/host_services.h"
#include "smoothgroups/smooth_group_tag.h"

namespace {

constexpr int32_t kTagTextSize = 32;  // the longest text, "FFFFFFFF:FFFFFFFF", has 17

// The working data of one write; the scan hands the per-polygon function no
// data of ours, so it lives here, set up right before each scan.
struct GroupWrite {
    bool selectedOnly = false;
    uint32_t changedGroups = 0;
    uint32_t primary = 0;    // new primary groups, within changedGroups
    uint32_t secondary = 0;  // new secondary groups, within changedGroups
};

GroupWrite groupWrite;

int32_t writePolygonGroups(void*, const PolygonInfo* info) {
    if (groupWrite.selectedOnly && !(info->flags & kElementSelected)) return 0;
    MeshEditOp* edit = hostServices.meshEdit;

    // A missing or invalid tag counts as carrying no groups.
    const char* oldText = edit->polyTag(edit->state, info->polygonId, kTypeSmGr);
    SmoothGroupTag tag;
    parseSmoothGroupTag(oldText, &tag);
    uint32_t primary = (tag.primaryGroups & ~groupWrite.changedGroups) | groupWrite.primary;
    uint32_t secondary = (tag.secondaryGroups & ~groupWrite.changedGroups) | groupWrite.secondary;

    // No tag at all is never written as "0:0": the tag is removed instead (a
    // removal on an untagged polygon changes nothing, so it is skipped).
    if (primary == 0 && secondary == 0) {
        if (oldText) edit->polTag(edit->state, info->polygonId, kTypeSmGr, nullptr);
        return 0;
    }
    char text[kTagTextSize];
    formatSmoothGroupTag(primary, secondary, text, kTagTextSize);
    // A refused write is not reported; the next polygon goes on.
    edit->polTag(edit->state, info->polygonId, kTypeSmGr, text);
    return 0;
}

}  // namespace

int32_t writeGroupChanges(uint32_t newSecondaryGroups, uint32_t newPrimaryGroups, uint32_t changedGroups) {
    MeshEditOp* edit = hostServices.meshEdit;
    // Never called through a record the host left incomplete.
    if (!edit || !edit->polyScan || !edit->polyTag || !edit->polTag) return kEditBadArgument;

    groupWrite = GroupWrite{};
    groupWrite.selectedOnly = selectedOnly();
    groupWrite.changedGroups = changedGroups;
    groupWrite.primary = newPrimaryGroups & changedGroups;
    groupWrite.secondary = newSecondaryGroups & changedGroups;
    int32_t code = edit->polyScan(edit->state, writePolygonGroups, nullptr, kLayersForeground);
    groupWrite = GroupWrite{};
    return code;
}
