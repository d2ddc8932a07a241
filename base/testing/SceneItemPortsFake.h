/*
 * Stands in for the scene, actor and room ports at once by setting hooks on three port fakes. The
 * render hook copies each request into m_renders, while the part hook looks positions up in
 * m_partPositions. Groups, items and meshes reach the hooks as void pointers and are cast back, so
 * a test must pass the address of the matching fake object. The hooks hold this, so they are
 * cleared in the destructor.
 */
#pragma once

// The scene, the actors and the rooms as the scene-item functions see them through their ports,
// for tests: renders are recorded and fill the picture with a pattern; groups, items and meshes
// are fake objects.
#include <map>
#include <vector>

#include "base/image/Dib.h"
#include "base/world/SceneItems.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/RoomsPortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/PortFake.h"

namespace basetest {

struct CFakeGroup {
    int32_t nType = 0;
    CVector position;
};

// A mesh object: its vertex count, arrays, and the byte lengths it claims.
struct CFakeMesh {
    int32_t nVertices = 0;
    std::array<std::vector<uint8_t>, 10> vertexArrays;
    // Kept apart from byteLengths, so a test can claim a length that differs from the bytes held.
    std::array<std::vector<uint8_t>, 2> byteArrays;
    std::array<size_t, 2> byteLengths{};
};

class CSceneItemPortsFake {
public:
    struct CRender {
        int32_t nWidth, nHeight, nBits, nPart;
        uint32_t nFlags;
        double d1, d2, d3;
        // True only when all three output pointers of the request are non-null.
        bool bOutputs;
    };

    // bScene: whether a scene exists to render.
    explicit CSceneItemPortsFake(bool bScene = true) {
        // Without a scene the hook stays empty, so renders get the Null answer and m_renders stays
        // empty.
        if (bScene)
            m_scene->m_fnRenderActorToDIB = [this](const CSnapshotRender& r) {
                m_renders.push_back({DIBWidth(r.pHeader), DIBHeight(r.pHeader),
                                     DIBBitCount(r.pHeader), r.nPart, r.nFlags, r.dValue1,
                                     r.dValue2, r.dValue3, r.pOut1 && r.pOut2 && r.pOut3});
                // Writes just the first byte, so pBits must point to at least one writable byte.
                r.pBits[0] = 0x5A;
                return m_nRenderResult;
            };
        m_scene->m_fnRendererBound = [this] { return m_bPluginBound; };
        m_actors->m_fnActorPartPosition = [this](void*, int32_t nPart, CVector& position) {
            auto it = m_partPositions.find(nPart);
            // A part the test has not entered answers false and leaves position untouched.
            if (it == m_partPositions.end()) return false;
            position = it->second;
            return true;
        };
        m_rooms->m_fnGroupPosition = [](void* p, CVector& position) {
            position = static_cast<CFakeGroup*>(p)->position;
            return true;
        };
        m_rooms->m_fnGroupType = [](void* p) { return static_cast<CFakeGroup*>(p)->nType; };
        m_rooms->m_fnItemPosition = [](void* p, CVector& position) {
            // An item is a bare CVector, with no struct around it.
            position = *static_cast<CVector*>(p);
            return true;
        };
        m_actors->m_fnMeshArrays = [](void* p, CMeshArrayView& view) {
            auto* pMesh = static_cast<CFakeMesh*>(p);
            view.nVertices = pMesh->nVertices;
            // The view borrows the mesh's storage: the mesh must outlive it and its vectors must
            // not be resized meanwhile.
            for (size_t i = 0; i < 10; ++i) view.vertexArrays[i] = pMesh->vertexArrays[i].data();
            for (size_t i = 0; i < 2; ++i) {
                view.byteArrays[i] = pMesh->byteArrays[i].data();
                view.byteLengths[i] = pMesh->byteLengths[i];
            }
            return true;
        };
    }
    ~CSceneItemPortsFake() {
        m_scene->m_fnRenderActorToDIB = nullptr;
        m_scene->m_fnRendererBound = nullptr;
        m_actors->m_fnActorPartPosition = nullptr;
        m_actors->m_fnMeshArrays = nullptr;
        m_rooms->m_fnGroupPosition = nullptr;
        m_rooms->m_fnGroupType = nullptr;
        m_rooms->m_fnItemPosition = nullptr;
    }
    // A copy's hooks would still point at the object copied from.
    CSceneItemPortsFake(const CSceneItemPortsFake&) = delete;
    CSceneItemPortsFake& operator=(const CSceneItemPortsFake&) = delete;

    // Read at each render, so a test may change it between calls.
    int m_nRenderResult = 1;
    bool m_bPluginBound = false;
    std::map<int32_t, CVector> m_partPositions;
    std::vector<CRender> m_renders;

private:
    CPortFake<CScenePortFake> m_scene;
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CRoomsPortFake> m_rooms;
};

}  // namespace basetest
