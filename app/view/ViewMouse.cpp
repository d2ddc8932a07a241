/*
 * Turns the view's mouse events and two timers into walking, using and dragging. The button and
 * move handlers first pass their gates, such as an inactive scene, the script hook and the scene's
 * own handling, and what gets through reaches the click methods or the drag. A drag runs from
 * BeginThingDrag over DragThing to EndThingDrag, and m_pDragged being set is what marks it as
 * running. A press leaves its point, time and pick behind, so that a later move can start a drag
 * from it and a double click can reuse its target.
 */
#include "app/view/ViewMouse.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Set by the constructor and cleared by the destructor of the same object. Timer callbacks find
// the mouse through it, so it has to be null once that object is gone.
CViewMouse* g_pMouse = nullptr;

// Furniture below this number, things from it on.
constexpr int32_t kFirstThing = 100;
// The thing kind that is never handed over.
constexpr int32_t kThingNoGive = 104;
// The host's right that lets a visitor move furniture.
constexpr uint32_t kHostRightMoveFurniture = 0x200;

constexpr int32_t kPickActor = 1;
constexpr int32_t kPickGroup = 2;
constexpr int32_t kPickFeature = 3;
constexpr int32_t kPickFloor = 4;
constexpr int32_t kPickPanorama = 6;
// The room feature a click uses.
constexpr int32_t kFeatureUsable = 3;

// The zone is a square that includes its border: from a press at (100, 100), the point (104, 96)
// is still a click and (105, 100) is a drag.
bool WithinDeadZone(const CUIPoint& from, int32_t x, int32_t y) {
    return std::abs(x - from.x) <= kDragDeadZone && std::abs(y - from.y) <= kDragDeadZone;
}

// Right and bottom are exclusive: in a client area 800 wide, x = 799 is inside and x = 800 is
// outside.
bool Inside(const CViewRect& rect, int32_t x, int32_t y) {
    return x >= rect.nLeft && x < rect.nRight && y >= rect.nTop && y < rect.nBottom;
}

// The height is not tested. A coordinate that is not a number fails the comparison and so counts
// as a miss too.
bool WithinPickLimit(const CVector& p) {
    return std::fabs(p.x) <= kPickLimit && std::fabs(p.z) <= kPickLimit;
}

}  // namespace

CViewMouse::CViewMouse(IViewMouseServices& services) : m_services(services) { g_pMouse = this; }

CViewMouse::~CViewMouse() {
    // The comparison keeps an older mouse, destroyed late, from unregistering a newer one.
    if (g_pMouse == this) g_pMouse = nullptr;
}

CViewMouse* CViewMouse::Get() { return g_pMouse; }

void CViewMouse::SetCursor(EViewCursor cursor) {
    // Game mode overrides whatever cursor the drag asks for.
    m_services.SetCursor(m_services.GameMode() ? EViewCursor::GameMode : cursor);
}

// ---- window messages ----

// An inactive scene answers a release or double click with the script's warning.
bool CViewMouse::WarnInactive() {
    if (!m_services.SceneInactive()) return false;
    m_services.InactiveWarning();
    return true;
}

// In browser mode a press asks the main frame for the room again.
bool CViewMouse::BackToRoom() {
    if (!m_services.HtmlMode()) return false;
    m_services.PostBackToRoom();
    return true;
}

void CViewMouse::OnLButtonDown(uint32_t nFlags, int32_t x, int32_t y) {
    // BackToRoom stands last because it posts a message; an inactive scene or a failed entry must
    // end the press before that.
    if (m_services.SceneInactive() || m_services.FailedEntry() || BackToRoom()) return;
    m_press = {x, y};
    if (!m_services.ButtonHook(1, 1, x, y)) return;
    if (m_services.SceneTakes(EMouseEvent::LeftDown, nFlags, x, y)) return;
    // Set after the hook and the scene let the press through: TrackMouse starts a drag on this
    // flag, so a press they took cannot turn into one.
    m_bLeftButton = true;
    // With the grab cursor showing, the drag begins on the press itself, without waiting for the
    // cursor to leave the dead zone. Such a press does not walk.
    if (!m_services.ThingsLocked() && m_services.CurrentCursor() == EViewCursor::Grab) {
        BeginThingDrag(x, y);
        return;
    }
    ClickWalk(x, y, (nFlags & (kMouseShift | kMouseCtrl)) != 0);
}

void CViewMouse::OnLButtonUp(uint32_t nFlags, int32_t x, int32_t y) {
    if (WarnInactive()) return;
    if (m_services.FailedEntry()) return;
    if (!m_services.ButtonHook(1, 0, x, y)) return;
    if (m_services.SceneTakes(EMouseEvent::LeftUp, nFlags, x, y)) return;
    m_bLeftButton = false;
    if (m_pDragged) EndThingDrag(x, y);
}

void CViewMouse::OnLButtonDblClk(uint32_t nFlags, int32_t x, int32_t y) {
    if (WarnInactive() || BackToRoom()) return;
    if (m_services.SceneTakes(EMouseEvent::LeftDouble, nFlags, x, y)) return;
    // Shift is tested first, so Shift with Ctrl runs to the target and Ctrl alone uses it.
    if (nFlags & kMouseShift)
        DoubleClickWalk(x, y, true);
    else if (nFlags & kMouseCtrl)
        ClickUse(x, y);
    else
        DoubleClickWalk(x, y, false);
}

void CViewMouse::OnMButtonDown(uint32_t nFlags, int32_t x, int32_t y) {
    // One middle click stands for a click and a double click. This call stores the pick that
    // DoubleClickWalk then reuses, so the order matters.
    ClickWalk(x, y, true);
    if ((nFlags & kMouseCtrl) && !(nFlags & kMouseShift))
        ClickUse(x, y);
    else
        DoubleClickWalk(x, y, true);
}

void CViewMouse::OnMouseMove(uint32_t nFlags, int32_t x, int32_t y) {
    if (m_services.SceneInactive() || m_services.FailedEntry()) return;
    if (!m_services.MoveHook(x, y)) return;
    if (m_services.SceneTakes(EMouseEvent::Move, nFlags, x, y)) return;
    TrackMouse(x, y);
}

void CViewMouse::OnRButtonDown(uint32_t nFlags, int32_t x, int32_t y) {
    if (m_services.SceneInactive() || m_services.FailedEntry() || BackToRoom()) return;
    if (!m_services.ButtonHook(0, 1, x, y)) return;
    if (m_services.SceneTakes(EMouseEvent::RightDown, nFlags, x, y)) return;
    if (m_services.GameMode()) m_services.ShotAt(x, y);
}

bool CViewMouse::OnRButtonUp(uint32_t nFlags, int32_t x, int32_t y) {
    if (WarnInactive()) return false;
    if (!m_services.ButtonHook(0, 0, x, y)) return false;
    if (m_services.SceneTakes(EMouseEvent::RightUp, nFlags, x, y)) return false;
    // In game mode the right button shoots on the press, so its release opens no menu.
    return !m_services.GameMode();
}

void CViewMouse::OnRButtonDblClk(uint32_t nFlags, int32_t x, int32_t y) {
    if (WarnInactive() || BackToRoom()) return;
    m_services.SceneTakes(EMouseEvent::RightDouble, nFlags, x, y);
}

void CViewMouse::OnMouseWheel(int32_t nDelta) { m_services.Zoom(nDelta > 0); }

void CViewMouse::OnTimer(int64_t nId) {
    if (nId == kDragSampleTimer) {
        // A tick that arrives after the drag ended must not touch the history.
        if (!m_pDragged) return;
        const std::optional<CUIPoint> at = m_services.CursorPos();
        if (!at) return;
        // The older samples move back first; writing the newest one earlier would overwrite the
        // value that has to move. DragThing takes the speed from entries 0 and 1.
        m_history[2] = m_history[1];
        m_history[1] = m_history[0];
        m_history[0] = *at;
        return;
    }
    if (nId == kEdgeMoveTimer) {
        // The repeat stops itself when it finds no drag or no zone left to act for.
        if (!m_pDragged || m_edge == EEdgeMove::None) {
            StopEdgeMove();
            return;
        }
        RunEdgeMove();
    }
}

// ---- walking and using ----

std::optional<CViewPick> CViewMouse::Pick(int32_t x, int32_t y) {
    std::optional<CViewPick> pick = m_services.PickPoint(x, y);
    // Misses and hits too far out look the same to the callers, so neither can become a walking
    // target.
    if (!pick || !WithinPickLimit(pick->point)) return std::nullopt;
    return pick;
}

void CViewMouse::ClickWalk(int32_t x, int32_t y, bool bRun) {
    if (!m_services.HasOwner()) return;
    // Time and pick are stored before anything is decided. A miss is stored as well, and a quick
    // double click then reuses the miss instead of picking again.
    m_dwClickTime = m_services.Now();
    m_clickPick = Pick(x, y);
    m_bClickStored = true;
    if (!m_clickPick) return;
    CViewPick pick = *m_clickPick;
    switch (pick.nKind) {
        case kPickActor: {
            const std::optional<bool> verdict = m_services.ActorClick(pick.pItem, false, x, y);
            // Just an explicit false ends the click; an actor without a routine, or one that
            // answers true, is walked to.
            if (verdict && !*verdict) return;
            // A click on the own actor turns it to the camera, since there is nowhere to walk to.
            if (m_services.IsOwner(pick.pItem)) {
                m_services.OwnerFaceCamera();
                return;
            }
            break;
        }
        case kPickGroup:
            // Things, numbered from 100 on, skip the furniture routine and are simply walked to.
            if (m_services.GroupNumber(pick.pItem) < kFirstThing) {
                const std::optional<bool> verdict = m_services.FurnClick(pick.pItem, false, x, y);
                if (verdict && !*verdict) return;
            }
            break;
        case kPickPanorama: {
            // The panorama stands behind the room: the floor below it at the frame's bottom.
            std::optional<CViewPick> below = Pick(x, m_services.FrameBottomRow());
            // The second pick does not go through the switch again: an actor or a piece of
            // furniture found there gives its point as the target, and its click routine is not
            // called.
            if (!below) return;
            pick = *below;
            break;
        }
        default:
            break;
    }
    m_services.OwnerWalkTo(pick.point, std::nullopt, m_dwClickTime, bRun);
}

void CViewMouse::DoubleClickWalk(int32_t x, int32_t y, bool bRun) {
    if (!m_services.HasOwner()) return;
    std::optional<CViewPick> pick;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms. Within the limit the first click's target counts, even if the second one hit another
    // pixel.
    if (m_bClickStored && m_services.Now() - m_dwClickTime <= kDoubleClickReuseMs)
        pick = m_clickPick;
    else
        pick = Pick(x, y);
    if (!pick) return;
    switch (pick->nKind) {
        case kPickActor: {
            const std::optional<bool> verdict = m_services.ActorClick(pick->pItem, true, x, y);
            if (verdict && !*verdict) return;
            if (m_services.IsOwner(pick->pItem)) {
                m_services.StepForward();
                return;
            }
            break;
        }
        case kPickGroup:
            if (m_services.GroupNumber(pick->pItem) < kFirstThing) {
                const std::optional<bool> verdict = m_services.FurnClick(pick->pItem, true, x, y);
                if (verdict && !*verdict) return;
            }
            break;
        case kPickPanorama:
            // Unlike a single click, a double click on the panorama looks for no floor below it.
            return;
        default:
            break;
    }
    CViewWalk walk{pick->point, std::nullopt};
    // The scene may replace the target and add a heading in walk, or use the target itself, and
    // then no walk follows.
    if (!m_services.ExamineTarget(*pick, walk)) return;
    m_services.OwnerWalkTo(walk.target, walk.heading, m_services.Now(), bRun);
}

void CViewMouse::ClickUse(int32_t x, int32_t y) {
    // Picks without the distance limit, so a link or a feature far out still works. The limit is
    // checked further down, where the point becomes a teleport target.
    const std::optional<CViewPick> pick = m_services.PickPoint(x, y);
    if (!pick) return;
    if (pick->nKind == kPickGroup) {
        // A group without a link falls through and is treated like the floor: the owner teleports
        // to the point hit.
        if (m_services.FireLink(pick->pItem)) return;
    } else if (pick->nKind == kPickFeature) {
        if (m_services.FeatureType(pick->pItem) == kFeatureUsable)
            m_services.UseFeature(pick->pItem);
        // A feature ends the click whether or not it could be used; it is no teleport target.
        return;
    } else if (pick->nKind != kPickFloor) {
        return;
    }
    if (!WithinPickLimit(pick->point) || !m_services.RegionAt(pick->point)) return;
    m_services.OwnerTeleportTo(pick->point);
}

// ---- dragging ----

bool CViewMouse::VisitForbids(int32_t nNumber) {
    if (!m_services.Visiting()) return false;
    // While visiting with host rights 0x200, furniture number 50 may move and thing number 100 may
    // not.
    return nNumber >= kFirstThing || !(m_services.HostRights() & kHostRightMoveFurniture);
}

void CViewMouse::TrackMouse(int32_t x, int32_t y) {
    if (m_pDragged) {
        // Over another program the thing leaves now, with the button still held: the
        // desktop's drag takes over the button and the release lands there.
        if (m_bLeftButton && m_nDraggedNumber >= kFirstThing &&
            !Inside(m_services.ClientRect(), x, y) && m_services.DesktopDropAt(x, y)) {
            // Cleared before the drag ends, or the next move would find no dragged object, a held
            // button and a distant press, and start a new drag.
            m_bLeftButton = false;
            EndThingDrag(x, y);
            return;
        }
        DragThing(x, y);
        return;
    }
    // The drag starts from the press point, not from the current one, so it takes the object the
    // user pressed on even if the cursor has already left it.
    if (m_bLeftButton && !m_services.ThingsLocked() && !WithinDeadZone(m_press, x, y))
        BeginThingDrag(m_press.x, m_press.y);
}

void CViewMouse::BeginThingDrag(int32_t x, int32_t y) {
    // Cleared before the checks, so an offer left from an earlier drag cannot appear at the end of
    // this one.
    m_pPendingThing = m_pPendingActor = nullptr;
    if (m_pDragged) return;
    const std::optional<CViewPick> item = m_services.ItemUnderCursor(x, y);
    if (!item || item->nKind != kPickGroup || !item->pItem) return;
    if (m_services.GroupFixed(item->pItem)) return;
    m_dragStart = {x, y};
    m_pDragged = item->pItem;
    // Number, position and group index are read before the first drag step moves the object;
    // ReturnToStart needs the position as it was.
    m_nDraggedNumber = m_services.GroupNumber(m_pDragged);
    m_vDragStartPos = m_services.GroupPosition(m_pDragged);
    m_nDragGroupIndex = m_services.GroupIndex(m_pDragged);
    m_bMoved = false;
    m_services.SetHoverDragged(m_pDragged, m_nDraggedNumber);
    m_services.CaptureMouse();
    SetCursor(m_services.Visiting() && m_nDraggedNumber >= kFirstThing ? EViewCursor::NotAllowed
                                                                       : EViewCursor::Normal);
    const CUIPoint at = m_services.CursorPos().value_or(CUIPoint{x, y});
    // Equal samples make the speed 0 until the sampler has seen the cursor move.
    m_history.fill(at);
    m_services.StartTimer(kDragSampleTimer, kDragTimerInterval);
}

void CViewMouse::DragThing(int32_t x, int32_t y) {
    if (!m_pDragged) return;
    const CViewRect client = m_services.ClientRect();
    const bool bInside = Inside(client, x, y);
    const bool bForbidden = VisitForbids(m_nDraggedNumber);
    SetCursor(bInside && !(bForbidden && m_nDraggedNumber >= kFirstThing)
                  ? EViewCursor::Normal
                  : EViewCursor::NotAllowed);
    // Within the dead zone neither the object nor the owner moves, so a shaky click leaves both
    // where they are.
    if (WithinDeadZone(m_dragStart, x, y)) return;
    int32_t nSpeed = 0;
    if (bInside)
        nSpeed = (std::abs(m_history[0].x - m_history[1].x) +
                  std::abs(m_history[0].y - m_history[1].y)) *
                 1024 / 100;
    EEdgeMove edge = EEdgeMove::None;
    if (!m_services.StageMode() && bInside && nSpeed < kEdgeSpeedLimit) {
        const int32_t w = m_services.EdgeWidth();
        // The sides are tested before top and bottom, so a corner turns the owner. With a zone of
        // 17 in a client area from 0 to 800, x up to 16 is left and x from 783 on is right.
        if (x < client.nLeft + w)
            edge = EEdgeMove::Left;
        else if (x >= client.nRight - w)
            edge = EEdgeMove::Right;
        else if (y < client.nTop + w)
            edge = EEdgeMove::Forward;
        else if (y >= client.nBottom - w)
            edge = EEdgeMove::Backward;
    }
    if (edge == EEdgeMove::None) {
        StopEdgeMove();
    } else if (edge != m_edge || !m_bEdgeTimer) {
        // Entering a zone moves at once; resting there the timer repeats the move.
        m_edge = edge;
        RunEdgeMove();
        // Changing from one zone to another keeps the running timer and just changes what it
        // repeats.
        if (!m_bEdgeTimer) {
            m_services.StartTimer(kEdgeMoveTimer, kDragTimerInterval);
            m_bEdgeTimer = true;
        }
    }
    // A forbidden object stays in place while the edge zones still move the owner. m_bMoved stays
    // false, so the end of the drag has nothing to put back.
    if (bForbidden) return;
    m_services.TempDragStep(m_pDragged, x, y);
    m_bMoved = true;
}

void CViewMouse::RunEdgeMove() {
    switch (m_edge) {
        case EEdgeMove::Forward:
            m_services.StepForward();
            break;
        case EEdgeMove::Backward:
            m_services.StepBackward();
            break;
        case EEdgeMove::Left:
            m_services.TurnLeft();
            break;
        case EEdgeMove::Right:
            m_services.TurnRight();
            break;
        case EEdgeMove::None:
            break;
    }
}

void CViewMouse::StopEdgeMove() {
    if (m_bEdgeTimer) m_services.KillTimer(kEdgeMoveTimer);
    m_bEdgeTimer = false;
    m_edge = EEdgeMove::None;
}

// The common end of EndThingDrag and StopTracking. It does not release the mouse capture, which
// both do themselves beforehand.
void CViewMouse::ClearDrag() {
    m_services.KillTimer(kDragSampleTimer);
    StopEdgeMove();
    m_pDragged = nullptr;
    m_nDraggedNumber = -1;
    m_nDragGroupIndex = -1;
    m_bMoved = false;
    m_services.SetHoverDragged(nullptr, -1);
}

void CViewMouse::EndThingDrag(int32_t x, int32_t y) {
    void* pObject = m_pDragged;
    void* pUntaken = nullptr;
    // A failure in a drop or a hook must not skip ClearDrag below, or the object would stay
    // dragged and the timers would run on.
    try {
        m_services.ReleaseMouse();
        if (pObject) {
            const bool bInside = Inside(m_services.ClientRect(), x, y);
            if (!bInside) {
                // A thing goes to the window under the cursor as its file; the object itself
                // always goes back.
                if (m_nDraggedNumber >= kFirstThing && !m_services.DragOut(pObject, x, y, m_dragStart))
                    pUntaken = pObject;
                m_services.ReturnToStart(pObject, m_vDragStartPos, m_nDragGroupIndex);
            } else if (WithinDeadZone(m_dragStart, x, y)) {
                // A click; only a thing that went away and came back is put back.
                if (m_bMoved) m_services.ReturnToStart(pObject, m_vDragStartPos, m_nDragGroupIndex);
            } else if (!VisitForbids(m_nDraggedNumber)) {
                // A refused drop must not leave the object where the drag showed it.
                if (!m_services.DragHook(pObject, x, y) ||
                    !m_services.DropAt(pObject, x, y, m_vDragStartPos))
                    m_services.ReturnToStart(pObject, m_vDragStartPos, m_nDragGroupIndex);
            } else if (m_nDraggedNumber >= kFirstThing && m_services.OnOwnActor(x, y)) {
                m_services.TakeIntoInventory(pObject);
            } else if (m_bMoved) {
                m_services.ReturnToStart(pObject, m_vDragStartPos, m_nDragGroupIndex);
            }
        }
    } catch (...) {
        m_services.Trace("C V::DD\n");
    }
    if (pObject) m_pLastDragged = pObject;
    ClearDrag();
    // The dialog is modal and comes after ClearDrag, so that events handled while it is open find
    // no drag.
    if (pUntaken) m_services.ShowDropAction(pUntaken);
    // Both are taken out before the dialog opens, so the same offer cannot be made twice.
    void* pThing = std::exchange(m_pPendingThing, nullptr);
    void* pActor = std::exchange(m_pPendingActor, nullptr);
    if (pThing && m_services.GroupNumber(pThing) != kThingNoGive)
        m_services.ShowHandOver(pThing, pActor);
}

// Forgets the group wherever this object still points to it: as the pending offer, the last
// dragged and the dragged one. The pointers are compared, not followed.
void CViewMouse::StopTracking(void* pGroup) {
    if (!pGroup) return;
    if (m_pPendingThing == pGroup) m_pPendingThing = m_pPendingActor = nullptr;
    if (m_pLastDragged == pGroup) m_pLastDragged = nullptr;
    if (m_pDragged != pGroup) return;
    m_services.ReleaseMouse();
    ClearDrag();
}

// Kept until EndThingDrag takes them out or the next BeginThingDrag drops them.
void CViewMouse::SetPendingHandOver(void* pThing, void* pActor) {
    m_pPendingThing = pThing;
    m_pPendingActor = pActor;
}
