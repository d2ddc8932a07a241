/*
 * Classifies and locates picked items, renders actors into picture files and keeps one
 * program-wide copy of a mesh's arrays. Live objects are reached through the actors, rooms and
 * scene ports. SaveMeshArrays fills g_meshSave and RestoreMeshArrays copies it back, both under
 * its mutex. The copy does not record which mesh it came from, so a restore must follow the save
 * of the same mesh with no other save between. After MisctoolExit a restore copies nothing until
 * the next save.
 */
#include "base/world/SceneItems.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/image/Dib.h"
#include "base/content/SharedBuffers.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/RoomsPort.h"
#include "base/ports/ScenePort.h"

namespace {

constexpr uint32_t kSnapshotSquare = 0x4;
// Added to the caller's flags for every snapshot render.
constexpr uint32_t kSnapshotRenderFlag = 0x10000;

// A width of 100 gives a height of 160, or 100 with the square flag. The result is the render's
// own, and the picture is freed whether or not it was saved.
int Snapshot(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth, double d1,
             double d2, double d3, bool bOutputs) {
    int32_t nHeight = (nFlags & kSnapshotSquare) ? nWidth : int32_t(std::lround(1.6 * nWidth));
    DIBHandle hDIB = DIBCreate(nWidth, nHeight, 16);
    if (!hDIB) return 0;
    // These live only for the render call and their contents are dropped; bOutputs merely decides
    // whether the renderer sees pointers or nulls.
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
    if (bOutputs) {
        render.pOut1 = &out1;
        render.pOut2 = &out2;
        render.pOut3 = &out3;
    }
    int nResult = ScenePort()->RenderActorToDIB(render);
    hDIB.Unlock();
    if (nResult) DIBSave(hDIB, pszPath);
    DIBFree(hDIB);
    return nResult;
}

// The twelve save buffers, sized for the largest vertex count seen.
struct CMeshSave {
    // Guards all the fields below. Free does not take it, so its callers must already hold it.
    std::mutex lock;
    // The vertex count the buffers have room for; nVertices is the count of the last save and may
    // be smaller.
    int32_t nCapacity = 0;
    int32_t nVertices = 0;
    std::array<std::vector<uint8_t>, 10> vertexArrays;
    std::array<std::vector<uint8_t>, 2> byteArrays;
    std::array<size_t, 2> byteLengths{};

    void Free() {
        // Swapping with an empty vector gives the memory back, where clear would keep it reserved.
        for (auto& a : vertexArrays) std::vector<uint8_t>().swap(a);
        for (auto& a : byteArrays) std::vector<uint8_t>().swap(a);
        byteLengths = {};
        nCapacity = nVertices = 0;
    }
};
CMeshSave g_meshSave;

}  // namespace

ESceneItemClass SceneItemClass(int nKind, void* pObject) {
    if (nKind == kSceneItemActor) return ESceneItemClass::Actor;
    if (nKind != kSceneItemGroup) return ESceneItemClass::None;
    // A null group counts as type 0 and so ends up as Polygroup, as do types 9 to 99.
    int32_t nType = pObject ? RoomsPort()->GroupType(pObject) : 0;
    if (nType >= kGroupTypeThingFirst) return ESceneItemClass::Thing;
    if (nType >= kGroupTypeFurnitureFirst && nType <= kGroupTypeFurnitureLast)
        return ESceneItemClass::Furniture;
    return ESceneItemClass::Polygroup;
}

int SceneItemPosition(CVector& position, int nKind, void* pObject, int32_t nPart) {
    // Cleared first, so that each early return leaves the zero vector.
    position = CVector();
    if (!pObject) return 0;
    bool bFound = false;
    switch (nKind) {
    case kSceneItemActor:
        if (nPart < 0 || nPart == INT32_MAX) return 0;
        bFound = ActorsPort()->ActorPartPosition(pObject, nPart, position);
        break;
    case kSceneItemGroup:
        bFound = RoomsPort()->GroupPosition(pObject, position);
        break;
    case kSceneItemWf:
        bFound = RoomsPort()->ItemPosition(pObject, position);
        break;
    default:
        return 0;
    }
    // An owner that does not know the item may have written part of the vector.
    if (!bFound) position = CVector();
    return bFound ? 1 : 0;
}

int SaveActorSnapshot(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth, int,
                      double dValue1, double dValue2, double dValue3) {
    return Snapshot(pszPath, pActor, nFlags, nWidth, dValue1, dValue2, dValue3, true);
}

int SaveActorSnapshot2(const char* pszPath, CActor* pActor, uint32_t nFlags, int32_t nWidth, int,
                       double dValue1, double dValue2, double dValue3) {
    // Asked anew for each snapshot, as the answer decides whether output vectors are passed.
    bool bBound = ScenePort()->RendererBound();
    return Snapshot(pszPath, pActor, nFlags, nWidth, dValue1, dValue2, dValue3, bBound);
}

int SaveMeshArrays(void* pMesh) {
    CMeshArrayView view;
    // The result is 1 here too, so it does not tell whether anything was copied; the previous save
    // stays as it was.
    if (!pMesh || !ActorsPort()->MeshArrays(pMesh, view)) return 1;
    int32_t n = std::max(view.nVertices, 0);
    std::lock_guard guard(g_meshSave.lock);
    // The buffers only grow: after a mesh of 1000 vertices, one of 500 reuses them.
    if (n > g_meshSave.nCapacity) {
        // All twelve are regrown together, so they always fit the same count.
        g_meshSave.Free();
        for (size_t i = 0; i < kMeshVertexStrides.size(); ++i)
            g_meshSave.vertexArrays[i].resize(size_t(n) * kMeshVertexStrides[i]);
        for (auto& a : g_meshSave.byteArrays) a.resize(size_t(n) * kMeshByteStride);
        // Set only once all the buffers are resized. Should an allocation throw, the capacity
        // stays 0 from Free and the next save with vertices grows them again.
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
        // Keeps the length after the limit, which the restore relies on: with 10 vertices at most
        // 50 bytes are stored, even if the mesh claimed 80.
        g_meshSave.byteLengths[i] = nLength;
    }
    return 1;
}

int RestoreMeshArrays(void* pMesh) {
    CMeshArrayView view;
    if (!pMesh || !ActorsPort()->MeshArrays(pMesh, view)) return 1;
    std::lock_guard guard(g_meshSave.lock);
    // Never more than was saved, whatever the object claims now.
    size_t n = size_t(std::clamp(view.nVertices, 0, g_meshSave.nVertices));
    // The saved data is left in place, so the same save can be restored repeatedly.
    for (size_t i = 0; i < kMeshVertexStrides.size(); ++i)
        if (view.vertexArrays[i] && n)
            std::memcpy(view.vertexArrays[i], g_meshSave.vertexArrays[i].data(),
                        n * kMeshVertexStrides[i]);
    for (size_t i = 0; i < 2; ++i) {
        // The smaller length wins: 50 bytes saved and 30 claimed now copies 30. The mesh's own
        // length is not changed.
        size_t nLength = std::min(view.byteLengths[i], g_meshSave.byteLengths[i]);
        if (view.byteArrays[i] && nLength)
            std::memcpy(view.byteArrays[i], g_meshSave.byteArrays[i].data(), nLength);
    }
    return 1;
}

int MisctoolInit() { return 1; }

int MisctoolExit() {
    {
        // The inner block releases the mutex before the shared buffers are freed.
        std::lock_guard guard(g_meshSave.lock);
        g_meshSave.Free();
    }
    FreeSharedBuffers();
    return 1;
}
