// Cameras, the view and placement of the house-and-visitor module: the family's handlers and its
// rows in table order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/image/ImageConv.h"
#include "base/ports/ScenePort.h"
#include "base/settings/Registry.h"
#include "base/world/SceneTools.h"
#include "geometry/Matrix.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "script/runtime/SimArray.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhSceneArgs.h"

namespace {

// The lines the main-thread checks report.
constexpr int kLineCamGetCur = 8438;
constexpr int kLineCamSelect = 8542;
constexpr int kLineCamChange = 8607;

// These negative codes cannot clash with a room camera, whose index starts at 0. SfCamSelect takes
// the same three numbers as plain case labels, so a change here has to be made there too.
constexpr int32_t kCurActorView = -1;
constexpr int32_t kCurBirdsEye = -2;
constexpr int32_t kCurStandard = -3;
constexpr int32_t kRenderWidthCode = 0;
constexpr int32_t kRenderHeightCode = 1;
constexpr int32_t kDefaultRenderWidth = 640;
constexpr int32_t kDefaultRenderHeight = 480;
constexpr int32_t kStageModeStandard = 2;
constexpr double kCameraTargetDistance = 6.0;
// CamGetInfo lists regions 0 to 31 only, while CamChange accepts 0 to 255.
constexpr int32_t kReportedRegions = 32;
// One bit per region: the highest, 255, lands in byte 255 / 8 = 31, so m_abRegions needs at least
// 32 bytes.
constexpr int32_t kCameraRegions = 256;

// Writes through the value's data pointer, so the script's own vector changes in place even though
// the CPoly is const. The caller must have checked for kPolyVector first.
void PutVector(const CPoly& value, const CVector& v) {
    float* p = value.VectorData();
    p[0] = v.x, p[1] = v.y, p[2] = v.z;
}

// Gives a copy, so later writes to the script's vector do not reach it. The tag must already be
// known to be kPolyVector.
CVector VectorOf(const CPoly& value) {
    const float* p = value.VectorData();
    return CVector{p[0], p[1], p[2]};
}

// The current room's camera record; null without a room or for an index outside its cameras.
SceneView* RoomCamera(int32_t n) {
    CRoom* pRoom = g_pCurrentRoom;
    // The room keeps a camera count beside the vector itself, and the index has to lie within
    // both. With m_nCameras 4 and three records in the vector, index 3 is refused.
    if (!pRoom || n < 0 || n >= pRoom->m_nCameras || size_t(n) >= pRoom->m_pCameras.size())
        return nullptr;
    // The pointer leads into the room's own vector: writes change the room, and it must not be
    // kept past a resize of that vector.
    return &pRoom->m_pCameras[size_t(n)];
}

// The row admits any type, so all three tags are tested before the first write; on a failure no
// vector has been touched. FALSE therefore stands for a wrong argument, for no scene, and for a
// room camera being in use.
CPoly SfGetCurView(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CScene* pScene = TheScene();
    for (int i = 0; i < 3; ++i)
        if (pArgs[i].Tag() != kPolyVector) return VhBool(false);
    if (!pScene) return VhBool(false);
    CVector eye, target, up;
    pScene->GetView(eye, target, up);
    PutVector(pArgs[0], eye);
    PutVector(pArgs[1], target);
    PutVector(pArgs[2], up);
    return VhBool(!pScene->m_bRoomCamera);
}

// m_bRoomCamera is tested before the kind, so the kind counts only while that flag is set. With
// the flag set, kStageRoomCamera and m_nCurCamera 3 the answer is 3; without a scene it is -1, the
// same as for the actor's view.
CPoly SfCamGetCur(RuntimeThread&, CPoly*, uint32_t) {
    VhAssertMainThread(kLineCamGetCur);
    CScene* pScene = TheScene();
    if (!pScene || !pScene->m_bRoomCamera) return CPoly::Int(kCurActorView);
    switch (pScene->m_nCameraKind) {
        case kStageRoomCamera:
            return CPoly::Int(pScene->m_nCurCamera);
        case kStageTracking:
            return CPoly::Int(kCurBirdsEye);
        default:
            return CPoly::Int(kCurStandard);
    }
}

// An unknown camera or a non-vector among the three arguments gives an empty array and leaves the
// vectors as they were. A camera without reported regions gives an empty array too, but with the
// vectors filled.
CPoly SfCamGetInfo(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const SceneView* pCamera = RoomCamera(VhInt(pArgs[0]));
    std::vector<CPoly> regions;
    if (pCamera && pArgs[1].Tag() == kPolyVector && pArgs[2].Tag() == kPolyVector &&
        pArgs[3].Tag() == kPolyVector) {
        PutVector(pArgs[1], pCamera->m_vEye);
        PutVector(pArgs[2], pCamera->m_vTarget);
        PutVector(pArgs[3], pCamera->m_vUp);
        // Region n is bit n % 8 of byte n / 8: region 10 is bit 2 of byte 1, mask 4. The numbers
        // come out in ascending order.
        for (int32_t n = 0; n < kReportedRegions; ++n)
            if (pCamera->m_abRegions[n / 8] & (1u << (n % 8))) regions.push_back(CPoly::Int(n));
    }
    return ArrayBuildFrom(thread, regions.data(), uint32_t(regions.size()));
}

CPoly SfCamSelect(RuntimeThread&, CPoly* pArgs, uint32_t) {
    VhAssertMainThread(kLineCamSelect);
    CScene* pScene = TheScene();
    if (!pScene) return VhBool(false);
    const int32_t nCam = VhInt(pArgs[0]);
    // The negative codes have to be handled before RoomCamera, which refuses every index below 0.
    // Code -4 and lower reach the default case and end there with FALSE.
    switch (nCam) {
        case -1:
            return VhBool(pScene->SetOwnerStageMode(false, 0, false, -1, false) != 0);
        case -2:
            return VhBool(pScene->SetOwnerStageMode(true, kStageTracking, false, -1, false) != 0);
        case -3:
            return VhBool(pScene->OtherView(nullptr) != 0);
        default:
            break;
    }
    if (!RoomCamera(nCam)) return VhBool(false);
    // The standard camera's stage mode keeps the room cameras out of reach.
    if (std::atoi(RegGetString("Owner", "OwnerStageModeType", "2").c_str()) == kStageModeStandard)
        return VhBool(false);
    // With fOwnerVisCheck set the choice goes through TryCamera, and fEnforce and fAnimate are not
    // looked at. The answer is TRUE on both paths, since neither call's outcome is examined, so it
    // means that the request was passed on.
    if (VhOptBool(pArgs[1]))
        pScene->TryCamera(nCam);
    else
        pScene->SetCamera(nCam, VhOptBool(pArgs[2]), VhUpdate(pArgs[3]));
    return VhBool(true);
}

// Edits the room's camera record in place, then selects it. Camera and scene are both looked up
// before the first write, so a FALSE answer means nothing was changed. Arguments of another type
// leave their part of the record alone.
CPoly SfCamChange(RuntimeThread&, CPoly* pArgs, uint32_t) {
    VhAssertMainThread(kLineCamChange);
    const int32_t nCam = VhInt(pArgs[0]);
    SceneView* pCamera = RoomCamera(nCam);
    CScene* pScene = TheScene();
    if (!pCamera || !pScene) return VhBool(false);
    // g_pCurrentRoom needs no test of its own here: RoomCamera gives a camera only when there is a
    // room.
    g_pCurrentRoom->m_bCamerasChanged = 1;
    if (pArgs[1].Tag() == kPolyVector) pCamera->m_vEye = VectorOf(pArgs[1]);
    if (pArgs[2].Tag() == kPolyVector) pCamera->m_vTarget = VectorOf(pArgs[2]);
    // This runs even when neither point was given, and it must come after both have been stored
    // and before the matrix is built. Otherwise m_afMatrix would describe an older eye, target or
    // up than the record holds.
    CameraTargetAndUp(pCamera->m_vEye, pCamera->m_vTarget, pCamera->m_vUp, kCameraTargetDistance);
    CMatrix m;
    LookAtMatrix(pCamera->m_vTarget, pCamera->m_vEye, pCamera->m_vUp, m);
    std::copy(std::begin(m.m), std::end(m.m), std::begin(pCamera->m_afMatrix));
    const CPoly& near = pArgs[4];
    // The passage through float rounds the value to single precision before it is stored as a
    // double: 0.1 is kept as about 0.1000000015. Without a number the old distance stays.
    if (near.Tag() == kPolyInt || near.Tag() == kPolyReal)
        pCamera->m_dNear = double(float(VhNumber(near)));
    const CPoly& regions = pArgs[3];
    // A given array replaces the whole set rather than adding to it, so an empty array clears
    // every region. Any other type keeps the present ones.
    if (regions.Tag() == kPolyArray) {
        std::fill(std::begin(pCamera->m_abRegions), std::end(pCamera->m_abRegions), uint8_t(0));
        const ArrayHead* pHead = regions.Head();
        for (uint32_t i = 0; i < pHead->m_nCount; ++i) {
            // Only numbers name regions; anything else is passed over, never an error.
            const CPoly& element = pHead->m_pElements[i];
            if (element.Tag() != kPolyInt && element.Tag() != kPolyReal) continue;
            const int32_t n = VhInt(element);
            // The range test keeps the write inside the bit array. Region 37 sets bit 5 of byte 4,
            // mask 32; a number listed twice sets the same bit again without effect.
            if (n >= 0 && n < kCameraRegions) pCamera->m_abRegions[n / 8] |= uint8_t(1u << (n % 8));
        }
    }
    // Selecting comes last so that the scene is given the camera with its finished record. Unlike
    // CamSelect, this passes a fixed true as the second argument and does not consult
    // OwnerStageModeType.
    pScene->SetCamera(nCam, true, VhUpdate(pArgs[5]));
    return VhBool(true);
}

// The exchange stores the new speed and fetches the old one in a single atomic step, so two
// threads setting it at once each get the value they really replaced. Without a number the speed
// is only read.
CPoly SfCamSpeed(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::atomic<double>& speed = VhSwitches().m_dCamSpeed;
    if (pArgs[0].Tag() == kPolyInt || pArgs[0].Tag() == kPolyReal)
        return CPoly::Real(speed.exchange(VhNumber(pArgs[0])));
    return CPoly::Real(speed.load());
}

CPoly SfCamGetAmount(RuntimeThread&, CPoly*, uint32_t) {
    const CRoom* pRoom = g_pCurrentRoom;
    // Valid indices run from 0 to this count less one, so an answer of 4 means cameras 0 to 3. A
    // room without cameras gives 0, which differs from the -1 for no room.
    return CPoly::Int(pRoom ? pRoom->m_nCameras : -1);
}

// The two arguments are independent, and a missing one leaves its switch as it was. Only the
// shared switches are written; the scene is not called from here.
CPoly SfCamSetView(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CVhSwitches& switches = VhSwitches();
    if (pArgs[0].Tag() == kPolyInt || pArgs[0].Tag() == kPolyReal)
        switches.m_fStdCamRotation = float(VhNumber(pArgs[0]));
    if (pArgs[1].Tag() == kPolyInt || pArgs[1].Tag() == kPolyReal)
        switches.m_fStdCamZoom = float(VhNumber(pArgs[1]));
    return VhBool(true);
}

// The OptiCam switch is the scene's automatic camera choice.
CPoly SfSetOptiCam(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CScene* pScene = TheScene();
    if (!pScene) return VhBool(false);
    const bool bPrevious = pScene->m_bAutoCamera;
    // Anything but a BOOL switches the automatic choice off, an integer 1 or NIL included.
    // ChunkPolyHide differs: there a value that is no BOOL changes nothing.
    pScene->m_bAutoCamera = pArgs[0].Tag() == kPolyBool && pArgs[0].Word() != 0;
    return VhBool(bPrevious);
}

// Called without an argument it only reports the state; with a BOOL it stores the new one and
// still answers with the previous.
CPoly SfChunkPolyHide(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CScene* pScene = TheScene();
    if (!pScene) return VhBool(false);
    const bool bPrevious = pScene->m_nHideNewFaces != 0;
    if (pArgs[0].Tag() == kPolyBool) pScene->m_nHideNewFaces = pArgs[0].Word() != 0 ? 1 : 0;
    return VhBool(bPrevious);
}

// The rasteriser's target size; the view's first size until the view has one.
CPoly SfGetRenderInfo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nCode = VhInt(pArgs[0]);
    if (nCode != kRenderWidthCode && nCode != kRenderHeightCode) return CPoly::Int(-1);
    const CSceneViewSize size = ScenePort()->ViewSize();
    // One unusable side discards both, so the two codes answer from the same pair: a view of 800
    // by 0 reports 640 and 480, never 800 and 480.
    if (size.nWidth <= 0 || size.nHeight <= 0)
        return CPoly::Int(nCode == kRenderWidthCode ? kDefaultRenderWidth : kDefaultRenderHeight);
    return CPoly::Int(nCode == kRenderWidthCode ? size.nWidth : size.nHeight);
}

CPoly SfGetPalIdx(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (pArgs[0].Tag() != kPolyColor) return CPoly::Int(-1);
    const uint32_t c = pArgs[0].ColorValue();
    // The lowest byte is passed first: a colour value of 0x102030 is handed over as 0x30, 0x20,
    // 0x10.
    return CPoly::Int(NearestPaletteIndex(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)));
}

// The script's own vector receives the place.
CPoly SfFindPutPlace(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CRoom* pRoom = g_pCurrentRoom;
    // A BOOL row whose word carries 0, 1 or -1.
    if (!pRoom || pArgs[0].Tag() != kPolyVector) return CPoly::Bool(uint32_t(-1));
    // Only the low 16 bits of the flags survive, so -1 becomes 0xFFFF; a missing argument counts
    // as 0.
    const uint32_t nFlags = pArgs[1].IsNil() ? 0u : uint32_t(VhInt(pArgs[1])) & 0xFFFFu;
    CVector point = VectorOf(pArgs[0]);
    // The point goes in as the script's vector holds it and may be altered by the call. It is
    // written back for every result, -1 included, so a script has to look at the answer before
    // using the vector.
    const int nResult = pRoom->GetPlacementPoint(point, nFlags);
    PutVector(pArgs[0], point);
    return CPoly::Bool(uint32_t(nResult));
}

CPoly SfSnapshot(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strFile;
    // A given name passes through VhGuardPath before it is used as a file path; a missing one
    // leaves the name empty. The string has to live until the call below returns, because only its
    // characters are handed over.
    if (!pArgs[0].IsNil()) strFile = VhGuardPath(VhText(pArgs[0]).value_or("")).string();
    SceneSnapshot(strFile.c_str(), VhInt(pArgs[1]), VhInt(pArgs[2]), VhInt(pArgs[3]),
                  VhOptBool(pArgs[4]), 0, 0);
    return VhBool(false);
}

// Any argument that is no BOOL makes this a plain query. Switching on asks for the actor's view
// even if the mode was already on, while switching off leaves the view alone; without a scene the
// mode still changes.
CPoly SfGameMode(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::atomic<int32_t>& gameMode = VhSwitches().m_nGameMode;
    if (pArgs[0].Tag() != kPolyBool) return VhBool(gameMode.load() != 0);
    const bool bOn = pArgs[0].Word() != 0;
    const bool bPrevious = gameMode.exchange(bOn ? 1 : 0) != 0;
    if (bOn)
        if (CScene* pScene = TheScene()) pScene->SetOwnerStageMode(false, 0, true, -1, false);
    return VhBool(bPrevious);
}

// ANY lets every type through to the handler, so each handler behind such a column tests the tags
// itself before it touches a value's data.
constexpr uint32_t N = kPolyNumber, B = kPolyBool, I = kPolyInt, V = kPolyVector,
                   ANY = kPolyMaskAny;

}  // namespace

// Position in .args is the index in pArgs, so a handler and its row must change together.
// CamChange lists six types with .min = 4, yet its handler looks at pArgs[4] and pArgs[5] on every
// successful call, so the slots of left-out arguments must be readable.
std::span<SysfuncRecord> VhCameraRows() {
    // Static because the returned span only points at these records; a local array would be gone
    // when the caller reads it.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "GetCurView",
                     .handler = SfGetCurView,
                     .args = {ANY, ANY, ANY},
                     .result = kPolyBool,
                     .help = "(vecEP, vecVRP, vecUP) the current eye, target and up; TRUE when "
                             "the view follows the own actor"}),
        SysfuncMake({.name = "CamGetCur",
                     .handler = SfCamGetCur,
                     .args = {},
                     .result = kPolyInt,
                     .help = "() the camera in use: -1 the actor's view, a room camera, -2 the "
                             "bird's-eye view, -3 the standard camera"}),
        SysfuncMake({.name = "CamGetInfo",
                     .handler = SfCamGetInfo,
                     .args = {I, ANY, ANY, ANY},
                     .result = kPolyArray,
                     .help = "(nIdx, vecEP, vecVRP, vecUP) the room camera's points and its "
                             "regions"}),
        SysfuncMake({.name = "CamSelect",
                     .handler = SfCamSelect,
                     .args = {I, B, B, B},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(nCam, [fOwnerVisCheck, fEnforce, fAnimate]) selects a room "
                             "camera, or -1 the actor's view, -2 the bird's-eye view, -3 the next "
                             "camera"}),
        SysfuncMake({.name = "CamChange",
                     .handler = SfCamChange,
                     .args = {I, ANY, ANY, ANY, ANY, B},
                     .result = kPolyBool,
                     .min = 4,
                     .help = "(nCam, vecFrom, vecTo, arrReg, [dNear, fAnimate]) changes the room "
                             "camera and switches to it"}),
        SysfuncMake({.name = "CamSpeed",
                     .handler = SfCamSpeed,
                     .args = {N},
                     .result = kPolyReal,
                     .min = 0,
                     .help = "([dSpeed]) the speed of camera moves; the previous one"}),
        SysfuncMake({.name = "CamGetAmount",
                     .handler = SfCamGetAmount,
                     .args = {},
                     .result = kPolyInt,
                     .help = "() the number of cameras of the current room; -1 without a room"}),
        SysfuncMake({.name = "CamSetView",
                     .handler = SfCamSetView,
                     .args = {N, N},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([dRot, dZoom]) the standard camera's rotation and zoom"}),
        SysfuncMake({.name = "SetOptiCam",
                     .handler = SfSetOptiCam,
                     .args = {ANY},
                     .result = kPolyBool,
                     .help = "(nBool) the automatic choice of the camera; the previous state"}),
        SysfuncMake({.name = "ChunkPolyHide",
                     .handler = SfChunkPolyHide,
                     .args = {B},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([fHide]) whether new polygon chunks start hidden"}),
        SysfuncMake({.name = "GetRenderInfo",
                     .handler = SfGetRenderInfo,
                     .args = {I},
                     .result = kPolyInt,
                     .help = "(nCode) the 3D view's RD_WIDTH or RD_HEIGHT in pixels"}),
        SysfuncMake({.name = "GetPalIdx",
                     .handler = SfGetPalIdx,
                     .args = {ANY},
                     .result = kPolyInt,
                     .help = "(rgb) the nearest entry of the palette; -1 for no colour"}),
        SysfuncMake({.name = "FindPutPlace",
                     .handler = SfFindPutPlace,
                     .args = {ANY, I, I, I, I},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(vec, [flags, nXSize, nYSize, nZSize]) where to put an object in "
                             "the current room, written into vec: 0 on the ground, 1 stacked, -1 "
                             "no place"}),
        SysfuncMake({.name = "Snapshot",
                     .handler = SfSnapshot,
                     .args = {kPolyString, N, N, N, B},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([sFileName, nFormat, nBitsPerPixel, nQFactor, "
                             "fUseLastRenderView]) not available: always FALSE"}),
        SysfuncMake({.name = "GameMode",
                     .handler = SfGameMode,
                     .args = {B},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "([fOn]) the game mode; switching it on shows the actor's view"}),
    };
    return rows;
}
