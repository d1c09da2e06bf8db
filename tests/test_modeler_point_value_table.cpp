// The stand-in's table of per-point values against std::map, over random
// inserts, changes, erases, lookups, copies and moves: points filled in
// order, sparse and strided points, points at the top of the index range,
// many layers and layers far apart; the layer fills over parts run in any
// order; and what the dense arrays cost for sparse keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "modeler/object/point_value_table.h"

namespace {

using modeler::Float3;
using modeler::PointRef;
using modeler::PointValueTable;

// Drives a PointValueTable and a std::map through the same operations and compares them with
// expectSame. keyShapes supplies the random keys for the operation test, while the density test
// bounds denseExtent for fixed key sets. The fill test hands fillLayer the two runners below, so
// the same parts run first to last and last to first. The map sorts by layer and then by point,
// and expectSame relies on that to know the order in which forEachInLayer must visit points.
struct PointOrder {
    bool operator()(const PointRef& a, const PointRef& b) const {
        return std::pair(a.layer, a.point) < std::pair(b.layer, b.point);
    }
};
using Reference = std::map<PointRef, Float3, PointOrder>;

// Every value of the table is the reference's and every reference value is
// in the table, by lookup, by iteration (each key once) and layer by layer
// in point order.
void expectSame(const PointValueTable& table, const Reference& reference) {
    ASSERT_EQ(table.size(), reference.size());
    ASSERT_EQ(table.empty(), reference.empty());
    // Each iterated key must be new here and known to the reference, so equal sizes after the loop
    // prove that iteration reached every reference key.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (const auto& [key, value] : table) {
        ASSERT_TRUE(seen.insert({key.layer, key.point}).second) << "a key iterated twice";
        auto it = reference.find(key);
        ASSERT_NE(it, reference.end()) << "a key the reference lacks: " << key.layer << " " << key.point;
        ASSERT_EQ(value, it->second);
    }
    ASSERT_EQ(seen.size(), reference.size());
    // The reference runs in ascending point order within a layer, so these vectors come out
    // sorted, and the comparison below checks the order of the walk as well as its contents.
    // Layers without any reference value are not walked.
    std::map<uint32_t, std::vector<std::pair<uint32_t, Float3>>> byLayer;
    for (const auto& [key, value] : reference) {
        ASSERT_EQ(table.count(key), 1u);
        ASSERT_EQ(table.at(key), value);
        ASSERT_NE(table.valueOf(key), nullptr);
        ASSERT_EQ(*table.valueOf(key), value);
        byLayer[key.layer].emplace_back(key.point, value);
    }
    for (const auto& [layer, expected] : byLayer) {
        std::vector<std::pair<uint32_t, Float3>> walked;
        table.forEachInLayer(layer, [&](uint32_t point, const Float3& value) { walked.emplace_back(point, value); });
        ASSERT_EQ(walked, expected) << "layer " << layer;
    }
}

void runSerially(size_t count, const std::function<void(size_t)>& work) {
    for (size_t i = 0; i < count; ++i) work(i);
}
void runBackwards(size_t count, const std::function<void(size_t)>& work) {
    // The test reads i before the decrement, so the work sees count - 1 down to 0, and a count of
    // 0 runs nothing although size_t cannot go negative.
    for (size_t i = count; i-- > 0;) work(i);
}

struct KeyShape {
    const char* what;
    // Takes the generator by reference, so each key drawn advances the seeded sequence of the
    // test.
    std::function<PointRef(std::mt19937&)> key;
};

std::vector<KeyShape> keyShapes() {
    // The ranges decide how often keys repeat. Strided points reach 199 * 997 = 198403 in two
    // layers, and the top shape stays within the last 40 indices, UINT32_MAX included. In the
    // mixed shape three draws in four fall below 500 and the rest anywhere in 32 bits. The far
    // layers are 0 to 400000 in steps of 100000, or UINT32_MAX - 3 to UINT32_MAX - 1.
    return {
        {"few points of one layer", [](std::mt19937& rng) { return PointRef{0, uint32_t(rng() % 300)}; }},
        {"strided points", [](std::mt19937& rng) { return PointRef{uint32_t(rng() % 2), uint32_t(rng() % 200) * 997}; }},
        {"points a power of two apart", [](std::mt19937& rng) { return PointRef{0, uint32_t(rng() % 3000) * 1024}; }},
        {"points at the top of the range",
         [](std::mt19937& rng) { return PointRef{0, uint32_t(UINT32_MAX - rng() % 40)}; }},
        {"dense and far points mixed",
         [](std::mt19937& rng) { return PointRef{uint32_t(rng() % 3), rng() % 4 ? uint32_t(rng() % 500) : uint32_t(rng())}; }},
        {"many layers", [](std::mt19937& rng) { return PointRef{uint32_t(rng() % 600), uint32_t(rng() % 4)}; }},
        {"layers far apart",
         [](std::mt19937& rng) { return PointRef{rng() % 2 ? uint32_t(UINT32_MAX - 1 - rng() % 3) : uint32_t(rng() % 5) * 100000, uint32_t(rng() % 50)}; }},
    };
}

TEST(PointValueTable, MatchesAMapOverRandomOperations) {
    for (const KeyShape& shape : keyShapes()) {
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(shape.what) + ", seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            PointValueTable table;
            Reference reference;
            for (int step = 0; step < 6000; ++step) {
                const PointRef key = shape.key(rng);
                // The step number makes values of different steps differ, so a stale value left by
                // an earlier step shows up in a comparison.
                const Float3 value{float(step), float(rng() % 7), -1.5f};
                // Of eight equally likely draws, two insert, one overwrites, two erase (by key and
                // by iterator), one changes a value in place, and 6 and 7 fall to the lookups in
                // default.
                switch (rng() % 8) {
                case 0:
                case 1: {
                    auto [it, inserted] = table.try_emplace(key, value);
                    auto [at, expected] = reference.try_emplace(key, value);
                    ASSERT_EQ(inserted, expected);
                    ASSERT_EQ(it->first, key);
                    // Compared with the map's value, not with the new one: for a key already
                    // present, try_emplace keeps the old value.
                    ASSERT_EQ(it->second, at->second);
                    break;
                }
                case 2: table[key] = value, reference[key] = value; break;
                case 3: ASSERT_EQ(table.erase(key), reference.erase(key)); break;
                case 4: {
                    auto it = table.find(key);
                    ASSERT_EQ(it != table.end(), reference.count(key) == 1);
                    if (it != table.end()) {
                        // Writes through the iterator, which must reach the stored value itself;
                        // the next lookup or full comparison would expose a write to a copy.
                        it->second[1] = 42;
                        reference[key][1] = 42;
                    }
                    break;
                }
                case 5: {
                    auto it = table.find(key);
                    if (it != table.end()) table.erase(it), reference.erase(key);
                    break;
                }
                default: {
                    // The key may be absent here, and the prefetch must not add it or disturb the
                    // lookup that follows.
                    table.prefetch(key);
                    auto it = reference.find(key);
                    if (it == reference.end()) ASSERT_THROW(table.at(key), std::out_of_range);
                    else ASSERT_EQ(table.at(key), it->second);
                }
                }
                if (step % 1500 == 0) expectSame(table, reference);
            }
            expectSame(table, reference);
            PointValueTable copy = table;
            expectSame(copy, reference);
            PointValueTable moved = std::move(copy);
            expectSame(moved, reference);
            // The move must leave its source usable as an empty table, with nothing to iterate.
            EXPECT_TRUE(copy.empty());
            EXPECT_EQ(copy.begin(), copy.end());
            // Copy assignment over a table that already holds values must replace them, not merge
            // with them.
            moved = table;
            expectSame(moved, reference);
            table.clear();
            expectSame(table, {});
        }
    }
}

TEST(PointValueTable, KeepsEachLayerDenseOnlyWhileMostOfItsPointsHaveValues) {
    struct Case {
        const char* what;
        std::vector<PointRef> keys;
        uint32_t layer, mostExtent;  // the layer's dense array covers at most this many points
    };
    std::vector<PointRef> filled, everyThird, lastOfMany, manyLayers;
    for (uint32_t p = 0; p < 100000; ++p) filled.push_back({0, p});
    for (uint32_t p = 0; p < 30000; p += 3) everyThird.push_back({0, p});
    lastOfMany.push_back({0, 999999});
    for (uint32_t l = 0; l < 40000; ++l) manyLayers.push_back({l, l % 3});
    // The ordered points may have an array up to twice their number, which leaves room for growth.
    // Every third point gives 10000 values over 30000 points, too sparse for more than 16. Layer
    // 39998 has its one value on point 39998 % 3 = 2, and no array may cover three points for
    // that.
    const Case cases[] = {
        {"points in order", filled, 0, 2 * 100000},
        {"every third point", everyThird, 0, 16},
        {"one value on the last of a million points", lastOfMany, 0, 0},
        {"a value on each of many layers", manyLayers, 39998, 0},
        {"a value on the top point", {{0, UINT32_MAX}, {0, UINT32_MAX - 1}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointValueTable table;
        Reference reference;
        for (const PointRef& key : c.keys) {
            table[key] = {float(key.point), 1, 2};
            reference[key] = {float(key.point), 1, 2};
        }
        EXPECT_LE(table.denseExtent(c.layer), c.mostExtent);
        expectSame(table, reference);
    }
}

TEST(PointValueTable, FillsALayerTheSameWhicheverOrderItsPartsRunIn) {
    // Three whole parts and 17 points over, so the range is not a multiple of kFillPart.
    const uint32_t points = 3 * PointValueTable::kFillPart + 17;
    struct Case {
        const char* what;
        std::function<bool(uint32_t)> has;
    };
    const Case cases[] = {
        {"every point", [](uint32_t) { return true; }},
        {"most points", [](uint32_t p) { return p % 5 != 0; }},
        {"few points (kept in the spill)", [](uint32_t p) { return p % 1000 == 7; }},
        {"none", [](uint32_t) { return false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reference reference;
        std::vector<PointValueTable> tables(2);
        // Both tables start alike. With "most points", point 3 is replaced but 5 keeps its 8s,
        // since 5 % 5 is 0; with "few points" both keep their old values. Point points + 40 and
        // layer 1 lie outside the fill and must survive in every case.
        for (PointValueTable& table : tables) {
            // Values the fill replaces, keeps, and one past its points.
            table[{0, 3}] = {9, 9, 9};
            table[{0, 5}] = {8, 8, 8};
            table[{0, points + 40}] = {7, 7, 7};
            table[{1, 2}] = {6, 6, 6};
        }
        // Taken before the fills, so the reference holds the old values and the loop below
        // overwrites just those points for which valueOf returns true.
        for (const auto& [key, value] : tables[0]) reference[key] = value;
        auto valueOf = [&](uint32_t p, Float3& value) {
            if (!c.has(p)) return false;
            value = {float(p), 0.5f, 0};
            return true;
        };
        for (uint32_t p = 0; p < points; ++p)
            if (Float3 value; valueOf(p, value)) reference[{0, p}] = value;
        tables[0].fillLayer(0, points, valueOf, runSerially);
        tables[1].fillLayer(0, points, valueOf, runBackwards);
        for (const PointValueTable& table : tables) expectSame(table, reference);
    }
}

}  // namespace
