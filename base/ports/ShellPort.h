#pragma once

// The port of subsystem 14 app, 15 ui/windows: what lower code needs of the application shell and
// its windows: the main frame, the 3D view, the log view, the master tick, dialogs of the
// application.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/Port.h"
#include "base/ports/RoomDlgRecords.h"
#include "base/ports/UIFuncTypes.h"
#include "platform/crypto/Guid.h"
#include "platform/net/Socket.h"

class CActor;
class CActorDesc;
class CSpaceRecord;
class CVisSockBase;

// The main frame's view modes.
inline constexpr int32_t kViewModeBrowser = 0;
inline constexpr int32_t kViewModeRoom = 1;

// An item of the sprite panel as a script adds it, and what a script asks of one: the button
// rectangle (left, top, right, bottom; left 2147483647 until painted), the id and the panel's
// handler FUNCTION.
struct CPanelItemSpec {
    int32_t nId = 0;
    int32_t nImage = 0;
    int32_t nFlags = 0;
    std::string strCaption;
    std::string strTip;
};
struct CPanelItemInfo {
    std::array<int32_t, 4> rect{};
    int32_t nId = 0;
    uint32_t nHandler = 0;
};

// A failed visit as the main frame reports it to the community server.
struct CVisitFeedback {
    std::string m_strUserName;
    platform::GUID m_guid;
    int32_t m_nOutcome = 0;  // 0 refused or failed after connecting, 1 no connection, 2 cancelled
};
class CPolyGroup;
struct CViewRect;

// Where an entry puts the own actor: kind 6, 0 from a link and 1 from a script's entry, the point
// (x FLT_MAX for none), the angle (FLT_MAX for none from a link, radians) and the room camera
// (-1 for none).
struct CSpaceEntryRecord {
    int32_t m_nKind = 6;
    int32_t m_nZero = 0;
    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fZ = 0.0f;
    float m_fAngle = 0.0f;
    int32_t m_nEnd = -1;
};
// A space of another user's house to enter: the user name (empty: the host's; for information
// only, at most 32 characters), the host's address, the space and the host's porter and
// transfer ports.
struct CSpaceRequest {
    std::string m_strUserName;
    uint32_t m_dwAddress = 0;
    platform::GUID m_guid;
    int32_t m_nPorterPort = 9793;
    int32_t m_nTransferPort = 9795;
};
// What the actor export dialog gives on OK: the template, the outfit list (";" between names,
// empty for all), the package file and its two switches.
struct CActorExportChoice {
    std::string m_strTemplate;
    std::string m_strOutfits;
    std::string m_strFile;
    bool m_bRedistribute = true;
    bool m_bSounds = true;
};

// A visitor admitted by the entry handshake, posted to the main frame (1181), which owns it
// then: it makes the host-side visitor socket on the connection and the visitor's puppet.
struct CVisitorArrival {
    platform::CSocket sock;
    uint32_t dwPeer = 0;  // network order
    std::shared_ptr<CActorDesc> pDesc;
    uint32_t nSpaceAtom = 0;  // the atom of the space's folder path
    platform::GUID guid;
    std::string strNickName;  // at most 64 characters
    CSpaceRecord* pSpace = nullptr;
    std::string strHouse;  // at most 32 characters
    int32_t nTransferPort = -1;
};
// A host's invitation into a cooperation session, posted to the main frame (1196), which asks
// the user and answers the host (SendCoopAnswer of net's cooperation layer): the title (at most
// 255 characters), the host's session handle, and the name of the inviter's puppet when one of
// that name is here.
struct CCoopInvitation {
    std::string strTitle;
    uint32_t nSession = 0;
    std::optional<std::string> inviter;
};
// The owner's answer to a visitor who asks to enter: 0 refused, 1 admitted, 2 refused with the
// text.
struct CEntryAnswer {
    int32_t nAnswer = 0;
    std::string strText;
};

// User messages of the main frame.
inline constexpr uint32_t kMsgOwnerPutDown = 1241;      // x, z, heading
inline constexpr uint32_t kMsgFurnitureChanged = 1277;  // name atom, a visitor's VISSOCK or 0

// What IShellPort::TakePendingEsc found waiting.
enum class EPendingKey { None, Other, Esc };

// What code run in an HTML page answered: a BOOL, a number or a text.
using CHtmlScriptValue = std::variant<bool, double, std::string>;

// A chat log window opened for a caller (CLogFrame), which keeps it and closes it with itself.
class ILogFrame {
public:
    virtual ~ILogFrame() = default;
    // False once the user closed it.
    virtual bool IsOpen() = 0;
    // Restored unless maximised, and brought to the front.
    virtual void Activate() = 0;
    virtual void Close() = 0;
    // CLogFrame::AddLines: the text under the speaker's name atom with the entry kind.
    virtual void AddLines(std::string_view text, uint32_t nSpeaker, int32_t nKind) = 0;
};

struct XferJob;

// A transfer progress dialog (526) opened for a job of the transfer monitor. While open it sets
// the job's progress window and redraws as the job goes on; the user may cancel the job there.
class IXferProgressWindow {
public:
    virtual ~IXferProgressWindow() = default;
    // Restored and brought to the foreground.
    virtual void BringToFront() = 0;
    // Closes it: it clears the job's progress window and calls its closed-call before it
    // returns, and calls nothing afterwards.
    virtual void Close() = 0;
};

class IShellPort {
public:
    virtual ~IShellPort() = default;

    // Whether the 3-D view exists.
    virtual bool ViewExists() = 0;
    // A system key-down with the Alt context; non-zero when the view used the key.
    virtual int HandleAltKey(uint32_t nKey, uint32_t nFlags) = 0;
    // Function key 1..12.
    virtual void OnFunctionKey(int32_t nKey) = 0;
    // Keys typed in a tool window that steer the 3-D view: its own key-down, key-up and
    // character handlers, with the key, its repeat count and its flags.
    virtual void ViewKeyDown(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags) = 0;
    virtual void ViewKeyUp(uint32_t nKey, uint32_t nRepeat, uint32_t nFlags) = 0;
    virtual void ViewChar(uint32_t nChar, uint32_t nRepeat, uint32_t nFlags) = 0;
    // A point of the view's client area to the screen; false without a view.
    virtual bool ClientToScreen(int32_t& x, int32_t& y) = 0;
    // Left, right, bottom, top, near, far.
    virtual void SetProjectionFrustum(const std::array<double, 6>& frustum, int32_t nFlag) = 0;
    // The view sets the rasteriser's projection from its own size again (after an off-screen
    // picture borrowed the rasteriser).
    virtual void UpdateProjection() = 0;
    // The 3D view's message line shows the text (flags as the view takes them).
    virtual void SetViewMessage(const std::string& strText, int32_t nFlags) = 0;
    // Frees the painted panes' shared background picture (they make a new one when painted).
    virtual void FreePaneBackground() = 0;
    // Before a style is loaded the busy animation stops; after it, the windows that keep style
    // objects renew them and repaint.
    virtual void BeforeStyleLoad() = 0;
    virtual void AfterStyleLoad() = 0;
    // A thing dropped on another user's actor waits for the offer.
    virtual void SetPendingHandOver(CPolyGroup* pThing, CActor* pActor) = 0;
    // The main frame's chat line: text set, caret at nCaret and scrolled into view, focus, at most
    // nLimit characters.
    virtual void StartChatEntry(const std::string& strText, int32_t nCaret, int32_t nLimit) = 0;
    // Registers a room name under the atom of a place text.
    virtual void RegisterPlace(uint32_t nPlaceAtom, const std::string& strRoom) = 0;
    // Opens a file or folder with the desktop's opener; 1 when started.
    virtual int ShellOpenFile(const std::string& strPath) = 0;

    // The master tick on the main view: SetMainTick starts (nOn != 0) or stops it and answers the
    // system's timer result; MainTickRunning tells whether it runs.
    virtual int SetMainTick(int nOn) = 0;
    virtual bool MainTickRunning() = 0;
    // The view's master tick, which the main timer calls on every tick.
    virtual void ViewMasterTick() = 0;
    // Shows the current room and space in the main frame's caption.
    virtual void UpdateMainCaption() = 0;
    // Shows the URL in the main view, switching the frame to browser mode first when asked.
    virtual void MainFrameNavigate(const std::string& strUrl, bool bBrowserMode) = 0;
    // The main frame works offline (its offline switch).
    virtual bool WorksOffline() = 0;
    // CMainFrame::OpenURL: a web address or a room link, which a script hook may refuse.
    virtual void OpenURL(const std::string& strUrl) = 0;

    // A user message to the main frame with its arguments.
    virtual void PostUserMessage(uint32_t nMessage, double a, double b, double c) = 0;
    // The point the 3-D view keeps as the reference of a drag.
    virtual CVector DragReference() = 0;
    // Ends a mouse drag of the group in the 3-D view (CTessarandView::StopTracking), so no drag
    // outlives the group it moves.
    virtual void StopTracking(CPolyGroup* pGroup) = 0;
    // Restarts the timer that clears the 3-D view's message line.
    virtual void StartMessageTimer() = 0;

    // ---- the main frame and dialogs of the output, timer and message-box functions ----
    // Window ids are handles of the handle table; 0 is no window.
    // The owner a box without one gets: the last active popup of the active, foreground or
    // main window.
    virtual uint32_t OwnerWindow() = 0;
    // Replaces an open progress dialog by a new one with the caption; true when shown.
    virtual bool OpenProgressDlg(const std::string& strCaption) = 0;
    // Position 0 to 100; false when no progress dialog is open.
    virtual bool SetProgressDlgPos(int32_t nPos) = 0;
    virtual void ProgressDlgClose() = 0;
    // A box owned by the window (0: none), on the main thread: the button pressed. A null
    // caption is the system's default caption.
    virtual int MessageBox(const std::string& strText, const char* pszCaption, uint32_t nType,
                           uint32_t nOwner) = 0;
    // The main frame's user message 1293: starts the e-mail client; true once handled.
    virtual bool StartEmailClient(const std::string& strParams) = 0;

    // ---- the chat and log window's main view ----
    // Its window, 0 while there is no view.
    virtual uint32_t LogViewWindow() = 0;
    // AddLines with no name: kinds 1, 2, 7 and 8 are split at line ends and "|". The text is
    // the caller's line, valid for the call.
    virtual bool LogViewAddLines(std::string_view text, int32_t nKind) = 0;
    // The view takes lines on any thread (a console tool's standard output); a window takes
    // them only on the main thread.
    virtual bool LogViewAnyThread() = 0;
    // The view's flush flag (Settings\LogWindowFlush until set): while on, the log file is
    // flushed after every entry. Nothing without a view.
    virtual void LogViewSetFlush(bool bFlush) = 0;
    // Flushes the view's log file once; nothing without a view.
    virtual void LogViewFlush() = 0;
    // CLogView::AddAtomEntry: the plain entry of an expression number (numbers below 2 add
    // nothing); nothing without a view.
    virtual void LogViewAddAtomEntry(int32_t nExpression) = 0;
    // The same two under a speaker: its name atom (0 none), the entry kind and the speaker's
    // talk colour index.
    virtual bool LogViewAddSpeakerLines(std::string_view text, uint32_t nSpeaker, int32_t nKind,
                                        int32_t nColor) = 0;
    virtual void LogViewAddSpeakerAtomEntry(int32_t nExpression, uint32_t nSpeaker, int32_t nKind,
                                            int32_t nColor) = 0;
    // User message 1193, sent: the text in the view's message line, and with nFlag 1 in the log.
    virtual void ShowPeerNotice(const std::string& strText, int32_t nFlag) = 0;
    // A read notice of a visitor socket, run on the main thread as it comes: 1183 the current
    // visitor socket, 1185 the host-side socket of that handle among the space manager's.
    virtual void VisSockNotice(uint32_t nMessage, int64_t nSocket) = 0;
    // User message 1195, posted: a peer's puppet started an interaction with the owner, whose
    // side is asked to answer it.
    virtual void PostInteractionRequest(uint32_t nInteraction, CActor* pPuppet) = 0;
    // A record of a received visit message posted to the main frame, which owns it then.
    virtual void PostPeerRecord(uint32_t nMessage, PeerRecord record) = 0;
    // A thing another house announced, sent at once (1207, or 1210 to refresh it).
    virtual void SendRemoteThing(uint32_t nMessage, const RemoteThingRecord& thing) = 0;
    // A chat log window of its own (CLogFrame) titled strTitle, its placement kept under the
    // settings key strPlacementKey; null when none could be opened. Its opener keeps it.
    virtual std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                                    const std::string& strPlacementKey) = 0;

    // ---- what the user-interface functions reach of the shell, on the main thread ----
    virtual bool ToolWndIsOpen(EUIToolWnd wnd) = 0;
    // Opens the window through its module's opener, or destroys it.
    virtual void ToolWndOpenClose(EUIToolWnd wnd, bool bOpen) = 0;
    // Restores it to normal size unless maximised, and activates it.
    virtual void ToolWndActivate(EUIToolWnd wnd) = 0;
    // Copies the space name into the caption text and rebuilds the main caption.
    virtual void SetSpaceCaption(const std::string& strName) = 0;
    // The command message's answer.
    virtual bool ExecCommand(uint32_t nCmd) = 0;
    // Hands the probe to the command's update handler.
    virtual void UpdateCommand(uint32_t nCmd, CCmdUIProbe& probe) = 0;
    // User message 1338, posted: kind 2 face editor, 3 posture editor; the receiver owns the
    // name.
    virtual void PostEditor(int32_t nKind, std::unique_ptr<std::string> pFile) = 0;
    // The main frame shows the room (not the browser).
    virtual bool RoomMode() = 0;
    virtual void SetRoomMode() = 0;
    // The 3D view's cursor in stage mode (the game-mode cursor while game mode is on); false,
    // nothing set, outside stage mode.
    virtual bool SetStageCursor() = 0;
    // The answer to user message 1339.
    virtual uint32_t MenuState() = 0;
    // The 3D view's fixed-size switch and first fixed size; nothing without a view.
    virtual std::optional<std::pair<bool, int32_t>> FixedView() = 0;
    virtual void EnablePanel(bool bEnable) = 0;
    // Moves and sizes the main frame, keeping its z-order; false without one.
    virtual bool SetMainRect(int32_t l, int32_t t, int32_t r, int32_t b) = 0;
    // The main frame's rectangle on the screen: left, top, right, bottom; nothing without one.
    virtual std::optional<std::array<int32_t, 4>> MainFrameRect() = 0;
    // The centre of a placed item of the sprite panel; the left edge and vertical centre of the
    // scope window.
    virtual std::optional<CUIPoint> PanelItemCenter(int32_t nItem) = 0;
    virtual std::optional<CUIPoint> ScopeLeftCenter() = 0;
    // The cursor on the screen, or relative to the 3D view's client area; nothing without the
    // shell.
    virtual std::optional<CUIPoint> CursorPos(bool bClient) = 0;
    virtual CUIPoint ScreenSize() = 0;
    // BeginBusy with the text: true when this call started it; EndBusy.
    virtual bool BeginBusy(const std::string& strText) = 0;
    virtual void EndBusy() = 0;
    // Changes the text of the busy display that is on.
    virtual void SetBusyText(const std::string& strText) = 0;
    // The panel functions' registration and exit.
    virtual int PanelRegister() = 0;
    virtual int PanelExit() = 0;
    // ---- the sprite panel's work for the panel functions (main thread) ----
    // The main panel's handle, which a POINTER of class PANEL holds; 0 while there is none.
    virtual uint32_t MainPanelHandle() = 0;
    // Whether the handle names a live panel (0: the main panel). The members below do nothing
    // and answer nothing (false) when it does not.
    virtual bool PanelExists(uint32_t hPanel) = 0;
    // Answers the previous handler FUNCTION.
    virtual std::optional<uint32_t> PanelSetHandler(uint32_t hPanel, uint32_t nAtom) = 0;
    // The items deleted and the panel drawn again at once.
    virtual bool PanelClear(uint32_t hPanel) = 0;
    // Appended; answers its index. bUpdate draws the panel again at once.
    virtual std::optional<int32_t> PanelAddItem(uint32_t hPanel, const CPanelItemSpec& item,
                                                bool bUpdate) = 0;
    // The item's state before, 2147483647 for no item at the index; a given state is set, and
    // bUpdate draws the main panel again at once.
    virtual std::optional<int32_t> PanelItemState(uint32_t hPanel, int32_t nIndex,
                                                  std::optional<int32_t> nState,
                                                  bool bUpdate) = 0;
    // The item's button rectangle and id with the panel's handler; nothing for no item.
    virtual std::optional<CPanelItemInfo> PanelItemInfo(uint32_t hPanel, int32_t nIndex) = 0;

    // ---- the 3D view's side of a scene frame, on the main thread ----
    // A user profile has been activated; frames are drawn only then.
    virtual bool UserActive() = 0;
    // The whole frame image to the window, with margins and message line.
    virtual void PaintView(int32_t a, int32_t b) = 0;
    // One window rectangle of the frame image (right and bottom exclusive) to the 3D view, or
    // to the frame's small room window while the browser is shown; the message line is
    // redrawn over it.
    virtual void BlitViewRect(const CViewRect& rect) = 0;
    // The view paints the script's information overlay over the frame.
    virtual bool ViewPaintsInfo() = 0;

    // The user interface speaks German (the source store's import caption).
    virtual bool GermanUI() = 0;
    // The program runs from CD: the source store opens for reading only.
    virtual bool CDMode() = 0;

    // ---- entries: the entry-wait window, the frame's view mode and room menus ----
    // ShowEntryWait: the entry-wait window with the host's name; false when it was not shown.
    virtual bool ShowEntryWait(const std::string& strName) = 0;
    virtual void HideEntryWait() = 0;
    virtual bool EntryWaitExists() = 0;
    // The user pressed cancel in the entry-wait window.
    virtual bool EntryWaitCancelled() = 0;
    // CMainFrame's view mode (kViewModeBrowser, kViewModeRoom).
    virtual int32_t ViewMode() = 0;
    virtual void SetViewMode(int32_t nMode) = 0;
    virtual void EnableRoomMenus(bool bEnable) = 0;
    // The view's shooting mode off.
    virtual void ShootingModeOff() = 0;
    // User message 1329 of the main frame: a failed visit reported to the community server.
    virtual void VisitFeedback(const CVisitFeedback& feedback) = 0;

    // ---- the actor studio's windows (main thread) ----
    // CMainFrame::ShowRightPane: 0 hides the right pane, 1 shows the video view, 2 the studio
    // panel in it.
    virtual void ShowRightPane(int32_t nPane) = 0;
    // The chat pane: whether it is shown, and showing or hiding it.
    virtual bool ChatPaneShown() = 0;
    virtual void ShowChatPane(bool bShow) = 0;
    // The frame bar's camera sliders read the camera again; its camera control on or off; its
    // height in pixels.
    virtual void FrameBarCameraChanged() = 0;
    virtual void EnableFrameBarCamera(bool bEnable) = 0;
    virtual int32_t FrameBarHeight() = 0;
    // CFrameBar::SyncCameraSliders: the camera sliders take the follow camera's settings, and
    // with bRefresh are drawn again. The view's bird's-eye switch of the follow camera.
    virtual void SyncCameraSliders(bool bRefresh) = 0;
    virtual bool BirdsEyeView() = 0;
    // The main window's rectangle on the screen (left, top, right, bottom); nothing without one.
    virtual std::optional<std::array<int32_t, 4>> MainRect() = 0;
    // The program is ending: its windows are going or gone.
    virtual bool ProgramExiting() = 0;
    // User message 1287: enter one of the own spaces, at the record's place (null: its entry).
    virtual void EnterLinkedSpace(const platform::GUID& guid, const CSpaceEntryRecord* pEntry) = 0;
    // User message 1289 with its value: enter a space of another user's house (from a link, a
    // space of the visited host).
    virtual void EnterHostSpace(const CSpaceRequest& request, int32_t nValue) = 0;
    // User message 1243: enter the own space whose folder is the atom's text, at the record's
    // place.
    virtual void EnterSpaceAt(uint32_t nPathAtom, const CSpaceEntryRecord& entry) = 0;
    // The actor export dialog (template 401), modal, both switches set; the choice on OK,
    // nothing when it was cancelled (or there is no frame).
    virtual std::optional<CActorExportChoice> ActorExportDlg() = 0;
    // The program's feature flags word; bit 0x10 (kFeatureMorphing) lets actor parts morph.
    virtual uint32_t FeatureFlags() = 0;
    // One round of the main thread's message pump: every waiting message taken and dispatched,
    // so that timers, sockets and the master tick go on while a script on the main thread waits.
    virtual void PumpMessages() = 0;

    // ---- what a user's activation and log-out ask of the main frame (main thread) ----
    // The text histories of the chat entry line and the sprite panel's address box: loaded from
    // the active user's folder, or saved into it.
    virtual void TextHistories(bool bSave) = 0;
    // Restores the main frame's placement stored under the name; false when none was stored (or
    // there is no frame), and nothing changed then.
    virtual bool LoadMainPlacement(const std::string& strName) = 0;
    // The user choice dialog (template 531) over the names; the chosen name, nothing when it
    // was cancelled.
    virtual std::optional<std::string> UserChoiceDlg(const std::vector<std::string>& names) = 0;
    // The 3-D view hidden; the sprite panel drawn again at once; the keyboard focus to the view.
    virtual void HideView() = 0;
    virtual void RedrawSpritePanel() = 0;
    virtual void FocusView() = 0;
    // The chat and log window reads its settings again; nothing without it.
    virtual void LogViewReadSettings() = 0;
    // The chat and log window closes its log file (the user folder it lies in moves).
    virtual void LogViewCloseFile() = 0;
    // The 3-D view forgets its fixed size (UIGetInfo's UII_FIXEDSIZE answers -1 again).
    virtual void ResetFixedViewSize() = 0;
    // A menu command posted to the main frame.
    virtual void PostCommand(uint32_t nCmd) = 0;
    // ---- the community log-in's steps in the main frame ----
    // The update level read from "UPDATE.DAT" at start-up; 0 while unset.
    virtual int32_t UpdateLevel() = 0;
    // The main view's fixed width in browser mode.
    virtual int32_t FixedViewWidth() = 0;
    // The main view window told it was restored to that size (a browser view lays out anew).
    virtual void SizeMainView(int32_t nWidth, int32_t nHeight) = 0;
    // The main frame's bar that holds its progress indicator redrawn at once, when it exists.
    virtual void RedrawProgressBar() = 0;
    // The main frame's status bar text; empty clears it.
    virtual void SetStatusText(const std::string& strText) = 0;
    // The main frame's progress indicator started (true) or stopped.
    virtual void ShowProgressIndicator(bool bOn) = 0;
    // User message 1247, sent: no package was found for a missing actor, given by the atoms of
    // its template and outfit; the frame tells the user.
    virtual void MissingActor(uint32_t nTemplateAtom, uint32_t nOutfitAtom) = 0;
    // ---- the waits of the timed socket operations on the main thread ----
    // The first waiting key-down message: none, one that is not Esc (it stays waiting), or an
    // Esc press, which is taken out of the queue.
    virtual EPendingKey TakePendingEsc() = 0;
    // One waiting window message (with bPaintOnly only a paint message) translated and
    // dispatched; false when the message taken was an Esc press or a window's close command,
    // which end the wait instead.
    virtual bool PumpOneMessage(bool bPaintOnly) = 0;
    // The address choice dialog (template 442) over the machine's IPv4 addresses (network
    // order); the index of the one the user confirmed, nothing when the dialog was cancelled.
    virtual std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>& addresses) = 0;

    // ---- what the porter's threads ask of the main frame and the log window, sent ----
    // The system beep of the type (1 to 253; 0xFFFFFFFF the default beep).
    virtual void MessageBeep(uint32_t nType) = 0;
    // The HTML dialog for the address, modal; owned by the main frame or by no window.
    virtual void ShowHTMLDialog(const std::string& strUrl, bool bOwned) = 0;
    // Message 1087 to the log window: the text as an entry of the kind under the speaker's atom
    // (0 none) in the colour.
    virtual void LogViewSendEntry(const std::string& strText, uint32_t nSpeaker, int32_t nKind,
                                  int32_t nColor) = 0;
    // User message 1327, posted: the main frame closes a space a porter thread opened for a
    // visitor count.
    virtual void PostCloseSpace(CSpaceRecord* pSpace) = 0;
    // User message 1261, sent: a visitor's entry begins (the entry sound when sounds are on).
    virtual void VisitorEntryStarts() = 0;
    // User message 1295, sent: the owner is asked whether the visitor of that nickname may enter
    // the space.
    virtual CEntryAnswer AskOwnerEntry(const std::string& strNickName,
                                       const platform::GUID& guid) = 0;
    // User message 1181, posted: an admitted visitor.
    virtual void PostVisitorArrival(CVisitorArrival arrival) = 0;
    // A cooperation invitation for the user (1196); the main frame owns it then.
    virtual void PostCoopInvitation(CCoopInvitation invitation) = 0;

    // ---- the HTML view's history and the visit notices ----
    // The HTML view's browser one page back or forward in its own history.
    virtual void HtmlViewGoBack() = 0;
    virtual void HtmlViewGoForward() = 0;
    // The main frame's switch that holds back every visit notice while it is on.
    virtual bool VisitNoticesSuppressed() = 0;

    // ---- the program states scripts query and set ----
    // The main frame's permanent chat-entry switch; switched on, the chat entry line opens.
    virtual bool PermanentChatEntry() = 0;
    virtual void SetPermanentChatEntry(bool bOn) = 0;
    // The main frame's window maximised or minimised.
    virtual void MaximizeMainFrame() = 0;
    virtual void MinimizeMainFrame() = 0;

    // ---- script-built room dialogs: the room-dialog manager, on the main thread ----
    // Message 1115: a new dialog where the record says; its slot in the manager's table, nothing
    // when none was made.
    virtual std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen& open) = 0;
    // Message 1117: the request on its dialog (none for the problem box); the manager's answer,
    // 0 for a dialog or item it does not hold. A run's event is set when the run ends, however
    // it ends: stopped, init routine answering FALSE, closed, or its window destroyed.
    virtual int32_t RoomDlgRequest(CRoomDlgRequest& request) = 0;
    // The manager holds the dialog of that slot and its window exists.
    virtual bool RoomDlgAlive(int32_t nDialog) = 0;
    // Message 1267 to the window (the main frame's chat, an actor card's talk window) with the
    // flag and the text; its answer, false for a window that takes no such message.
    virtual bool ChatSay(uint32_t nWindow, const std::string& strText, bool bFlag) = 0;
    // The first waiting keyboard message of the main window (key-down to character) taken out
    // of the queue: its key code; nothing when none waits.
    virtual std::optional<uint32_t> TakeKeyMessage() = 0;
    // ---- the 3D view's owner steering and chat line, as scripts drive them ----
    // The angle in radians one press of a turn key turns the owner (tripled in fast mode).
    virtual void SetTurnStep(float fRadians) = 0;
    // The line handled as if the user had typed it into the chat entry: logging, the script
    // lines, the chat and text-input hooks, the owner's balloon and the chat to the peers. It
    // may throw.
    virtual void HandleChatLine(const std::string& strText) = 0;

    // ---- the file transfers' questions and notices, sent from transfer threads ----
    // User messages 0x533 (read) and 0x534 (write): may the user, connecting from the address
    // (network order), read or write in the space it visits? The space's folder when allowed,
    // none when refused.
    virtual std::optional<std::string> XferMayAccess(bool bWrite, const std::string& strUser,
                                                     uint32_t dwPeer) = 0;
    // User message 0x535: a file received from the user, connected from the address (network
    // order), made a thing of that visitor's space with the alias.
    virtual void XferFileReceived(const std::string& strUser, uint32_t dwPeer,
                                  const std::string& strPath, const std::string& strAlias) = 0;
    // User message 1219: a text for the view's message line and the log window.
    virtual void ShowXferText(const std::string& strText) = 0;
    // User message 1251, posted: a received file for the owner's received-file hook.
    virtual void PostOwnerReceived(uint32_t dwPeer, const std::string& strPath) = 0;
    // User message 1272, sent from the voice host's thread: the space of the visitor with that
    // nickname; null for none.
    virtual CSpaceRecord* VisitorSpaceByName(const std::string& strName) = 0;
    // Voice chat's push-to-talk button, posted (the voice threads never wait for the frame):
    // user message 0x4C3 with code 1194 and the voice state text (the frame shows the button by
    // "VoicePushToTalk"), the button shown or hidden, and redrawn for the talking indicator.
    virtual void VoiceStateText(const std::string& strText) = 0;
    virtual void ShowVoiceButton(bool bShow) = 0;
    virtual void RedrawVoiceButton() = 0;
    // User message 1271: the nickname of the peer at the address; none when unknown.
    virtual std::optional<std::string> XferPeerNickName(uint32_t dwPeer) = 0;

    // ---- the in-visit transfer and the space folder watch ----
    // An answer or go-ahead (its message in the record) for the connection: the main frame
    // builds the frame in a 512-byte buffer and sends it.
    virtual void PostInVisitXfer(std::shared_ptr<CVisSockBase> pSock,
                                 const CInVisitXferPost& post) = 0;
    // 1208: the received visuals of the remote thing of that id, applied to it.
    virtual void PostThingVisuals(int32_t nThingId, std::vector<uint8_t> data) = 0;
    // The 3D view's folder-watch switch: the view polls the watch while it is on.
    virtual void SetFolderWatchSwitch(bool bOn) = 0;
    // The transfer progress dialog 526 for a job of the transfer monitor (kind bits of the
    // monitor's notices: bit 2 an HTTP job), owned by pOwnerWindow (the monitor's frame), shown
    // at once. fnClosed is called, on the main thread, when it closes by the user or by Close;
    // null when no dialog could be made.
    virtual std::shared_ptr<IXferProgressWindow> OpenXferProgress(
        int32_t nKind, XferJob* pJob, void* pOwnerWindow, std::function<void()> fnClosed) = 0;

    // ---- what the user-interface script functions ask of the main frame and the view ----
    // The 3-D view's script timer: the routine (atom, 0 none), its interval and the time left
    // in milliseconds; the master tick counts down and calls the routine. Nothing without a view.
    virtual void SetViewScriptTimer(uint32_t nRoutine, int32_t nInterval, int32_t nRemaining) = 0;
    // The Alt-letter table of the self actions built again from the action lists.
    virtual void LoadSelfActionAccel() = 0;
    // User message 1237, posted to the main frame with the command and sub-command.
    virtual void PostDBCommand(int32_t nCmd, int32_t nSubCmd) = 0;
    // The main frame enabled for input (or not); brought to the foreground, false without a
    // frame or when the desktop refused.
    virtual void EnableMainFrame(bool bOn) = 0;
    virtual bool RaiseMainFrame() = 0;
    // Whether the main menu is shown; shows or hides it (shown again, it is built anew).
    virtual bool MainMenuShown() = 0;
    virtual void ShowMainMenu(bool bOn) = 0;
    // The text handed to the main frame as if typed into the browser's address line; false
    // without a frame.
    virtual bool TypeAddress(const std::string& strText) = 0;
    // Runs the code in the document of the main frame's HTML view: its result, nothing without
    // a view or document or when the code failed.
    virtual std::optional<CHtmlScriptValue> HtmlViewExecScript(const std::string& strCode,
                                                               const std::string& strLanguage) = 0;
    // The sprite manager page (133) as a modal dialog; true when it was closed with OK.
    virtual bool SpriteManagerDlg() = 0;
    // The room's miniature picture (the scope's) dropped: a room is being built.
    virtual void DiscardScopePicture() = 0;
    // What a page of a modal HTML dialog posted through window.external (its checked texts).
    virtual void HtmlExternalCall(const std::vector<std::string>& texts) = 0;
};

// Feature flag bits of IShellPort::FeatureFlags.
inline constexpr uint32_t kFeatureMorphing = 0x10;

// The answers while the owner is not installed.
class CNullShellPort : public IShellPort {
public:
    bool ViewExists() override { return false; }
    int HandleAltKey(uint32_t, uint32_t) override { return 0; }
    void ViewKeyDown(uint32_t, uint32_t, uint32_t) override {}
    void ViewKeyUp(uint32_t, uint32_t, uint32_t) override {}
    void ViewChar(uint32_t, uint32_t, uint32_t) override {}
    void OnFunctionKey(int32_t) override {}
    bool ClientToScreen(int32_t&, int32_t&) override { return false; }
    void SetProjectionFrustum(const std::array<double, 6>&, int32_t) override {}
    void UpdateProjection() override {}
    void SetViewMessage(const std::string&, int32_t) override {}
    void FreePaneBackground() override {}
    void BeforeStyleLoad() override {}
    void AfterStyleLoad() override {}
    void SetPendingHandOver(CPolyGroup*, CActor*) override {}
    void StartChatEntry(const std::string&, int32_t, int32_t) override {}
    void RegisterPlace(uint32_t, const std::string&) override {}
    // Without a shell, the platform's opener.
    int ShellOpenFile(const std::string& strPath) override;

    int SetMainTick(int) override { return 0; }
    bool MainTickRunning() override { return false; }
    // Without a view the waiters for a frame are released on every tick all the same.
    void ViewMasterTick() override;
    void UpdateMainCaption() override {}
    void MainFrameNavigate(const std::string&, bool) override {}
    bool WorksOffline() override { return false; }
    void OpenURL(const std::string&) override {}

    void PostUserMessage(uint32_t, double, double, double) override {}
    CVector DragReference() override { return {}; }
    void StopTracking(CPolyGroup*) override {}
    void StartMessageTimer() override {}

    // Without the shell there is no owner window, no progress dialog, no log view and no main
    // frame; boxes go through the base services' box.
    uint32_t OwnerWindow() override { return 0; }
    bool OpenProgressDlg(const std::string&) override { return false; }
    bool SetProgressDlgPos(int32_t) override { return false; }
    void ProgressDlgClose() override {}
    int MessageBox(const std::string& strText, const char* pszCaption, uint32_t nType,
                   uint32_t nOwner) override;
    bool StartEmailClient(const std::string&) override { return false; }
    uint32_t LogViewWindow() override { return 0; }
    bool LogViewAddLines(std::string_view, int32_t) override { return false; }
    bool LogViewAnyThread() override { return false; }
    void LogViewSetFlush(bool) override {}
    void LogViewFlush() override {}
    void LogViewAddAtomEntry(int32_t) override {}
    bool LogViewAddSpeakerLines(std::string_view, uint32_t, int32_t, int32_t) override {
        return false;
    }
    void LogViewAddSpeakerAtomEntry(int32_t, uint32_t, int32_t, int32_t) override {}
    void ShowPeerNotice(const std::string&, int32_t) override {}
    void VisSockNotice(uint32_t, int64_t) override {}
    void PostInteractionRequest(uint32_t, CActor*) override {}
    void PostPeerRecord(uint32_t, PeerRecord) override {}
    void SendRemoteThing(uint32_t, const RemoteThingRecord&) override {}
    std::shared_ptr<ILogFrame> OpenLogFrame(const std::string&, const std::string&) override {
        return nullptr;
    }
    bool ToolWndIsOpen(EUIToolWnd) override { return false; }
    void ToolWndOpenClose(EUIToolWnd, bool) override {}
    void ToolWndActivate(EUIToolWnd) override {}
    void SetSpaceCaption(const std::string&) override {}
    bool ExecCommand(uint32_t) override { return false; }
    void UpdateCommand(uint32_t, CCmdUIProbe&) override {}
    void PostEditor(int32_t, std::unique_ptr<std::string>) override {}
    bool RoomMode() override { return false; }
    void SetRoomMode() override {}
    bool SetStageCursor() override { return false; }
    uint32_t MenuState() override { return 0; }
    std::optional<std::pair<bool, int32_t>> FixedView() override { return std::nullopt; }
    void EnablePanel(bool) override {}
    bool SetMainRect(int32_t, int32_t, int32_t, int32_t) override { return false; }
    std::optional<std::array<int32_t, 4>> MainFrameRect() override { return std::nullopt; }
    std::optional<CUIPoint> PanelItemCenter(int32_t) override { return std::nullopt; }
    std::optional<CUIPoint> ScopeLeftCenter() override { return std::nullopt; }
    std::optional<CUIPoint> CursorPos(bool) override { return std::nullopt; }
    CUIPoint ScreenSize() override { return {}; }
    bool BeginBusy(const std::string&) override { return false; }
    void EndBusy() override {}
    void SetBusyText(const std::string&) override {}
    int PanelRegister() override { return 1; }
    int PanelExit() override { return 1; }
    uint32_t MainPanelHandle() override { return 0; }
    bool PanelExists(uint32_t) override { return false; }
    std::optional<uint32_t> PanelSetHandler(uint32_t, uint32_t) override { return std::nullopt; }
    bool PanelClear(uint32_t) override { return false; }
    std::optional<int32_t> PanelAddItem(uint32_t, const CPanelItemSpec&, bool) override {
        return std::nullopt;
    }
    std::optional<int32_t> PanelItemState(uint32_t, int32_t, std::optional<int32_t>,
                                          bool) override {
        return std::nullopt;
    }
    std::optional<CPanelItemInfo> PanelItemInfo(uint32_t, int32_t) override {
        return std::nullopt;
    }

    bool UserActive() override { return false; }
    void PaintView(int32_t, int32_t) override {}
    void BlitViewRect(const CViewRect&) override {}
    bool ViewPaintsInfo() override { return false; }

    bool GermanUI() override { return false; }
    bool CDMode() override { return false; }
    bool ShowEntryWait(const std::string&) override { return false; }
    void HideEntryWait() override {}
    bool EntryWaitExists() override { return false; }
    bool EntryWaitCancelled() override { return false; }
    int32_t ViewMode() override { return 0; }
    void SetViewMode(int32_t) override {}
    void EnableRoomMenus(bool) override {}
    void ShootingModeOff() override {}
    void VisitFeedback(const CVisitFeedback&) override {}
    void ShowRightPane(int32_t) override {}
    bool ChatPaneShown() override { return false; }
    void ShowChatPane(bool) override {}
    void FrameBarCameraChanged() override {}
    void EnableFrameBarCamera(bool) override {}
    int32_t FrameBarHeight() override { return 0; }
    void SyncCameraSliders(bool) override {}
    bool BirdsEyeView() override { return false; }
    std::optional<std::array<int32_t, 4>> MainRect() override { return std::nullopt; }
    bool ProgramExiting() override { return false; }
    void EnterLinkedSpace(const platform::GUID&, const CSpaceEntryRecord*) override {}
    void EnterHostSpace(const CSpaceRequest&, int32_t) override {}
    void EnterSpaceAt(uint32_t, const CSpaceEntryRecord&) override {}
    std::optional<CActorExportChoice> ActorExportDlg() override { return std::nullopt; }
    // Unset until the shell sets them: no morphing.
    uint32_t FeatureFlags() override { return 0; }
    // Without a shell, the main task queue's pending tasks and the main timers that are due.
    void PumpMessages() override;
    void TextHistories(bool) override {}
    bool LoadMainPlacement(const std::string&) override { return false; }
    std::optional<std::string> UserChoiceDlg(const std::vector<std::string>&) override {
        return std::nullopt;
    }
    void HideView() override {}
    void RedrawSpritePanel() override {}
    void FocusView() override {}
    void LogViewReadSettings() override {}
    void LogViewCloseFile() override {}
    void ResetFixedViewSize() override {}
    void PostCommand(uint32_t) override {}
    int32_t UpdateLevel() override { return 0; }
    int32_t FixedViewWidth() override { return 0; }
    void SizeMainView(int32_t, int32_t) override {}
    void RedrawProgressBar() override {}
    void SetStatusText(const std::string&) override {}
    void ShowProgressIndicator(bool) override {}
    void MissingActor(uint32_t, uint32_t) override {}
    EPendingKey TakePendingEsc() override { return EPendingKey::None; }
    bool PumpOneMessage(bool) override { return true; }
    std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>&) override {
        return std::nullopt;
    }
    void MessageBeep(uint32_t) override {}
    void ShowHTMLDialog(const std::string&, bool) override {}
    void LogViewSendEntry(const std::string&, uint32_t, int32_t, int32_t) override {}
    void PostCloseSpace(CSpaceRecord*) override {}
    void VisitorEntryStarts() override {}
    CEntryAnswer AskOwnerEntry(const std::string&, const platform::GUID&) override { return {}; }
    void PostVisitorArrival(CVisitorArrival) override {}
    void PostCoopInvitation(CCoopInvitation) override {}
    void HtmlViewGoBack() override {}
    void HtmlViewGoForward() override {}
    bool VisitNoticesSuppressed() override { return false; }
    bool PermanentChatEntry() override { return false; }
    void SetPermanentChatEntry(bool) override {}
    void MaximizeMainFrame() override {}
    void MinimizeMainFrame() override {}
    // Without the room-dialog manager no dialog opens and every request answers 0.
    std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen&) override { return std::nullopt; }
    int32_t RoomDlgRequest(CRoomDlgRequest& request) override {
        // A waiting script thread is released all the same.
        if (request.m_pEvent) request.m_pEvent->Set();
        return 0;
    }
    bool RoomDlgAlive(int32_t) override { return false; }
    bool ChatSay(uint32_t, const std::string&, bool) override { return false; }
    std::optional<uint32_t> TakeKeyMessage() override { return std::nullopt; }
    void SetTurnStep(float) override {}
    void HandleChatLine(const std::string&) override {}
    // Without the main frame nobody may read or write and nothing is shown.
    std::optional<std::string> XferMayAccess(bool, const std::string&, uint32_t) override {
        return std::nullopt;
    }
    void XferFileReceived(const std::string&, uint32_t, const std::string&,
                          const std::string&) override {}
    void ShowXferText(const std::string&) override {}
    void PostOwnerReceived(uint32_t, const std::string&) override {}
    CSpaceRecord* VisitorSpaceByName(const std::string&) override { return nullptr; }
    void VoiceStateText(const std::string&) override {}
    void ShowVoiceButton(bool) override {}
    void RedrawVoiceButton() override {}
    std::optional<std::string> XferPeerNickName(uint32_t) override { return std::nullopt; }
    void PostInVisitXfer(std::shared_ptr<CVisSockBase>, const CInVisitXferPost&) override {}
    void PostThingVisuals(int32_t, std::vector<uint8_t>) override {}
    void SetFolderWatchSwitch(bool) override {}
    std::shared_ptr<IXferProgressWindow> OpenXferProgress(int32_t, XferJob*, void*,
                                                          std::function<void()>) override {
        return nullptr;
    }
    void SetViewScriptTimer(uint32_t, int32_t, int32_t) override {}
    void LoadSelfActionAccel() override {}
    void PostDBCommand(int32_t, int32_t) override {}
    void EnableMainFrame(bool) override {}
    bool RaiseMainFrame() override { return false; }
    bool MainMenuShown() override { return false; }
    void ShowMainMenu(bool) override {}
    bool TypeAddress(const std::string&) override { return false; }
    std::optional<CHtmlScriptValue> HtmlViewExecScript(const std::string&,
                                                       const std::string&) override {
        return std::nullopt;
    }
    bool SpriteManagerDlg() override { return false; }
    void DiscardScopePicture() override {}
    void HtmlExternalCall(const std::vector<std::string>&) override {}
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IShellPort> InstallShellPort(std::shared_ptr<IShellPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IShellPort> ShellPort();
bool ShellPortInstalled();
