// The per-frame part update of the software renderer: each changed part's vertices, morphed by
// its muscle values or blended over its bones, transformed into the part's scene chunk, and the
// blob shadow under it. The vertex work runs without the instance lock on the calling thread.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/model/PartMesh.h"
#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"

namespace {

// Morph targets weighted less than this are skipped.
constexpr float kMorphMinWeight = 0.001f;
constexpr int32_t kShadowColour = 31;
constexpr int32_t kShadowTransparency = 50;

// All three axes tested without early exits: almost every face is a quad, whose corners differ
// on an axis that varies from face to face.
inline bool SameCorner(const CVector& c, const CVector& d) {
    return (std::fabs(c.x - d.x) < kPartMeshTolerance) &
           (std::fabs(c.y - d.y) < kPartMeshTolerance) &
           (std::fabs(c.z - d.z) < kPartMeshTolerance);
}

inline void PutCorner(ScenePolygon& face, int k, const CVector& v) {
    face.afPoints[k][0] = v.x;
    face.afPoints[k][1] = v.y;
    face.afPoints[k][2] = v.z;
}

void MarkClientDirty(CScene& scene, int32_t nClient) {
    if (SceneClient* pClient = scene.Client(nClient)) pClient->dirty = 1;
}

void MarkChunkDirty(CScene& scene, int32_t nChunk) {
    if (const FPolyChunk* pChunk = scene.Chunk(nChunk)) MarkClientDirty(scene, pChunk->Client());
}

// The first lines of a part's arrays, asked for while the part before it is worked: each part's
// data lies apart from the others', where the processor would not guess it.
void PrefetchPart(const CScene* pScene, const ActorGD& gd) {
    const size_t nVerts = size_t(std::max(gd.m_nVerts, 0));
    const size_t nPolys = size_t(std::max(gd.m_nPolys, 0));
    const struct {
        const void* p;
        size_t nBytes;
    } arrays[] = {{gd.m_pVerts.get(), nVerts * sizeof(CVector)},
                  {gd.m_pMorphVerts.get(), nVerts * sizeof(CVector)},
                  {gd.m_pBoneWeights.get(), nVerts * sizeof(float)},
                  {gd.m_pPolyIdx[0].get(), nPolys * sizeof(int32_t)},
                  {gd.m_pPolyIdx[1].get(), nPolys * sizeof(int32_t)},
                  {gd.m_pPolyIdx[2].get(), nPolys * sizeof(int32_t)},
                  {gd.m_pPolyIdx[3].get(), nPolys * sizeof(int32_t)}};
    for (const auto& array : arrays)
        if (array.p)
            for (size_t nOffset = 0; nOffset < std::min<size_t>(array.nBytes, 256); nOffset += 64)
                __builtin_prefetch(static_cast<const char*>(array.p) + nOffset);
    if (const FPolyChunk* pChunk = pScene ? pScene->Chunk(gd.m_nChunk) : nullptr)
        for (int32_t f = 0; f < std::min(pChunk->FaceCount(), 8); f += 2)
            __builtin_prefetch(pChunk->Faces() + f, 1);
}

CVector* WorkBuffer(ActorGD& gd, size_t nVerts) {
    if (!gd.m_pWorkVerts) gd.m_pWorkVerts = std::make_unique<CVector[]>(nVerts);
    return gd.m_pWorkVerts.get();
}

// dst += w·src over n vertices; the arrays never overlap. The lines a block ahead are asked for
// outside the inner loop, which stays plain for the vectoriser: the blocks of a part's targets
// lie one after another.
void AddWeighted(CVector* __restrict pDst, const CVector* __restrict pSrc, float w, size_t n) {
    constexpr size_t kBlock = 16;  // 192 bytes: three lines
    for (size_t v0 = 0; v0 < n; v0 += kBlock) {
        if (v0 + 5 * kBlock <= n)
            for (size_t nLine = 0; nLine < kBlock * sizeof(CVector); nLine += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(pSrc + v0 + 4 * kBlock) + nLine);
        const size_t nEnd = std::min(n, v0 + kBlock);
        for (size_t v = v0; v < nEnd; ++v) {
            pDst[v].x += w * pSrc[v].x;
            pDst[v].y += w * pSrc[v].y;
            pDst[v].z += w * pSrc[v].z;
        }
    }
}

// Base plus every weighted target's deltas; a target without a weight weighs 0. One pass per
// target over its contiguous block, the sums in target order as for each vertex alone.
const CVector* Morph(ActorGD& gd, size_t nVerts, std::span<const float> weights) {
    CVector* pWork = WorkBuffer(gd, nVerts);
    std::copy_n(gd.m_pVerts.get(), nVerts, pWork);
    const size_t nTargets = std::min(size_t(std::max(gd.m_nMorphs, 0)), weights.size());
    for (size_t k = 0; gd.m_pMorphVerts && k < nTargets; ++k)
        if (std::fabs(weights[k]) >= kMorphMinWeight)
            AddWeighted(pWork, gd.m_pMorphVerts.get() + k * nVerts, weights[k], nVerts);
    return pWork;
}

int32_t BonePart(const CTemplate* pTemplate, uint32_t nAtom) {
    return pTemplate ? pTemplate->PartOfName(nAtom) : -1;
}

// Scratch of the vertex work, one per thread that updates actors.
thread_local std::vector<CVector> g_partWorld;

// The twelve values held in locals: stores into vertex arrays cannot alias them, so the hot
// loops keep them in registers.
struct CLocalMatrix {
    explicit CLocalMatrix(const CMatrix& m)
        : r0(m.m[0]),
          r1(m.m[1]),
          r2(m.m[2]),
          r3(m.m[3]),
          r4(m.m[4]),
          r5(m.m[5]),
          r6(m.m[6]),
          r7(m.m[7]),
          r8(m.m[8]),
          tx(m.m[9]),
          ty(m.m[10]),
          tz(m.m[11]) {}
    CVector operator()(const CVector& v) const {
        return CVector{r0 * v.x + r1 * v.y + r2 * v.z + tx, r3 * v.x + r4 * v.y + r5 * v.z + ty,
                       r6 * v.x + r7 * v.y + r8 * v.z + tz};
    }
    float r0, r1, r2, r3, r4, r5, r6, r7, r8, tx, ty, tz;
};

// w·x, or +0 for a zero weight without forming 0·x, which a vertex gone to infinity would make
// NaN; a mask, not a branch, as the zero weights come in no order.
inline float WeightedOrZero(float w, float x) {
    const uint32_t nKeep = w != 0.0f ? ~0u : 0u;
    return std::bit_cast<float>(std::bit_cast<uint32_t>(w * x) & nKeep);
}

// One bone's share of every vertex: rest -= w, sum += w·G(v), bone-major as the weights lie.
void AddBone(CVector* __restrict pSum, float* __restrict pRest, const CVector* __restrict pBase,
             const float* __restrict pWeights, const CLocalMatrix& g, size_t n) {
    for (size_t v = 0; v < n; ++v) {
        const float w = pWeights[v];
        const CVector p = g(pBase[v]);
        pRest[v] -= w;
        pSum[v].x += WeightedOrZero(w, p.x);
        pSum[v].y += WeightedOrZero(w, p.y);
        pSum[v].z += WeightedOrZero(w, p.z);
    }
}

// A bone without G(d) keeps its share of the vertex in place.
void AddStillBone(CVector* __restrict pSum, float* __restrict pRest,
                  const CVector* __restrict pBase, const float* __restrict pWeights, size_t n) {
    for (size_t v = 0; v < n; ++v) {
        const float w = pWeights[v];
        pRest[v] -= w;
        pSum[v].x += WeightedOrZero(w, pBase[v].x);
        pSum[v].y += WeightedOrZero(w, pBase[v].y);
        pSum[v].z += WeightedOrZero(w, pBase[v].z);
    }
}

thread_local std::vector<float> g_skinRest;

// G(d) = inverse(M) ∘ S ∘ inverse(R) ∘ Rest per bone; a bone whose part the template lacks (or
// that has no graphics record) counts as the identity, so its share keeps the vertex in place.
const CVector* SkinPart(CActor& actor, ActorGD& gd, size_t nVerts, const CMatrix& m) {
    const size_t nBones = size_t(std::max(gd.m_nBones, 0));
    CMatrix inverseM;
    InvertMatrix(inverseM, m, 0);
    std::span<ActorGD> parts = actor.PartGraphics();
    CVector* pWork = WorkBuffer(gd, nVerts);
    const CVector* pBase = gd.m_pVerts.get();
    const float* pWeights = gd.m_pBoneWeights.get();
    // (1 - Σw)·v + Σ w·G(d)(v): the sums gather in the work buffer, 1 - Σw beside it.
    std::fill_n(pWork, nVerts, CVector{});
    g_skinRest.assign(nVerts, 1.0f);
    float* pRest = g_skinRest.data();
    for (size_t d = 0; d < nBones; ++d) {
        const float* pBone = pWeights + d * nVerts;
        const int32_t e = BonePart(actor.Template(), gd.GetBoneAtom(int32_t(d)));
        if (e < 0 || e >= actor.m_nGD || size_t(e) >= actor.m_pPartMatrix.size()) {
            AddStillBone(pWork, pRest, pBase, pBone, nVerts);
            continue;
        }
        CMatrix inverseR, t, g;
        InvertMatrix(inverseR, parts[size_t(e)].m_mRest, 0);
        MatrixConcat(gd.m_mRest, inverseR, t);
        MatrixConcat(t, actor.m_pPartMatrix[size_t(e)], t);
        MatrixConcat(t, inverseM, g);
        AddBone(pWork, pRest, pBase, pBone, CLocalMatrix(g), nVerts);
    }
    for (size_t v = 0; v < nVerts; ++v) {
        const CVector b = pBase[v];
        const float s = pRest[v];
        pWork[v] = CVector{s * b.x + pWork[v].x, s * b.y + pWork[v].y, s * b.z + pWork[v].z};
    }
    return pWork;
}

void WritePartFaces(CScene& scene, const ActorGD& gd, const CVector* pLocal, size_t nVerts,
                    const CMatrix& m) {
    FPolyChunk* pChunk = scene.Chunk(gd.m_nChunk);
    if (!pChunk) return;
    const int32_t* pA = gd.m_pPolyIdx[0].get();
    const int32_t* pB = gd.m_pPolyIdx[1].get();
    const int32_t* pC = gd.m_pPolyIdx[2].get();
    const int32_t* pD = gd.m_pPolyIdx[3].get();
    if (!pA || !pB || !pC || !pD) return;
    g_partWorld.resize(nVerts);
    CVector* pWorld = g_partWorld.data();
    const CLocalMatrix local(m);
    for (size_t v = 0; v < nVerts; ++v) pWorld[v] = local(pLocal[v]);
    const int32_t nPolys = std::min(gd.m_nPolys, pChunk->FaceCount());
    ScenePolygon* pFaces = pChunk->Faces();
    for (int32_t p = 0; p < nPolys; ++p) {
        const uint32_t a = uint32_t(pA[p]), b = uint32_t(pB[p]), c = uint32_t(pC[p]),
                       d = uint32_t(pD[p]);
        // A mesh file's index outside its vertices leaves that face as it was.
        if (a >= nVerts || b >= nVerts || c >= nVerts || d >= nVerts) continue;
        ScenePolygon& face = pFaces[p];
        if (p + 8 < nPolys) __builtin_prefetch(pFaces + p + 8, 1);
        const bool bTriangle = SameCorner(pLocal[c], pLocal[d]);
        face.nVertices = bTriangle ? 3 : 4;
        PutCorner(face, 0, pWorld[a]);
        PutCorner(face, 1, pWorld[b]);
        PutCorner(face, 2, pWorld[c]);
        if (!bTriangle) PutCorner(face, 3, pWorld[d]);
    }
}

}  // namespace

const CMatrix* CActor::GetChangedPartMatrix(int32_t nPart,
                                            std::optional<std::span<const float>>& weights) {
    weights.reset();
    const size_t i = size_t(nPart);
    if (nPart < 0 || i >= m_pPartMatrix.size() || i >= m_pbPartMoved.size() ||
        i >= m_pbPartChanged.size())
        return nullptr;
    if (!m_pbPartMoved[i] && !m_pbPartChanged[i]) return nullptr;
    if (m_pbPartChanged[i]) {
        std::span<const float> muscles;
        const CTemplate* pTemplate = Template();
        const int32_t nFirst = i < m_ppPartMuscles.size() ? m_ppPartMuscles[i] : -1;
        if (pTemplate && nFirst >= 0 && size_t(nFirst) < m_pfMuscle.size() &&
            i < pTemplate->PartCount()) {
            // Only the part's own muscles: a target beyond them has no weight.
            const size_t nCount = std::min<size_t>(pTemplate->Arrays().parts[i].nMuscleCount,
                                                   m_pfMuscle.size() - size_t(nFirst));
            muscles = std::span<const float>(m_pfMuscle).subspan(size_t(nFirst), nCount);
        }
        weights = muscles;
        m_pbPartChanged[i] = 0;
    }
    m_pbPartMoved[i] = 0;
    return &m_pPartMatrix[i];
}

void CActor::UpdateParts(bool bNotify, bool bTick) {
    if (m_bBuilding) return;
    m_bFlagged = 0;
    if (bTick) Tick();
    CScene* pScene = TheScene();
    const bool bMorphing = (ShellPort()->FeatureFlags() & kFeatureMorphing) != 0;
    // With the plug-in bound it does the vertex work: the loop below has no parts to write.
    const bool bPlugin = ScenePort()->RendererBound();
    if (bPlugin) SendPluginParts(bMorphing);
    std::span<ActorGD> parts = bPlugin ? std::span<ActorGD>() : PartGraphics();
    // The parts the loop below will write: only their data is worth asking for ahead.
    auto PartDue = [&](size_t n) {
        return n < parts.size() && !parts[n].m_strMesh.empty() &&
               (parts[n].m_nSkinMode || (n < m_pbPartMoved.size() && m_pbPartMoved[n]) ||
                (n < m_pbPartChanged.size() && m_pbPartChanged[n]));
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        ActorGD& gd = parts[i];
        if (PartDue(i + 1)) PrefetchPart(pScene, parts[i + 1]);
        if (gd.m_strMesh.empty()) continue;
        std::optional<std::span<const float>> weights;
        const CMatrix* pM = GetChangedPartMatrix(int32_t(i), weights);
        if (gd.m_nSkinMode && !pM && i < m_pPartMatrix.size()) pM = &m_pPartMatrix[i];
        if (!(gd.m_nMorphs > 0 && bMorphing)) weights.reset();
        if (!pM) continue;
        if (pScene) MarkChunkDirty(*pScene, gd.m_nChunk);
        const size_t nVerts = size_t(std::max(gd.m_nVerts, 0));
        if (pScene && gd.m_pVerts && nVerts > 0) {
            const CVector* pLocal = gd.m_pWorkVerts ? gd.m_pWorkVerts.get() : gd.m_pVerts.get();
            if (weights)
                pLocal = Morph(gd, nVerts, *weights);
            else if (gd.m_nBones > 0 && gd.m_pBoneWeights)
                pLocal = SkinPart(*this, gd, nVerts, *pM);
            WritePartFaces(*pScene, gd, pLocal, nVerts, *pM);
        }
        if (gd.m_nShadowChunk >= 0) UpdateShadow(gd.m_nShadowChunk, int32_t(i));
    }
    if (bNotify) {
        SceneState().bRedrawNeeded = true;
        if (pScene && m_pBalloon && !m_pBalloon->m_bDetached)
            MarkClientDirty(*pScene, m_pBalloon->m_nClient);
    }
    if (pScene && this == ::OwnerActor() && pScene->m_bRoomCamera &&
        pScene->m_nCameraKind == kStageChase)
        PlaceFollowCamera(true);
    m_bPartsStale = 0;
}

void CActor::UpdateShadow(int32_t nChunk, int32_t nPart) {
    CScene* pScene = TheScene();
    FPolyChunk* pChunk = pScene ? pScene->Chunk(nChunk) : nullptr;
    if (!pChunk || pChunk->FaceCount() < 2 || nPart < 0 || size_t(nPart) >= m_pCorners.size())
        return;
    const std::array<CVector, 8>& corners = m_pCorners[size_t(nPart)];
    float x0 = corners[0].x, x1 = x0, z0 = corners[0].z, z1 = z0;
    for (const CVector& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        z0 = std::min(z0, c.z);
        z1 = std::max(z1, c.z);
    }
    const float cx = (x0 + x1) / 2, cz = (z0 + z1) / 2;
    const float r = std::max(x1 - x0, z1 - z0);
    const float f = r / 2, e = r / 2 * 0.6f, y = m_fGroundY + 1;
    const CVector faces[2][4] = {
        {{cx, y, cz - f}, {cx, y, cz + f}, {cx + f, y, cz + e}, {cx + f, y, cz - e}},
        {{cx, y, cz + f}, {cx, y, cz - f}, {cx - f, y, cz - e}, {cx - f, y, cz + e}}};
    for (int32_t n = 0; n < 2; ++n) {
        ScenePolygon& face = pChunk->Face(n);
        face.nVertices = 4;
        for (int k = 0; k < 4; ++k) PutCorner(face, k, faces[n][k]);
    }
    MarkClientDirty(*pScene, pChunk->Client());
    SceneState().bRedrawNeeded = true;
}

int32_t CActor::AddShadowChunk(int32_t nPart) {
    CScene* pScene = TheScene();
    // The plug-in draws no blob shadows.
    if (!pScene || ScenePort()->RendererBound()) return -1;
    const int32_t nChunk = pScene->CreateFPolyChunk(2, kGDShadowKind, this, int16_t(nPart));
    if (nChunk < 0) return -1;
    const float afOrigin[12] = {};
    for (int32_t f = 0; f < 2; ++f)
        pScene->SetFPolyChunkFace(nChunk, f, 4, afOrigin, false, false, false, kShadowColour,
                                  nullptr, kPartFaceBrightness, kShadowTransparency, false, false);
    return nChunk;
}
