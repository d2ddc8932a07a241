// Parts on scene chunks: the mesh is fitted to the template part, copied into the part's
// graphics (vertices, corner indices, morph deltas, wrap weights), and its faces written into a
// chunk of the actor with the look's textures or colour.
#include "actors/model/PartMesh.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "actors/model/ActorGD.h"
#include "actors/model/PartLook.h"
#include "actors/model/PartMeshShared.h"
#include "actors/model/PartTexture.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/SurfaceDesc.h"
#include "actors/model/Template.h"
#include "actors/model/assembly/AsmContainer.h"
#include "actors/model/assembly/Assembly.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/SpacesPort.h"
#include "geometry/TriMesh.h"
#include "platform/text/Text1252.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"
#include "script/runtime/AtomTable.h"

using namespace partmesh;

namespace {

// What one face shows: a texture slot or a colour, and whether it is see-through.
struct CFaceLook {
    bool bTextured = false;
    // Read as a texture index when bTextured is set, otherwise as the 24-bit colour from
    // FaceColour.
    int32_t nTexOrColour = 0;
    bool bTransparent = false;
};

// Compares axis by axis, not by distance. WriteFaces uses it to recognise a triangle stored with
// four corners.
bool Near(const CVector& a, const CVector& b) {
    return std::fabs(a.x - b.x) < kPartMeshTolerance && std::fabs(a.y - b.y) < kPartMeshTolerance &&
           std::fabs(a.z - b.z) < kPartMeshTolerance;
}

// An axis not fitted keeps the mesh's own size.
void FitToPart(CTriMesh& mesh, const TemplatePart& part, bool bX, bool bY, bool bZ) {
    mesh.FitToSize(bX ? part.size[0] : -1.0f, bY ? part.size[1] : -1.0f, bZ ? part.size[2] : -1.0f,
                   part.centre[0], part.centre[1], part.centre[2], 0);
}

// The 16-bit texture from the container, else the agency, else one showing the name.
int32_t PartTexture(CTexMan& tm, CStore* pContainer, const std::string& strName) {
    // The container is asked first, so a texture delivered with the part wins over one of the same
    // name in the agency. Having no container counts as not found and falls through to the agency.
    int32_t n = pContainer ? tm.AccessStoreTex(*pContainer, 16, strName) : -1;
    if (n < 0) n = tm.AccessAgencyTex(16, strName);
    return n >= 0 ? n : tm.CreateTextTex(16, strName);
}

}  // namespace

// The returned indices carry no references: a caller that keeps them takes one for each slot. Slot
// 0 must be worked out first because empty names copy it. The names "a", "", "b" and three empty
// ones give a, a, b, a, a, a.
std::array<int32_t, kGDTextures> partmesh::LookTextures(CTexMan& tm, const PartLook& look,
                                                        uint32_t dwFlags, CStore* pContainer) {
    std::array<int32_t, kGDTextures> slots;
    slots.fill(-1);
    // Only the plug-in loads below take the key; the 16-bit textures are fetched without regard to
    // transparency.
    const bool bKeyed = dwFlags & kGDTransparent;
    for (size_t s = 0; s < kPartLookTextures; ++s) {
        const std::string strName = look.Texture(s);
        if (strName.empty()) {
            slots[s] = slots[0];
        } else if (!RendererPlugin()) {
            slots[s] = PartTexture(tm, pContainer, strName);
        } else {
            // The container is searched by name before it is asked to load, and a load that still
            // fails falls back to the lookup without a container.
            int32_t n =
                pContainer && pContainer->Find(strName.c_str())
                    ? tm.LoadPluginTexFromStore(*pContainer, strName, bKeyed, kPartTextureKey)
                    : -1;
            slots[s] = n >= 0 ? n : tm.LoadPluginTex(strName, bKeyed, kPartTextureKey);
        }
    }
    return slots;
}

namespace {

// What both builds of a part from its look share: the look marked used, the graphics record
// reset for it, and the look's surface. The stand-in box of a missing one carries the
// placeholder's name: a part without one is never moved with its actor.
std::shared_ptr<CTriMesh> StartLookPart(const TemplatePart& part, ActorGD& gd, PartLook& look,
                                        CStore* pContainer) {
    look.m_nFlags |= kLookUsed;
    gd.Free();
    // These are the flags from before the surface lookup. A surface found missing below is marked
    // in the look only, so the builders must test the look for it and not gd.
    gd.m_dwFlags = uint32_t(look.m_nFlags);
    gd.m_nLight = look.m_nLight;

    std::shared_ptr<CTriMesh> pMesh;
    const std::string strSurface = look.Surface();
    // A look already marked as missing is not searched for again and goes straight to the box. The
    // mark is set in the caller's look, so it outlasts this build.
    if (!(look.m_nFlags & kLookMeshMissing)) {
        // With a container only the container is asked; a surface absent there is not looked for
        // elsewhere.
        pMesh = pContainer ? pContainer->ReadSurfaces(strSurface.c_str())
                           : SpacesPort()->LoadSurface(strSurface.c_str());
        // A surface without faces counts as missing too, since a part needs at least one face to
        // show.
        if (pMesh && pMesh->FaceCount() > 0) {
            gd.m_strMesh = strSurface;
        } else {
            DebugLogF("MissMesh %s\n", strSurface.c_str());
            look.m_nFlags |= kLookMeshMissing;
        }
    }
    if (look.m_nFlags & kLookMeshMissing) {
        pMesh = BoxMesh(part);
        gd.m_strMesh = kPlaceholderMesh;
    }
    // Both builders use the mesh without a null test, so each path through this function has to
    // end with one.
    return pMesh;
}

// What both placeholder builds share: the actor's part, its template part, and its graphics
// record reset for a box. No graphics when the index, the template part or the scene is missing.
struct CPlaceholderStart {
    // Set last of all, so a non-null pGD tells the callers that the other four pointers are valid
    // as well. None of them is owned; pTemplate points into the template that the actor's record
    // keeps.
    ActorGD* pGD = nullptr;
    const CTemplate* pTemplate = nullptr;
    const TemplatePart* pPart = nullptr;
    CScene* pScene = nullptr;
    CTexMan* pTm = nullptr;
};

CPlaceholderStart StartPlaceholder(CActor* pActor, int32_t nPart) {
    CPlaceholderStart start;
    std::span<ActorGD> parts = ActorsPort()->ActorPartGraphics(pActor);
    if (nPart < 0 || size_t(nPart) >= parts.size()) return start;
    const CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    start.pTemplate = pTemplates ? pTemplates->m_pCurrent.get() : nullptr;
    start.pPart = start.pTemplate ? PartOf(*start.pTemplate, nPart) : nullptr;
    start.pScene = TheScene();
    start.pTm = TheTexMan();
    // Everything that can be missing is tested before Free, so a refused call leaves the part's
    // present graphics untouched.
    if (!start.pPart || !start.pScene || !start.pTm) return start;

    ActorGD& gd = parts[size_t(nPart)];
    gd.Free();
    gd.m_dwFlags = kGDFitAllAxes;
    gd.m_nLight = -1;
    gd.m_strMesh = kPlaceholderMesh;
    start.pGD = &gd;
    return start;
}

// The chunk of the part with one face per mesh face; -1 when the scene cannot have one.
int32_t NewPartChunk(CActor* pActor, int32_t nPart, const CTriMesh& mesh) {
    CScene* pScene = TheScene();
    if (!pScene) return -1;
    // The face count also fixes the numbering: WriteFaces later puts mesh face f into chunk face
    // f.
    return pScene->CreateFPolyChunk(mesh.FaceCount(), kGDChunkKind, pActor, int16_t(nPart));
}

// Vertices, corner indices and, for a part with muscles, the morph deltas and a base copy.
void CopyMesh(ActorGD& gd, const CTriMesh& mesh, const CTemplate& tpl, const TemplatePart& part) {
    // The mesh must already be fitted, because both the vertices and the morph deltas are taken at
    // its current size.
    const int32_t nVerts = mesh.Count();
    gd.m_nVerts = nVerts;
    gd.m_pVerts = std::make_unique<CVector[]>(size_t(nVerts));
    std::copy_n(mesh.Vertices(), size_t(nVerts), gd.m_pVerts.get());

    const auto& muscles = tpl.Arrays().muscles;
    // The part's muscle range is clamped to the template's table, and negative numbers count as 0.
    // With first muscle 10, a count of 5 and a table of 12, nEnd is 12 and two morphs are kept.
    const size_t nFirst = size_t(std::max(part.nFirstMuscle, 0));
    const size_t nEnd = std::min(muscles.size(), nFirst + size_t(std::max(part.nMuscleCount, 0)));
    if (nEnd > nFirst) {
        const size_t nMorphs = nEnd - nFirst;
        gd.m_nMorphs = int32_t(nMorphs);
        gd.m_pMorphKeys = std::make_unique<int32_t[]>(nMorphs);
        gd.m_pMorphInfo = std::make_unique<int32_t[]>(nMorphs);
        // One row of vertices for each muscle: the delta of vertex v for muscle k sits at k *
        // nVerts + v. With 100 vertices, vertex 5 of muscle 2 is entry 205.
        gd.m_pMorphVerts = std::make_unique<CVector[]>(nMorphs * size_t(nVerts));
        for (size_t k = 0; k < nMorphs; ++k) {
            const uint16_t nMuscle = muscles[nFirst + k].nName;
            gd.m_pMorphKeys[k] = nMuscle;
            // A muscle without a target in the mesh keeps its key and its row, marked by -1, so
            // index k stays in step with the template's muscles.
            gd.m_pMorphInfo[k] = -1;
            auto it = mesh.MorphTargets().find(nMuscle);
            if (it == mesh.MorphTargets().end()) continue;
            gd.m_pMorphInfo[k] = nMuscle;
            // A target may hold more or fewer entries than the mesh has vertices. Surplus entries
            // are ignored, and vertices without an entry get no delta.
            const size_t nTargets = std::min(it->second.size(), size_t(nVerts));
            CVector* pDelta = gd.m_pMorphVerts.get() + k * size_t(nVerts);
            for (size_t v = 0; v < nTargets; ++v)
                for (size_t c = 0; c < 3; ++c) {
                    // The target holds positions, so the vertex's own position is subtracted to
                    // get a displacement: a target x of 12 over a mesh x of 10 gives 2.
                    float d = it->second[v][c] - mesh[int32_t(v)][c];
                    // Tiny displacements are noise of the modeller; exact zeros skip work later.
                    pDelta[v][c] = std::fabs(d) < kPartMeshTolerance ? 0.0f : d;
                }
        }
        gd.m_pWorkVerts = std::make_unique<CVector[]>(size_t(nVerts));
        std::copy_n(gd.m_pVerts.get(), size_t(nVerts), gd.m_pWorkVerts.get());
    }

    const int32_t nFaces = mesh.FaceCount();
    gd.m_nPolys = nFaces;
    // Indices are kept as four arrays, one for each corner, so corner k of face f is
    // m_pPolyIdx[k][f]. Triangles fill the fourth array too.
    for (int32_t k = 0; k < 4; ++k) {
        gd.m_pPolyIdx[size_t(k)] = std::make_unique<int32_t[]>(size_t(nFaces));
        for (int32_t f = 0; f < nFaces; ++f)
            gd.m_pPolyIdx[size_t(k)][size_t(f)] = mesh.Corner(f, k);
    }
}

// Writes every face of the part graphics into its chunk with what lookOf gives each face.
template <class LookOf>
void WriteFaces(const ActorGD& gd, const CTriMesh& mesh, LookOf&& lookOf) {
    CScene* pScene = TheScene();
    if (!pScene) return;
    for (int32_t f = 0; f < gd.m_nPolys; ++f) {
        CVector c[4];
        for (size_t k = 0; k < 4; ++k) {
            int32_t nIndex = gd.m_pPolyIdx[k][size_t(f)];
            // A corner index outside the vertex array gives a default vector instead of a read
            // past the end.
            c[k] = nIndex >= 0 && nIndex < gd.m_nVerts ? gd.m_pVerts[size_t(nIndex)] : CVector{};
        }
        // A triangle repeats its third corner as the fourth. Positions are compared, not indices,
        // so two separate vertices at the same spot also make a triangle. All four points are
        // still passed on; only the corner count differs.
        const int32_t nCorners = Near(c[3], c[2]) ? 3 : 4;
        float afPoints[12];
        for (size_t k = 0; k < 4; ++k)
            for (size_t a = 0; a < 3; ++a) afPoints[3 * k + a] = c[k][a];
        const CFaceLook look = lookOf(f);
        float afUV[8];
        // Texture coordinates are fetched for textured faces only. For a coloured face afUV stays
        // unset, and the call below passes null in its place.
        if (look.bTextured) {
            CTexCoord t[4];
            mesh.GetTexCoords(f, t);
            for (size_t k = 0; k < 4; ++k) {
                afUV[2 * k] = t[k].u;
                afUV[2 * k + 1] = t[k].v;
            }
        }
        pScene->SetFPolyChunkFace(gd.m_nChunk, f, nCorners, afPoints, false, look.bTransparent,
                                  look.bTextured, look.nTexOrColour,
                                  look.bTextured ? afUV : nullptr, kPartFaceBrightness,
                                  kPartFaceOpacity, false, false);
    }
}

// Drops the top byte, so 0xFF112233 becomes 0x112233.
int32_t FaceColour(const ActorGD& gd) { return int32_t(gd.m_crColor & 0x00FFFFFF); }

// The mesh's bones are its per-vertex attribute sets: one atom per set and one row of 32-bit
// float weights per set. Rows go to the graphics in the order of the record's wrapped parts;
// when a wrapped part has no row, or the counts differ, every weight stays 0. The studio's
// builder traces a missing row under its own prefix.
void CopyWrapWeights(ActorGD& gd, const CTriMesh& mesh, const SubPartMesh& rec,
                     const char* pszTrace = "WrapFail %s\n") {
    // Needs the vertex count in gd, so the mesh has to be copied first or the count set by hand.
    const size_t nVerts = size_t(gd.m_nVerts);
    const size_t nBones = rec.m_wrapJoints.size();
    // make_unique sets the floats to 0, which is what makes the early return below leave zero
    // weights. The weight of vertex v for wrapped part b is at b * nVerts + v.
    gd.m_pBoneWeights = std::make_unique<float[]>(nBones * nVerts);
    const auto& keys = mesh.AttributeKeys();
    const auto& values = mesh.AttributeValues();
    std::vector<size_t> rows;
    bool bMissing = false;
    for (uint32_t nAtom : rec.m_wrapJoints) {
        auto it = std::find_if(keys.begin(), keys.end(),
                               [&](int16_t nKey) { return uint16_t(nKey) == nAtom; });
        if (it == keys.end()) {
            DebugLogF(pszTrace, GetAtomText(nAtom));
            bMissing = true;
            // The search goes on after a miss, so one build traces each wrapped part that has no
            // row.
            continue;
        }
        rows.push_back(size_t(it - keys.begin()));
    }
    // A mesh with more sets than the record has wrapped parts is turned down as well. The last
    // test keeps the copy below inside the value array.
    if (bMissing || keys.size() != nBones || values.size() < keys.size() * nVerts) return;
    // rows translates the record's order into the mesh's. Wrapped parts 7 and 3 over mesh keys 3
    // and 7 give rows 1 and 0. The values hold the bit patterns of floats, so they are
    // reinterpreted; a numeric conversion would give wrong weights.
    for (size_t b = 0; b < nBones; ++b)
        for (size_t v = 0; v < nVerts; ++v)
            gd.m_pBoneWeights[b * nVerts + v] = std::bit_cast<float>(values[rows[b] * nVerts + v]);
}

// The record's look on the built chunk: the texture (by name or identity) or the paint colour.
int ApplyRecord(const SubPartMesh& rec, const CTriMesh& mesh, ActorGD& gd, bool bTextured,
                int32_t nTexture) {
    // The faces are written from the corner arrays, so CopyMesh must have run for this part
    // before.
    if (gd.m_nPolys <= 0 || !gd.m_pPolyIdx[0]) return 0;
    if (bTextured && nTexture >= 0) {
        gd.m_anTex[0] = nTexture;
        // One reference for the one slot filled here, to be dropped again by Free.
        if (CTexMan* pTm = TheTexMan()) pTm->AddRefTex(nTexture);
        gd.m_dwFlags &= ~kGDPlainColour;
    } else {
        // No base image could be made: the part shows its paint colour instead.
        bTextured = false;
        gd.m_dwFlags |= kGDPlainColour;
        gd.m_crColor = rec.m_nPaintColour;
    }
    if (CScene* pScene = TheScene())
        pScene->SetChunkCulling(gd.m_nChunk, rec.m_nFlags & kGDCulling);
    const bool bTransparent = rec.m_nFlags & kGDTransparent;
    const bool bOpaque = rec.m_nFlags & kGDMeshMissing;
    WriteFaces(gd, mesh, [&](int32_t) {
        if (bTextured) return CFaceLook{true, gd.m_anTex[0], bTransparent};
        return CFaceLook{false, FaceColour(gd), bTransparent && !bOpaque};
    });
    return 1;
}

}  // namespace

// Builds one part from its look as a chunk of the actor. The order matters: the surface is found,
// fitted, given a chunk, copied into gd, and only then dressed, since dressing reads the copied
// vertices and the chunk number. Returns 0 when the template has no such part or no chunk could be
// made.
int BuildPartMeshChunked(CActor* pActor, const CTemplate& tpl, int32_t nPart, ActorGD& gd,
                         PartLook& look, CStore* pContainer) {
    const TemplatePart* pPart = PartOf(tpl, nPart);
    if (!pPart) return 0;
    std::shared_ptr<CTriMesh> pMesh = StartLookPart(*pPart, gd, look, pContainer);
    // Read only after StartLookPart, which may have just set the bit.
    const bool bMissing = look.m_nFlags & kLookMeshMissing;
    // A scale of exactly 1 fits the mesh to the part on that axis; with another value the mesh
    // keeps its own size there.
    FitToPart(*pMesh, *pPart, look.m_nScaleX == 1, look.m_nScaleY == 1, look.m_nScaleZ == 1);

    gd.m_nChunk = NewPartChunk(pActor, nPart, *pMesh);
    // The part's earlier graphics were freed by now, so a failure here does not bring them back.
    if (gd.m_nChunk < 0) return 0;
    gd.m_nShadowChunk = ActorsPort()->ActorAddPartChunk(pActor, nPart);
    // The scene needs no null test here, because NewPartChunk gives -1 without one and that has
    // already returned.
    if (bMissing) TheScene()->Chunk(gd.m_nChunk)->SetFlags(0);
    CopyMesh(gd, *pMesh, tpl, *pPart);
    return ApplyPartLookChunked(look, *pMesh, gd, pContainer);
}

// Dresses a part whose chunk and vertices already exist, from the look alone. The mesh is needed
// again for its texture coordinates and its material bytes, which gd does not keep.
int ApplyPartLookChunked(const PartLook& look, const CTriMesh& mesh, ActorGD& gd,
                         CStore* pContainer) {
    CScene* pScene = TheScene();
    CTexMan* pTm = TheTexMan();
    if (!pScene || !pTm) return 0;
    pScene->SetChunkCulling(gd.m_nChunk, look.m_nFlags & kLookCulling);
    const bool bMissing = look.m_nFlags & kLookMeshMissing;
    const bool bTransparent = look.m_nFlags & kLookTransparent;
    const bool bTextured = !bMissing && !look.Texture(0).empty();
    if (bTextured) {
        gd.m_anTex = LookTextures(*pTm, look, gd.m_dwFlags, pContainer);
        // Free drops one reference per slot, shared ones included.
        for (int32_t n : gd.m_anTex)
            if (n >= 0) pTm->AddRefTex(n);
        gd.m_dwFlags &= ~kGDPlainColour;
    } else {
        gd.m_dwFlags |= kGDPlainColour;
        gd.m_crColor = look.Colour();
    }
    const uint8_t* pMaterials = mesh.FaceBytes();
    WriteFaces(gd, mesh, [&](int32_t f) {
        if (!bTextured) return CFaceLook{false, FaceColour(gd), bTransparent && !bMissing};
        // The material byte picks the slot: 3 shows slot 3, while 7 lies past the six slots and
        // shows slot 0. A mesh without material bytes uses slot 0 throughout.
        size_t nSlot = pMaterials && f < mesh.FaceCount() ? pMaterials[f] : 0;
        if (nSlot >= kPartLookTextures) nSlot = 0;
        return CFaceLook{true, gd.m_anTex[nSlot], bTransparent};
    });
    return 1;
}

// Composes the record's texture from the container and leaves the rest to ApplyRecord. Without
// paint n stays -1, and the part gets its paint colour. No assembly source, recolour or saved
// colours take part here, unlike in the assembly build.
int SubPartMesh::ApplyToChunk(const CTriMesh& mesh, ActorGD& gd, CStore* pContainer,
                              uint32_t nPartAtom) {
    if (gd.m_nPolys <= 0) return 0;
    const bool bTextured = HasPaint(*this, false);
    int32_t n =
        bTextured ? ComposePartTexture(*this, pContainer, nullptr, nPartAtom, 0, nullptr) : -1;
    return ApplyRecord(*this, mesh, gd, bTextured, n);
}

// Differs from ApplyToChunk only in where the paint comes from; both end in the same ApplyRecord,
// so the two kinds of part are dressed alike.
int SubPartMesh::ApplyToChunkFromCache(const CTriMesh& mesh, ActorGD& gd) {
    if (gd.m_nPolys <= 0) return 0;
    const bool bTextured = HasPaint(*this, true);
    int32_t n = bTextured ? ComposePartTextureFromCache(*this) : -1;
    return ApplyRecord(*this, mesh, gd, bTextured, n);
}

namespace {

// What both builds of a sub-part share: its graphics record reset for the surface, and the
// surface's mesh (the part's box when it is missing). No mesh when nothing more is built; nResult
// is then the build's answer.
struct CSubPartStart {
    // 0 stands for an error; it becomes 1 once the part is known to be valid, even if it has no
    // surface to build.
    int nResult = 0;
    const TemplatePart* pPart = nullptr;
    std::shared_ptr<CTriMesh> pMesh;
};

CSubPartStart StartSubPart(bool bFromCache, const CTemplate& tpl, int32_t nPart, ActorGD& gd,
                           SubPartMesh& rec, CStore* pContainer, int& nWrapOut) {
    CSubPartStart start;
    // Without the cache the surface can only come from the container. The test stands before Free,
    // so the present graphics survive a refused call.
    if (!bFromCache && !pContainer) return start;
    const TemplatePart* pPart = PartOf(tpl, nPart);
    if (!pPart) return start;
    gd.Free();
    rec.m_nFlags |= kGDFitAllAxes;
    gd.m_dwFlags = rec.m_nFlags;
    gd.m_nLight = -1;
    const std::string strName = bFromCache ? std::string(rec.m_surfaceId.data()) : rec.m_strSurface;
    start.nResult = 1;
    // An empty surface name is a valid sub-part with nothing to show: the old graphics are gone
    // and the answer is 1.
    if (strName.empty()) return start;

    gd.m_nSkinMode = int32_t(rec.m_nWrapMode);
    gd.m_nBones = int32_t(rec.m_wrapJoints.size());
    if (gd.m_nBones > 0) {
        gd.m_pBoneAtoms = std::make_unique<uint32_t[]>(size_t(gd.m_nBones));
        std::copy(rec.m_wrapJoints.begin(), rec.m_wrapJoints.end(), gd.m_pBoneAtoms.get());
    }
    // Only set here and never cleared, so a caller can pass the same variable for several parts
    // and learn whether one of them was wrapped.
    if (rec.m_nWrapMode == 1) nWrapOut = 1;

    std::shared_ptr<CTriMesh> pMesh =
        bFromCache ? std::shared_ptr<CTriMesh>(RemoteCacheLoadMesh(strName.c_str()))
                   : pContainer->ReadSurfaces(strName.c_str());
    if (pMesh && pMesh->FaceCount() > 0) {
        gd.m_strMesh = strName;
    } else {
        DebugLogF("MissMesh %s\n", strName.c_str());
        // Marked in both places, because the builders and ApplyRecord read the record while gd
        // keeps its own copy of the flags.
        rec.m_nFlags |= kGDMeshMissing;
        gd.m_dwFlags |= kGDMeshMissing;
        pMesh = BoxMesh(*pPart);
    }
    start.pPart = pPart;
    start.pMesh = std::move(pMesh);
    return start;
}

}  // namespace

// Builds a sub-part from its record, with mesh and paint from the cache or from the container as
// bFromCache says. A missing mesh in start is not always an error, so the answer is taken from
// nResult.
int BuildSubPartMeshChunked(bool bFromCache, CActor* pActor, const CTemplate& tpl, int32_t nPart,
                            ActorGD& gd, SubPartMesh& rec, CStore* pContainer, int& nWrapOut) {
    CSubPartStart start = StartSubPart(bFromCache, tpl, nPart, gd, rec, pContainer, nWrapOut);
    if (!start.pMesh) return start.nResult;
    const TemplatePart* pPart = start.pPart;
    std::shared_ptr<CTriMesh> pMesh = std::move(start.pMesh);
    // Fitted on each axis without asking, in line with the kGDFitAllAxes bits that StartSubPart
    // sets in the record.
    FitToPart(*pMesh, *pPart, true, true, true);

    gd.m_nChunk = NewPartChunk(pActor, nPart, *pMesh);
    if (gd.m_nChunk < 0) return 0;
    gd.m_nShadowChunk = ActorsPort()->ActorAddPartChunk(pActor, nPart);
    if (rec.m_nFlags & kGDMeshMissing) TheScene()->Chunk(gd.m_nChunk)->SetFlags(0);
    CopyMesh(gd, *pMesh, tpl, *pPart);
    // After CopyMesh, since the weight table is sized by the vertex count that CopyMesh stores.
    if (rec.m_nWrapMode == 1) CopyWrapWeights(gd, *pMesh, rec);
    return bFromCache ? rec.ApplyToChunkFromCache(*pMesh, gd)
                      : rec.ApplyToChunk(*pMesh, gd, pContainer, pPart->nName);
}

// Shows a textured box in place of a sub-part, built from the template part alone without a record
// or a look.
int BuildSubPartPlaceholderChunked(CActor* pActor, int32_t nPart) {
    const CPlaceholderStart start = StartPlaceholder(pActor, nPart);
    if (!start.pGD) return 0;
    ActorGD& gd = *start.pGD;
    CTriMesh mesh;
    // The numbers only give the box a shape to start from; the fitting on the next line brings it
    // to the template part's size and centre.
    mesh.AddBox(CVector{50, 50, 50}, CVector{100, 100, 100});
    FitToPart(mesh, *start.pPart, true, true, true);
    gd.m_nChunk = NewPartChunk(pActor, nPart, mesh);
    if (gd.m_nChunk < 0) return 0;
    start.pScene->SetChunkCulling(gd.m_nChunk, false);
    // A placeholder has no muscles: its template part's are not its mesh's.
    TemplatePart plain = *start.pPart;
    // With a count of 0 nEnd cannot pass nFirst, so CopyMesh skips the whole morph block. The
    // change is made in a copy, which leaves the shared template alone.
    plain.nMuscleCount = 0;
    CopyMesh(gd, mesh, *start.pTemplate, plain);
    gd.m_anTex[0] = PartTexture(*start.pTm, nullptr, kPlaceholderTexture);
    if (gd.m_anTex[0] >= 0) start.pTm->AddRefTex(gd.m_anTex[0]);
    WriteFaces(gd, mesh, [&](int32_t) { return CFaceLook{true, gd.m_anTex[0], false}; });

    // The parts are brought up to date before the render, so the frame drawn next already includes
    // the box.
    ActorsPort()->ActorUpdateParts(pActor, true, true);
    start.pScene->Render(0);
    return 1;
}

namespace {

// What both builds of an assembly part share: the part found in the template, its graphics record
// reset for the part's surface, and the surface's mesh (or the part's box when it is missing).
// No mesh when there is nothing more to build; bFound then says whether the part was there.
struct CAsmPartStart {
    bool bFound = false;
    int32_t nPart = -1;
    const TemplatePart* pTp = nullptr;
    ActorGD* pGD = nullptr;
    std::shared_ptr<CTriMesh> pMesh;
};

CAsmPartStart StartAsmPart(AsmPart& part, CActor* pActor, const CTemplate& tpl,
                           int32_t nBuildTime, const CAssembly* pSource, CStore* pStore) {
    // Done before the part is looked up, so the field is 0 afterwards even when the template has
    // no such part.
    part.m_nRebuild = 0;
    const auto& parts = tpl.Arrays().parts;
    auto it = std::find_if(parts.begin(), parts.end(),
                           [&](const TemplatePart& p) { return p.nName == part.m_nName; });
    CAsmPartStart start;
    const int32_t nPart = it == parts.end() ? -1 : int32_t(it - parts.begin());
    // Stored also when nothing was found, as -1, so an index from an earlier template does not
    // linger.
    part.m_nTemplateIndex = nPart;
    std::span<ActorGD> graphics = ActorsPort()->ActorPartGraphics(pActor);
    if (nPart < 0 || size_t(nPart) >= graphics.size()) return start;
    const TemplatePart& tp = *it;
    ActorGD& gd = graphics[size_t(nPart)];
    gd.m_nHeader = nBuildTime;
    const char* pszName = GetAtomText(tp.nName);
    // The joint bit is set at once because a part without a surface returns early below. It is
    // added again where the flags are rewritten, as that assignment would lose it. The names are
    // compared without regard to case.
    const bool bJointPart = pszName && (platform::AnsiCompareNoCase(pszName, "_LeftJoint") == 0 ||
                                        platform::AnsiCompareNoCase(pszName, "_RightJoint") == 0);
    if (bJointPart) gd.m_dwFlags |= kSubPartJointPart;
    AsmProgressStep();
    // From here on both builders answer true for a part with an empty surface; its existing
    // graphics are left in place, as Free has not run.
    start.bFound = true;
    if (part.m_strSurface.empty()) return start;

    gd.Free();
    part.m_nFlags |= kAsmPartPrelit;
    gd.m_strMesh = part.m_strSurface;
    gd.m_dwFlags = part.m_nFlags | kGDFitAllAxes | (bJointPart ? kSubPartJointPart : 0);
    // Must be -1 here: the plug-in build later tells by this slot whether a texture was composed.
    gd.m_anTex[0] = -1;
    gd.m_nSkinMode = int32_t(part.m_nWrapMode);
    gd.m_nBones = int32_t(part.m_wrapJoints.size());
    if (gd.m_nBones > 0) {
        gd.m_pBoneAtoms = std::make_unique<uint32_t[]>(size_t(gd.m_nBones));
        std::copy(part.m_wrapJoints.begin(), part.m_wrapJoints.end(), gd.m_pBoneAtoms.get());
    }
    std::shared_ptr<CTriMesh> pMesh;
    if (!(gd.m_dwFlags & kGDMeshMissing)) {
        pMesh = AsmLoadPartSurface(part.m_strSurface.c_str(), pSource, pStore);
        if (!pMesh || pMesh->FaceCount() <= 0) {
            DebugLogF("MissMesh %s\n", part.m_strSurface.c_str());
            // Set in gd only. The part's own flags stay clear of it, so the next build looks for
            // the surface again.
            gd.m_dwFlags |= kGDMeshMissing;
        }
    }
    if (gd.m_dwFlags & kGDMeshMissing) {
        gd.m_strMesh.clear();
        pMesh = BoxMesh(tp);
    }
    start.nPart = nPart;
    start.pTp = &tp;
    start.pGD = &gd;
    start.pMesh = std::move(pMesh);
    return start;
}

}  // namespace

// Builds an assembly part on a chunk. Once the chunk exists the answer is true, whatever the
// dressing at the end gives; false means that the template part or the chunk could not be had.
bool AsmBuildPartGraphics(AsmPart& part, CActor* pActor, const CTemplate& tpl, int32_t nBuildTime,
                          const CAssembly* pSource, CStore* pStore) {
    CAsmPartStart start = StartAsmPart(part, pActor, tpl, nBuildTime, pSource, pStore);
    if (!start.pMesh) return start.bFound;
    const int32_t nPart = start.nPart;
    const TemplatePart& tp = *start.pTp;
    ActorGD& gd = *start.pGD;
    std::shared_ptr<CTriMesh> pMesh = std::move(start.pMesh);
    // Each bit turns the fitting on for one axis, in the order x, y, z.
    FitToPart(*pMesh, tp, gd.m_dwFlags & 0x10000, gd.m_dwFlags & 0x20000, gd.m_dwFlags & 0x40000);
    gd.m_nChunk = NewPartChunk(pActor, nPart, *pMesh);
    if (gd.m_nChunk < 0) return false;
    SubPartMesh rec = SubPartMesh::FromAsmPart(part);
    // The missing-mesh and joint bits may exist only in gd, and ApplyRecord reads the record's
    // flags, so they are carried over.
    rec.m_nFlags = gd.m_dwFlags;
    gd.m_nShadowChunk = ActorsPort()->ActorAddPartChunk(pActor, nPart);
    if (gd.m_dwFlags & kGDMeshMissing) TheScene()->Chunk(gd.m_nChunk)->SetFlags(0);
    CopyMesh(gd, *pMesh, tpl, tp);
    if (part.m_nWrapMode == 1) CopyWrapWeights(gd, *pMesh, rec, "WrapFail CS %s\n");
    const bool bTextured = HasPaint(rec, false);
    // The source, the first recolour and the saved colours are known only to the assembly part, so
    // the texture is composed here instead of through ApplyToChunk.
    int32_t nTexture = bTextured ? ComposePartTexture(rec, pStore, pSource, part.m_nName,
                                                      part.m_nFirstRecolour, &part.m_savedColours)
                                 : -1;
    ApplyRecord(rec, *pMesh, gd, bTextured, nTexture);
    return true;
}

// ---- the renderer plug-in's parts: the mesh fitted into the reference cube and handed over ----

namespace {

// The scaled size, the size and the origin of a template part as the plug-in takes them.
struct CPartVectors {
    // The plug-in gets the mesh in the size of the reference cube, so the part's real size and
    // place travel beside it in these arrays. They live in the builder's frame, and the pointers
    // passed on are good only until the builder returns.
    float afScaled[3];
    float afSize[3];
    float afOrigin[3];
    explicit CPartVectors(const TemplatePart& part) {
        for (size_t k = 0; k < 3; ++k) {
            afScaled[k] = part.size[k] * kPluginRefInverse;
            afSize[k] = part.size[k];
            afOrigin[k] = part.centre[k];
        }
    }
};

// The part is the plug-in's object from now on; the vertex count of what it got is kept.
int HandOver(ActorGD& gd, uint64_t hObject, const CTriMesh& mesh) {
    // Called as the last step, after the textures, flags and colour in gd were settled and the
    // plug-in has returned an object.
    gd.Reset(hObject);
    gd.m_nHandedVerts = mesh.Count();
    return 1;
}

void FitToReference(CTriMesh& mesh, int32_t nNormalise) {
    // All three axes get the same size, so the part's proportions are no longer in the mesh.
    mesh.FitToSize(kPluginRefSize, kPluginRefSize, kPluginRefSize, kPluginRefHalf, kPluginRefHalf,
                   kPluginRefHalf, nNormalise);
}

// Per muscle of the part its atom, its target in the mesh (-1 when the
// mesh has none) and the target's weight slot of the plug-in's block (its place among the
// mesh's targets, 0 to 31).
void KeepMeshForPlugin(ActorGD& gd, const CTriMesh& mesh, const CTemplate& tpl,
                       const TemplatePart& part) {
    const auto& muscles = tpl.Arrays().muscles;
    const size_t nFirst = size_t(std::max(part.nFirstMuscle, 0));
    const size_t nEnd = std::min(muscles.size(), nFirst + size_t(std::max(part.nMuscleCount, 0)));
    // A part without muscles leaves m_nMorphs as Free left it.
    if (nEnd <= nFirst) return;
    const size_t nMorphs = nEnd - nFirst;
    gd.m_nMorphs = int32_t(nMorphs);
    gd.m_pMorphKeys = std::make_unique<int32_t[]>(nMorphs);
    gd.m_pMorphInfo = std::make_unique<int32_t[]>(nMorphs);
    const auto& targets = mesh.MorphTargets();
    for (size_t k = 0; k < nMorphs; ++k) {
        const uint16_t nMuscle = muscles[nFirst + k].nName;
        gd.m_pMorphKeys[k] = nMuscle;
        gd.m_pMorphInfo[k] = -1;
        auto it = targets.find(nMuscle);
        if (it == targets.end()) continue;
        gd.m_pMorphInfo[k] = nMuscle;
        // The slot is the target's position among the mesh's targets, not the muscle's index. With
        // targets held in the order 12, 30, 45, muscle 30 gets slot 1 even if it is the part's
        // first muscle.
        const auto nSlot = std::distance(targets.begin(), it);
        // Both numbers must lie below the limit: k indexes the slot array and nSlot the plug-in's
        // block. A muscle past the limit keeps its key and info but gets no slot.
        if (k < size_t(kGDMorphSlots) && nSlot < kGDMorphSlots)
            gd.m_anMorphSlot[k] = int32_t(nSlot);
    }
}

}  // namespace

// The plug-in counterpart of BuildPartMeshChunked: no scene chunk is made, and the mesh is handed
// over in reference size.
int BuildPartMeshPlain(CActor* pActor, const CTemplate& tpl, int32_t nPart, ActorGD& gd,
                       PartLook& look, CStore* pContainer) {
    const TemplatePart* pPart = PartOf(tpl, nPart);
    if (!pPart) return 0;
    std::shared_ptr<CTriMesh> pMesh = StartLookPart(*pPart, gd, look, pContainer);
    FitToReference(*pMesh, 0);
    // Has to come before the look is applied, because the description for the plug-in takes its
    // morph count from gd.
    KeepMeshForPlugin(gd, *pMesh, tpl, *pPart);
    const CPartVectors v(*pPart);
    return ApplyPartLookPlain(look, *pMesh, gd, pContainer, pActor, nPart,
                              look.m_nFlags & (kLookMeshMissing | kLookMissingToo), v.afScaled,
                              v.afSize, v.afOrigin);
}

int ApplyPartLookPlain(const PartLook& look, const CTriMesh& mesh, ActorGD& gd, CStore* pContainer,
                       CActor* pActor, int32_t nPart, bool bMeshMissing, const float* pScaled,
                       const float* pSize, const float* pOrigin) {
    const CRendererExports* pPlugin = RendererPlugin();
    CTexMan* pTm = TheTexMan();
    char szName[64];
    if (!pPlugin || !pTm || !MeshDigestName(mesh, szName)) return 0;

    // Textures, flags and colour are worked out in local copies and reach gd only once the plug-in
    // has made an object.
    std::array<int32_t, kGDTextures> slots = gd.m_anTex;
    uint32_t dwFlags = gd.m_dwFlags;
    uint32_t crColor = gd.m_crColor;
    const bool bTextured = !(look.m_nFlags & kLookMeshMissing) && !look.Texture(0).empty();
    if (bTextured) {
        slots = LookTextures(*pTm, look, dwFlags, pContainer);
        dwFlags &= ~kGDPlainColour;
    } else {
        dwFlags |= kGDPlainColour;
        crColor = look.Colour();
    }
    SurfaceDesc desc;
    desc.FillPart(szName, {pActor, nPart, bMeshMissing, &mesh, pScaled, pSize, pOrigin}, slots[0],
                  dwFlags, crColor, gd.m_nMorphs);
    const uint64_t hObject = pPlugin->CreateSubPart(&desc);
    // Without an object the part keeps what it had, and no reference is taken.
    if (!hObject) return 0;
    if (bTextured) {
        for (int32_t n : gd.m_anTex)
            if (n >= 0) pTm->ReleaseTex(n);
        gd.m_anTex = slots;
        // Slots that share a texture each take a reference of their own: a look naming one texture
        // takes six, and the same loop over the old slots gives them back one by one.
        for (int32_t n : gd.m_anTex)
            if (n >= 0) pTm->AddRefTex(n);
    }
    gd.m_dwFlags = dwFlags;
    gd.m_crColor = crColor;
    return HandOver(gd, hObject, mesh);
}

// Makes the plug-in's object for a record. With bKeepTexture the caller has already put the
// texture into slot 0 and holds its reference, so nothing is composed and no reference changes
// hands.
int SubPartMesh::CreatePluginSubPart(CActor* pActor, int32_t nValue, bool bFromCache,
                                     bool bExtraFlag, bool bKeepTexture, const CTriMesh& mesh,
                                     const float* pFirst, const float* pSecond, const float* pThird,
                                     ActorGD& gd, CStore* pContainer, uint32_t nPartAtom) {
    const CRendererExports* pPlugin = RendererPlugin();
    char szName[64];
    if (!pPlugin || !MeshDigestName(mesh, szName)) return 0;

    int32_t nTexture = gd.m_anTex[0];
    uint32_t dwFlags = gd.m_dwFlags;
    uint32_t crColor = gd.m_crColor;
    bool bNewTexture = false;
    if (HasPaint(*this, bFromCache)) {
        if (!bKeepTexture) {
            nTexture = bFromCache
                           ? ComposePartTextureFromCache(*this)
                           : ComposePartTexture(*this, pContainer, nullptr, nPartAtom, 0, nullptr);
            // Remembers that slot 0 has to be exchanged after success. The exchange also happens
            // when composing gave -1, which then empties the slot.
            bNewTexture = true;
        }
        dwFlags &= ~kGDPlainColour;
    }
    if (!HasPaint(*this, bFromCache) || nTexture < 0) {
        // No base image could be made: the part shows its paint colour instead.
        dwFlags |= kGDPlainColour;
        crColor = m_nPaintColour;
    }
    SurfaceDesc desc;
    // The description takes scaled size, size and origin, while this method receives size, origin
    // and scaled size; that is why pThird comes first. Callers must keep to their order.
    desc.FillPart(szName, {pActor, nValue, bExtraFlag, &mesh, pThird, pFirst, pSecond}, nTexture,
                  dwFlags, crColor, gd.m_nMorphs);
    const uint64_t hObject = pPlugin->CreateSubPart(&desc);
    if (!hObject) return 0;
    if (bNewTexture) {
        CTexMan* pTm = TheTexMan();
        if (pTm && gd.m_anTex[0] >= 0) pTm->ReleaseTex(gd.m_anTex[0]);
        gd.m_anTex[0] = nTexture;
        if (pTm && nTexture >= 0) pTm->AddRefTex(nTexture);
    }
    gd.m_dwFlags = dwFlags;
    gd.m_crColor = crColor;
    return HandOver(gd, hObject, mesh);
}

// Shares its start with the chunked build, so the same records are accepted and the same answers
// given. It then fits the mesh to the reference cube and leaves the texture to
// CreatePluginSubPart.
int BuildSubPartMeshPlain(bool bFromCache, CActor* pActor, const CTemplate& tpl, int32_t nPart,
                          ActorGD& gd, SubPartMesh& rec, CStore* pContainer, int& nWrapOut) {
    CSubPartStart start = StartSubPart(bFromCache, tpl, nPart, gd, rec, pContainer, nWrapOut);
    if (!start.pMesh) return start.nResult;
    const TemplatePart* pPart = start.pPart;
    std::shared_ptr<CTriMesh> pMesh = std::move(start.pMesh);
    FitToReference(*pMesh, 0);
    // The plug-in weights the wrapped parts from the mesh it receives.
    KeepMeshForPlugin(gd, *pMesh, tpl, *pPart);
    const CPartVectors v(*pPart);
    return rec.CreatePluginSubPart(pActor, nPart, bFromCache, rec.m_nFlags & kGDMeshMissing, false,
                                   *pMesh, v.afSize, v.afOrigin, v.afScaled, gd, pContainer,
                                   pPart->nName);
}

int BuildSubPartPlaceholderPlain(CActor* pActor, int32_t nPart) {
    const CPlaceholderStart start = StartPlaceholder(pActor, nPart);
    if (!start.pGD) return 0;
    ActorGD& gd = *start.pGD;
    CTriMesh mesh;
    mesh.AddBox(CVector{kPluginRefHalf, kPluginRefHalf, kPluginRefHalf},
                CVector{kPluginRefSize, kPluginRefSize, kPluginRefSize});
    FitToReference(mesh, 0);
    gd.m_anTex[0] = start.pTm->LoadPluginTex(kPlaceholderTexture, false, 0);
    if (gd.m_anTex[0] >= 0) start.pTm->AddRefTex(gd.m_anTex[0]);
    const CPartVectors v(*start.pPart);
    // Goes through the graphics record's own method, as a placeholder has no sub-part record to
    // take paint from. The update and the render that follow also run when no object was made; the
    // caller learns that from the result.
    const int nResult =
        gd.CreatePluginSubPart(pActor, nPart, false, mesh, v.afScaled, v.afSize, v.afOrigin);
    ActorsPort()->ActorUpdateParts(pActor, true, true);
    start.pScene->Render(0);
    return nResult;
}

// The plug-in counterpart of AsmBuildPartGraphics. Here the answer depends on the last step: false
// when the plug-in gives no object.
bool AsmBuildPartGraphicsPlugin(AsmPart& part, CActor* pActor, const CTemplate& tpl,
                                int32_t nBuildTime, const CAssembly* pSource, CStore* pStore) {
    CAsmPartStart start = StartAsmPart(part, pActor, tpl, nBuildTime, pSource, pStore);
    if (!start.pMesh) return start.bFound;
    const int32_t nPart = start.nPart;
    const TemplatePart& tp = *start.pTp;
    ActorGD& gd = *start.pGD;
    std::shared_ptr<CTriMesh> pMesh = std::move(start.pMesh);
    // The one build that passes 1 as the last argument of the fitting; the other plug-in builds
    // pass 0.
    FitToReference(*pMesh, 1);
    SubPartMesh rec = SubPartMesh::FromAsmPart(part);
    rec.m_nFlags = gd.m_dwFlags;
    if (part.m_nWrapMode == 1) {
        // Only the traces matter here: the plug-in weights the parts from the mesh it gets.
        gd.m_nVerts = pMesh->Count();
        CopyWrapWeights(gd, *pMesh, rec, "WrapFail CS %s\n");
        gd.m_nVerts = 0;
        gd.m_pBoneWeights.reset();
    }
    if (HasPaint(rec, false)) {
        // Composed here because CreatePluginSubPart passes on neither the assembly source nor the
        // recolour and saved colours.
        int32_t nTexture = ComposePartTexture(rec, pStore, pSource, part.m_nName,
                                              part.m_nFirstRecolour, &part.m_savedColours);
        if (nTexture >= 0) {
            gd.m_anTex[0] = nTexture;
            // This is the slot's only reference: the call below is told to keep the texture and
            // takes no second one.
            if (CTexMan* pTm = TheTexMan()) pTm->AddRefTex(nTexture);
            gd.m_dwFlags &= ~kGDPlainColour;
        }
    }
    const CPartVectors v(tp);
    // Without a texture the record's own step dresses the part in its paint colour.
    return rec.CreatePluginSubPart(pActor, nPart, false, false, gd.m_anTex[0] >= 0, *pMesh,
                                   v.afSize, v.afOrigin, v.afScaled, gd, pStore, part.m_nName) != 0;
}
