// Creation and release of the update's tables and records.
#include "normals/normal_model.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

PointTable pointTable;
SurfaceCache surfaceCache;

uint32_t pointBucketCount(int32_t count) {
    uint32_t buckets = kMinPointBucketCount;
    // Point counts are below 2^31, so the doubling stops at 2^31 at the latest.
    while (count > 0 && buckets < uint32_t(count)) buckets <<= 1;
    return buckets;
}

uint32_t pointBucketBits(uint32_t bucketCount) {
    assert(bucketCount && (bucketCount & (bucketCount - 1)) == 0);
    uint32_t bits = 0;
    while ((1u << bits) < bucketCount) ++bits;
    return bits;
}

PointKeying pointKeying(uint64_t varyingBits, uint32_t bucketCount) {
    PointKeying keying;
    keying.bucketBits = pointBucketBits(bucketCount);
    keying.idShift = 0;
    // With all IDs alike (at most one point) any shift does.
    if (varyingBits == 0) return keying;
    while (!(varyingBits & 1)) {
        varyingBits >>= 1;
        ++keying.idShift;
    }
    return keying;
}

bool createPointTable(int32_t count) {
    releasePointTable();
    if (count < 0) count = 0;
    uint32_t bucketCount = pointBucketCount(count);
    // calloc: every record starts with no ID, no chain and no entries.
    PointRecord* records = count ? static_cast<PointRecord*>(calloc(size_t(count), sizeof(PointRecord))) : nullptr;
    PointRecord** buckets = static_cast<PointRecord**>(calloc(bucketCount, sizeof(PointRecord*)));
    if ((count && !records) || !buckets) {
        free(records);
        free(buckets);
        return false;
    }
    pointTable.records = records;
    pointTable.recordCount = count;
    pointTable.runningIndex = -1;
    pointTable.buckets = buckets;
    pointTable.keying = pointKeying(0, bucketCount);
    pointTable.varyingBits = 0;
    pointTable.linked = false;
    pointTable.chained = false;
    return true;
}

void releasePointTable() {
    // Records past the last scanned one were never touched (and, on a host
    // that counts far more points than it has, may not even be backed by memory).
    for (int32_t i = 0; i <= pointTable.runningIndex; ++i) {
        PointRecord& record = pointTable.records[i];
        if (record.entryCount < kInlineCornerEntries) continue;
        CornerEntry* overflow = record.entries[kInlineCornerEntries - 1].next;
        while (overflow) {
            CornerEntry* next = overflow->next;
            free(overflow);
            overflow = next;
        }
    }
    free(pointTable.records);
    free(pointTable.buckets);
    pointTable = PointTable{};
}

void addPointRecord(PointId id) {
    int32_t index = pointTable.runningIndex + 1;
    // A host that scans more points than it counted gets no record for the
    // extra ones: their corners fall back to the face normal.
    if (index >= pointTable.recordCount) return;
    pointTable.runningIndex = index;
    pointTable.records[index].pointId = id;
    pointTable.varyingBits |= uint64_t(reinterpret_cast<uintptr_t>(id)) ^
                              uint64_t(reinterpret_cast<uintptr_t>(pointTable.records[0].pointId));
    pointTable.linked = false;
}

namespace pointtable {

// Chains every scanned record in scan order, each at the head of its chain:
// the chains come out as if each record had been linked when it was scanned.
static void link() {
    uint32_t bucketCount = 1u << pointTable.keying.bucketBits;
    pointTable.keying = pointKeying(pointTable.varyingBits, bucketCount);
    if (pointTable.chained) {
        for (uint32_t b = 0; b < bucketCount; ++b) pointTable.buckets[b] = nullptr;
    }
    for (int32_t i = 0; i <= pointTable.runningIndex; ++i) {
        PointRecord* record = &pointTable.records[i];
        PointRecord*& head = pointTable.buckets[pointBucket(record->pointId, pointTable.keying)];
        record->next = head;
        head = record;
    }
    pointTable.linked = true;
    pointTable.chained = true;
}

}  // namespace pointtable

PointRecord* findPointRecord(PointId id) {
    if (!pointTable.buckets) return nullptr;
    if (!pointTable.linked) pointtable::link();
    for (PointRecord* record = pointTable.buckets[pointBucket(id, pointTable.keying)]; record;
         record = record->next) {
        if (record->pointId == id) return record;
    }
    return nullptr;
}

void emptySurfaceCache() { releaseSurfaceCache(); }

void releaseSurfaceCache() {
    for (SurfaceSmoothing*& head : surfaceCache.buckets) {
        while (head) {
            SurfaceSmoothing* next = head->next;
            free(head);
            head = next;
        }
    }
}

namespace records {

constexpr size_t kFirstBlockBytes = size_t(64) << 10;
constexpr size_t kLargestBlockBytes = size_t(32) << 20;

// Blocks double from 64 KiB to 32 MiB, so a small object takes little and a
// large one a few dozen allocations; a record larger than that gets a block
// of its own size.
static RecordBlock* addBlock(NormalModel* model, size_t bytes) {
    size_t capacity = model->blocks ? model->blocks->capacity * 2 : kFirstBlockBytes;
    if (capacity > kLargestBlockBytes) capacity = kLargestBlockBytes;
    if (capacity < bytes) capacity = bytes;
    // calloc: every record starts zeroed; fresh pages from the system come zeroed for free.
    void* memory = calloc(1, sizeof(RecordBlock) + capacity);
    if (!memory) return nullptr;
    RecordBlock* block = static_cast<RecordBlock*>(memory);
    block->next = model->blocks;
    block->capacity = capacity;
    block->used = 0;
    model->blocks = block;
    return block;
}

}  // namespace records

PolygonRecord* allocatePolygonRecord(NormalModel* model, int32_t vertexCount) {
    assert(model && vertexCount >= 0);
    // Header, then the corners, then the vertex IDs: all 8-byte aligned, and
    // so is every record's size.
    static_assert(sizeof(PolygonRecord) % alignof(PolygonRecord) == 0 && alignof(PolygonRecord) == 8);
    static_assert(sizeof(RecordBlock) % alignof(PolygonRecord) == 0);
    size_t bytes = sizeof(PolygonRecord) + size_t(vertexCount) * (sizeof(CornerRecord) + sizeof(PointId));
    RecordBlock* block = model->blocks;
    if (!block || block->capacity - block->used < bytes) block = records::addBlock(model, bytes);
    if (!block) return nullptr;
    PolygonRecord* record = reinterpret_cast<PolygonRecord*>(reinterpret_cast<char*>(block + 1) + block->used);
    block->used += bytes;
    record->corners = reinterpret_cast<CornerRecord*>(record + 1);
    record->vertexIds = reinterpret_cast<const PointId*>(record->corners + vertexCount);
    record->allVertexCount = vertexCount;
    return record;
}

void releaseNormalModel(NormalModel* model) {
    RecordBlock* block = model->blocks;
    while (block) {
        RecordBlock* next = block->next;
        free(block);
        block = next;
    }
    *model = NormalModel{};
}
