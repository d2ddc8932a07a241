#pragma once

// The main frame's logic without its window: the view mode, the chat pane, the master tick's
// interval on activation, the close behind the exit dialog and the layout numbers of its panes.
// The window (CMainFrameWnd) answers IMainFrameWindow and hands its events here; the program
// reaches the one frame through CMainFrame::Get. Main thread only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "base/ports/UIFuncTypes.h"
#include "base/settings/WndPlacement.h"

// What CMainFrame::ShowRightPane does with column 1 of the inner splitter and the two windows
// that take turns in it (1 the video pane, 2 the studio panel).
struct CRightPanePlan {
    enum class EColumn { Keep, Show, Hide };
    EColumn column = EColumn::Keep;
    // The window put into the pane and shown, the other one hidden; 0 changes neither.
    int32_t nPaneWindow = 0;
    // Both windows hidden (the pane closed).
    bool bHideBoth = false;
    // The columns' widths, each with the minimum 10; none leaves the sizes.
    std::optional<std::array<int32_t, 2>> widths;
    bool operator==(const CRightPanePlan&) const = default;
};
// 0 closes the pane; 1 and 2 open it with their window; every value but 0 sizes the columns.
CRightPanePlan RightPanePlan(int32_t nWhich, int32_t nClientWidth);

// The frame's window as its logic sees it; rectangles are on the screen.
class IMainFrameWindow {
public:
    virtual ~IMainFrameWindow() = default;
    virtual CRectL WindowRect() = 0;
    // Moved and sized without changing the window order.
    virtual void MoveWindow(const CRectL& rc) = 0;
    virtual int32_t ClientHeight() = 0;
    // To the foreground; false when the desktop refused.
    virtual bool RaiseFrame() = 0;
    virtual void EnableInput(bool bOn) = 0;
    virtual bool MenuShown() = 0;
    virtual void ShowMenu(bool bOn) = 0;
    virtual void MaximizeFrame() = 0;
    virtual void MinimizeFrame() = 0;
    // Shrunk to the task bar.
    virtual bool IsMinimized() { return false; }
    // Back to its size from before the minimising.
    virtual void RestoreFrame() {}
    // The placement stored under the name applied; false when none was stored.
    virtual bool LoadPlacement(const std::string& strName) = 0;
    // The chat row and the chat entry shown or hidden with the row heights to give.
    virtual void LayoutChatPane(bool bShow) = 0;
    // The panes that follow the view mode (the frame bar) told the new mode.
    virtual void ShowViewMode(int32_t nMode) = 0;
    // The keyboard focus to the 3-D view.
    virtual void FocusView() = 0;
    // A close asked of the window, as by its close box: it goes through the frame's close.
    virtual void RequestClose() = 0;
    // The program's end asked by another program: the frame closes as at the desktop's end of
    // session, through the normal shut-down but without the exit question.
    virtual void EndWithoutQuestion() { RequestClose(); }
    // One round of the main thread's events.
    virtual void PumpMessages() = 0;
    // The master tick: a hot caption title goes once the pointer has left the menu bar.
    virtual void CaptionTick() = 0;
    virtual int32_t ClientWidth() = 0;
    virtual void ApplyRightPane(const CRightPanePlan& plan) = 0;
    // The room items of the window's menu enabled or greyed; false when it has no menu.
    virtual bool EnableMenuItems(bool bEnable) = 0;
    // The sprite panel's busy animation played or stopped; false when there is none to play.
    virtual bool BusyAnimation(bool bOn) = 0;
    // After a style load: the windows that keep style objects renew them and repaint.
    virtual void RestyleWindows() = 0;
    // The frame bar, which holds the progress indicator, redrawn at once.
    virtual void RedrawFrameBar() = 0;
    // The 3-D view hidden until the room mode shows it again.
    virtual void HideRoomView() = 0;
};

// The sprite panel's address box as the frame sees it; the panel sets it while it stands.
struct IAddressBox {
    virtual ~IAddressBox() = default;
    // The text of its entry.
    virtual std::string Text() const = 0;
    // The text put first in its list.
    virtual void InsertFirst(const std::string& s) = 0;
};

// Where the keyboard focus is, for the editing commands, and those commands carried out on the
// focused one-line entry; the frame's window installs it.
enum class EEditFocus { None, ChatEntry, AddressBox, HtmlView };
struct IFrameEditFocus {
    virtual ~IFrameEditFocus() = default;
    virtual EEditFocus Focus() = 0;
    // Copy, cut, paste or undo (57634, 57635, 57637, 57643) on the focused entry.
    virtual void EditEntry(uint32_t nCmd) = 0;
};

// The address box's notification that an entry of its list was chosen: command 59393 with
// notification 9.
inline constexpr uint32_t kCmdAddressBox = 59393;
inline constexpr uint32_t kNotifyAddressChosen = 9;

// The class of the frame's entry in the program's handle table: scripts and other programs
// know the frame by its handle.
inline constexpr uint32_t kMainFrameHandleClass = 0x60000 | 1;

// The master tick's intervals by application state: 2 active (the fast interval), 1 inactive
// (the medium one), any other the slow one. The choice becomes the current interval, and a
// running tick restarts with it.
void SetMasterTickInterval(int nState);

// The chat and log row's height: the stored setting, or 0.2 of the client height when it is
// negative, greater than the client height or no number.
int32_t LogPaneHeight(const std::string& strSetting, int32_t nClientHeight);
// The widths of the inner splitter's columns while the right pane shows: the client width
// minus 350 and 350, each at least 10.
std::array<int32_t, 2> RightPaneWidths(int32_t nClientWidth);
// The first start's placement: the desktop inset by 50 pixels on every side.
CRectL DefaultMainRect(const CRectL& desktop);

// The heights of the main splitter's rows, current and minimum.
struct CChatRows {
    int32_t nTop = 0, nTopMin = 0, nLog = 0, nLogMin = 0;
    bool operator==(const CChatRows&) const = default;
};
// The rows when the chat pane is hidden (nothing for the log row) and when it is shown again:
// the rows stored when it was hidden, else two thirds and one third of the client height.
CChatRows HiddenChatRows(int32_t nClientHeight);
CChatRows ShownChatRows(int32_t nClientHeight, const std::optional<CChatRows>& stored);

// While the start creates the main window, the frame stores no placement.
bool CreatingMainWindow();
void SetCreatingMainWindow(bool bOn);
// Set once the user confirmed the end: the program's windows are going.
bool MainFrameExiting();

class CMainFrame {
public:
    // The one frame: it becomes the program's (Get) until it goes.
    explicit CMainFrame(IMainFrameWindow& window);
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    static CMainFrame* Get();
    IMainFrameWindow& Window() { return m_window; }

    // Stores the mode (kViewModeBrowser, kViewModeRoom) and shows it in the caption; 1.
    int SetViewMode(int32_t nMode);
    int32_t ViewMode() const;
    // Writes "ChatPaneQ7" always; lays out only on a change or with bForce. 1.
    int ShowChatPane(bool bShow, bool bForce);
    bool ChatPaneShown() const { return m_bChatPaneShown; }
    // The stored "MainWindow" placement, else the desktop inset by 50; then room mode.
    void RestorePlacement(const CRectL& desktop);
    // After the window moved or was sized: the placement to store, unless the start holds it.
    bool PlacementWanted() const { return !CreatingMainWindow(); }
    // The exit dialog; on OK the log-out and the exiting state, and true: the window may go.
    bool OnClose();
    // The application's activation: bOwnForeground tells, on deactivation, that the window in
    // the foreground is still one of the program's. Answers whether the program counts as
    // active.
    bool OnActivateApp(bool bActive, bool bOwnForeground);
    void SetCreated() { m_bCreated = true; }
    bool Created() const { return m_bCreated; }
    // 0 no right pane, 1 the video pane, 2 the actor studio's panel; 350 pixels wide.
    void ShowRightPane(int32_t nWhich);
    // The room items of the menu; 0 when the frame has no menu, else 1.
    int EnableRoomMenus(bool bEnable);
    // The busy animation on (repeating) or off; 1 when it acted.
    int ShowBusyAnimation(bool bOn);
    // The desktop's session ends: the current room's pending start routine runs; the frame
    // agrees.
    bool OnQueryEndSession();

    // ---- the commands (FrameCommands.cpp) ----
    // A command of a menu, an accelerator, a button or a script; what the frame does not take
    // goes to the document. False when nothing took it.
    // nNotify is the control's notification code (0 for menus, keys and scripts).
    bool OnCommand(uint32_t nCmd, uint32_t nNotify = 0);
    // The probe enabled or ticked by the command's rule; false for a command without one.
    bool OnUpdateCommand(uint32_t nCmd, CCmdUIProbe& probe);
    // The command run on the main thread's next turn, by the frame of that moment.
    static void PostCommand(uint32_t nCmd);
    // With bBrowserMode the browser mode first; then the HTML view goes to the address. 1.
    int Navigate(const std::string& strUrl, bool bBrowserMode);
    void OpenStartPage();
    // The offline page while offline; else the community's home page for a logged-in user, or
    // the log-in.
    void OpenHomePage();
    // The offline switch: asked first when going offline while online; the user logged out and
    // the flag turned; the home page; and while now offline the choice of a local user.
    void SwitchOffline();
    // A text of the address box, the address dialog or a script: a web address is opened, a
    // user's name or a "ROOM://" link becomes the community's visit search. True when it went.
    bool GoToAddress(const std::string& address);

    // The sprite panel's address box; null while there is no panel.
    void SetAddressBox(IAddressBox* box) { m_pAddressBox = box; }
    IAddressBox* AddressBox() const { return m_pAddressBox; }
    // Where the editing commands go; null: nowhere.
    void SetEditFocus(IFrameEditFocus* pFocus) { m_pEditFocus = pFocus; }

    // The start without a community: offline, and the one local user activated without a
    // question, or the choice among several; then room mode, and the client open to visits
    // (online) while that user is active.
    void StartOffline();

private:
    // Whether an editing command may act on the focus; nothing for another command.
    std::optional<bool> EditCommandEnabled(uint32_t nCmd) const;

    IMainFrameWindow& m_window;
    bool m_bCreated = false;
    bool m_bChatPaneShown = true;
    IAddressBox* m_pAddressBox = nullptr;
    IFrameEditFocus* m_pEditFocus = nullptr;
    // The community's visit search path, read when the frame is made.
    std::string m_strVisitPath;
};

// What the frame's creation asks of the modules once its window stands: the script FUNCTION
// "CheckEnvironment" called (when the source store holds it) and the resource cache opened.
void FrameCreateSteps();

// The mouse wheel on the frame: the 3-D view zooms out for a positive roll, in otherwise.
void WheelZoom(int32_t nRoll);

// The program-wide view mode; the frame's while it exists (room mode before and after).
int32_t MainViewMode();
void SetMainViewMode(int32_t nMode);
