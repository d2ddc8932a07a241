/*
 * Carries out the port calls that need a display by passing each to the wx-side function for it:
 * dialogs, owner-drawn menus, style objects, highlight windows, clipboard, keys and cursors. The
 * class keeps no state of its own; what lasts between calls, such as wx's busy-cursor count, lives
 * behind those functions. Calls that are not overridden here fall through to CToolkitPort.
 */
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

#include <wx/utils.h>
#include "base/image/DisplayCaps_ui.h"
#include "base/shell/Clipboard_ui.h"
#include "base/shell/KeyState_ui.h"
#include "script/sysfuncs/shell/UIHighlight_ui.h"
#include "script/sysfuncs/shell/UIHighlight_ui.h"
#include "ui/toolkit/controls/SrcEditWnd_ui.h"
#include "ui/toolkit/cursors/Cursors_ui.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/skin/SkinMenu.h"
#include "ui/toolkit/skin/SkinMenu_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

void CToolkitWindowsPort::ProblemDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                                     const char* pszNoWarnKey, const char* pszHelpKey) {
    ShowProblemDlgOnMain(nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
}

void CToolkitWindowsPort::InfoDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                                  const char* pszNoWarnKey, const char*) {
    // The information dialog takes no help key, so the last argument is dropped here, while
    // ProblemDlg passes its own on.
    ShowInfoDlgOnMain(nString, pszArg1, pszArg2, pszNoWarnKey);
}

void CToolkitWindowsPort::FileProblemDlg(const platform::FileException& error,
                                         const std::string& strName) {
    ShowFileProblemDlgOnMain(error, strName);
}

bool CToolkitWindowsPort::PresentPopupMenu(const CPopupMenuModel& model, int32_t x, int32_t y,
                                           uint32_t nFlags, std::optional<uint32_t>& chosen) {
    // Whatever the menu answers goes to chosen, possibly no value at all. The return value does
    // not tell whether an item was picked: it is true in either case, so callers must look at
    // chosen.
    chosen = PresentOwnerDrawMenu(model, x, y, nFlags);
    return true;
}

std::shared_ptr<CStyleFont> CToolkitWindowsPort::CreateStyleFont(const std::string& strFontText) {
    return CreateWxStyleFont(strFontText);
}

std::shared_ptr<CStyleBrush> CToolkitWindowsPort::CreateStyleBrush(uint32_t cr) {
    return CreateWxStyleBrush(cr);
}

std::shared_ptr<CStylePen> CToolkitWindowsPort::CreateStylePen(uint32_t cr) {
    return CreateWxStylePen(cr);
}

std::optional<uint32_t> CToolkitWindowsPort::StyleSysColor(ESysColor which) {
    // The result is wrapped in an optional because the port's signature allows for no answer.
    return WxSysColor(which);
}

void CToolkitWindowsPort::CreateHighlightWnd(const CHighlightWndSpec& spec,
                                             std::unique_ptr<IHighlightWnd>& pWnd) {
    // Assigning to pWnd destroys a highlight window the caller still held in it, after the new one
    // has been made.
    pWnd = CreateHighlightFrameWnd(spec);
}

void CToolkitWindowsPort::DispatchHighlightEvents() { DispatchHighlightFrameEvents(); }

int CToolkitWindowsPort::MessageBox(const std::string& strText, const std::string& strCaption,
                                    uint32_t nType) {
    return ShowWxMessageBox(strText, strCaption, nType);
}

bool CToolkitWindowsPort::PutOnClipboard(const std::string& strText) {
    return PutTextOnClipboard(strText);
}

void CToolkitWindowsPort::Beep() { wxBell(); }

int16_t CToolkitWindowsPort::KeyState(int32_t nVirtualKey) {
    return ReadVirtualKeyState(nVirtualKey);
}

// wx counts its busy cursors; the callers pair true with false, but a stray false must not end
// someone else's busy cursor.
void CToolkitWindowsPort::ShowBusyCursor(bool bBusy) {
    // Each true adds one to the count in wx and each false takes one off. After two calls with
    // true and one with false the busy cursor is still shown; the second false ends it.
    if (bBusy) {
        wxBeginBusyCursor();
        return;
    }
    if (wxIsBusy()) wxEndBusyCursor();
}

std::optional<CDisplayFacts> CToolkitWindowsPort::DisplayFacts() { return ReadDisplayFacts(); }

std::optional<uint32_t> CToolkitWindowsPort::ColorDlg() { return RunColorDialog(); }

// The drop-down menu shows no title.
bool CToolkitWindowsPort::RunContextMenu(const CPoly* pArgs, const std::optional<std::string>&,
                                         int32_t nFlags) {
    // The title is ignored, and just the arguments and flags go on to the menu.
    return RunContextDropMenu(pArgs, nFlags);
}

bool CToolkitWindowsPort::SrcEditNewView(CSrcEditDlg& editor, std::unique_ptr<ISrcEditView>& view) {
    // The caller's view is replaced even when none could be made; it is then null and the answer
    // is false.
    view = NewSrcEditView(editor);
    return view != nullptr;
}

// Cursors travel through the port as plain numbers: the handle answered here or by LoadStockCursor
// is what SetCurrentCursor expects. ToolkitUIExit calls ReleaseCursorHandles, so a handle should
// not be kept beyond that.
uint32_t CToolkitWindowsPort::LoadNamedCursor(const std::string& strName) {
    return LoadNamedCursorHandle(strName);
}
uint32_t CToolkitWindowsPort::LoadStockCursor(uint32_t nId) { return LoadStockCursorHandle(nId); }
uint32_t CToolkitWindowsPort::SetCurrentCursor(uint32_t nHandle) {
    return SetCurrentCursorHandle(nHandle);
}

// Drops the port that InstallToolkitPort returns. ToolkitUIStartup installs the same class itself
// because it has to keep the earlier port for ToolkitUIExit to put back.
void InstallToolkitWindowsPort() { InstallToolkitPort(std::make_shared<CToolkitWindowsPort>()); }
