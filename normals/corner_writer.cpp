// The last value written at each point lives in a flat table indexed by the
// point's index, so a corner costs no lookup. As many points are remembered
// as the host counted; a point beyond that (only a host whose polygons name
// more points than it counts has one) is written as computed.
#include "normals/corner_writer.h"

#include <cassert>
#include <cstdlib>

#include "host/host_services.h"
#include "normals/normal_map_writer.h"

namespace cornerwriter {

struct LastWritten {
    float value[4];  // the fourth is always 0
    uint32_t remembered;
};

}  // namespace cornerwriter

bool writeCornerNormals(const UpdateTables* tables, const char* mapName) {
    using cornerwriter::LastWritten;
    assert(tables && mapName);
    const UpdateTables& t = *tables;
    const MeshEditOp* edit = hostServices.meshEdit;
    // calloc: every point starts with nothing written.
    LastWritten* last = static_cast<LastWritten*>(calloc(t.pointIds.count ? t.pointIds.count : 1, sizeof(LastWritten)));
    if (!last) return false;
    if (edit && edit->pntVPMap) {
        uint32_t remembered = 0;
        for (uint32_t p = t.polygons.count; p-- > 0;) {
            PolygonId polygonId = t.polygons[p].polygonId;
            for (uint32_t c = t.polygons[p].firstCorner, end = polygonNormalEnd(t, p); c < end; ++c) {
                const float* normal = &t.cornerNormals[size_t(c) * 3];
                float value[4] = {normal[0], normal[1], normal[2], 0.0f};
                uint32_t v = t.cornerPoints[c];
                LastWritten& slot = last[v];
                if (slot.remembered) {
                    if (sameNormal(value, slot.value))
                        for (int k = 0; k < 4; ++k) value[k] = slot.value[k];
                } else if (remembered < t.countedPoints) {
                    slot.remembered = 1;
                    ++remembered;
                }
                edit->pntVPMap(edit->state, t.pointIds[v], polygonId, kTypeNORM, mapName, 3, value);
                if (slot.remembered)
                    for (int k = 0; k < 4; ++k) slot.value[k] = value[k];
            }
        }
    }
    free(last);
    return true;
}
