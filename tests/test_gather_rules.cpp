// Gathering: which polygons take part, what each contributes (masks, entries,
// weights) and how a point's entries are kept and walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "normals/corner_angles.h"
#include "normals/corner_entries.h"
#include "normals/portable_math.h"
#include "normals/update_gather.h"
#include "support/fake_host.h"
#include "support/gathered_model.h"

namespace {

using fakehost::FakeHost;
using fakehost::GatheredModel;

// Builds small meshes, gathers them and compares the result with values worked out by hand. Most
// tests take one path: surfaces, points and polygons go into a FakeHost, a GatheredModel is
// constructed once the host is complete, and its records, walks and entries are then read. The
// corner weights and walk slots are checked by calling their functions directly. The point table
// tests use no host either: they call startGathering, then recordUpdatePoint for each ID, and only
// then findUpdatePoint.
constexpr double kPi = 3.141592653589793;

// A unit square in z = 0 plus a triangle; the polygon under test goes between them.
struct TypeCase {
    uint32_t type;
    // Ranges from 0, before the first square, to 3, after the last.
    size_t position;  // where among the faces the odd polygon stands
    // The scan's result: 0 when the polygon is accepted, otherwise the code that the scan gives
    // back.
    int32_t expected;
};

class PolygonTypes : public ::testing::TestWithParam<TypeCase> {};

// Puts one polygon of the given type among three ordinary squares and checks what the whole scan
// returns, so a single polygon of a wrong type must show in the result even when good faces
// surround it.
TEST_P(PolygonTypes, OnlyFacesAndPatchesAreGathered) {
    const TypeCase& c = GetParam();
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), d = host.point(1, 1, 0), e = host.point(0, 1, 0);
    // Four rounds for three squares: the extra round lets position 3 place the odd polygon after
    // the last one. Position 1 gives the order square, odd, square, square.
    for (size_t i = 0; i <= 3; ++i) {
        if (i == c.position) host.polygon({a, b, d}, "Default", std::nullopt, c.type);
        if (i < 3) host.polygon({a, b, d, e});
    }
    GatheredModel gathered;
    EXPECT_EQ(gathered.scanResult(), c.expected);
}

// The curve stands first, in between and last, so its refusal must depend neither on faces
// gathered before it nor on faces still to come.
INSTANTIATE_TEST_SUITE_P(Gather, PolygonTypes,
                         ::testing::Values(TypeCase{kTypeFACE, 1, 0}, TypeCase{kTypePTCH, 1, 0},
                                           TypeCase{kTypeCURV, 0, kGatherNotPolygon},
                                           TypeCase{kTypeCURV, 1, kGatherNotPolygon},
                                           TypeCase{kTypeCURV, 3, kGatherNotPolygon},
                                           TypeCase{makeTypeId('B', 'O', 'N', 'E'), 2, kGatherNotPolygon}));

// Unlike a polygon of a wrong type, these four are passed over quietly: the scan still returns 0
// and the good polygon after them is gathered.
TEST(Gather, SkipsPolygonsWithoutTwoEdgesNormalOrSurface) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(1, 1, 0), d = host.point(2, 0, 0);
    host.polygon({a, b});                // two vertices
    host.polygon({a});                   // one
    host.polygon({a, b, d});             // collinear: the host gives no normal
    host.polygon({a, b, c}, "Missing");  // no such surface
    // Fifth polygon in the host but the only one recorded, so its record index is 0 and the two
    // numberings part here. That is why the record is checked by its polygon ID.
    uint32_t kept = host.polygon({a, b, c});
    GatheredModel gathered;
    EXPECT_EQ(gathered.scanResult(), 0);
    ASSERT_EQ(gathered.mesh.polygons.count, 1u);
    EXPECT_EQ(gathered.mesh.polygons[0].polygonId, fakehost::polygonId(kept));
    // The skipped polygons left no entries behind.
    EXPECT_EQ(gathered.walk(a), std::vector<PolygonId>{fakehost::polygonId(kept)});
    // Point d belongs only to the collinear polygon, so an entry here could come only from a
    // skipped one.
    EXPECT_EQ(gathered.walk(d), std::vector<PolygonId>{});
}

struct TagCase {
    const char* tag;  // null: untagged
    // Turned into radians for the host. Zero and below stand for a surface that does not smooth.
    double angleDegrees;
    // The masks expected from the two halves of the tag: "3:1" gives donor 3 and smoothing 1.
    uint32_t donor, smoothing;
    bool hasGroups;
};

class TagMasks : public ::testing::TestWithParam<TagCase> {};

// Gathers one tagged triangle and checks its masks, the mesh's union of donor masks and whether
// its points received entries.
TEST_P(TagMasks, MasksComeFromTheTagOnlyWhenTheSurfaceSmooths) {
    const TagCase& c = GetParam();
    FakeHost host;
    host.surface("Default", c.angleDegrees * kPi / 180);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), d = host.point(0, 1, 0);
    host.polygon({a, b, d}, "Default", c.tag ? std::optional<std::string>(c.tag) : std::nullopt);
    GatheredModel gathered;
    // The record must exist even when the surface does not smooth; such a polygon loses its masks
    // and its entries, not its place in the mesh.
    ASSERT_NE(gathered.polygon(0), kNoIndex);
    const UpdatePolygon& p = gathered.record(0);
    EXPECT_EQ(p.donorGroups, c.donor);
    EXPECT_EQ(p.smoothingGroups, c.smoothing);
    EXPECT_EQ(polygonHasGroups(p), c.hasGroups);
    // With a single polygon the union over the mesh is simply that polygon's own donor mask.
    EXPECT_EQ(gathered.mesh.donorUnion, c.donor);
    // A polygon enters the lists of its points only when its surface's angle is above zero, so the
    // cases with 0 and -10 degrees expect an empty walk.
    size_t expectedEntries = c.angleDegrees > 0 ? 1 : 0;
    EXPECT_EQ(gathered.walk(a).size(), expectedEntries);
}

// The halves are hexadecimal, as "10000:0" giving 0x10000 shows. An empty donor half counts as
// zero, as in ":5", but a tag without a smoothing half, "3" or "3:", gives no groups at all, and
// its donor digits are dropped too.
INSTANTIATE_TEST_SUITE_P(Gather, TagMasks,
                         ::testing::Values(TagCase{"3:1", 45, 3, 1, true}, TagCase{":5", 45, 0, 5, true},
                                           TagCase{"0:0", 45, 0, 0, false}, TagCase{"3", 45, 0, 0, false},
                                           TagCase{"3:", 45, 0, 0, false}, TagCase{"", 45, 0, 0, false},
                                           TagCase{nullptr, 45, 0, 0, false},
                                           TagCase{"10000:0", 45, 0x10000, 0, true},
                                           // A surface that does not smooth ignores every tag.
                                           TagCase{"3:1", 0, 0, 0, false}, TagCase{"F:F", -10, 0, 0, false}));

TEST(Gather, EightPolygonsAtOnePointWalkInlineSlotsThenOverflowNewestFirst) {
    FakeHost host;
    host.surface("Default", kPi / 2);
    uint32_t centre = host.point(0, 0, 0);
    std::vector<uint32_t> rim;
    for (int i = 0; i < 8; ++i) rim.push_back(host.point(std::cos(i * kPi / 4), std::sin(i * kPi / 4), 0));
    // A closed fan of eight wedges round the centre; the remainder joins the last wedge to rim
    // point 0. Each wedge has a corner of 45 degrees at the centre.
    for (int i = 0; i < 8; ++i) host.polygon({centre, rim[i], rim[(i + 1) % 8]});
    GatheredModel gathered;
    std::vector<PolygonId> expected;
    // The first six polygons keep their order; 6 and 7 come after them, the later arrival first.
    for (size_t i : {0, 1, 2, 3, 4, 5, 7, 6}) expected.push_back(fakehost::polygonId(i));
    EXPECT_EQ(gathered.walk(centre), expected);
    for (const fakehost::GatheredModel::Entry& e : gathered.entries(centre)) EXPECT_NEAR(e.cornerAngle, kPi / 4, 1e-12);
}

// Where the k-th arrival of n stands in the walk: the first six as they came,
// the later ones newest first.
TEST(Gather, EntryWalkSlots) {
    struct SlotCase {
        // The rank counts arrivals from 0, the count is how many arrived in all, and the slot is
        // the place in the walk, also from 0.
        uint32_t rank, count, slot;
    };
    // From rank 6 on the slot is 6 + (count - 1 - rank). Rank 6 of 8 gives 6 + 1 = 7, and rank 19
    // of 20 gives 6 + 0 = 6. Lower ranks are their own slot, whatever the count.
    const SlotCase cases[] = {{0, 1, 0}, {5, 6, 5}, {0, 8, 0}, {5, 8, 5}, {6, 8, 7}, {7, 8, 6}, {6, 7, 6}, {6, 20, 19}, {19, 20, 6}};
    for (const SlotCase& c : cases) EXPECT_EQ(entryWalkSlot(c.rank, c.count), c.slot) << c.rank << " of " << c.count;
}

struct AngleCase {
    const char* name;
    // The corner itself, then the far ends of its two edges.
    double c[3], p[3], q[3];
    double expected;
};

// A corner whose angle cannot be measured weighs 1.0: an edge too short, a length of 1e-7
// included, or a position that is not finite. Edges that run the same way are measurable and give
// a true 0.
TEST(Gather, CornerWeights) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const AngleCase cases[] = {
        {"right angle", {0, 0, 0}, {1, 0, 0}, {0, 2, 0}, kPi / 2},
        {"zero-length first edge", {1, 1, 1}, {1, 1, 1}, {0, 2, 0}, 1.0},
        {"zero-length second edge", {0, 0, 0}, {1, 0, 0}, {0, 1e-7, 0}, 1.0},
        {"edges the same way", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 0.0},
        {"straight", {0, 0, 0}, {-1, 0, 0}, {5, 0, 0}, kPi},
        {"sixty degrees", {0, 0, 0}, {2, 0, 0}, {0.5, std::sqrt(3.0) / 2, 0}, kPi / 3},
        {"position not a number", {nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1.0},
        {"infinite position", {0, 0, 0}, {inf, 0, 0}, {0, 1, 0}, 1.0},
    };
    for (const AngleCase& c : cases) EXPECT_NEAR(cornerAngle(c.c, c.p, c.q), c.expected, 1e-12) << c.name;
    // The straight corner must give kPi exactly, not merely within the tolerance of the loop
    // above.
    EXPECT_EQ(cornerAngle(cases[4].c, cases[4].p, cases[4].q), kPi);
}

// A surface's angle becomes a cosine twice: as the limit for its own polygons and as the limit
// stored in the entries its polygons leave for their neighbours. Only the first is replaced when
// the angle reaches pi.
TEST(Gather, SmoothingAngleOfPiClampsTheOwnLimitButNotTheNeighbours) {
    FakeHost host;
    host.surface("Default", kPi);
    host.surface("Wide", 4.0);
    host.surface("Narrow", kPi / 3);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(0, 1, 0);
    host.polygon({a, b, c}, "Default");
    host.polygon({a, c, b}, "Wide");
    host.polygon({a, b, c}, "Narrow");
    host.polygon({b, a, c}, "Default");
    GatheredModel gathered;
    // No cosine lies below -1, so -1.1 is under every value it can be compared with. The angle 4.0
    // needs this as well, since its plain cosine is about -0.65 and would act like a narrower
    // angle.
    EXPECT_EQ(gathered.surface(0).ownLimit, -1.1);
    EXPECT_EQ(gathered.surface(1).ownLimit, -1.1);
    EXPECT_DOUBLE_EQ(gathered.surface(2).ownLimit, 0.5);
    // Four entries are fewer than six, so the walk keeps the order of arrival and entry i belongs
    // to polygon i.
    std::vector<fakehost::GatheredModel::Entry> entries = gathered.entries(a);
    ASSERT_EQ(entries.size(), 4u);
    // Compared exactly, hence with portableCos: another cosine function may differ in the last
    // bits.
    EXPECT_EQ(entries[0].neighbourLimit, portableCos(kPi));
    EXPECT_EQ(entries[1].neighbourLimit, portableCos(4.0));
    EXPECT_EQ(entries[2].neighbourLimit, portableCos(kPi / 3));
    EXPECT_EQ(entries[3].neighbourLimit, portableCos(kPi));
    // One settings record per surface, read when the surface is first met and
    // shared by its later polygons.
    EXPECT_NE(gathered.record(0).surface, gathered.record(1).surface);
    EXPECT_EQ(gathered.record(3).surface, gathered.record(0).surface);
    EXPECT_EQ(gathered.mesh.surfaces.count, 3u);
}

TEST(Gather, APolygonVisitingAPointTwiceKeepsItsFirstEntry) {
    FakeHost host;
    host.surface("Default", kPi / 2);
    uint32_t a = host.point(0, 0, 0), b = host.point(2, 0, 0), c = host.point(2, 2, 0), d = host.point(0, 2, 0);
    // At the first visit a stands between d and b, 90 degrees; at the second between c and d,
    // where c lies on the diagonal, 45 degrees. The two weights differ, so the test can tell which
    // visit was kept.
    host.polygon({a, b, c, a, d});  // goes back through a
    GatheredModel gathered;
    std::vector<fakehost::GatheredModel::Entry> entries = gathered.entries(a);
    ASSERT_EQ(entries.size(), 1u);
    // Between d and b at the first visit (a right angle), not between c and d at the second.
    EXPECT_NEAR(entries[0].cornerAngle, kPi / 2, 1e-12);
    EXPECT_EQ(entries[0].polygonId, fakehost::polygonId(0));
}

TEST(Gather, LongPolygonsRegisterEveryPointButKeep128Corners) {
    for (int n : {200, 20000}) {
        FakeHost host;
        host.surface("Default", kPi / 4);
        std::vector<uint32_t> ring;
        for (int i = 0; i < n; ++i) ring.push_back(host.point(std::cos(2 * kPi * i / n), std::sin(2 * kPi * i / n), 0));
        host.polygon(ring);
        GatheredModel gathered;
        uint32_t p = gathered.polygon(0);
        ASSERT_NE(p, kNoIndex) << n;
        const GatheredMesh& t = gathered.mesh;
        EXPECT_EQ(gathered.corners(0), uint32_t(n));
        // The corner count stays n, but the range that ends at polygonNormalEnd stops after 128
        // corners.
        EXPECT_EQ(polygonNormalEnd(t, p) - t.polygons[p].firstCorner, 128u);
        // The last corner is still stored with its right point, far beyond those 128.
        EXPECT_EQ(t.pointIds[t.cornerPoints[t.polygons[p].firstCorner + uint32_t(n) - 1]], fakehost::pointId(ring[n - 1]));
        // The first vertex, the last one inside the 128 corners, the first one outside them, and
        // the end of the ring.
        for (int i : {0, 127, 128, n - 1})
            EXPECT_EQ(gathered.walk(ring[i]), std::vector<PolygonId>{fakehost::polygonId(0)}) << n << " vertex " << i;
    }
}

TEST(Gather, VerticesUnknownToThePointTableGetNoEntry) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(0, 1, 0);
    uint32_t ghost = 1000;  // an ID the host never scanned
    host.polygon({a, b, ghost, c});
    // Sets the normal by hand, so that the polygon is not skipped for want of one and the unknown
    // vertex is what gets tested.
    host.polygons.back().normal = fakehost::Vec{0, 0, 1};
    GatheredModel gathered;
    ASSERT_NE(gathered.polygon(0), kNoIndex);
    EXPECT_EQ(gathered.scannedPoint(ghost), kNoIndex);
    EXPECT_EQ(gathered.walk(ghost).size(), 0u);
    // The unknown position makes the neighbours' corners weigh 1.0.
    ASSERT_EQ(gathered.entries(b).size(), 1u);
    ASSERT_EQ(gathered.entries(c).size(), 1u);
    ASSERT_EQ(gathered.entries(a).size(), 1u);
    EXPECT_EQ(gathered.entries(b)[0].cornerAngle, 1.0);
    EXPECT_EQ(gathered.entries(c)[0].cornerAngle, 1.0);
    // The neighbours of a are c and b, both scanned, so its true right angle is measured.
    EXPECT_NEAR(gathered.entries(a)[0].cornerAngle, kPi / 2, 1e-12);
}

TEST(Gather, NormalsThatAreNotNumbersSkipThePolygon) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(0, 1, 0);
    host.polygon({a, b, c});
    // One component that is not a number is enough, though the other two look like a proper
    // normal.
    host.polygons.back().normal = fakehost::Vec{std::numeric_limits<double>::quiet_NaN(), 0, 1};
    GatheredModel gathered;
    EXPECT_EQ(gathered.mesh.polygons.count, 0u);
    EXPECT_EQ(gathered.walk(a).size(), 0u);
}

struct IdPattern {
    const char* name;
    // Makes the ID of the point with this serial number. A plain function pointer, so the lambdas
    // in the table must not capture anything.
    uint64_t (*id)(uint64_t serial);
    size_t longestChain;  // what the keying must not exceed for this pattern
};

// Fills the table with 20000 IDs of each pattern, finds every one again, and measures how evenly
// the keying spreads them. The IDs need pointers of 64 bits: cut to 32, the pattern with equal low
// halves would become one single ID.
TEST(PointTable, FindsEveryPointWhateverItsIdsLookLike) {
    const IdPattern patterns[] = {
        {"heap records 64 bytes apart", [](uint64_t s) -> uint64_t { return 0x7F3A12340040ull + s * 64; }, 2},
        {"records 48 bytes apart", [](uint64_t s) -> uint64_t { return 0x55D0AA000010ull + s * 48; }, 3},
        {"bits 4 to 16 crowded", [](uint64_t s) -> uint64_t { return (s << 17) | ((s & 3) * 0x555) << 4; }, 8},
        {"same low 32 bits", [](uint64_t s) -> uint64_t { return ((s + 1) << 32) | 0x5EA10040u; }, 2},
        {"scattered", [](uint64_t s) -> uint64_t { return (s * 0x9E3779B97F4A7C15ull) | 1; }, 12},
    };
    const int32_t count = 20000;
    for (const IdPattern& pattern : patterns) {
        GatheredMesh mesh;
        ScannedGeometry positions;
        GatherContext gathering;
        ASSERT_TRUE(startGathering(&gathering, &mesh, &positions, count));
        PointInfo info{};
        for (int32_t i = 0; i < count; ++i) {
            info.pointId = reinterpret_cast<PointId>(uintptr_t(pattern.id(uint64_t(i))));
            ASSERT_EQ(recordUpdatePoint(&gathering, &info), 0);
        }
        // A separate loop, so that each lookup meets the complete table and points added later
        // cannot have hidden earlier ones.
        for (int32_t i = 0; i < count; ++i) {
            PointId id = reinterpret_cast<PointId>(uintptr_t(pattern.id(uint64_t(i))));
            ASSERT_EQ(findUpdatePoint(&gathering, id), uint32_t(i)) << pattern.name << " point " << i;
        }
        size_t longest = 0;
        // Each bucket holds the index of its first point, chain leads from one point to the next,
        // and kNoIndex ends the list. The longest list is the most steps a lookup can need.
        for (uint32_t b = 0; b < (1u << gathering.lookup.keying.bucketBits); ++b) {
            size_t length = 0;
            for (uint32_t i = gathering.lookup.buckets[b]; i != kNoIndex; i = gathering.lookup.chain[i]) ++length;
            longest = std::max(longest, length);
        }
        EXPECT_LE(longest, pattern.longestChain) << pattern.name;
        // The next IDs of the pattern (sharing the low half, or the crowded
        // bits, with scanned ones) were never scanned.
        for (int32_t extra : {count, count + 1})
            EXPECT_EQ(findUpdatePoint(&gathering, reinterpret_cast<PointId>(uintptr_t(pattern.id(uint64_t(extra))))), kNoIndex)
                << pattern.name;
    }
}

TEST(PointTable, PointsBeyondTheCountGetNoRecordAndLaterDuplicatesWin) {
    GatheredMesh mesh;
    ScannedGeometry positions;
    GatherContext gathering;
    // Room for three points, while four are recorded below.
    ASSERT_TRUE(startGathering(&gathering, &mesh, &positions, 3));
    PointInfo info{};
    const uintptr_t ids[] = {0x1000, 0x1040, 0x1000, 0x1080};  // a repeated ID, then one too many
    for (uintptr_t id : ids) {
        info.pointId = reinterpret_cast<PointId>(id);
        // The fourth point also returns 0: a surplus point is dropped without being reported as an
        // error.
        EXPECT_EQ(recordUpdatePoint(&gathering, &info), 0);
    }
    EXPECT_EQ(mesh.scannedPoints, 3u);
    // 0x1000 was recorded at index 0 and again at index 2, and the lookup gives the later one. The
    // repeat used up a record, which is why 0x1080 found no room.
    EXPECT_EQ(findUpdatePoint(&gathering, reinterpret_cast<PointId>(uintptr_t(0x1000))), 2u);
    EXPECT_EQ(findUpdatePoint(&gathering, reinterpret_cast<PointId>(uintptr_t(0x1040))), 1u);
    EXPECT_EQ(findUpdatePoint(&gathering, reinterpret_cast<PointId>(uintptr_t(0x1080))), kNoIndex);
}

}  // namespace
