// Gathering: which polygons take part, what each contributes (masks, entries,
// weights) and how a point's entries are kept and walked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "normals/gather_polygon.h"
#include "normals/portable_math.h"
#include "support/fake_host.h"
#include "support/gathered_model.h"

namespace {

using fakehost::FakeHost;
using fakehost::GatheredModel;

constexpr double kPi = 3.141592653589793;

std::vector<PolygonId> walkEntries(PointId point) {
    std::vector<PolygonId> order;
    PointRecord* record = findPointRecord(point);
    if (!record) return order;
    for (CornerEntry* e = firstCornerEntry(record); e; e = e->next) order.push_back(e->polygonId);
    return order;
}

// A unit square in z = 0 plus a triangle; the polygon under test goes between them.
struct TypeCase {
    uint32_t type;
    size_t position;  // where among the faces the odd polygon stands
    int32_t expected;
};

class PolygonTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(PolygonTypes, OnlyFacesAndPatchesAreGathered) {
    const TypeCase& c = GetParam();
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), d = host.point(1, 1, 0), e = host.point(0, 1, 0);
    for (size_t i = 0; i <= 3; ++i) {
        if (i == c.position) host.polygon({a, b, d}, "Default", std::nullopt, c.type);
        if (i < 3) host.polygon({a, b, d, e});
    }
    GatheredModel gathered;
    EXPECT_EQ(gathered.scanResult, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Gather, PolygonTypes,
                         ::testing::Values(TypeCase{kTypeFACE, 1, 0}, TypeCase{kTypePTCH, 1, 0},
                                           TypeCase{kTypeCURV, 0, kGatherNotPolygon},
                                           TypeCase{kTypeCURV, 1, kGatherNotPolygon},
                                           TypeCase{kTypeCURV, 3, kGatherNotPolygon},
                                           TypeCase{makeTypeId('B', 'O', 'N', 'E'), 2, kGatherNotPolygon}));

TEST(Gather, SkipsPolygonsWithoutTwoEdgesNormalOrSurface) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(1, 1, 0), d = host.point(2, 0, 0);
    host.polygon({a, b});                // two vertices
    host.polygon({a});                   // one
    host.polygon({a, b, d});             // collinear: the host gives no normal
    host.polygon({a, b, c}, "Missing");  // no such surface
    uint32_t kept = host.polygon({a, b, c});
    GatheredModel gathered;
    EXPECT_EQ(gathered.scanResult, 0);
    ASSERT_NE(gathered.model.polygons, nullptr);
    EXPECT_EQ(gathered.model.polygons->polygonId, fakehost::polygonId(kept));
    EXPECT_EQ(gathered.model.polygons->next, nullptr);
    // The skipped polygons left no entries behind.
    EXPECT_EQ(walkEntries(fakehost::pointId(a)), std::vector<PolygonId>{fakehost::polygonId(kept)});
    EXPECT_EQ(walkEntries(fakehost::pointId(d)), std::vector<PolygonId>{});
}

struct TagCase {
    const char* tag;  // null: untagged
    double angleDegrees;
    uint32_t primary, secondary;
    bool hasGroups;
};

class TagMasks : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagMasks, MasksComeFromTheTagOnlyWhenTheSurfaceSmooths) {
    const TagCase& c = GetParam();
    FakeHost host;
    host.surface("Default", c.angleDegrees * kPi / 180);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), d = host.point(0, 1, 0);
    host.polygon({a, b, d}, "Default", c.tag ? std::optional<std::string>(c.tag) : std::nullopt);
    GatheredModel gathered;
    PolygonRecord* p = gathered.polygon(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->primaryGroups, c.primary);
    EXPECT_EQ(p->secondaryGroups, c.secondary);
    EXPECT_EQ(p->hasGroups, c.hasGroups);
    EXPECT_EQ(gathered.model.primaryUnion, c.primary);
    size_t expectedEntries = c.angleDegrees > 0 ? 1 : 0;
    EXPECT_EQ(walkEntries(fakehost::pointId(a)).size(), expectedEntries);
}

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
    for (int i = 0; i < 8; ++i) host.polygon({centre, rim[i], rim[(i + 1) % 8]});
    GatheredModel gathered;
    PointRecord* record = findPointRecord(fakehost::pointId(centre));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->entryCount, kInlineCornerEntries);
    std::vector<PolygonId> expected;
    for (size_t i : {0, 1, 2, 3, 4, 5, 7, 6}) expected.push_back(fakehost::polygonId(i));
    EXPECT_EQ(walkEntries(fakehost::pointId(centre)), expected);
    // Every entry refers to its polygon once the scan is over.
    for (CornerEntry* e = firstCornerEntry(record); e; e = e->next) {
        ASSERT_NE(e->polygon, nullptr);
        EXPECT_EQ(e->polygon->polygonId, e->polygonId);
        EXPECT_NEAR(e->cornerAngle, kPi / 4, 1e-12);
    }
}

struct AngleCase {
    const char* name;
    double c[3], p[3], q[3];
    double expected;
};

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
    EXPECT_EQ(cornerAngle(cases[4].c, cases[4].p, cases[4].q), kPi);
}

TEST(Gather, SmoothingAngleOfPiClampsTheSurfaceButNotTheEntries) {
    FakeHost host;
    host.surface("Default", kPi);
    host.surface("Wide", 4.0);
    host.surface("Narrow", kPi / 3);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(0, 1, 0);
    host.polygon({a, b, c}, "Default");
    host.polygon({a, c, b}, "Wide");
    host.polygon({a, b, c}, "Narrow");
    GatheredModel gathered;
    EXPECT_EQ(gathered.polygon(0)->surface->cosLimit, -1.1);
    EXPECT_EQ(gathered.polygon(1)->surface->cosLimit, -1.1);
    EXPECT_DOUBLE_EQ(gathered.polygon(2)->surface->cosLimit, 0.5);
    PointRecord* record = findPointRecord(fakehost::pointId(a));
    ASSERT_EQ(record->entryCount, 3u);
    EXPECT_EQ(record->entries[0].cosLimit, portableCos(kPi));
    EXPECT_EQ(record->entries[1].cosLimit, portableCos(4.0));
    EXPECT_EQ(record->entries[2].cosLimit, portableCos(kPi / 3));
    // One settings record per surface, shared by its polygons.
    EXPECT_NE(gathered.polygon(0)->surface, gathered.polygon(1)->surface);
}

TEST(Gather, APolygonVisitingAPointTwiceKeepsItsFirstEntry) {
    FakeHost host;
    host.surface("Default", kPi / 2);
    uint32_t a = host.point(0, 0, 0), b = host.point(2, 0, 0), c = host.point(2, 2, 0), d = host.point(0, 2, 0);
    host.polygon({a, b, c, a, d});  // goes back through a
    GatheredModel gathered;
    PointRecord* record = findPointRecord(fakehost::pointId(a));
    ASSERT_EQ(record->entryCount, 1u);
    // Between d and b at the first visit (a right angle), not between c and d at the second.
    EXPECT_NEAR(record->entries[0].cornerAngle, kPi / 2, 1e-12);
    EXPECT_EQ(record->entries[0].polygon, gathered.polygon(0));
}

TEST(Gather, LongPolygonsRegisterEveryPointButKeep128Corners) {
    for (int n : {200, 20000}) {
        FakeHost host;
        host.surface("Default", kPi / 4);
        std::vector<uint32_t> ring;
        for (int i = 0; i < n; ++i) ring.push_back(host.point(std::cos(2 * kPi * i / n), std::sin(2 * kPi * i / n), 0));
        host.polygon(ring);
        GatheredModel gathered;
        PolygonRecord* p = gathered.polygon(0);
        ASSERT_NE(p, nullptr) << n;
        EXPECT_EQ(p->vertexCount, 128);
        EXPECT_EQ(p->vertexIds[n - 1], fakehost::pointId(ring[n - 1]));
        for (int i : {0, 127, 128, n - 1}) {
            PointRecord* record = findPointRecord(fakehost::pointId(ring[i]));
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->entryCount, 1u) << n << " vertex " << i;
            EXPECT_EQ(record->entries[0].polygon, p);
        }
    }
}

TEST(Gather, VerticesUnknownToThePointTableGetNoEntry) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(0, 1, 0);
    uint32_t ghost = 1000;  // an ID the host never scanned
    host.polygon({a, b, ghost, c});
    host.polygons.back().normal = fakehost::Vec{0, 0, 1};
    GatheredModel gathered;
    PolygonRecord* p = gathered.polygon(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(findPointRecord(fakehost::pointId(ghost)), nullptr);
    // The unknown position makes the neighbours' corners weigh 1.0.
    EXPECT_EQ(findPointRecord(fakehost::pointId(b))->entries[0].cornerAngle, 1.0);
    EXPECT_EQ(findPointRecord(fakehost::pointId(c))->entries[0].cornerAngle, 1.0);
    EXPECT_NEAR(findPointRecord(fakehost::pointId(a))->entries[0].cornerAngle, kPi / 2, 1e-12);
}

TEST(Gather, NormalsThatAreNotNumbersSkipThePolygon) {
    FakeHost host;
    host.surface("Default", kPi / 4);
    uint32_t a = host.point(0, 0, 0), b = host.point(1, 0, 0), c = host.point(0, 1, 0);
    host.polygon({a, b, c});
    host.polygons.back().normal = fakehost::Vec{std::numeric_limits<double>::quiet_NaN(), 0, 1};
    GatheredModel gathered;
    EXPECT_EQ(gathered.model.polygons, nullptr);
    EXPECT_EQ(walkEntries(fakehost::pointId(a)).size(), 0u);
}

struct IdPattern {
    const char* name;
    uint64_t (*id)(uint64_t serial);
    size_t longestChain;  // what the keying must not exceed for this pattern
};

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
        ASSERT_TRUE(createPointTable(count));
        PointInfo info{};
        for (int32_t i = 0; i < count; ++i) {
            info.pointId = reinterpret_cast<PointId>(uintptr_t(pattern.id(uint64_t(i))));
            recordPoint(nullptr, &info);
        }
        for (int32_t i = 0; i < count; ++i) {
            PointId id = reinterpret_cast<PointId>(uintptr_t(pattern.id(uint64_t(i))));
            PointRecord* record = findPointRecord(id);
            ASSERT_EQ(record, &pointTable.records[i]) << pattern.name << " point " << i;
        }
        size_t longest = 0;
        for (uint32_t b = 0; b < (1u << pointTable.keying.bucketBits); ++b) {
            size_t length = 0;
            for (PointRecord* r = pointTable.buckets[b]; r; r = r->next) ++length;
            longest = std::max(longest, length);
        }
        EXPECT_LE(longest, pattern.longestChain) << pattern.name;
        // The next IDs of the pattern (sharing the low half, or the crowded
        // bits, with scanned ones) were never scanned.
        for (int32_t extra : {count, count + 1})
            EXPECT_EQ(findPointRecord(reinterpret_cast<PointId>(uintptr_t(pattern.id(uint64_t(extra))))), nullptr)
                << pattern.name;
        releasePointTable();
    }
}

TEST(PointTable, PointsBeyondTheCountGetNoRecordAndLaterDuplicatesWin) {
    ASSERT_TRUE(createPointTable(3));
    PointInfo info{};
    const uintptr_t ids[] = {0x1000, 0x1040, 0x1000, 0x1080};  // a repeated ID, then one too many
    for (uintptr_t id : ids) {
        info.pointId = reinterpret_cast<PointId>(id);
        recordPoint(nullptr, &info);
    }
    EXPECT_EQ(findPointRecord(reinterpret_cast<PointId>(uintptr_t(0x1000))), &pointTable.records[2]);
    EXPECT_EQ(findPointRecord(reinterpret_cast<PointId>(uintptr_t(0x1040))), &pointTable.records[1]);
    EXPECT_EQ(findPointRecord(reinterpret_cast<PointId>(uintptr_t(0x1080))), nullptr);
    releasePointTable();
}

}  // namespace
