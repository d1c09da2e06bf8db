// The foreground gathered into an update's tables by the update's own
// gathering step, for the tests that look at the tables before (or instead
// of) writing.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/host_services.h"
#include "normals/corner_entries.h"
#include "normals/corner_normals.h"
#include "normals/update_gather.h"
#include "normals/update_tables.h"
#include "plugin/commands.h"
#include "support/fake_host.h"

namespace fakehost {

// What gathering the foreground gave: the records stay alive until the model goes.
struct GatheredModel {
    GatheredMesh mesh;
    CornerEntries cornerEntries;
    CornerNormals normals;
    ForegroundScans scans;
    bool entriesBuilt = false;
    bool normalsComputed = false;

    // Gathers, then lays out the corner entries when the polygon scan went
    // well, as the update does before computing.
    GatheredModel() {
        ScannedGeometry positions;
        UpdateHost host = updateHostOfCommand();
        scans = gatherForeground(host.edit, SurfaceServices{host.surfaceFuncs, host.objectName}, &mesh, &positions);
        EXPECT_TRUE(scans.tablesMade);
        if (scans.polygonsScanned && scans.polyScanResult == 0 && !scans.allocationFailed && mesh.polygons.count) {
            entriesBuilt = buildCornerEntries(mesh, positions, &cornerEntries);
            EXPECT_TRUE(entriesBuilt);
        }
    }
    GatheredModel(const GatheredModel&) = delete;
    GatheredModel& operator=(const GatheredModel&) = delete;

    int32_t scanResult() const { return scans.polyScanResult; }

    // The index of the host's polygon i among the gathered ones, or kNoIndex
    // when it was not gathered.
    uint32_t polygon(size_t i) const {
        for (uint32_t p = 0; p < mesh.polygons.count; ++p)
            if (mesh.polygons[p].polygonId == polygonId(i)) return p;
        return kNoIndex;
    }
    const UpdatePolygon& record(size_t i) const {
        uint32_t p = polygon(i);
        EXPECT_NE(p, kNoIndex) << "polygon " << i << " was not gathered";
        return mesh.polygons[p == kNoIndex ? 0 : p];
    }
    const UpdateSurface& surface(size_t i) const { return mesh.surfaces[record(i).surface]; }
    uint32_t corners(size_t i) const { uint32_t p = polygon(i); return polygonCornerEnd(mesh, p) - mesh.polygons[p].firstCorner; }

    // The index of the host's point, or kNoIndex when it is not among the
    // tables' points (or got no corner entries because the scan never gave it).
    uint32_t scannedPoint(uint32_t point) const {
        for (uint32_t v = 0; v < mesh.scannedPoints; ++v)
            if (mesh.pointIds[v] == pointId(point)) return v;
        return kNoIndex;
    }
    // The host polygon numbers of the point's entries, in walking order, with their weights.
    struct Entry {
        PolygonId polygonId;
        double cornerAngle;
        double neighbourLimit;
    };
    std::vector<Entry> entries(uint32_t point) const {
        std::vector<Entry> out;
        uint32_t v = scannedPoint(point);
        if (v == kNoIndex || !entriesBuilt) return out;
        for (uint32_t e = cornerEntries.offsets[v]; e < cornerEntries.offsets[v + 1]; ++e) {
            const UpdatePolygon& p = mesh.polygons[cornerEntries.polygons[e]];
            out.push_back({p.polygonId, cornerEntries.angles[e], mesh.surfaces[p.surface].neighbourLimit});
        }
        return out;
    }
    std::vector<PolygonId> walk(uint32_t point) const {
        std::vector<PolygonId> order;
        for (const Entry& e : entries(point)) order.push_back(e.polygonId);
        return order;
    }

    // Every corner's normal, as the update computes it before writing.
    bool compute() {
        normalsComputed = entriesBuilt && computeCornerNormals(mesh, cornerEntries, &normals);
        EXPECT_TRUE(normalsComputed);
        return normalsComputed;
    }
    // The computed normal at the corner of host polygon `polygonIndex` on `point`.
    std::array<double, 3> cornerNormal(const FakeHost& host, size_t polygonIndex, uint32_t point) const {
        const std::vector<uint32_t>& pts = host.polygons[polygonIndex].points;
        uint32_t p = polygon(polygonIndex);
        for (size_t k = 0; k < pts.size() && p != kNoIndex && normalsComputed; ++k)
            if (pts[k] == point) {
                const float* n = normals.values.items + 3 * (size_t(mesh.polygons[p].firstCorner) + k);
                return {n[0], n[1], n[2]};
            }
        ADD_FAILURE() << "no normal for that corner";
        return {0, 0, 0};
    }
};

}  // namespace fakehost
