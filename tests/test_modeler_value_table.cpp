// The stand-in's flat table of vertex map values against std::unordered_map,
// over mixed inserts, overwrites and erases, with hashes that crowd keys into
// long probe runs (and runs that wrap past the table's end), where moving
// values back on erase is easy to get wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <unordered_map>

#include "modeler/object/object.h"
#include "modeler/object/value_table.h"

namespace {

using modeler::PointRef;
using modeler::Float3;

struct PointRefStdHash {
    size_t operator()(const PointRef& r) const noexcept { return (size_t(r.layer) << 32) ^ r.point; }
};

// Every key in one of four homes, the last ones next to the table's end.
struct FourHomes {
    size_t operator()(const PointRef& r) const noexcept { return size_t(-1) - (r.point & 3); }
};
// Keys in runs of eight neighbours.
struct Runs {
    size_t operator()(const PointRef& r) const noexcept { return r.point / 8; }
};

template <class Hash>
void checkAgainstReference(uint32_t seed, uint32_t keyRange, int steps) {
    modeler::ValueTable<PointRef, Float3, Hash> table;
    std::unordered_map<PointRef, Float3, PointRefStdHash> reference;
    std::mt19937 random(seed);
    for (int step = 0; step < steps; ++step) {
        PointRef key{uint32_t(random() % 2), uint32_t(random() % keyRange)};
        Float3 value{float(step), 0, 1};
        switch (random() % 4) {
        case 0:
            EXPECT_EQ(table.erase(key), reference.erase(key));
            break;
        case 1: {
            auto it = table.find(key);
            if (it != table.end()) table.erase(it);
            reference.erase(key);
            break;
        }
        case 2:
            EXPECT_EQ(table.try_emplace(key, value).second, reference.try_emplace(key, value).second);
            break;
        default:
            table[key] = value;
            reference[key] = value;
        }
        ASSERT_EQ(table.size(), reference.size()) << "step " << step;
    }
    size_t visited = 0;
    for (const auto& [key, value] : table) {
        ++visited;
        auto it = reference.find(key);
        ASSERT_NE(it, reference.end());
        EXPECT_EQ(value, it->second);
    }
    EXPECT_EQ(visited, reference.size());
    for (const auto& [key, value] : reference) {
        ASSERT_EQ(table.count(key), 1u);
        EXPECT_EQ(table.at(key), value);
    }
}

TEST(ModelerValueTable, AgreesWithAStandardMap) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        checkAgainstReference<modeler::PointRefHash>(seed, 3000, 20000);
        checkAgainstReference<FourHomes>(seed, 200, 4000);
        checkAgainstReference<Runs>(seed, 500, 8000);
    }
}

TEST(ModelerValueTable, EmptyTableFindsNothing) {
    const modeler::ValueTable<PointRef, Float3, modeler::PointRefHash> table;
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(table.find({0, 0}), table.end());
    EXPECT_EQ(table.count({0, 0}), 0u);
    EXPECT_THROW(table.at({0, 0}), std::out_of_range);
    EXPECT_EQ(table.begin(), table.end());
}

TEST(ModelerValueTable, MovedFromTableIsEmpty) {
    modeler::ValueTable<PointRef, Float3, modeler::PointRefHash> table;
    table[{0, 7}] = {1, 2, 3};
    auto moved = std::move(table);
    EXPECT_EQ(moved.at({0, 7}), (Float3{1, 2, 3}));
    EXPECT_TRUE(table.empty());  // NOLINT(bugprone-use-after-move): what is left must be usable
    EXPECT_EQ(table.find({0, 7}), table.end());
    table[{0, 1}] = {0, 0, 1};
    EXPECT_EQ(table.size(), 1u);
}

// Copies of tables of several sizes hold the same values and live on their own.
TEST(ModelerValueTable, CopyIsIndependent) {
    for (uint32_t count : {14u, 20u, 100u, 1000u}) {
        modeler::ValueTable<PointRef, Float3, FourHomes> table;
        for (uint32_t i = 0; i < count; ++i) table[{0, i}] = {float(i), 0, 0};
        auto copy = table;
        table.erase(PointRef{0, 0});
        table[{0, 1}] = {-1, 0, 0};
        ASSERT_EQ(copy.size(), count);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(copy.at({0, i}), (Float3{float(i), 0, 0})) << count;
        copy = table;
        EXPECT_EQ(copy.count({0, 0}), 0u);
        EXPECT_EQ(copy.at({0, 1}), (Float3{-1, 0, 0}));
    }
}

}  // namespace
