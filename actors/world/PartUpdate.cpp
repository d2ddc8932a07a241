// The per-frame part update of the software renderer: each changed part's vertices, morphed by
// its muscle values or blended over its bones, transformed into the part's scene chunk, and the
// blob shadow under it. The vertex work runs without the instance lock on the calling thread.
#include <algorithm>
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

inline CVector Apply(const CMatrix& m, const CVector& v) {
    const float* r = m.m;
    return CVector{r[0] * v.x + r[1] * v.y + r[2] * v.z + r[9],
                   r[3] * v.x + r[4] * v.y + r[5] * v.z + r[10],
                   r[6] * v.x + r[7] * v.y + r[8] * v.z + r[11]};
}

inline bool SameCorner(const CVector& c, const CVector& d) {
    return std::fabs(c.x - d.x) < kPartMeshTolerance && std::fabs(c.y - d.y) < kPartMeshTolerance &&
           std::fabs(c.z - d.z) < kPartMeshTolerance;
}

inline void PutCorner(ScenePolygon& face, int k, const CVector& v) {
    const float af[3] = {v.x, v.y, v.z};
    std::memcpy(face.afPoints[k], af, sizeof af);
}

void MarkClientDirty(CScene& scene, int32_t nClient) {
    if (SceneClient* pClient = scene.Client(nClient)) pClient->dirty = 1;
}

void MarkChunkDirty(CScene& scene, int32_t nChunk) {
    if (const FPolyChunk* pChunk = scene.Chunk(nChunk)) MarkClientDirty(scene, pChunk->Client());
}

CVector* WorkBuffer(ActorGD& gd, size_t nVerts) {
    if (!gd.m_pWorkVerts) gd.m_pWorkVerts = std::make_unique<CVector[]>(nVerts);
    return gd.m_pWorkVerts.get();
}

// Base plus every weighted target's deltas; a target without a weight weighs 0.
const CVector* Morph(ActorGD& gd, size_t nVerts, std::span<const float> weights) {
    CVector* pWork = WorkBuffer(gd, nVerts);
    std::copy_n(gd.m_pVerts.get(), nVerts, pWork);
    if (!gd.m_pMorphVerts) return pWork;
    const size_t nTargets = std::min(size_t(std::max(gd.m_nMorphs, 0)), weights.size());
    for (size_t k = 0; k < nTargets; ++k) {
        const float w = weights[k];
        if (std::fabs(w) < kMorphMinWeight) continue;
        const CVector* pDelta = gd.m_pMorphVerts.get() + k * nVerts;
        for (size_t v = 0; v < nVerts; ++v) {
            pWork[v].x += w * pDelta[v].x;
            pWork[v].y += w * pDelta[v].y;
            pWork[v].z += w * pDelta[v].z;
        }
    }
    return pWork;
}

// The part of the current template whose name is the bone's atom; -1 for none.
int32_t BonePart(const CTemplate* pTemplate, uint32_t nAtom) {
    if (!pTemplate || nAtom == 0) return -1;
    const auto& parts = pTemplate->Arrays().parts;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].nName == nAtom) return int32_t(i);
    return -1;
}

// Scratch of the vertex work, one per thread that updates actors.
thread_local std::vector<float> g_skinSum;
thread_local std::vector<CVector> g_partWorld;

// G(d) = inverse(M) ∘ S ∘ inverse(R) ∘ Rest per bone; a bone whose part the template lacks (or
// that has no graphics record) counts as the identity, so its share keeps the vertex in place.
const CVector* SkinPart(CActor& actor, ActorGD& gd, size_t nVerts, const CMatrix& m) {
    const size_t nBones = size_t(std::max(gd.m_nBones, 0));
    CVector* pWork = WorkBuffer(gd, nVerts);
    const CVector* pBase = gd.m_pVerts.get();
    const float* pWeights = gd.m_pBoneWeights.get();
    // (1 - Σw)·v first, then each bone's share w·G(d)(v).
    g_skinSum.assign(nVerts, 0.0f);
    for (size_t d = 0; d < nBones; ++d)
        for (size_t v = 0; v < nVerts; ++v) g_skinSum[v] += pWeights[d * nVerts + v];
    for (size_t v = 0; v < nVerts; ++v) {
        const float s = 1.0f - g_skinSum[v];
        pWork[v] = CVector{s * pBase[v].x, s * pBase[v].y, s * pBase[v].z};
    }
    CMatrix inverseM;
    InvertMatrix(inverseM, m, 0);
    std::span<ActorGD> parts = actor.PartGraphics();
    for (size_t d = 0; d < nBones; ++d) {
        const int32_t e = BonePart(actor.Template(), gd.GetBoneAtom(int32_t(d)));
        const bool bKnown = e >= 0 && e < actor.m_nGD && size_t(e) < actor.m_pPartMatrix.size();
        CMatrix g;
        if (bKnown) {
            CMatrix inverseR, t;
            InvertMatrix(inverseR, parts[size_t(e)].m_mRest, 0);
            MatrixConcat(gd.m_mRest, inverseR, t);
            MatrixConcat(t, actor.m_pPartMatrix[size_t(e)], t);
            MatrixConcat(t, inverseM, g);
        }
        const float* w = pWeights + d * nVerts;
        for (size_t v = 0; v < nVerts; ++v) {
            if (w[v] == 0.0f) continue;
            const CVector p = bKnown ? Apply(g, pBase[v]) : pBase[v];
            pWork[v].x += w[v] * p.x;
            pWork[v].y += w[v] * p.y;
            pWork[v].z += w[v] * p.z;
        }
    }
    return pWork;
}

void WritePartFaces(CScene& scene, const ActorGD& gd, const CVector* pLocal, size_t nVerts,
                    const CMatrix& m) {
    FPolyChunk* pChunk = scene.Chunk(gd.m_nChunk);
    if (!pChunk) return;
    for (const auto& pIdx : gd.m_pPolyIdx)
        if (!pIdx) return;
    g_partWorld.resize(nVerts);
    for (size_t v = 0; v < nVerts; ++v) g_partWorld[v] = Apply(m, pLocal[v]);
    const int32_t nPolys = std::min(gd.m_nPolys, pChunk->FaceCount());
    for (int32_t p = 0; p < nPolys; ++p) {
        const int32_t a = gd.m_pPolyIdx[0][p], b = gd.m_pPolyIdx[1][p], c = gd.m_pPolyIdx[2][p],
                      d = gd.m_pPolyIdx[3][p];
        // A mesh file's index outside its vertices leaves that face as it was.
        if (uint32_t(a) >= nVerts || uint32_t(b) >= nVerts || uint32_t(c) >= nVerts ||
            uint32_t(d) >= nVerts)
            continue;
        ScenePolygon& face = pChunk->Face(p);
        const bool bTriangle = SameCorner(pLocal[c], pLocal[d]);
        face.nVertices = bTriangle ? 3 : 4;
        PutCorner(face, 0, g_partWorld[size_t(a)]);
        PutCorner(face, 1, g_partWorld[size_t(b)]);
        PutCorner(face, 2, g_partWorld[size_t(c)]);
        if (!bTriangle) PutCorner(face, 3, g_partWorld[size_t(d)]);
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
    std::span<ActorGD> parts = PartGraphics();
    for (size_t i = 0; i < parts.size(); ++i) {
        ActorGD& gd = parts[i];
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
