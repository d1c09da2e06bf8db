// Mesh gathering: which polygons take part, what the host is asked for each,
// how corners are weighed and how each point learns the polygons meeting there.
#include "normals/gather_polygon.h"

#include <cassert>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "host/host_services.h"
#include "normals/gather_host.h"
#include "normals/portable_math.h"
#include "smoothgroups/tags/smooth_group_tag.h"

namespace gather {

constexpr double kDegenerateEdge = 1e-12;
constexpr double kPi = 3.141592653589793;

// Per-vertex working data of the polygon being gathered. Small polygons use
// the stack; larger ones one allocation of exactly their size, so no vertex
// count can overrun it.
struct ScratchVertex {
    CornerEntry* entry;
    PointRecord* record;
    double position[3];
};
constexpr int32_t kStackScratch = 64;

struct Scratch {
    ScratchVertex local[kStackScratch];
    ScratchVertex* vertices = local;
    bool reserve(int32_t count) {
        if (count <= kStackScratch) return true;
        vertices = static_cast<ScratchVertex*>(malloc(size_t(count) * sizeof(ScratchVertex)));
        return vertices != nullptr;
    }
    ~Scratch() {
        if (vertices != local) free(vertices);
    }
};

static int32_t outOfMemory(NormalModel* model) {
    model->allocationFailed = true;
    return kGatherNoMemory;
}

}  // namespace gather

int32_t recordPoint(void*, const PointInfo* info) {
    if (info) addPointRecord(info->pointId);
    return 0;
}

double cornerAngle(const double c[3], const double p[3], const double q[3]) {
    double a[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    double aa = a[0] * a[0] + a[1] * a[1] + a[2] * a[2];
    // Negated tests: NaN coordinates count as a degenerate edge.
    if (!(aa >= gather::kDegenerateEdge)) return 1.0;
    double b[3] = {q[0] - c[0], q[1] - c[1], q[2] - c[2]};
    double bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    if (!(bb >= gather::kDegenerateEdge)) return 1.0;
    double la = std::sqrt(aa);
    double lb = std::sqrt(bb);
    double d = (a[0] / la) * (b[0] / lb) + (a[1] / la) * (b[1] / lb) + (a[2] / la) * (b[2] / lb);
    if (std::isnan(d)) return 1.0;  // infinite coordinates
    if (d >= 1) return 0;
    if (d <= -1) return gather::kPi;
    // The C libraries of Linux and Windows differ in the last bit of acos and
    // cos; these give the same normals on both.
    return portableAcos(d);
}

CornerEntry* addCornerEntry(PointRecord* record, PolygonId polygonId, double cosLimit, double angle) {
    assert(record && record->entryCount <= kInlineCornerEntries);
    // A polygon that visits a point twice keeps the entry of its first visit.
    for (CornerEntry* entry = firstCornerEntry(record); entry; entry = entry->next) {
        if (entry->polygonId == polygonId) return entry;
    }
    CornerEntry* entry;
    if (record->entryCount < kInlineCornerEntries) {
        entry = &record->entries[record->entryCount];
        if (record->entryCount > 0) record->entries[record->entryCount - 1].next = entry;
        ++record->entryCount;
    } else {
        entry = static_cast<CornerEntry*>(malloc(sizeof(CornerEntry)));
        if (!entry) return nullptr;
        // Inserted right after the last inline slot: the overflow runs newest first.
        CornerEntry& last = record->entries[kInlineCornerEntries - 1];
        entry->next = last.next;
        last.next = entry;
    }
    entry->polygonId = polygonId;
    entry->polygon = nullptr;
    entry->cosLimit = cosLimit;
    entry->cornerAngle = angle;
    return entry;
}

SurfaceSmoothing* findSurfaceSmoothing(SurfaceId surface) {
    SurfaceSmoothing*& head = surfaceCache.buckets[surfaceBucket(surface)];
    for (SurfaceSmoothing* record = head; record; record = record->next) {
        if (record->surfaceId == surface) return record;
    }
    SurfaceSmoothing* record = static_cast<SurfaceSmoothing*>(malloc(sizeof(SurfaceSmoothing)));
    if (!record) return nullptr;
    double angle = surfaceSmoothingAngle(surface);
    record->surfaceId = surface;
    record->smoothingEnabled = angle > 0;
    record->smoothingAngle = angle;
    record->cosLimit = clampedCosLimit(angle);
    record->next = head;
    head = record;
    return record;
}

int32_t gatherPolygon(void* data, const PolygonInfo* info) {
    NormalModel* model = static_cast<NormalModel*>(data);
    const MeshEditOp* edit = hostServices.meshEdit;
    assert(model && edit);
    if (!info || !model || !edit) return 0;

    double faceNormal[3];
    SurfaceId surfaceId = nullptr;
    if (!screenPolygon(edit, info, faceNormal, &surfaceId)) return kGatherNotPolygon;
    if (!surfaceId) return 0;
    int32_t n = info->pointCount;
    // The surface's angle is read from the host once and kept with its settings.
    SurfaceSmoothing* surface = findSurfaceSmoothing(surfaceId);
    if (!surface) return gather::outOfMemory(model);
    double angle = surface->smoothingAngle;
    bool smooths = angle > 0;

    uint32_t primaryGroups = 0, secondaryGroups = 0;
    gather::Scratch scratch;
    if (smooths) {
        readSmoothGroups(edit, info->polygonId, &primaryGroups, &secondaryGroups);
        double entryLimit = portableCos(angle);
        if (!scratch.reserve(n)) return gather::outOfMemory(model);
        gather::ScratchVertex* vertices = scratch.vertices;
        for (int32_t i = 0; i < n; ++i) readPointPosition(edit, info->points[i], vertices[i].position);
        for (int32_t i = 0; i < n; ++i) {
            const double* previous = vertices[i == 0 ? n - 1 : i - 1].position;
            const double* next = vertices[i == n - 1 ? 0 : i + 1].position;
            double weight = cornerAngle(vertices[i].position, previous, next);
            vertices[i].entry = nullptr;
            // A vertex the point table does not know gets no entry; its corner
            // takes the face normal.
            PointRecord* record = findPointRecord(info->points[i]);
            vertices[i].record = record;
            if (!record) continue;
            vertices[i].entry = addCornerEntry(record, info->polygonId, entryLimit, weight);
            if (!vertices[i].entry) return gather::outOfMemory(model);
        }
    }

    PolygonRecord* polygon = allocatePolygonRecord(model, n);
    if (!polygon) return gather::outOfMemory(model);
    polygon->polygonId = info->polygonId;
    polygon->vertexCount = n;
    PointId* ids = const_cast<PointId*>(polygon->vertexIds);
    for (int32_t i = 0; i < n; ++i) ids[i] = info->points[i];
    for (int k = 0; k < 3; ++k) polygon->faceNormal[k] = faceNormal[k];
    polygon->primaryGroups = primaryGroups;
    polygon->secondaryGroups = secondaryGroups;
    polygon->hasGroups = primaryGroups != 0 || secondaryGroups != 0;
    polygon->surface = surface;
    if (polygon->vertexCount > kMaxNormalCorners) polygon->vertexCount = kMaxNormalCorners;

    polygon->next = model->polygons;
    model->polygons = polygon;
    model->primaryUnion |= primaryGroups;

    if (smooths) {
        for (int32_t i = 0; i < n; ++i) {
            polygon->corners[i].point = scratch.vertices[i].record;
            if (scratch.vertices[i].entry) scratch.vertices[i].entry->polygon = polygon;
        }
    }
    return 0;
}
