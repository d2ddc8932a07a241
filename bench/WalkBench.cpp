// The instance update of a full room: 96 actors (64 puppets, 32 servants) of 24 joints, all
// walking with an 8-posture Walk set and relaxing after each arrival before walking on; one
// update each per tick. Time per iteration is one tick of all 96 (budget under 1 ms); items are
// actor updates. The reference is the plain glm pose update of the same joints (exact slerps,
// mat3 products and corner transforms), as the pose benchmark writes it.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "actors/world/testing/PoseFixture.h"
#include "bench/GlmPoseReference.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr size_t kActors = 96;
constexpr size_t kServants = 32;
constexpr size_t kJoints = 24;
constexpr uint32_t kPostures = 8;
constexpr uint32_t kTickMs = 40;

CPostureSet WalkSet() {
    CPostureSet set;
    set.m_fDistance = 6.0f;
    set.m_nPostures = kPostures;
    set.m_nJoints = kJoints;
    for (uint32_t p = 0; p < kPostures; ++p) {
        std::vector<CPostureSetEntry> entries;
        for (int32_t j = 1; j < int32_t(kJoints); ++j)
            entries.push_back({j, int32_t((p * 7 + uint32_t(j) * 3) % 40), int32_t(p * 5 % 20), 0});
        set.m_postures.push_back(std::move(entries));
    }
    return set;
}

struct CWalkers {
    std::vector<std::unique_ptr<CActor>> actors;
    std::vector<uint32_t> rest;  // ticks left to relax before the next walk
};

CWalkers& Walkers() {
    static CWalkers all = [] {
        SymbolsInit();
        SetFrameClock(1000);
        CWalkers w;
        const CPostureSet set = WalkSet();
        for (size_t i = 0; i < kActors; ++i) {
            std::unique_ptr<CActor> pActor = actorworldtest::PosedActor(kJoints);
            pActor->m_bServant = i >= kActors - kServants ? 1 : 0;
            pActor->m_aSets[kSetWalk] = set;
            pActor->m_vPos = {float(i % 12) * 100.0f, 0.0f, float(i / 12) * 100.0f};
            pActor->m_dwLastUpdate = 1000;
            w.actors.push_back(std::move(pActor));
            w.rest.push_back(0);
        }
        return w;
    }();
    return all;
}

void WalkTickRoutine(benchmark::State& state) {
    CWalkers& all = Walkers();
    for (auto _ : state) {
        SetFrameClock(FrameClock() + kTickMs);
        for (size_t i = 0; i < kActors; ++i) {
            CActor& a = *all.actors[i];
            if (a.m_vTarget.x == kNoTarget && all.rest[i]-- == 0) {
                // Walk on 60 cm, alternately ahead and back.
                const float dz = (FrameClock() / kTickMs) % 2 ? 60.0f : -60.0f;
                a.StartWalkTo({a.m_vPos.x, a.m_vPos.y, a.m_vPos.z + dz}, a.m_fRotY, 0, false);
                all.rest[i] = 6;
            }
            a.Tick();
        }
        benchmark::DoNotOptimize(all.actors.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors));
    state.counters["us_per_actor"] = benchmark::Counter(
        double(state.iterations() * kActors),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// ---- the plain glm pose update of the same joints ----

using benchref::CRefActor;
using benchref::CRefJoint;

std::vector<CRefActor>& RefActors() {
    static std::vector<CRefActor> all = [] {
        SymbolsInit();
        std::vector<CRefActor> v = benchref::MakeRefActors(
            kActors, kJoints, [](size_t) { return CAngles{10, 0, 0}; },
            [](size_t j) { return CAngles{int32_t(j * 3 % 40), 5, 0}; });
        for (CRefActor& a : v)
            for (CRefJoint& j : a.joints) j.nState = 9;
        return v;
    }();
    return all;
}

void WalkTickReference(benchmark::State& state) {
    std::vector<CRefActor>& all = RefActors();
    const glm::mat3 identity(1.0f);
    for (auto _ : state) {
        for (CRefActor& a : all) {
            for (CRefJoint& j : a.joints) j.r = j.start;
            a.Update(a.nRoot, identity, glm::vec3(0.0f), false, 0.384f);
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors));
}

}  // namespace

BENCHMARK(WalkTickRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkTickReference)->Unit(benchmark::kMillisecond);
