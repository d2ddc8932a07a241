// The per-frame part update of a full room in the software renderer: 64 actors of 20 parts of
// 300 vertices, half of the parts morphed by 8 targets and half skinned over 2 bones, every part
// changed, one update each per tick without the instance's own tick (the skeleton has its own
// benchmarks). Time per iteration is one tick of all 64 (budget under 2 ms on one core); items
// are vertices. The reference is the same vertex work written plainly with glm as one batch:
// the morph sums, the bone blend with mat4 products and the transform into face corners.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "actors/world/testing/PartsFixture.h"
#include "base/ports/ShellPort.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr size_t kActors = 64;
constexpr size_t kParts = 20;
constexpr size_t kMorphParts = kParts / 2;
constexpr uint16_t kTargets = 8;
constexpr size_t kCols = 15, kRows = 20;  // 300 vertices
constexpr size_t kVerts = kCols * kRows;

class CMorphingShell : public CNullShellPort {
public:
    uint32_t FeatureFlags() override { return kFeatureMorphing; }
};

// A curved sheet of 15 x 20 vertices in quads, and per target a smooth bulge.
actorworldtest::CPartMesh SheetMesh(size_t nPart, bool bMorph) {
    actorworldtest::CPartMesh mesh;
    for (size_t r = 0; r < kRows; ++r)
        for (size_t c = 0; c < kCols; ++c)
            mesh.verts.push_back({float(c), float(r), float((c * c + r + nPart) % 7) * 0.25f});
    for (size_t r = 0; r + 1 < kRows; ++r)
        for (size_t c = 0; c + 1 < kCols; ++c) {
            const int32_t a = int32_t(r * kCols + c);
            mesh.polys.push_back({a, a + 1, a + 1 + int32_t(kCols), a + int32_t(kCols)});
        }
    for (size_t k = 0; bMorph && k < kTargets; ++k)
        for (size_t v = 0; v < kVerts; ++v)
            mesh.morphs.push_back(
                {0.01f * float(k), 0.02f * float(v % 5), 0.03f * float(k + v % 3)});
    return mesh;
}

// The second bone of part i: its parent in the fixture's tree (part 0 takes part 1).
size_t OtherBone(size_t i) { return i == 0 ? 1 : (i - 1) / 2; }

float BoneWeight(size_t v) { return float(v % 10) / 10.0f; }

struct CRoom {
    std::vector<std::unique_ptr<CActor>> actors;
};

CRoom& Room() {
    static CRoom room = [] {
        SymbolsInit();
        InstallShellPort(std::make_shared<CMorphingShell>());
        SceneInit();
        CRoom r;
        for (size_t n = 0; n < kActors; ++n) {
            auto pActor = std::make_unique<CActor>();
            pActor->SetTemplate(Symbols.Add("Sized"),
                                actorworldtest::SizedTemplate(kParts, kTargets, kMorphParts));
            pActor->m_vPos = {float(n % 8) * 100.0f, 0.0f, float(n / 8) * 100.0f};
            pActor->UpdatePartCorners();
            actorworldtest::GivePartRecords(*pActor);
            const auto& parts = pActor->Template()->Arrays().parts;
            for (size_t i = 0; i < kParts; ++i) {
                ActorGD& gd = actorworldtest::GivePartMesh(
                    *pActor, int32_t(i), SheetMesh(i, i < kMorphParts), TheScene());
                if (i < kMorphParts) continue;
                std::vector<float> weights(2 * kVerts);
                for (size_t v = 0; v < kVerts; ++v) {
                    weights[v] = 1.0f - BoneWeight(v);
                    weights[kVerts + v] = BoneWeight(v);
                }
                actorworldtest::GiveBones(gd, {parts[i].nName, parts[OtherBone(i)].nName}, weights);
            }
            for (float& w : pActor->m_pfMuscle) w = 0.3f;
            pActor->m_bBuilding = 0;
            r.actors.push_back(std::move(pActor));
        }
        return r;
    }();
    return room;
}

void PartUpdateRoutine(benchmark::State& state) {
    CRoom& room = Room();
    for (auto _ : state) {
        for (auto& pActor : room.actors) {
            std::fill(pActor->m_pbPartMoved.begin(), pActor->m_pbPartMoved.end(), 1);
            std::fill(pActor->m_pbPartChanged.begin(), pActor->m_pbPartChanged.end(), 1);
            pActor->UpdateParts(false, false);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors * kParts * kVerts));
}

// ---- the glm reference ----

glm::mat4 ToGlm(const CMatrix& m) {
    glm::mat4 g(1.0f);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) g[col][row] = m.m[row * 3 + col];
        g[3][row] = m.m[9 + row];
    }
    return g;
}

struct CRefPart {
    std::vector<glm::vec3> base, deltas, work;
    std::vector<float> weights;  // targets, or the two bones' blocks
    std::vector<std::array<int32_t, 4>> polys;
    std::vector<std::array<glm::vec3, 4>> corners;
    glm::mat4 m{1.0f}, bone{1.0f};
    bool bMorph = false;
};

std::vector<CRefPart>& RefParts() {
    static std::vector<CRefPart> parts = [] {
        std::vector<CRefPart> all;
        CRoom& room = Room();
        for (auto& pActor : room.actors)
            for (size_t i = 0; i < kParts; ++i) {
                const ActorGD& gd = pActor->PartGraphics()[i];
                CRefPart p;
                const actorworldtest::CPartMesh mesh = SheetMesh(i, i < kMorphParts);
                for (const CVector& v : mesh.verts) p.base.push_back({v.x, v.y, v.z});
                for (const CVector& v : mesh.morphs) p.deltas.push_back({v.x, v.y, v.z});
                p.polys = mesh.polys;
                p.corners.resize(mesh.polys.size());
                p.work.resize(kVerts);
                p.m = ToGlm(pActor->m_pPartMatrix[i]);
                p.bMorph = i < kMorphParts;
                if (p.bMorph) {
                    p.weights.assign(kTargets, 0.3f);
                } else {
                    p.weights.assign(gd.m_pBoneWeights.get(), gd.m_pBoneWeights.get() + 2 * kVerts);
                    // inverse(M) · S · inverse(R) · Rest with both rests the identity.
                    p.bone = glm::inverse(p.m) * ToGlm(pActor->m_pPartMatrix[OtherBone(i)]);
                }
                all.push_back(std::move(p));
            }
        return all;
    }();
    return parts;
}

void ReferenceTick(std::vector<CRefPart>& parts) {
    for (CRefPart& p : parts) {
        if (p.bMorph) {
            p.work = p.base;
            for (size_t k = 0; k < kTargets; ++k)
                for (size_t v = 0; v < kVerts; ++v)
                    p.work[v] += p.weights[k] * p.deltas[k * kVerts + v];
        } else {
            for (size_t v = 0; v < kVerts; ++v) {
                const float w0 = p.weights[v], w1 = p.weights[kVerts + v];
                p.work[v] = (1.0f - w0 - w1) * p.base[v] + w0 * p.base[v] +
                            w1 * glm::vec3(p.bone * glm::vec4(p.base[v], 1.0f));
            }
        }
        for (glm::vec3& v : p.work) v = glm::vec3(p.m * glm::vec4(v, 1.0f));
        for (size_t f = 0; f < p.polys.size(); ++f)
            for (size_t k = 0; k < 4; ++k) p.corners[f][k] = p.work[size_t(p.polys[f][k])];
    }
}

// Both sides did the same work: the first actor's chunks hold the reference's corners.
bool SameCorners(std::vector<CRefPart>& parts) {
    CActor& actor = *Room().actors.front();
    std::fill(actor.m_pbPartMoved.begin(), actor.m_pbPartMoved.end(), 1);
    std::fill(actor.m_pbPartChanged.begin(), actor.m_pbPartChanged.end(), 1);
    actor.UpdateParts(false, false);
    ReferenceTick(parts);
    for (size_t i = 0; i < kParts; ++i) {
        const FPolyChunk& chunk = *TheScene()->Chunk(actor.PartGraphics()[i].m_nChunk);
        for (size_t f = 0; f < parts[i].corners.size(); ++f)
            for (size_t k = 0; k < 4; ++k)
                for (int a = 0; a < 3; ++a)
                    if (std::fabs(chunk.Face(int32_t(f)).afPoints[k][a] -
                                  parts[i].corners[f][k][a]) > 1e-3f)
                        return false;
    }
    return true;
}

void PartUpdateReference(benchmark::State& state) {
    std::vector<CRefPart>& parts = RefParts();
    if (!SameCorners(parts)) {
        state.SkipWithError("the reference writes other corners");
        return;
    }
    for (auto _ : state) {
        ReferenceTick(parts);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kActors * kParts * kVerts));
}

}  // namespace

BENCHMARK(PartUpdateRoutine)->Unit(benchmark::kMillisecond);
BENCHMARK(PartUpdateReference)->Unit(benchmark::kMillisecond);
