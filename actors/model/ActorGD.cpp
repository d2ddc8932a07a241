/*
 * Manages the graphics of one actor part, which take one of two forms: scene chunks with vertex,
 * polygon and morph arrays beside them, or an object of the renderer plugin known by m_hSubPart.
 * Textures are counted references: a copy adds one for each used slot, Free gives them back, and a
 * move passes them on without counting. Records can also live in arrays whose count is stored in
 * front of the first record, so such arrays must be both made and deleted by the functions here.
 */
#include "actors/model/ActorGD.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "actors/model/SurfaceDesc.h"
#include "actors/model/Template.h"
#include "base/crypt/MD5.h"
#include "base/ports/ActorsPort.h"
#include "base/shell/ShellWeb.h"
#include "geometry/TriMesh.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"

namespace {

// The count sits in front of the first record, padded so that the records stay aligned.
constexpr size_t kArrayLead = std::max(sizeof(size_t), alignof(ActorGD));

// The source must hold at least n elements, since its length is not known here. A null source or
// an n of 0 gives null.
template <class T>
std::unique_ptr<T[]> CopyOf(const std::unique_ptr<T[]>& p, size_t n) {
    if (!p || n == 0) return nullptr;
    auto copy = std::make_unique<T[]>(n);
    std::copy_n(p.get(), n, copy.get());
    return copy;
}

// The copy's client entry names the new owner, whatever the source's did.
void BindChunk(CScene& scene, int32_t nChunk, CActor* pActor, int32_t nKind, int32_t nTag) {
    FPolyChunk* pChunk = scene.Chunk(nChunk);
    if (!pChunk) return;
    SceneClient* pClient = scene.Client(pChunk->Client());
    if (!pClient) {
        // The copied chunk may have no client entry; then one is made and its index is stored in
        // the chunk.
        pChunk->SetClient(scene.AddClient(pActor, nKind, 1, int16_t(nTag)));
        return;
    }
    pClient->owner = pActor;
    pClient->kind = nKind;
    pClient->extra = int16_t(nTag);
    pClient->dirty = 1;
}

int32_t CopyChunk(CScene& scene, int32_t nSource, CActor* pActor, int32_t nKind, int32_t nTag) {
    // A source the scene does not know gives -1, which the records use for no chunk.
    if (!scene.Chunk(nSource)) return -1;
    int32_t nTarget = -1;
    if (!scene.CopyFPolyChunk(nSource, &nTarget)) return -1;
    BindChunk(scene, nTarget, pActor, nKind, nTag);
    return nTarget;
}

}  // namespace

// Sets the defaults without giving anything back: chunks, textures and the plugin object are
// merely forgotten. It suits a record whose resources have passed to another, as in
// MovePartRecord; Free is for one that still owns them.
void ActorGD::Clear() {
    m_nHeader = 0;
    m_dwFlags = 1;
    m_nLight = -1;
    m_anTex.fill(-1);
    m_nChunk = -1;
    m_nShadowChunk = -1;
    m_strMesh.clear();
    m_nVerts = 0;
    m_pVerts.reset();
    m_nPolys = 0;
    for (auto& p : m_pPolyIdx) p.reset();
    m_pMorphKeys.reset();
    m_pMorphInfo.reset();
    m_nMorphs = 0;
    m_pMorphVerts.reset();
    m_pWorkVerts.reset();
    m_crColor = 0x02000000;
    m_nHandedVerts = 0;
    m_anMorphSlot = MorphSlotsCleared();
    m_hSubPart = 0;
    m_nSkinMode = 0;
    m_nBones = 0;
    m_pBoneAtoms.reset();
    m_pBoneWeights.reset();
    m_mRest = CMatrix{};
}

void ActorGD::Free() {
    // Without a scene the chunk numbers are just dropped.
    if (CScene* pScene = TheScene()) {
        if (m_nChunk >= 0) pScene->DeleteFPolyChunk(m_nChunk);
        if (m_nShadowChunk >= 0) pScene->DeleteFPolyChunk(m_nShadowChunk);
    }
    m_nChunk = -1;
    m_nShadowChunk = -1;
    m_nVerts = 0;
    m_pVerts.reset();
    m_nPolys = 0;
    for (auto& p : m_pPolyIdx) p.reset();
    m_pMorphKeys.reset();
    m_pMorphInfo.reset();
    m_pMorphVerts.reset();
    m_pWorkVerts.reset();
    CTexMan* pTm = TheTexMan();
    // Each used slot holds a reference of its own, so a texture in two slots is released twice.
    // The -1 keeps a second Free from releasing it again.
    for (int32_t& n : m_anTex) {
        if (n >= 0 && pTm) pTm->ReleaseTex(n);
        n = -1;
    }
    m_nMorphs = 0;
    m_anMorphSlot = MorphSlotsCleared();
    // The handle is cleared only when the plugin is there to delete its object.
    if (m_hSubPart)
        if (const CRendererExports* pPlugin = RendererPlugin()) {
            pPlugin->DelSubPart(m_hSubPart);
            m_hSubPart = 0;
        }
    m_strMesh.clear();
    m_pBoneAtoms.reset();
    m_pBoneWeights.reset();
    m_nSkinMode = 0;
    m_nBones = 0;
}

int ActorGD::CopyFrom(const ActorGD& source, CActor* pActor, int32_t nTag) {
    // Copying a record onto itself must stop here, because Free would destroy the source.
    if (&source == this) return 1;
    Free();
    m_nHeader = source.m_nHeader;
    m_dwFlags = source.m_dwFlags;
    m_nLight = source.m_nLight;
    m_anTex = source.m_anTex;
    // The slot numbers were copied as they are, so each needs a reference to balance the release
    // in Free.
    if (CTexMan* pTm = TheTexMan())
        for (int32_t n : m_anTex)
            if (n >= 0) pTm->AddRefTex(n);
    m_crColor = source.m_crColor;
    m_nSkinMode = source.m_nSkinMode;
    m_nBones = source.m_nBones;
    m_pBoneAtoms = CopyOf(source.m_pBoneAtoms, size_t(std::max(m_nBones, 0)));
    m_strMesh = source.m_strMesh;

    // With the plugin the part is copied by duplicating its object, and no chunks or vertex arrays
    // are made. The result is 0 when the source has no object or the plugin returns none, but the
    // fields copied so far remain.
    if (const CRendererExports* pPlugin = RendererPlugin()) {
        m_anMorphSlot = source.m_anMorphSlot;
        m_hSubPart = source.m_hSubPart ? pPlugin->DuplicateSubPart(source.m_hSubPart) : 0;
        m_nMorphs = std::max(source.m_nMorphs, 0);
        m_pMorphKeys = CopyOf(source.m_pMorphKeys, size_t(m_nMorphs));
        m_pMorphInfo = CopyOf(source.m_pMorphInfo, size_t(m_nMorphs));
        return m_hSubPart != 0;
    }

    if (CScene* pScene = TheScene()) {
        m_nChunk = CopyChunk(*pScene, source.m_nChunk, pActor, kGDChunkKind, nTag);
        m_nShadowChunk = CopyChunk(*pScene, source.m_nShadowChunk, pActor, kGDShadowKind, nTag);
    }
    // A negative count is taken as 0 wherever it sizes an array.
    const size_t nVerts = size_t(std::max(source.m_nVerts, 0));
    m_nVerts = source.m_nVerts;
    m_pVerts = CopyOf(source.m_pVerts, nVerts);
    m_nPolys = source.m_nPolys;
    for (size_t k = 0; k < 4; ++k)
        m_pPolyIdx[k] = CopyOf(source.m_pPolyIdx[k], size_t(std::max(m_nPolys, 0)));
    if (source.m_nMorphs >= 1) {
        const size_t nMorphs = size_t(source.m_nMorphs);
        m_nMorphs = source.m_nMorphs;
        m_pMorphKeys = CopyOf(source.m_pMorphKeys, nMorphs);
        m_pMorphInfo = CopyOf(source.m_pMorphInfo, nMorphs);
        // The vertices of all morphs lie in one array: 3 morphs of a part with 100 vertices make
        // 300 elements. The bone weights below are sized the same way, bones times vertices.
        m_pMorphVerts = CopyOf(source.m_pMorphVerts, nMorphs * nVerts);
    }
    m_pWorkVerts = CopyOf(source.m_pWorkVerts, nVerts);
    m_pBoneWeights = CopyOf(source.m_pBoneWeights, size_t(std::max(m_nBones, 0)) * nVerts);
    m_mRest = source.m_mRest;
    return 1;
}

int ActorGD::Reset(uint64_t hObject) {
    // The old object is deleted before the new handle is stored, so hObject must not be the handle
    // already held. Textures, bone atoms and morph keys are kept.
    if (m_hSubPart)
        if (const CRendererExports* pPlugin = RendererPlugin()) pPlugin->DelSubPart(m_hSubPart);
    if (m_nChunk >= 0)
        if (CScene* pScene = TheScene()) pScene->DeleteFPolyChunk(m_nChunk);
    m_nChunk = -1;
    // The old count must be saved before the next line sets it to zero.
    m_nHandedVerts = m_nVerts;
    m_nVerts = 0;
    m_nPolys = 0;
    m_pVerts.reset();
    for (auto& p : m_pPolyIdx) p.reset();
    m_pMorphVerts.reset();
    m_pWorkVerts.reset();
    m_pBoneWeights.reset();
    m_hSubPart = hObject;
    return 1;
}

bool MeshDigestName(const CTriMesh& mesh, char (&szName)[64]) {
    static_assert(sizeof(CVector) == 12, "12 bytes per vertex are digested");
    uint8_t digest[16];
    // Only the vertex bytes are digested, 120 for 10 vertices, so meshes with equal vertices get
    // the same name even if their polygons differ.
    if (!MD5Buffer(mesh.Vertices(), size_t(std::max(mesh.Count(), 0)) * sizeof(CVector), digest))
        return false;
    char szGuid[kGuidTextLength + 1];
    if (!GUIDToString2(platform::GUID::FromBytes(std::span<const uint8_t, 16>(digest)), szGuid))
        return false;
    // The zeroed buffer and the limit of 63 bytes make sure that the name ends in a NUL.
    std::memset(szName, 0, sizeof szName);
    std::memcpy(szName, szGuid, std::min(sizeof szGuid, sizeof szName - 1));
    return true;
}

int ActorGD::CreatePluginSubPart(CActor* pActor, int32_t nValue, bool bCreatorFlag,
                                 const CTriMesh& mesh, const float* pPoint, const float* pFirst,
                                 const float* pSecond) {
    const CRendererExports* pPlugin = RendererPlugin();
    char szName[64];
    if (!pPlugin || !MeshDigestName(mesh, szName)) return 0;
    SurfaceDesc desc;
    desc.FillPart(szName, {pActor, nValue, bCreatorFlag, &mesh, pPoint, pFirst, pSecond},
                  m_anTex[0], m_dwFlags, m_crColor, m_nMorphs);
    // Created before Reset, so when the plugin returns no object the part keeps its present
    // graphics.
    const uint64_t hObject = pPlugin->CreateSubPart(&desc);
    if (!hObject) return 0;
    Reset(hObject);
    // Must follow Reset, which sets this field from the old m_nVerts.
    m_nHandedVerts = mesh.Count();
    return 1;
}

const char* ActorGD::GetTextureName() const {
    // A plain-colour part has no texture name, even if slot 0 holds a number.
    if (m_dwFlags & kGDPlainColour) return nullptr;
    const CTexMan* pTm = TheTexMan();
    if (!pTm || !pTm->Occupied(m_anTex[0])) return nullptr;
    return pTm->Name(m_anTex[0]);
}

uint32_t ActorGD::GetBoneAtom(int32_t nBone) const {
    // The 0 for a bone out of range is what GetBonePart takes as no bone.
    if (nBone < 0 || nBone >= m_nBones || !m_pBoneAtoms) return 0;
    return m_pBoneAtoms[size_t(nBone)];
}

int32_t ActorGD::GetBonePart(CActor* pActor, int32_t nBone) const {
    uint32_t nAtom = GetBoneAtom(nBone);
    const CActorTemplates* pTemplates = ActorsPort()->ActorTemplates(pActor);
    // An atom of 0 is refused before the search, where it would match a part whose name is 0. The
    // result is the index of the first part with the bone's name, so a bone named like the third
    // part gives 2.
    if (nAtom == 0 || !pTemplates || !pTemplates->m_pCurrent) return -1;
    const auto& parts = pTemplates->m_pCurrent->Arrays().parts;
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].nName == nAtom) return int32_t(i);
    return -1;
}

ActorGD* ActorGD::NewArray(int32_t nCount) {
    assert(nCount >= 0);
    const size_t n = size_t(std::max(nCount, 0));
    // One block holds the count and then the n records, and the caller gets the address of the
    // first record, not of the block. A plain delete[] would therefore release the wrong address;
    // the array must go through DeleteArray.
    void* pBlock =
        ::operator new(kArrayLead + n * sizeof(ActorGD), std::align_val_t(alignof(ActorGD)));
    *static_cast<size_t*>(pBlock) = n;
    auto* pFirst = reinterpret_cast<ActorGD*>(static_cast<uint8_t*>(pBlock) + kArrayLead);
    for (size_t i = 0; i < n; ++i) new (pFirst + i) ActorGD();
    return pFirst;
}

int32_t ActorGD::ArrayCount(const ActorGD* pArray) {
    if (!pArray) return 0;
    // Valid only for a pointer from NewArray, because it steps back over the lead to read the
    // count stored there.
    const void* pBlock = reinterpret_cast<const uint8_t*>(pArray) - kArrayLead;
    return int32_t(*static_cast<const size_t*>(pBlock));
}

void ActorGD::DeleteArray(ActorGD* pArray) {
    if (!pArray) return;
    // The count is read while the block still exists; the destructors then run from the last
    // record to the first.
    size_t n = size_t(ArrayCount(pArray));
    while (n > 0) pArray[--n].~ActorGD();
    ::operator delete(reinterpret_cast<uint8_t*>(pArray) - kArrayLead,
                      std::align_val_t(alignof(ActorGD)));
}

void MovePartRecord(ActorGD& from, ActorGD& to, int32_t nPart) {
    if (&from == &to) return;
    // The target gives up its own resources first; the assignments below would overwrite the
    // numbers by which they are released.
    to.Free();
    to.m_nHeader = from.m_nHeader;
    to.m_dwFlags = from.m_dwFlags;
    to.m_nLight = from.m_nLight;
    // The references pass over together with the slot numbers, so none is added.
    to.m_anTex = from.m_anTex;
    to.m_nChunk = from.m_nChunk;
    to.m_nShadowChunk = from.m_nShadowChunk;
    to.m_strMesh = std::move(from.m_strMesh);
    to.m_nVerts = from.m_nVerts;
    to.m_pVerts = std::move(from.m_pVerts);
    to.m_nPolys = from.m_nPolys;
    to.m_pPolyIdx = std::move(from.m_pPolyIdx);
    to.m_pMorphKeys = std::move(from.m_pMorphKeys);
    to.m_pMorphInfo = std::move(from.m_pMorphInfo);
    to.m_nMorphs = from.m_nMorphs;
    to.m_pMorphVerts = std::move(from.m_pMorphVerts);
    to.m_pWorkVerts = std::move(from.m_pWorkVerts);
    to.m_crColor = from.m_crColor;
    to.m_nHandedVerts = from.m_nHandedVerts;
    to.m_anMorphSlot = from.m_anMorphSlot;
    to.m_hSubPart = from.m_hSubPart;
    to.m_nSkinMode = from.m_nSkinMode;
    to.m_nBones = from.m_nBones;
    to.m_pBoneAtoms = std::move(from.m_pBoneAtoms);
    to.m_pBoneWeights = std::move(from.m_pBoneWeights);
    to.m_mRest = from.m_mRest;
    // Clear and not Free: the chunks, textures and plugin object now belong to the target, and
    // Free would delete them.
    from.Clear();
    CScene* pScene = TheScene();
    if (!pScene) return;
    // The client entries still carry the old part number in extra. Only that is changed and the
    // owner stays, so both records must belong to the same actor.
    for (int32_t nChunk : {to.m_nChunk, to.m_nShadowChunk})
        if (const FPolyChunk* pChunk = pScene->Chunk(nChunk))
            if (SceneClient* pClient = pScene->Client(pChunk->Client()))
                pClient->extra = int16_t(nPart);
}
