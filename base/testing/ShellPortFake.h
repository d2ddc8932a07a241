/*
 * Stands in for the shell, so that code which opens dialogs, moves windows or posts messages can
 * run in a test. A call is typically recorded first, then passed to the hook of the same name if
 * the test set one, and otherwise answered by a fixed value, by the Null base class or not at all.
 * Some members answer from plain public fields instead, and a few of those leave no record. Posted
 * peer records, remote things and invitations are kept in vectors for later checks. Hooks and
 * fields must be filled in before the tested code calls, and whatever a hook captures must outlive
 * it.
 */
#pragma once

// A recording fake of the shell port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ShellPort.h"
#include "base/testing/CallRecorder.h"
#include "base/world/SceneTools.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace basetest {

// The hooks are public std::function members so that CSharedPortFake::Own and CFakeMembers::Set
// can fill them and empty them again. Those helpers do not cover the plain fields, the vectors or
// the recorder: on a fake that several helpers share, what one of them leaves there is still
// present for the next.
class CShellPortFake : public CNullShellPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CShellPortFake();
    ~CShellPortFake() override;
    // One recorder serves the whole fake, so the order of calls to different members can be
    // checked. As an override records before it runs its hook, a call the hook makes back into the
    // fake comes after the outer one.
    CCallRecorder m_rec;

    // Hooks start empty, and calling an empty std::function throws std::bad_function_call. That is
    // why an override tests its hook before it uses it, and a new override has to do the same.
    std::function<bool()> m_fnViewExists;
    std::function<int(uint32_t, uint32_t)> m_fnHandleAltKey;
    std::function<void(int32_t)> m_fnOnFunctionKey;
    std::function<bool(int32_t&, int32_t&)> m_fnClientToScreen;
    std::function<void(const std::array<double, 6>&, int32_t)> m_fnSetProjectionFrustum;
    std::function<void()> m_fnFreePaneBackground;
    std::function<void()> m_fnBeforeStyleLoad;
    std::function<void()> m_fnAfterStyleLoad;
    std::function<void(CPolyGroup*, CActor*)> m_fnSetPendingHandOver;
    std::function<void(const std::string&, int32_t, int32_t)> m_fnStartChatEntry;
    std::function<void(uint32_t, const std::string&)> m_fnRegisterPlace;
    std::function<int(const std::string&)> m_fnShellOpenFile;

    // Without a hook there is no view, so code that first asks for one takes its path without a
    // view.
    bool ViewExists() override {
        m_rec.Record("ViewExists");
        return m_fnViewExists ? m_fnViewExists() : false;
    }
    // Without a hook the answer is a fixed 0; the Null class is not asked.
    int HandleAltKey(uint32_t nKey, uint32_t nFlags) override {
        m_rec.Record("HandleAltKey", nKey, nFlags);
        return m_fnHandleAltKey ? m_fnHandleAltKey(nKey, nFlags) : 0;
    }
    // The three view key members have no hook. A test can see that they were called, and with
    // what, but cannot react during the call.
    void ViewKeyDown(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags) override {
        m_rec.Record("ViewKeyDown", nKey, nRepeat, nFlags);
    }
    void ViewKeyUp(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags) override {
        m_rec.Record("ViewKeyUp", nKey, nRepeat, nFlags);
    }
    void ViewChar(uint32_t nChar, uint32_t nRepeat, uint32_t nFlags) override {
        m_rec.Record("ViewChar", nChar, nRepeat, nFlags);
    }
    void OnFunctionKey(int32_t nKey) override {
        m_rec.Record("OnFunctionKey", nKey);
        if (m_fnOnFunctionKey) m_fnOnFunctionKey(nKey);
    }
    // The recorder is handed the coordinates before the hook runs, because the hook takes both by
    // reference and may overwrite them. Without a hook the result is false and x and y keep the
    // caller's values.
    bool ClientToScreen(int32_t& x, int32_t& y) override {
        m_rec.Record("ClientToScreen", x, y);
        return m_fnClientToScreen ? m_fnClientToScreen(x, y) : false;
    }
    // Only the flag is recorded. The six frustum values can be seen through the hook alone.
    void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag) override {
        m_rec.Record("SetProjectionFrustum", nFlag);
        if (m_fnSetProjectionFrustum) m_fnSetProjectionFrustum(frustum, nFlag);
    }
    std::function<void()> m_fnUpdateProjection;
    void UpdateProjection() override {
        m_rec.Record("UpdateProjection");
        if (m_fnUpdateProjection) m_fnUpdateProjection();
    }
    void SetViewMessage(const std::string& strText, int32_t nFlags) override {
        m_rec.Record("SetViewMessage", strText, nFlags);
    }
    void FreePaneBackground() override {
        m_rec.Record("FreePaneBackground");
        if (m_fnFreePaneBackground) m_fnFreePaneBackground();
    }
    void BeforeStyleLoad() override {
        m_rec.Record("BeforeStyleLoad");
        if (m_fnBeforeStyleLoad) m_fnBeforeStyleLoad();
    }
    void AfterStyleLoad() override {
        m_rec.Record("AfterStyleLoad");
        if (m_fnAfterStyleLoad) m_fnAfterStyleLoad();
    }
    // Neither pointer is recorded, so the record shows that a hand-over was set but not of what or
    // to whom. Set the hook to check the two objects or to tell a null from a real one.
    void SetPendingHandOver(CPolyGroup* pThing, CActor* pActor) override {
        m_rec.Record("SetPendingHandOver");
        if (m_fnSetPendingHandOver) m_fnSetPendingHandOver(pThing, pActor);
    }
    void StartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit) override {
        m_rec.Record("StartChatEntry", strText, nCaret, nLimit);
        if (m_fnStartChatEntry) m_fnStartChatEntry(strText, nCaret, nLimit);
    }
    void RegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) override {
        m_rec.Record("RegisterPlace", nPlaceAtom, strRoom);
        if (m_fnRegisterPlace) m_fnRegisterPlace(nPlaceAtom, strRoom);
    }
    // Here the unset case goes to the Null class rather than to a literal, so its answer changes
    // along with that class.
    int ShellOpenFile(const std::string& strPath) override {
        m_rec.Record("ShellOpenFile", strPath);
        return m_fnShellOpenFile ? m_fnShellOpenFile(strPath)
                                 : CNullShellPort::ShellOpenFile(strPath);
    }

    std::function<int(int)> m_fnSetMainTick;
    // The fake does not remember nOn. A test in which MainTickRunning must follow this call sets
    // both hooks on one shared variable.
    int SetMainTick(int nOn) override {
        m_rec.Record("SetMainTick", nOn);
        return m_fnSetMainTick ? m_fnSetMainTick(nOn) : CNullShellPort::SetMainTick(nOn);
    }
    std::function<bool()> m_fnMainTickRunning;
    bool MainTickRunning() override {
        m_rec.Record("MainTickRunning");
        return m_fnMainTickRunning ? m_fnMainTickRunning() : CNullShellPort::MainTickRunning();
    }
    std::function<void()> m_fnViewMasterTick;
    // Unlike most void members with a hook, this one runs the Null version when the hook is unset.
    // Setting a hook replaces that version; the two do not both run.
    void ViewMasterTick() override {
        m_rec.Record("ViewMasterTick");
        if (m_fnViewMasterTick)
            m_fnViewMasterTick();
        else
            CNullShellPort::ViewMasterTick();
    }
    std::function<void()> m_fnUpdateMainCaption;
    void UpdateMainCaption() override {
        m_rec.Record("UpdateMainCaption");
        if (m_fnUpdateMainCaption) m_fnUpdateMainCaption();
    }
    std::function<void(const std::string&, bool)> m_fnMainFrameNavigate;
    // The flag is recorded as a number, so browser mode shows as 1 and the other case as 0.
    void MainFrameNavigate(const std::string& strUrl, bool bBrowserMode) override {
        m_rec.Record("MainFrameNavigate", strUrl, int(bBrowserMode));
        if (m_fnMainFrameNavigate) m_fnMainFrameNavigate(strUrl, bBrowserMode);
    }
    std::function<bool()> m_fnWorksOffline;
    bool WorksOffline() override {
        m_rec.Record("WorksOffline");
        return m_fnWorksOffline ? m_fnWorksOffline() : CNullShellPort::WorksOffline();
    }
    std::function<void(const std::string&)> m_fnOpenURL;
    void OpenURL(const std::string& strUrl) override {
        m_rec.Record("OpenURL", strUrl);
        if (m_fnOpenURL) m_fnOpenURL(strUrl);
    }

    std::function<void(uint32_t nMessage, double a, double b, double c)> m_fnPostUserMessage;
    std::function<CVector()> m_fnDragReference;
    std::function<void()> m_fnStartMessageTimer;

    // Nothing is queued: the hook runs inside this call, before the caller goes on. A test that
    // needs later delivery stores the arguments in its hook and replays them itself.
    void PostUserMessage(uint32_t nMessage, double a, double b, double c) override {
        m_rec.Record("PostUserMessage", nMessage, a, b, c);
        if (m_fnPostUserMessage) m_fnPostUserMessage(nMessage, a, b, c);
    }
    CVector DragReference() override {
        m_rec.Record("DragReference");
        return m_fnDragReference ? m_fnDragReference() : CNullShellPort::DragReference();
    }
    std::function<void(CPolyGroup*)> m_fnStopTracking;
    // The group is not recorded; only the hook learns which one was meant, or that it was null.
    void StopTracking(CPolyGroup* pGroup) override {
        m_rec.Record("StopTracking");
        if (m_fnStopTracking) m_fnStopTracking(pGroup);
    }
    void StartMessageTimer() override {
        m_rec.Record("StartMessageTimer");
        if (m_fnStartMessageTimer) m_fnStartMessageTimer();
    }

    std::function<uint32_t()> m_fnOwnerWindow;
    std::function<bool(const std::string&)> m_fnOpenProgressDlg;
    std::function<bool(int32_t)> m_fnSetProgressDlgPos;
    std::function<void()> m_fnProgressDlgClose;
    std::function<int(const std::string&, const char*, uint32_t, uint32_t)> m_fnMessageBox;
    std::function<bool(const std::string&)> m_fnStartEmailClient;
    std::function<uint32_t()> m_fnLogViewWindow;
    std::function<bool(std::string_view, int32_t)> m_fnLogViewAddLines;
    std::function<bool()> m_fnLogViewAnyThread;
    std::function<void(bool)> m_fnLogViewSetFlush;
    std::function<void()> m_fnLogViewFlush;
    std::function<bool(EUIToolWnd)> m_fnToolWndIsOpen;
    std::function<void(EUIToolWnd, bool)> m_fnToolWndOpenClose;
    std::function<void(EUIToolWnd)> m_fnToolWndActivate;
    std::function<void(const std::string&)> m_fnSetSpaceCaption;
    std::function<bool(uint32_t)> m_fnExecCommand;
    std::function<void(uint32_t, CCmdUIProbe&)> m_fnUpdateCommand;
    // The hook takes the string by value as a unique_ptr, so it owns the text and may keep it
    // after the call.
    std::function<void(int32_t, std::unique_ptr<std::string>)> m_fnPostEditor;
    std::function<bool()> m_fnRoomMode;
    std::function<void()> m_fnSetRoomMode;
    std::function<bool()> m_fnSetStageCursor;
    std::function<uint32_t()> m_fnMenuState;
    std::function<std::optional<std::pair<bool, int32_t>>()> m_fnFixedView;
    std::function<void(bool)> m_fnEnablePanel;
    std::function<bool(int32_t, int32_t, int32_t, int32_t)> m_fnSetMainRect;
    std::function<std::optional<std::array<int32_t, 4>>()> m_fnMainFrameRect;
    std::function<std::optional<CUIPoint>(int32_t)> m_fnPanelItemCenter;
    std::function<std::optional<CUIPoint>()> m_fnScopeLeftCenter;
    std::function<std::optional<CUIPoint>(bool)> m_fnCursorPos;
    std::function<CUIPoint()> m_fnScreenSize;
    std::function<bool(const std::string&)> m_fnBeginBusy;
    std::function<void()> m_fnEndBusy;
    std::function<void(const std::string&)> m_fnSetBusyText;
    std::function<int()> m_fnPanelRegister;
    std::function<int()> m_fnPanelExit;

    uint32_t OwnerWindow() override {
        m_rec.Record("OwnerWindow");
        return m_fnOwnerWindow ? m_fnOwnerWindow() : CNullShellPort::OwnerWindow();
    }
    // The progress dialog's three members are independent here. Opening it with success does not
    // make SetProgressDlgPos succeed; each has its own hook or Null answer.
    bool OpenProgressDlg(const std::string& strCaption) override {
        m_rec.Record("OpenProgressDlg", strCaption);
        return m_fnOpenProgressDlg ? m_fnOpenProgressDlg(strCaption)
                                   : CNullShellPort::OpenProgressDlg(strCaption);
    }
    bool SetProgressDlgPos(int32_t nPos) override {
        m_rec.Record("SetProgressDlgPos", nPos);
        return m_fnSetProgressDlgPos ? m_fnSetProgressDlgPos(nPos)
                                     : CNullShellPort::SetProgressDlgPos(nPos);
    }
    void ProgressDlgClose() override {
        m_rec.Record("ProgressDlgClose");
        if (m_fnProgressDlgClose) m_fnProgressDlgClose();
    }
    // Recorded as owner, type, caption, text, which is not the order of the parameters. A null
    // caption is recorded as "<default>", since the recorder needs some text there, but the hook
    // and the Null class still receive the null pointer.
    int MessageBox(const std::string& strText, const char* pszCaption, uint32_t nType,
                   uint32_t nOwner) override {
        m_rec.Record("MessageBox", nOwner, nType, (pszCaption ? pszCaption : "<default>"), strText);
        return m_fnMessageBox ? m_fnMessageBox(strText, pszCaption, nType, nOwner)
                              : CNullShellPort::MessageBox(strText, pszCaption, nType, nOwner);
    }
    bool StartEmailClient(const std::string& strParams) override {
        m_rec.Record("StartEmailClient", strParams);
        return m_fnStartEmailClient ? m_fnStartEmailClient(strParams)
                                    : CNullShellPort::StartEmailClient(strParams);
    }
    uint32_t LogViewWindow() override {
        m_rec.Record("LogViewWindow");
        return m_fnLogViewWindow ? m_fnLogViewWindow() : CNullShellPort::LogViewWindow();
    }
    // The kind is recorded ahead of the text, the reverse of the parameter order. A hook that
    // keeps the lines must copy them, because a string_view does not own its characters.
    bool LogViewAddLines(std::string_view text, int32_t nKind) override {
        m_rec.Record("LogViewAddLines", nKind, text);
        return m_fnLogViewAddLines ? m_fnLogViewAddLines(text, nKind)
                                   : CNullShellPort::LogViewAddLines(text, nKind);
    }
    bool LogViewAnyThread() override {
        m_rec.Record("LogViewAnyThread");
        return m_fnLogViewAnyThread ? m_fnLogViewAnyThread() : CNullShellPort::LogViewAnyThread();
    }
    void LogViewSetFlush(bool bFlush) override {
        m_rec.Record("LogViewSetFlush", int(bFlush));
        if (m_fnLogViewSetFlush) m_fnLogViewSetFlush(bFlush);
    }
    void LogViewFlush() override {
        m_rec.Record("LogViewFlush");
        if (m_fnLogViewFlush) m_fnLogViewFlush();
    }
    // There is no hook, so a test learns of the entry only from the recorded expression number.
    void LogViewAddAtomEntry(int32_t nExpression) override {
        m_rec.Record("LogViewAddAtomEntry", nExpression);
    }
    std::function<std::shared_ptr<ILogFrame>(const std::string&, const std::string&)>
        m_fnOpenLogFrame;
    // Without a hook the caller gets a null frame, which lets a test cover the case where no log
    // frame can be opened. To give it a working one, return an ILogFrame from the hook; the
    // shared_ptr lets the test keep a reference of its own.
    std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                            const std::string& strPlacementKey) override {
        m_rec.Record("OpenLogFrame", strTitle, strPlacementKey);
        return m_fnOpenLogFrame ? m_fnOpenLogFrame(strTitle, strPlacementKey) : nullptr;
    }
    // The enum is converted to int for the recorder, so an expected entry has to name the window
    // by its number.
    bool ToolWndIsOpen(EUIToolWnd wnd) override {
        m_rec.Record("ToolWndIsOpen", int(wnd));
        return m_fnToolWndIsOpen ? m_fnToolWndIsOpen(wnd) : CNullShellPort::ToolWndIsOpen(wnd);
    }
    // Opening or closing a window here has no effect on what ToolWndIsOpen answers. Tests that
    // need the two to agree connect them through their hooks.
    void ToolWndOpenClose(EUIToolWnd wnd, bool bOpen) override {
        m_rec.Record("ToolWndOpenClose", int(wnd), bOpen);
        if (m_fnToolWndOpenClose) m_fnToolWndOpenClose(wnd, bOpen);
    }
    void ToolWndActivate(EUIToolWnd wnd) override {
        m_rec.Record("ToolWndActivate", int(wnd));
        if (m_fnToolWndActivate) m_fnToolWndActivate(wnd);
    }
    void SetSpaceCaption(const std::string& strName) override {
        m_rec.Record("SetSpaceCaption", strName);
        if (m_fnSetSpaceCaption) m_fnSetSpaceCaption(strName);
    }
    bool ExecCommand(uint32_t nCmd) override {
        m_rec.Record("ExecCommand", nCmd);
        return m_fnExecCommand ? m_fnExecCommand(nCmd) : CNullShellPort::ExecCommand(nCmd);
    }
    // The answer travels back through probe, which the hook changes in place. With no hook the
    // probe returns to the caller untouched. Its content is not recorded either way.
    void UpdateCommand(uint32_t nCmd, CCmdUIProbe& probe) override {
        m_rec.Record("UpdateCommand", nCmd);
        if (m_fnUpdateCommand) m_fnUpdateCommand(nCmd, probe);
    }
    void PostEditor(int32_t nKind, std::unique_ptr<std::string> pFile) override {
        // The text is read before the pointer is moved on, since pFile is null after the move. A
        // null pointer is recorded as "null", the same entry that a file holding just that word
        // would give. With no hook the string is freed when the call returns.
        m_rec.Record("PostEditor", nKind, (pFile ? *pFile : std::string("null")));
        if (m_fnPostEditor) m_fnPostEditor(nKind, std::move(pFile));
    }
    bool RoomMode() override {
        m_rec.Record("RoomMode");
        return m_fnRoomMode ? m_fnRoomMode() : CNullShellPort::RoomMode();
    }
    // This call reaches only the recorder and its hook, so it does not by itself change the answer
    // of RoomMode.
    void SetRoomMode() override {
        m_rec.Record("SetRoomMode");
        if (m_fnSetRoomMode) m_fnSetRoomMode();
    }
    bool SetStageCursor() override {
        m_rec.Record("SetStageCursor");
        return m_fnSetStageCursor ? m_fnSetStageCursor() : CNullShellPort::SetStageCursor();
    }
    uint32_t MenuState() override {
        m_rec.Record("MenuState");
        return m_fnMenuState ? m_fnMenuState() : CNullShellPort::MenuState();
    }
    // An empty optional and a pair holding false are different answers, so a hook has to pick the
    // one it means.
    std::optional<std::pair<bool, int32_t>> FixedView() override {
        m_rec.Record("FixedView");
        return m_fnFixedView ? m_fnFixedView() : CNullShellPort::FixedView();
    }
    void EnablePanel(bool bEnable) override {
        m_rec.Record("EnablePanel", bEnable);
        if (m_fnEnablePanel) m_fnEnablePanel(bEnable);
    }
    // Recorded as left, top, right, bottom in parameter order. The rectangle is not stored:
    // m_mainRect, which MainRect returns, stays as the test set it.
    bool SetMainRect(int32_t l, int32_t t, int32_t r, int32_t b) override {
        m_rec.Record("SetMainRect", l, t, r, b);
        return m_fnSetMainRect ? m_fnSetMainRect(l, t, r, b)
                               : CNullShellPort::SetMainRect(l, t, r, b);
    }
    // Answered separately from MainRect below: this one is recorded and has a hook, the other just
    // returns a field. Setting one leaves the other unchanged.
    std::optional<std::array<int32_t, 4>> MainFrameRect() override {
        m_rec.Record("MainFrameRect");
        return m_fnMainFrameRect ? m_fnMainFrameRect() : CNullShellPort::MainFrameRect();
    }
    // The hook is given the item, so it can answer with a point for one item and with an empty
    // optional for another.
    std::optional<CUIPoint> PanelItemCenter(int32_t nItem) override {
        m_rec.Record("PanelItemCenter", nItem);
        return m_fnPanelItemCenter ? m_fnPanelItemCenter(nItem)
                                   : CNullShellPort::PanelItemCenter(nItem);
    }
    std::optional<CUIPoint> ScopeLeftCenter() override {
        m_rec.Record("ScopeLeftCenter");
        return m_fnScopeLeftCenter ? m_fnScopeLeftCenter() : CNullShellPort::ScopeLeftCenter();
    }
    // bClient is passed on to the hook, which has to return the point that suits it. The fake does
    // no conversion between the two cases.
    std::optional<CUIPoint> CursorPos(bool bClient) override {
        m_rec.Record("CursorPos", bClient);
        return m_fnCursorPos ? m_fnCursorPos(bClient) : CNullShellPort::CursorPos(bClient);
    }
    CUIPoint ScreenSize() override {
        m_rec.Record("ScreenSize");
        return m_fnScreenSize ? m_fnScreenSize() : CNullShellPort::ScreenSize();
    }
    // Busy states are not counted or paired here. To check that each start has its end, compare
    // the BeginBusy and EndBusy entries in the recorder.
    bool BeginBusy(const std::string& strText) override {
        m_rec.Record("BeginBusy", strText);
        return m_fnBeginBusy ? m_fnBeginBusy(strText) : CNullShellPort::BeginBusy(strText);
    }
    void EndBusy() override {
        m_rec.Record("EndBusy");
        if (m_fnEndBusy) m_fnEndBusy();
    }
    void SetBusyText(const std::string& strText) override {
        m_rec.Record("SetBusyText", strText);
        if (m_fnSetBusyText) m_fnSetBusyText(strText);
    }
    int PanelRegister() override {
        m_rec.Record("PanelRegister");
        return m_fnPanelRegister ? m_fnPanelRegister() : CNullShellPort::PanelRegister();
    }
    int PanelExit() override {
        m_rec.Record("PanelExit");
        return m_fnPanelExit ? m_fnPanelExit() : CNullShellPort::PanelExit();
    }

    std::function<bool()> m_fnUserActive;
    std::function<void(int32_t, int32_t)> m_fnPaintView;
    std::function<void(const CViewRect&)> m_fnBlitViewRect;
    std::function<bool()> m_fnViewPaintsInfo;
    bool UserActive() override {
        m_rec.Record("UserActive");
        return m_fnUserActive ? m_fnUserActive() : CNullShellPort::UserActive();
    }
    // Both numbers are recorded, but nothing is painted unless a hook does it.
    void PaintView(int32_t a, int32_t b) override {
        m_rec.Record("PaintView", a, b);
        if (m_fnPaintView) m_fnPaintView(a, b);
    }
    void BlitViewRect(const CViewRect& rect) override {
        // The rectangle goes in as four numbers in the order left, top, right, bottom, so one from
        // 0,0 to 640,480 is recorded with 0, 0, 640, 480.
        m_rec.Record("BlitViewRect", rect.nLeft, rect.nTop, rect.nRight, rect.nBottom);
        if (m_fnBlitViewRect) m_fnBlitViewRect(rect);
    }
    bool ViewPaintsInfo() override {
        m_rec.Record("ViewPaintsInfo");
        return m_fnViewPaintsInfo ? m_fnViewPaintsInfo() : CNullShellPort::ViewPaintsInfo();
    }

    std::function<bool()> m_fnGermanUI;
    std::function<bool()> m_fnCDMode;
    bool GermanUI() override {
        m_rec.Record("GermanUI");
        return m_fnGermanUI ? m_fnGermanUI() : CNullShellPort::GermanUI();
    }
    bool CDMode() override {
        m_rec.Record("CDMode");
        return m_fnCDMode ? m_fnCDMode() : CNullShellPort::CDMode();
    }

    std::function<bool(const std::string&)> m_fnShowEntryWait;
    // Showing the wait window does not make EntryWaitExists true, because the fake keeps no state
    // for it. A test that follows the whole wait sets the hooks for showing, hiding and asking on
    // one shared flag.
    bool ShowEntryWait(const std::string& strName) override {
        m_rec.Record("ShowEntryWait", strName);
        return m_fnShowEntryWait ? m_fnShowEntryWait(strName)
                                 : CNullShellPort::ShowEntryWait(strName);
    }
    std::function<void()> m_fnHideEntryWait;
    void HideEntryWait() override {
        m_rec.Record("HideEntryWait");
        if (m_fnHideEntryWait) m_fnHideEntryWait();
    }
    std::function<bool()> m_fnEntryWaitExists;
    bool EntryWaitExists() override {
        m_rec.Record("EntryWaitExists");
        return m_fnEntryWaitExists ? m_fnEntryWaitExists() : CNullShellPort::EntryWaitExists();
    }
    std::function<bool()> m_fnEntryWaitCancelled;
    // A hook here can report a cancel after a chosen number of polls, for example false twice and
    // then true, to end a wait at a known point.
    bool EntryWaitCancelled() override {
        m_rec.Record("EntryWaitCancelled");
        return m_fnEntryWaitCancelled ? m_fnEntryWaitCancelled()
                                      : CNullShellPort::EntryWaitCancelled();
    }
    std::function<int32_t()> m_fnViewMode;
    int32_t ViewMode() override {
        m_rec.Record("ViewMode");
        return m_fnViewMode ? m_fnViewMode() : CNullShellPort::ViewMode();
    }
    std::function<void(int32_t)> m_fnSetViewMode;
    // The mode is recorded and passed to the hook but not stored, and the Null class is not
    // called. ViewMode therefore goes on giving its earlier answer unless its own hook follows the
    // change.
    void SetViewMode(int32_t nMode) override {
        m_rec.Record("SetViewMode", nMode);
        if (m_fnSetViewMode) m_fnSetViewMode(nMode);
    }
    std::function<void(bool)> m_fnEnableRoomMenus;
    void EnableRoomMenus(bool bEnable) override {
        m_rec.Record("EnableRoomMenus", bEnable);
        if (m_fnEnableRoomMenus) m_fnEnableRoomMenus(bEnable);
    }
    std::function<void()> m_fnShootingModeOff;
    void ShootingModeOff() override {
        m_rec.Record("ShootingModeOff");
        if (m_fnShootingModeOff) m_fnShootingModeOff();
    }
    std::function<void(const CVisitFeedback&)> m_fnVisitFeedback;
    // Just the user name and the outcome are recorded. The other contents of the feedback have to
    // be checked in the hook, which gets the whole object by reference.
    void VisitFeedback(const CVisitFeedback& feedback) override {
        m_rec.Record("VisitFeedback", feedback.m_strUserName, feedback.m_nOutcome);
        if (m_fnVisitFeedback) m_fnVisitFeedback(feedback);
    }
    void ShowRightPane(int32_t nPane) override { m_rec.Record("ShowRightPane", nPane); }
    // Starts as shown. ShowChatPane writes this field and ChatPaneShown reads it, so the pair
    // behaves consistently without hooks; a test may also set it directly to begin with a hidden
    // pane.
    bool m_bChatPaneShown = true;
    bool ChatPaneShown() override {
        m_rec.Record("ChatPaneShown");
        return m_bChatPaneShown;
    }
    // Records each call, even one that repeats the present state, so a test can tell a needless
    // second call from a single one.
    void ShowChatPane(bool bShow) override {
        m_rec.Record("ShowChatPane", bShow);
        m_bChatPaneShown = bShow;
    }
    void FrameBarCameraChanged() override { m_rec.Record("FrameBarCameraChanged"); }
    void EnableFrameBarCamera(bool bEnable) override {
        m_rec.Record("EnableFrameBarCamera", bEnable);
    }
    // The height is returned without a record, so reading it adds nothing to an expected list of
    // calls.
    int32_t m_nFrameBarHeight = 0;
    int32_t FrameBarHeight() override { return m_nFrameBarHeight; }
    void SyncCameraSliders(bool bRefresh) override { m_rec.Record("SyncCameraSliders", bRefresh); }
    // Set by the test alone; no member of the fake changes it. BirdsEyeView returns it unrecorded.
    bool m_bBirdsEye = false;
    bool BirdsEyeView() override { return m_bBirdsEye; }
    // Empty until a test fills it, so MainRect reports no rectangle at first. The four numbers are
    // returned just as they were stored.
    std::optional<std::array<int32_t, 4>> m_mainRect;
    std::optional<std::array<int32_t, 4>> MainRect() override { return m_mainRect; }
    // Set to true to take the tested code through its exit path. The query leaves no record.
    bool m_bProgramExiting = false;
    bool ProgramExiting() override { return m_bProgramExiting; }
    std::function<void(const platform::GUID&, const CSpaceEntryRecord*)> m_fnEnterLinkedSpace;
    // The record holds 1 if an entry came along and 0 for null. The GUID is not recorded, so a
    // test for the right target compares it in the hook.
    void EnterLinkedSpace(const platform::GUID& guid, const CSpaceEntryRecord* pEntry) override {
        m_rec.Record("EnterLinkedSpace", pEntry ? 1 : 0);
        if (m_fnEnterLinkedSpace) m_fnEnterLinkedSpace(guid, pEntry);
    }
    std::function<void(const CSpaceRequest&, int32_t)> m_fnEnterHostSpace;
    // Only nValue is recorded; the request itself is seen by the hook alone.
    void EnterHostSpace(const CSpaceRequest& request, int32_t nValue) override {
        m_rec.Record("EnterHostSpace", nValue);
        if (m_fnEnterHostSpace) m_fnEnterHostSpace(request, nValue);
    }
    std::function<void(uint32_t, const CSpaceEntryRecord&)> m_fnEnterSpaceAt;
    // The place is recorded by its path atom, while the entry goes only to the hook. It comes by
    // reference, so a hook that needs it later keeps a copy.
    void EnterSpaceAt(uint32_t nPathAtom, const CSpaceEntryRecord& entry) override {
        m_rec.Record("EnterSpaceAt", nPathAtom);
        if (m_fnEnterSpaceAt) m_fnEnterSpaceAt(nPathAtom, entry);
    }
    // Unset: the dialog is cancelled.
    std::function<std::optional<CActorExportChoice>()> m_fnActorExportDlg;
    std::optional<CActorExportChoice> ActorExportDlg() override {
        m_rec.Record("ActorExportDlg");
        return m_fnActorExportDlg ? m_fnActorExportDlg() : std::nullopt;
    }
    // Read on every actor update: answered, not recorded.
    uint32_t m_nFeatureFlags = 0;
    // A bit test against the starting value 0 finds no feature set, so a test turns on just the
    // bits it needs.
    uint32_t FeatureFlags() override { return m_nFeatureFlags; }
    std::function<void()> m_fnPumpMessages;
    // With no hook the Null version runs. A hook is a good place to change state halfway through a
    // wait in the tested code, since it runs while that code is still inside its call.
    void PumpMessages() override {
        m_rec.Record("PumpMessages");
        if (m_fnPumpMessages)
            m_fnPumpMessages();
        else
            CNullShellPort::PumpMessages();
    }
    // Lines under a speaker: recorded as "LogViewAddSpeakerLines text speaker kind colour".
    std::function<bool(std::string_view, uint32_t, int32_t, int32_t)> m_fnLogViewAddSpeakerLines;
    // Unlike LogViewAddLines, this records the text first and answers a fixed false when no hook
    // is set, without asking the Null class.
    bool LogViewAddSpeakerLines(std::string_view text, uint32_t nSpeaker, int32_t nKind,
                                int32_t nColor) override {
        m_rec.Record("LogViewAddSpeakerLines", std::string(text), nSpeaker, nKind, nColor);
        return m_fnLogViewAddSpeakerLines
                   ? m_fnLogViewAddSpeakerLines(text, nSpeaker, nKind, nColor)
                   : false;
    }
    // No hook: the four numbers in the recorder, in parameter order, are all that a test can
    // check.
    void LogViewAddSpeakerAtomEntry(int32_t nExpression, uint32_t nSpeaker, int32_t nKind,
                                    int32_t nColor) override {
        m_rec.Record("LogViewAddSpeakerAtomEntry", nExpression, nSpeaker, nKind, nColor);
    }
    void ShowPeerNotice(const std::string& strText, int32_t nFlag) override {
        m_rec.Record("ShowPeerNotice", strText, nFlag);
    }
    std::function<void(uint32_t, int64_t)> m_fnVisSockNotice;
    // The socket is not recorded, only the message. Use the hook to check which socket a notice
    // belongs to.
    void VisSockNotice(uint32_t nMessage, int64_t nSocket) override {
        m_rec.Record("VisSockNotice", nMessage);
        if (m_fnVisSockNotice) m_fnVisSockNotice(nMessage, nSocket);
    }
    std::function<void(uint32_t, CActor*)> m_fnPostInteractionRequest;
    // The puppet is recorded as 1 when present and 0 when null, as a pointer value would differ
    // from run to run. The hook receives the pointer itself.
    void PostInteractionRequest(uint32_t nInteraction, CActor* pPuppet) override {
        m_rec.Record("PostInteractionRequest", nInteraction, pPuppet ? 1 : 0);
        if (m_fnPostInteractionRequest) m_fnPostInteractionRequest(nInteraction, pPuppet);
    }
    // Posted records are kept in order; the call is recorded as "PostPeerRecord message".
    std::vector<std::pair<uint32_t, PeerRecord>> m_peerRecords;
    // The record comes by value and is moved into the list, so it stays valid whatever the sender
    // does later. The list only grows; a test with several phases clears it between them.
    void PostPeerRecord(uint32_t nMessage, PeerRecord record) override {
        m_rec.Record("PostPeerRecord", nMessage);
        m_peerRecords.emplace_back(nMessage, std::move(record));
    }
    std::vector<RemoteThingRecord> m_remoteThings;
    // The id and name are recorded for a quick check, and a copy of the thing is stored for the
    // rest. The message number appears only in the recorder, but both get one entry per call, so
    // their order matches.
    void SendRemoteThing(uint32_t nMessage, const RemoteThingRecord& thing) override {
        m_rec.Record("SendRemoteThing", nMessage, thing.nId, thing.strName);
        m_remoteThings.push_back(thing);
    }
    void TextHistories(bool bSave) override { m_rec.Record("TextHistories", bSave); }
    std::function<bool(const std::string&)> m_fnLoadMainPlacement;
    // Without a hook no placement is found, and the caller has to go on as if none had been saved.
    bool LoadMainPlacement(const std::string& strName) override {
        m_rec.Record("LoadMainPlacement", strName);
        return m_fnLoadMainPlacement ? m_fnLoadMainPlacement(strName) : false;
    }
    std::function<std::optional<std::string>(const std::vector<std::string>&)> m_fnUserChoiceDlg;
    // An unset hook answers with an empty optional, which is no choice at all. A hook returns the
    // chosen name itself, not its position in the list.
    std::optional<std::string> UserChoiceDlg(const std::vector<std::string>& names) override {
        std::string strNames;
        // Each name is followed by a semicolon, the last one too: the names Ann and Bob give
        // "Ann;Bob;", and an empty list gives an empty text.
        for (const std::string& strName : names) strNames += strName + ";";
        m_rec.Record("UserChoiceDlg", strNames);
        return m_fnUserChoiceDlg ? m_fnUserChoiceDlg(names) : std::nullopt;
    }
    void HideView() override { m_rec.Record("HideView"); }
    void RedrawSpritePanel() override { m_rec.Record("RedrawSpritePanel"); }
    void FocusView() override { m_rec.Record("FocusView"); }
    void LogViewReadSettings() override { m_rec.Record("LogViewReadSettings"); }
    void LogViewCloseFile() override { m_rec.Record("LogViewCloseFile"); }
    void ResetFixedViewSize() override { m_rec.Record("ResetFixedViewSize"); }
    void PostCommand(uint32_t nCmd) override { m_rec.Record("PostCommand", nCmd); }
    int32_t m_nUpdateLevel = 0;
    // Recorded, yet answered from a field: the level stays at m_nUpdateLevel until the test
    // changes it.
    int32_t UpdateLevel() override {
        m_rec.Record("UpdateLevel");
        return m_nUpdateLevel;
    }
    int32_t m_nFixedViewWidth = 0;
    // Starts at 0 and changes only when a test writes the field.
    int32_t FixedViewWidth() override {
        m_rec.Record("FixedViewWidth");
        return m_nFixedViewWidth;
    }
    // The size is recorded but not applied, so FixedViewWidth still returns its own field
    // afterwards.
    void SizeMainView(int32_t nWidth, int32_t nHeight) override {
        m_rec.Record("SizeMainView", nWidth, nHeight);
    }
    void RedrawProgressBar() override { m_rec.Record("RedrawProgressBar"); }
    void SetStatusText(const std::string& strText) override {
        m_rec.Record("SetStatusText", strText);
    }
    void ShowProgressIndicator(bool bOn) override {
        m_rec.Record("ShowProgressIndicator", int(bOn));
    }
    std::function<void(uint32_t, uint32_t)> m_fnMissingActor;
    // Both atoms are recorded, template first, so a test can check which actor was missing even
    // without a hook.
    void MissingActor(uint32_t nTemplateAtom, uint32_t nOutfitAtom) override {
        m_rec.Record("MissingActor", nTemplateAtom, nOutfitAtom);
        if (m_fnMissingActor) m_fnMissingActor(nTemplateAtom, nOutfitAtom);
    }
    std::function<EPendingKey()> m_fnTakePendingEsc;
    // Without a hook no key is pending. The fake does not clear anything after a call: a hook that
    // is to deliver one key must itself return EPendingKey::None from then on.
    EPendingKey TakePendingEsc() override {
        m_rec.Record("TakePendingEsc");
        return m_fnTakePendingEsc ? m_fnTakePendingEsc() : EPendingKey::None;
    }
    std::function<bool(bool)> m_fnPumpOneMessage;
    // The unset answer is true. Code that loops until this returns false therefore needs a hook
    // that ends it, for example one that counts down from 3.
    bool PumpOneMessage(bool bPaintOnly) override {
        m_rec.Record("PumpOneMessage", int(bPaintOnly));
        return m_fnPumpOneMessage ? m_fnPumpOneMessage(bPaintOnly) : true;
    }
    std::function<std::optional<size_t>(const std::vector<uint32_t>&)> m_fnAddressChoiceDlg;
    // Just the number of addresses is recorded, so a list of three gives 3; the addresses
    // themselves go to the hook. With no hook nothing is chosen.
    std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>& addresses) override {
        m_rec.Record("AddressChoiceDlg", addresses.size());
        return m_fnAddressChoiceDlg ? m_fnAddressChoiceDlg(addresses) : std::nullopt;
    }
    void MessageBeep(uint32_t nType) override { m_rec.Record("MessageBeep", nType); }
    // The fake shows nothing and returns at once, where a real dialog might hold its caller. The
    // second value is 1 for an owned dialog and 0 otherwise.
    void ShowHTMLDialog(const std::string& strUrl, bool bOwned) override {
        m_rec.Record("ShowHTMLDialog", strUrl, bOwned ? 1 : 0);
    }
    // Recorded in parameter order with no hook and no result, so the caller cannot learn whether
    // the entry was sent.
    void LogViewSendEntry(const std::string& strText, uint32_t nSpeaker, int32_t nKind,
                          int32_t nColor) override {
        m_rec.Record("LogViewSendEntry", strText, nSpeaker, nKind, nColor);
    }
    // Recorded as "PostCloseSpace"; the space goes to m_fnPostCloseSpace.
    std::function<void(CSpaceRecord*)> m_fnPostCloseSpace;
    // The fake neither keeps nor frees the space. When no hook is set the pointer is dropped, and
    // a test that has to clean up does so in the hook or through its own pointer.
    void PostCloseSpace(CSpaceRecord* pSpace) override {
        m_rec.Record("PostCloseSpace");
        if (m_fnPostCloseSpace) m_fnPostCloseSpace(pSpace);
    }
    void VisitorEntryStarts() override { m_rec.Record("VisitorEntryStarts"); }
    // Recorded as "AskOwnerEntry nickname"; refused unless m_fnAskOwnerEntry answers.
    std::function<CEntryAnswer(const std::string&, const platform::GUID&)> m_fnAskOwnerEntry;
    // The GUID is not part of the record; a hook that answers by visitor can use it along with the
    // nickname.
    CEntryAnswer AskOwnerEntry(const std::string& strNickName,
                               const platform::GUID& guid) override {
        m_rec.Record("AskOwnerEntry", strNickName);
        return m_fnAskOwnerEntry ? m_fnAskOwnerEntry(strNickName, guid) : CEntryAnswer{};
    }
    // Recorded as "PostVisitorArrival nickname"; the record goes to m_fnPostVisitorArrival.
    std::function<void(CVisitorArrival)> m_fnPostVisitorArrival;
    void PostVisitorArrival(CVisitorArrival arrival) override {
        // Recorded before the move below, because the nickname may be gone from arrival once the
        // hook's parameter has taken it over.
        m_rec.Record("PostVisitorArrival", arrival.strNickName);
        if (m_fnPostVisitorArrival) m_fnPostVisitorArrival(std::move(arrival));
    }
    // Recorded as "PostCoopInvitation title"; the records are kept in order.
    std::vector<CCoopInvitation> m_coopInvitations;
    void PostCoopInvitation(CCoopInvitation invitation) override {
        // The title is read while the invitation is still whole; the next step moves it into the
        // list.
        m_rec.Record("PostCoopInvitation", invitation.strTitle);
        m_coopInvitations.push_back(std::move(invitation));
    }
    void HtmlViewGoBack() override { m_rec.Record("HtmlViewGoBack"); }
    void HtmlViewGoForward() override { m_rec.Record("HtmlViewGoForward"); }
    std::function<bool()> m_fnVisitNoticesSuppressed;
    // Without a hook notices are not suppressed, so code that asks first goes on to show them.
    bool VisitNoticesSuppressed() override {
        m_rec.Record("VisitNoticesSuppressed");
        return m_fnVisitNoticesSuppressed ? m_fnVisitNoticesSuppressed() : false;
    }
    std::function<bool()> m_fnPermanentChatEntry;
    bool PermanentChatEntry() override {
        m_rec.Record("PermanentChatEntry");
        return m_fnPermanentChatEntry ? m_fnPermanentChatEntry() : false;
    }
    std::function<void(bool)> m_fnSetPermanentChatEntry;
    // Stores nothing, so PermanentChatEntry still answers false, or whatever its hook says, after
    // this was called with true.
    void SetPermanentChatEntry(bool bOn) override {
        m_rec.Record("SetPermanentChatEntry", bOn ? 1 : 0);
        if (m_fnSetPermanentChatEntry) m_fnSetPermanentChatEntry(bOn);
    }
    void MaximizeMainFrame() override { m_rec.Record("MaximizeMainFrame"); }
    void MinimizeMainFrame() override { m_rec.Record("MinimizeMainFrame"); }
    // The room-dialog manager's members (CRoomDlgManagerFake fills them).
    std::function<std::optional<int32_t>(const CRoomDlgOpen&)> m_fnRoomDlgOpen;
    // The rectangle is recorded as its four numbers in array order after the caption. Anything
    // else in open is visible to the hook only.
    std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen& open) override {
        m_rec.Record("RoomDlgOpen", open.m_strCaption, open.m_rect[0], open.m_rect[1],
                     open.m_rect[2], open.m_rect[3]);
        return m_fnRoomDlgOpen ? m_fnRoomDlgOpen(open) : CNullShellPort::RoomDlgOpen(open);
    }
    std::function<int32_t(CRoomDlgRequest&)> m_fnRoomDlgRequest;
    // A request with no dialog is recorded with -1 in place of the dialog's number, which avoids
    // calling Dialog() through a null pointer. The request is passed on by non-const reference, so
    // a hook can write its results into it as well as return a number.
    int32_t RoomDlgRequest(CRoomDlgRequest& request) override {
        m_rec.Record("RoomDlgRequest", request.m_pDialog ? request.m_pDialog->Dialog() : -1,
                     request.m_nCode, request.m_nParam);
        return m_fnRoomDlgRequest ? m_fnRoomDlgRequest(request)
                                  : CNullShellPort::RoomDlgRequest(request);
    }
    std::function<bool(int32_t)> m_fnRoomDlgAlive;
    // A dialog opened through RoomDlgOpen does not count as alive by itself: with this hook unset
    // the answer is false for any number.
    bool RoomDlgAlive(int32_t nDialog) override {
        m_rec.Record("RoomDlgAlive", nDialog);
        return m_fnRoomDlgAlive ? m_fnRoomDlgAlive(nDialog) : false;
    }
    std::function<bool(uint32_t, const std::string&, bool)> m_fnChatSay;
    // The unset answer is false. A hook that returns true lets the test follow the path after a
    // line was accepted.
    bool ChatSay(uint32_t nWindow, const std::string& strText, bool bFlag) override {
        m_rec.Record("ChatSay", nWindow, strText, bFlag ? 1 : 0);
        return m_fnChatSay ? m_fnChatSay(nWindow, strText, bFlag) : false;
    }
    std::function<std::optional<uint32_t>()> m_fnTakeKeyMessage;
    // A hook that plays back a list of keys has to return an empty optional once the list is used
    // up, or a caller that reads until none is left would not stop.
    std::optional<uint32_t> TakeKeyMessage() override {
        m_rec.Record("TakeKeyMessage");
        return m_fnTakeKeyMessage ? m_fnTakeKeyMessage() : std::nullopt;
    }
    // The float is widened to double, which keeps its exact value. 0.5 stays 0.5, but 0.1f becomes
    // about 0.100000001, so an expected entry should be built from the same float.
    void SetTurnStep(float fRadians) override { m_rec.Record("SetTurnStep", double(fRadians)); }
    std::function<void(const std::string&)> m_fnHandleChatLine;
    void HandleChatLine(const std::string& strText) override {
        m_rec.Record("HandleChatLine", strText);
        if (m_fnHandleChatLine) m_fnHandleChatLine(strText);
    }
    std::function<std::optional<std::string>(bool, const std::string&, uint32_t)> m_fnXferMayAccess;
    std::optional<std::string> XferMayAccess(bool bWrite, const std::string& strUser,
                                             uint32_t dwPeer) override {
        // The direction picks the recorded name, so a test looks for "XferMayWrite" or
        // "XferMayRead" and will not find the member's own name. The hook gets the direction as
        // its first argument.
        m_rec.Record(bWrite ? "XferMayWrite" : "XferMayRead", strUser, dwPeer);
        return m_fnXferMayAccess ? m_fnXferMayAccess(bWrite, strUser, dwPeer) : std::nullopt;
    }
    // Recorded as user, peer, path, alias. The path is taken as plain text; the fake does not open
    // or check the file.
    void XferFileReceived(const std::string& strUser, uint32_t dwPeer, const std::string& strPath,
                          const std::string& strAlias) override {
        m_rec.Record("XferFileReceived", strUser, dwPeer, strPath, strAlias);
    }
    void ShowXferText(const std::string& strText) override {
        m_rec.Record("ShowXferText", strText);
    }
    void PostOwnerReceived(uint32_t dwPeer, const std::string& strPath) override {
        m_rec.Record("PostOwnerReceived", dwPeer, strPath);
    }
    // Recorded as "VisitorSpaceByName name"; none unless m_fnVisitorSpaceByName answers.
    std::function<CSpaceRecord*(const std::string&)> m_fnVisitorSpaceByName;
    // The returned pointer is not owned by the caller through this type, so the space a hook hands
    // out has to stay alive as long as the tested code uses it.
    CSpaceRecord* VisitorSpaceByName(const std::string& strName) override {
        m_rec.Record("VisitorSpaceByName", strName);
        return m_fnVisitorSpaceByName ? m_fnVisitorSpaceByName(strName) : nullptr;
    }
    void VoiceStateText(const std::string& strText) override { m_rec.Record("VoiceStateText", strText); }
    void ShowVoiceButton(bool bShow) override { m_rec.Record("ShowVoiceButton", bShow ? 1 : 0); }
    void RedrawVoiceButton() override { m_rec.Record("RedrawVoiceButton"); }
    std::function<std::optional<std::string>(uint32_t)> m_fnXferPeerNickName;
    // An empty optional means that no name is known for the peer, which a hook can tell apart from
    // a name that is an empty string.
    std::optional<std::string> XferPeerNickName(uint32_t dwPeer) override {
        m_rec.Record("XferPeerNickName", dwPeer);
        return m_fnXferPeerNickName ? m_fnXferPeerNickName(dwPeer) : std::nullopt;
    }
    std::function<void(std::shared_ptr<CVisSockBase>, const CInVisitXferPost&)>
        m_fnPostInVisitXfer;
    // The message and key are recorded, the socket is not. The caller's shared reference is moved
    // on to the hook, and without one it is released when this call returns, so the fake never
    // prolongs the socket's life.
    void PostInVisitXfer(std::shared_ptr<CVisSockBase> pSock,
                         const CInVisitXferPost& post) override {
        m_rec.Record("PostInVisitXfer", post.nMessage, post.nKey);
        if (m_fnPostInVisitXfer) m_fnPostInVisitXfer(std::move(pSock), post);
    }
    std::function<void(int32_t, std::vector<uint8_t>)> m_fnPostThingVisuals;
    void PostThingVisuals(int32_t nThingId, std::vector<uint8_t> data) override {
        // The size is taken before the bytes are moved on; a block of 3 bytes is recorded with 3.
        // The bytes themselves reach only the hook.
        m_rec.Record("PostThingVisuals", nThingId, data.size());
        if (m_fnPostThingVisuals) m_fnPostThingVisuals(nThingId, std::move(data));
    }
    void SetFolderWatchSwitch(bool bOn) override { m_rec.Record("SetFolderWatchSwitch", bOn); }
    std::function<std::shared_ptr<IXferProgressWindow>(int32_t, XferJob*, void*,
                                                       std::function<void()>)>
        m_fnOpenXferProgress;
    // Without a hook the caller gets a null window, and fnClosed is destroyed without being
    // called. A hook that plays the window has to keep fnClosed and call it to simulate closing.
    // The job and owner pointers are not recorded.
    std::shared_ptr<IXferProgressWindow> OpenXferProgress(int32_t nKind, XferJob* pJob,
                                                          void* pOwnerWindow,
                                                          std::function<void()> fnClosed) override {
        m_rec.Record("OpenXferProgress", nKind);
        return m_fnOpenXferProgress
                   ? m_fnOpenXferProgress(nKind, pJob, pOwnerWindow, std::move(fnClosed))
                   : nullptr;
    }
    // No timer is started and the routine does not run. A test checks the recorded interval and
    // remaining time, and triggers the routine by itself if it needs to.
    void SetViewScriptTimer(uint32_t nRoutine, int32_t nInterval, int32_t nRemaining) override {
        m_rec.Record("SetViewScriptTimer", nRoutine, nInterval, nRemaining);
    }
    void LoadSelfActionAccel() override { m_rec.Record("LoadSelfActionAccel"); }
    void PostDBCommand(int32_t nCmd, int32_t nSubCmd) override {
        m_rec.Record("PostDBCommand", nCmd, nSubCmd);
    }
    void EnableMainFrame(bool bOn) override { m_rec.Record("EnableMainFrame", bOn); }
    bool m_bRaiseMainFrame = false;
    // Recorded on each call and answered from the field, which is false until a test sets it.
    bool RaiseMainFrame() override {
        m_rec.Record("RaiseMainFrame");
        return m_bRaiseMainFrame;
    }
    // The main menu's state, as the frame keeps it.
    bool m_bMainMenuShown = false;
    // Not recorded, unlike ShowMainMenu. The answer is what the last ShowMainMenu call or the test
    // itself wrote into the field, and false before that.
    bool MainMenuShown() override { return m_bMainMenuShown; }
    void ShowMainMenu(bool bOn) override {
        m_rec.Record("ShowMainMenu", bOn);
        m_bMainMenuShown = bOn;
    }
    std::function<bool(const std::string&)> m_fnTypeAddress;
    // The address text is recorded before anything handles it. Whether it counts as accepted is up
    // to the hook or, if unset, the Null class.
    bool TypeAddress(const std::string& strText) override {
        m_rec.Record("TypeAddress", strText);
        return m_fnTypeAddress ? m_fnTypeAddress(strText) : CNullShellPort::TypeAddress(strText);
    }
    std::function<std::optional<CHtmlScriptValue>(const std::string&, const std::string&)>
        m_fnHtmlViewExecScript;
    // No script is run. The code and its language are recorded, and without a hook the empty
    // optional tells the caller that there is no result.
    std::optional<CHtmlScriptValue> HtmlViewExecScript(const std::string& strCode,
                                                       const std::string& strLanguage) override {
        m_rec.Record("HtmlViewExecScript", strCode, strLanguage);
        return m_fnHtmlViewExecScript ? m_fnHtmlViewExecScript(strCode, strLanguage)
                                      : std::nullopt;
    }
    bool m_bSpriteManagerOk = false;
    // The field decides how the dialog ends: false by default, true once a test sets it. It holds
    // for later calls too, until it is changed.
    bool SpriteManagerDlg() override {
        m_rec.Record("SpriteManagerDlg");
        return m_bSpriteManagerOk;
    }
    void DiscardScopePicture() override { m_rec.Record("DiscardScopePicture"); }
    void HtmlExternalCall(const std::vector<std::string>& texts) override {
        std::string strTexts;
        // The bar is added only when something has been gathered already, so "go" and "7" give
        // "go|7" and a single text stays bare. Empty texts at the start leave no bar behind, and
        // an empty list is recorded as an empty text.
        for (const std::string& text : texts) strTexts += (strTexts.empty() ? "" : "|") + text;
        m_rec.Record("HtmlExternalCall", strTexts);
    }
};

}  // namespace basetest
