// The chunk operations that grow with the face count: the smoothed normals of a chunk at the
// face limit (every corner against every corner of the other faces) and the lighting of it.
#include <benchmark/benchmark.h>

#include "scene/Scene.h"

namespace {

// A grid of quads sharing their corners, as a mesh of a furniture group is built.
int32_t GridChunk(CScene& scene, int32_t nSide) {
    int32_t n = scene.CreateFPolyChunk(nSide * nSide, 2, nullptr, 0);
    for (int32_t i = 0; i < nSide; ++i)
        for (int32_t j = 0; j < nSide; ++j) {
            const float x = float(i) * 10, z = float(j) * 10, y = float((i + j) % 3);
            const float quad[12] = {x, y, z, x + 10, y, z, x + 10, y, z + 10, x, y, z + 10};
            scene.SetFPolyChunkFace(n, i * nSide + j, 4, quad, false, false, false, 0x808080,
                                    nullptr, 31, 100, false, false);
        }
    return n;
}

void BM_ChunkNormals(benchmark::State& state) {
    CScene scene;
    const int32_t nSide = int32_t(state.range(0));
    int32_t n = GridChunk(scene, nSide);
    for (auto _ : state) benchmark::DoNotOptimize(scene.CalcFPolyChunkNormals(n));
    state.SetItemsProcessed(state.iterations() * nSide * nSide);
}
// 2601 faces: near the limit of 2665.
BENCHMARK(BM_ChunkNormals)->Arg(16)->Arg(51)->Unit(benchmark::kMillisecond);

void BM_ChunkLighting(benchmark::State& state) {
    CScene scene;
    int32_t n = GridChunk(scene, 51);
    for (auto _ : state) {
        scene.CalcBrightFPolyChunk(n, CVector{100, 500, 100}, 0.4f, false);
        benchmark::DoNotOptimize(scene.Chunk(n)->Faces());
    }
    state.SetItemsProcessed(state.iterations() * 51 * 51);
}
BENCHMARK(BM_ChunkLighting);

}  // namespace
