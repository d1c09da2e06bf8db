// The last value written at each point lives in a flat table indexed by the
// point's index, so a corner costs no lookup. As many points are remembered
// as the host counted; a point beyond that (only a host whose polygons name
// more points than it counts has one) is written as computed.
#include "normals/corner_writer.h"

#include <cassert>
#include <cmath>
#include <cstdlib>

#include "host/host_services.h"
#include "normals/corner_normals.h"

namespace cornerwriter {

// Polygons smoothed at a time when the writer smooths as it goes: enough
// work to split among the workers, little enough to stay in the caches.
constexpr uint32_t kBlockCorners = 1u << 18;

struct LastWritten {
    float value[4];  // the fourth is always 0
    uint32_t remembered;
};

struct Writer {
    const UpdateTables* tables;
    const MeshEditOp* edit;
    const char* mapName;
    LastWritten* last;
    uint32_t remembered;
};

// Polygons [begin, end), newest first, with the normals of polygon begin's
// corners on at `normals`.
static void writePolygons(Writer& w, uint32_t begin, uint32_t end, const float* normals) {
    const UpdateTables& t = *w.tables;
    uint32_t base = t.polygons[begin].firstCorner;
    for (uint32_t p = end; p-- > begin;) {
        PolygonId polygonId = t.polygons[p].polygonId;
        for (uint32_t c = t.polygons[p].firstCorner, stop = polygonNormalEnd(t, p); c < stop; ++c) {
            const float* normal = normals + size_t(c - base) * 3;
            float value[4] = {normal[0], normal[1], normal[2], 0.0f};
            uint32_t v = t.cornerPoints[c];
            LastWritten& slot = w.last[v];
            if (slot.remembered) {
                if (sameNormal(value, slot.value))
                    for (int k = 0; k < 4; ++k) value[k] = slot.value[k];
            } else if (w.remembered < t.countedPoints) {
                slot.remembered = 1;
                ++w.remembered;
            }
            w.edit->pntVPMap(w.edit->state, t.pointIds[v], polygonId, kTypeNORM, w.mapName, 3, value);
            if (slot.remembered)
                for (int k = 0; k < 4; ++k) slot.value[k] = value[k];
        }
    }
}

// The first polygon of the block that ends before polygon `end`: as many
// polygons back as fit in kBlockCorners corners, at least one.
static uint32_t blockBegin(const UpdateTables& t, uint32_t end) {
    uint32_t begin = end - 1;
    uint32_t stop = polygonCornerEnd(t, end - 1);
    while (begin > 0 && stop - t.polygons[begin - 1].firstCorner <= kBlockCorners) --begin;
    return begin;
}

// Smooths and writes block after block, from the newest polygon back. The
// buffer for the largest block is taken before the first write, so running
// short of memory never leaves a map half written.
static bool smoothAndWrite(Writer& w) {
    const UpdateTables& t = *w.tables;
    uint64_t largest = 0;
    for (uint32_t end = t.polygons.count, begin; end > 0; end = begin) {
        begin = blockBegin(t, end);
        uint64_t corners = polygonCornerEnd(t, end - 1) - t.polygons[begin].firstCorner;
        if (corners > largest) largest = corners;
    }
    FlatArray<float> block;
    if (largest * 3 > UINT32_MAX || !block.resize(uint32_t(largest * 3))) return false;
    for (uint32_t end = t.polygons.count, begin; end > 0; end = begin) {
        begin = blockBegin(t, end);
        smoothPolygons(&t, begin, end, block.items);
        writePolygons(w, begin, end, block.items);
    }
    block.release();
    return true;
}

}  // namespace cornerwriter

int32_t sameNormal(const float a[4], const float b[4]) {
    for (int k = 0; k < 3; ++k) {
        float d = std::fabs(a[k] - b[k]);
        // Negated so that a component that is not a number never counts as close.
        if (!(d < kSameNormalTolerance)) return 0;
    }
    return 1;
}

bool writeCornerNormals(const UpdateTables* tables, const char* mapName) {
    using cornerwriter::LastWritten;
    assert(tables && mapName);
    const UpdateTables& t = *tables;
    const MeshEditOp* edit = hostServices.meshEdit;
    // calloc: every point starts with nothing written.
    LastWritten* last = static_cast<LastWritten*>(calloc(t.pointIds.count ? t.pointIds.count : 1, sizeof(LastWritten)));
    if (!last) return false;
    bool written = true;
    if (edit && edit->pntVPMap && t.polygons.count) {
        cornerwriter::Writer w{tables, edit, mapName, last, 0};
        if (t.cornerNormals.items) cornerwriter::writePolygons(w, 0, t.polygons.count, t.cornerNormals.items);
        else written = cornerwriter::smoothAndWrite(w);
    }
    free(last);
    return written;
}
