// The normal-map writer. Corners at one point whose normals differ only by
// rounding get the very same float value, so the host sees them as one normal;
// each corner is compared with the value last written at its point only.
#include "normals/normal_map_writer.h"

#include <cassert>
#include <cmath>
#include <cstdlib>

#include "host/host_services.h"

WrittenValueTable writtenValueTable;

namespace writer {

// The bits in which the point IDs of the corners to be written differ.
static uint64_t varyingPointBits(const NormalModel* model) {
    uint64_t varying = 0;
    const PointId* first = nullptr;
    for (const PolygonRecord* polygon = model->polygons; polygon; polygon = polygon->next) {
        if (polygon->vertexCount > 0 && !first) first = &polygon->vertexIds[0];
        for (int32_t i = 0; i < polygon->vertexCount; ++i)
            varying |= uint64_t(reinterpret_cast<uintptr_t>(polygon->vertexIds[i])) ^
                       uint64_t(reinterpret_cast<uintptr_t>(*first));
    }
    return varying;
}

static bool createTable(int32_t capacity, const char* mapName, uint64_t varyingBits) {
    if (capacity < 0) capacity = 0;
    uint32_t bucketCount = pointBucketCount(capacity);
    WrittenValue* pool = capacity ? static_cast<WrittenValue*>(malloc(size_t(capacity) * sizeof(WrittenValue))) : nullptr;
    WrittenValue** buckets = static_cast<WrittenValue**>(calloc(bucketCount, sizeof(WrittenValue*)));
    if ((capacity && !pool) || !buckets) {
        free(pool);
        free(buckets);
        return false;
    }
    writtenValueTable.pool = pool;
    writtenValueTable.capacity = capacity;
    writtenValueTable.used = 0;
    writtenValueTable.buckets = buckets;
    writtenValueTable.keying = pointKeying(varyingBits, bucketCount);
    writtenValueTable.mapName = mapName;
    return true;
}

static void releaseTable() {
    free(writtenValueTable.pool);
    free(writtenValueTable.buckets);
    writtenValueTable = WrittenValueTable{};
}

static WrittenValue* findValue(WrittenValue* head, PointId point) {
    for (WrittenValue* entry = head; entry; entry = entry->next) {
        if (entry->pointId == point) return entry;
    }
    return nullptr;
}

}  // namespace writer

int32_t sameNormal(const float a[4], const float b[4]) {
    for (int k = 0; k < 3; ++k) {
        float d = std::fabs(a[k] - b[k]);
        // Negated so that a component that is not a number never counts as close.
        if (!(d < kSameNormalTolerance)) return 0;
    }
    return 1;
}

void writeCornerNormal(const PolygonRecord* polygon, int32_t corner) {
    assert(polygon && corner >= 0 && corner < polygon->vertexCount && writtenValueTable.buckets);
    const MeshEditOp* edit = hostServices.meshEdit;
    if (!edit || !edit->pntVPMap) return;
    const double* normal = polygon->corners[corner].normal;
    float value[4] = {float(normal[0]), float(normal[1]), float(normal[2]), 0.0f};
    PointId point = polygon->vertexIds[corner];

    WrittenValue*& head = writtenValueTable.buckets[pointBucket(point, writtenValueTable.keying)];
    WrittenValue* entry = writer::findValue(head, point);
    if (entry) {
        if (sameNormal(value, entry->value)) {
            for (int k = 0; k < 4; ++k) value[k] = entry->value[k];
        }
    } else if (writtenValueTable.used < writtenValueTable.capacity) {
        entry = &writtenValueTable.pool[writtenValueTable.used++];
        entry->pointId = point;
        entry->next = head;
        head = entry;
    }
    // With the pool full (a host whose polygons name more points than it
    // counted), the point is written as computed and not remembered.

    edit->pntVPMap(edit->state, point, polygon->polygonId, kTypeNORM, writtenValueTable.mapName, 3, value);
    if (entry) {
        for (int k = 0; k < 4; ++k) entry->value[k] = value[k];
    }
}

bool writeNormalMap(const NormalModel* model, const char* mapName, int32_t capacity) {
    assert(model && mapName);
    if (!writer::createTable(capacity, mapName, writer::varyingPointBits(model))) return false;
    for (const PolygonRecord* polygon = model->polygons; polygon; polygon = polygon->next) {
        for (int32_t i = 0; i < polygon->vertexCount; ++i) writeCornerNormal(polygon, i);
    }
    writer::releaseTable();
    return true;
}
