// How the point table's bucket choice scales: 1,000,000 point records whose
// IDs lie 64 bytes apart, as a host's heap records would, looked up in the
// order a quad grid's corners visit them (about four lookups per point).
//
// "sized" is the plug-in's table: buckets sized from the point count and
// chosen by a multiplicative hash of the whole ID. "bits4to16" is the same
// records chained into 8192 buckets keyed by bits 4 to 16 of the ID: with IDs
// 64 bytes apart only a quarter of those buckets are ever used, and each
// chain holds about 490 records. It runs a sample of the lookups; per_lookup
// is comparable between the two, and full_pass_s extrapolates one pass of
// four million lookups.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/lw_meshedit.h"
#include "normals/gather_polygon.h"
#include "normals/normal_model.h"

namespace {

constexpr int32_t kPoints = 1000000;
constexpr uint32_t kSide = 1000;  // kPoints = kSide * kSide
constexpr uintptr_t kFirstId = 0x7F3A12340040ull;

PointId idOf(uint32_t index) { return reinterpret_cast<PointId>(kFirstId + uintptr_t(index) * 64); }

// Point indices in the order the corners of (kSide-1)^2 quads name them.
const std::vector<uint32_t>& lookupOrder() {
    static std::vector<uint32_t> order = [] {
        std::vector<uint32_t> o;
        o.reserve(size_t(kSide - 1) * (kSide - 1) * 4);
        for (uint32_t j = 0; j + 1 < kSide; ++j)
            for (uint32_t i = 0; i + 1 < kSide; ++i) {
                uint32_t k = j * kSide + i;
                o.insert(o.end(), {k, k + 1, k + kSide + 1, k + kSide});
            }
        return o;
    }();
    return order;
}

void setCounters(benchmark::State& state, size_t lookups) {
    state.counters["lookups"] = double(lookups);
    state.counters["per_lookup"] =
        benchmark::Counter(double(lookups), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["full_pass_s"] = benchmark::Counter(double(lookups) / double(lookupOrder().size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}

void PointTableSized(benchmark::State& state) {
    createPointTable(kPoints);
    PointInfo info{};
    for (uint32_t i = 0; i < uint32_t(kPoints); ++i) {
        info.pointId = idOf(i);
        recordPoint(nullptr, &info);
    }
    const std::vector<uint32_t>& order = lookupOrder();
    for (auto _ : state) {
        for (uint32_t index : order) benchmark::DoNotOptimize(findPointRecord(idOf(index)));
    }
    setCounters(state, order.size());
    releasePointTable();
}

void PointTableBits4To16(benchmark::State& state) {
    std::vector<PointRecord> records(kPoints);
    std::vector<PointRecord*> buckets(8192, nullptr);
    for (uint32_t i = 0; i < uint32_t(kPoints); ++i) {
        PointRecord& record = records[i];
        record.pointId = idOf(i);
        PointRecord*& head = buckets[(uint32_t(reinterpret_cast<uintptr_t>(record.pointId)) >> 4) & 0x1FFF];
        record.next = head;
        head = &record;
    }
    const std::vector<uint32_t>& order = lookupOrder();
    const size_t sample = size_t(state.range(0));
    for (auto _ : state) {
        // Spread over the whole pass, so short and long chains are both met.
        size_t step = order.size() / sample;
        for (size_t s = 0; s < sample; ++s) {
            PointId id = idOf(order[s * step]);
            PointRecord* found = buckets[(uint32_t(reinterpret_cast<uintptr_t>(id)) >> 4) & 0x1FFF];
            while (found && found->pointId != id) found = found->next;
            benchmark::DoNotOptimize(found);
        }
    }
    setCounters(state, sample);
}

}  // namespace

BENCHMARK(PointTableSized)->Unit(benchmark::kMillisecond);
BENCHMARK(PointTableBits4To16)->Arg(20000)->Unit(benchmark::kMillisecond);
