// "QX_UpdateVNorms" through the real path: the stand-in Modeler loads the built
// plug-in, reads its descriptor and activates the server. The normals expected
// here are worked out from the geometry in the test itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/lw_types.h"
#include "support/hinge.h"
#include "support/test_support.h"

namespace {

using modeler::Float3;
using modeler::Object;
using qxtest::ObjectBuilder;

const char* const kMap = "QX_VNormals";

struct V {
    double x, y, z;
};

V unit(V v) {
    double l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / l, v.y / l, v.z / l};
}

void expectValue(const Object& object, uint32_t layer, uint32_t point, uint32_t polygon, V expected,
                 const std::string& what) {
    const Float3* value = qxtest::cornerValue(object, kMap, layer, point, polygon);
    ASSERT_NE(value, nullptr) << what;
    const double e[3] = {expected.x, expected.y, expected.z};
    for (int k = 0; k < 3; ++k) {
        // Components that are exact in single precision must come out exact;
        // the others within the rounding of a float.
        if (e[k] == 0 || std::fabs(e[k]) == 1) EXPECT_EQ((*value)[k], float(e[k])) << what << " [" << k << "]";
        else EXPECT_NEAR((*value)[k], e[k], 2e-7) << what << " [" << k << "]";
    }
}

bool sameBits(const Float3* a, const Float3* b) { return a && b && std::memcmp(a->data(), b->data(), sizeof(Float3)) == 0; }

// A flat donor F next to two bevel rows turned up by 45 and 90 degrees, a
// triangle on a surface that does not smooth, and a background layer.
//
//   F  (z = 0, "1:0")  points O, X, A1, A2
//   B1 (45 degrees, "0:1") points O, X, P1, P2
//   B2 (90 degrees, "0:1") points P2, P1, Q1, Q2
//   T  (plane x = 1, surface "Flat", tagged but not smoothing) points X, A1, D
//
// F and B1 are the hinge of the test support.
struct TaggedStrip {
    Object object;
    uint32_t o, x, a1, a2, p1, p2, q1, q2, d;
    uint32_t f, b1, b2, t;
    TaggedStrip() {
        ObjectBuilder b;
        b.surface("Default", 60).surface("Flat", 0).surface("Named", 60, "OtherMap").surface("Unused", 60);
        b.layer("fg");
        qxtest::Hinge hinge = qxtest::addHinge(b, 45, "Default", "Default", std::string("1:0"), std::string("0:1"));
        o = hinge.o;
        x = hinge.x;
        a1 = hinge.a1;
        a2 = hinge.a2;
        p1 = hinge.b1;
        p2 = hinge.b2;
        f = hinge.a;
        b1 = hinge.b;
        q1 = b.point(1, hinge.cosine, hinge.sine + 1);
        q2 = b.point(0, hinge.cosine, hinge.sine + 1);
        d = b.point(1, -0.5, -1);
        b2 = b.polygon({p2, p1, q1, q2}, "Default", "0:1");
        t = b.polygon({x, a1, d}, "Flat", "0:1");
        b.background("bg");
        uint32_t u = b.point(5, 5, 5), v = b.point(6, 5, 5), w = b.point(5, 6, 5);
        b.polygon({u, v, w}, "Unused");
        object = b.build();
    }
};

TEST(UpdateEndToEnd, EveryCornerOfATaggedObject) {
    TaggedStrip strip;
    qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", strip.object);
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.messages.empty());
    const Object& out = run.object;
    const modeler::VertexMap* map = out.findVertexMap(kTypeNORM, kMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->dimension, 3);
    EXPECT_EQ(map->cornerValues.size(), 4u + 4u + 4u + 3u);
    EXPECT_TRUE(map->pointValues.empty());

    const double r = std::sqrt(0.5);
    const V up{0, 0, 1}, bevel1{0, -r, r}, bevel2{0, -1, 0}, side{1, 0, 0};
    // Between the two bevel rows: both corners are right angles, so equal weights.
    const V between = unit({bevel1.x + bevel2.x, bevel1.y + bevel2.y, bevel1.z + bevel2.z});

    // The donor blends with nobody (it has groups but no smoothing group).
    for (uint32_t p : {strip.o, strip.x, strip.a1, strip.a2}) expectValue(out, 0, p, strip.f, up, "F");
    // The first bevel row takes the donor's normal where they meet...
    for (uint32_t p : {strip.o, strip.x}) expectValue(out, 0, p, strip.b1, up, "B1 at F");
    // ...and blends with the second row on the far side.
    for (uint32_t p : {strip.p1, strip.p2}) {
        expectValue(out, 0, p, strip.b1, between, "B1 at B2");
        expectValue(out, 0, p, strip.b2, between, "B2 at B1");
        // The second corner written at the point snaps to the first one's value.
        EXPECT_TRUE(sameBits(qxtest::cornerValue(out, kMap, 0, p, strip.b1), qxtest::cornerValue(out, kMap, 0, p, strip.b2)));
    }
    for (uint32_t p : {strip.q1, strip.q2}) expectValue(out, 0, p, strip.b2, bevel2, "B2 outer");
    // A surface that does not smooth keeps face normals, whatever the tag.
    for (uint32_t p : {strip.x, strip.a1, strip.d}) expectValue(out, 0, p, strip.t, side, "T");
    // F's corners at X and T's corner at X differ: no snapping across them.
    EXPECT_FALSE(sameBits(qxtest::cornerValue(out, kMap, 0, strip.x, strip.f), qxtest::cornerValue(out, kMap, 0, strip.x, strip.t)));

    // The used surfaces without a normal map now name this one.
    EXPECT_EQ(out.findSurface("Default")->normalMap, std::optional<std::string>(kMap));
    EXPECT_EQ(out.findSurface("Flat")->normalMap, std::optional<std::string>(kMap));
    EXPECT_EQ(out.findSurface("Named")->normalMap, std::optional<std::string>("OtherMap"));
    EXPECT_FALSE(out.findSurface("Unused")->normalMap.has_value());
}

TEST(UpdateEndToEnd, RunningTwiceGivesTheSameValues) {
    TaggedStrip strip;
    std::unique_ptr<modeler::Modeler> host = qxtest::loadedModeler(strip.object);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->activate("QX_UpdateVNorms"), 0);
    Object first = host->object();
    EXPECT_EQ(host->activate("QX_UpdateVNorms"), 0);
    EXPECT_TRUE(qxtest::hostIsClean(*host));
    const modeler::VertexMap* a = first.findVertexMap(kTypeNORM, kMap);
    const modeler::VertexMap* b = host->object().findVertexMap(kTypeNORM, kMap);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->cornerValues.size(), b->cornerValues.size());
    for (const auto& [corner, value] : a->cornerValues) {
        auto it = b->cornerValues.find(corner);
        ASSERT_NE(it, b->cornerValues.end());
        EXPECT_EQ(std::memcmp(value.data(), it->second.data(), sizeof(Float3)), 0);
    }
}

// A wavy grid with tags, so that blending, snapping and the group pass all
// take part.
Object wavyGrid(uint32_t n) {
    ObjectBuilder b;
    b.surface("Default", 40);
    for (uint32_t j = 0; j <= n; ++j)
        for (uint32_t i = 0; i <= n; ++i) b.point(i, j, 0.4 * std::sin(0.9 * i) * std::cos(0.7 * j));
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t k = j * (n + 1) + i;
            const char* tag = (i + j) % 5 == 0 ? "1:0" : (i % 3 == 0 ? "0:3" : "0:1");
            b.polygon({k, k + 1, k + n + 2, k + n + 1}, "Default", tag);
        }
    return b.build();
}

TEST(UpdateEndToEnd, ElementHandlesThatCrowdTheLowBitsGiveTheSameValues) {
    // The point tables hash the whole handle and compare all 64 bits, so
    // handles that share bits 4-16 or their whole low half change nothing.
    Object grid = wavyGrid(24);
    qxtest::RunResult reference = qxtest::runServer("QX_UpdateVNorms", grid);
    const modeler::VertexMap* expected = reference.object.findVertexMap(kTypeNORM, kMap);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(expected->cornerValues.size(), 24u * 24u * 4u);
    for (modeler::IdScheme scheme : {modeler::IdScheme::Crowded, modeler::IdScheme::RepeatLow32}) {
        modeler::HostOptions options;
        options.idScheme = scheme;
        qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", grid, options);
        const modeler::VertexMap* map = run.object.findVertexMap(kTypeNORM, kMap);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(map->cornerValues.size(), expected->cornerValues.size());
        size_t differing = 0;
        for (const auto& [corner, value] : expected->cornerValues) {
            auto it = map->cornerValues.find(corner);
            if (it == map->cornerValues.end() || std::memcmp(value.data(), it->second.data(), sizeof(Float3)) != 0)
                ++differing;
        }
        EXPECT_EQ(differing, 0u) << int(scheme);
    }
}

TEST(UpdateEndToEnd, ACurveAmongFacesWritesNothingAndNamesNothing) {
    ObjectBuilder b;
    b.surface("Default", 60);
    b.cube(1.0, "Default");
    uint32_t p = b.point(3, 0, 0), q = b.point(4, 1, 0), r = b.point(5, 0, 0);
    b.polygon({p, q, r}, "Default", "", false, kTypeCURV);
    b.cube(1.0, "Default");
    qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", b.build());
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(qxtest::messageTexts(run.messages, modeler::MessageKind::Error),
              std::vector<std::string>{"Failed because geometry contains primitives other than polygons"});
    EXPECT_EQ(run.object.findVertexMap(kTypeNORM, kMap), nullptr);
    EXPECT_FALSE(run.object.findSurface("Default")->normalMap.has_value());
}

TEST(UpdateEndToEnd, OnlyDegeneratePolygonsGiveTheInformation) {
    ObjectBuilder b;
    b.surface("Default", 60);
    uint32_t p = b.point(0, 0, 0), q = b.point(1, 0, 0), r = b.point(2, 0, 0);
    b.polygon({p, q});
    b.polygon({p, q, r});
    qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", b.build());
    EXPECT_EQ(qxtest::messageTexts(run.messages, modeler::MessageKind::Info),
              std::vector<std::string>{"No valid polygons were found"});
    EXPECT_EQ(run.object.findVertexMap(kTypeNORM, kMap), nullptr);
}

TEST(UpdateEndToEnd, APolygonOf200VerticesGetsValuesAtItsFirst128Corners) {
    ObjectBuilder b;
    b.surface("Default", 60);
    std::vector<uint32_t> ring;
    for (int i = 0; i < 200; ++i) ring.push_back(b.point(std::cos(i * 0.0314159), std::sin(i * 0.0314159), 0));
    b.polygon(ring);
    qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", b.build());
    const modeler::VertexMap* map = run.object.findVertexMap(kTypeNORM, kMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->cornerValues.size(), 128u);
    EXPECT_NE(qxtest::cornerValue(run.object, kMap, 0, ring[127], 0), nullptr);
    EXPECT_EQ(qxtest::cornerValue(run.object, kMap, 0, ring[128], 0), nullptr);
}

TEST(UpdateEndToEnd, WithoutTheCoreLibraryTheMapIsWrittenAndSurfacesStay) {
    ObjectBuilder b;
    b.surface("Default", 60).coreLibrary(false);
    b.cube(1.0, "Default");
    qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", b.build());
    EXPECT_TRUE(run.messages.empty());
    const modeler::VertexMap* map = run.object.findVertexMap(kTypeNORM, kMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->cornerValues.size(), 24u);
    EXPECT_FALSE(run.object.findSurface("Default")->normalMap.has_value());
}

struct HostFailureCase {
    const char* name;
    void (*inject)(modeler::FaultInjection&);
    size_t cornerValues;  // values in the map afterwards
    bool surfaceNamed;
};

TEST(UpdateEndToEnd, HostFailuresDuringTheUpdate) {
    const HostFailureCase cases[] = {
        {"point scan fails", [](modeler::FaultInjection& f) { f.pointScanError = kEditBadLayer; f.scanErrorAfter = 2; }, 0, false},
        // Any polygon-scan result but "not a polygon" keeps what was gathered.
        {"polygon scan stops after three",
         [](modeler::FaultInjection& f) { f.polyScanError = kEditUserAbort; f.scanErrorAfter = 3; }, 12, true},
        {"every value write fails", [](modeler::FaultInjection& f) { f.pntVPMapFails = true; }, 0, true},
    };
    for (const HostFailureCase& c : cases) {
        ObjectBuilder b;
        b.surface("Default", 60);
        b.cube(1.0, "Default");
        modeler::HostOptions options;
        c.inject(options.faults);
        qxtest::RunResult run = qxtest::runServer("QX_UpdateVNorms", b.build(), options);
        EXPECT_EQ(run.result, 0) << c.name;
        EXPECT_TRUE(run.messages.empty()) << c.name;
        const modeler::VertexMap* map = run.object.findVertexMap(kTypeNORM, kMap);
        EXPECT_EQ(map ? map->cornerValues.size() : 0u, c.cornerValues) << c.name;
        EXPECT_EQ(run.object.findSurface("Default")->normalMap.has_value(), c.surfaceNamed) << c.name;
    }
}

}  // namespace
