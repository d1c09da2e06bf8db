// The foreground gathered into a NormalModel the way the update does it,
// for the tests that look at the model before (or instead of) computing.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "host/host_services.h"
#include "normals/gather_polygon.h"
#include "normals/normal_model.h"
#include "support/fake_host.h"

namespace fakehost {

// What gathering the foreground gave: the point table and the model stay
// alive until the record goes.
struct GatheredModel {
    NormalModel model;
    bool pointTableMade = false;
    int32_t pointScanResult = 0;
    int32_t scanResult = 0;  // the polygon scan's result; not run when the point scan failed

    // The update's gathering, in its order: the surface cache emptied, the
    // point table sized from the foreground's point count (none below 0) and
    // filled by a point scan, then the polygon scan into the model. A point
    // scan that fails, or finds no point, ends it before the polygon scan.
    GatheredModel() {
        MeshEditOp* edit = hostServices.meshEdit;
        emptySurfaceCache();
        int32_t count = edit->pointCount ? edit->pointCount(edit->state, kLayersForeground, kCountAll) : 0;
        if (count < 0) count = 0;
        pointTableMade = createPointTable(count);
        EXPECT_TRUE(pointTableMade);
        if (!pointTableMade) return;
        pointScanResult = edit->pointScan ? edit->pointScan(edit->state, recordPoint, nullptr, kLayersForeground) : 1;
        if (pointScanResult != 0 || count == 0) return;
        scanResult = edit->polyScan ? edit->polyScan(edit->state, gatherPolygon, &model, kLayersForeground) : 0;
    }
    ~GatheredModel() {
        releasePointTable();
        releaseNormalModel(&model);
        releaseSurfaceCache();
    }
    GatheredModel(const GatheredModel&) = delete;
    GatheredModel& operator=(const GatheredModel&) = delete;

    // The record of the host's polygon i, or null when it was not gathered.
    PolygonRecord* polygon(size_t i) const {
        for (PolygonRecord* p = model.polygons; p; p = p->next)
            if (p->polygonId == polygonId(i)) return p;
        return nullptr;
    }
};

}  // namespace fakehost
