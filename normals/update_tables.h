// The records one vertex-normal update passes from phase to phase, each in
// flat arrays indexed by dense numbers: points by the order of the point
// scan, polygons by the order of the polygon scan, corners polygon after
// polygon. Every phase takes what the phases before it made as a const input
// and fills a record of its own:
//
//   gathering       -> GatheredMesh and ScannedGeometry (with a PointLookup
//                      that lives only while the scans run)
//   corner entries  -> CornerEntries, from the mesh and the corner angles
//   corner normals  -> CornerNormals, from the mesh and the entries (only
//                      when some polygon hands its normals over)
//   writing         -> the host's normal map
//
// Each record owns its arrays and frees them when it goes, so the pipeline
// lets go of a phase's memory by letting its record go out of scope.
//
// The corner entries of all points live in one array: each point's entries
// stand together, the first six in the order the polygons arrived, then the
// later ones newest first, which is the order sums and donors are taken in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/lw_types.h"
#include "normals/flat_array.h"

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

// Two faces blend only when the cosine of the angle between them lies above
// both limits: the corner's own polygon's surface's `ownLimit` and the
// neighbouring polygon's surface's `neighbourLimit`. For every angle between
// 0 and pi the two are the same cosine. They part only at 180 degrees and
// above: the own limit is clamped (-1.1, so every neighbour passes, from pi
// rounded to eleven decimals up; 1.1, so none does, for angles not above 0),
// while the neighbour's limit is the plain cosine its surface's angle gives,
// -1 at pi and rising again beyond it, so a face turned fully away still
// fails it. The rule has always been one-sided like this, and the normals
// earlier updates wrote depend on it; keeping both forms keeps them.
struct UpdateSurface {
    SurfaceId surfaceId;
    double ownLimit;        // compared when the surface is the corner's own polygon's
    double neighbourLimit;  // compared when it is the neighbouring polygon's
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

// What the scans gathered of the foreground.
struct GatheredMesh {
    // Points: the scanned ones first (at most as many as the host counted),
    // then those the polygons name but the scan did not give, which get no
    // corner entries.
    FlatArray<PointId> pointIds;
    uint32_t scannedPoints = 0;
    uint32_t countedPoints = 0;  // the host's foreground point count

    // Surfaces, in 4096 buckets of chains, newest first.
    uint32_t surfaceBuckets[kSurfaceBucketCount];
    FlatArray<UpdateSurface> surfaces;

    FlatArray<UpdatePolygon> polygons;
    FlatArray<uint32_t> cornerPoints;  // per corner, the point index
    uint32_t donorUnion = 0;           // OR of every polygon's donorGroups
    uint32_t largestPolygon = 0;       // the most corners of one polygon

    GatheredMesh() {
        for (uint32_t& head : surfaceBuckets) head = kNoIndex;
    }
};

// What gathering leaves besides the mesh that only the corner entries need:
// the points' positions, three coordinates per point in the mesh's point
// order, let go once every corner's angle is known; and those angles, one
// per corner.
struct ScannedGeometry {
    FlatArray<double> xyz;
    FlatArray<double> cornerAngles;
};

// The point scan's IDs chained by bucket, for the polygon scan's lookups; a
// later point with the same ID is found before an earlier one.
struct PointLookup {
    FlatArray<uint32_t> buckets;
    FlatArray<uint32_t> chain;
    PointKeying keying;
    uint64_t varyingBits = 0;  // OR of every scanned ID XOR the first one
    bool linked = false;       // the chains hold every point recorded so far
};

// Per point [offsets[v], offsets[v + 1]) in polygons and angles: the
// smoothing polygons meeting there, in walking order, and their corner angles.
struct CornerEntries {
    FlatArray<uint32_t> offsets;
    FlatArray<uint32_t> polygons;
    FlatArray<double> angles;
};

// Three floats per corner of the mesh.
struct CornerNormals {
    FlatArray<float> values;
};

// The corners of polygon p.
inline uint32_t polygonCornerEnd(const GatheredMesh& m, uint32_t p) {
    return p + 1 < m.polygons.count ? m.polygons[p + 1].firstCorner : m.cornerPoints.count;
}
// The corners of polygon p that get a normal of their own.
inline uint32_t polygonNormalEnd(const GatheredMesh& m, uint32_t p) {
    uint32_t end = polygonCornerEnd(m, p), first = m.polygons[p].firstCorner;
    return end - first > uint32_t(kMaxNormalCorners) ? first + uint32_t(kMaxNormalCorners) : end;
}
inline bool polygonHasGroups(const UpdatePolygon& p) { return (p.donorGroups | p.smoothingGroups) != 0; }
