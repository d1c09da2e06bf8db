// The last value written at each point lives in a flat table indexed by the
// point's index, so a corner costs no lookup. As many points are remembered
// as the host counted; a point beyond that (only a host whose polygons name
// more points than it counts has one) is written as computed.
#include "normals/corner_writer.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "normals/corner_normals.h"
#include "normals/worker_threads.h"

namespace cornerwriter {

// Polygons smoothed at a time when the writer smooths as it goes: enough
// work to split among the workers, little enough to stay in the caches.
constexpr uint32_t kDefaultBlockCorners = 1u << 18;
uint32_t blockCorners = kDefaultBlockCorners;

struct LastWritten {
    float value[4];  // the fourth is always 0
    uint32_t remembered;
};

struct Writer {
    const MeshEditOp* edit;
    const GatheredMesh* mesh;
    const char* mapName;
    LastWritten* last;
    uint32_t remembered;
};

// Polygons [begin, end), newest first, with the normals of polygon begin's
// corners on at `normals`.
static void writePolygons(Writer& w, uint32_t begin, uint32_t end, const float* normals) {
    const GatheredMesh& m = *w.mesh;
    uint32_t base = m.polygons[begin].firstCorner;
    for (uint32_t p = end; p-- > begin;) {
        PolygonId polygonId = m.polygons[p].polygonId;
        for (uint32_t c = m.polygons[p].firstCorner, stop = polygonNormalEnd(m, p); c < stop; ++c) {
            const float* normal = normals + size_t(c - base) * 3;
            float value[4] = {normal[0], normal[1], normal[2], 0.0f};
            uint32_t v = m.cornerPoints[c];
            LastWritten& slot = w.last[v];
            if (slot.remembered) {
                if (sameNormal(value, slot.value))
                    for (int k = 0; k < 4; ++k) value[k] = slot.value[k];
            } else if (w.remembered < m.countedPoints) {
                slot.remembered = 1;
                ++w.remembered;
            }
            w.edit->pntVPMap(w.edit->state, m.pointIds[v], polygonId, kTypeNORM, w.mapName, 3, value);
            if (slot.remembered)
                for (int k = 0; k < 4; ++k) slot.value[k] = value[k];
        }
    }
}

// The first polygon of the block that ends before polygon `end`: as many
// polygons back as fit in blockCorners corners, at least one. The polygons'
// first corners rise with their index, so the search halves its range.
static uint32_t blockBegin(const GatheredMesh& m, uint32_t end) {
    uint32_t stop = polygonCornerEnd(m, end - 1);
    uint32_t low = 0, high = end - 1;  // the answer lies in [low, high]
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (stop - m.polygons[middle].firstCorner <= blockCorners) high = middle;
        else low = middle + 1;
    }
    return low;
}

struct SmoothBlock {
    const GatheredMesh* mesh;
    const CornerEntries* entries;
    uint32_t begin, end;
    float* out;
};

// Background work of one item: the block, smoothed on the workers.
static void smoothBlock(void* context, uint32_t, uint32_t) {
    const SmoothBlock& block = *static_cast<const SmoothBlock*>(context);
    smoothPolygons(*block.mesh, *block.entries, block.begin, block.end, block.out);
}

// Smooths and writes block after block, from the newest polygon back, the
// next block smoothing while this thread writes the current one. Both
// buffers are taken before the first write, so running short of memory
// never leaves a map half written.
static bool smoothAndWrite(Writer& w, const CornerEntries& entries) {
    const GatheredMesh& m = *w.mesh;
    uint32_t room = blockCorners > m.largestPolygon ? blockCorners : m.largestPolygon;
    if (room > m.cornerPoints.count) room = m.cornerPoints.count;
    if (uint64_t(room) * 3 > UINT32_MAX) return false;
    FlatArray<float> buffers[2];
    if (!buffers[0].resize(room * 3) || !buffers[1].resize(room * 3)) return false;
    uint32_t end = m.polygons.count, begin = blockBegin(m, end);
    smoothPolygons(m, entries, begin, end, buffers[0].items);
    for (int current = 0; end > 0; current = 1 - current) {
        uint32_t nextEnd = begin, nextBegin = nextEnd > 0 ? blockBegin(m, nextEnd) : 0;
        SmoothBlock next{&m, &entries, nextBegin, nextEnd, buffers[1 - current].items};
        BackgroundWork background;
        if (nextEnd > 0) startInBackground(&background, 1, smoothBlock, &next);
        writePolygons(w, begin, end, buffers[current].items);
        if (nextEnd > 0) finishBackground(&background);
        begin = nextBegin;
        end = nextEnd;
    }
    return true;
}

struct ClearJob {
    LastWritten* last;
};

static void clearRange(void* context, uint32_t begin, uint32_t end) {
    LastWritten* last = static_cast<ClearJob*>(context)->last;
    std::memset(static_cast<void*>(last + begin), 0, size_t(end - begin) * sizeof(LastWritten));
}

}  // namespace cornerwriter

void setWriterBlockCorners(uint32_t corners) {
    cornerwriter::blockCorners = corners ? corners : cornerwriter::kDefaultBlockCorners;
}

int32_t sameNormal(const float a[4], const float b[4]) {
    for (int k = 0; k < 3; ++k) {
        float d = std::fabs(a[k] - b[k]);
        // Negated so that a component that is not a number never counts as close.
        if (!(d < kSameNormalTolerance)) return 0;
    }
    return 1;
}

bool writeCornerNormals(const MeshEditOp* edit, const GatheredMesh& mesh, const CornerEntries& entries,
                        const CornerNormals* kept, const char* mapName) {
    using cornerwriter::LastWritten;
    assert(mapName);
    // Every point starts with nothing written; the table is cleared on the
    // workers, so its fresh pages are mapped there.
    FlatArray<LastWritten> last;
    uint32_t points = mesh.pointIds.count ? mesh.pointIds.count : 1;
    if (!last.resize(points)) return false;
    cornerwriter::ClearJob clear{last.items};
    runInParallel(points, cornerwriter::clearRange, &clear);
    if (!edit || !edit->pntVPMap || !mesh.polygons.count) return true;
    cornerwriter::Writer w{edit, &mesh, mapName, last.items, 0};
    if (kept) {
        cornerwriter::writePolygons(w, 0, mesh.polygons.count, kept->values.items);
        return true;
    }
    return cornerwriter::smoothAndWrite(w, entries);
}
