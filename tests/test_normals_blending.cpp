// Normal computation: which neighbours blend into a corner (both smoothing
// angles, the smoothing groups), how much each weighs, and the group pass that
// hands donor normals over. Expected normals are worked out here from the
// geometry, not taken from the code under test.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/gathered_model.h"
#include "support/hinge.h"

namespace {

using fakehost::FakeHost;
using fakehost::GatheredModel;
using fakehost::Vec;

constexpr double kPi = 3.141592653589793;
// Corner normals are kept in single precision, as they are written.
constexpr double kTolerance = 1e-6;

double rad(double degrees) { return degrees * kPi / 180; }

Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec scale(double s, Vec v) { return {s * v.x, s * v.y, s * v.z}; }

std::optional<std::string> tagOf(const char* text) {
    return text ? std::optional<std::string>(text) : std::nullopt;
}

void expectNormal(const std::array<double, 3>& actual, Vec expected, const char* what) {
    EXPECT_NEAR(actual[0], expected.x, kTolerance) << what;
    EXPECT_NEAR(actual[1], expected.y, kTolerance) << what;
    EXPECT_NEAR(actual[2], expected.z, kTolerance) << what;
}

std::array<double, 3> cornerNormal(const GatheredModel& gathered, const FakeHost& host, size_t polygon, uint32_t point) {
    return gathered.cornerNormal(host, polygon, point);
}

// The hinge of the test support, with its face normals.
struct Hinge : qxtest::Hinge {
    Vec normalA{0, 0, 1}, normalB;
    Hinge(FakeHost& host, double degrees, const char* surfaceA = "Default", const char* surfaceB = "Default",
          const char* tagA = nullptr, const char* tagB = nullptr)
        : qxtest::Hinge(qxtest::addHinge(host, degrees, surfaceA, surfaceB, tagOf(tagA), tagOf(tagB))),
          normalB{0, -sine, cosine} {}
    Vec blended() const { return fakehost::normalize(add(normalA, normalB)); }
};

TEST(Blending, SurfaceWithoutSmoothingKeepsFaceNormalsWhateverTheTags) {
    FakeHost host;
    host.surface("Default", 0);
    Hinge hinge(host, 10, "Default", "Default", "1:1", "1:1");
    GatheredModel gathered;
    ASSERT_TRUE(gathered.compute());
    for (uint32_t p : {hinge.o, hinge.x, hinge.a1}) expectNormal(cornerNormal(gathered, host, hinge.a, p), hinge.normalA, "A");
    for (uint32_t p : {hinge.o, hinge.x, hinge.b1}) expectNormal(cornerNormal(gathered, host, hinge.b, p), hinge.normalB, "B");
}

struct AngleCase {
    const char* name;
    double hingeDegrees;
    double smoothingA, smoothingB;  // radians
    bool blends;
};

class SmoothingAngles : public ::testing::TestWithParam<AngleCase> {};

TEST_P(SmoothingAngles, FacesBlendOnlyWithinBothSurfacesAngles) {
    const AngleCase& c = GetParam();
    FakeHost host;
    host.surface("SurfA", c.smoothingA);
    host.surface("SurfB", c.smoothingB);
    Hinge hinge(host, c.hingeDegrees, "SurfA", "SurfB");
    GatheredModel gathered;
    ASSERT_TRUE(gathered.compute());
    Vec expectedA = c.blends ? hinge.blended() : hinge.normalA;
    Vec expectedB = c.blends ? hinge.blended() : hinge.normalB;
    for (uint32_t p : {hinge.o, hinge.x}) {
        expectNormal(cornerNormal(gathered, host, hinge.a, p), expectedA, c.name);
        expectNormal(cornerNormal(gathered, host, hinge.b, p), expectedB, c.name);
    }
    // Corners away from the hinge see one face only.
    expectNormal(cornerNormal(gathered, host, hinge.a, hinge.a1), hinge.normalA, c.name);
    expectNormal(cornerNormal(gathered, host, hinge.b, hinge.b1), hinge.normalB, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Blending, SmoothingAngles,
    ::testing::Values(AngleCase{"90 at exactly pi/2 is a tie", 90, kPi / 2, kPi / 2, false},
                      AngleCase{"90 at 90.5", 90, rad(90.5), rad(90.5), true},
                      AngleCase{"30 within both", 30, rad(45), rad(45), true},
                      AngleCase{"30 beyond the second surface", 30, rad(45), rad(20), false},
                      AngleCase{"30 beyond the first surface", 30, rad(20), rad(45), false},
                      AngleCase{"second surface does not smooth", 10, rad(45), 0, false},
                      AngleCase{"170 with every neighbour passing", 170, kPi, kPi, true}));

// Ties at a limit, on tables built by hand so that the faces' dot product
// is exactly the limit: polygon 0 (normal +z, surface 0) and polygon 1
// (surface 1) meet at one point, each by one corner of weight 1. Their dot
// product is the z of polygon 1's normal, exactly. Polygon 0's corner must
// blend only when that lies strictly above its own surface's own limit and
// strictly above the neighbour's surface's neighbour limit.
struct TieCase {
    const char* name;
    double ownLimit;        // of surface 0, as a difference to the dot product
    double neighbourLimit;  // of surface 1, likewise
    bool blends;
};

TEST(Blending, ATieAtEitherSurfacesLimitDoesNotBlend) {
    const double d = std::cos(rad(40));
    const double below = std::nextafter(d, -2.0);
    const TieCase cases[] = {
        {"tie at the polygon's own limit", d, d - 0.5, false},
        {"tie at the neighbour's limit", d - 0.5, d, false},
        {"just above both", below, below, true},
    };
    for (const TieCase& c : cases) {
        GatheredMesh mesh;
        mesh.countedPoints = mesh.scannedPoints = 1;
        ASSERT_TRUE(mesh.pointIds.push(fakehost::pointId(0)));
        UpdateSurface own{}, neighbour{};
        own.smoothingEnabled = neighbour.smoothingEnabled = true;
        own.ownLimit = c.ownLimit;
        own.neighbourLimit = -2;  // polygon 1's corner is not looked at
        neighbour.ownLimit = -2;
        neighbour.neighbourLimit = c.neighbourLimit;
        ASSERT_TRUE(mesh.surfaces.push(own) && mesh.surfaces.push(neighbour));
        UpdatePolygon flat{}, tilted{};
        flat.faceNormal[2] = 1;
        tilted.faceNormal[0] = std::sin(rad(40));
        tilted.faceNormal[2] = d;
        tilted.firstCorner = 1;
        tilted.surface = 1;
        ASSERT_TRUE(mesh.polygons.push(flat) && mesh.polygons.push(tilted));
        ASSERT_TRUE(mesh.cornerPoints.push(0) && mesh.cornerPoints.push(0));
        CornerEntries entries;
        for (uint32_t offset : {0u, 2u}) ASSERT_TRUE(entries.offsets.push(offset));
        for (uint32_t polygon : {0u, 1u}) ASSERT_TRUE(entries.polygons.push(polygon) && entries.angles.push(1.0));
        float out[6];
        smoothPolygons(mesh, entries, 0, 2, out);
        Vec expected = c.blends ? fakehost::normalize(add(Vec{0, 0, 1}, Vec{tilted.faceNormal[0], 0, d})) : Vec{0, 0, 1};
        expectNormal({out[0], out[1], out[2]}, expected, c.name);
    }
}

struct GroupCase {
    const char* tagA;
    const char* tagB;
    bool blends;
};

class SmoothingGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(SmoothingGroups, TaggedFacesBlendOnlyWhenTheyShareASmoothingGroup) {
    const GroupCase& c = GetParam();
    FakeHost host;
    host.surface("Default", rad(45));
    Hinge hinge(host, 30, "Default", "Default", c.tagA, c.tagB);
    GatheredModel gathered;
    ASSERT_TRUE(gathered.compute());
    std::string what = std::string(c.tagA ? c.tagA : "none") + " / " + (c.tagB ? c.tagB : "none");
    expectNormal(cornerNormal(gathered, host, hinge.a, hinge.o), c.blends ? hinge.blended() : hinge.normalA, what.c_str());
    expectNormal(cornerNormal(gathered, host, hinge.b, hinge.x), c.blends ? hinge.blended() : hinge.normalB, what.c_str());
}

INSTANTIATE_TEST_SUITE_P(Blending, SmoothingGroups,
                         ::testing::Values(GroupCase{nullptr, nullptr, true}, GroupCase{"0:1", nullptr, false},
                                           GroupCase{nullptr, "0:1", false}, GroupCase{"0:1", "0:1", true},
                                           GroupCase{"0:3", "0:2", true}, GroupCase{"0:1", "0:2", false},
                                           // Donor bits alone are groups, but no smoothing group.
                                           GroupCase{"1:0", "1:0", false},
                                           // Tags on a polygon that cannot be read count as no groups.
                                           GroupCase{"1", "0:", true}));

TEST(Blending, CornersWeighTheirNeighboursByTheirAngles) {
    // A quad (right angle at O, normal +z) and a triangle with a 30-degree
    // angle at O, tilted 20 degrees about the x axis.
    FakeHost host;
    host.surface("Default", rad(45));
    double tilt = rad(20);
    Vec u{0, -std::cos(tilt), std::sin(tilt)};
    Vec q1 = add(scale(std::cos(rad(30)), Vec{1, 0, 0}), scale(std::sin(rad(30)), u));
    uint32_t o = host.point(0, 0, 0), x = host.point(1, 0, 0), y = host.point(0, 1, 0), xy = host.point(1, 1, 0);
    uint32_t t = host.point(q1.x, q1.y, q1.z);
    size_t quad = host.polygon({o, x, xy, y});
    size_t triangle = host.polygon({o, t, x});
    GatheredModel gathered;
    ASSERT_TRUE(gathered.compute());
    Vec triangleNormal = fakehost::normalize(cross(q1, Vec{1, 0, 0}));
    Vec expected = fakehost::normalize(add(scale(kPi / 2, Vec{0, 0, 1}), scale(kPi / 6, triangleNormal)));
    expectNormal(cornerNormal(gathered, host, quad, o), expected, "quad at O");
    expectNormal(cornerNormal(gathered, host, triangle, o), expected, "triangle at O");
}

TEST(Blending, ACornerWithoutDirectionTakesTheFaceNormal) {
    // At A both edges run along +x: its weight is 0 and nothing else meets there.
    FakeHost host;
    host.surface("Default", rad(45));
    uint32_t a = host.point(0, 0, 0), b = host.point(3, 0, 0), c = host.point(3, 1, 0), d = host.point(1, 0, 0);
    host.polygon({a, b, c, d});
    GatheredModel gathered;
    ASSERT_EQ(gathered.entries(a).size(), 1u);
    ASSERT_EQ(gathered.entries(a)[0].cornerAngle, 0.0);
    ASSERT_TRUE(gathered.compute());
    expectNormal(cornerNormal(gathered, host, 0, a), Vec{0, 0, 1}, "zero-weight corner");
    for (int k = 0; k < 3; ++k) EXPECT_EQ(cornerNormal(gathered, host, 0, a)[k], double(float(gathered.record(0).faceNormal[k])));
}

// A large flat face F (donor) next to a bevel row B1 turned up by `degrees`
// and a second row B2 turned up by twice that, both receivers in group 1.
struct Bevel {
    Hinge hinge;
    uint32_t c1, c2;
    size_t b2;
    Vec normalB2;
    Bevel(FakeHost& host, double degrees, const char* donorTag, const char* bevelTag)
        : hinge(host, degrees, "Default", "Default", donorTag, bevelTag) {
        double c = std::cos(rad(degrees)), s = std::sin(rad(degrees));
        double c2x = std::cos(rad(2 * degrees)), s2x = std::sin(rad(2 * degrees));
        c1 = host.point(1, c + c2x, s + s2x);
        c2 = host.point(0, c + c2x, s + s2x);
        b2 = host.polygon({hinge.b2, hinge.b1, c1, c2}, "Default", tagOf(bevelTag));
        normalB2 = {0, -s2x, c2x};
    }
};

TEST(GroupPass, BevelCornersOnTheDonorTakeItsNormal) {
    FakeHost host;
    host.surface("Default", rad(60));
    Bevel bevel(host, 40, "1:0", "0:1");
    GatheredModel gathered;
    ASSERT_TRUE(gathered.compute());
    const Hinge& h = bevel.hinge;
    for (uint32_t p : {h.o, h.x, h.a1}) expectNormal(cornerNormal(gathered, host, h.a, p), h.normalA, "donor stays flat");
    for (uint32_t p : {h.o, h.x}) expectNormal(cornerNormal(gathered, host, h.b, p), h.normalA, "bevel at the donor");
    Vec between = fakehost::normalize(add(h.normalB, bevel.normalB2));
    for (uint32_t p : {h.b1, h.b2}) {
        expectNormal(cornerNormal(gathered, host, h.b, p), between, "bevel rows blend");
        expectNormal(cornerNormal(gathered, host, bevel.b2, p), between, "bevel rows blend");
    }
    expectNormal(cornerNormal(gathered, host, bevel.b2, bevel.c1), bevel.normalB2, "outer edge");
}

struct NoHandOverCase {
    const char* name;
    double degrees;
    const char* donorTag;
    const char* bevelTag;
};

TEST(GroupPass, NothingIsHandedOverBeyondTheAngleOrAboveGroup16) {
    const NoHandOverCase cases[] = {
        {"donor at 70 degrees to a 60-degree surface", 70, "1:0", "0:1"},
        {"donor bit 16 only", 40, "10000:0", "0:10000"},
        {"donor bit 16 only, untagged neighbour", 40, "10000:0", nullptr},
    };
    for (const NoHandOverCase& c : cases) {
        FakeHost host;
        host.surface("Default", rad(60));
        Hinge h(host, c.degrees, "Default", "Default", c.donorTag, c.bevelTag);
        GatheredModel gathered;
        ASSERT_TRUE(gathered.compute());
        for (uint32_t p : {h.o, h.x}) {
            expectNormal(cornerNormal(gathered, host, h.a, p), h.normalA, c.name);
            expectNormal(cornerNormal(gathered, host, h.b, p), h.normalB, c.name);
        }
    }
}

// Three triangles around O: a receiver R in the z = 0 plane and two donors
// tilted by different amounts, all within the smoothing angle of each other.
struct Donors {
    size_t receiver, first, second;
    uint32_t o;
};

Donors makeDonors(FakeHost& host, const char* receiverTag, const char* firstTag, const char* secondTag) {
    host.surface("Default", rad(80));
    Donors d;
    d.o = host.point(0, 0, 0);
    uint32_t px = host.point(1, 0, 0), py = host.point(0, 1, 0);
    uint32_t left = host.point(-1, 0, 0.3), down = host.point(0, -1, 0.5);
    d.receiver = host.polygon({d.o, px, py}, "Default", tagOf(receiverTag));
    d.first = host.polygon({d.o, py, left}, "Default", tagOf(firstTag));
    d.second = host.polygon({d.o, down, px}, "Default", tagOf(secondTag));
    return d;
}

void expectSame(const std::array<double, 3>& actual, const std::array<double, 3>& expected, const char* what) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(actual[k], expected[k]) << what;
}

TEST(GroupPass, TheDonorGatheredLaterWins) {
    FakeHost host;
    Donors d = makeDonors(host, "0:1", "1:0", "1:0");
    GatheredModel gathered;
    ASSERT_TRUE(gathered.compute());
    expectSame(cornerNormal(gathered, host, d.receiver, d.o), cornerNormal(gathered, host, d.second, d.o), "later donor");

    // The same polygons gathered in the other order.
    std::swap(host.polygons[d.first], host.polygons[d.second]);
    GatheredModel swapped;
    ASSERT_TRUE(swapped.compute());
    expectSame(cornerNormal(swapped, host, d.receiver, d.o), cornerNormal(swapped, host, d.second, d.o), "swapped");
    EXPECT_NE(cornerNormal(swapped, host, d.receiver, d.o)[2], cornerNormal(gathered, host, d.receiver, d.o)[2]);
}

TEST(GroupPass, Group1WinsOverGroup2) {
    for (bool group1First : {true, false}) {
        FakeHost host;
        Donors d = makeDonors(host, "0:3", group1First ? "1:0" : "2:0", group1First ? "2:0" : "1:0");
        GatheredModel gathered;
        ASSERT_TRUE(gathered.compute());
        size_t group1Donor = group1First ? d.first : d.second;
        expectSame(cornerNormal(gathered, host, d.receiver, d.o), cornerNormal(gathered, host, group1Donor, d.o),
                   group1First ? "group 1 donor gathered first" : "group 1 donor gathered second");
    }
}

TEST(GroupPass, AReceiverHandsOnTheNormalItReceived) {
    // M is a receiver of group 2 and a donor of group 1; D donates group 2 and
    // R receives group 1. Group 2 runs first, so M holds D's normal by the time
    // it hands its own on to R, although R and D share no group.
    FakeHost host;
    Donors d = makeDonors(host, "0:1", "1:2", "2:0");
    GatheredModel gathered;
    ASSERT_TRUE(gathered.compute());
    std::array<double, 3> donorCorner = cornerNormal(gathered, host, d.second, d.o);
    expectSame(cornerNormal(gathered, host, d.first, d.o), donorCorner, "M from D");
    expectSame(cornerNormal(gathered, host, d.receiver, d.o), donorCorner, "R from M");
    // Corners away from O keep their own faces.
    expectNormal(cornerNormal(gathered, host, d.receiver, host.polygons[d.receiver].points[1]), Vec{0, 0, 1}, "R away");
}

}  // namespace
