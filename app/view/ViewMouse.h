#pragma once

// The 3-D view's mouse, without a display: the button and move handlers with the script hooks,
// walking the own actor by clicks, using what lies under a click, and dragging things and
// furniture with the edge zones that turn and step the owner. The window hands its mouse events
// and the timers 1947 and 1949 here; everything the handlers touch of the program goes through
// IViewMouseServices, so tests give fakes or the real services over a real room.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/view/TessarandView.h"
#include "base/math/Vector.h"

// The drag's cursor history sampler and the edge movement's repeat.
inline constexpr int64_t kDragSampleTimer = 1947;
inline constexpr int64_t kEdgeMoveTimer = 1949;
inline constexpr uint32_t kDragTimerInterval = 100;
// A second click within this time reuses the first one's pick.
inline constexpr uint32_t kDoubleClickReuseMs = 300;
// Moves of at most this many pixels from the press or the drag's start count as a click.
inline constexpr int32_t kDragDeadZone = 4;
// From this cursor speed on the edge zones do not move the owner.
inline constexpr int32_t kEdgeSpeedLimit = 30;
// Picks whose x or z lies beyond this are misses.
inline constexpr float kPickLimit = 1e10f;
// The main frame's user message that takes it back from HTML to the room.
inline constexpr uint32_t kMsgBackToRoom = 1325;

// Key state of a mouse event.
inline constexpr uint32_t kMouseShift = 0x4;
inline constexpr uint32_t kMouseCtrl = 0x8;

// The edge movement while dragging.
enum class EEdgeMove : int32_t { None = 0, Forward = 11, Backward = 12, Left = 13, Right = 14 };

// Which handler hands an event to the scene's own handling.
enum class EMouseEvent { LeftDown, LeftUp, LeftDouble, RightDown, RightUp, RightDouble, Move };

// What the scene found under a point: the scene's kinds (1 actor, 2 thing or furniture, 3 room
// feature, 4 floor, 6 panorama), the item, the hit point.
struct CViewPick {
    int32_t nKind = 0;
    void* pItem = nullptr;
    CVector point;
};

// The move a double click makes after the scene examined its target.
struct CViewWalk {
    CVector target;
    std::optional<float> heading;  // none: towards the target
};

class IViewMouseServices {
public:
    virtual ~IViewMouseServices() = default;
    virtual uint32_t Now() = 0;

    // ---- switches ----
    virtual bool SceneInactive() = 0;
    virtual void InactiveWarning() = 0;
    virtual bool FailedEntry() = 0;
    // The main frame shows the HTML view; PostBackToRoom posts it message 1325 with 1.
    virtual bool HtmlMode() = 0;
    virtual void PostBackToRoom() = 0;
    virtual bool GameMode() = 0;
    virtual bool StageMode() = 0;
    virtual bool Visiting() = 0;
    virtual uint32_t HostRights() = 0;
    // Bit 12 of the current space's flags, or of the host's rights while visiting.
    virtual bool ThingsLocked() = 0;

    // ---- hooks: true lets the event go on ----
    virtual bool ButtonHook(int32_t nButton, int32_t nPressed, int32_t x, int32_t y) = 0;
    virtual bool MoveHook(int32_t x, int32_t y) = 0;
    virtual bool DragHook(void* pGroup, int32_t x, int32_t y) = 0;
    // The scene's own handling; true when it took the event.
    virtual bool SceneTakes(EMouseEvent event, uint32_t nFlags, int32_t x, int32_t y) = 0;
    virtual void ShotAt(int32_t x, int32_t y) = 0;

    // ---- picks ----
    virtual std::optional<CViewPick> PickPoint(int32_t x, int32_t y) = 0;
    virtual std::optional<CViewPick> ItemUnderCursor(int32_t x, int32_t y) = 0;
    // The frame's bottom row, in client coordinates.
    virtual int32_t FrameBottomRow() = 0;

    // ---- actors and the owner ----
    virtual bool HasOwner() = 0;
    virtual bool IsOwner(void* pActor) = 0;
    // The actor's click (or double-click) routine: nothing when it has none, else its verdict
    // (false ends the click).
    virtual std::optional<bool> ActorClick(void* pActor, bool bDouble, int32_t x, int32_t y) = 0;
    virtual void OwnerFaceCamera() = 0;
    virtual void OwnerWalkTo(const CVector& point, std::optional<float> heading, uint32_t dwStart,
                             bool bRun) = 0;
    virtual bool RegionAt(const CVector& point) = 0;
    virtual void OwnerTeleportTo(const CVector& point) = 0;
    // The scene's examination of a double click's target: false when it used the target itself.
    virtual bool ExamineTarget(const CViewPick& pick, CViewWalk& walk) = 0;

    // ---- furniture, things and room features ----
    virtual int32_t GroupNumber(void* pGroup) = 0;
    virtual bool GroupFixed(void* pGroup) = 0;
    virtual int32_t GroupIndex(void* pGroup) = 0;
    virtual CVector GroupPosition(void* pGroup) = 0;
    // "__FurnLButtonDown" (or "...DblClk") on furniture: nothing when not defined.
    virtual std::optional<bool> FurnClick(void* pGroup, bool bDouble, int32_t x, int32_t y) = 0;
    virtual bool FireLink(void* pGroup) = 0;  // false: the group has no link
    virtual int32_t FeatureType(void* pFeature) = 0;
    virtual void UseFeature(void* pFeature) = 0;

    // ---- the owner's moves of the keyboard (the view's own operations) ----
    virtual void StepForward() = 0;
    virtual void StepBackward() = 0;
    virtual void TurnLeft() = 0;
    virtual void TurnRight() = 0;
    virtual void Zoom(bool bOut) = 0;

    // ---- the drag ----
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    virtual void SetCursor(EViewCursor cursor) = 0;
    virtual std::optional<EViewCursor> CurrentCursor() = 0;
    virtual CViewRect ClientRect() = 0;
    virtual std::optional<CUIPoint> CursorPos() = 0;
    // The width of the edge zones: the system's horizontal scroll bar's height.
    virtual int32_t EdgeWidth() = 0;
    virtual void StartTimer(int64_t nId, uint32_t nInterval) = 0;
    virtual void KillTimer(int64_t nId) = 0;
    // The hover step's record of the dragged thing (null: none).
    virtual void SetHoverDragged(void* pGroup, int32_t nNumber) = 0;
    virtual void TempDragStep(void* pGroup, int32_t x, int32_t y) = 0;
    // Furniture's drop or a thing's; false when it failed.
    virtual bool DropAt(void* pGroup, int32_t x, int32_t y, const CVector& start) = 0;
    virtual void ReturnToStart(void* pGroup, const CVector& start, int32_t nGroupIndex) = 0;
    virtual bool OnOwnActor(int32_t x, int32_t y) = 0;
    virtual void TakeIntoInventory(void* pThing) = 0;
    virtual void ShowHandOver(void* pThing, void* pActor) = 0;
    // A thing released at the client point outside the view (pressed at press) handed to the
    // window under it; false when no window took it.
    virtual bool DragOut(void* pThing, int32_t x, int32_t y, const CUIPoint& press) = 0;
    // Whether a thing released at the client point outside the view would go through the
    // desktop's drag and drop (not straight to a window of this program). That drag can only
    // start while the button is held, so the thing leaves as soon as the cursor gets there.
    virtual bool DesktopDropAt(int32_t x, int32_t y) = 0;
    // The action dialog of a thing no window took, modal.
    virtual void ShowDropAction(void* pThing) = 0;
    virtual void Trace(const char* pszLine) = 0;
};

// What the mouse needs of its window beyond IViewWindow.
class IViewPointer {
public:
    virtual ~IViewPointer() = default;
    virtual void BeginCapture() = 0;
    virtual void EndCapture() = 0;
    // The cursor last set; nothing before any.
    virtual std::optional<EViewCursor> CurrentCursor() = 0;
    virtual int32_t EdgeWidth() = 0;
};

class CViewMouse {
public:
    explicit CViewMouse(IViewMouseServices& services);
    ~CViewMouse();
    CViewMouse(const CViewMouse&) = delete;
    CViewMouse& operator=(const CViewMouse&) = delete;

    // The one view's mouse, null while there is none.
    static CViewMouse* Get();

    // ---- window messages (flags: kMouseShift, kMouseCtrl) ----
    void OnLButtonDown(uint32_t nFlags, int32_t x, int32_t y);
    void OnLButtonUp(uint32_t nFlags, int32_t x, int32_t y);
    void OnLButtonDblClk(uint32_t nFlags, int32_t x, int32_t y);
    void OnMButtonDown(uint32_t nFlags, int32_t x, int32_t y);
    void OnMouseMove(uint32_t nFlags, int32_t x, int32_t y);
    void OnRButtonDown(uint32_t nFlags, int32_t x, int32_t y);
    // True when the context menu should open (right button up outside game mode).
    bool OnRButtonUp(uint32_t nFlags, int32_t x, int32_t y);
    void OnRButtonDblClk(uint32_t nFlags, int32_t x, int32_t y);
    // A positive roll zooms out, else in.
    void OnMouseWheel(int32_t nDelta);
    void OnTimer(int64_t nId);

    // ---- walking and using ----
    void ClickWalk(int32_t x, int32_t y, bool bRun);
    void DoubleClickWalk(int32_t x, int32_t y, bool bRun);
    void ClickUse(int32_t x, int32_t y);

    // ---- dragging ----
    void TrackMouse(int32_t x, int32_t y);
    void BeginThingDrag(int32_t x, int32_t y);
    void DragThing(int32_t x, int32_t y);
    void EndThingDrag(int32_t x, int32_t y);
    // Ends the drag of that group when it is the dragged one.
    void StopTracking(void* pGroup);
    // A thing dropped on another user's actor, offered when the drag ends.
    void SetPendingHandOver(void* pThing, void* pActor);

    void* Dragged() const { return m_pDragged; }
    // Where the dragged group stood when its drag began: a plug-in moves it by the offset from here.
    const CVector& DragStartPosition() const { return m_vDragStartPos; }
    void* LastDragged() const { return m_pLastDragged; }
    EEdgeMove EdgeMove() const { return m_edge; }
    bool EdgeTimerRuns() const { return m_bEdgeTimer; }
    bool LeftButton() const { return m_bLeftButton; }

private:
    std::optional<CViewPick> Pick(int32_t x, int32_t y);
    // Visiting and the object may not move: things always, furniture without the host's right.
    bool VisitForbids(int32_t nNumber);
    void SetCursor(EViewCursor cursor);
    bool WarnInactive();
    bool BackToRoom();
    void StopEdgeMove();
    void RunEdgeMove();
    void ClearDrag();

    IViewMouseServices& m_services;

    bool m_bLeftButton = false;
    CUIPoint m_press;
    uint32_t m_dwClickTime = 0;
    std::optional<CViewPick> m_clickPick;  // nothing: the click missed
    bool m_bClickStored = false;

    void* m_pDragged = nullptr;
    void* m_pLastDragged = nullptr;
    int32_t m_nDraggedNumber = -1;
    CVector m_vDragStartPos;
    int32_t m_nDragGroupIndex = -1;
    CUIPoint m_dragStart;
    std::array<CUIPoint, 3> m_history{};
    EEdgeMove m_edge = EEdgeMove::None;
    bool m_bEdgeTimer = false;
    bool m_bMoved = false;  // the object followed the cursor

    void* m_pPendingThing = nullptr;
    void* m_pPendingActor = nullptr;
};

// The services of the running program over the view's window.
std::unique_ptr<IViewMouseServices> MakeViewMouseServices(IViewWindow& window,
                                                          IViewPointer& pointer);
