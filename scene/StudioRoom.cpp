/*
 * Builds a plain room in code: one square grey floor, one region and four cameras around the
 * middle. BuildStudioRoom starts the room, has FillStudioRoom put in the contents, builds the
 * floor and then makes the room the current one. A bound renderer plug-in is given both polygon
 * buffers last, once the room stands.
 */
#include <algorithm>
#include <array>
#include <memory>

#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/world/SceneTools.h"
#include "geometry/Material.h"
#include "geometry/Matrix.h"
#include "rooms/Room.h"
#include "scene/Scene.h"

namespace {

constexpr float kStudioFloorY = 500.0f;
constexpr float kStudioHalfSize = 500.0f;
constexpr float kStudioWalkMargin = 50.0f;
constexpr int32_t kStudioFloorGrey = 64;
constexpr double kStudioCameraDistance = 6.0;

// Built in place of a room file: the studio must open even when the content is damaged.
void FillStudioRoom(CRoom& room) {
    const float s = kStudioHalfSize;
    // The corners go round the square in x and z; walk area, floor and region share this one list,
    // so they cover the same ground.
    room.m_pVertices = {CVector{-s, kStudioFloorY, -s}, CVector{s, kStudioFloorY, -s},
                        CVector{s, kStudioFloorY, s}, CVector{-s, kStudioFloorY, s}};
    const std::array<int32_t, 4> corners{0, 1, 2, 3};
    room.SetWalkArea(int32_t(corners.size()), corners.data(), kStudioWalkMargin);

    auto pMaterial = std::make_unique<CMaterial>();
    // The same value in all three bytes gives 0x404040, which reads alike in either colour order.
    pMaterial->SetRGB(kStudioFloorGrey | kStudioFloorGrey << 8 | kStudioFloorGrey << 16);
    const int32_t nMaterial = room.AddMaterial(std::move(pMaterial), 0, 0);

    auto pFloor = std::make_unique<CFloor>();
    pFloor->m_pnVertex.assign(corners.begin(), corners.end());
    pFloor->m_nMaterial = nMaterial;
    pFloor->m_bPieceTex = 0;  // one colour: no shadow map to make
    pFloor->m_dDiff = 1.0;
    room.m_pFloors.push_back(std::move(pFloor));
    // The count is kept beside the vector and must match it, as for regions and cameras below.
    room.m_nFloors = 1;

    CRegion region;
    region.m_pnVertex.assign(corners.begin(), corners.end());
    region.SetSees(0);
    region.Prepare(room.m_pVertices);
    room.m_pRegions.push_back(std::move(region));
    room.m_nRegions = 1;

    const CVector target{0.0f, 100.0f, 0.0f};
    // Each eye is 400 from the middle, inside the floor's half size of 500.
    for (const CVector& eye : {CVector{0.0f, 100.0f, 400.0f}, CVector{400.0f, 100.0f, 0.0f},
                               CVector{0.0f, 100.0f, -400.0f}, CVector{-400.0f, 100.0f, 0.0f}}) {
        SceneView view;
        view.Init();
        std::fill(std::begin(view.m_abRegions), std::end(view.m_abRegions), uint8_t(0));
        view.m_abRegions[0] = 1;  // region 0 only
        view.m_vEye = eye;
        view.m_vTarget = target;
        // Must come before the matrix, which is made from the view's target and up vector.
        CameraTargetAndUp(view.m_vEye, view.m_vTarget, view.m_vUp, kStudioCameraDistance);
        CMatrix matrix;
        // Target first, as every room camera: the view then looks from the eye towards it.
        LookAtMatrix(view.m_vTarget, view.m_vEye, view.m_vUp, matrix);
        std::copy(std::begin(matrix.m), std::end(matrix.m), std::begin(view.m_afMatrix));
        room.m_pCameras.push_back(view);
    }
    room.m_nCameras = int32_t(room.m_pCameras.size());
}

}  // namespace

int CScene::BuildStudioRoom() {
    StartRoomBuild();
    m_pRoom->m_strName = "ActorStudio";
    FillStudioRoom(*m_pRoom);
    // FillStudioRoom has added exactly one floor, so index 0 exists.
    m_pRoom->m_pFloors[0]->Build(0, m_pRoom.get(), 0);
    ScenePort()->FreeUnusedTex();
    g_pCurrentRoom = m_pRoom.get();
    m_bStudioRoom = true;
    NoteForeChunkStart();
    // A bound plug-in draws the room from its own copy of the two buffers.
    if (ScenePort()->RendererBound()) {
        // The side is deleted before its buffers are added anew.
        ScenePort()->RendererDelSide(0);
        ScenePort()->RendererAddPolyBuffer(ESceneBuffer::Back,
                                           ScenePort()->EntryCount(ESceneBuffer::Back));
        ScenePort()->RendererAddPolyBuffer(ESceneBuffer::Fore,
                                           ScenePort()->EntryCount(ESceneBuffer::Fore));
    }
    return 1;
}
