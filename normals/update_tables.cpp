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
