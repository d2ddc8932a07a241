// The room's region search and barrier search against plain loops on the same synthetic room
// in the same run: FindRegion against a double-precision winding test behind each region's
// bounds, FindBlockingSegment against a float parametric segment crossing. Each pair also
// reports how many of the first inputs the two answer differently ("differ"); points on an
// outline and crossings at a barrier's end may fall either way.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "rooms/Room.h"

namespace {

// One static room of 256 regions and 2,000 barriers serves both pairs, together with about a
// million random points and as many moves. Batches times a search over these inputs, and the two
// sides of a pair walk the same list from its start. Differ then runs both searches outside the
// timed loop and counts unequal answers. Both barrier searches receive the starting region stored
// in the move, so a difference between them does not come from locating the start.
constexpr int kGrid = 16;  // 256 regions
constexpr float kCell = 1000.0f;
constexpr int kBarriers = 2000;
constexpr size_t kInputs = 1 << 20;
// Differ indexes the inputs up to this count without a check, so it must not exceed kInputs.
constexpr size_t kCompared = 10000;

struct CMove {
    CVector from;
    CVector to;
    int32_t nRegion;
};

// A grid of convex regions of 8 to 64 corners, each seeing its neighbours, and barriers of
// both kinds scattered over it; the room is the current room, whose visibility sets the
// barrier test reads.
struct CSyntheticRoom {
    CSyntheticRoom() {
        // The fixed seed repeats the same room and inputs with a given standard library. The draws
        // form one sequence, so an extra one shifts everything generated after it.
        std::mt19937 rng(7105);
        std::uniform_int_distribution<int> corners(8, 64);
        for (int gz = 0; gz < kGrid; ++gz) {
            for (int gx = 0; gx < kGrid; ++gx) {
                int n = corners(rng);
                CRegion region;
                float cx = (float(gx) + 0.5f) * kCell, cz = (float(gz) + 0.5f) * kCell;
                for (int i = 0; i < n; ++i) {
                    double a = 2 * std::numbers::pi * i / n;
                    region.m_pnVertex.push_back(int32_t(room.m_pVertices.size()));
                    // A radius of 490 in a cell of 1,000 keeps neighbours at least 20 units apart,
                    // so no two regions overlap. Roughly a quarter of the grid or more lies in no
                    // region, which makes the searches meet misses as well.
                    room.m_pVertices.push_back(CVector{cx + 0.49f * kCell * float(std::cos(a)),
                                                       0.0f,
                                                       cz + 0.49f * kCell * float(std::sin(a))});
                }
                for (int dz = -1; dz <= 1; ++dz)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int x = gx + dx, z = gz + dz;
                        // The number z × 16 + x matches the order in which regions are appended. A
                        // region also sees itself, so an inner one has 9 entries and a corner one
                        // 4.
                        if (x >= 0 && x < kGrid && z >= 0 && z < kGrid) region.SetSees(z * kGrid + x);
                    }
                room.m_pRegions.push_back(std::move(region));
            }
        }
        // Runs after the loops because it is given the vertex list, which is complete only now.
        for (CRegion& region : room.m_pRegions) region.Prepare(room.m_pVertices);
        room.m_nRegions = int32_t(room.m_pRegions.size());

        std::uniform_real_distribution<float> coord(0.0f, kGrid * kCell);
        std::uniform_real_distribution<float> offset(-250.0f, 250.0f);
        std::uniform_int_distribution<int32_t> regionOf(0, kGrid * kGrid - 1);
        for (int i = 0; i < kBarriers; ++i) {
            RoomBarrier barrier;
            barrier.m_nKind = i % 5 == 0 ? RoomBarrier::kRegionTrigger : RoomBarrier::kBarrier;
            // Multiples of 50 are also multiples of 5, so the 40 barriers that name all regions
            // are all triggers. The other region numbers are random and unrelated to where the
            // barrier lies.
            barrier.m_anRegion[0] = i % 50 == 0 ? RoomBarrier::kAllRegions : regionOf(rng);
            if (i % 3 == 0) barrier.m_anRegion[1] = regionOf(rng);
            float x = coord(rng), z = coord(rng);
            barrier.m_nX1 = int32_t(x);
            barrier.m_nZ1 = int32_t(z);
            // Ends are cut to whole units and may lie up to 250 outside the grid.
            barrier.m_nX2 = int32_t(x + offset(rng));
            barrier.m_nZ2 = int32_t(z + offset(rng));
            room.m_pBarriers.push_back(barrier);
        }
        room.m_nBarriers = int32_t(room.m_pBarriers.size());

        points.resize(kInputs);
        moves.resize(kInputs);
        std::uniform_real_distribution<float> step(-400.0f, 400.0f);
        for (size_t i = 0; i < kInputs; ++i) {
            points[i] = CVector{coord(rng), 0.0f, coord(rng)};
            CVector from{coord(rng), 0.0f, coord(rng)};
            moves[i] = {from, CVector{from.x + step(rng), 0.0f, from.z + step(rng)}, -1};
        }
        g_pCurrentRoom = &room;
        // Looking up the start here keeps its cost out of the barrier timings.
        for (CMove& move : moves) move.nRegion = room.FindRegion(move.from, -1);
    }

    CRoom room;
    std::vector<CVector> points;
    std::vector<CMove> moves;
};

CSyntheticRoom& Room() {
    static CSyntheticRoom room;
    // Set on each call, so the room is current again even if other code has changed the pointer
    // since.
    g_pCurrentRoom = &room.room;
    return room;
}

// The region holding the point by the winding rule in doubles, each outline tried only when the
// point lies within its bounds.
int32_t WindingRegion(const CRoom& room, const CVector& p) {
    for (size_t r = 0; r < room.m_pRegions.size(); ++r) {
        const CRegion& region = room.m_pRegions[r];
        if (p.x < region.m_fMinX || p.x > region.m_fMaxX || p.z < region.m_fMinZ ||
            p.z > region.m_fMaxZ)
            continue;
        int nWinding = 0;
        size_t n = region.m_pnVertex.size();
        for (size_t i = 0; i < n; ++i) {
            const CVector& a = room.m_pVertices[size_t(region.m_pnVertex[i])];
            const CVector& b = room.m_pVertices[size_t(region.m_pnVertex[(i + 1) % n])];
            double side = (double(b.x) - a.x) * (double(p.z) - a.z) -
                          (double(p.x) - a.x) * (double(b.z) - a.z);
            // An edge spans p when one end is at or below p.z and the other above it, so a corner
            // level with p is not counted twice. For p (5, 5) in a square from 0 to 10, the edge
            // from (10, 0) to (10, 10) has side 50 and adds 1; the edge back from (0, 10) to (0,
            // 0) also has side 50 but runs down and adds nothing. The winding is 1: inside.
            if (a.z <= p.z) {
                if (b.z > p.z && side > 0) ++nWinding;
            } else if (b.z <= p.z && side < 0) {
                --nWinding;
            }
        }
        // Either direction of the outline counts as inside, and the lowest region index wins.
        if (nWinding != 0) return int32_t(r);
    }
    return -1;
}

// The nearest crossing by the parametric form in floats, with the room's region rule.
int32_t FloatBlockingSegment(const CRoom& room, const CMove& move) {
    int32_t nBest = -1;
    float fBest = std::numeric_limits<float>::max();
    float rx = move.to.x - move.from.x, rz = move.to.z - move.from.z;
    for (size_t i = 0; i < room.m_pBarriers.size(); ++i) {
        const RoomBarrier& b = room.m_pBarriers[i];
        if (!BarrierAppliesToRegion(b, move.nRegion)) continue;
        float sx = float(b.m_nX2 - b.m_nX1), sz = float(b.m_nZ2 - b.m_nZ1);
        float denom = rx * sz - rz * sx;
        // Parallel segments are skipped, which includes overlapping ones on one line and any of
        // zero length.
        if (denom == 0.0f) continue;
        float qx = float(b.m_nX1) - move.from.x, qz = float(b.m_nZ1) - move.from.z;
        // t is the position along the move and u along the barrier. A move from (0, 0) to (10, 0)
        // against a barrier from (5, -5) to (5, 5) has denom 100 and gives 0.5 for both.
        float t = (qx * sz - qz * sx) / denom;
        float u = (qx * rz - qz * rx) / denom;
        if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) continue;
        // On equal distance the barrier with the lower index stays.
        if (t >= fBest) continue;
        fBest = t;
        nBest = int32_t(i);
    }
    return nBest;
}

// Runs a batch of inputs per iteration, cycling through the million.
template <class T, class Answer>
void Batches(benchmark::State& state, const std::vector<T>& inputs, size_t nBatch, Answer answer) {
    // Lives outside the timed loop, so each iteration goes on where the last one stopped; 256
    // batches of 4,096 points make one full pass.
    size_t at = 0;
    for (auto _ : state) {
        int64_t sum = 0;
        for (size_t i = 0; i < nBatch; ++i) {
            sum += answer(inputs[at]);
            if (++at == inputs.size()) at = 0;
        }
        // Using the sum keeps the compiler from discarding the searches.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(nBatch));
}

template <class T, class A, class B>
double Differ(const std::vector<T>& inputs, A a, B b) {
    int n = 0;
    for (size_t i = 0; i < kCompared; ++i) n += a(inputs[i]) != b(inputs[i]);
    return double(n);
}

constexpr size_t kPointBatch = 4096;
// Smaller than the point batch, yet the reference still goes through 64 × 2,000 = 128,000 barriers
// per iteration.
constexpr size_t kMoveBatch = 64;

// These four functions serve Differ and call Room() for each input. The timed loops use lambdas on
// a reference taken once, which keeps that call out of the measurement.
int32_t RoutineRegion(const CVector& p) { return Room().room.FindRegion(p, -1); }
int32_t ReferenceRegion(const CVector& p) { return WindingRegion(Room().room, p); }
int32_t RoutineBlocking(const CMove& m) {
    return Room().room.FindBlockingSegment(m.from, m.to, m.nRegion, 0, -1);
}
int32_t ReferenceBlocking(const CMove& m) { return FloatBlockingSegment(Room().room, m); }

void FindRegionRoutine(benchmark::State& state) {
    CSyntheticRoom& room = Room();
    Batches(state, room.points, kPointBatch,
            [&](const CVector& p) { return room.room.FindRegion(p, -1); });
    // Computed once the loop has ended, so it costs no measured time; only the routine of each
    // pair reports it.
    state.counters["differ"] = Differ(room.points, RoutineRegion, ReferenceRegion);
}

void FindRegionReference(benchmark::State& state) {
    CSyntheticRoom& room = Room();
    Batches(state, room.points, kPointBatch,
            [&](const CVector& p) { return WindingRegion(room.room, p); });
}

void FindBlockingSegmentRoutine(benchmark::State& state) {
    CSyntheticRoom& room = Room();
    Batches(state, room.moves, kMoveBatch, [&](const CMove& m) {
        return room.room.FindBlockingSegment(m.from, m.to, m.nRegion, 0, -1);
    });
    state.counters["differ"] = Differ(room.moves, RoutineBlocking, ReferenceBlocking);
}

void FindBlockingSegmentReference(benchmark::State& state) {
    CSyntheticRoom& room = Room();
    Batches(state, room.moves, kMoveBatch,
            [&](const CMove& m) { return FloatBlockingSegment(room.room, m); });
}

BENCHMARK(FindRegionRoutine);
BENCHMARK(FindRegionReference);
BENCHMARK(FindBlockingSegmentRoutine);
BENCHMARK(FindBlockingSegmentReference);

}  // namespace
