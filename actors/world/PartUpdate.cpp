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

CVector* WorkBuffer(ActorGD& gd, size_t nVerts) {
    if (!gd.m_pWorkVerts) gd.m_pWorkVerts = std::make_unique<CVector[]>(nVerts);
    return gd.m_pWorkVerts.get();
}

// One weighted morph target of the part being morphed.
struct CMorphTerm {
    float w;
    const CVector* pDelta;
};
thread_local std::vector<CMorphTerm> g_morphTerms;

// Base plus every weighted target's deltas; a target without a weight weighs 0. All targets are
// summed per vertex, so each work vertex is written once.
const CVector* Morph(ActorGD& gd, size_t nVerts, std::span<const float> weights) {
    CVector* pWork = WorkBuffer(gd, nVerts);
    const CVector* pBase = gd.m_pVerts.get();
    g_morphTerms.clear();
    const size_t nTargets = std::min(size_t(std::max(gd.m_nMorphs, 0)), weights.size());
    for (size_t k = 0; gd.m_pMorphVerts && k < nTargets; ++k)
        if (std::fabs(weights[k]) >= kMorphMinWeight)
            g_morphTerms.push_back({weights[k], gd.m_pMorphVerts.get() + k * nVerts});
    const CMorphTerm* pTerms = g_morphTerms.data();
    const size_t nTerms = g_morphTerms.size();
    for (size_t v = 0; v < nVerts; ++v) {
        float x = pBase[v].x, y = pBase[v].y, z = pBase[v].z;
        for (size_t k = 0; k < nTerms; ++k) {
            const CVector& d = pTerms[k].pDelta[v];
            x += pTerms[k].w * d.x;
            y += pTerms[k].w * d.y;
            z += pTerms[k].w * d.z;
        }
        pWork[v] = CVector{x, y, z};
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
thread_local std::vector<CVector> g_partWorld;
thread_local std::vector<CMatrix> g_boneMatrix;
thread_local std::vector<uint8_t> g_boneKnown;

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

// G(d) = inverse(M) ∘ S ∘ inverse(R) ∘ Rest per bone; a bone whose part the template lacks (or
// that has no graphics record) counts as the identity, so its share keeps the vertex in place.
const CVector* SkinPart(CActor& actor, ActorGD& gd, size_t nVerts, const CMatrix& m) {
    const size_t nBones = size_t(std::max(gd.m_nBones, 0));
    CMatrix inverseM;
    InvertMatrix(inverseM, m, 0);
    std::span<ActorGD> parts = actor.PartGraphics();
    g_boneMatrix.resize(nBones);
    g_boneKnown.assign(nBones, 0);
    for (size_t d = 0; d < nBones; ++d) {
        const int32_t e = BonePart(actor.Template(), gd.GetBoneAtom(int32_t(d)));
        if (e < 0 || e >= actor.m_nGD || size_t(e) >= actor.m_pPartMatrix.size()) continue;
        CMatrix inverseR, t;
        InvertMatrix(inverseR, parts[size_t(e)].m_mRest, 0);
        MatrixConcat(gd.m_mRest, inverseR, t);
        MatrixConcat(t, actor.m_pPartMatrix[size_t(e)], t);
        MatrixConcat(t, inverseM, g_boneMatrix[d]);
        g_boneKnown[d] = 1;
    }
    CVector* pWork = WorkBuffer(gd, nVerts);
    const CVector* pBase = gd.m_pVerts.get();
    const float* pWeights = gd.m_pBoneWeights.get();
    const CMatrix* pBones = g_boneMatrix.data();
    const uint8_t* pKnown = g_boneKnown.data();
    // (1 - Σw)·v + Σ w·G(d)(v), the weights bone-major.
    for (size_t v = 0; v < nVerts; ++v) {
        const CVector b = pBase[v];
        float s = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
        for (size_t d = 0; d < nBones; ++d) {
            const float w = pWeights[d * nVerts + v];
            if (w == 0.0f) continue;
            s -= w;
            const CVector p = pKnown[d] ? Apply(pBones[d], b) : b;
            x += w * p.x;
            y += w * p.y;
            z += w * p.z;
        }
        pWork[v] = CVector{s * b.x + x, s * b.y + y, s * b.z + z};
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
