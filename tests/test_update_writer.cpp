// The normal-map writer and the update pipeline around it: snapping to the
// value last written at a point, the order of the writes, the 128-corner cap,
// the early stops and the naming of surfaces after the edit is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "normals/corner_writer.h"
#include "normals/update_gather.h"
#include "normals/update_pipeline.h"
#include "plugin/commands.h"
#include "support/fake_host.h"

namespace {

using fakehost::FakeHost;
using Float3 = std::array<float, 3>;

constexpr double kPi = 3.141592653589793;
const float kTol = 5e-5f;
const float kBelowTol = std::nextafter(5e-5f, 0.0f);

// Update tables of one-corner polygons at the host's points 0 to points - 1,
// with their normals already computed; the writer remembers as many points as
// the host counts. The writer takes the newest polygon first, so the
// polygons are laid out in the reverse of the order they are added in: they
// are written in the order added.
struct HandTables {
    struct Corner {
        uint32_t polygon, point;
        std::array<double, 3> normal;
    };
    std::vector<Corner> corners;
    uint32_t points, countedPoints;
    HandTables(uint32_t points, uint32_t countedPoints) : points(points), countedPoints(countedPoints) {}
    void add(uint32_t polygon, uint32_t point, std::array<double, 3> normal) { corners.push_back({polygon, point, normal}); }
    bool write() {
        GatheredMesh mesh;
        CornerNormals normals;
        mesh.countedPoints = countedPoints;
        bool made = true;
        for (uint32_t v = 0; v < points; ++v) made = made && mesh.pointIds.push(fakehost::pointId(v));
        mesh.scannedPoints = points;
        for (size_t i = corners.size(); made && i-- > 0;) {
            UpdatePolygon polygon{};
            polygon.polygonId = fakehost::polygonId(corners[i].polygon);
            polygon.firstCorner = mesh.cornerPoints.count;
            made = mesh.polygons.push(polygon) && mesh.cornerPoints.push(corners[i].point);
            for (double component : corners[i].normal) made = made && normals.values.push(float(component));
        }
        return made && writeCornerNormals(hostServices.meshEdit, mesh, CornerEntries{}, &normals, "QX_VNormals");
    }
};

bool sameBits(const Float3& a, const Float3& b) { return std::memcmp(a.data(), b.data(), sizeof(a)) == 0; }

Float3 floats(std::array<double, 3> v) { return {float(v[0]), float(v[1]), float(v[2])}; }

struct SnapCase {
    const char* name;
    std::array<double, 3> first, second;
    bool snaps;
};

TEST(NormalMapWriter, SecondCornerSnapsOnlyWithinTolerance) {
    const SnapCase cases[] = {
        {"just below in x", {0, 0, 1}, {kBelowTol, 0, 1}, true},
        {"just below in y, negative", {0, 0, 1}, {0, -kBelowTol, 1}, true},
        {"just below in z", {0.6, 0, 0.8}, {0.6, 0, 0.8 - 4.9e-5}, true},
        {"identical", {0.6, 0, 0.8}, {0.6, 0, 0.8}, true},
        {"at the tolerance in x", {0, 0, 1}, {kTol, 0, 1}, false},
        {"at the tolerance in y", {0, 0, 1}, {0, -kTol, 1}, false},
        {"beyond in z", {0, 0, 1}, {0, 0, 1 - 6e-5}, false},
        {"beyond in one of three", {kBelowTol, kBelowTol, 1}, {0, 0, 1 - 1e-4}, false},
    };
    for (const SnapCase& c : cases) {
        FakeHost host;
        for (int i = 0; i < 3; ++i) host.point(0, 0, 0);
        HandTables hand(3, 3);
        hand.add(0, 1, c.first);
        hand.add(1, 1, c.second);
        hand.add(2, 2, c.second);  // another point: never snapped to point 1's value
        ASSERT_TRUE(hand.write());
        ASSERT_EQ(host.writes.size(), 3u) << c.name;
        EXPECT_TRUE(sameBits(host.writes[0].value, floats(c.first))) << c.name;
        Float3 expected = c.snaps ? floats(c.first) : floats(c.second);
        EXPECT_TRUE(sameBits(host.writes[1].value, expected)) << c.name;
        EXPECT_TRUE(sameBits(host.writes[2].value, floats(c.second))) << c.name;
    }
}

TEST(NormalMapWriter, EachCornerIsComparedWithTheLastValueWrittenAtItsPoint) {
    FakeHost host;
    host.point(0, 0, 0);
    HandTables hand(1, 1);
    std::array<double, 3> a{0, 0, 1}, b{6e-5, 0, 1}, c{-2e-5, 0, 1}, d{-3e-5, 0, 1};
    hand.add(0, 0, a);
    hand.add(1, 0, b);  // beyond A: written as computed, now the point's value
    hand.add(2, 0, c);  // within A, not within B: written as computed
    hand.add(3, 0, d);  // within C: takes C's value
    ASSERT_TRUE(hand.write());
    ASSERT_EQ(host.writes.size(), 4u);
    EXPECT_TRUE(sameBits(host.writes[1].value, floats(b)));
    EXPECT_TRUE(sameBits(host.writes[2].value, floats(c)));
    EXPECT_TRUE(sameBits(host.writes[3].value, floats(c)));
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(host.writes[i].polygon, i) << "list order";
}

// Only as many points are remembered as the host counts, the first ones
// written; a point beyond that is written as computed every time.
TEST(NormalMapWriter, PointsBeyondTheCountedOnesAreNeverSnapped) {
    FakeHost host;
    host.point(0, 0, 0);
    host.point(1, 0, 0);
    HandTables hand(2, 1);
    std::array<double, 3> a{0, 0, 1}, b{2e-5, 0, 1};
    hand.add(0, 1, a);  // remembered: the first point written
    hand.add(1, 0, a);  // the count is used up: not remembered
    hand.add(2, 0, b);
    hand.add(3, 1, b);
    ASSERT_TRUE(hand.write());
    ASSERT_EQ(host.writes.size(), 4u);
    EXPECT_TRUE(sameBits(host.writes[2].value, floats(b))) << "point 0 is not remembered";
    EXPECT_TRUE(sameBits(host.writes[3].value, floats(a))) << "point 1 snaps";
}

TEST(NormalMapWriter, SameNormalComparesThreeComponentsInSinglePrecision) {
    const float a[4] = {0.25f, -0.5f, 0.75f, 0.0f};
    float b[4] = {0.25f, -0.5f, 0.75f, 123.0f};  // the fourth is never compared
    EXPECT_EQ(sameNormal(a, b), 1);
    for (int k = 0; k < 3; ++k) {
        float c[4] = {a[0], a[1], a[2], 0};
        c[k] = a[k] + 1e-4f;
        EXPECT_EQ(sameNormal(a, c), 0) << k;
        c[k] = NAN;
        EXPECT_EQ(sameNormal(a, c), 0) << "not a number, component " << k;
    }
}

// A flat fan of triangles around one point, plus a 2-vertex face on its own surface.
void flatFan(FakeHost& host, int triangles, const char* surface = "Default") {
    uint32_t centre = host.point(0, 0, 0);
    std::vector<uint32_t> rim;
    for (int i = 0; i < triangles; ++i)
        rim.push_back(host.point(std::cos(2 * kPi * i / triangles), std::sin(2 * kPi * i / triangles), 0));
    for (int i = 0; i < triangles; ++i) host.polygon({centre, rim[i], rim[(i + 1) % triangles]}, surface);
}

TEST(UpdatePipeline, WritesEveryCornerNewestPolygonFirstAndClosesTheEdit) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    flatFan(host, 5);
    updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
    ASSERT_EQ(host.writes.size(), 15u);
    for (size_t w = 0; w < host.writes.size(); ++w) {
        size_t polygon = 4 - w / 3, corner = w % 3;
        EXPECT_EQ(host.writes[w].polygon, polygon) << w;
        EXPECT_EQ(host.writes[w].point, host.polygons[polygon].points[corner]) << w;
        EXPECT_TRUE(sameBits(host.writes[w].value, Float3{0, 0, 1})) << w;
    }
    EXPECT_EQ(host.doneCodes, std::vector<int32_t>{kEditKeep});
    EXPECT_TRUE(host.messages.empty());
}

// The update closes the edit it is handed through its record's closeEdit
// (here one that notes the call before closing), before naming surfaces.
TEST(UpdatePipeline, ClosesTheEditThroughTheRecordItIsHanded) {
    static std::vector<int32_t> closed;
    closed.clear();
    FakeHost host;
    host.surface("Default", kPi / 4);
    flatFan(host, 3);
    UpdateHost record = updateHostOfCommand();
    record.closeEdit = [](int32_t code) {
        closed.push_back(code);
        endMeshEdit(code);
    };
    updateVertexNormals(record, "QX_VNormals");
    EXPECT_EQ(host.writes.size(), 9u);
    EXPECT_EQ(closed, std::vector<int32_t>{kEditKeep});
    EXPECT_EQ(host.doneCodes, std::vector<int32_t>{kEditKeep});
}

TEST(UpdatePipeline, APolygonOf200VerticesWritesItsFirst128Corners) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    std::vector<uint32_t> ring;
    for (int i = 0; i < 200; ++i) ring.push_back(host.point(std::cos(2 * kPi * i / 200), std::sin(2 * kPi * i / 200), 0));
    host.polygon(ring);
    updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
    ASSERT_EQ(host.writes.size(), 128u);
    for (uint32_t i = 0; i < 128; ++i) EXPECT_EQ(host.writes[i].point, ring[i]);
}

TEST(UpdatePipeline, NamesTheMapOnlyOnUsedSurfacesThatNameNone) {
    for (bool withSetter : {true, false}) {
        FakeHost host;
        host.withSetter = withSetter;
        host.bind();
        uint32_t plain = host.surface("Plain", kPi / 4);
        uint32_t flat = host.surface("Flat", 0);  // does not smooth, still used
        uint32_t other = host.surface("Other", kPi / 4, "MyNormals");
        uint32_t own = host.surface("Own", kPi / 4, "QX_VNormals");
        uint32_t skippedOnly = host.surface("SkippedOnly", kPi / 4);
        uint32_t unused = host.surface("Unused", kPi / 4);
        uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(0, 1, 0);
        for (const char* s : {"Plain", "Flat", "Other", "Own", "Plain"}) host.polygon({a, b, c}, s);
        host.polygon({a, b}, "SkippedOnly");
        updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
        EXPECT_EQ(host.writes.size(), 15u);
        EXPECT_EQ(host.doneCodes, std::vector<int32_t>{kEditKeep});
        if (withSetter) {
            ASSERT_EQ(host.surfacesNamed.size(), 2u);
            std::vector<uint32_t> named{host.surfacesNamed[0].first, host.surfacesNamed[1].first};
            std::sort(named.begin(), named.end());
            EXPECT_EQ(named, (std::vector<uint32_t>{plain, flat}));
            EXPECT_EQ(host.surfacesNamed[0].second, "QX_VNormals");
        } else {
            EXPECT_TRUE(host.surfacesNamed.empty());
        }
        EXPECT_EQ(host.surfaces[other].normalMap, "MyNormals");
        EXPECT_EQ(host.surfaces[own].normalMap, "QX_VNormals");
        EXPECT_FALSE(host.surfaces[skippedOnly].normalMap.has_value());
        EXPECT_FALSE(host.surfaces[unused].normalMap.has_value());
    }
}

struct StopCase {
    const char* name;
    void (*build)(FakeHost&);
    std::vector<fakehost::Message> messages;
};

TEST(UpdatePipeline, EarlyStopsWriteNothingAndLeaveTheEditOpen) {
    const StopCase cases[] = {
        {"a curve among faces",
         [](FakeHost& host) {
             flatFan(host, 3);
             host.polygons.insert(host.polygons.begin() + 1, fakehost::FakePolygon{{0, 1, 2}, "Default", {}, kTypeCURV, {}});
         },
         {{kMessageError, "Failed because geometry contains primitives other than polygons"}}},
        {"only unusable polygons",
         [](FakeHost& host) {
             uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(2, 0, 0);
             host.polygon({a, b});
             host.polygon({a, b, c});
             host.polygon({a, b, c}, "Missing");
         },
         {{kMessageInfo, "No valid polygons were found"}}},
        {"point scan fails", [](FakeHost& host) { flatFan(host, 3); host.pointScanError = 7; }, {}},
        {"no points", [](FakeHost&) {}, {}},
    };
    for (const StopCase& c : cases) {
        FakeHost host;
        host.surface("Default", kPi / 4);
        c.build(host);
        updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
        EXPECT_TRUE(host.writes.empty()) << c.name;
        EXPECT_TRUE(host.surfacesNamed.empty()) << c.name;
        EXPECT_TRUE(host.doneCodes.empty()) << c.name;
        EXPECT_NE(hostServices.meshEdit, nullptr) << c.name;
        ASSERT_EQ(host.messages.size(), c.messages.size()) << c.name;
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(host.messages[i].kind, c.messages[i].kind) << c.name;
            EXPECT_EQ(host.messages[i].text, c.messages[i].text) << c.name;
        }
    }
}

TEST(UpdatePipeline, RunningTwiceWritesTheSameValues) {
    FakeHost host;
    host.surface("Default", kPi / 3);
    // A wavy strip with groups, so that blending, snapping and the group pass all take part.
    std::vector<uint32_t> row0, row1;
    for (int i = 0; i <= 6; ++i) {
        row0.push_back(host.point(i, 0, 0.3 * std::sin(i)));
        row1.push_back(host.point(i, 1, 0.3 * std::sin(i + 0.5)));
    }
    for (int i = 0; i < 6; ++i)
        host.polygon({row0[i], row0[i + 1], row1[i + 1], row1[i]}, "Default", i % 3 == 0 ? "1:0" : "0:1");
    updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
    std::vector<fakehost::Write> first = host.writes;
    host.writes.clear();
    host.bind();
    updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
    ASSERT_EQ(host.writes.size(), first.size());
    ASSERT_EQ(first.size(), 24u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(host.writes[i].point, first[i].point);
        EXPECT_EQ(host.writes[i].polygon, first[i].polygon);
        EXPECT_TRUE(sameBits(host.writes[i].value, first[i].value)) << i;
    }
}

// A grid of 60 by 60 quads written in blocks of a few hundred corners,
// against one block for the whole object: the blocks must not change a bit.
// The grid is all but flat, its quads tilted by a few hundred-thousandths
// and alternating between a surface that smooths and one whose angle lets
// only some neighbours in, so the corners at a point differ by less than the
// writer's tolerance and snap to the value written before them. The points
// of a row lie in two blocks or more, so a writer that lost the values
// written at a point when a block ended would write those corners unsnapped.
TEST(UpdatePipeline, WritingBlockByBlockWritesTheSameBitsAsOneBlock) {
    auto run = [](uint32_t blockCorners) {
        setWriterBlockCorners(blockCorners);
        FakeHost host;
        host.surface("Default", kPi / 3);
        host.surface("Fine", 2e-5);
        const int n = 60;
        std::vector<uint32_t> grid;
        for (int y = 0; y <= n; ++y)
            for (int x = 0; x <= n; ++x) grid.push_back(host.point(x, y, 2e-5 * std::sin(12.9898 * x + 78.233 * y)));
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                uint32_t k = uint32_t(y * (n + 1) + x);
                host.polygon({grid[k], grid[k + 1], grid[k + n + 2], grid[k + n + 1]}, (x + y) % 3 ? "Default" : "Fine");
            }
        updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
        setWriterBlockCorners(0);
        return host.writes;
    };
    std::vector<fakehost::Write> whole = run(UINT32_MAX);
    ASSERT_EQ(whole.size(), 60u * 60u * 4u);
    for (uint32_t blockCorners : {1u, 300u, 997u}) {
        std::vector<fakehost::Write> blocks = run(blockCorners);
        ASSERT_EQ(blocks.size(), whole.size()) << blockCorners;
        for (size_t i = 0; i < whole.size(); ++i)
            ASSERT_TRUE(blocks[i].point == whole[i].point && blocks[i].polygon == whole[i].polygon &&
                        sameBits(blocks[i].value, whole[i].value))
                << "blocks of " << blockCorners << " corners, write " << i;
    }
}

// One polygon per block: a point's second corner lies in the block after
// its first, yet snaps to the value written there, as one block writes it.
// With every point counted the blocks are prepared ahead on the workers;
// with fewer the writer snaps as it writes.
TEST(UpdatePipeline, APointsCornersInTwoBlocksSnapAcrossThem) {
    for (int32_t extra : {0, -2}) {
        SCOPED_TRACE(extra);
        setWriterBlockCorners(1);
        FakeHost host;
        host.surface("Flat", 1e-9);  // each corner takes its own face's normal
        uint32_t p = host.point(0, 0, 0), a = host.point(1, 0, 0), b = host.point(0, 1, 0);
        uint32_t c = host.point(-1, 0, 3e-5);  // tilts the second face by less than the tolerance
        uint32_t level = host.polygon({p, a, b}, "Flat"), tilted = host.polygon({p, b, c}, "Flat");
        host.extraCountedPoints = extra;
        updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
        setWriterBlockCorners(0);
        ASSERT_EQ(host.writes.size(), 6u);
        // Newest polygon first: the tilted face's corner at p is the first written there.
        const fakehost::Write& first = host.writes[0];
        ASSERT_TRUE(first.point == p && first.polygon == tilted);
        ASSERT_NE(first.value[0], 0.0f) << "the tilt must show in the written normal";
        const fakehost::Write& second = host.writes[3];
        ASSERT_TRUE(second.point == p && second.polygon == level);
        EXPECT_TRUE(sameBits(second.value, first.value)) << "the level face's corner was not snapped";
    }
}

TEST(UpdatePipeline, AHostCountingFewerPointsThanItScansStillGetsEveryCorner) {
    // The point tables and the writer's remembered values are sized from the count;
    // neither may be overrun by the points the scans bring beyond it.
    for (int32_t extra : {-3, 5}) {
        FakeHost host;
        host.surface("Default", kPi / 4);
        flatFan(host, 6);
        host.extraCountedPoints = extra;
        updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
        EXPECT_EQ(host.writes.size(), 18u) << extra;
        for (const fakehost::Write& w : host.writes) EXPECT_NEAR(w.value[2], 1.0f, 1e-6f) << extra;
        EXPECT_EQ(host.doneCodes, std::vector<int32_t>{kEditKeep}) << extra;
    }
}

TEST(UpdatePipeline, TablesThatCannotBeAllocatedStopTheUpdateWithAnError) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on a failed allocation of this size";
#else
    // A host claiming two billion points asks for point tables far larger
    // than any machine holds: the update writes nothing, leaves the edit to
    // its caller as its other failures do, and says why.
    GatheredMesh probeMesh;
    ScannedGeometry probePositions;
    GatherContext probe;
    bool made = startGathering(&probe, &probeMesh, &probePositions, INT32_MAX);
    if (made) GTEST_SKIP() << "this system hands out memory it does not have";
    FakeHost host;
    host.surface("Default", kPi / 4);
    flatFan(host, 4);
    host.extraCountedPoints = INT32_MAX - int32_t(host.points.size());
    updateVertexNormals(updateHostOfCommand(), "QX_VNormals");
    EXPECT_TRUE(host.writes.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].kind, kMessageError);
    EXPECT_EQ(host.messages[0].text, QX_MSG_NO_MEMORY_FOR_NORMALS);
    EXPECT_TRUE(host.doneCodes.empty());
    EXPECT_NE(hostServices.meshEdit, nullptr);
#endif
}

}  // namespace
