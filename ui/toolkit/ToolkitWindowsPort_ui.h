/*
 * Declares the port that serves a program with windows. It replaces the display-free port as a
 * whole, yet inherits from it, so popup-menu building, style names and colours, and script dialogs
 * go on working through the base class. The overrides add what needs a display.
 */
#pragma once

// The toolkit's answers that need its windows, installed by the windowed start-up over the
// display-free ones.
#include "ui/toolkit/ToolkitPortImpl.h"

// Holds no data, so an instance can be installed or dropped without carrying anything over. A new
// port method that needs no window belongs in CToolkitPort, where both start-ups get it.
class CToolkitWindowsPort : public CToolkitPort {
public:
    void ProblemDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                    const char* pszNoWarnKey, const char* pszHelpKey) override;
    void InfoDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                 const char* pszNoWarnKey, const char* pszHelpKey) override;
    void FileProblemDlg(const platform::FileException& error, const std::string& strName) override;
    // The answer comes in two parts: the return value and the item in chosen, which may stay
    // without a value.
    bool PresentPopupMenu(const CPopupMenuModel& model, int32_t x, int32_t y, uint32_t nFlags,
                          std::optional<uint32_t>& chosen) override;
    std::shared_ptr<CStyleFont> CreateStyleFont(const std::string& strFontText) override;
    std::shared_ptr<CStyleBrush> CreateStyleBrush(uint32_t cr) override;
    std::shared_ptr<CStylePen> CreateStylePen(uint32_t cr) override;
    std::optional<uint32_t> StyleSysColor(ESysColor which) override;
    // Ownership of the new window passes to the caller through pWnd.
    void CreateHighlightWnd(const CHighlightWndSpec& spec,
                            std::unique_ptr<IHighlightWnd>& pWnd) override;
    void DispatchHighlightEvents() override;

    int MessageBox(const std::string& strText, const std::string& strCaption,
                   uint32_t nType) override;
    bool PutOnClipboard(const std::string& strText) override;
    void Beep() override;
    int16_t KeyState(int32_t nVirtualKey) override;
    // Calls must come in pairs, true before false, because wx counts them.
    void ShowBusyCursor(bool bBusy) override;
    std::optional<CDisplayFacts> DisplayFacts() override;

    // ---- the colour dialog and the menu bar's context menus of the user-interface functions ----
    std::optional<uint32_t> ColorDlg() override;
    bool RunContextMenu(const CPoly* pArgs, const std::optional<std::string>& title,
                        int32_t nFlags) override;

    bool SrcEditNewView(CSrcEditDlg& editor, std::unique_ptr<ISrcEditView>& view) override;

    // ---- the cursors of the user-interface functions (cursors/Cursors_ui.h) ----
    uint32_t LoadNamedCursor(const std::string& strName) override;
    uint32_t LoadStockCursor(uint32_t nId) override;
    uint32_t SetCurrentCursor(uint32_t nHandle) override;
};

void InstallToolkitWindowsPort();
