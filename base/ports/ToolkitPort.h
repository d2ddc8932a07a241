#pragma once

// The port of subsystem 5 ui/toolkit (its windows): what display-free code needs of the toolkit's
// windows: message, problem and information boxes, popup menus, style objects.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/image/DisplayCaps.h"
#include "base/math/Vector.h"
#include "base/ports/Port.h"
#include "base/ports/UIFuncTypes.h"
#include "platform/files/File.h"

class CPopupMenuSink;
struct CPopupMenuModel;
struct CScriptMenuRecord;
class CStyleFont;
class CStyleBrush;
class CStylePen;
enum class ESysColor : int32_t;
class IHighlightWnd;
struct CHighlightWndSpec;

struct CPoly;

class CSrcEditDlg;
class ISrcEditView;

class IToolkitPort {
public:
    virtual ~IToolkitPort() = default;

    // The problem and information dialogs: string number, two format arguments, the no-warn key
    // and the help key (each may be null). Callers have written their log line and skip these
    // without a user interface.
    virtual void ProblemDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                            const char* pszNoWarnKey, const char* pszHelpKey) = 0;
    virtual void InfoDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                         const char* pszNoWarnKey, const char* pszHelpKey) = 0;
    // The exception and the name to show.
    virtual void FileProblemDlg(const platform::FileException& error, const std::string& strName) = 0;
    // The program-wide popup menu: releases the capture and closes an open script menu (1).
    virtual int PopupMenuEndCapture() = 0;
    // A menu whose command goes to pTarget; 0 when none can be started.
    virtual int PopupMenuBegin(CPopupMenuSink* pTarget, int32_t nMode) = 0;
    // An item with the text of a string resource ("#%d" when missing).
    virtual void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey,
                                     bool bChecked) = 0;
    // Shows the menu at a screen point; 1 when shown, the choice reaches the target later.
    virtual int PopupMenuTrack(int32_t x, int32_t y) = 0;
    virtual void PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey,
                                  bool bChecked) = 0;
    virtual void PopupMenuAddSeparator() = 0;
    // Items added until the sub-menu's end go into it; it gets the caption's string resource.
    virtual void PopupMenuBeginSubMenu() = 0;
    virtual void PopupMenuEndSubMenu(uint32_t nCaption) = 0;
    // A script-defined menu instead of the one built; 1 when shown.
    virtual int PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x,
                                   int32_t y) = 0;
    // Draws and tracks a menu model at a screen point: chosen is the command, nothing when the
    // user cancelled. False when no menu can be shown.
    virtual bool PresentPopupMenu(const CPopupMenuModel& model, int32_t x, int32_t y,
                                  uint32_t nFlags, std::optional<uint32_t>& chosen) = 0;
    // A style's window-system objects (colours red | green << 8 | blue << 16, maybe with the
    // palette-relative marker); null without windows.
    virtual std::shared_ptr<CStyleFont> CreateStyleFont(const std::string& strFontText) = 0;
    virtual std::shared_ptr<CStyleBrush> CreateStyleBrush(uint32_t cr) = 0;
    virtual std::shared_ptr<CStylePen> CreateStylePen(uint32_t cr) = 0;
    // The window system's colour; nothing without windows, where the style's fixed greys stand.
    virtual std::optional<uint32_t> StyleSysColor(ESysColor which) = 0;
    // A hidden, top-most, shaped highlight window into pWnd; left null when none can be made.
    virtual void CreateHighlightWnd(const CHighlightWndSpec& spec,
                                    std::unique_ptr<IHighlightWnd>& pWnd) = 0;
    // Lets the calling thread's pending window events through during a highlight's glide.
    virtual void DispatchHighlightEvents() = 0;

    // The system's message box: text, caption and the box type flags in; the button pressed out,
    // 0 when no box can be shown.
    virtual int MessageBox(const std::string& strText, const std::string& strCaption,
                           uint32_t nType) = 0;
    // Puts a 1252 text on the clipboard as plain text; false when there is no clipboard to open.
    virtual bool PutOnClipboard(const std::string& strText) = 0;
    // The warning beep that stands in for a box that cannot be shown.
    virtual void Beep() = 0;
    // The state of a virtual key (the platform's key codes): bit 15 set while the key is down,
    // bit 0 while it is toggled on.
    virtual int16_t KeyState(int32_t nVirtualKey) = 0;
    // The wait cursor: true shows it, false brings the arrow back.
    virtual void ShowBusyCursor(bool bBusy) = 0;
    // What the screen tells of itself; nothing without a display.
    virtual std::optional<CDisplayFacts> DisplayFacts() = 0;
    // The file functions' dialogs. The file-exists question gets the source, the target
    // (Windows-style paths) and the caller's value, and answers non-zero when the target may be
    // replaced. The problem dialog shows its text modally and answers whether it could. The
    // information dialog's question shows its text and answers its end code (IDOK to go on).
    virtual int AskOverwriteFile(const std::string& strSource, const std::string& strTarget,
                                 intptr_t nValue) = 0;
    virtual bool FileDialogProblem(const std::string& strText) = 0;
    virtual int InfoQuestion(const std::string& strText) = 0;

    // The question dialog with a resource string; true when confirmed.
    virtual bool Question(int32_t nString) = 0;

    // ---- the style, dialogs and menus of the user-interface functions ----
    virtual void SetStyleNames(const char* pszText) = 0;
    // LoadUIStyle: 1 when loaded.
    virtual int LoadStyle(const char* pszName) = 0;
    virtual bool GetStyleColor(const std::string& strName, uint32_t& cr) = 0;
    virtual bool PutStyleColor(const std::string& strName, uint32_t cr) = 0;
    // Frees every pin picture and empties the map.
    virtual void FreePinPictures() = 0;
    // The modal results of the problem and information dialogs (1 is OK).
    virtual int UIProblemDlg(const std::string& strText) = 0;
    virtual int UIInfoDlg(const CInfoDlgRequest& request) = 0;
    // The system colour dialog, fully open, starting from black: the colour, nothing when
    // cancelled.
    virtual std::optional<uint32_t> ColorDlg() = 0;
    // The menu bar's script context-menu runner: pArgs are owner, arg, handler, items, x, y.
    virtual bool RunContextMenu(const CPoly* pArgs, const std::optional<std::string>& title,
                                int32_t nFlags) = 0;

    // ---- the source editor window that serves as output console ----
    // Its window, 0 while none serves. Asked on script threads.
    virtual uint32_t ConsoleWindow() = 0;
    // The console shows only the last line written; main thread.
    virtual void SetConsoleText(std::string_view text) = 0;

    // Makes the window of a new source editor into view; false (and no view) when there is none,
    // and then no editor opens.
    virtual bool SrcEditNewView(CSrcEditDlg& editor, std::unique_ptr<ISrcEditView>& view) = 0;

    // ---- the cursors of the user-interface functions (main thread) ----
    // Handles of the handle table: the same cursor is always the same handle; 0 when it could
    // not be loaded. A cursor of the resource pack by its name; a stock cursor by its IDC_ number
    // (one without a stock twin is the arrow).
    virtual uint32_t LoadNamedCursor(const std::string& strName) = 0;
    virtual uint32_t LoadStockCursor(uint32_t nId) = 0;
    // Makes the cursor of the handle current; the previous current cursor's handle (0 none).
    virtual uint32_t SetCurrentCursor(uint32_t nHandle) = 0;
};

// The answers while the owner is not installed.
class CNullToolkitPort : public IToolkitPort {
public:
    void ProblemDlg(int32_t, const char*, const char*, const char*, const char*) override {}
    void InfoDlg(int32_t, const char*, const char*, const char*, const char*) override {}
    void FileProblemDlg(const platform::FileException&, const std::string&) override {}
    int PopupMenuEndCapture() override { return 0; }
    int PopupMenuBegin(CPopupMenuSink*, int32_t) override { return 0; }
    void PopupMenuAddItemRes(uint32_t, uint32_t, bool, bool) override {}
    int PopupMenuTrack(int32_t, int32_t) override { return 0; }
    void PopupMenuAddItem(const std::string&, uint32_t, bool, bool) override {}
    void PopupMenuAddSeparator() override {}
    void PopupMenuBeginSubMenu() override {}
    void PopupMenuEndSubMenu(uint32_t) override {}
    int PopupMenuTrackList(const std::vector<CScriptMenuRecord>&, int32_t, int32_t) override {
        return 0;
    }
    bool PresentPopupMenu(const CPopupMenuModel&, int32_t, int32_t, uint32_t,
                          std::optional<uint32_t>&) override {
        return false;
    }
    std::shared_ptr<CStyleFont> CreateStyleFont(const std::string&) override { return nullptr; }
    std::shared_ptr<CStyleBrush> CreateStyleBrush(uint32_t) override { return nullptr; }
    std::shared_ptr<CStylePen> CreateStylePen(uint32_t) override { return nullptr; }
    std::optional<uint32_t> StyleSysColor(ESysColor) override { return std::nullopt; }
    void CreateHighlightWnd(const CHighlightWndSpec&, std::unique_ptr<IHighlightWnd>&) override {}
    void DispatchHighlightEvents() override {}

    int MessageBox(const std::string&, const std::string&, uint32_t) override { return 0; }
    bool PutOnClipboard(const std::string&) override { return false; }
    void Beep() override {}
    int16_t KeyState(int32_t) override { return 0; }
    void ShowBusyCursor(bool) override {}
    std::optional<CDisplayFacts> DisplayFacts() override { return std::nullopt; }
    int AskOverwriteFile(const std::string&, const std::string&, intptr_t) override { return 0; }
    bool FileDialogProblem(const std::string&) override { return false; }
    int InfoQuestion(const std::string& strText) override;

    bool Question(int32_t) override { return false; }

    void SetStyleNames(const char*) override {}
    int LoadStyle(const char*) override { return 0; }
    bool GetStyleColor(const std::string&, uint32_t&) override { return false; }
    bool PutStyleColor(const std::string&, uint32_t) override { return false; }
    void FreePinPictures() override {}
    int UIProblemDlg(const std::string&) override { return -1; }
    int UIInfoDlg(const CInfoDlgRequest&) override { return -1; }
    std::optional<uint32_t> ColorDlg() override { return std::nullopt; }
    bool RunContextMenu(const CPoly*, const std::optional<std::string>&, int32_t) override {
        return false;
    }
    uint32_t ConsoleWindow() override { return 0; }
    void SetConsoleText(std::string_view) override {}

    bool SrcEditNewView(CSrcEditDlg&, std::unique_ptr<ISrcEditView>&) override { return false; }
    uint32_t LoadNamedCursor(const std::string&) override { return 0; }
    uint32_t LoadStockCursor(uint32_t) override { return 0; }
    uint32_t SetCurrentCursor(uint32_t) override { return 0; }
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IToolkitPort> InstallToolkitPort(std::shared_ptr<IToolkitPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IToolkitPort> ToolkitPort();
bool ToolkitPortInstalled();
