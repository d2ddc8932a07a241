/*
 * Joins the view to the rest of the program in both directions. CViewServices answers what the
 * view asks for: it passes the tick's calls to the master tick's services and turns to the scene,
 * the renderer plug-in, the actors and the ports for the rest. CViewShellPort carries calls the
 * other way, from users of the shell port to the view, the mouse handling, the frame bar and the
 * HTML view. It looks the view up at the moment of the call, so it can stay installed while no
 * view exists. ViewInit installs that port and keeps the earlier one for ViewExit, so the two
 * belong together as a pair.
 */
#include "app/view/ViewPort.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "actors/world/Actor.h"
#include "actors/world/CommunityLogIn.h"
#include "actors/world/PuppetMaster.h"
#include "app/frame/FrameBar.h"
#include "app/frame/FrameMessages.h"
#include "app/html/ExternalDispatch.h"
#include "app/html/HtmlView.h"
#include "app/html/MainCaption.h"
#include "app/html/MainView.h"
#include "app/frame/FrameShellPort.h"
#include "app/view/ViewMouse.h"
#include "app/frame/MainFrame.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "geometry/Matrix.h"
#include "platform/net/Connection.h"
#include "platform/process/MemoryStatus.h"
#include "platform/threads/TimerService.h"
#include "rooms/PolyGroup.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/SoftRenderer.h"
#include "spaces/vhcall/VhCall.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// The table is fetched anew at each use. It can be null, and so can a single entry, which is why
// the callers below test both before a call.
const CRendererExports* Plugin() { return RendererPlugin(); }

class CViewServices : public IViewServices {
public:
    // The tick services are made once and live as long as this object. The forwarding members use
    // the pointer without a test, so it must stay set.
    CViewServices() : m_pTick(MakeMasterTickServices()) {}

    // ---- the tick's, from the real services ----
    bool FailedEntry() override { return m_pTick->FailedEntry(); }
    bool UserActive() override { return m_pTick->UserActive(); }
    bool RoomShown() override { return m_pTick->RoomShown(); }
    void ShowBrowser() override { m_pTick->ShowBrowser(); }
    uint32_t Now() override { return m_pTick->Now(); }
    void AnimateSprites(uint32_t n) override { m_pTick->AnimateSprites(n); }
    void DownloaderTick(uint32_t n) override { m_pTick->DownloaderTick(n); }
    uint32_t UserOptions() override { return m_pTick->UserOptions(); }
    void CoopTick() override { m_pTick->CoopTick(); }
    bool SpaceSendsEnabled() override { return m_pTick->SpaceSendsEnabled(); }
    void ITSTick() override { m_pTick->ITSTick(); }
    void XferTick() override { m_pTick->XferTick(); }
    void SnapshotTick() override { m_pTick->SnapshotTick(); }
    void CallRoomTimer(uint32_t n) override { m_pTick->CallRoomTimer(n); }
    void PollSpaceFolderWatch() override { m_pTick->PollSpaceFolderWatch(); }
    void FrameStep(bool b) override { m_pTick->FrameStep(b); }
    uint32_t FrameWaiters() override { return m_pTick->FrameWaiters(); }
    void PulseFrame() override { m_pTick->PulseFrame(); }
    bool OwnerWalking() override { return m_pTick->OwnerWalking(); }
    void OwnerResendWalk() override { m_pTick->OwnerResendWalk(); }
    void ResetCaptionHotButton() override { m_pTick->ResetCaptionHotButton(); }

    // ---- the renderer plug-in ----
    bool PluginRenders() override { return Plugin() && Plugin()->Render; }
    bool PluginSetSize(int32_t cx, int32_t cy) override {
        // The client rectangle is recorded before the plug-in is tested, so it follows the window
        // even when no plug-in takes the size.
        RendererClientRect() = {0, 0, cx, cy};
        if (!Plugin() || !Plugin()->SetSize) return false;
        Plugin()->SetSize(cx, cy);
        return true;
    }
    bool PluginSetProjection(float a, float b, float c, float d) override {
        // False means that the plug-in was not called, because it or this entry is absent; it says
        // nothing about how a call went.
        if (!Plugin() || !Plugin()->SetProjection) return false;
        Plugin()->SetProjection(a, b, c, d);
        return true;
    }
    bool PluginSetMessage(const std::string* pText, uint32_t crColour) override {
        if (!Plugin() || !Plugin()->SetMessage) return false;
        // A missing text goes on as a null pointer. Otherwise the plug-in gets a pointer into the
        // caller's string, which holds only while that string lives and is unchanged.
        Plugin()->SetMessage(int32_t(crColour), pText ? pText->c_str() : nullptr, 0);
        return true;
    }
    bool PluginSetFont(int32_t nKind, const std::string& strText) override {
        if (!Plugin() || !Plugin()->SetFont) return false;
        Plugin()->SetFont(nKind, strText.c_str());
        return true;
    }
    // The leading :: picks the free function; without it the member would call itself without end.
    // The shell port's members that share a name with a free function depend on the same prefix.
    void StartMessageTimer() override { ::StartMessageTimer(); }
    void StopMessageTimer() override {
        // The kind and id must match those given to SetTimer in the free StartMessageTimer, or the
        // timer would run on.
        platform::MainTimers().KillTimer(kViewTimerKind, kMessageTimer);
    }

    // ---- the scene ----
    std::array<double, 6> SceneFrustum() override {
        CScene* pScene = TheScene();
        // Without a scene the default frustum is returned and SetSceneFrustum drops its value, so
        // a value set can be read back only while a scene exists.
        return pScene ? pScene->m_adCurProjection : g_adDefaultFrustum;
    }
    void SetSceneFrustum(const std::array<double, 6>& f) override {
        if (CScene* pScene = TheScene()) pScene->m_adCurProjection = f;
    }
    void ApplyFrustum(const std::array<double, 6>& f) override {
        // This reaches the software renderer alone; the scene's stored projection is not touched.
        if (CSoftRenderer* pRenderer = TheSoftRenderer())
            pRenderer->SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    }
    void FrameResized(double dAspect) override {
        CScene* pScene = TheScene();
        if (!pScene) return;
        // The panorama is drawn at the frame's height already; only its saved copy is stale.
        (void)dAspect;
        // The mark is cleared before the render, so that this very frame no longer counts on the
        // old copy.
        SceneState().bBackgroundSaved = false;
        pScene->Render(0);
    }
    void RenderFull() override {
        if (CScene* pScene = TheScene()) pScene->Render(0);
    }
    void DeleteAllBalloons() override { DelAllBalloons(true); }
    // The favourite-places selection is the main frame's, which is not built.
    bool FavouritesActive() override { return false; }

    // ---- hover ----
    std::optional<CHoverItem> ItemUnderCursor(int32_t x, int32_t y, const void* pExclude) override {
        CScene* pScene = TheScene();
        CScenePickResult pick;
        // An empty result covers both cases, no scene and nothing under the cursor.
        if (!pScene || !pScene->ItemUnderCursor(false, x, y, pick, pExclude)) return std::nullopt;
        CHoverItem item;
        item.nKind = EPickKind(pick.nKind);
        item.pItem = pick.pObject;
        // pObject carries no type of its own, so the kind has to be tested before each cast. Items
        // of other kinds are returned with their kind and pointer but get no tip here.
        if (pick.nKind == kPickActor && pick.pObject)
            item.strTip = static_cast<CActor*>(pick.pObject)->GetListName();
        if (pick.nKind == kPickGroup && pick.pObject) {
            CPolyGroup* pGroup = static_cast<CPolyGroup*>(pick.pObject);
            item.strTip = pGroup->GetToolTip();
            item.bFixed = pGroup->m_bFixed != 0;
            item.bGrouped = pGroup->m_nChildren > 0;
        }
        return item;
    }
    bool SceneSetsCursor() override {
        CScene* pScene = TheScene();
        return pScene && pScene->OnSetCursor() != 0;
    }
    bool Visiting() override { return PeerPort()->Visiting(); }
    uint32_t HostRights() override { return PeerPort()->HostRights(); }
    uint32_t CurrentSpaceFlags() override {
        // The local pointer keeps one port alive for both calls, so the current space and its
        // flags come from the same port.
        std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
        return pSpaces->SpaceAccessFlags(pSpaces->CurrentSpace());
    }
    bool GameMode() override { return SpacesPort()->GameMode(); }
    bool RefreshIPWanted() override {
        // The tests run from left to right: a missing setting reads as "0" and ends the check at
        // once, and the connection state is asked for only when the client is online.
        return RegGetString("Communication", "RefreshIP", "0") == "1" && ClientOnline() &&
               platform::InternetConnectionState().m_bConnected;
    }
    void ForgetLocalAddress() override { ClearLocalAddrText(); }

    // ---- painting ----
    uint32_t MarginColour() override { return StyleColor(SC_STANDARDBK) & 0xFFFFFF; }
    bool ScreenOn() override { return ScreenUpdateOn(); }
    CViewDebugFacts DebugFacts() override {
        CViewDebugFacts facts;
        CActor* pOwner = OwnerActor();
        facts.bActor = pOwner != nullptr;
        // The room name is filled in before the owner is tested, so it is given even when there is
        // no owner; the remaining facts then keep their defaults.
        if (const char* pszRoom = GetCurrentRoomName()) facts.strRoom = pszRoom;
        if (!pOwner) return facts;
        facts.x = pOwner->m_vPos.x, facts.y = pOwner->m_vPos.y, facts.z = pOwner->m_vPos.z;
        // One coordinate that is NaN or infinite is enough to make the position invalid, but the
        // coordinates are still handed over as they are.
        facts.bValid = std::isfinite(facts.x) && std::isfinite(facts.y) && std::isfinite(facts.z);
        // The stored rotations and the angles of the orientation, in whole degrees.
        constexpr double kDeg = 57.29577951308232;
        // lround has no defined result for NaN or infinity, so these become 0. An angle of 1.57
        // radians is about 89.95 degrees and gives 90.
        auto whole = [](double d) { return std::isfinite(d) ? int32_t(std::lround(d)) : 0; };
        facts.nRotX = whole(pOwner->m_fRotX * kDeg);
        facts.nAngleX = whole(MatrixXAngle(pOwner->m_mRoot) * kDeg);
        facts.nRotY = whole(pOwner->m_fRotY * kDeg);
        facts.nAngleY = whole(MatrixYAngle(pOwner->m_mRoot) * kDeg);
        facts.nRegion = pOwner->m_nRegion;
        if (pOwner->m_pSupport) facts.strOn = pOwner->m_pSupport->GetName();
        facts.dSpeed = pOwner->m_fSpeed;
        // If the memory status can't be read, the load keeps its default and the other facts
        // remain valid.
        if (std::optional<platform::CMemoryStatus> memory = platform::ReadMemoryStatus())
            facts.nMemLoad = int32_t(memory->m_nLoadPercent);
        return facts;
    }
    void PaintLabels(CTexDrawState& dc, const CTexPixels& image) override {
        // The owner's label is painted first, then those of the table in index order. A slot may
        // be empty or hold an entry without an actor, so both are tested.
        if (CActor* pOwner = OwnerActor()) pOwner->PaintLabel(dc, image, 0, 0);
        for (int32_t i = 0; i < PuppetTableSize(); ++i)
            if (PuppetEntry* pEntry = PuppetEntryAt(i); pEntry && pEntry->actor)
                pEntry->actor->PaintLabel(dc, image, 0, 0);
    }
    void Trace(const char* pszLine) override { DebugLogText(pszLine); }

private:
    std::unique_ptr<IMasterTickServices> m_pTick;
};

// The shell port's members of the view over the main frame's posting members; the rest answer as
// the Null port.
class CViewShellPort : public CFrameShellPort {
public:
    CViewShellPort() : CFrameShellPort(FrameMessages()) {}
    bool ViewExists() override { return CTessarandView::Get() != nullptr; }
    bool ClientToScreen(int32_t& x, int32_t& y) override {
        CTessarandView* pView = CTessarandView::Get();
        // Without a view the answer is false and x and y keep the values they came with.
        return pView && pView->Window().ClientToScreen(x, y);
    }
    void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag) override {
        if (CTessarandView* pView = CTessarandView::Get())
            pView->SetProjectionFrustum(frustum, nFlag != 0);
    }
    void UpdateProjection() override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->UpdateProjection();
    }
    void SetViewMessage(const std::string& strText, int32_t nColour) override {
        // An empty text is passed on as a null pointer, the form that PluginSetMessage also takes
        // for a missing text.
        if (CTessarandView* pView = CTessarandView::Get())
            pView->SetViewMessage(strText.empty() ? nullptr : &strText, nColour);
    }
    int SetMainTick(int nOn) override { return ::SetMainTick(nOn); }
    bool MainTickRunning() override { return ::MainTickRunning(); }
    void ViewMasterTick() override {
        CTessarandView* pView = CTessarandView::Get();
        // Without a view the Null port's answer is used, so callers need not test for a view
        // themselves.
        if (!pView) return CNullShellPort::ViewMasterTick();
        // The interval is set before the timer handler is called, so this tick already runs with
        // the present one. OnTimer is called directly and has finished when this returns.
        pView->SetTickInterval(ActorsPort()->MainTickInterval());
        pView->OnTimer(kMasterTickTimer);
    }
    void StartMessageTimer() override { ::StartMessageTimer(); }
    std::optional<std::pair<bool, int32_t>> FixedView() override {
        CTessarandView* pView = CTessarandView::Get();
        // The empty result tells a missing view apart from a view that is not in fixed mode.
        if (!pView) return std::nullopt;
        return std::pair<bool, int32_t>{pView->FixedMode(), pView->FixedWidth()};
    }
    void ResetFixedViewSize() override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->ResetFixedSize();
    }
    int32_t FixedViewWidth() override {
        CTessarandView* pView = CTessarandView::Get();
        // A missing view gives 0 here; callers that must know whether there is a view can use
        // FixedView.
        return pView ? pView->FixedWidth() : 0;
    }
    std::optional<CUIPoint> CursorPos(bool bClient) override {
        CTessarandView* pView = CTessarandView::Get();
        if (!pView) return std::nullopt;
        return pView->Window().CursorPos(bClient);
    }
    CUIPoint ScreenSize() override {
        CTessarandView* pView = CTessarandView::Get();
        return pView ? pView->Window().ScreenSize() : CUIPoint{};
    }
    bool UserActive() override { return UserProfileActive.load(); }
    void PaintView(int32_t, int32_t) override {
        // The two numbers passed in have no effect on the painting.
        if (CTessarandView* pView = CTessarandView::Get()) pView->PaintView(false);
    }
    void BlitViewRect(const CViewRect& rect) override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->BlitViewRect(rect);
    }
    bool ViewPaintsInfo() override {
        CTessarandView* pView = CTessarandView::Get();
        return pView && pView->m_bDebugReadout;
    }
    void SetPendingHandOver(CPolyGroup* pThing, CActor* pActor) override {
        // The mouse object is looked up by itself, apart from the view, and the hand-over is
        // dropped when there is none.
        if (CViewMouse* pMouse = CViewMouse::Get()) pMouse->SetPendingHandOver(pThing, pActor);
    }
    CVector DragReference() override {
        CViewMouse* pMouse = CViewMouse::Get();
        // Without a mouse object the caller gets a default vector, which it can't tell from a real
        // start position.
        return pMouse ? pMouse->DragStartPosition() : CVector{};
    }
    void StopTracking(CPolyGroup* pGroup) override {
        if (CViewMouse* pMouse = CViewMouse::Get()) pMouse->StopTracking(pGroup);
    }
    // The bird's-eye view is the stage mode's tracking camera, the item the view menu ticks for it.
    bool BirdsEyeView() override {
        const CScene* pScene = TheScene();
        // The camera kind counts only while the room camera is on, the same order of tests that
        // CTessarandView::Zoom uses.
        return pScene && pScene->m_bRoomCamera && pScene->m_nCameraKind == kStageTracking;
    }
    // The view shoots while the game mode is on.
    void ShootingModeOff() override { VhSwitches().m_nGameMode.store(0); }
    // The frame bar's camera controls.
    void FrameBarCameraChanged() override { FrameBarSyncCameraSliders(false); }
    void EnableFrameBarCamera(bool bEnable) override { FrameBarEnableCamera(bEnable); }
    int32_t FrameBarHeight() override { return ::FrameBarHeight(); }
    void SyncCameraSliders(bool bRefresh) override { FrameBarSyncCameraSliders(bRefresh); }

    bool SetStageCursor() override {
        CTessarandView* pView = CTessarandView::Get();
        const CScene* pScene = TheScene();
        // A missing scene counts as stage mode off, but the view is still asked to set its cursor.
        return pView && pView->SetStageCursor(pScene && pScene->m_bRoomCamera);
    }
    // ---- the view's keyboard, for the windows that pass their keys on ----
    int HandleAltKey(uint32_t nKey, uint32_t nFlags) override {
        CTessarandView* pView = CTessarandView::Get();
        return pView ? pView->HandleAltKey(nKey, nFlags) : 0;
    }
    void OnFunctionKey(int32_t nKey) override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->OnFunctionKey(nKey);
    }
    void ViewKeyDown(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags) override {
        // The handler is called directly rather than through a posted message, so the key has been
        // dealt with when the passing window goes on. The other key members work alike.
        if (CTessarandView* pView = CTessarandView::Get()) pView->OnKeyDown(nKey, nRepeat, nFlags);
    }
    void ViewKeyUp(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags) override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->OnKeyUp(nKey, nRepeat, nFlags);
    }
    void ViewChar(uint32_t nChar, uint32_t nRepeat, uint32_t nFlags) override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->OnChar(nChar, nRepeat, nFlags);
    }
    void LoadSelfActionAccel() override {
        if (CTessarandView* pView = CTessarandView::Get()) pView->LoadSelfActionAccel();
    }
    void SetTurnStep(float fRadians) override {
        // TurnLeft and TurnRight use this step when they are given no angle, and three times as
        // much with Shift. It is not remembered for a later view.
        if (CTessarandView* pView = CTessarandView::Get()) pView->m_fTurnStep = fRadians;
    }
    // ---- the master tick's folder-watch poll and room timer ----
    void SetFolderWatchSwitch(bool bOn) override {
        // The switch is kept in the view's own master tick, so setting it without a view has no
        // effect.
        if (CTessarandView* pView = CTessarandView::Get()) pView->MasterTick().SetFolderWatch(bOn);
    }
    void SetViewScriptTimer(uint32_t nRoutine, int32_t nInterval, int32_t nRemaining) override {
        if (CTessarandView* pView = CTessarandView::Get())
            pView->MasterTick().SetRoomTimer(nRoutine, nInterval, nRemaining);
    }
    // ---- the main view and its HTML view ----
    void UpdateMainCaption() override { ::UpdateMainCaption(); }
    void SetSpaceCaption(const std::string& strName) override { ::SetSpaceCaption(strName); }
    void HtmlViewGoBack() override {
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().GoBack();
    }
    void HtmlViewGoForward() override {
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().GoForward();
    }
    std::optional<CHtmlScriptValue> HtmlViewExecScript(const std::string& strCode,
                                                       const std::string& strLanguage) override {
        CMHtmlView* pView = CMHtmlView::Get();
        // An empty result can mean that there is no HTML view, in which case the script was not
        // run.
        return pView ? pView->ExecScript(strCode, strLanguage) : std::nullopt;
    }
    // After a log-in: the browser's requests carry the new lines from now on.
    void SizeMainView(int32_t, int32_t) override {
        // The size passed in is not used; the call serves only as the moment for refreshing the
        // headers.
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().RefreshHeaders();
    }
    void DiscardScopePicture() override { ::DiscardScopePicture(); }
    // A modal HTML dialog's own page: its calls go where the pages' external object sends them.
    void HtmlExternalCall(const std::vector<std::string>& texts) override {
        if (CExternalDispatch* pDispatch = CExternalDispatch::Get()) pDispatch->Invoke(texts);
    }
};

}  // namespace

// The caller owns the result, and each call makes a separate object with its own tick services.
std::unique_ptr<IViewServices> MakeViewServices() { return std::make_unique<CViewServices>(); }

void StartMessageTimer() {
    if (!CTessarandView::Get()) return;
    // The setting is read at each start, so a change counts from the next start on. A missing
    // value gives 30000, and a text that does not begin with a number gives 0.
    const uint32_t nInterval =
        uint32_t(std::atoi(RegGetString("Settings", "MsgCleanInterval", "30000").c_str()));
    platform::MainTimers().SetTimer(kViewTimerKind, kMessageTimer, nInterval,
                                    [](uint32_t, int64_t nId) {
                                        // The callback captures no view but looks it up when the
                                        // timer fires, because the view may be gone by then.
                                        if (CTessarandView* pView = CTessarandView::Get())
                                            pView->OnTimer(nId);
                                    });
}

namespace {
// Holds one port only: a second ViewInit without a ViewExit between them would put the view's own
// port here and lose the earlier one.
std::shared_ptr<IShellPort> g_pBeforeView;
}  // namespace

void ViewInit() {
    // ViewExit puts back the port but not this mode.
    SetMainViewMode(kViewModeRoom);
    g_pBeforeView = InstallShellPort(std::make_shared<CViewShellPort>());
}

// The move leaves the pointer empty, so this may run only once for each ViewInit; a second call
// would install a null port.
void ViewExit() { InstallShellPort(std::move(g_pBeforeView)); }
