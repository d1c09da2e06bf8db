#include "normals/update_tables.h"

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
