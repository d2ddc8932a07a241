#pragma once

// The shell port as the main frame's message table answers it: the members through which the
// lower modules post or send to the frame. The members of windows that are not built yet keep
// their Null answers.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/ports/ShellPort.h"

class CFrameMessages;

// An in-visit transfer's answer or go-ahead for the main frame to send on the connection.
struct CInVisitXferRecord {
    std::shared_ptr<CVisSockBase> pSock;
    CInVisitXferPost post;
};

// A tool window's openers, registered by the window library that has it.
struct CToolWndCalls {
    std::function<bool()> m_fnIsOpen;
    std::function<void(bool)> m_fnOpenClose;
    std::function<void()> m_fnActivate;
};
void SetToolWndCalls(EUIToolWnd wnd, CToolWndCalls calls);

class CFrameShellPort : public CNullShellPort {
public:
    explicit CFrameShellPort(CFrameMessages& messages) : m_messages(messages) {}

    void PostUserMessage(uint32_t nMessage, double a, double b, double c) override;
    // The program's feature flags as the start's settings make them.
    uint32_t FeatureFlags() override;
    void PostPeerRecord(uint32_t nMessage, PeerRecord record) override;
    void SendRemoteThing(uint32_t nMessage, const RemoteThingRecord& thing) override;
    void ShowPeerNotice(const std::string& strText, int32_t nFlag) override;
    void VisSockNotice(uint32_t nMessage, int64_t nSocket) override;
    void PostEditor(int32_t nKind, std::unique_ptr<std::string> pFile) override;
    uint32_t MenuState() override;
    void VisitFeedback(const CVisitFeedback& feedback) override;
    void EnterLinkedSpace(const platform::GUID& guid, const CSpaceEntryRecord* pEntry) override;
    void EnterHostSpace(const CSpaceRequest& request, int32_t nValue) override;
    void EnterSpaceAt(uint32_t nPathAtom, const CSpaceEntryRecord& entry) override;
    std::optional<std::string> XferPeerNickName(uint32_t dwPeer) override;
    void PostThingVisuals(int32_t nThingId, std::vector<uint8_t> data) override;
    void PostInVisitXfer(std::shared_ptr<CVisSockBase> pSock, const CInVisitXferPost& post) override;
    void MessageBeep(uint32_t nType) override;
    // The application's table of room names by place (AppCommands.h).
    void RegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) override;

    // ---- what the visit machinery posts or sends to the frame's visit rows ----
    void PostVisitorArrival(CVisitorArrival arrival) override;
    void VisitorEntryStarts() override;
    CEntryAnswer AskOwnerEntry(const std::string& strNickName, const platform::GUID& guid) override;
    void PostCloseSpace(CSpaceRecord* pSpace) override;
    void PostInteractionRequest(uint32_t nInteraction, CActor* pPuppet) override;
    void PostCoopInvitation(CCoopInvitation invitation) override;
    void MissingActor(uint32_t nTemplateAtom, uint32_t nOutfitAtom) override;
    std::optional<std::string> XferMayAccess(bool bWrite, const std::string& strUser,
                                             uint32_t dwPeer) override;
    void XferFileReceived(const std::string& strUser, uint32_t dwPeer, const std::string& strPath,
                          const std::string& strAlias) override;
    void ShowXferText(const std::string& strText) override;
    void PostOwnerReceived(uint32_t dwPeer, const std::string& strPath) override;
    CSpaceRecord* VisitorSpaceByName(const std::string& strName) override;
    void VoiceStateText(const std::string& strText) override;
    void ShowVoiceButton(bool bShow) override;
    void RedrawVoiceButton() override;
    void TextHistories(bool bSave) override;
    std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                            const std::string& strPlacementKey) override;
    // The window library's sprite manager.
    bool SpriteManagerDlg() override;
    // The painter through the windows' port, the rooms window and the transfer monitor through
    // the openers their window libraries registered (SetToolWndCalls).
    bool ToolWndIsOpen(EUIToolWnd wnd) override;
    void ToolWndOpenClose(EUIToolWnd wnd, bool bOpen) override;
    void ToolWndActivate(EUIToolWnd wnd) override;

    // The main log view's members: forwarded to the windows' port (FrameShellLogView.cpp).
    uint32_t LogViewWindow() override;
    bool LogViewAddLines(std::string_view text, int32_t nKind) override;
    void LogViewSetFlush(bool bFlush) override;
    void LogViewFlush() override;
    void LogViewAddAtomEntry(int32_t nExpression) override;
    bool LogViewAddSpeakerLines(std::string_view text, uint32_t nSpeaker, int32_t nKind,
                                int32_t nColor) override;
    void LogViewAddSpeakerAtomEntry(int32_t nExpression, uint32_t nSpeaker, int32_t nKind,
                                    int32_t nColor) override;
    void LogViewReadSettings() override;
    void LogViewCloseFile() override;
    void LogViewSendEntry(const std::string& strText, uint32_t nSpeaker, int32_t nKind,
                          int32_t nColor) override;
    // The room-dialog manager's members: forwarded to the windows' port (FrameShellRoomDlg.cpp).
    std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen& open) override;
    int32_t RoomDlgRequest(CRoomDlgRequest& request) override;
    bool RoomDlgAlive(int32_t nDialog) override;
    // The line as if typed into the chat entry; OwnerSay's text on its own thread.
    void HandleChatLine(const std::string& strText) override;
    std::optional<std::string> UserChoiceDlg(const std::vector<std::string>& names) override;
    // The small dialogs and the transfer progress dialog: the windows' port's.
    std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>& addresses) override;
    std::optional<CActorExportChoice> ActorExportDlg() override;
    std::shared_ptr<IXferProgressWindow> OpenXferProgress(int32_t nKind, XferJob* pJob,
                                                          void* pOwnerWindow,
                                                          std::function<void()> fnClosed) override;
    void PostDBCommand(int32_t nCmd, int32_t nSubCmd) override;
    // Shown on the main thread; a caller elsewhere (the porter's dispatch thread) waits.
    void ShowHTMLDialog(const std::string& strUrl, bool bOwned) override;

    // ---- the main frame's window and states (MainFrame.h); without a frame the Null answers ----
    bool RoomMode() override;
    void SetRoomMode() override;
    int32_t ViewMode() override;
    void SetViewMode(int32_t nMode) override;
    void EnableMainFrame(bool bOn) override;
    bool RaiseMainFrame() override;
    bool MainMenuShown() override;
    void ShowMainMenu(bool bOn) override;
    bool SetMainRect(int32_t l, int32_t t, int32_t r, int32_t b) override;
    std::optional<std::array<int32_t, 4>> MainFrameRect() override;
    std::optional<std::array<int32_t, 4>> MainRect() override;
    void MaximizeMainFrame() override;
    void MinimizeMainFrame() override;
    bool ChatPaneShown() override;
    void ShowChatPane(bool bShow) override;
    void StartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit) override;
    bool LoadMainPlacement(const std::string& strName) override;
    void FocusView() override;
    bool ProgramExiting() override;
    int32_t UpdateLevel() override;
    void PumpMessages() override;

    // ---- the waiting windows (app/busy/WaitWindows.h) and the small progress dialog ----
    bool BeginBusy(const std::string& strText) override;
    void EndBusy() override;
    void SetBusyText(const std::string& strText) override;
    bool ShowEntryWait(const std::string& strName) override;
    void HideEntryWait() override;
    bool EntryWaitExists() override;
    bool EntryWaitCancelled() override;
    bool OpenProgressDlg(const std::string& strCaption) override;
    bool SetProgressDlgPos(int32_t nPos) override;
    void ProgressDlgClose() override;
    // Key-downs posted to the frame (FrameKeys.h): an Esc waiting ends the main thread's wait.
    EPendingKey TakePendingEsc() override;
    bool PumpOneMessage(bool bPaintOnly) override;
    std::optional<uint32_t> TakeKeyMessage() override;

    // ---- the frame's panes, menus, style and boxes (MainFrame.h) ----
    uint32_t OwnerWindow() override;
    int MessageBox(const std::string& strText, const char* pszCaption, uint32_t nType,
                   uint32_t nOwner) override;
    void FreePaneBackground() override;
    void BeforeStyleLoad() override;
    void AfterStyleLoad() override;
    void ShowRightPane(int32_t nPane) override;
    void EnableRoomMenus(bool bEnable) override;
    void HideView() override;
    void RedrawProgressBar() override;
    void ShowProgressIndicator(bool bOn) override;
    // The frame bar's status text, set on the main thread (posted there from another thread).
    void SetStatusText(const std::string& strText) override;
    bool PermanentChatEntry() override;
    void SetPermanentChatEntry(bool bOn) override;
    // Message 1267 to the frame's own window is its row (the own actor's soul stored); other
    // windows take no such message here.
    bool ChatSay(uint32_t nWindow, const std::string& strText, bool bFlag) override;

    // ---- the main frame's commands and navigation (FrameCommands.h) ----
    bool ExecCommand(uint32_t nCmd) override;
    void UpdateCommand(uint32_t nCmd, CCmdUIProbe& probe) override;
    void PostCommand(uint32_t nCmd) override;
    void MainFrameNavigate(const std::string& strUrl, bool bBrowserMode) override;
    bool WorksOffline() override;
    // The visit notices wait while the user works offline: no community server is there.
    bool VisitNoticesSuppressed() override;
    // Through CMainFrame::GoToAddress on the main thread; a typed text also heads the address
    // box's list.
    bool TypeAddress(const std::string& strText) override;
    void OpenURL(const std::string& strUrl) override;
    // Message 1293 on the frame's table: the e-mail program.
    bool StartEmailClient(const std::string& strParams) override;

    // ---- the sprite panel and its scope (SpritePanel.h) ----
    int PanelRegister() override { return 1; }
    int PanelExit() override { return 1; }
    std::optional<CUIPoint> PanelItemCenter(int32_t nItem) override;
    std::optional<CUIPoint> ScopeLeftCenter() override;
    void EnablePanel(bool bEnable) override;
    void RedrawSpritePanel() override;
    uint32_t MainPanelHandle() override;
    bool PanelExists(uint32_t hPanel) override;
    std::optional<uint32_t> PanelSetHandler(uint32_t hPanel, uint32_t nAtom) override;
    bool PanelClear(uint32_t hPanel) override;
    std::optional<int32_t> PanelAddItem(uint32_t hPanel, const CPanelItemSpec& item,
                                        bool bUpdate) override;
    std::optional<int32_t> PanelItemState(uint32_t hPanel, int32_t nIndex,
                                          std::optional<int32_t> nState, bool bUpdate) override;
    std::optional<CPanelItemInfo> PanelItemInfo(uint32_t hPanel, int32_t nIndex) override;

private:
    CFrameMessages& m_messages;
};

// The HTML dialog is a window: the windowed start gives the frame the call that shows one modally
// (the address, and whether the main frame owns it); without it nothing is shown.
// The call answers false when the dialog could not be shown.
using HtmlDialogRunner = std::function<bool(const std::string& strUrl, bool bOwned)>;
void SetHtmlDialogRunner(HtmlDialogRunner fnRun);
// The dialog shown on this (the main) thread; false without the call or when it failed.
bool RunHtmlDialog(const std::string& strUrl, bool bOwned);

// The start-up's step: the handlers on the main frame's table and the port installed; the exit
// takes both out again.
int FrameShellInit();
void FrameShellExit();
