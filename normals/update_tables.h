// The tables of one vertex-normal update in flat arrays indexed by dense
// numbers: points by the order of the point scan, polygons by the order of the
// polygon scan, corners polygon after polygon. One UpdateTables owns every
// block of one update and releases them all, on every path; the host's scan
// callbacks reach it through their `data` argument.
//
// The corner entries of all points live in one array: each point's entries
// stand together, the first six in the order the polygons arrived, then the
// later ones newest first, which is the order sums and donors are taken in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "host/lw_types.h"
constexpr uint32_t kNoIndex = UINT32_MAX;
constexpr int32_t kMaxNormalCorners = 128;   // corners per polygon that get a normal
constexpr uint32_t kInlineCornerEntries = 6;  // entries walked in arrival order at a point
constexpr uint32_t kSurfaceBucketCount = 4096;
constexpr uint32_t kMinPointBucketCount = 8192;

// How a table keyed by point IDs picks a bucket; see pointBucket.
struct PointKeying {
    uint32_t idShift = 4;      // the lowest bit in which the table's IDs differ
    uint32_t bucketBits = 13;  // log2 of the bucket count
};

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

// A growing array of plain records; its blocks come from malloc and realloc,
// so large ones grow in place where the system can remap them.
template <typename T>
struct FlatArray {
    T* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    bool reserve(uint32_t wanted) {
        if (wanted <= capacity) return true;
        uint64_t grown = capacity ? uint64_t(capacity) * 2 : 64;
        if (grown < wanted) grown = wanted;
        if (grown > UINT32_MAX) grown = UINT32_MAX;
        void* moved = realloc(items, size_t(grown) * sizeof(T));
        if (!moved) return false;
        items = static_cast<T*>(moved);
        capacity = uint32_t(grown);
        return true;
    }
    bool push(const T& item) {
        if (count == UINT32_MAX || !reserve(count + 1)) return false;
        items[count++] = item;
        return true;
    }
    // Exactly `size` items, uninitialised.
    bool resize(uint32_t size) {
        if (!reserve(size)) return false;
        count = size;
        return true;
    }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    void release() {
        free(items);
        *this = FlatArray{};
    }
};

struct UpdateSurface {
    SurfaceId surfaceId;
    double smoothingAngle;  // radians as the host gave it
    double cosLimit;        // clamped: 1.1 no neighbour passes, -1.1 every one does
    double entryLimit;      // cos of the angle, unclamped: what the polygon's entries carry
    bool smoothingEnabled;
    uint32_t next;  // next surface of the same bucket
};

// One gathered polygon; its corners are [firstCorner, next polygon's firstCorner).
struct UpdatePolygon {
    PolygonId polygonId;
    double faceNormal[3];
    uint32_t firstCorner;
    uint32_t donorGroups;
    uint32_t smoothingGroups;
    uint32_t surface;  // index into the surfaces
};

struct UpdateTables {
    // Points: the scanned ones first (at most as many as the host counted),
    // then those the polygons name but the scan did not give, which get no
    // corner entries.
    FlatArray<PointId> pointIds;
    FlatArray<double> positions;  // three per point; released once the corner angles are known
    uint32_t scannedPoints = 0;
    uint32_t countedPoints = 0;  // the host's foreground point count
    uint64_t varyingBits = 0;    // OR of every scanned ID XOR the first one
    // Chained lookup by ID, built on the first lookup after the point scan;
    // a later point with the same ID is found before an earlier one.
    uint32_t* pointBuckets = nullptr;
    FlatArray<uint32_t> pointChain;
    PointKeying keying;
    bool pointsLinked = false;

    // Surfaces, in 4096 buckets of chains, newest first.
    uint32_t surfaceBuckets[kSurfaceBucketCount];
    FlatArray<UpdateSurface> surfaces;

    FlatArray<UpdatePolygon> polygons;
    uint32_t donorUnion = 0;
    bool smoothing = false;  // some polygon's surface smooths

    FlatArray<uint32_t> cornerPoints;  // per corner, the point index
    // Per point [entryOffsets[v], entryOffsets[v + 1]) in entryPolygons and
    // entryAngles: the smoothing polygons meeting there, in walking order.
    FlatArray<uint32_t> entryOffsets;
    FlatArray<uint32_t> entryPolygons;
    FlatArray<double> entryAngles;
    FlatArray<uint32_t> entryCorners;   // the corner each entry came from, until the angles are known
    FlatArray<float> cornerNormals;     // three per corner

    bool allocationFailed = false;
};

// Empty tables for an update of a host that counts `countedPoints` points,
// with room for that many points. False when memory is short for them.
bool initUpdateTables(UpdateTables* tables, uint32_t countedPoints);
void releaseUpdateTables(UpdateTables* tables);

// The corners of polygon p.
inline uint32_t polygonCornerEnd(const UpdateTables& t, uint32_t p) {
    return p + 1 < t.polygons.count ? t.polygons[p + 1].firstCorner : t.cornerPoints.count;
}
// The corners of polygon p that get a normal of their own.
inline uint32_t polygonNormalEnd(const UpdateTables& t, uint32_t p) {
    uint32_t end = polygonCornerEnd(t, p), first = t.polygons[p].firstCorner;
    return end - first > uint32_t(kMaxNormalCorners) ? first + uint32_t(kMaxNormalCorners) : end;
}
inline bool polygonHasGroups(const UpdatePolygon& p) { return (p.donorGroups | p.smoothingGroups) != 0; }
