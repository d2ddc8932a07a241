// The table lookups of the geometry against the C library's sincos and acos, and the integer
// segment crossing against a crossing in doubles, on the same inputs in the same run. Each
// lookup also reports its largest error against the library over the inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "geometry/AngleTables.h"
#include "geometry/Geometry2D.h"

namespace {

using std::numbers::pi;

// Draws fixed-seed inputs once per kind, keeps them in function-local statics, and runs each
// routine and its library or floating-point counterpart over the same vector. The shared Run
// templates take the function under test as a parameter, so both members of a pair go through the
// same loop. Accuracy passes come before the timed loop and only fill counters; they do not affect
// the reported time. The vectors too are built before timing starts, by whichever benchmark first
// needs them.
constexpr size_t kInputs = 1 << 20;

template <class T, class Distribution>
std::vector<T> RandomInputs(uint64_t nSeed, Distribution distribution) {
    // The generator is seeded anew on each call, so the values depend only on the seed and the
    // distribution, not on which benchmarks ran earlier.
    std::mt19937_64 rng(nSeed);
    std::vector<T> v(kInputs);
    for (T& x : v) x = distribution(rng);
    return v;
}

const std::vector<double>& Angles() {
    static const std::vector<double> angles =
        RandomInputs<double>(6101, std::uniform_real_distribution<double>(0.0, 2 * pi));
    return angles;
}

// Whole degrees from -360 to 720 inclusive, so the lookup also meets negative angles and angles
// beyond a full turn.
const std::vector<int32_t>& Degrees() {
    static const std::vector<int32_t> degrees =
        RandomInputs<int32_t>(6102, std::uniform_int_distribution<int32_t>(-360, 720));
    return degrees;
}

// Stays within the domain of acos; a value outside it would give NaN from the library.
const std::vector<double>& Cosines() {
    static const std::vector<double> cosines =
        RandomInputs<double>(6103, std::uniform_real_distribution<double>(-1.0, 1.0));
    return cosines;
}

// Sums a lookup's sine and cosine over the inputs, so that neither is optimised away.
template <class T, class Lookup>
void SinCosRun(benchmark::State& state, const std::vector<T>& inputs, Lookup lookup) {
    for (auto _ : state) {
        double sum = 0;
        for (T x : inputs) {
            double c;
            sum += lookup(x, &c) + c;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(inputs.size()));
}

// The largest difference of a lookup's sine or cosine from the library's.
template <class T, class Lookup, class Library>
double LargestSinCosError(const std::vector<T>& inputs, Lookup lookup, Library library) {
    double largest = 0;
    for (T x : inputs) {
        double c1, c2;
        double s1 = lookup(x, &c1), s2 = library(x, &c2);
        // Errors are absolute, and sine and cosine share one maximum, so the counter does not tell
        // which of them was worse.
        largest = std::max({largest, std::fabs(s1 - s2), std::fabs(c1 - c2)});
    }
    return largest;
}

// Wraps the C library's sincos, which returns both results through pointers, in the shape of the
// lookups: sine returned, cosine through the pointer.
double LibrarySinCos(double a, double* pCos) {
    double s;
    ::sincos(a, &s, pCos);
    return s;
}

// The conversion to radians is part of the reference's time, because the library has no call that
// takes degrees.
double LibraryDegSinCos(int32_t degrees, double* pCos) {
    return LibrarySinCos(degrees * (pi / 180), pCos);
}

void RadSinCosRoutine(benchmark::State& state) {
    state.counters["largest_error"] = LargestSinCosError(Angles(), RadSinCos, LibrarySinCos);
    SinCosRun(state, Angles(), RadSinCos);
}
void RadSinCosReference(benchmark::State& state) { SinCosRun(state, Angles(), LibrarySinCos); }

void FastSinCosRoutine(benchmark::State& state) {
    state.counters["largest_error"] = LargestSinCosError(Angles(), FastSinCos, LibrarySinCos);
    SinCosRun(state, Angles(), FastSinCos);
}
void FastSinCosReference(benchmark::State& state) { SinCosRun(state, Angles(), LibrarySinCos); }

void DegSinCosRoutine(benchmark::State& state) {
    state.counters["largest_error"] = LargestSinCosError(Degrees(), DegSinCos, LibraryDegSinCos);
    SinCosRun(state, Degrees(), DegSinCos);
}
void DegSinCosReference(benchmark::State& state) { SinCosRun(state, Degrees(), LibraryDegSinCos); }

template <class Function>
void ArcCosRun(benchmark::State& state, Function f) {
    const std::vector<double>& cosines = Cosines();
    for (auto _ : state) {
        double sum = 0;
        for (double x : cosines) sum += f(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(cosines.size()));
}

void FastACosRoutine(benchmark::State& state) {
    double largest = 0;
    // A separate pass over the inputs, since ArcCosRun only adds up results and has nothing to
    // compare them with.
    for (double x : Cosines()) largest = std::max(largest, std::fabs(FastACos(x) - std::acos(x)));
    state.counters["largest_error"] = largest;
    ArcCosRun(state, FastACos);
}
void FastACosReference(benchmark::State& state) {
    // std::acos is overloaded, so it cannot be passed as a template argument by name; the lambda
    // picks the double version.
    ArcCosRun(state, [](double x) { return std::acos(x); });
}

// Two segments as x, z pairs: c[0] to c[3] hold the ends of the first, c[4] to c[7] those of the
// second.
struct CSegmentPair {
    int32_t c[8];
};

// Segments of a room's range, short enough that about a fifth of the pairs cross.
const std::vector<CSegmentPair>& SegmentPairs() {
    static const std::vector<CSegmentPair> pairs = [] {
        std::mt19937_64 rng(6120);
        std::uniform_int_distribution<int32_t> centre(-90000, 90000), offset(-5000, 5000);
        std::vector<CSegmentPair> v(kInputs / 4);
        for (CSegmentPair& p : v) {
            // Both segments of a pair scatter their ends around one shared centre, by up to 5000
            // each way. With separate centres in a range of 180000 they would hardly ever meet.
            int32_t cx = centre(rng), cz = centre(rng);
            for (int i = 0; i < 8; i += 2) {
                p.c[i] = cx + offset(rng);
                p.c[i + 1] = cz + offset(rng);
            }
        }
        return v;
    }();
    return pairs;
}

// The parametric crossing in doubles, rounded to the nearest integer.
int32_t IntersectSegmentsDouble(const int32_t* c, int32_t* pX, int32_t* pZ) {
    // Converting before subtracting avoids integer overflow. With the inputs used here differences
    // stay within 10000 and products within 100 million, which doubles hold exactly, so the test
    // of d against zero is exact.
    double x1 = c[0], z1 = c[1], dx1 = double(c[2]) - x1, dz1 = double(c[3]) - z1;
    double x3 = c[4], z3 = c[5], dx2 = double(c[6]) - x3, dz2 = double(c[7]) - z3;
    double d = dx1 * dz2 - dz1 * dx2;
    // Zero also for segments on the same line, so overlapping ones are reported as parallel too.
    if (d == 0) return kSegmentsParallel;
    // t and u are the positions of the crossing along the first and second segment, from 0 to 1.
    // For (0,0)-(10,10) and (0,10)-(10,0), d is -200 and t and u are both -100 / -200 = 0.5,
    // giving the point (5,5).
    double t = ((x3 - x1) * dz2 - (z3 - z1) * dx2) / d;
    double u = ((x3 - x1) * dz1 - (z3 - z1) * dx1) / d;
    // The limits themselves pass, so segments that only touch at an end count as crossing. When
    // this returns, the output point is left unwritten.
    if (t < 0 || t > 1 || u < 0 || u > 1) return kSegmentsApart;
    *pX = int32_t(std::lround(x1 + t * dx1));
    *pZ = int32_t(std::lround(z1 + t * dz1));
    return kSegmentsCross;
}

template <class Crossing>
void SegmentRun(benchmark::State& state, Crossing crossing) {
    const std::vector<CSegmentPair>& pairs = SegmentPairs();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const CSegmentPair& p : pairs) {
            int32_t x = 0, z = 0;
            sum += crossing(p.c, &x, &z) + x + z;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(pairs.size()));
}

void IntersectSegmentsRoutine(benchmark::State& state) {
    int64_t nCrossing = 0, nDiffering = 0;
    for (const CSegmentPair& p : SegmentPairs()) {
        const int32_t* c = p.c;
        // Zeroed because the double version writes no point unless the segments cross; the
        // comparison below would otherwise read indeterminate values.
        int32_t x1 = 0, z1 = 0, x2 = 0, z2 = 0;
        int32_t r1 = IntersectSegments(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], &x1, &z1);
        int32_t r2 = IntersectSegmentsDouble(c, &x2, &z2);
        nCrossing += r1 == kSegmentsCross;
        // Counts a pair once if the verdict or either coordinate differs, so a crossing point
        // rounded differently by one unit is included.
        nDiffering += r1 != r2 || x1 != x2 || z1 != z2;
    }
    state.counters["crossing"] = double(nCrossing);
    state.counters["differing"] = double(nDiffering);
    // Spreads the array into the eight separate arguments, so that SegmentRun can call both
    // versions alike.
    SegmentRun(state, [](const int32_t* c, int32_t* pX, int32_t* pZ) {
        return IntersectSegments(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], pX, pZ);
    });
}
void IntersectSegmentsReference(benchmark::State& state) {
    SegmentRun(state, IntersectSegmentsDouble);
}

// Each routine is registered directly before its reference, so by default the two run one after
// the other.
BENCHMARK(RadSinCosRoutine);
BENCHMARK(RadSinCosReference);
BENCHMARK(FastSinCosRoutine);
BENCHMARK(FastSinCosReference);
BENCHMARK(DegSinCosRoutine);
BENCHMARK(DegSinCosReference);
BENCHMARK(FastACosRoutine);
BENCHMARK(FastACosReference);
BENCHMARK(IntersectSegmentsRoutine);
BENCHMARK(IntersectSegmentsReference);

}  // namespace
