// The skeleton pose update of a full room of actors: 96 actors of 24 joints with every joint
// turning gradually (state 9) and its corners recomputed, and the update in which nothing
// changed (the fixed cost of the walk over the joints). The reference is the same update
// written plainly with glm: exact quaternion slerps, mat3 products and corner transforms.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "actors/world/testing/PoseFixture.h"
#include "bench/GlmPoseReference.h"
#include "geometry/Quaternion.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr size_t kActors = 96;
constexpr size_t kJoints = 24;
constexpr float kLerp = 0.6f;

// Start and target angles of joint j: both away from the identity, 40 to 80 degrees apart.
CAngles StartAngles(size_t j) { return {int32_t(10 + j * 7 % 50), int32_t(j * 11 % 40), 0}; }
CAngles TargetAngles(size_t j) { return {int32_t(90 + j * 5 % 60), 0, int32_t(20 + j % 30)}; }

struct CActors {
    std::vector<std::unique_ptr<CActor>> actors;
    std::vector<std::vector<CRot3>> starts;  // per actor, per joint: R before the update
};

CActors& Actors() {
    static CActors all = [] {
        SymbolsInit();
        CActors a;
        for (size_t i = 0; i < kActors; ++i) {
            std::unique_ptr<CActor> pActor = actorworldtest::PosedActor(kJoints);
            pActor->m_fLerp = kLerp;
            std::vector<CRot3> starts(kJoints);
            for (size_t j = 0; j < kJoints; ++j) {
                CMatrix m;
                pActor->JointRotation(int32_t(j), StartAngles(j), m);
                std::copy(m.m, m.m + 9, starts[j].begin());
                const CAngles t = TargetAngles(j);
                pActor->SetJointAnglesLerp(int32_t(j), t[0], t[1], t[2]);
            }
            a.actors.push_back(std::move(pActor));
            a.starts.push_back(std::move(starts));
        }
        return a;
    }();
    return all;
}

void LerpUpdateRoutine(benchmark::State& state) {
    CActors& all = Actors();
    for (auto _ : state) {
        for (size_t i = 0; i < kActors; ++i) {
            CActor& a = *all.actors[i];
            a.m_pJointRot = all.starts[i];
            for (CJointTarget& t : a.m_pTarget) t.m_nState = kTargetTurn;
            a.UpdateChangedParts();
        }
        benchmark::DoNotOptimize(all.actors.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors * kJoints));
}

void StillUpdateRoutine(benchmark::State& state) {
    CActors& all = Actors();
    for (auto& pActor : all.actors) {
        for (CJointTarget& t : pActor->m_pTarget) t.m_nState = 0;
        pActor->m_nStandState = 0;
    }
    for (auto _ : state) {
        for (auto& pActor : all.actors) pActor->UpdateChangedParts();
        benchmark::DoNotOptimize(all.actors.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors * kJoints));
}

// ---- the plain glm update ----

using benchref::CRefActor;
using benchref::CRefJoint;

std::vector<CRefActor>& RefActors() {
    static std::vector<CRefActor> all = [] {
        SymbolsInit();
        return benchref::MakeRefActors(kActors, kJoints, StartAngles, TargetAngles);
    }();
    return all;
}

void LerpUpdateReference(benchmark::State& state) {
    std::vector<CRefActor>& all = RefActors();
    const glm::mat3 identity(1.0f);
    for (auto _ : state) {
        for (CRefActor& a : all) {
            for (CRefJoint& j : a.joints) {
                j.r = j.start;
                j.nState = 9;
            }
            a.Update(a.nRoot, identity, glm::vec3(0.0f), false, kLerp);
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors * kJoints));
}

void StillUpdateReference(benchmark::State& state) {
    std::vector<CRefActor>& all = RefActors();
    for (CRefActor& a : all)
        for (CRefJoint& j : a.joints) j.nState = 0;
    const glm::mat3 identity(1.0f);
    for (auto _ : state) {
        for (CRefActor& a : all) a.Update(a.nRoot, identity, glm::vec3(0.0f), false, kLerp);
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors * kJoints));
}

}  // namespace

BENCHMARK(LerpUpdateRoutine);
BENCHMARK(LerpUpdateReference);
BENCHMARK(StillUpdateRoutine);
BENCHMARK(StillUpdateReference);
