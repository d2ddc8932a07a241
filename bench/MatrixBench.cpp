// The matrix operations of the hot paths: the in-place rotation that touches two rows against a
// full composition with the same rotation, and the transform of points (double products rounded
// once) against the plain float arithmetic.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "geometry/Matrix.h"

namespace {

constexpr size_t kMatrices = 4096;
constexpr size_t kPoints = 1 << 20;

// The fixed seed gives both turning benchmarks the same start matrices, with whole angles from
// -180 to 180 degrees and a height of 0. The vector is returned by value because each benchmark
// turns its own in place.
std::vector<CMatrix> Matrices() {
    std::mt19937 rng(6102);
    std::uniform_int_distribution<int32_t> degrees(-180, 180);
    std::vector<CMatrix> v(kMatrices);
    for (CMatrix& m : v) {
        CVector position{float(degrees(rng)), 0, float(degrees(rng))};
        m.SetEulerDegT(position, degrees(rng), degrees(rng), degrees(rng));
    }
    return v;
}

// Made once and shared; callers must copy it before a transform, which overwrites the points.
const std::vector<CVector>& Points() {
    static const std::vector<CVector> points = [] {
        std::mt19937 rng(6103);
        std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
        std::vector<CVector> v(kPoints);
        for (CVector& p : v) p = {coordinate(rng), coordinate(rng), coordinate(rng)};
        return v;
    }();
    return points;
}

void TurnInPlaceRoutine(benchmark::State& state) {
    std::vector<CMatrix> matrices = Matrices();
    for (auto _ : state) {
        // The turns add up: each pass starts from the matrices the pass before left, 7 degrees
        // further on.
        for (CMatrix& m : matrices) m.RotateYDegFull(7);
        benchmark::DoNotOptimize(matrices.data());
    }
    // Counts single matrices, 4096 a pass, so the reported rate is matrices per second.
    state.SetItemsProcessed(state.iterations() * int64_t(matrices.size()));
}
void TurnInPlaceReference(benchmark::State& state) {
    std::vector<CMatrix> matrices = Matrices();
    for (auto _ : state) {
        for (CMatrix& m : matrices) {
            // The rotation is built anew for each matrix, so its cost counts along with the
            // composition's.
            CMatrix r;
            r.SetRotationYDegFull(7);
            MatrixConcat(m, r, m);
        }
        benchmark::DoNotOptimize(matrices.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(matrices.size()));
}

// The loop both transforms share. The operation comes as a template parameter rather than a
// function pointer, so the compiler can inline it.
template <class Apply>
void TransformRun(benchmark::State& state, Apply apply) {
    const CMatrix m = Matrices()[0];
    std::vector<CVector> points = Points();
    for (auto _ : state) {
        for (CVector& p : points) apply(p, m);
        benchmark::DoNotOptimize(points.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}

void TransformRoutine(benchmark::State& state) {
    TransformRun(state, [](CVector& p, const CMatrix& m) { Transform(p, m); });
}
void TransformReference(benchmark::State& state) {
    TransformRun(state, [](CVector& p, const CMatrix& m) {
        const float* a = m.m;
        // The braces compute all three sums before p is assigned, so each reads the old x, y and
        // z. The point (1, 0, 0) becomes (a[0] + a[9], a[3] + a[10], a[6] + a[11]).
        p = {a[0] * p.x + a[1] * p.y + a[2] * p.z + a[9],
             a[3] * p.x + a[4] * p.y + a[5] * p.z + a[10],
             a[6] * p.x + a[7] * p.y + a[8] * p.z + a[11]};
    });
}

BENCHMARK(TurnInPlaceRoutine);
BENCHMARK(TurnInPlaceReference);
BENCHMARK(TransformRoutine);
BENCHMARK(TransformReference);

}  // namespace
