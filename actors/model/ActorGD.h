#pragma once

// The graphics of one actor part: its mesh in part-local coordinates, its six textures and
// colour, the scene chunks that hold its transformed faces and its blob shadow, its morph
// targets and its wrap (bone) weights. The actor keeps one per part of its template in a counted
// array. A record holds a reference on each valid texture slot and owns its chunks: freeing it
// (or destroying it) gives them back. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "base/math/Vector.h"
#include "geometry/Matrix.h"

class CActor;
class CTriMesh;

inline constexpr int32_t kGDTextures = 6;
inline constexpr int32_t kGDMorphSlots = 32;

// Flag bits of ActorGD::m_dwFlags.
inline constexpr uint32_t kGDCulling = 0x1;
inline constexpr uint32_t kGDTransparent = 0x2;
inline constexpr uint32_t kGDMeshMissing = 0x4;
inline constexpr uint32_t kGDPlainColour = 0x200;  // one colour, no texture
inline constexpr uint32_t kGDFitAllAxes = 0x70000;

// Client kinds a copied record's chunks are bound with.
inline constexpr int32_t kGDChunkKind = 1;
inline constexpr int32_t kGDShadowKind = 12;

struct ActorGD {
    int32_t m_nHeader = 0;  // the build time stamp
    uint32_t m_dwFlags = 1;
    int32_t m_nLight = -1;
    std::array<int32_t, kGDTextures> m_anTex{-1, -1, -1, -1, -1, -1};
    int32_t m_nChunk = -1;
    int32_t m_nShadowChunk = -1;
    std::string m_strMesh;  // empty: the part has no geometry and is never updated
    int32_t m_nVerts = 0;
    std::unique_ptr<CVector[]> m_pVerts;
    int32_t m_nPolys = 0;
    std::array<std::unique_ptr<int32_t[]>, 4> m_pPolyIdx;  // corners A, B, C, D per face
    // Per morph target: the muscle atom and the mesh's morph-target handle (-1 not found).
    std::unique_ptr<int32_t[]> m_pMorphKeys;
    std::unique_ptr<int32_t[]> m_pMorphInfo;
    int32_t m_nMorphs = 0;
    std::unique_ptr<CVector[]> m_pMorphVerts;  // m_nMorphs blocks of m_nVerts deltas
    std::unique_ptr<CVector[]> m_pWorkVerts;   // m_nVerts; the base copy of morphed parts
    uint32_t m_crColor = 0x02000000;
    int32_t m_nHandedVerts = 0;
    std::array<int32_t, kGDMorphSlots> m_anMorphSlot = MorphSlotsCleared();
    uint64_t m_hSubPart = 0;  // the renderer plug-in's object: the part while it is bound
    int32_t m_nSkinMode = 0;
    int32_t m_nBones = 0;
    std::unique_ptr<uint32_t[]> m_pBoneAtoms;
    std::unique_ptr<float[]> m_pBoneWeights;  // m_nBones blocks of m_nVerts weights
    CMatrix m_mRest;

    ActorGD() = default;
    // Gives back the chunks and texture references.
    ~ActorGD() { Free(); }
    ActorGD(const ActorGD&) = delete;
    ActorGD& operator=(const ActorGD&) = delete;

    // Every member to its cleared value, nothing given back: for a record whose chunks and
    // references went to another record.
    void Clear();
    // Deletes the chunks (while a scene exists), frees the arrays and the mesh name, drops every
    // texture reference; slots, morph slots and chunks become -1, counts 0. Flags, light,
    // colour and the rest matrix stay. With the plug-in bound its object is deleted too.
    void Free();
    // Hands the part to the plug-in object hObject: the old object and the chunk are deleted,
    // the vertex count is kept as the handed count, the mesh arrays (but the morph count and
    // keys) are freed. 1.
    int Reset(uint64_t hObject);
    // Makes the part's plug-in object from the mesh, named by the digest of its vertices (equal
    // meshes, equal names): a cleared block with slot 0, the flags' marks, bCreatorFlag, the
    // colour, the actor, nValue, the point and the two vectors (null: not given), the mesh and
    // the morph count. 1 and Reset; 0 with the record unchanged when the digest fails, nothing
    // is bound or the plug-in makes no object.
    int CreatePluginSubPart(CActor* pActor, int32_t nValue, bool bCreatorFlag, const CTriMesh& mesh,
                            const float* pPoint, const float* pFirst, const float* pSecond);
    // Frees this record, then copies the source for the actor: texture slots with one more
    // reference each, its own copies of both chunks bound to the actor (kinds 1 and 12, extra
    // nTag), the mesh, morph and bone data and the rest matrix. 1. With the plug-in bound the
    // copy gets the morph slots, keys and count and a duplicate of the source's object
    // instead of chunks and arrays: 1 when the plug-in made one.
    int CopyFrom(const ActorGD& source, CActor* pActor, int32_t nTag);

    // Null with flag 0x200 set or without a loaded texture in slot 0.
    const char* GetTextureName() const;
    int32_t GetTexture() const { return m_anTex[0]; }
    uint32_t GetBoneAtom(int32_t nBone) const;
    // The index of the part of the actor's current template named by the bone's atom; -1.
    int32_t GetBonePart(CActor* pActor, int32_t nBone) const;

    // An actor's array: n cleared records with their count kept in front of the first, so
    // that DeleteArray frees it from its first pointer alone.
    static ActorGD* NewArray(int32_t nCount);
    // The count NewArray stored.
    static int32_t ArrayCount(const ActorGD* pArray);
    // Frees every record from the last to the first, then the block; null does nothing.
    static void DeleteArray(ActorGD* pArray);

private:
    static constexpr std::array<int32_t, kGDMorphSlots> MorphSlotsCleared() {
        std::array<int32_t, kGDMorphSlots> a{};
        a.fill(-1);
        return a;
    }
};

// The name of a mesh's plug-in object: the MD5 digest of its vertices (12 bytes each) as GUID
// text. False when the digest cannot be made.
bool MeshDigestName(const CTriMesh& mesh, char (&szName)[64]);

// Owns an actor's counted array.
struct ActorGDArrayDelete {
    void operator()(ActorGD* p) const { ActorGD::DeleteArray(p); }
};
using ActorGDArray = std::unique_ptr<ActorGD, ActorGDArrayDelete>;
inline ActorGDArray NewActorGDArray(int32_t nCount) {
    return ActorGDArray(ActorGD::NewArray(nCount));
}
inline std::span<ActorGD> ActorGDSpan(const ActorGDArray& array) {
    return {array.get(), size_t(ActorGD::ArrayCount(array.get()))};
}

// Moves a record into another slot of an array (rebuilding a template keeps the records of parts
// that stay): the target is freed and takes everything, the source is left cleared, and the
// moved chunk's client learns the part index it now draws.
void MovePartRecord(ActorGD& from, ActorGD& to, int32_t nPart);
