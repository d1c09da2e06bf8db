// The census behind the "Used" popups over the stand-in Modeler's object: one
// polygon scan reading every SmGr tag, counting in the 256-bucket table, then
// sorting the distinct pairs into the list and labelling them.
//
// Arguments: polygons, distinct pairs among them. Counters: per_polygon (time
// per polygon of the whole census, host scan included). The sorting grows with
// the square of the distinct pairs, which real meshes keep small; the large
// pair counts show where that starts to matter.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "host/host_services.h"
#include "modeler/host/modeler.h"
#include "smoothgroups/census.h"

namespace {

constexpr uint32_t kSmGr = 0x536D4772;

modeler::Object taggedQuads(int64_t polygons, int64_t pairs) {
    modeler::Object object;
    modeler::Layer layer;
    layer.name = "Layer 1";
    for (int64_t i = 0; i <= polygons; ++i) {
        layer.points.push_back({{double(i), 0, 0}});
        layer.points.push_back({{double(i), 1, 0}});
    }
    object.surfaces.push_back({"Default", 1.5, std::nullopt, {}});
    for (int64_t i = 0; i < polygons; ++i) {
        uint32_t a = uint32_t(2 * i);
        const uint32_t points[] = {a, a + 2, a + 3, a + 1};
        // Pairs spread over both masks, so buckets and order both get work.
        uint32_t pair = uint32_t((i * 7919) % pairs);
        char text[32];
        std::snprintf(text, sizeof(text), "%X:%X", (pair >> 4) & 0xFFFF, (pair & 0xF) | ((pair >> 8) << 4));
        const modeler::TextTag tag{kSmGr, text};
        layer.polygons.add(0x46414345, points, "Default", {&tag, 1});  // FACE
    }
    object.layers.push_back(layer);
    return object;
}

void Census(benchmark::State& state) {
    modeler::Modeler host(taggedQuads(state.range(0), state.range(1)));
    for (auto _ : state) {
        host.activateWith([&](int32_t, GlobalFunc global, LWModCommand* command) {
            if (!startCommand(global, command, kMeshEditTags)) return 0;
            UsedList used;
            used.needsRefresh = true;
            benchmark::DoNotOptimize(usedListCount(&used));
            releaseUsedList(&used);
            endMeshEdit(kEditDrop);
            return 0;
        });
    }
    state.counters["per_polygon"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

BENCHMARK(Census)->Args({1000, 8})->Args({100000, 8})->Args({100000, 256})->Args({100000, 4096})
    ->Unit(benchmark::kMillisecond);

}  // namespace
