#include "normals/update_tables.h"

#include <cassert>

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

bool initUpdateTables(UpdateTables* tables, uint32_t countedPoints) {
    *tables = UpdateTables{};
    tables->countedPoints = countedPoints;
    for (uint32_t& head : tables->surfaceBuckets) head = kNoIndex;
    // The room the count asks for is taken at once: a host whose count no
    // memory can hold stops here, and the scan never reallocates. Pages a
    // smaller scan leaves untouched cost nothing.
    if (countedPoints == 0) return true;
    return tables->pointIds.reserve(countedPoints) && uint64_t(countedPoints) * 3 <= UINT32_MAX &&
           tables->positions.reserve(countedPoints * 3);
}

void releaseUpdateTables(UpdateTables* tables) {
    tables->pointIds.release();
    tables->positions.release();
    free(tables->pointBuckets);
    tables->pointBuckets = nullptr;
    tables->pointChain.release();
    tables->surfaces.release();
    tables->polygons.release();
    tables->cornerPoints.release();
    tables->entryOffsets.release();
    tables->entryPolygons.release();
    tables->entryAngles.release();
    tables->entryCorners.release();
    tables->cornerNormals.release();
}
