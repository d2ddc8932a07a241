// The instance update of a full room: 96 actors (64 puppets, 32 servants) of 24 joints, all
// walking with an 8-posture Walk set and relaxing after each arrival before walking on; one
// update each per tick. Time per iteration is one tick of all 96 (budget under 1 ms); items are
// actor updates. The reference is the plain glm pose update of the same joints (exact slerps,
// mat3 products and corner transforms), as the pose benchmark writes it.
#include <benchmark/benchmark.h>

#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <vector>

#include "actors/world/testing/PoseFixture.h"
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

struct CRefJoint {
    glm::mat3 start, r, w;
    glm::quat target;
    glm::vec3 from, t;
    int32_t nSibling = -1, nChild = -1;
    std::array<glm::vec3, 8> local, corners;
};

glm::mat3 ToGlm(const CMatrix& m) {
    glm::mat3 g;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) g[col][row] = m.m[row * 3 + col];
    return g;
}

struct CRefActor {
    std::vector<CRefJoint> joints;
    int32_t nRoot = 0;
    void Update(int32_t nJoint, const glm::mat3& pr, const glm::vec3& pt) {
        for (int32_t a = nJoint; a >= 0; a = joints[size_t(a)].nSibling) {
            CRefJoint& j = joints[size_t(a)];
            j.r = glm::mat3_cast(glm::slerp(glm::quat_cast(j.r), j.target, 0.384f));
            j.w = pr * j.r;
            j.t = pt + pr * j.from;
            for (size_t k = 0; k < 8; ++k) j.corners[k] = j.w * j.local[k] + j.t;
            if (j.nChild >= 0) Update(j.nChild, j.w, j.t);
        }
    }
};

std::vector<CRefActor>& RefActors() {
    static std::vector<CRefActor> all = [] {
        SymbolsInit();
        std::shared_ptr<CTemplate> pTemplate = actorworldtest::PoseTemplate(kJoints);
        const auto& parts = pTemplate->Arrays().parts;
        const auto& links = pTemplate->m_links;
        CActor shape;
        shape.SetTemplate(1, pTemplate);
        std::vector<CRefActor> v(kActors);
        for (CRefActor& a : v) {
            a.nRoot = links[0].nFirstChild;
            a.joints.resize(kJoints);
            for (size_t j = 0; j < kJoints; ++j) {
                CRefJoint& r = a.joints[j];
                CMatrix m;
                shape.JointRotation(int32_t(j), {10, 0, 0}, m);
                r.start = ToGlm(m);
                shape.JointRotation(int32_t(j), {int32_t(j * 3 % 40), 5, 0}, m);
                r.target = glm::quat_cast(ToGlm(m));
                r.from = {parts[j].from[0], parts[j].from[1], parts[j].from[2]};
                r.nSibling = links[j + 1].nNextSibling;
                r.nChild = links[j + 1].nFirstChild;
                const auto& d = parts[j].size;
                const auto& o = parts[j].centre;
                for (size_t k = 0; k < 8; ++k) {
                    const auto& use = CBox::kCorners[k];
                    r.local[k] = {use[0] ? d[0] - o[0] : -o[0], use[1] ? d[1] - o[1] : -o[1],
                                  use[2] ? d[2] - o[2] : -o[2]};
                }
            }
        }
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
            a.Update(a.nRoot, identity, glm::vec3(0.0f));
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors));
}

}  // namespace

BENCHMARK(WalkTickRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(WalkTickReference)->Unit(benchmark::kMillisecond);
