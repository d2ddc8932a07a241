#pragma once

// The port of subsystem 5 ui/toolkit (its windows): what display-free code needs of the toolkit's windows: message, problem and information boxes, popup menus, style objects.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
#include <optional>

#include "platform/File.h"
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2 fwd]
class CPopupMenuSink;
struct CPopupMenuModel;
struct CScriptMenuRecord;
class CStyleFont;
class CStyleBrush;
class CStylePen;
enum class ESysColor : int32_t;
class IHighlightWnd;
struct CHighlightWndSpec;
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IToolkitPort {
public:
    virtual ~IToolkitPort() = default;
    // [h2]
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
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullToolkitPort : public IToolkitPort {
public:
    // [h2]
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
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IToolkitPort> InstallToolkitPort(std::shared_ptr<IToolkitPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IToolkitPort> ToolkitPort();
bool ToolkitPortInstalled();
