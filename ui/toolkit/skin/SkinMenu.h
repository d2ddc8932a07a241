#pragma once

// Drop-down menus of scripts and the owner-drawn popup menu, display-free: the item arrays of
// scripts, the measurement and rows of a drop-down, the mouse rules of a tree of drop-downs
// with the handler called once they are gone, and the sizes and colours of the owner-drawn
// popup's items. The windows (SkinMenu_ui.h) draw and pass their mouse events here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings/WndPlacement.h"
#include "script/runtime/Poly.h"
#include "ui/toolkit/skin/SkinFrame.h"

// ---- item arrays: [label, value] pairs ----

inline constexpr uint32_t kDropItemDisabled = 1;
inline constexpr uint32_t kDropItemChecked = 8;

struct CDropMenuItem {
    std::string m_strText;   // tabs expanded
    uint32_t m_nFlags = 0;
    bool m_bSeparator = false;
    bool m_bSubMenu = false;
    bool Disabled() const { return (m_nFlags & kDropItemDisabled) != 0; }
    bool Checked() const { return (m_nFlags & kDropItemChecked) != 0; }
    bool operator==(const CDropMenuItem&) const = default;
};
// A STRING label: the text, optionally "|" and a decimal flag number.
CDropMenuItem ParseDropMenuLabel(std::string_view strLabel);
// Elements 2k and 2k + 1 of an ARRAY; a non-STRING label is a separator, an ARRAY value a
// submenu. A lone last label has no value and is left out.
std::vector<CDropMenuItem> ParseDropMenuItems(const CPoly& items);

// ---- measurement and rows ----

struct CDropMenuSize {
    int32_t nRowHeight = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const CDropMenuSize&) const = default;
};
// Font "MENU"; nGap is "MENUITEMGAP", nCheckWidth the system check mark's width.
CDropMenuSize MeasureDropMenu(const std::vector<CDropMenuItem>& items,
                              ISkinMenuMeasurer& measurer, int32_t nCheckWidth, int32_t nGap);
// Rows start 4 from the top; the text runs from the check mark's width + 4 to 4 left of the
// right edge, and a hot row is filled from x = 4 to the text's right edge (client coordinates).
CRectL DropMenuRowRect(const CDropMenuSize& size, int32_t nRow);
CRectL DropMenuTextRect(const CDropMenuSize& size, int32_t nRow, int32_t nCheckWidth);
CRectL DropMenuHotRect(const CDropMenuSize& size, int32_t nRow, int32_t nCheckWidth);
// The labelled row under the client point; -1 for none (separators are never hit).
int32_t DropMenuRowAt(const std::vector<CDropMenuItem>& items, const CDropMenuSize& size,
                      CPointL ptClient);

// ---- the tree of drop-downs ----

class CDropMenu;

// The window of one drop-down.
class IDropMenuView {
public:
    virtual ~IDropMenuView() = default;   // the window goes
    virtual void Repaint() = 0;
    virtual void SetCapture(bool bCapture) = 0;
};

// What the drop-downs need of the program: their windows, measuring, and the main frame.
struct CDropMenuDesk {
    std::function<std::unique_ptr<IDropMenuView>(CDropMenu& menu, const CRectL& rcScreen)>
        m_fnCreateView;
    std::function<CDropMenuSize(const std::vector<CDropMenuItem>& items)> m_fnMeasure;
    int32_t m_nCheckWidth = 0;
    // The main frame's title under a screen point, -1 for none.
    std::function<int32_t(CPointL ptScreen)> m_fnMainTitleAt;
    // The main frame window's top-left corner on the screen (flag 2).
    std::function<CPointL()> m_fnMainOrigin;
};
CDropMenuDesk SetDropMenuDesk(CDropMenuDesk desk);

inline constexpr uint32_t kDropMainMenu = 1;
inline constexpr uint32_t kDropMainRelative = 2;

// One drop-down window's state. Its values live in the main thread's heap as collector roots
// for the window's lifetime.
class CDropMenu {
public:
    ~CDropMenu();
    CDropMenu(const CDropMenu&) = delete;
    CDropMenu& operator=(const CDropMenu&) = delete;

    // Mouse events of the window, in screen coordinates.
    void OnMouseMove(CPointL ptScreen);
    void OnLeftDown(CPointL ptScreen);
    void OnLeftUp(CPointL ptScreen);
    // Another window took the mouse: the tree closes.
    void OnCaptureLost();

    const std::vector<CDropMenuItem>& Items() const { return m_items; }
    const CDropMenuSize& Size() const { return m_size; }
    const CRectL& ScreenRect() const { return m_rcScreen; }
    int32_t HotItem() const { return m_nHotItem; }
    int32_t Index() const { return m_nIndex; }
    CDropMenu* Parent() const { return m_pParent; }
    CDropMenu* Child() const { return m_pChild; }
    bool HasCapture() const { return m_bCapture; }
    // The value of item k (NIL outside), read from the rooted item array.
    CPoly ItemValue(int32_t nItem) const;

private:
    friend class CDropMenuTree;
    CDropMenu() = default;
    CPointL ToClient(CPointL pt) const { return {pt.x - m_rcScreen.nLeft, pt.y - m_rcScreen.nTop}; }
    bool Contains(CPointL ptScreen) const { return PtInRectL(m_rcScreen, ptScreen); }
    void PassCapture(CDropMenu* pTo);

    int32_t m_nIndex = 0;
    uint32_t m_nFlags = 0;
    CPoly m_itemsValue;
    CPoly m_owner;
    CPoly m_arg;
    CPoly m_result;
    uint32_t m_nHandler = 0;
    int32_t m_nHotItem = -2;
    CDropMenu* m_pParent = nullptr;
    CDropMenu* m_pChild = nullptr;
    int32_t m_nIndexInParent = -1;
    CRectL m_rcHot;   // screen coordinates
    bool m_bCapture = false;
    bool m_bClosed = false;
    std::vector<CDropMenuItem> m_items;
    CDropMenuSize m_size;
    CRectL m_rcScreen;
    std::unique_ptr<IDropMenuView> m_pView;
};

// Opens a root drop-down: 1, or 0 when the items are no ARRAY. Under flag 2 (x, y) is relative
// to the main frame window. The values are copied into the calling thread's heap.
int ShowDropMenu(int32_t nIndex, const CPoly& owner, const CPoly& arg, uint32_t nHandler,
                 const CPoly& items, int32_t x, int32_t y, uint32_t nFlags);
// The root drop-down, null while none is open.
CDropMenu* DropMenuRoot();
// Closes the root with its submenus (the application was activated or deactivated).
void CloseDropMenuRoot();

// The context-menu runner of "UICtxMenu": owner, arg, handler, items, x, y.
bool RunContextDropMenu(const CPoly* pArgs, int32_t nFlags);

// ---- the owner-drawn popup menu's items ----

struct COwnerDrawMetrics {
    int32_t nBorder = 0;       // "MENUBORDER"
    int32_t nPicWidth = 0;     // "MENUPICWIDTH"
    int32_t nPicHeight = 0;    // "MENUPICHEIGHT"
    int32_t nCheckWidth = 0;   // the system check mark
};
COwnerDrawMetrics OwnerDrawMetricsFromStyle(int32_t nCheckWidth);
// Sizes from the text's size in "POPUPMENUTITLE" or "POPUPMENUITEM".
CSkinSize OwnerDrawTitleSize(CSkinSize text, const COwnerDrawMetrics& m);
CSkinSize OwnerDrawItemSize(CSkinSize text, bool bPicture, const COwnerDrawMetrics& m);
// Where an item's text starts, from its left edge.
int32_t OwnerDrawTextLeft(bool bPicture, const COwnerDrawMetrics& m);

struct COwnerDrawColours {
    EStyleColor nBack = SC_POPUPMENUBK;
    EStyleColor nText = SC_POPUPMENUTEXT;
    bool operator==(const COwnerDrawColours&) const = default;
};
// bColorSet: the "MENU..." colours, else the "POPUPMENU..." ones. Grey text wins over selected.
COwnerDrawColours OwnerDrawColours(bool bColorSet, bool bSelected, bool bGrey);
// The picture's x on the menu-picture sheet: 0 for a number not below the sheet's count.
int32_t OwnerDrawPictureX(int32_t nPicture, int32_t nPicWidth, int32_t nSheetCount);
