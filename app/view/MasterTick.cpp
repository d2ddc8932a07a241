/*
 * Runs the program's periodic work from one call that is handed the elapsed interval. Tick first
 * settles whether it may run and which view is shown, then steps the countdowns and makes the
 * calls that fall due, and last does the per-frame work, which a depth counter keeps from being
 * re-entered. It reaches the rest of the program through a services interface, whose
 * implementation below forwards to the scene, the ports and free functions. Settings, room timer
 * and folder watch only load countdowns; nothing fires until Tick steps them.
 */
#include "app/view/MasterTick.h"

#include <string>

#include "actors/world/OwnerActions.h"
#include "app/frame/MainFrame.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/sync/DisplayUpdated.h"
#include "media/video/Video.h"
#include "net/InVisitXfer.h"
#include "net/coop/CoopSession.h"
#include "net/download/ActCheck.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "spaces/SpaceFolderWatch.h"
#include "spaces/SpaceMan.h"

namespace {

// The leading "0" lets stoi accept an empty or non-numeric value as 0, while "500" becomes "0500"
// and still reads as decimal 500. A negative "-5" becomes "0-5" and also gives 0. A number too
// large for int still throws.
CCountdown ReadCountdown(const char* pszDelay, const char* pszPeriod, int32_t nDefault) {
    const std::string strDefault = std::to_string(nDefault);
    CCountdown c;
    c.nLeft = std::stoi("0" + RegGetString("Settings", pszDelay, strDefault));
    c.nPeriod = std::stoi("0" + RegGetString("Settings", pszPeriod, strDefault));
    return c;
}

}  // namespace

void CMasterTick::ReadSettings() {
    m_spaceSends = ReadCountdown("SpaceTickTimer", "SpaceTickIntv", 500);
    m_xfer = ReadCountdown("XferTickTimer", "XferTickIntv", 100);
    m_snapshot = ReadCountdown("SnapshotTickTimer", "SnapshotTickIntv", 200);
}

// A negative nLeft means a full first period: period 1000 with -1 loads {1000, 1000}, whereas 0 is
// kept as 0. Routine 0 turns the timer off.
void CMasterTick::SetRoomTimer(uint32_t nRoutine, int32_t nPeriod, int32_t nLeft) {
    m_nRoomRoutine = nRoutine;
    m_roomTimer = {nLeft < 0 ? nPeriod : nLeft, nPeriod};
}

void CMasterTick::SetFolderWatch(bool bOn) {
    // Loaded only on the change from off to on, so repeated calls with true don't push the next
    // poll back.
    if (bOn && !m_bFolderWatch) m_folderWatch = {2000, 2000};
    m_bFolderWatch = bOn;
}

void CMasterTick::Tick(IMasterTickServices& s, uint32_t nInterval) {
    if (s.FailedEntry()) return;
    if (!s.UserActive() && s.RoomShown()) s.ShowBrowser();
    s.AnimateSprites(s.Now());

    s.DownloaderTick(nInterval);
    // The cooperation flag is 0x2 of the option word, as everywhere else it is read.
    if (s.UserOptions() & kUserOptionCoop) s.CoopTick();
    // Step comes first, so this countdown runs on even while sends are disabled. The room timer
    // and folder watch below test their switch first and stand still while off.
    if (m_spaceSends.Step(nInterval) && s.SpaceSendsEnabled()) s.ITSTick();
    if (m_xfer.Step(nInterval)) s.XferTick();
    if (m_snapshot.Step(nInterval)) s.SnapshotTick();

    if (m_nRoomRoutine != 0 && m_roomTimer.Step(nInterval)) s.CallRoomTimer(m_nRoomRoutine);
    if (m_bFolderWatch && m_folderWatch.Step(nInterval)) s.PollSpaceFolderWatch();

    // A nested tick (a render that pumps messages) ends after the countdowns: the outer one
    // still owns the frame, the waiters, the walk and the caption.
    if (m_nDepth != 0) return;
    // The destructor lowers the depth however the scope is left, an exception included; a count
    // left at 1 would stop the frame work for good.
    struct CDepth {
        int32_t& n;
        explicit CDepth(int32_t& nDepth) : n(nDepth) { ++n; }
        ~CDepth() { --n; }
    } depth(m_nDepth);
    // The view is asked for again, since ShowBrowser or a call above may have changed it.
    s.FrameStep(s.RoomShown());
    if (s.FrameWaiters() > 0) s.PulseFrame();
    if (s.OwnerWalking()) s.OwnerResendWalk();
    s.ResetCaptionHotButton();
}

namespace {

// Holds no state: the scene, space manager and main frame are looked up at each call, and a null
// one skips the work. The "::" on same-named calls matters, as without it the method would call
// itself.
class CMasterTickServices : public IMasterTickServices {
public:
    bool FailedEntry() override { return SceneEntryFailed(); }
    bool UserActive() override { return UserProfileActive.load(); }
    bool RoomShown() override { return ShellPort()->ViewMode() == kViewModeRoom; }
    void ShowBrowser() override { ShellPort()->SetViewMode(kViewModeBrowser); }
    uint32_t Now() override { return platform::TickCount(); }
    void AnimateSprites(uint32_t nNow) override {
        if (CScene* pScene = TheScene()) pScene->AnimateSprites(nNow);
    }
    void DownloaderTick(uint32_t nInterval) override { ::DownloaderTick(nInterval); }
    uint32_t UserOptions() override { return SpacesPort()->UserFlags(); }
    void CoopTick() override { ::CoopTick(); }
    bool SpaceSendsEnabled() override { return TheSpaceMan() != nullptr; }
    void ITSTick() override {
        if (CSpaceMan* pMan = TheSpaceMan()) pMan->ITSTick();
    }
    void XferTick() override { MGXferTick(); }
    void SnapshotTick() override { ::SnapshotTick(); }
    void CallRoomTimer(uint32_t nRoutine) override {
        CPoly result;
        // The routine gets no arguments and its result is dropped.
        SimCallFunction(nRoutine, result, 0, nullptr, CurrentRuntimeThread());
    }
    void PollSpaceFolderWatch() override { ::PollSpaceFolderWatch(); }
    void FrameStep(bool bRoomShown) override {
        if (CScene* pScene = TheScene()) pScene->FrameStep(false, bRoomShown);
    }
    uint32_t FrameWaiters() override { return DisplayUpdatedEvent().Waiters(); }
    void PulseFrame() override { PulseEventDisplayUpdated(); }
    bool OwnerWalking() override { return OwnerWalkPending(); }
    void OwnerResendWalk() override { ::OwnerResendWalk(); }
    void ResetCaptionHotButton() override {
        if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().CaptionTick();
    }
};

}  // namespace

// The caller owns the returned object.
std::unique_ptr<IMasterTickServices> MakeMasterTickServices() {
    return std::make_unique<CMasterTickServices>();
}
