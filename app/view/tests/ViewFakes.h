/*
 * Stands in for the window and the services that CTessarandView and CMasterTick work against, so
 * their logic runs without a display or a real clock. Actions are written as text lines into calls
 * in the order they happen, and Take hands the lines over and empties the list, so a test can look
 * at one stretch at a time. Tests compare these lines literally, so changing a format breaks them.
 * Plain questions, and a few setters, leave no line.
 */
#pragma once

// A recording window and fake services for the 3-D view's logic: every call the view makes is
// kept as a line, the answers are fields a test sets.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/view/TessarandView.h"

namespace viewtest {

// A window of 640 by 480 whose cursor stands at 10, 10 unless a test says otherwise.
class CWindowFake : public IViewWindow {
public:
    CViewRect ClientRect() override { return client; }
    // The four edges, then the colour as six hex digits: edges 0, 0, 40, 300 with 0x123456 give
    // "Fill 0 0 40 300 123456".
    void FillRect(const CViewRect& r, uint32_t cr) override {
        Record("Fill %d %d %d %d %06x", r.nLeft, r.nTop, r.nRight, r.nBottom, cr);
    }
    // The pixels are not looked at. The line gives xs and ys, the size, then x and y, as in
    // "Present 0 0 400x300 at 40 0".
    void Present(const CTexPixels&, int32_t xs, int32_t ys, int32_t w, int32_t h, int32_t x,
                 int32_t y) override {
        Record("Present %d %d %dx%d at %d %d", xs, ys, w, h, x, y);
    }
    void RedrawNow() override { Record("Redraw"); }
    void SetScrollBar(bool bH, const CScrollAxis& a) override {
        Record("Bar %c pos %d range %d page %d %s", bH ? 'h' : 'v', a.nPos, a.nRange, a.nPage,
               a.bShown ? "shown" : "hidden");
    }
    // Kept in a list of its own, so cursor changes don't disturb comparisons of calls.
    void SetCursor(EViewCursor c) override { cursors.push_back(c); }
    bool HasFocus() override { return true; }
    std::optional<CUIPoint> CursorInWindow() override { return cursor; }
    void ShowTip(const std::string& s, int32_t x, int32_t y) override {
        Record("Tip %s at %d %d", s.c_str(), x, y);
    }
    void CloseTip() override { Record("CloseTip"); }
    // Leaves the coordinates as they are, so client and screen positions are the same numbers in
    // tests.
    bool ClientToScreen(int32_t&, int32_t&) override { return true; }
    std::optional<CUIPoint> CursorPos(bool) override { return cursor; }
    CUIPoint ScreenSize() override { return {1024, 768}; }
    std::optional<CViewRect> ScopeRect() override { return scope; }
    void PresentScope(const CTexPixels&, int32_t w, int32_t h, int32_t x, int32_t y) override {
        Record("Scope %dx%d at %d %d", w, h, x, y);
    }

    // The arguments go on to a C variadic function: they must match the format, and a std::string
    // has to be passed as c_str().
    template <class... A>
    void Record(const char* pszFormat, A... args) {
        // snprintf cuts a longer line to 159 characters and its end, so a long tip text is
        // shortened in the record.
        char sz[160];
        std::snprintf(sz, sizeof(sz), pszFormat, args...);
        calls.push_back(sz);
    }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    CViewRect client{0, 0, 640, 480};
    std::optional<CUIPoint> cursor = CUIPoint{10, 10};
    // Empty until a test sets it, so by default there is no scope rectangle.
    std::optional<CViewRect> scope;
    std::vector<std::string> calls;
    std::vector<EViewCursor> cursors;
};

// Serves the tick and the view alike, so lines from both land in one list and their order can be
// checked.
class CServicesFake : public IViewServices {
public:
    // The tick's services.
    bool FailedEntry() override { return bFailedEntry; }
    bool UserActive() override { return bUser; }
    bool RoomShown() override { return bRoom; }
    // Also changes the state: RoomShown answers false from here on, until a test sets bRoom again.
    void ShowBrowser() override { Rec("ShowBrowser"), bRoom = false; }
    // The clock stands still at nNow; a test that needs time to pass has to move it.
    uint32_t Now() override { return nNow; }
    void AnimateSprites(uint32_t n) override { Rec("Animate " + std::to_string(n)); }
    void DownloaderTick(uint32_t n) override { Rec("Downloader " + std::to_string(n)); }
    uint32_t UserOptions() override { return nOptions; }
    void CoopTick() override { Rec("Coop"); }
    bool SpaceSendsEnabled() override { return bSends; }
    void ITSTick() override { Rec("ITS"); }
    void XferTick() override { Rec("Xfer"); }
    void SnapshotTick() override { Rec("Snapshot"); }
    void CallRoomTimer(uint32_t n) override { Rec("RoomTimer " + std::to_string(n)); }
    void PollSpaceFolderWatch() override { Rec("FolderWatch"); }
    // The line is written before fnInFrame runs, so whatever the hook causes comes after it in the
    // record.
    void FrameStep(bool bRoomShown) override {
        Rec(bRoomShown ? "FrameStep room" : "FrameStep browser");
        if (fnInFrame) fnInFrame();
    }
    uint32_t FrameWaiters() override { return nWaiters; }
    void PulseFrame() override { Rec("Pulse"); }
    bool OwnerWalking() override { return bWalking; }
    void OwnerResendWalk() override { Rec("ResendWalk"); }
    void ResetCaptionHotButton() override { Rec("Caption"); }

    // The view's.
    bool PluginRenders() override { return false; }
    // The plugin members refuse without leaving a line, so the record can't show whether they were
    // asked.
    bool PluginSetSize(int32_t, int32_t) override { return false; }
    bool PluginSetProjection(float, float, float, float) override { return false; }
    bool PluginSetMessage(const std::string*, uint32_t) override { return false; }
    bool PluginSetFont(int32_t, const std::string&) override { return false; }
    // No timer is started; a test plays its end by calling the view's OnTimer with kMessageTimer.
    void StartMessageTimer() override { Rec("StartMessageTimer"); }
    void StopMessageTimer() override { Rec("StopMessageTimer"); }
    std::array<double, 6> SceneFrustum() override { return scene; }
    // Changes what SceneFrustum answers next, while ApplyFrustum keeps its value apart with a
    // count, so a test can tell a stored frustum from an applied one.
    void SetSceneFrustum(const std::array<double, 6>& f) override { scene = f; }
    void ApplyFrustum(const std::array<double, 6>& f) override { applied = f, ++nApplied; }
    // std::to_string writes six decimals: 1.0 is recorded as "Resized 1.000000".
    void FrameResized(double d) override { Rec("Resized " + std::to_string(d)); }
    void RenderFull() override { Rec("RenderFull"); }
    void DeleteAllBalloons() override { Rec("DelAllBalloons"); }
    bool FavouritesActive() override { return false; }
    // The same item for every position; moving the cursor does not change it.
    std::optional<CHoverItem> ItemUnderCursor(int32_t, int32_t, const void*) override {
        return item;
    }
    bool SceneSetsCursor() override { return false; }
    bool Visiting() override { return bVisiting; }
    uint32_t HostRights() override { return nHostRights; }
    uint32_t CurrentSpaceFlags() override { return nSpaceFlags; }
    bool GameMode() override { return bGameMode; }
    bool RefreshIPWanted() override { return false; }
    void ForgetLocalAddress() override {}
    uint32_t MarginColour() override { return 0x123456; }
    bool ScreenOn() override { return true; }
    CViewDebugFacts DebugFacts() override { return {}; }
    void PaintLabels(CTexDrawState&, const CTexPixels&) override { Rec("Labels"); }
    // The text is kept with its line break, which an exact comparison must include.
    void Trace(const char* psz) override { Rec(std::string("Trace ") + psz); }

    void Rec(std::string s) { calls.push_back(std::move(s)); }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    // The defaults describe a plain running room: a user is active, the room is shown, sends are
    // on and nobody walks.
    bool bFailedEntry = false, bUser = true, bRoom = true, bSends = true, bWalking = false;
    bool bVisiting = false, bGameMode = false;
    uint32_t nNow = 1000, nOptions = 0, nWaiters = 0, nHostRights = 0, nSpaceFlags = 0;
    // May stay empty; FrameStep calls it only when a test has set it.
    std::function<void()> fnInFrame;
    std::optional<CHoverItem> item;
    std::array<double, 6> scene{-0.02, 0.02, -0.02, 0.02, 10.0, 10000.0};
    std::array<double, 6> applied{};
    int nApplied = 0;
    std::vector<std::string> calls;
};

}  // namespace viewtest
