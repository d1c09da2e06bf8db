// The record-per-polygon model of gathering and computing: the polygons with
// their corners, the foreground points with the polygons meeting at each, and
// the smoothing settings of the surfaces used, one linked record at a time.
// It spells the rules out record by record and works on one thread; the
// update itself runs on the flat tables of update_tables.h, which give the
// same bits, and tests hold the two against each other.
//
// Ownership: the model owns its polygon records, the point table its point
// records and their overflow entries, the surface cache its settings records.
// Every other reference is borrowed. The point table and the surface cache are
// single process-wide instances because the scan callbacks of this model
// reach them without an argument; all of them live for one gathering only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/lw_types.h"

constexpr int32_t kMaxNormalCorners = 128;   // corners per polygon that get a normal
constexpr uint32_t kInlineCornerEntries = 6;  // entries kept inside a point record
constexpr uint32_t kSurfaceBucketCount = 4096;
constexpr uint32_t kMinPointBucketCount = 8192;

struct PolygonRecord;

// One polygon's use of one point.
struct CornerEntry {
    PolygonId polygonId;
    PolygonRecord* polygon;  // null while the polygon is being gathered
    CornerEntry* next;       // next entry of the same point
    double cosLimit;         // cos of the polygon's surface smoothing angle, unclamped
    double cornerAngle;      // interior angle at the point, the corner's weight
};

struct PointRecord;

struct CornerRecord {
    double normal[3];
    // The corner's point record, found while gathering so that computing needs
    // no second lookup; null when the point table has none (or the surface
    // does not smooth). Dangles once the point table is released.
    PointRecord* point;
};

struct SurfaceSmoothing {
    SurfaceId surfaceId;
    bool smoothingEnabled;
    double smoothingAngle;  // radians as the host gave it, read once per surface
    double cosLimit;        // clamped: 1.1 no neighbour passes, -1.1 every one does
    SurfaceSmoothing* next;
};

// One gathered polygon; the record, its corners and its vertex IDs are one block.
struct PolygonRecord {
    PolygonId polygonId;
    int32_t vertexCount;      // capped at kMaxNormalCorners once gathered
    int32_t allVertexCount;   // length of vertexIds and corners
    const PointId* vertexIds;
    double faceNormal[3];
    uint32_t primaryGroups;
    uint32_t secondaryGroups;
    bool hasGroups;
    SurfaceSmoothing* surface;
    PolygonRecord* next;
    CornerRecord* corners;
};

// Polygon records are carved one after the other out of a few large zeroed
// blocks: a million small allocations would cost more in the allocator than
// gathering does, and the records of polygons scanned together stay together.
struct RecordBlock {
    RecordBlock* next;  // the block filled before this one
    size_t capacity;    // bytes after the header
    size_t used;
};

struct NormalModel {
    PolygonRecord* polygons = nullptr;  // most recently gathered first
    RecordBlock* blocks = nullptr;      // the block being filled first
    uint32_t primaryUnion = 0;
    // An allocation failed during gathering: the update must stop, writing nothing.
    bool allocationFailed = false;
};

struct PointRecord {
    PointId pointId;
    PointRecord* next;  // chain of the same bucket
    uint32_t entryCount;  // inline slots in use, 0 to kInlineCornerEntries
    // Slot k links to slot k+1 once that is taken; the last slot's link heads
    // the overflow chain, which runs newest first.
    CornerEntry entries[kInlineCornerEntries];
};

// How a table keyed by point IDs picks a bucket; see pointBucket.
struct PointKeying {
    uint32_t idShift = 4;      // the lowest bit in which the table's IDs differ
    uint32_t bucketBits = 13;  // log2 of the bucket count
};

struct PointTable {
    PointRecord* records = nullptr;
    int32_t recordCount = 0;
    int32_t runningIndex = -1;  // index of the record the last scanned point took
    PointRecord** buckets = nullptr;
    PointKeying keying;
    uint64_t varyingBits = 0;  // OR of every scanned ID XOR the first one
    // The chains are built on the first lookup after the scan, once the
    // scanned IDs (and so the keying) are known.
    bool linked = false;
    bool chained = false;  // the buckets hold chains (of an earlier link)
};

struct SurfaceCache {
    SurfaceSmoothing* buckets[kSurfaceBucketCount] = {};
};

extern PointTable pointTable;
extern SurfaceCache surfaceCache;

// Bucket count for a table keyed by point IDs holding `count` entries: a power
// of two, at least kMinPointBucketCount, at least the count.
uint32_t pointBucketCount(int32_t count);
// log2 of a bucket count made by pointBucketCount.
uint32_t pointBucketBits(uint32_t bucketCount);
// The keying for IDs whose differences from one another are `varyingBits`.
PointKeying pointKeying(uint64_t varyingBits, uint32_t bucketCount);
// Host point IDs are usually addresses of records allocated one after the
// other: the bits below the record size never change, the next ones count up,
// the high ones stay put. Dropping the bits no ID differs in and taking the
// next ones as the bucket puts points scanned together into neighbouring
// buckets, so lookups in scan order stay within a few cache lines instead of
// missing on every corner of a large mesh. The bits above the bucket range,
// mixed by a multiplicative hash, shift that run, so IDs that differ only
// there (or only in their high half) still spread over all buckets.
inline uint32_t pointBucket(PointId id, const PointKeying& keying) {
    uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(id)) >> keying.idShift;
    uint64_t shift = ((x >> keying.bucketBits) * 0x9E3779B97F4A7C15ull) >> (64 - keying.bucketBits);
    return uint32_t((x + shift) & ((uint64_t(1) << keying.bucketBits) - 1));
}
inline uint32_t surfaceBucket(SurfaceId id) {
    return uint32_t(uint64_t(reinterpret_cast<uintptr_t>(id)) >> 6) & (kSurfaceBucketCount - 1);
}

// Records for `count` points, all zero, and empty buckets. False when memory is short.
bool createPointTable(int32_t count);
// Gives the next record to the scanned point (recordPoint's work).
void addPointRecord(PointId id);
// Releases the records, their overflow entries and the buckets.
void releasePointTable();
PointRecord* findPointRecord(PointId id);

// The record's entries in walking order: the inline slots as taken, then the
// overflow entries newest first.
inline CornerEntry* firstCornerEntry(PointRecord* record) {
    return record->entryCount ? &record->entries[0] : nullptr;
}

void emptySurfaceCache();
void releaseSurfaceCache();

// A record of the model with room for `vertexCount` corners and vertex IDs,
// zeroed, or null; it lives until the model is released.
PolygonRecord* allocatePolygonRecord(NormalModel* model, int32_t vertexCount);
void releaseNormalModel(NormalModel* model);
