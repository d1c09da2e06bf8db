// A tiny in-process host for the unit tests of the normal engine: points,
// polygons and surfaces in plain vectors, the mesh-edit and surface functions
// the engine calls, and a log of every normal-map write in the order made.
// It binds itself into hostServices, so gatherPolygon, computeNormals and
// updateVertexNormals run against it directly.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "normals/gather_polygon.h"
#include "normals/normal_model.h"
#include "host/messages.h"

namespace fakehost {

struct Vec {
    double x = 0, y = 0, z = 0;
};

struct FakePolygon {
    // Indices into FakeHost::points, not checked when the polygon is added, so a test can name a
    // point the host does not have.
    std::vector<uint32_t> points;
    std::string surface = "Default";
    // Left unset, polyTag answers with a null pointer, which differs from a tag that is set but
    // holds no text.
    std::optional<std::string> tag;
    uint32_t type = kTypeFACE;
    std::optional<Vec> normal;  // what polyNormal gives in place of Newell's normal
};

struct FakeSurface {
    std::string name;
    double angle = 0;  // radians
    std::optional<std::string> normalMap;
};

// One logged normal-map write. The point and polygon are indices worked back from the handles
// passed in, so tests compare them directly with what point() and polygon() gave.
struct Write {
    uint32_t point;
    uint32_t polygon;
    std::array<float, 3> value;
};

struct Message {
    int32_t kind;  // kMessageInfo or kMessageError
    std::string text;
};

// Pointer-like handles 64 bytes apart, one range per kind.
constexpr uintptr_t kPointBase = 0x7F1000000040ull;
constexpr uintptr_t kPolygonBase = 0x7F2000000080ull;
constexpr uintptr_t kSurfaceBase = 0x7F30000000C0ull;

// A handle is the index in disguise and is never dereferenced here. pointId(2) is 0x7F1000000040 +
// 128 = 0x7F10000000C0, and pointIndex turns it back with 128 / 64 = 2.
inline PointId pointId(size_t i) { return reinterpret_cast<PointId>(kPointBase + i * 64); }
inline PolygonId polygonId(size_t i) { return reinterpret_cast<PolygonId>(kPolygonBase + i * 64); }
inline SurfaceId surfaceId(size_t i) { return reinterpret_cast<SurfaceId>(kSurfaceBase + i * 64); }

class FakeHost;
// The host that the static callbacks work on. There is one slot, so only one FakeHost can be in
// use at a time: a second one takes it over, and destroying either clears it.
inline FakeHost*& active() {
    static FakeHost* host = nullptr;
    return host;
}

class FakeHost {
public:
    // Handles are made from positions in these vectors, so erasing an element changes what the
    // handles after it refer to.
    std::vector<Vec> points;
    std::vector<FakePolygon> polygons;
    std::vector<FakeSurface> surfaces;
    std::vector<Write> writes;
    std::vector<Message> messages;
    std::vector<std::pair<uint32_t, std::string>> surfacesNamed;  // setter calls
    std::vector<int32_t> doneCodes;
    // Returned by pointScan after every point has been handed over, which imitates a scan that
    // fails only at its end.
    int32_t pointScanError = 0;
    int32_t extraCountedPoints = 0;  // pointCount says this many more than scanned
    // Read only by bind(), which the constructor has already called, so a change takes effect at
    // the next bind().
    bool withSetter = true;

    // Fills the function tables first and binds last. The callbacks ignore the state pointer they
    // are given and find the host through active(), so that has to be set before the engine makes
    // a call.
    FakeHost() {
        active() = this;
        edit_.state = this;
        edit_.done = &done;
        edit_.pointCount = &pointCount;
        edit_.pointScan = &pointScan;
        edit_.polyScan = &polyScan;
        edit_.pointInfo = &pointInfo;
        edit_.polyNormal = &polyNormal;
        edit_.polyTag = &polyTag;
        edit_.pntVPMap = &pntVPMap;
        surfaceFuncs_.byName = &byName;
        surfaceFuncs_.getFlt = &getFlt;
        surfaceFuncs_.normalMap = &normalMap;
        query_.object = &objectName;
        messageFuncs_.info = &info;
        messageFuncs_.error = &error;
        messageFuncs_.warning = &warning;
        bind();
    }
    // hostServices holds pointers into this object's members, so they are cleared before the
    // members go away.
    ~FakeHost() {
        hostServices = HostServices{};
        active() = nullptr;
    }
    // A copy's tables would still carry the first host's state pointer, and hostServices would
    // keep pointing at the first host.
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Rebinds hostServices with an open edit, as a command start would.
    void bind() {
        // Starts from an empty struct, so nothing an earlier run put into hostServices carries
        // over. Setting meshEdit below also reopens an edit that done() closed.
        hostServices = HostServices{};
        hostServices.hostVersion = productVersionWord(11, 0);
        hostServices.stateQuery = &query_;
        hostServices.surfaceFuncs = &surfaceFuncs_;
        hostServices.messageFuncs = &messageFuncs_;
        hostServices.normalMapSetter = withSetter ? &setNormalMap : nullptr;
        hostServices.meshEdit = &edit_;
    }

    uint32_t point(double x, double y, double z) {
        points.push_back({x, y, z});
        return uint32_t(points.size() - 1);
    }
    // Returns the index that polygonId() and cornerWrites() take. The normal starts unset; a test
    // that needs a special one sets it on the entry in polygons afterwards.
    uint32_t polygon(std::vector<uint32_t> pts, std::string surface = "Default",
                     std::optional<std::string> tag = std::nullopt, uint32_t type = kTypeFACE) {
        polygons.push_back({std::move(pts), std::move(surface), std::move(tag), type, std::nullopt});
        return uint32_t(polygons.size() - 1);
    }
    uint32_t surface(std::string name, double radians, std::optional<std::string> normalMap = std::nullopt) {
        surfaces.push_back({std::move(name), radians, std::move(normalMap)});
        return uint32_t(surfaces.size() - 1);
    }

    // Values written for one corner, in order.
    std::vector<std::array<float, 3>> cornerWrites(uint32_t point, uint32_t polygon) const {
        std::vector<std::array<float, 3>> found;
        // A corner written twice gives two entries, so a test can tell a repeated write from a
        // single one.
        for (const Write& w : writes)
            if (w.point == point && w.polygon == polygon) found.push_back(w.value);
        return found;
    }

    // The host's own polygon normal (Newell's method), the value polyNormal gives.
    Vec newellNormal(const FakePolygon& polygon) const {
        // Passed on as it stands, without normalizing. An override of all zeros makes polyNormal
        // report that there is no normal.
        if (polygon.normal) return *polygon.normal;
        Vec n;
        size_t count = polygon.points.size();
        for (size_t i = 0; i < count; ++i) {
            // The modulo closes the outline from the last point to the first. An edge with an
            // unknown point is left out of the sum, so no point is read out of range.
            if (polygon.points[i] >= points.size() || polygon.points[(i + 1) % count] >= points.size()) continue;
            const Vec& a = points[polygon.points[i]];
            const Vec& b = points[polygon.points[(i + 1) % count]];
            // The sum's length is twice the polygon's area. For the unit square (0,0), (1,0),
            // (1,1), (0,1) at z = 0, only the third edge adds to n.z, (1 - 0) * (1 + 1) = 2, and
            // dividing by the length gives (0, 0, 1).
            n.x += (a.y - b.y) * (a.z + b.z);
            n.y += (a.z - b.z) * (a.x + b.x);
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // Written as a negation so that a NaN length also ends here. A polygon without points or
        // area gives the zero vector, which polyNormal takes as no normal.
        if (!(length >= 1e-12)) return {0, 0, 0};
        return {n.x / length, n.y / length, n.z / length};
    }

private:
    static FakeHost& self() { return *active(); }
    static uint32_t pointIndex(PointId id) { return uint32_t((reinterpret_cast<uintptr_t>(id) - kPointBase) / 64); }
    static uint32_t polygonIndex(PolygonId id) { return uint32_t((reinterpret_cast<uintptr_t>(id) - kPolygonBase) / 64); }
    static bool knownPoint(PointId id) {
        uintptr_t v = reinterpret_cast<uintptr_t>(id);
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller address.
        return v >= kPointBase && (v - kPointBase) % 64 == 0 && pointIndex(id) < self().points.size();
    }

    static void done(void*, int32_t code, int32_t) {
        self().doneCodes.push_back(code);
        // From here on, pntVPMap fails the test if a normal is written, while setNormalMap
        // requires this closed state. Together they enforce the order: write normals, close the
        // edit, then name the surfaces.
        hostServices.meshEdit = nullptr;
    }
    static int32_t pointCount(void*, int32_t layers, int32_t mode) {
        EXPECT_EQ(layers, kLayersForeground);
        EXPECT_EQ(mode, kCountAll);
        return int32_t(self().points.size()) + self().extraCountedPoints;
    }
    static int32_t pointScan(void*, PointScanFunc func, void* data, int32_t) {
        FakeHost& host = self();
        // Sized before the loop and kept in the host, so the addresses given to the callback stay
        // valid after the scan, until the next scan refills the vector.
        host.pointInfos_.assign(host.points.size(), PointInfo{});
        for (size_t i = 0; i < host.points.size(); ++i) {
            PointInfo& info = host.pointInfos_[i];
            info.pointId = pointId(i);
            info.position[0] = host.points[i].x;
            info.position[1] = host.points[i].y;
            info.position[2] = host.points[i].z;
            // A nonzero callback result stops the scan and becomes its result, ahead of
            // pointScanError.
            if (int32_t result = func(data, &info)) return result;
        }
        return host.pointScanError;
    }
    static int32_t polyScan(void*, PolygonScanFunc func, void* data, int32_t) {
        FakeHost& host = self();
        for (size_t i = 0; i < host.polygons.size(); ++i) {
            const FakePolygon& p = host.polygons[i];
            // The id array and the info live for one pass of the loop, so a callback has to copy
            // whatever it wants to keep.
            std::vector<PointId> ids;
            for (uint32_t k : p.points) ids.push_back(pointId(k));
            PolygonInfo info{};
            info.polygonId = polygonId(i);
            info.pointCount = int32_t(ids.size());
            info.points = ids.data();
            info.surface = p.surface.c_str();
            info.type = p.type;
            if (int32_t result = func(data, &info)) return result;
        }
        return 0;
    }
    static const PointInfo* pointInfo(void*, PointId id) {
        FakeHost& host = self();
        if (!knownPoint(id)) return nullptr;
        // One shared record: the next successful call overwrites what an earlier returned pointer
        // shows.
        static PointInfo info;
        uint32_t i = pointIndex(id);
        info = PointInfo{};
        info.pointId = id;
        info.position[0] = host.points[i].x;
        info.position[1] = host.points[i].y;
        info.position[2] = host.points[i].z;
        return &info;
    }
    static int32_t polyNormal(void*, PolygonId id, double out[3]) {
        FakeHost& host = self();
        Vec n = host.newellNormal(host.polygons.at(polygonIndex(id)));
        // Returning 0 leaves out untouched, so the caller must not read it in that case.
        if (n.x == 0 && n.y == 0 && n.z == 0) return 0;
        out[0] = n.x;
        out[1] = n.y;
        out[2] = n.z;
        return 1;
    }
    static const char* polyTag(void*, PolygonId id, uint32_t type) {
        EXPECT_EQ(type, kTypeSmGr);
        const FakePolygon& p = self().polygons.at(polygonIndex(id));
        return p.tag ? p.tag->c_str() : nullptr;
    }
    static int32_t pntVPMap(void*, PointId point, PolygonId polygon, uint32_t type, const char* name,
                            int32_t dimension, const float* value) {
        EXPECT_EQ(type, kTypeNORM);
        EXPECT_STREQ(name, "QX_VNormals");
        EXPECT_EQ(dimension, 3);
        EXPECT_NE(value, nullptr);
        EXPECT_NE(hostServices.meshEdit, nullptr) << "written after the edit was closed";
        self().writes.push_back({pointIndex(point), polygonIndex(polygon), {value[0], value[1], value[2]}});
        return 0;
    }
    static SurfaceId* byName(const char* name, const char*) {
        static SurfaceId list[2];
        // The list ends with a null entry and starts with one when no surface matches. The first
        // of several equal names wins, and the next call reuses the same array.
        list[0] = list[1] = nullptr;
        const std::vector<FakeSurface>& all = self().surfaces;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].name == name) {
                list[0] = surfaceId(i);
                break;
            }
        }
        return list;
    }
    static size_t surfaceIndex(SurfaceId id) { return (reinterpret_cast<uintptr_t>(id) - kSurfaceBase) / 64; }
    static const double* getFlt(SurfaceId surface, const char* channel) {
        EXPECT_STREQ(channel, "SmoothingAngle");
        // Points at the live field, so an angle changed by a test is seen without binding again.
        return &self().surfaces.at(surfaceIndex(surface)).angle;
    }
    static const char* normalMap(SurfaceId surface) {
        const FakeSurface& s = self().surfaces.at(surfaceIndex(surface));
        return s.normalMap ? s.normalMap->c_str() : nullptr;
    }
    static void setNormalMap(SurfaceId surface, const char* name) {
        EXPECT_EQ(hostServices.meshEdit, nullptr) << "surface named while the edit was open";
        FakeSurface& s = self().surfaces.at(surfaceIndex(surface));
        // A null name removes the surface's map, and the call is logged as well.
        if (name) s.normalMap = std::string(name);
        else s.normalMap.reset();
        self().surfacesNamed.push_back({uint32_t(surfaceIndex(surface)), name ? name : ""});
    }
    static const char* objectName() { return "Object"; }
    // All three kinds go into one list, which keeps their order relative to each other. The second
    // text is dropped.
    static void info(const char* text, const char*) { self().messages.push_back({kMessageInfo, text}); }
    static void error(const char* text, const char*) { self().messages.push_back({kMessageError, text}); }
    static void warning(const char* text, const char*) { self().messages.push_back({kMessageWarning, text}); }

    MeshEditOp edit_{};
    LWSurfaceFuncs surfaceFuncs_{};
    LWStateQueryFuncs query_{};
    LWMessageFuncs messageFuncs_{};
    std::vector<PointInfo> pointInfos_;
};

// Steps 1 to 5 of the update: the point table and the gathered model, for
// tests that look at them before (or instead of) computing. Gives the
// polygon scan's result.
inline int32_t gatherAll(NormalModel* model) {
    MeshEditOp* edit = hostServices.meshEdit;
    emptySurfaceCache();
    int32_t count = edit->pointCount(edit->state, kLayersForeground, kCountAll);
    EXPECT_TRUE(createPointTable(count));
    edit->pointScan(edit->state, recordPoint, nullptr, kLayersForeground);
    return edit->polyScan(edit->state, gatherPolygon, model, kLayersForeground);
}

// Releases what gatherAll made.
struct GatheredModel {
    NormalModel model;
    int32_t scanResult = 0;
    // Gathers at once from the active host, so its points, polygons and surfaces must be in place
    // before this object is declared.
    GatheredModel() { scanResult = gatherAll(&model); }
    ~GatheredModel() {
        releasePointTable();
        releaseNormalModel(&model);
        releaseSurfaceCache();
    }
    // The record of the host's polygon i, or null when it was not gathered.
    PolygonRecord* polygon(size_t i) const {
        // Matches by handle, so the order of the records in the list does not matter.
        for (PolygonRecord* p = model.polygons; p; p = p->next)
            if (p->polygonId == polygonId(i)) return p;
        return nullptr;
    }
};

// For nonzero vectors only: a zero length divides 0 by 0 and gives NaN in each coordinate.
inline Vec normalize(Vec v) {
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

}  // namespace fakehost
