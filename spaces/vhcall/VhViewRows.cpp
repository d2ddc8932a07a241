// The view, screen and rendering functions of the house-and-visitor module: their handlers and
// the family's rows in table order.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/world/SceneTools.h"
#include "geometry/Matrix.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/raster/Blit16.h"
#include "scene/raster/SoftRenderer.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhView.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"

namespace {

constexpr int32_t kDefaultViewWidth = 640;
constexpr int32_t kDefaultViewHeight = 480;
constexpr double kDefaultNear = 10.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegreesPerRadian = 57.29577951308232;
// SfRegionGetSeeArr reads this many bits from the first word of a region's set, and
// SfSetRegSeeSingle refuses a seen region at or above it, so the two agree on the range 0 to 31.
constexpr int32_t kSeeBits = 32;  // the regions a region's set may name

// VhBuildView writes the record on the calling script's thread, before that view is rendered, and
// VhCurrentView copies it out; the lock makes eye, target and up come from the same view.
std::mutex g_viewLock;  // the current-view record: written by any thread that renders a view
CVhCurrentView g_currentView;

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

CRoom* CurrentRoom() {
    CScene* pScene = TheScene();
    return pScene ? pScene->Room() : nullptr;
}

// INT or REAL as a double, NIL 0; another type is the runtime's type error and 0.
double Number(CPoly value) {
    if (value.Tag() == kPolyInt) return double(int32_t(value.Word()));
    if (value.Tag() == kPolyReal) return value.RealValue();
    if (!value.IsNil()) value.TypeError(kPolyNumber);
    return 0.0;
}

// A VECTOR's three floats; another type is the runtime's type error.
bool VectorOf(CPoly value, CVector& v) {
    if (value.Tag() != kPolyVector) {
        value.TypeError(kPolyVector);
        return false;
    }
    const float* p = value.VectorData();
    v = CVector{p[0], p[1], p[2]};
    return true;
}

// Bit n lives in byte n / 8 at position n % 8: region 10 sets value 4 in byte 1. The set has 32
// bytes, so numbers outside 0 to 255 are dropped without an error, which lets VhViewRegions pass
// script numbers straight in.
void SetBit(std::array<uint8_t, 32>& set, int32_t n) {
    if (n >= 0 && n < int32_t(set.size() * 8)) set[size_t(n / 8)] |= uint8_t(1u << (n % 8));
}

// The view of the row's arguments (vecFrom, vecTo, dNear, arrRegion); false when there is no room
// or an argument had the wrong type.
bool ViewOfArgs(CPoly* pArgs, SceneView& view) {
    // The room is looked up first because the region set is worked out from it; without one, no
    // argument is checked and no type error is raised.
    CRoom* pRoom = CurrentRoom();
    if (!pRoom) return false;
    CVector vFrom, vTo;
    if (!VectorOf(pArgs[0], vFrom) || !VectorOf(pArgs[1], vTo)) return false;
    // The optional arguments are read without looking at the count, so a row that calls this must
    // deliver omitted ones as NIL.
    const double dNear = pArgs[2].IsNil() ? kDefaultNear : Number(pArgs[2]);
    view = VhBuildView(vFrom, vTo, dNear, VhViewRegions(*pRoom, vFrom, pArgs[3]));
    return true;
}

CPoly SfSetViewOpt(RuntimeThread&, CPoly* pArgs, uint32_t) {
    VhInt(pArgs[0]);
    return CPoly::Nil();
}

CPoly SfFalse(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfSetNonTessaHook(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Symbol(0); }

CPoly SfRender(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // NIL is tested apart from VhOptBool because a missing argument has to mean a full frame. The
    // scene takes 0 for a full frame and 1 for only what changed.
    const bool bFull = pArgs[0].IsNil() || VhOptBool(pArgs[0]);
    SceneState().bBackgroundSaved = false;
    if (CScene* pScene = TheScene()) pScene->Render(bFull ? 0 : 1);
    return CPoly::Nil();
}

// The level does not change the dimming: every channel is halved.
CPoly SfScreenGrey(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int nLevel = std::clamp(VhInt(pArgs[0]), 0, 31);
    CSoftRenderer* pRenderer = TheSoftRenderer();
    const bool bTarget = pRenderer && pRenderer->HasTarget();
    // With a target the rectangle covers the renderer's whole surface; otherwise the default size
    // is used. The dimming needs the target's pixels, but the blit below runs in both cases.
    const CViewRect rect{0, 0, bTarget ? pRenderer->m_nWidth : kDefaultViewWidth,
                         bTarget ? pRenderer->m_nHeight : kDefaultViewHeight};
    if (bTarget)
        DimRect16({pRenderer->m_pBits, pRenderer->m_nWidth, pRenderer->m_nHeight,
                   pRenderer->m_nStride},
                  rect, nLevel);
    ShellPort()->BlitViewRect(rect);
    return CPoly::Nil();
}

// Only a true BOOL switches copying on. NIL, numbers and other types count as off and raise no
// type error here.
CPoly SfScreenOn(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const bool bOn = pArgs[0].Tag() == kPolyBool && pArgs[0].Word() != 0;
    return Bool(SetScreenUpdate(bOn));
}

CPoly SfUpdateDisplay(RuntimeThread&, CPoly*, uint32_t) {
    if (CScene* pScene = TheScene()) pScene->FrameStep();
    return CPoly::Nil();
}

CPoly SfRenderView(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Tested before the thread check, so without a room the call ends quietly even on another
    // thread.
    if (!CurrentRoom()) return CPoly::Nil();
    VhAssertMainThread(kRenderViewLine);
    SceneView view;
    if (ViewOfArgs(pArgs, view)) VhRenderViewRecord(view);
    return CPoly::Nil();
}

// The main frame renders it on the main thread while the caller waits.
CPoly SfRenderViewMsg(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SceneView view;
    if (!ViewOfArgs(pArgs, view)) return CPoly::Nil();
    // Sent from the main thread itself, the message is handled at once.
    if (platform::IsMainThread()) {
        VhRenderViewRecord(view);
        return CPoly::Nil();
    }
    try {
        // The lambda holds the local view by reference. That works because Send returns only after
        // the main thread has handled the message; a call that merely posted it would leave the
        // reference pointing at a dead stack frame.
        platform::MainQueue().Send([&view] { VhRenderViewRecord(view); }, kMsgRenderView);
    } catch (const platform::CQueueClosed&) {
        // The program is ending: no frame to draw.
    }
    return CPoly::Nil();
}

CPoly SfRenderCamTex(RuntimeThread&, CPoly* pArgs, uint32_t) {
    VhInt(pArgs[0]);
    VhInt(pArgs[1]);
    return CPoly::Nil();
}

CPoly SfFindRegion(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CVector v;
    CRoom* pRoom = CurrentRoom();
    // VectorOf comes first in the test, so a wrong type is reported even when there is no room.
    // The -1 answers a bad argument, a missing room and a point in no region alike.
    if (!VectorOf(pArgs[0], v) || !pRoom) return CPoly::Int(-1);
    return CPoly::Int(pRoom->FindRegion(v, -1));
}

CPoly SfRegionGetSeeArr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const int32_t nRegion = VhInt(pArgs[0]);
    std::vector<CPoly> seen;
    CRoom* pRoom = CurrentRoom();
    // The number is checked against the room's count and against the vector's actual size before
    // indexing; a region that fails either test, or a missing room, gives an empty array.
    if (pRoom && nRegion >= 0 && nRegion < pRoom->m_nRegions &&
        size_t(nRegion) < pRoom->m_pRegions.size()) {
        // Only the first word is read, which covers regions 0 to 31: a value of 5 has bits 0 and 2
        // set and yields the array 0, 2.
        const uint32_t nSet = pRoom->m_pRegions[size_t(nRegion)].m_auSees[0];
        for (int32_t n = 0; n < kSeeBits; ++n)
            if (nSet & (1u << n)) seen.push_back(CPoly::Int(n));
    }
    return ArrayBuildFrom(thread, seen.data(), uint32_t(seen.size()));
}

CPoly SfSetFrustum(RuntimeThread&, CPoly* pArgs, uint32_t) {
    double ad[6];
    for (int i = 0; i < 6; ++i) ad[i] = Number(pArgs[i]);
    if (CSoftRenderer* pRenderer = TheSoftRenderer())
        pRenderer->SetFrustum(ad[0], ad[1], ad[2], ad[3], ad[4], ad[5]);
    if (CScene* pScene = TheScene()) pScene->Render(0);
    return CPoly::Nil();
}

// A region outside the room, no room, or a seen region outside the 32 a set holds change nothing
// and answer FALSE.
CPoly SfSetRegSeeSingle(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nRegion = VhInt(pArgs[0]);
    const int32_t nSeen = VhInt(pArgs[1]);
    const bool bSees = VhOptBool(pArgs[2]);
    if (!pArgs[3].IsNil() && pArgs[3].Tag() != kPolyBool) pArgs[3].TypeError(kPolyBool);
    const bool bUpdate = VhOptBool(pArgs[3], true);
    CRoom* pRoom = CurrentRoom();
    if (!pRoom || nRegion < 0 || nRegion >= pRoom->m_nRegions ||
        size_t(nRegion) >= pRoom->m_pRegions.size() || nSeen < 0 || nSeen >= kSeeBits)
        return Bool(false);
    CRegion& region = pRoom->m_pRegions[size_t(nRegion)];
    // Read before the change because the call answers the earlier state. Only nRegion's set is
    // altered; whether nSeen sees nRegion is a separate bit in the other region's set.
    const bool bWas = region.SeesRegion(nSeen) != 0;
    if (bSees)
        region.SetSees(nSeen);
    else
        region.ClearSees(nSeen);
    if (bUpdate)
        if (CScene* pScene = TheScene()) pScene->Render(0);
    return Bool(bWas);
}

CPoly SfScreenToScene(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const int32_t x = VhInt(pArgs[0]);
    const int32_t y = VhInt(pArgs[1]);
    CScene* pScene = TheScene();
    CScenePickResult pick;
    // The pick runs before the array is looked at, so a point with nothing under it answers FALSE
    // without a type error even if the third argument is not an array.
    if (!pScene || !pScene->PickPoint(x, y, pick, nullptr, 0) || pick.nKind == kPickNone)
        return Bool(false);
    if (pArgs[2].Tag() != kPolyArray) {
        pArgs[2].TypeError(kPolyArray);
        return Bool(false);
    }
    return Bool(VhFillPick(thread, pick, pArgs[2]));
}

}  // namespace

CVhCurrentView VhCurrentView() {
    std::lock_guard lock(g_viewLock);
    return g_currentView;
}

// Starts from an empty set and adds bits. In an array, elements such as 0 and 9 set bit 0 of byte
// 0 and bit 1 of byte 1; an empty array leaves no region in the view.
std::array<uint8_t, 32> VhViewRegions(CRoom& room, const CVector& vFrom, CPoly regions) {
    std::array<uint8_t, 32> set{};
    auto all = [&] {
        for (int32_t n = 0; n < room.m_nRegions; ++n) SetBit(set, n);
    };
    if (regions.Tag() == kPolyArray) {
        const ArrayHead* pHead = regions.Head();
        for (uint32_t i = 0; pHead && i < pHead->m_nCount; ++i)
            SetBit(set, VhInt(pHead->m_pElements[i]));
        return set;
    }
    const bool bNumber = regions.Tag() == kPolyInt || regions.Tag() == kPolyReal;
    // -3 serves as the mark for a value that is neither array nor number, NIL included, so it
    // falls through to the eye's region like other numbers below -2.
    const int32_t n = bNumber ? VhInt(regions) : -3;
    if (n >= 0) {
        SetBit(set, n);
    } else if (n == -1) {
        all();
    } else {
        // The eye's own bit is set whether or not its see set names it, and for -2 the regions it
        // sees are added. When the eye is in no region, -2 falls back to the whole room, while the
        // other values leave the set empty.
        const int32_t nEye = room.FindRegion(vFrom, -1);
        if (nEye >= 0) SetBit(set, nEye);
        if (n == -2 && nEye < 0) {
            all();
        } else if (n == -2 && size_t(nEye) < room.m_pRegions.size()) {
            const CRegion& eye = room.m_pRegions[size_t(nEye)];
            for (int32_t r = 0; r < room.m_nRegions; ++r)
                if (eye.SeesRegion(r)) SetBit(set, r);
        }
    }
    return set;
}

SceneView VhBuildView(const CVector& vFrom, const CVector& vTo, double dNear,
                      const std::array<uint8_t, 32>& regions) {
    SceneView view;
    view.Init();
    view.m_vEye = vFrom;
    view.m_vTarget = vTo;
    view.m_dNear = dNear;
    // The matrix needs the up vector, so this has to run before LookAtMatrix. The record saved
    // below takes target and up as they stand after this call, not the raw arguments.
    CameraTargetAndUp(view.m_vEye, view.m_vTarget, view.m_vUp, 6.0);
    CMatrix m;
    LookAtMatrix(view.m_vTarget, view.m_vEye, view.m_vUp, m);
    std::copy(std::begin(m.m), std::end(m.m), std::begin(view.m_afMatrix));
    std::copy(regions.begin(), regions.end(), std::begin(view.m_abRegions));
    std::lock_guard lock(g_viewLock);
    g_currentView = {view.m_vEye, view.m_vTarget, view.m_vUp};
    return view;
}

void VhRenderViewRecord(const SceneView& view) {
    CScene* pScene = TheScene();
    if (!pScene || !pScene->Room()) return;
    const SceneView* pSavedView = pScene->m_pCurCameraView;
    const bool bSavedRoomCamera = pScene->m_bRoomCamera;
    const int32_t nSavedKind = pScene->m_nCameraKind;
    // The scene keeps a plain pointer to the caller's record, which must therefore stay alive
    // until CRestore has put the old pointer back at the end of the function.
    pScene->m_pCurCameraView = &view;
    pScene->m_bRoomCamera = true;
    pScene->m_nCameraKind = kStageRoomCamera;
    // Its destructor undoes the switch however the function is left from here on, an exception
    // from the render included. The camera is applied last, after the three saved fields are back,
    // so that it works from the scene's own view. The background flag is cleared since a
    // background saved during this frame belongs to the other eye point.
    struct CRestore {
        CScene& scene;
        const SceneView* pView;
        bool bRoomCamera;
        int32_t nKind;
        ~CRestore() {
            SceneState().bBackgroundSaved = false;
            scene.m_pCurCameraView = pView;
            scene.m_bRoomCamera = bRoomCamera;
            scene.m_nCameraKind = nKind;
            scene.ApplyCamera();
        }
    } restore{*pScene, pSavedView, bSavedRoomCamera, nSavedKind};
    pScene->ApplyView(view.m_afMatrix);
    ShellPort()->SetProjectionFrustum(ViewFrustum(view), 1);
    SceneState().bBackgroundSaved = false;
    pScene->Render(0);
}

// Subtracts the arctangent of x over z from a whole turn: direction (0, 1) gives a full turn,
// folded to 0; (1, 0) gives 270, (0, -1) gives 180 and (-1, 0) gives 90.
int32_t VhWallFacing(float fDX, float fDZ) {
    double dAngle = kTwoPi - std::atan2(double(fDX), double(fDZ));
    if (dAngle < 0.0) dAngle += kTwoPi;
    if (dAngle >= kTwoPi) dAngle -= kTwoPi;
    return int32_t(std::lround(dAngle * kDegreesPerRadian));
}

bool VhFillPick(RuntimeThread&, const CScenePickResult& pick, CPoly arr) {
    ArrayHead* pHead = arr.Head();
    // The tag is not tested here; SfScreenToScene has done so already, and other callers have to
    // pass an array. The count decides how many slots are written, and elements past the seventh
    // are left alone.
    if (!pHead || pHead->m_nCount < 4) return false;
    CPoly* p = pHead->m_pElements;
    p[0] = CPoly::Int(pick.nKind);
    p[1] = CPoly::Real(pick.point.x);
    p[2] = CPoly::Real(pick.point.y);
    p[3] = CPoly::Real(pick.point.z);
    if (pHead->m_nCount >= 5) p[4] = CPoly::Int(pick.nIndex);
    if (pHead->m_nCount >= 6) {
        // Only actors and groups get a class. For another kind, such as a wall, the slot takes a
        // null pointer of class 0, and an actor or group without an object gets a null pointer
        // that keeps its class.
        const uint32_t nClass = pick.nKind == kPickActor   ? uint32_t(kAtomActor)
                                : pick.nKind == kPickGroup ? uint32_t(kAtomPolygroup)
                                                           : 0u;
        // The aliasing constructor with an empty owner makes a shared pointer that refers to the
        // object without owning it, so dropping it never deletes an object of the scene.
        p[5] = pick.pObject && nClass
                   ? NewPointer(nClass, std::shared_ptr<void>(std::shared_ptr<void>{},
                                                              pick.pObject))
                   : CPoly::Pointer(0, nClass);
    }
    // For kinds other than walls the seventh element keeps what the script had in it, so it means
    // something only when element 0 says wall.
    if (pHead->m_nCount >= 7 && pick.nKind == kPickWall && pick.pObject) {
        const CWall* pWall = static_cast<const CWall*>(pick.pObject);
        p[6] = CPoly::Int(VhWallFacing(pWall->m_fDX, pWall->m_fDZ));
    }
    return true;
}

// The table is a function-local static: it is built on the first call, and later calls return a
// span over the same rows. The span isn't const, so a change made through it is seen by the next
// caller.
std::span<SysfuncRecord> VhViewRows() {
    constexpr uint32_t N = kPolyNumber;
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "SetViewOpt",
                     .handler = SfSetViewOpt,
                     .args = {kPolyInt},
                     .result = 0,
                     .help = "(nOpt) ##NORMAL, ##SMALL or ##LORES; no effect"}),
        SysfuncMake({.name = "ScreenToggleRes",
                     .handler = SfFalse,
                     .args = {},
                     .result = kPolyBool,
                     .help = "() no effect; FALSE"}),
        SysfuncMake({.name = "ScreenToggleSize",
                     .handler = SfFalse,
                     .args = {},
                     .result = kPolyBool,
                     .help = "() no effect; FALSE"}),
        SysfuncMake({.name = "SetNonTessaHook",
                     .handler = SfSetNonTessaHook,
                     .args = {kPolySymbol},
                     .result = kPolySymbol,
                     .cls = 0x20,
                     .help = "(#func) no effect; the empty symbol"}),
        SysfuncMake({.name = "Render",
                     .handler = OnMainThread<SfRender>,
                     .args = {kPolyBool},
                     .result = 0,
                     .min = 0,
                     .help = "([fFull]) renders a frame: in full (TRUE, default) or only what "
                             "changed"}),
        SysfuncMake({.name = "ScreenGrey",
                     .handler = SfScreenGrey,
                     .args = {kPolyInt},
                     .result = 0,
                     .min = 0,
                     .help = "([nDim]) dims the view"}),
        SysfuncMake({.name = "ScreenOn",
                     .handler = SfScreenOn,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .help = "(fOn) switches copying frames to the window; the previous state"}),
        SysfuncMake({.name = "UpdateDisplay",
                     .handler = SfUpdateDisplay,
                     .args = {},
                     .result = 0,
                     .help = "() runs one step of the master tick now"}),
        SysfuncMake({.name = "RenderView",
                     .handler = SfRenderView,
                     .args = {kPolyVector, kPolyVector, N, N | kPolyArray},
                     .result = 0,
                     .min = 2,
                     .help = "(vecFrom, vecTo, [dNear, arrRegion]) renders one frame from the eye "
                             "point; main thread"}),
        SysfuncMake({.name = "RenderViewMsg",
                     .handler = SfRenderViewMsg,
                     .args = {kPolyVector, kPolyVector, N, N | kPolyArray},
                     .result = 0,
                     .min = 2,
                     .help = "(vecFrom, vecTo, [dNear, arrRegion]) as RenderView, from any "
                             "thread"}),
        SysfuncMake({.name = "RenderCamTex",
                     .handler = SfRenderCamTex,
                     .args = {kPolyInt, kPolyInt},
                     .result = 0,
                     .help = "(nTexIdx, nCamIdx) no effect"}),
        SysfuncMake({.name = "FindRegion",
                     .handler = SfFindRegion,
                     .args = {kPolyVector},
                     .result = kPolyInt,
                     .help = "(vec) the region of the current room holding the point; -1"}),
        SysfuncMake({.name = "RegionGetSeeArr",
                     .handler = SfRegionGetSeeArr,
                     .args = {kPolyInt},
                     .result = kPolyArray,
                     .help = "(nRegIdx) the regions 0..31 the region sees"}),
        SysfuncMake({.name = "SetFrustum",
                     .handler = SfSetFrustum,
                     .args = {N, N, N, N, N, N},
                     .result = 0,
                     .help = "(left, right, bottom, top, near, far) the projection; renders in "
                             "full"}),
        SysfuncMake({.name = "SetRegSeeSingle",
                     .handler = SfSetRegSeeSingle,
                     .args = {kPolyInt, kPolyInt, kPolyBool, kPolyBool},
                     .result = kPolyBool,
                     .min = 3,
                     .help = "(nReg, nSeen, fSees, [fUpdate]) whether region nReg sees region "
                             "nSeen (0..31); the previous state"}),
        SysfuncMake({.name = "ScreenToScene",
                     .handler = SfScreenToScene,
                     .args = {N, N, kPolyArray},
                     .result = kPolyBool,
                     .help = "(x, y, arr) the object under the window point: kind, x, y, z, "
                             "data, object, wall facing"}),
    };
    return rows;
}
