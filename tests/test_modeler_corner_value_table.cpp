// The stand-in's per-polygon table of corner values against std::map, over
// random inserts, changes, erases, lookups and copies: polygons of many
// points (past a group's room, into the spill), points not in the polygon,
// groups that grow in place and by moving, several layers, and layers laid
// out for every corner before the writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "modeler/object/corner_value_table.h"
#include "modeler/object/polygon_table.h"

namespace {

using modeler::CornerRef;
using modeler::CornerValueTable;
using modeler::Float3;

struct CornerOrder {
    bool operator()(const CornerRef& a, const CornerRef& b) const {
        return std::tie(a.layer, a.polygon, a.point) < std::tie(b.layer, b.polygon, b.point);
    }
};
using Reference = std::map<CornerRef, Float3, CornerOrder>;

// Layers of polygons of 3, 4, 7 and 40 points (the last more than a group
// holds), points numbered so that neighbouring polygons share some.
std::vector<modeler::PolygonTable> somePolygons(uint32_t layers, uint32_t polygonsPerLayer) {
    std::vector<modeler::PolygonTable> tables(layers);
    const uint32_t sizes[] = {3, 4, 4, 7, 4, 3, 40};
    for (auto& table : tables)
        for (uint32_t p = 0; p < polygonsPerLayer; ++p) {
            std::vector<uint32_t> points(sizes[p % std::size(sizes)]);
            for (uint32_t k = 0; k < points.size(); ++k) points[k] = p * 2 + k;
            table.add(0x46414345u, points, "Default");
        }
    return tables;
}

// Every value of the table is the reference's and every reference value is
// in the table, by lookup and by iteration (each key once).
void expectSame(const CornerValueTable& table, const Reference& reference) {
    ASSERT_EQ(table.size(), reference.size());
    ASSERT_EQ(table.empty(), reference.empty());
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> seen;
    for (const auto& [key, value] : table) {
        ASSERT_TRUE(seen.insert({key.layer, key.point, key.polygon}).second) << "a key iterated twice";
        auto it = reference.find(key);
        ASSERT_NE(it, reference.end()) << "a key the reference lacks";
        ASSERT_EQ(value, it->second);
    }
    ASSERT_EQ(seen.size(), reference.size());
    for (const auto& [key, value] : reference) {
        ASSERT_EQ(table.count(key), 1u);
        ASSERT_EQ(table.at(key), value);
    }
}

// Random steps over keys of the polygons' own corners and points past them;
// `layOut` first lays out every corner of each layer.
void checkAgainstReference(uint32_t seed, bool layOut, int steps) {
    const auto polygons = somePolygons(3, 60);
    CornerValueTable table;
    if (layOut)
        for (uint32_t l = 0; l < polygons.size(); ++l) table.reserveEveryCorner(l, polygons[l]);
    Reference reference;
    std::mt19937 random(seed);
    auto randomKey = [&] {
        uint32_t layer = random() % polygons.size();
        uint32_t polygon = random() % polygons[layer].size();
        auto points = polygons[layer][polygon].points;
        // One key in five names a point the polygon does not have.
        uint32_t point = random() % 5 == 0 ? 1000 + random() % 30 : points[random() % points.size()];
        return CornerRef{layer, point, polygon};
    };
    for (int step = 0; step < steps; ++step) {
        CornerRef key = randomKey();
        Float3 value{float(step), float(key.point), 1};
        switch (random() % 8) {
            case 0:
            case 1: {
                auto [it, inserted] = table.try_emplace(key, value);
                auto [ref, refInserted] = reference.try_emplace(key, value);
                ASSERT_EQ(inserted, refInserted);
                ASSERT_EQ(it->first, key);
                ASSERT_EQ(it->second, ref->second);
                break;
            }
            case 2:
                table[key] = value;
                reference[key] = value;
                break;
            case 3: {
                // Writing through a found element.
                auto it = table.find(key);
                ASSERT_EQ(it == table.end(), !reference.count(key));
                if (it != table.end()) it->second = reference[key] = value;
                break;
            }
            case 4:
                ASSERT_EQ(table.erase(key), reference.erase(key));
                break;
            case 5:
                if (auto it = table.find(key); it != table.end()) {
                    table.erase(it);
                    reference.erase(key);
                }
                break;
            case 6:
                if (reference.count(key)) {
                    ASSERT_EQ(table.at(key), reference.at(key));
                } else {
                    EXPECT_THROW(table.at(key), std::out_of_range);
                }
                break;
            case 7:
                if (step % 97 == 0) {
                    // A copy holds the same values, packed, and goes on taking writes.
                    CornerValueTable copy = table;
                    expectSame(copy, reference);
                    copy[key] = Float3{-1, -1, -1};
                    table = std::move(copy);
                    reference[key] = Float3{-1, -1, -1};
                }
                break;
        }
        if (step % 500 == 0) expectSame(table, reference);
    }
    expectSame(table, reference);
    CornerValueTable moved = std::move(table);
    expectSame(moved, reference);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.begin(), table.end());
    moved.clear();
    expectSame(moved, {});
}

TEST(CornerValueTable, MatchesAMapOverRandomChanges) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        checkAgainstReference(seed, false, 6000);
        checkAgainstReference(seed, true, 6000);
    }
}

// Every corner written in polygon order, into a table laid out beforehand or
// not, then read back; then keys no group may hold (a polygon's 17th point
// and on, a point numbered as an unused entry) and corners written out of
// order, so that groups move.
TEST(CornerValueTable, HoldsEveryCornerWrittenInOrderAndKeysNoGroupHolds) {
    const auto polygons = somePolygons(2, 50);
    for (bool layOut : {false, true}) {
        SCOPED_TRACE(layOut);
        CornerValueTable table;
        Reference reference;
        auto write = [&](const CornerRef& key, const Float3& value) {
            table[key] = value;
            reference[key] = value;
        };
        for (uint32_t l = 0; l < polygons.size(); ++l) {
            if (layOut) table.reserveEveryCorner(l, polygons[l]);
            for (uint32_t p = 0; p < polygons[l].size(); ++p)
                for (uint32_t point : polygons[l][p].points) write({l, point, p}, {float(l), float(point), float(p)});
        }
        expectSame(table, reference);
        write({1, CornerValueTable::kUnused, 3}, {9, 9, 9});
        for (uint32_t p = 49; p-- > 0;) write({0, 5000 + p, p}, {float(p), 0, 0});
        for (uint32_t p = 0; p < 50; p += 3) write({1, 7000, p}, {0, float(p), 0});
        expectSame(table, reference);
        // Emptied and filled again, with a copy kept of the full table.
        CornerValueTable full = table;
        for (const auto& [key, value] : reference) ASSERT_EQ(table.erase(key), 1u);
        expectSame(table, {});
        for (const auto& [key, value] : reference) ASSERT_TRUE(table.emplace(key, value).second);
        expectSame(table, reference);
        expectSame(full, reference);
    }
}

}  // namespace
