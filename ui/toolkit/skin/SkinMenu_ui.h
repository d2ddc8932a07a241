#pragma once

// The windows of the script drop-down menus and of the owner-drawn popup menu. CDropMenuWnd is
// a popup that never takes the activation; it paints its CDropMenu (SkinMenu.h) and passes its
// mouse events there. COwnerDrawMenu is our own popup over the popup-menu host's model, as GTK
// menus cannot be drawn by the program, tracked in a nested event loop. Main thread only.
#include <wx/popupwin.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "ui/toolkit/skin/SkinMenu.h"

class wxEventLoopBase;

class CDropMenuWnd : public wxPopupWindow {
public:
    CDropMenuWnd(wxWindow* pOwner, CDropMenu& menu, const CRectL& rcScreen);
    // The menu goes before its window: no event reaches it any more.
    void Detach() { m_pMenu = nullptr; }
    // Paints the menu on dc, in client coordinates.
    void PaintItems(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    CPointL ScreenPoint(const wxMouseEvent& event) const;

    CDropMenu* m_pMenu;
};

// The system check mark's width for the drop-downs' measurements, their painting and the
// owner-drawn menus: taken once, so that a menu is painted with the width it was measured with.
int32_t DropMenuCheckWidth();
// The one font drop-downs are measured and drawn with: the style's "MENU", else the desktop's
// menu font (never a window's own, which differs between the owner and the drop-down).
const wxFont& DropMenuFont();

// The drop-downs' windows, measurements and main frame, the context-menu runner of
// "UICtxMenu", and the toolkit's windowed port, which presents the popup-menu host's menus;
// RemoveSkinMenus takes the drop-downs and the runner out again.
void InstallSkinMenus();
void RemoveSkinMenus();

// The owner-drawn popup menu over a model of the popup-menu host.
class COwnerDrawMenu {
public:
    COwnerDrawMenu(const CPopupMenuModel& model, wxWindow* pOwner);
    ~COwnerDrawMenu();
    COwnerDrawMenu(const COwnerDrawMenu&) = delete;
    COwnerDrawMenu& operator=(const COwnerDrawMenu&) = delete;

    // Stores the title, measures it in "POPUPMENUTITLE" and puts a disabled title item
    // (data 0) first.
    void SetTitle(const std::string& strTitle);

    // One row: data 0 is the title, data k >= 1 the item whose text and picture are at k - 1.
    struct CRow {
        uint32_t nData = 0;
        uint32_t nCommand = 0;
        bool bGrey = false;
        bool bChecked = false;
        bool bSeparator = false;
        std::shared_ptr<CPopupMenuModel> pSubMenu;
    };
    const std::vector<CRow>& Rows() const { return m_rows; }
    // The measure-item and draw-item of a row.
    CSkinSize MeasureItem(const CRow& row) const;
    void DrawItem(wxDC& dc, const CRow& row, const wxRect& rc, bool bSelected) const;

    // Shows the menu at the screen point and runs a nested event loop: the chosen command,
    // 0 when cancelled.
    uint32_t Track(int32_t x, int32_t y);

private:
    friend class COwnerDrawPopup;
    void BuildRows(const CPopupMenuModel& model);

    CSkinSize m_titleSize;
    std::string m_strTitle;
    int32_t m_nTitleCharHeight = 0;
    bool m_bColorSet = false;
    std::vector<std::string> m_texts;
    std::vector<int32_t> m_pictures;
    std::vector<CRow> m_rows;
    wxWindow* m_pOwner = nullptr;
};

// The presenter of the popup-menu host: the chosen command, nothing when cancelled.
std::optional<uint32_t> PresentOwnerDrawMenu(const CPopupMenuModel& model, int32_t x, int32_t y,
                                             uint32_t nFlags);
