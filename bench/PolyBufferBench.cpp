// Filling the scene's back buffer with a room's worth of quads (the page check on every append
// and a commit every 44 records), against a vector of the same records that grows as it likes.
#include <benchmark/benchmark.h>

#include <vector>

#include "scene/Scene.h"

namespace {

constexpr int32_t kRecords = 40000;
const float kQuad[4][3] = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}};

void BM_FillRoutine(benchmark::State& state) {
    CScene scene;
    for (auto _ : state) {
        scene.ClearBPolygons();
        for (int32_t i = 0; i < kRecords; ++i)
            scene.AddBPolygon(4, &kQuad[0][0], false, false, true, i, nullptr, 31, 100, false);
        benchmark::DoNotOptimize(scene.Polygons(kBackBuffer));
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FillRoutine);

void BM_FillReference(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<ScenePolygon> records;
        for (int32_t i = 0; i < kRecords; ++i) {
            ScenePolygon rec{};
            rec.nVertices = 4;
            rec.nTexOrColor = i;
            records.push_back(rec);
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_FillReference);

}  // namespace
