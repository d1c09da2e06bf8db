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

// Sixteen bytes, so a slot never straddles two cache lines; the fourth
// component of a written value is always 0 and is not kept.
struct LastWritten {
    float value[3];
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
                    for (int k = 0; k < 3; ++k) value[k] = slot.value[k];
            } else if (w.remembered < m.countedPoints) {
                slot.remembered = 1;
                ++w.remembered;
            }
            w.edit->pntVPMap(w.edit->state, m.pointIds[v], polygonId, kTypeNORM, w.mapName, 3, value);
            if (slot.remembered)
                for (int k = 0; k < 3; ++k) slot.value[k] = value[k];
        }
    }
}

// The first polygon of the block that ends before polygon `end`: as many
// polygons back as fit in `corners` corners, at least one. The polygons'
// first corners rise with their index, so the search halves its range.
static uint32_t blockBegin(const GatheredMesh& m, uint32_t end, uint32_t corners = blockCorners) {
    uint32_t stop = polygonCornerEnd(m, end - 1);
    uint32_t low = 0, high = end - 1;  // the answer lies in [low, high]
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (stop - m.polygons[middle].firstCorner <= corners) high = middle;
        else low = middle + 1;
    }
    return low;
}

// The size of the pipeline's k-th block: the first ones small, each twice
// the one before, so the first write waits for little and every block is
// ready by the time the one before it is written.
constexpr uint32_t kRampedBlocks = 4;
static uint32_t rampedBlockCorners(uint32_t k) {
    uint32_t corners = k < kRampedBlocks ? blockCorners >> (kRampedBlocks - k) : blockCorners;
    return corners ? corners : 1;
}

// A block made ready for the host: each corner's point ID and the value to
// write there, already snapped, so the calling thread only makes the calls.
// Indexed by corner, from the block's first corner.
struct PreparedBlock {
    uint32_t begin = 0, end = 0;  // polygons
    FlatArray<float> normals;     // three per corner, as smoothed
    FlatArray<PointId> ids;
    FlatArray<float> values;  // four per corner, the fourth 0
};

struct Preparation {
    const Writer* writer;
    const CornerEntries* entries;  // null when the normals are kept
    const float* kept;             // the kept normals of every corner, or null
    PreparedBlock* block;
};

// Which share of the snapping a point belongs to: runs of 64 neighbouring
// points stay together (their slots share cache lines) and the runs spread
// evenly over [0, items), wherever in the mesh the block's points lie.
static uint32_t snapSlot(uint32_t point, uint32_t items) {
    uint32_t run = (point >> 6) * 0x9E3779B1u;
    return uint32_t((uint64_t(run) * items) >> 32);
}

// Snaps the block's corners whose points fall in [begin, end) of the
// slots. Each point's corners are walked in the order they are written, by
// one share only, so the value last written at a point is the one the
// serial order would have left there, however the points are shared out.
static void snapRange(void* context, uint32_t begin, uint32_t end) {
    const Preparation& job = *static_cast<const Preparation*>(context);
    const Writer& w = *job.writer;
    const GatheredMesh& m = *w.mesh;
    PreparedBlock& block = *job.block;
    uint32_t base = m.polygons[block.begin].firstCorner, items = polygonCornerEnd(m, block.end - 1) - base;
    const float* normals = job.kept ? job.kept + size_t(base) * 3 : block.normals.items;
    bool whole = begin == 0 && end >= items;
    for (uint32_t p = block.end; p-- > block.begin;) {
        for (uint32_t c = m.polygons[p].firstCorner, stop = polygonNormalEnd(m, p); c < stop; ++c) {
            uint32_t v = m.cornerPoints[c];
            if (!whole) {
                uint32_t slot = snapSlot(v, items);
                if (slot < begin || slot >= end) continue;
            }
            const float* normal = normals + size_t(c - base) * 3;
            float* value = block.values.items + size_t(c - base) * 4;
            value[0] = normal[0];
            value[1] = normal[1];
            value[2] = normal[2];
            value[3] = 0.0f;
            LastWritten& last = w.last[v];
            if (last.remembered && sameNormal(value, last.value))
                for (int k = 0; k < 3; ++k) value[k] = last.value[k];
            last.remembered = 1;
            for (int k = 0; k < 3; ++k) last.value[k] = value[k];
            block.ids.items[c - base] = m.pointIds[v];
        }
    }
}

static void smoothBlockNormals(void* context, uint32_t, uint32_t) {
    const Preparation& job = *static_cast<const Preparation*>(context);
    if (!job.kept) smoothPolygons(*job.writer->mesh, *job.entries, job.block->begin, job.block->end, job.block->normals.items);
}

static uint32_t blockCornerCount(const GatheredMesh& m, const PreparedBlock& block) {
    return polygonCornerEnd(m, block.end - 1) - m.polygons[block.begin].firstCorner;
}

// The whole block's snapping on one thread, while the next block is
// smoothed on the workers and this one's predecessor written.
static void snapWholeBlock(void* context, uint32_t, uint32_t) {
    const Preparation& job = *static_cast<const Preparation*>(context);
    snapRange(context, 0, blockCornerCount(*job.writer->mesh, *job.block));
}

// The calling thread's part: nothing but the host's calls, newest polygon first.
static void writePrepared(const Writer& w, const PreparedBlock& block) {
    const GatheredMesh& m = *w.mesh;
    const MeshEditOp& edit = *w.edit;
    uint32_t base = m.polygons[block.begin].firstCorner;
    for (uint32_t p = block.end; p-- > block.begin;) {
        PolygonId polygonId = m.polygons[p].polygonId;
        for (uint32_t c = m.polygons[p].firstCorner - base, stop = polygonNormalEnd(m, p) - base; c < stop; ++c)
            edit.pntVPMap(edit.state, block.ids.items[c], polygonId, kTypeNORM, w.mapName, 3,
                          block.values.items + size_t(c) * 4);
    }
}

// Writes block after block, from the newest polygon back, as a pipeline:
// while this thread writes a block, the next one is snapped on a thread of
// its own and the one after it smoothed on the workers. Every buffer is
// taken before the first write, so running short of memory never leaves a
// map half written. Only for meshes whose every point is remembered: then a
// point's last value depends on its own corners alone.
static bool prepareAndWrite(Writer& w, const CornerEntries* entries, const float* kept) {
    const GatheredMesh& m = *w.mesh;
    uint32_t room = blockCorners > m.largestPolygon ? blockCorners : m.largestPolygon;
    if (room > m.cornerPoints.count) room = m.cornerPoints.count;
    if (uint64_t(room) * 4 > UINT32_MAX) return false;
    constexpr int kStages = 3;
    PreparedBlock blocks[kStages];
    Preparation jobs[kStages];
    for (int k = 0; k < kStages; ++k) {
        PreparedBlock& block = blocks[k];
        if ((!kept && !block.normals.resize(room * 3)) || !block.ids.resize(room) || !block.values.resize(room * 4))
            return false;
        jobs[k] = {&w, entries, kept, &block};
    }
    uint32_t made = 0;  // blocks laid out so far
    blocks[0].end = m.polygons.count;
    blocks[0].begin = blockBegin(m, blocks[0].end, rampedBlockCorners(made++));
    smoothBlockNormals(&jobs[0], 0, 1);
    runInParallel(blockCornerCount(m, blocks[0]), snapRange, &jobs[0]);
    blocks[1].end = blocks[0].begin;
    blocks[1].begin = blocks[1].end > 0 ? blockBegin(m, blocks[1].end, rampedBlockCorners(made++)) : 0;
    if (blocks[1].end > 0) smoothBlockNormals(&jobs[1], 0, 1);
    for (int current = 0; blocks[current].end > 0; current = (current + 1) % kStages) {
        int snapped = (current + 1) % kStages, smoothed = (current + 2) % kStages;
        PreparedBlock& last = blocks[smoothed];
        last.end = blocks[snapped].begin;
        last.begin = last.end > 0 ? blockBegin(m, last.end, rampedBlockCorners(made++)) : 0;
        BackgroundWork smoothing, snapping;
        if (last.end > 0) startInBackground(&smoothing, 1, smoothBlockNormals, &jobs[smoothed]);
        if (blocks[snapped].end > 0) startInBackground(&snapping, 1, snapWholeBlock, &jobs[snapped]);
        writePrepared(w, blocks[current]);
        if (blocks[snapped].end > 0) finishBackground(&snapping);
        if (last.end > 0) finishBackground(&smoothing);
    }
    return true;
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

// Smooths and writes block after block, snapping on this thread as it
// writes: for a mesh with points beyond the host's count, of which only the
// first ones written are remembered.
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

int32_t sameNormal(const float a[3], const float b[3]) {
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
    if (mesh.pointIds.count <= mesh.countedPoints)
        return cornerwriter::prepareAndWrite(w, kept ? nullptr : &entries, kept ? kept->values.items : nullptr);
    if (kept) {
        cornerwriter::writePolygons(w, 0, mesh.polygons.count, kept->values.items);
        return true;
    }
    return cornerwriter::smoothAndWrite(w, entries);
}
