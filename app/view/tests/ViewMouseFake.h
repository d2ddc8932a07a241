/*
 * Lets the view's mouse be tested without a window, a scene or a running clock. A test sets the
 * answer fields, drives the mouse, and then calls Take(), which hands over the recorded lines and
 * empties the list for the next step. The lines come from Rec() in the order of the calls, so a
 * test can compare order and arguments at once. Group pointers passed in must be addresses of
 * CFakeGroup records, because G() casts them unchecked; drag steps, drops and returns write the
 * new position into that record, where a test reads it back.
 */
#pragma once

// Recording services for the view's mouse: every call that changes something is kept as a line,
// the answers are fields a test sets. Groups are CFakeGroup records by address.
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/view/ViewMouse.h"

namespace viewtest {

// Tests fill this with positional braces, such as {120, false, false, {10, 0, 20}}, so reordering
// the members would silently change what those tests set up.
struct CFakeGroup {
    int32_t nNumber = 1;
    bool bFixed = false;
    bool bLink = false;
    CVector pos{10, 0, 20};
};

class CMouseServicesFake : public IViewMouseServices {
public:
    uint32_t Now() override { return nNow; }
    bool SceneInactive() override { return bInactive; }
    void InactiveWarning() override { Rec("InactiveWarning"); }
    bool FailedEntry() override { return bFailedEntry; }
    bool HtmlMode() override { return bHtml; }
    void PostBackToRoom() override { Rec("Post 1325 1"); }
    bool GameMode() override { return bGameMode; }
    bool StageMode() override { return bStage; }
    bool Visiting() override { return bVisiting; }
    uint32_t HostRights() override { return nHostRights; }
    bool ThingsLocked() override { return bLocked; }
    bool ButtonHook(int32_t b, int32_t p, int32_t x, int32_t y) override {
        Rec("ButtonHook %d %d %d %d", b, p, x, y);
        return bHookGoesOn;
    }
    // Counted instead of recorded, so that exact call lists after a mouse move hold no hook line.
    // It shares bHookGoesOn with the button hook, so clearing that flag stops both.
    bool MoveHook(int32_t x, int32_t y) override {
        ++nMoveHooks;
        (void)x, (void)y;
        return bHookGoesOn;
    }
    bool DragHook(void*, int32_t x, int32_t y) override {
        Rec("DragHook %d %d", x, y);
        return bDragHookGoesOn;
    }
    bool SceneTakes(EMouseEvent, uint32_t, int32_t, int32_t) override { return bSceneTakes; }
    void ShotAt(int32_t x, int32_t y) override { Rec("ShotAt %d %d", x, y); }
    // The row alone selects the answer: with nBottomRow at 479, a pick at 7 8 returns pick and one
    // at 7 479 returns bottomPick. That lets a test give the panorama's second pick its own
    // result.
    std::optional<CViewPick> PickPoint(int32_t x, int32_t y) override {
        Rec("PickPoint %d %d", x, y);
        if (y == nBottomRow) return bottomPick;
        return pick;
    }
    std::optional<CViewPick> ItemUnderCursor(int32_t x, int32_t y) override {
        Rec("ItemUnderCursor %d %d", x, y);
        return item;
    }
    int32_t FrameBottomRow() override { return nBottomRow; }
    bool HasOwner() override { return bOwner; }
    bool IsOwner(void* p) override { return p == pOwner; }
    std::optional<bool> ActorClick(void*, bool bDouble, int32_t, int32_t) override {
        Rec(bDouble ? "ActorDblClick" : "ActorClick");
        return actorVerdict;
    }
    void OwnerFaceCamera() override { Rec("FaceCamera"); }
    void OwnerWalkTo(const CVector& p, std::optional<float> heading, uint32_t dwStart,
                     bool bRun) override {
        // The to_string temporary lives until the end of the full statement, so its c_str() is
        // still valid while Rec formats it. %g drops trailing zeros: {1, 0, 2} prints as "WalkTo 1
        // 0 2".
        Rec("WalkTo %g %g %g heading %s start %u%s", p.x, p.y, p.z,
            heading ? std::to_string(*heading).c_str() : "none", dwStart, bRun ? " run" : "");
    }
    bool RegionAt(const CVector&) override { return bRegion; }
    void OwnerTeleportTo(const CVector& p) override { Rec("Teleport %g %g", p.x, p.z); }
    bool ExamineTarget(const CViewPick&, CViewWalk&) override {
        Rec("ExamineTarget");
        return bExamineAccepts;
    }
    int32_t GroupNumber(void* p) override { return G(p).nNumber; }
    bool GroupFixed(void* p) override { return G(p).bFixed; }
    int32_t GroupIndex(void*) override { return -1; }
    CVector GroupPosition(void* p) override { return G(p).pos; }
    std::optional<bool> FurnClick(void*, bool bDouble, int32_t, int32_t) override {
        Rec(bDouble ? "FurnDblClk" : "FurnClick");
        return furnVerdict;
    }
    // A refusal leaves no line, so a test sees just what the mouse did instead.
    bool FireLink(void* p) override {
        if (!G(p).bLink) return false;
        Rec("FireLink");
        return true;
    }
    int32_t FeatureType(void*) override { return nFeatureType; }
    void UseFeature(void*) override { Rec("UseFeature"); }
    void StepForward() override { Rec("StepForward"); }
    void StepBackward() override { Rec("StepBackward"); }
    void TurnLeft() override { Rec("TurnLeft"); }
    void TurnRight() override { Rec("TurnRight"); }
    void Zoom(bool bOut) override { Rec(bOut ? "Zoom out" : "Zoom in"); }
    void CaptureMouse() override { Rec("Capture"); }
    void ReleaseMouse() override { Rec("Release"); }
    // Kept apart from the call list, so cursor changes do not disturb expected lines. The last
    // cursor set is also what CurrentCursor() answers afterwards.
    void SetCursor(EViewCursor c) override {
        cursor = c;
        cursors.push_back(c);
    }
    std::optional<EViewCursor> CurrentCursor() override { return cursor; }
    CViewRect ClientRect() override { return client; }
    std::optional<CUIPoint> CursorPos() override { return at; }
    int32_t EdgeWidth() override { return 16; }
    void StartTimer(int64_t n, uint32_t ms) override {
        Rec("StartTimer %lld %u", (long long)n, ms);
    }
    void KillTimer(int64_t n) override { Rec("KillTimer %lld", (long long)n); }
    void SetHoverDragged(void*, int32_t) override {}
    // Client x and y become the world x and z, with height 0. A drop uses height 1, so the
    // position tells which of the two came last.
    void TempDragStep(void* p, int32_t x, int32_t y) override {
        Rec("TempDrag %d %d", x, y);
        G(p).pos = CVector{float(x), 0, float(y)};
    }
    // The line is recorded before the throw, so a failing drop still shows in the list. When
    // bDropWorks is false the position stays where the last drag step left it.
    bool DropAt(void* p, int32_t x, int32_t y, const CVector&) override {
        Rec("DropAt %d %d", x, y);
        if (bThrowOnDrop) throw std::runtime_error("drop");
        if (bDropWorks) G(p).pos = CVector{float(x), 1, float(y)};
        return bDropWorks;
    }
    void ReturnToStart(void* p, const CVector& start, int32_t) override {
        Rec("ReturnToStart");
        G(p).pos = start;
    }
    bool OnOwnActor(int32_t, int32_t) override { return bOnOwnActor; }
    void TakeIntoInventory(void*) override { Rec("Inventory"); }
    void ShowHandOver(void*, void*) override { Rec("ShowHandOver"); }
    bool DragOut(void*, int32_t x, int32_t y, const CUIPoint& press) override {
        Rec("DragOut %d %d from %d %d", x, y, press.x, press.y);
        return bDragOutTaken;
    }
    // With desktopFrom empty the answer is false everywhere. With 800, x = 850 is accepted and x =
    // 700 is not.
    bool DesktopDropAt(int32_t x, int32_t) override {
        return desktopFrom && x >= *desktopFrom;
    }
    void ShowDropAction(void*) override { Rec("ShowDropAction"); }
    // The text goes in as an argument and not as the format, so a percent sign in it is kept.
    void Trace(const char* psz) override { Rec("Trace %s", psz); }

    template <class... A>
    void Rec(const char* pszFormat, A... args) {
        // snprintf cuts a longer line to 199 characters, so an expected line beyond that length
        // could not match.
        char sz[200];
        std::snprintf(sz, sizeof(sz), pszFormat, args...);
        calls.push_back(sz);
    }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    CFakeGroup& G(void* p) { return *static_cast<CFakeGroup*>(p); }

    // The clock stands still until a test moves it, so start times in recorded walks are exact.
    uint32_t nNow = 1000;
    bool bInactive = false, bFailedEntry = false, bHtml = false, bGameMode = false, bStage = false;
    bool bVisiting = false, bLocked = false, bHookGoesOn = true, bDragHookGoesOn = true;
    bool bSceneTakes = false, bOwner = true, bRegion = true, bExamineAccepts = true;
    bool bDropWorks = true, bOnOwnActor = false, bThrowOnDrop = false, bDragOutTaken = true;
    uint32_t nHostRights = 0;
    // From this x on (client coordinates) the desktop's drag serves a drop; nothing: nowhere.
    std::optional<int32_t> desktopFrom;
    int nMoveHooks = 0;
    int32_t nBottomRow = 479, nFeatureType = 3;
    std::optional<CViewPick> pick, bottomPick, item;
    std::optional<bool> actorVerdict, furnVerdict;
    void* pOwner = nullptr;
    std::optional<EViewCursor> cursor;
    std::vector<EViewCursor> cursors;
    CViewRect client{0, 0, 640, 480};
    std::optional<CUIPoint> at = CUIPoint{100, 100};
    std::vector<std::string> calls;
};

}  // namespace viewtest
