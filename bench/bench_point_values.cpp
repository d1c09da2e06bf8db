// A vertex map's per-point values for a million points, filled and read the
// ways the readers and writers do, against the flat hash table they were
// kept in before (ValueTable): in point order one by one, the whole layer
// in parallel-ready parts, in a random order, and every 97th point; read
// back by a look-up per point and by walking the layer in point order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "modeler/object/point_value_table.h"

namespace {

using modeler::Float3;
using modeler::PointRef;
using HashTable = modeler::ValueTable<PointRef, Float3, modeler::PointRefHash>;

constexpr uint32_t kPoints = 1000000;

enum Keys { InOrder, Shuffled, Strided };

std::vector<uint32_t> keys(Keys kind) {
    std::vector<uint32_t> points;
    for (uint32_t p = 0; p < kPoints; p += kind == Strided ? 97 : 1) points.push_back(p);
    if (kind == Shuffled) std::shuffle(points.begin(), points.end(), std::mt19937(7));
    return points;
}

template <class Table>
void Fill(benchmark::State& state) {
    const std::vector<uint32_t> points = keys(Keys(state.range(0)));
    for (auto _ : state) {
        Table table;
        for (uint32_t p : points) table.try_emplace(PointRef{0, p}, Float3{float(p), 0, 1});
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}

void FillLayer(benchmark::State& state) {
    auto serially = [](size_t count, const std::function<void(size_t)>& work) {
        for (size_t i = 0; i < count; ++i) work(i);
    };
    for (auto _ : state) {
        modeler::PointValueTable table;
        table.fillLayer(
            0, kPoints, [](uint32_t p, Float3& value) { return value = Float3{float(p), 0, 1}, true; }, serially);
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

template <class Table>
Table filledInOrder() {
    Table table;
    for (uint32_t p = 0; p < kPoints; ++p) table.try_emplace(PointRef{0, p}, Float3{float(p), 0, 1});
    return table;
}

template <class Table>
void LookUpEachPoint(benchmark::State& state) {
    const Table table = filledInOrder<Table>();
    for (auto _ : state) {
        float sum = 0;
        for (uint32_t p = 0; p < kPoints; ++p)
            if (auto it = table.find(PointRef{0, p}); it != table.end()) sum += it->second[0];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

void WalkLayer(benchmark::State& state) {
    const auto table = filledInOrder<modeler::PointValueTable>();
    for (auto _ : state) {
        float sum = 0;
        table.forEachInLayer(0, [&](uint32_t, const Float3& value) { sum += value[0]; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
}

BENCHMARK(Fill<modeler::PointValueTable>)->ArgName("keys")->Arg(InOrder)->Arg(Shuffled)->Arg(Strided)->Unit(benchmark::kMillisecond);
BENCHMARK(Fill<HashTable>)->ArgName("keys")->Arg(InOrder)->Arg(Shuffled)->Arg(Strided)->Unit(benchmark::kMillisecond);
BENCHMARK(FillLayer)->Unit(benchmark::kMillisecond);
BENCHMARK(LookUpEachPoint<modeler::PointValueTable>)->Unit(benchmark::kMillisecond);
BENCHMARK(LookUpEachPoint<HashTable>)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkLayer)->Unit(benchmark::kMillisecond);

}  // namespace
