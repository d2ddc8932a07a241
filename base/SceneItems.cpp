/*
 * Classifies and locates scene items, renders snapshots of actors to DIB files, and saves and
 * restores the arrays of a mesh. Access to the scene objects goes through g_hooks, and each hook
 * is tested before its call, so a missing one leads to a default answer. The mesh functions share
 * the single store g_meshSave under its lock: each save replaces the counts of the one before, and
 * a restore may write into another mesh than the one saved. MisctoolExit empties that store.
 */
#include "base/SceneItems.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/Dib.h"
#include "base/SharedBuffers.h"

namespace {

// No lock guards the hooks, so they must not be replaced while another thread is using them.
CSceneItemHooks g_hooks;

constexpr uint32_t kSnapshotSquare = 0x4;
constexpr uint32_t kSnapshotRenderFlag = 0x10000;

int Snapshot(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth, double d1,
             double d2, double d3, bool bOutputs) {
    const auto& fnRender = g_hooks.m_fnRenderActorToDIB;
    if (!fnRender) return 0;
    // The picture is square or 1.6 times as high as wide: a width of 100 gives a height of 160, or
    // 100 with the square flag.
    int32_t nHeight = (nFlags & kSnapshotSquare) ? nWidth : int32_t(std::lround(1.6 * nWidth));
    DIBHandle hDIB = DIBCreate(nWidth, nHeight, 16);
    if (!hDIB) return 0;
    CVector out1, out2, out3;
    CSnapshotRender render;
    render.pActor = pActor;
    render.nPart = -1;
    render.pHeader = hDIB.Lock();
    render.pBits = DIBBits(hDIB.Lock());
    render.dValue1 = d1;
    render.dValue2 = d2;
    render.dValue3 = d3;
    render.nFlags = nFlags | kSnapshotRenderFlag;
    // The outputs point to locals of this function, so the renderer must not keep them after its
    // call; their values are dropped.
    if (bOutputs) {
        render.pOut1 = &out1;
        render.pOut2 = &out2;
        render.pOut3 = &out3;
    }
    int nResult = fnRender(render);
    hDIB.Unlock();
    // A file is written only after a nonzero answer of the renderer. That answer is also what the
    // caller gets, whatever comes of the saving.
    if (nResult) DIBSave(hDIB, pszPath);
    DIBFree(hDIB);
    return nResult;
}

// The twelve save buffers, sized for the largest vertex count seen.
struct CMeshSave {
    std::mutex lock;
    // nCapacity is the count the buffers have room for, nVertices the count of the latest save,
    // which can be smaller.
    int32_t nCapacity = 0;
    int32_t nVertices = 0;
    std::array<std::vector<uint8_t>, 10> vertexArrays;
    std::array<std::vector<uint8_t>, 2> byteArrays;
    std::array<size_t, 2> byteLengths{};

    // The caller holds the lock. Swapping with an empty vector gives the memory back, which
    // clear() need not do.
    void Free() {
        for (auto& a : vertexArrays) std::vector<uint8_t>().swap(a);
        for (auto& a : byteArrays) std::vector<uint8_t>().swap(a);
        byteLengths = {};
        nCapacity = nVertices = 0;
    }
};
CMeshSave g_meshSave;

}  // namespace

CSceneItemHooks SetSceneItemHooks(CSceneItemHooks hooks) {
    // The swap leaves the former hooks in the parameter, so the caller can put them back later.
    std::swap(g_hooks, hooks);
    return hooks;
}
const CSceneItemHooks& SceneItemHooks() { return g_hooks; }

ESceneItemClass SceneItemClass(int nKind, void* pObject) {
    if (nKind == kSceneItemActor) return ESceneItemClass::Actor;
    if (nKind != kSceneItemGroup) return ESceneItemClass::None;
    // Without the hook or an object the type counts as 0. Types between the furniture range and
    // the first thing type end as Polygroup.
    int32_t nType = g_hooks.m_fnGroupType && pObject ? g_hooks.m_fnGroupType(pObject) : 0;
    if (nType >= kGroupTypeThingFirst) return ESceneItemClass::Thing;
    if (nType >= kGroupTypeFurnitureFirst && nType <= kGroupTypeFurnitureLast)
        return ESceneItemClass::Furniture;
    return ESceneItemClass::Polygroup;
}

int SceneItemPosition(CVector& position, int nKind, void* pObject, int32_t nPart) {
    position = CVector();
    if (!pObject) return 0;
    switch (nKind) {
    case kSceneItemActor:
        if (nPart < 0 || nPart == INT32_MAX || !g_hooks.m_fnActorPartPosition) return 0;
        if (!g_hooks.m_fnActorPartPosition(pObject, nPart, position)) {
            // The hook may have written part of a position before failing, so the default is put
            // back.
            position = CVector();
            return 0;
        }
        return 1;
    case kSceneItemGroup:
        if (!g_hooks.m_fnGroupPosition) return 0;
        position = g_hooks.m_fnGroupPosition(pObject);
        return 1;
    case kSceneItemWf:
        if (!g_hooks.m_fnItemPosition) return 0;
        position = g_hooks.m_fnItemPosition(pObject);
        return 1;
    default:
        return 0;
    }
}

int SaveActorSnapshot(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth, int,
                      double dValue1, double dValue2, double dValue3) {
    return Snapshot(pszPath, pActor, nFlags, nWidth, dValue1, dValue2, dValue3, true);
}

int SaveActorSnapshot2(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth, int,
                       double dValue1, double dValue2, double dValue3) {
    // The renderer gets output vectors only while its plugin is bound; SaveActorSnapshot passes
    // them regardless.
    bool bBound = g_hooks.m_fnRendererPluginBound && g_hooks.m_fnRendererPluginBound();
    return Snapshot(pszPath, pActor, nFlags, nWidth, dValue1, dValue2, dValue3, bBound);
}

// Answers 1 even when there was nothing to save, and the earlier save then stays in place.
int SaveMeshArrays(void* pMesh) {
    CMeshArrayView view;
    if (!pMesh || !g_hooks.m_fnMeshArrays || !g_hooks.m_fnMeshArrays(pMesh, view)) return 1;
    int32_t n = std::max(view.nVertices, 0);
    std::lock_guard guard(g_meshSave.lock);
    // Buffers grow but do not shrink here. After saves of 100 and then 40 vertices the capacity is
    // still 100 while nVertices is 40, so a restore into a mesh of 100 copies 40.
    if (n > g_meshSave.nCapacity) {
        // All twelve are regrown together, so they always fit the same count.
        g_meshSave.Free();
        for (size_t i = 0; i < kMeshVertexStrides.size(); ++i)
            g_meshSave.vertexArrays[i].resize(size_t(n) * kMeshVertexStrides[i]);
        for (auto& a : g_meshSave.byteArrays) a.resize(size_t(n) * kMeshByteStride);
        // Set only after every resize has succeeded. If one throws, the 0 left by Free stands and
        // the next save with vertices allocates afresh.
        g_meshSave.nCapacity = n;
    }
    g_meshSave.nVertices = n;
    for (size_t i = 0; i < kMeshVertexStrides.size(); ++i)
        if (view.vertexArrays[i])
            std::memcpy(g_meshSave.vertexArrays[i].data(), view.vertexArrays[i],
                        size_t(n) * kMeshVertexStrides[i]);
    for (size_t i = 0; i < 2; ++i) {
        // Five bytes per vertex at most, whatever length the object claims.
        size_t nLength =
            view.byteArrays[i] ? std::min(view.byteLengths[i], size_t(n) * kMeshByteStride) : 0;
        if (nLength) std::memcpy(g_meshSave.byteArrays[i].data(), view.byteArrays[i], nLength);
        g_meshSave.byteLengths[i] = nLength;
    }
    return 1;
}

int RestoreMeshArrays(void* pMesh) {
    CMeshArrayView view;
    if (!pMesh || !g_hooks.m_fnMeshArrays || !g_hooks.m_fnMeshArrays(pMesh, view)) return 1;
    std::lock_guard guard(g_meshSave.lock);
    // Never more than was saved, whatever the object claims now.
    size_t n = size_t(std::clamp(view.nVertices, 0, g_meshSave.nVertices));
    for (size_t i = 0; i < kMeshVertexStrides.size(); ++i)
        if (view.vertexArrays[i] && n)
            std::memcpy(view.vertexArrays[i], g_meshSave.vertexArrays[i].data(),
                        n * kMeshVertexStrides[i]);
    for (size_t i = 0; i < 2; ++i) {
        // The shorter of the saved and the present length counts, so neither buffer is overrun.
        size_t nLength = std::min(view.byteLengths[i], g_meshSave.byteLengths[i]);
        if (view.byteArrays[i] && nLength)
            std::memcpy(view.byteArrays[i], g_meshSave.byteArrays[i].data(), nLength);
    }
    return 1;
}

int MisctoolInit() { return 1; }

int MisctoolExit() {
    {
        // The inner block releases the mesh lock before the shared buffers are freed. A later
        // restore finds counts of 0 and copies nothing, while a later save allocates again.
        std::lock_guard guard(g_meshSave.lock);
        g_meshSave.Free();
    }
    FreeSharedBuffers();
    return 1;
}
