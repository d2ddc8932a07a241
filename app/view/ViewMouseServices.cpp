// The running program's side of the view's mouse, context menu and dropped addresses: the
// scene's picks, the owner's walks and teleports, the script hooks, the drags of groups and
// things, and the menu's facts and commands.
#include <cfloat>
#include <cmath>

#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/Servant.h"
#include "app/drag/DragDrop.h"
#include "app/view/ViewFrame.h"
#include "app/view/ViewMenu.h"
#include "app/view/ViewMouse.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/WindowsPort.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "geometry/Geometry2D.h"
#include "platform/crypto/Guid.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TimerService.h"
#include "rooms/PRGroup.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/ViewCalls.h"
#include "scene/plugin/RendererBinding.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/HookVerdict.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceAccessDlg.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhHooks.h"

namespace {

constexpr uint32_t kThingsLocked = 0x1000;

// Folds no scene, a failed pick and the kind for nothing into one empty result, so callers have a
// single case to test. pExclude names an object the pick is to ignore, null for none.
std::optional<CViewPick> ScenePick(int32_t x, int32_t y, const void* pExclude) {
    CScene* pScene = TheScene();
    CScenePickResult pick;
    if (!pScene || !pScene->PickPoint(x, y, pick, pExclude, 0) || pick.nKind == kPickNone)
        return std::nullopt;
    return CViewPick{pick.nKind, pick.pObject, pick.point};
}

// A hook's call; no routine lets the event go on. A result of another type is reported, which
// raises the program's exception where no box can be shown: the event stops either way.
bool CallHook(uint32_t nRoutine, std::initializer_list<CPoly> args) {
    // Routine number 0 means that no script set the hook.
    if (!nRoutine) return true;
    CPoly result;
    SimCallFunction(nRoutine, result, uint32_t(args.size()), args.begin(), CurrentRuntimeThread());
    // The guard covers the reading of the result alone; an exception from the script call itself
    // passes on to the caller.
    try {
        return HookVerdict(result);
    } catch (const std::exception&) {
        return false;
    }
}

// A routine's result read as a click's verdict: only FALSE ends the click.
bool NotFalse(const CPoly& result) { return !(result.Tag() == kPolyBool && result.Word() == 0); }

// The cast checks nothing. It holds for items picked as a group, so callers must have tested the
// pick's kind before passing its pointer on.
CPolyGroup* Group(void* p) { return static_cast<CPolyGroup*>(p); }

// The kind decides which class the object should have; the drops below confirm it with a
// dynamic_cast before they use it.
bool IsThing(CPolyGroup* pGroup) { return pGroup->m_nKind >= kGroupThing; }

// The script value of a dragged object: a thing's THING pointer, furniture's FURNITURE pointer.
CPoly ObjectValue(CPolyGroup* pGroup) {
    // An object with a thing's kind that is not a CThing falls back to the plain group value.
    if (IsThing(pGroup))
        if (CThing* pThing = dynamic_cast<CThing*>(pGroup)) return pThing->ThingValue();
    return pGroup->ScriptValue();
}

// Keeps nothing but the references to the window and its pointer. Scene, owner, view and ports are
// looked up on each call, so one that is missing or replaced between two events is noticed, and
// most calls then do nothing or report a miss.
class CViewMouseServices : public IViewMouseServices {
public:
    CViewMouseServices(IViewWindow& window, IViewPointer& pointer)
        : m_window(window), m_pointer(pointer) {}

    // The one clock for the click time, the reuse of a pick and the start times given to walks and
    // steps, which is why their differences can be compared.
    uint32_t Now() override { return platform::TickCount(); }

    bool SceneInactive() override { return UIInactive().m_bScene; }
    // The warning routine's answer means nothing.
    void InactiveWarning() override {
        // Without a warning routine nothing is shown, yet the mouse still drops the event, because
        // WarnInactive goes by SceneInactive.
        if (const uint32_t nRoutine = UIInactive().m_nWarnFunc) {
            CPoly result;
            SimCallFunction(nRoutine, result, 0, nullptr, CurrentRuntimeThread());
        }
    }
    bool FailedEntry() override { return SceneEntryFailed(); }
    // Any view mode other than the room counts as HTML, so a press there asks for the room.
    bool HtmlMode() override { return ShellPort()->ViewMode() != kViewModeRoom; }
    void PostBackToRoom() override { ShellPort()->PostUserMessage(kMsgBackToRoom, 1, 0, 0); }
    bool GameMode() override { return SpacesPort()->GameMode(); }
    bool StageMode() override {
        CScene* pScene = TheScene();
        // Without a scene there is no stage mode, and the edge zones stay available.
        return pScene && pScene->m_bRoomCamera;
    }
    bool Visiting() override { return PeerPort()->Visiting(); }
    uint32_t HostRights() override { return PeerPort()->HostRights(); }
    bool ThingsLocked() override {
        // On a visit the host's rights decide alone and the flags of the current space are not
        // read.
        if (Visiting()) return (HostRights() & kThingsLocked) != 0;
        // The local pointer keeps one and the same port alive over both calls in the next line.
        std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
        return (pSpaces->SpaceAccessFlags(pSpaces->CurrentSpace()) & kThingsLocked) != 0;
    }

    // The mouse passes button 1 for left and 0 for right, and pressed as 1 or 0: a right release
    // at (5, 7) reaches the script as 0, 0, 5, 7.
    bool ButtonHook(int32_t nButton, int32_t nPressed, int32_t x, int32_t y) override {
        return CallHook(VhHookRoutine(EVhHook::Button),
                        {CPoly::Int(nButton), CPoly::Int(nPressed), CPoly::Int(x), CPoly::Int(y)});
    }
    bool MoveHook(int32_t x, int32_t y) override {
        return CallHook(VhHookRoutine(EVhHook::Move), {CPoly::Int(x), CPoly::Int(y)});
    }
    bool DragHook(void* pGroup, int32_t x, int32_t y) override {
        const uint32_t nRoutine = VhHookRoutine(EVhHook::Drag);
        // Tested here although CallHook tests it too, so that no script value is made for the
        // object when nobody listens.
        if (!nRoutine) return true;
        return CallHook(nRoutine, {ObjectValue(Group(pGroup)), CPoly::Int(x), CPoly::Int(y)});
    }
    bool SceneTakes(EMouseEvent event, uint32_t nFlags, int32_t x, int32_t y) override {
        CScene* pScene = TheScene();
        // Without a scene nobody takes the event, and the mouse goes on with its own handling.
        if (!pScene) return false;
        switch (event) {
            case EMouseEvent::LeftDown:
                return pScene->OnLButtonDown(nFlags, x, y) != 0;
            case EMouseEvent::LeftUp:
                return pScene->OnLButtonUp(nFlags, x, y) != 0;
            case EMouseEvent::LeftDouble:
                return pScene->OnLButtonDblClk(nFlags, x, y) != 0;
            case EMouseEvent::RightDown:
                return pScene->OnRButtonDown(nFlags, x, y) != 0;
            case EMouseEvent::RightUp:
                return pScene->OnRButtonUp(nFlags, x, y) != 0;
            case EMouseEvent::RightDouble:
                return pScene->OnRButtonDblClk(nFlags, x, y) != 0;
            case EMouseEvent::Move:
                return pScene->OnMouseMove(nFlags, x, y) != 0;
        }
        // Reached just for a value outside the enumeration, since each event above returns from
        // its own case.
        return false;
    }
    void ShotAt(int32_t x, int32_t y) override { FireShotAt(x, y, 0, CPoly::Pointer(0, 0)); }

    std::optional<CViewPick> PickPoint(int32_t x, int32_t y) override {
        return ScenePick(x, y, nullptr);
    }
    // Starts drags and goes through a different scene call than PickPoint. It may return any kind
    // of item; BeginThingDrag keeps the groups.
    std::optional<CViewPick> ItemUnderCursor(int32_t x, int32_t y) override {
        CScene* pScene = TheScene();
        CScenePickResult pick;
        if (!pScene || !pScene->ItemUnderCursor(false, x, y, pick, nullptr) ||
            pick.nKind == kPickNone)
            return std::nullopt;
        return CViewPick{pick.nKind, pick.pObject, pick.point};
    }
    // Rows count from 0, so a frame 600 high ends at row 599. ClickWalk looks there for the floor
    // below a panorama.
    int32_t FrameBottomRow() override { return ViewFrame().nHeight - 1; }

    bool HasOwner() override { return OwnerActor() != nullptr; }
    // The null test matters when there is no owner: two null pointers would compare equal and pass
    // for the own actor.
    bool IsOwner(void* pActor) override { return pActor && pActor == OwnerActor(); }
    std::optional<bool> ActorClick(void* pActor, bool bDouble, int32_t x, int32_t y) override {
        CPoly result;
        // A call that found no routine gives nothing, which the click treats differently from a
        // routine's FALSE: it goes on.
        if (!static_cast<CActor*>(pActor)->CallEventRoutine(
                bDouble ? kRoutineLButtonDblClk : kRoutineLButtonDown,
                {CPoly::Int(x), CPoly::Int(y)}, result))
            return std::nullopt;
        return NotFalse(result);
    }
    // Turns the owner by a walk to the place where it already stands, with the heading to the
    // camera as the final one.
    void OwnerFaceCamera() override {
        CActor* pOwner = OwnerActor();
        CScene* pScene = TheScene();
        if (!pOwner || !pScene) return;
        // GetView fills all three; just the eye is used.
        CVector eye, target, up;
        pScene->GetView(eye, target, up);
        CVector pos;
        {
            // The position is copied under the actor's lock, and the lock is gone again before the
            // walk starts.
            CReadGuard guard(pOwner->m_lock);
            pos = pOwner->m_vPos;
        }
        // The heading comes from the eye's x and z, so the camera's height plays no part.
        OwnerStartWalkTo(pos.x, pos.y, pos.z, pOwner->CalcYRotateTo(eye.x, eye.z), 0, false);
    }
    void OwnerWalkTo(const CVector& point, std::optional<float> heading, uint32_t dwStart,
                     bool bRun) override {
        // FLT_MAX stands for no heading of its own, the same mark that ExamineTarget reads back
        // from the scene.
        OwnerStartWalkTo(point.x, point.y, point.z, heading.value_or(FLT_MAX), dwStart, bRun);
    }
    bool RegionAt(const CVector& point) override {
        CScene* pScene = TheScene();
        // Region 0 is a valid one; a negative index means that the point lies in no region, and
        // ClickUse then does not teleport.
        return pScene && pScene->Room() && pScene->Room()->FindRegion(point, -1) >= 0;
    }
    void OwnerTeleportTo(const CVector& point) override {
        CActor* pOwner = OwnerActor();
        if (!pOwner) return;
        // The owner keeps its rotation over the jump. Both angles are read under one lock so that
        // they belong together. The call below needs its leading colons, or the name would mean
        // this method, and it takes x and z without the height.
        float fRotX = 0, fRotY = 0;
        {
            CReadGuard guard(pOwner->m_lock);
            fRotX = pOwner->m_fRotX;
            fRotY = pOwner->m_fRotY;
        }
        ::OwnerTeleportTo(point.x, point.z, fRotX, fRotY);
    }
    bool ExamineTarget(const CViewPick& pick, CViewWalk& walk) override {
        CScene* pScene = TheScene();
        // Without a scene the double click ends here, as if the target had been used.
        if (!pScene) return false;
        CSceneMove move;
        move.target = pick.point;
        // Only a group or a room feature is named to the scene as a target; for an actor or the
        // floor the scene gets the bare point.
        if (pick.nKind == kPickGroup || pick.nKind == kPickFeature) {
            move.nTargetKind = pick.nKind;
            move.pTarget = pick.pItem;
        }
        if (!pScene->ClickTarget(move)) return false;
        // The scene may have changed the target, so the walk takes it from move and not from the
        // pick.
        walk.target = move.target;
        // FLT_MAX leaves the heading empty, and the owner then faces the way it walks.
        if (move.fHeading != FLT_MAX) walk.heading = move.fHeading;
        return true;
    }

    // The kind serves as the number that the mouse compares with kFirstThing.
    int32_t GroupNumber(void* pGroup) override { return Group(pGroup)->m_nKind; }
    bool GroupFixed(void* pGroup) override { return Group(pGroup)->m_bFixed != 0; }
    // The room keeps no groups of furniture yet: no object belongs to one.
    int32_t GroupIndex(void*) override { return -1; }
    CVector GroupPosition(void* pGroup) override { return Group(pGroup)->m_Placement.m_vPosition; }
    std::optional<bool> FurnClick(void* pGroup, bool bDouble, int32_t x, int32_t y) override {
        // Looked up without creating it: a name no script has used gives 0, and a known name must
        // also be a function to be called.
        const uint32_t nAtom = Symbols.Find(bDouble ? "__FurnLButtonDblClk" : "__FurnLButtonDown");
        if (!nAtom || !ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr)) return std::nullopt;
        const CPoly args[3] = {Group(pGroup)->ScriptValue(), CPoly::Int(x), CPoly::Int(y)};
        CPoly result;
        SimCallFunction(nAtom, result, 3, args, CurrentRuntimeThread());
        // Only FALSE ends the click. A routine that returns an integer 0 or nothing useful lets
        // the owner walk on.
        return NotFalse(result);
    }
    bool FireLink(void* pGroup) override {
        // The answer tells ClickUse whether to stop: without a link it goes on to teleport the
        // owner.
        if (!Group(pGroup)->GetLink()) return false;
        Group(pGroup)->FireLink();
        return true;
    }
    int32_t FeatureType(void* pFeature) override { return static_cast<CProp*>(pFeature)->m_nType; }
    void UseFeature(void* pFeature) override {
        static_cast<CProp*>(pFeature)->Activate(OwnerActor());
    }

    // This and the other moves do nothing while there is no view.
    void StepForward() override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->StepForward(Now());
    }
    void StepBackward() override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->StepBackward(Now());
    }
    void TurnLeft() override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->TurnLeft(Now());
    }
    void TurnRight() override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->TurnRight(Now());
    }
    void Zoom(bool bOut) override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->Zoom(bOut);
    }

    void CaptureMouse() override { m_pointer.BeginCapture(); }
    void ReleaseMouse() override { m_pointer.EndCapture(); }
    void SetCursor(EViewCursor cursor) override { m_window.SetCursor(cursor); }
    std::optional<EViewCursor> CurrentCursor() override { return m_pointer.CurrentCursor(); }
    CViewRect ClientRect() override { return m_window.ClientRect(); }
    // True asks for client coordinates, which the drag's history needs; the menu's CursorScreenPos
    // passes false.
    std::optional<CUIPoint> CursorPos() override { return m_window.CursorPos(true); }
    int32_t EdgeWidth() override { return m_pointer.EdgeWidth(); }
    void StartTimer(int64_t nId, uint32_t nInterval) override {
        // The callback looks the mouse up on each tick instead of holding a pointer, so a tick
        // after its destruction finds null and does nothing.
        platform::MainTimers().SetTimer(kViewTimerKind, nId, nInterval, [](uint32_t, int64_t n) {
            if (CViewMouse* pMouse = CViewMouse::Get()) pMouse->OnTimer(n);
        });
    }
    // A timer is known by kind and id together; both must match those given to SetTimer.
    void KillTimer(int64_t nId) override { platform::MainTimers().KillTimer(kViewTimerKind, nId); }
    // Tells the view which object is being dragged; ClearDrag passes null and -1 to end that.
    void SetHoverDragged(void* pGroup, int32_t nNumber) override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->SetDragged(pGroup, nNumber);
    }
    void TempDragStep(void* pGroup, int32_t x, int32_t y) override {
        Group(pGroup)->TempDraggedTo(x, y);
    }
    bool DropAt(void* pGroup, int32_t x, int32_t y, const CVector& start) override {
        CPolyGroup* p = Group(pGroup);
        // Things and furniture are dropped by different calls, and only furniture is told its
        // start. If the object's class does not fit its kind the drop counts as failed, and
        // EndThingDrag puts the object back.
        if (IsThing(p)) {
            CThing* pThing = dynamic_cast<CThing*>(p);
            return pThing && pThing->DraggedTo(x, y) != 0;
        }
        CPRGroup* pFurniture = dynamic_cast<CPRGroup*>(p);
        return pFurniture &&
               pFurniture->DragDropTo(x, y, &start, nullptr, nullptr, nullptr, nullptr) != 0;
    }
    // The group index is not used, in keeping with GroupIndex, which has none to give.
    void ReturnToStart(void* pGroup, const CVector& start, int32_t) override {
        Group(pGroup)->MoveTo(start, kMoveRedraw | kMoveNoPeers);
    }
    bool OnOwnActor(int32_t x, int32_t y) override {
        CViewMouse* pMouse = CViewMouse::Get();
        // The dragged object is left out of the pick, because it hangs under the cursor and would
        // hide the actor behind it. This works while the drag is still recorded, so it has to be
        // asked before ClearDrag.
        std::optional<CViewPick> pick = ScenePick(x, y, pMouse ? pMouse->Dragged() : nullptr);
        return pick && pick->nKind == kPickActor && IsOwner(pick->pItem);
    }
    void TakeIntoInventory(void* pThing) override {
        SpacesPort()->InventoryItemAction(Group(pThing));
    }
    // The offer of the thing's file to the user of that actor.
    void ShowHandOver(void* pGroup, void* pActor) override {
        CThing* pThing = dynamic_cast<CThing*>(Group(pGroup));
        // An object that is no thing, or a missing actor, makes no offer.
        if (!pThing || !pActor) return;
        WindowsPort()->FileOfferDlg(pThing->FilePath(), static_cast<CActor*>(pActor));
    }
    bool DragOut(void* pGroup, int32_t x, int32_t y, const CUIPoint& press) override {
        CThing* pThing = dynamic_cast<CThing*>(Group(pGroup));
        // x and y are this call's own copies and become screen coordinates here, while press stays
        // in client coordinates. If the conversion fails the thing counts as not taken, and the
        // action dialog follows.
        if (!m_window.ClientToScreen(x, y)) return false;
        return DragThingOut(x, y, pThing, press.x, press.y) != 0;
    }
    bool DesktopDropAt(int32_t x, int32_t y) override {
        // The conversion must come first, since the second call expects the converted point.
        return m_window.ClientToScreen(x, y) && DragOutByDesktop(x, y);
    }
    void ShowDropAction(void* pGroup) override {
        CDropActionDlg dlg(dynamic_cast<CThing*>(Group(pGroup)));
        // Returns when the dialog is closed; the mouse has cleared its drag by then.
        dlg.DoModal();
    }
    void Trace(const char* pszLine) override { DebugLogText(pszLine); }

private:
    // Neither is owned: both must outlive this object.
    IViewWindow& m_window;
    IViewPointer& m_pointer;
};

// Supplies the context menu with its facts and carries out its commands. Like the mouse's services
// it looks up scene, space and ports at the time of the call, so a command checks again what was
// true when the menu opened.
class CViewMenuServices : public IViewMenuServices {
public:
    explicit CViewMenuServices(IViewWindow& window) : m_window(window) {}

    std::optional<CViewPick> PickPoint(int32_t x, int32_t y) override {
        return ScenePick(x, y, nullptr);
    }
    // Takes a snapshot for one opening of the menu; later changes do not reach it.
    CViewMenuState MenuState() override {
        CViewMenuState state;
        state.bStudioOpen = ActorsPort()->StudioOpen();
        state.bVisiting = PeerPort()->Visiting();
        state.bArchiveRoom = SceneState().bInArcRoom;
        state.bDecorate = VhHookRoutine(EVhHook::ArtDeco) != 0;
        state.bFurnitureAdd = FurnAddFunc() != 0;
        state.bNoFurnitureAdd = VhSwitches().m_nNoFurnAdd.load() != 0;
        // Copied once, so that the routine and its menu text come from the same setting.
        const CVhServantAdd servant = VhServantAdd();
        state.bServantAdd = servant.m_nRoutine != 0;
        state.strServantText = servant.m_strMenuText;
        std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
        CSpaceRecord* pSpace = pSpaces->CurrentSpace();
        state.bSpaceValid = pSpaces->IsValidSpace(pSpace);
        // The flags are read for a valid space alone; otherwise they are 0.
        state.nSpaceFlags = state.bSpaceValid ? pSpaces->SpaceAccessFlags(pSpace) : 0;
        // A null entry still gets an empty name, so that a position in this list stays the index
        // DropCarried expects.
        for (CPolyGroup* pThing : OwnerCarriedThings())
            state.carried.push_back(pThing ? pThing->GetName() : std::string());
        state.bPluginBound = RendererPlugin() != nullptr;
        // A missing setting reads as "0", and no value other than "1" turns it on.
        state.bShowInternal = RegGetString("Settings", "ShowInternal", "0") == "1";
        return state;
    }
    bool ClientToScreen(int32_t& x, int32_t& y) override { return m_window.ClientToScreen(x, y); }
    std::optional<CUIPoint> CursorScreenPos() override { return m_window.CursorPos(false); }
    void ActorMenu(void* pActor, int32_t x, int32_t y) override {
        // The three menus below cast the pointer unchecked, so the caller must choose the method
        // by the pick's kind.
        static_cast<CActor*>(pActor)->OnContextMenu(x, y);
    }
    void GroupMenu(void* pGroup, int32_t x, int32_t y) override {
        Group(pGroup)->ShowContextMenu(x, y);
    }
    void FeatureMenu(void* pFeature, int32_t x, int32_t y) override {
        static_cast<CProp*>(pFeature)->ShowContextMenu(x, y);
    }
    void StudioMenu(int32_t x, int32_t y) override {
        if (CScene* pScene = TheScene()) StudioContextMenu(*pScene, x, y);
    }

    void ClickUse(int32_t x, int32_t y) override {
        // Goes through the mouse, so the menu's use does exactly what a double click with Ctrl
        // does.
        if (CViewMouse* pMouse = CViewMouse::Get()) pMouse->ClickUse(x, y);
    }
    void RunDecorate() override { Call(VhHookRoutine(EVhHook::ArtDeco), {}); }
    void FurnitureAdd(int32_t nKind, int32_t x, int32_t y) override {
        Call(FurnAddFunc(), {CPoly::Int(nKind), CPoly::Int(x), CPoly::Int(y), CPoly::Bool(0)});
    }
    void ServantAdd(int32_t x, int32_t y) override {
        // The routine is read anew; if it was removed while the menu was open, Call gets 0 and
        // does nothing.
        Call(VhServantAdd().m_nRoutine, {CPoly::Int(x), CPoly::Int(y)});
    }
    // Any result other than 1 counts as not confirmed.
    int AccessDialog() override { return RunSpaceAccessDlg() == 1 ? 1 : 0; }
    void StoreSpaceFlags(uint32_t nFlags) override {
        std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
        CSpaceRecord* pSpace = pSpaces->CurrentSpace();
        // The space may have changed or gone while the dialog was open, so it is checked again
        // before its flags are written.
        if (!pSpaces->IsValidSpace(pSpace)) return;
        pSpace->SetAccessFlags(nFlags);
        CSpaceKeyValues values;
        // The flags go both to the record in memory and to its stored key; of the key's values
        // just this one is filled in here.
        values.m_nFlags = nFlags;
        UpdateSpaceKey(pSpace->m_guid, values);
    }
    void DropCarried(size_t nIndex, const CUIPoint* pPoint) override {
        std::vector<CPolyGroup*>& carried = OwnerCarriedThings();
        // The list may have become shorter since the menu was built. With three things carried,
        // index 2 is the last one accepted.
        if (nIndex >= carried.size()) return;
        // No point is passed on as null, leaving the place to the drop itself.
        if (!pPoint) {
            DropCarriedThing(carried[nIndex], nullptr);
            return;
        }
        const CGridPoint screen{pPoint->x, pPoint->y};
        DropCarriedThing(carried[nIndex], &screen);
    }
    void OtherView() override {
        if (CScene* pScene = TheScene()) pScene->OtherView(nullptr);
    }
    void LightingDialog() override { SpacesPort()->LightingDlg(); }
    std::pair<std::string, std::string> SpaceNameAndId() override {
        std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
        CSpaceRecord* pSpace = pSpaces->CurrentSpace();
        // Without a valid space both texts are empty.
        if (!pSpaces->IsValidSpace(pSpace)) return {};
        return {pSpace->GetRegName(), platform::GuidToText(pSpace->m_guid)};
    }
    void LogLine(const std::string& strLine) override { ShellPort()->LogViewAddLines(strLine, 0); }
    void RunInteraction(uint32_t nCommand) override { OwnerRunInteraction(nCommand, nullptr); }

    bool UrlDownload() override { return RegGetString("Settings", "URLDownload", "0") == "1"; }
    void AddUrlThing(const std::string& strUrl, const CUIPoint& at, int32_t nMode) override {
        CScene* pScene = TheScene();
        if (!pScene) return;
        // Lives until this call returns, so the scene has to use the point at once.
        const CGridPoint point{at.x, at.y};
        pScene->AddUrlThing(strUrl, &point, nMode == 1);
    }
    void Trace(const char* pszLine) override { DebugLogText(pszLine); }

private:
    // Runs a menu command's routine and drops its result. CallHook, in contrast, reads the result
    // as a verdict.
    static void Call(uint32_t nRoutine, std::initializer_list<CPoly> args) {
        if (!nRoutine) return;
        CPoly result;
        SimCallFunction(nRoutine, result, uint32_t(args.size()), args.begin(),
                        CurrentRuntimeThread());
    }

    IViewWindow& m_window;
};

}  // namespace

// The caller owns the result, and must keep window and pointer alive as long as it, because the
// object stores references to them.
std::unique_ptr<IViewMouseServices> MakeViewMouseServices(IViewWindow& window,
                                                          IViewPointer& pointer) {
    return std::make_unique<CViewMouseServices>(window, pointer);
}

// Here too the window is stored as a reference and must outlive the returned object.
std::unique_ptr<IViewMenuServices> MakeViewMenuServices(IViewWindow& window) {
    return std::make_unique<CViewMenuServices>(window);
}
