/*
 * Turns script arrays of label and value pairs into a tree of drop-down menus and applies the
 * mouse rules to it without drawing. ShowDropMenu closes an older root and opens a new one through
 * the tree, while windows, measurement and the main frame's position come from the desk, which has
 * to be set beforehand for a menu to have a size and a window. Mouse events enter through
 * CDropMenu inside a scope. Closing a menu just queues it; the end of the outermost scope removes
 * the windows and then hands the chosen value to the script handler. The functions at the end
 * compute sizes, colours and offsets for the owner-drawn popup.
 */
#include "ui/toolkit/skin/SkinMenu.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <utility>

#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/RuntimeThread.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"
#include "ui/toolkit/style/UIStyle.h"

// ---- item arrays ----

namespace {

constexpr size_t kTabStop = 8;

std::string ExpandTabs(std::string_view strText) {
    std::string strOut;
    for (char c : strText) {
        if (c != '\t') {
            strOut += c;
            continue;
        }
        // Pads to the next multiple of 8 counted in bytes of output: "ab\tc" has 2 bytes before
        // the tab, so 6 spaces follow and "c" lands at 8. A tab already on a stop adds a full 8.
        strOut.append(kTabStop - strOut.size() % kTabStop, ' ');
    }
    return strOut;
}

}  // namespace

// Splits at the last bar, and only when a number follows it: "Open|9" gives the text "Open" with
// the disabled and checked bits, while "A|B" and "A|" stay whole as text with flags 0.
CDropMenuItem ParseDropMenuLabel(std::string_view strLabel) {
    CDropMenuItem item;
    std::string_view strText = strLabel;
    const size_t nBar = strLabel.rfind('|');
    if (nBar != std::string_view::npos) {
        std::string_view strFlags = strLabel.substr(nBar + 1);
        uint32_t nFlags = 0;
        auto [pEnd, ec] = std::from_chars(strFlags.data(), strFlags.data() + strFlags.size(), nFlags);
        // The number must fill the whole tail. Trailing characters or a value beyond 32 bits fail
        // the test, and the bar then remains part of the text.
        if (!strFlags.empty() && ec == std::errc() && pEnd == strFlags.data() + strFlags.size()) {
            item.m_nFlags = nFlags;
            strText = strLabel.substr(0, nBar);
        }
    }
    item.m_strText = ExpandTabs(strText);
    return item;
}

std::vector<CDropMenuItem> ParseDropMenuItems(const CPoly& items) {
    std::vector<CDropMenuItem> out;
    if (items.Tag() != kPolyArray || !items.Head()) return out;
    const ArrayHead* pHead = items.Head();
    // Written as k + 1 < count because the count is unsigned: count - 1 would wrap for an empty
    // array. With 5 elements the pairs start at 0 and 2.
    for (uint32_t k = 0; k + 1 < pHead->m_nCount; k += 2) {
        const CPoly& label = pHead->m_pElements[k];
        CDropMenuItem item;
        if (label.Tag() == kPolyString)
            item = ParseDropMenuLabel(std::string_view(label.Chars(), label.Length()));
        else
            item.m_bSeparator = true;
        // A separator can get this mark too, but it has no effect there, as DropMenuRowAt does not
        // report separators.
        item.m_bSubMenu = pHead->m_pElements[k + 1].Tag() == kPolyArray;
        out.push_back(std::move(item));
    }
    return out;
}

// ---- measurement and rows ----

CDropMenuSize MeasureDropMenu(const std::vector<CDropMenuItem>& items,
                              ISkinMenuMeasurer& measurer, int32_t nCheckWidth, int32_t nGap) {
    CDropMenuSize size;
    // Texts narrower than 75 do not make the menu narrower.
    int32_t nWidest = 75;
    for (const CDropMenuItem& item : items) {
        // A separator is as high as a row of text.
        std::string_view strText = item.m_bSeparator ? "AAAAA" : std::string_view(item.m_strText);
        // The tallest text sets one height for all rows, which lets DropMenuRowAt find a row by
        // division.
        size.nRowHeight = std::max(size.nRowHeight, measurer.TextHeight(SF_MENU, strText) + 4 + nGap);
        nWidest = std::max(nWidest, measurer.TextWidth(SF_MENU, strText));
    }
    // With a widest text of 100, a check mark of 13 and a gap of 2, cx is 100 + 13 + 4 + 4 = 121.
    // Three rows with text 16 high are 22 each, so cy is 66 + 4 = 70.
    size.cx = nWidest + nCheckWidth + 2 * nGap + 4;
    size.cy = int32_t(items.size()) * size.nRowHeight + 2 * nGap;
    return size;
}

CRectL DropMenuRowRect(const CDropMenuSize& size, int32_t nRow) {
    const int32_t nTop = 4 + nRow * size.nRowHeight;
    // The bottom equals the next row's top, so right and bottom are exclusive, as DropMenuRowAt
    // assumes.
    return {0, nTop, size.cx, nTop + size.nRowHeight};
}

CRectL DropMenuTextRect(const CDropMenuSize& size, int32_t nRow, int32_t nCheckWidth) {
    CRectL rc = DropMenuRowRect(size, nRow);
    rc.nLeft = nCheckWidth + 4;
    rc.nRight = size.cx - 4;
    return rc;
}

CRectL DropMenuHotRect(const CDropMenuSize& size, int32_t nRow, int32_t nCheckWidth) {
    CRectL rc = DropMenuTextRect(size, nRow, nCheckWidth);
    rc.nLeft = 4;
    return rc;
}

int32_t DropMenuRowAt(const std::vector<CDropMenuItem>& items, const CDropMenuSize& size,
                      CPointL ptClient) {
    // The row height is zero for an unmeasured menu and must not reach the division. Points above
    // 4 are refused here because integer division rounds toward zero and would put y = 3 in row 0.
    if (size.nRowHeight <= 0 || ptClient.x < 0 || ptClient.x >= size.cx || ptClient.y < 4)
        return -1;
    // At a row height of 22, y = 50 gives 46 / 22 = row 2.
    const int32_t nRow = (ptClient.y - 4) / size.nRowHeight;
    if (nRow >= int32_t(items.size()) || items[size_t(nRow)].m_bSeparator) return -1;
    return nRow;
}

// ---- the tree of drop-downs ----

namespace {

// Shared by all menus. Its functions may be empty, so they are tested before each call; without a
// measuring function a menu has size 0 and no row can be hit.
CDropMenuDesk g_desk;

// Values of a script thread's heap would move or vanish with that thread's collections: the
// drop-down keeps its own copies in the main thread's heap. Depth-limited against cycles.
constexpr int kCopyDepth = 32;
// Strings, vectors and arrays are copied deeply, and other kinds are returned as they are. An
// array met at depth 0 becomes nil, which ends a cycle. An array referenced twice is copied twice.
// The caller must hold the collector off, since unfinished copies hang on no root.
CPoly CopyValue(RuntimeThread& thread, const CPoly& value, int nDepth) {
    switch (value.Tag()) {
    case kPolyString: {
        char* pChars = DynAllocString(thread, int32_t(value.Length()));
        if (value.Length()) std::memcpy(pChars, value.Chars(), value.Length());
        return CPoly::String(pChars, value.Length());
    }
    case kPolyVector: {
        float* pXYZ = DynAllocVectorRaw(thread);
        std::memcpy(pXYZ, value.VectorData(), 3 * sizeof(float));
        return CPoly::Vector(pXYZ);
    }
    case kPolyArray: {
        if (nDepth <= 0 || !value.Head()) return CPoly::Nil();
        const ArrayHead* pFrom = value.Head();
        ArrayHead* pTo = DynAllocArray(thread, pFrom->m_nCount);
        for (uint32_t i = 0; i < pFrom->m_nCount; ++i)
            pTo->m_pElements[i] = CopyValue(thread, pFrom->m_pElements[i], nDepth - 1);
        return CPoly::Array(pTo);
    }
    default:
        return value;
    }
}

}  // namespace

// Owns the menus through m_menus, while root, parent, child and the two queues are plain pointers
// into it. The open menus form one chain from m_pRoot along m_pChild. A closed menu leaves the
// chain at once but stays allocated until Flush.
class CDropMenuTree {
public:
    // Events run in a scope; the outermost one destroys the closed windows and then calls
    // the handlers, so a handler never meets a window that is about to go.
    class CScope {
    public:
        CScope() { ++Tree().m_nDepth; }
        // An event raised inside another one takes the depth from 2 back to 1 and flushes nothing,
        // so the menus used by the outer event stay valid until it returns.
        ~CScope() {
            if (--Tree().m_nDepth == 0) Tree().Flush();
        }
    };

    static CDropMenuTree& Tree() {
        static CDropMenuTree tree;
        return tree;
    }

    // Builds a menu, roots its values and creates its window. The caller of a submenu must still
    // set m_pChild and m_nIndexInParent, because only the link to the parent is made here.
    CDropMenu* Open(CDropMenu* pParent, int32_t nIndex, uint32_t nFlags, const CPoly& items,
                    const CPoly& owner, const CPoly& arg, uint32_t nHandler, CPointL pt) {
        std::unique_ptr<CDropMenu> pMenu(new CDropMenu);
        CDropMenu& menu = *pMenu;
        RuntimeThread& thread = CurrentRuntimeThread();
        // The copies are not reachable from a root while they are being built, so no collection
        // may run in between.
        CollectLock(thread);
        const bool bCopy = pParent == nullptr;   // a submenu's array lives in its root's copy
        menu.m_itemsValue = bCopy ? CopyValue(thread, items, kCopyDepth) : items;
        menu.m_owner = bCopy ? CopyValue(thread, owner, kCopyDepth) : owner;
        menu.m_arg = bCopy ? CopyValue(thread, arg, kCopyDepth) : arg;
        CollectUnlock(thread);
        // The roots are the addresses of these members, so the menu must stay where it is until
        // its destructor removes them. The result is still nil, but is rooted now because a choice
        // is stored in it later.
        for (CPoly* pValue : {&menu.m_itemsValue, &menu.m_owner, &menu.m_arg, &menu.m_result})
            DynAddRoot(pValue);
        menu.m_nIndex = nIndex;
        menu.m_nFlags = nFlags;
        menu.m_nHandler = nHandler;
        menu.m_pParent = pParent;
        // Parsed from the menu's own value, the same array ItemValue reads, so row numbers and
        // values stay in step.
        menu.m_items = ParseDropMenuItems(menu.m_itemsValue);
        if (g_desk.m_fnMeasure) menu.m_size = g_desk.m_fnMeasure(menu.m_items);
        menu.m_rcScreen = SkinRect(pt.x, pt.y, menu.m_size.cx, menu.m_size.cy);
        m_menus.push_back(std::move(pMenu));
        if (!m_pRoot) m_pRoot = &menu;
        if (g_desk.m_fnCreateView) menu.m_pView = g_desk.m_fnCreateView(menu, menu.m_rcScreen);
        // Only the root takes the mouse on opening; a submenu gets it through PassCapture once the
        // pointer is over it.
        if (&menu == m_pRoot) {
            menu.m_bCapture = true;
            if (menu.m_pView) menu.m_pView->SetCapture(true);
        }
        return &menu;
    }

    // Closes the menu with its submenus; the windows go and the handler runs when the outermost
    // event ends.
    void Close(CDropMenu* pMenu) {
        // Null and already closed menus are accepted, so callers can pass a child or root without
        // testing it, and a menu is queued once.
        if (!pMenu || pMenu->m_bClosed) return;
        pMenu->m_bClosed = true;
        if (m_pRoot == pMenu) m_pRoot = nullptr;
        if (pMenu->m_bCapture) {
            // The flag goes down before the release, so that a capture-lost event raised by it
            // returns early in OnCaptureLost.
            pMenu->m_bCapture = false;
            if (pMenu->m_pView) pMenu->m_pView->SetCapture(false);
        }
        CDropMenu* pParent = pMenu->m_pParent;
        if (pParent) {
            pParent->m_pChild = nullptr;
            pMenu->m_pParent = nullptr;
        }
        // This menu is already marked closed, so the child does not hand the mouse back to it.
        // Children are queued ahead of their parents.
        Close(pMenu->m_pChild);
        // Without a choice, or with a nil value chosen, no handler runs.
        if (!pMenu->m_result.IsNil()) m_calls.push_back(pMenu);
        m_closed.push_back(pMenu);
        // A parent left open takes the mouse back, or a click outside would reach nobody.
        if (pParent && !pParent->m_bClosed && !pParent->m_bCapture) {
            // If another level of the open chain holds the mouse, it keeps it.
            for (CDropMenu* p = m_pRoot; p; p = p->m_pChild)
                if (p->m_bCapture) return;
            pParent->m_bCapture = true;
            if (pParent->m_pView) pParent->m_pView->SetCapture(true);
        }
    }

    CDropMenu* m_pRoot = nullptr;

private:
    // Works in three steps: take the closed menus out of the tree and drop their windows, call the
    // handlers, then destroy the menus and with them the roots of the handlers' arguments.
    void Flush() {
        std::vector<std::unique_ptr<CDropMenu>> gone;
        for (CDropMenu* pMenu : m_closed) {
            auto it = std::find_if(m_menus.begin(), m_menus.end(),
                                   [pMenu](const auto& p) { return p.get() == pMenu; });
            if (it == m_menus.end()) continue;
            // The window goes first; the values stay until the handler has them.
            (*it)->m_pView.reset();
            gone.push_back(std::move(*it));
            m_menus.erase(it);
        }
        m_closed.clear();
        // Moved to a local list because a handler may lead to further menus being closed and
        // queued while the loop runs.
        std::vector<CDropMenu*> calls = std::move(m_calls);
        m_calls.clear();
        ++m_nDepth;   // a handler that opens a menu must not flush this list under us
        for (CDropMenu* pMenu : calls) {
            if (!pMenu->m_nHandler) continue;
            CPoly args[3] = {pMenu->m_result, pMenu->m_owner, pMenu->m_arg};
            CPoly result;
            ScriptPort()->CallFunction(pMenu->m_nHandler, result, 3, args);
        }
        --m_nDepth;
        gone.clear();
        // Menus closed during the handlers saw a depth above 0 and were left queued. Testing
        // m_closed is enough, since Close puts a menu queued for a call in that list as well.
        if (!m_closed.empty() && m_nDepth == 0) Flush();
    }

    std::vector<std::unique_ptr<CDropMenu>> m_menus;
    std::vector<CDropMenu*> m_closed;
    std::vector<CDropMenu*> m_calls;
    int m_nDepth = 0;
};

// Hands back the former desk so that the caller can restore it later.
CDropMenuDesk SetDropMenuDesk(CDropMenuDesk desk) { return std::exchange(g_desk, std::move(desk)); }

CDropMenu::~CDropMenu() {
    for (CPoly* pValue : {&m_result, &m_arg, &m_owner, &m_itemsValue}) DynRemoveRoot(pValue);
}

CPoly CDropMenu::ItemValue(int32_t nItem) const {
    if (nItem < 0 || m_itemsValue.Tag() != kPolyArray || !m_itemsValue.Head()) return {};
    const ArrayHead* pHead = m_itemsValue.Head();
    // Row 3 has its value at element 7. Separators count as rows too, so the row number needs no
    // correction.
    const uint32_t n = uint32_t(nItem) * 2 + 1;
    return n < pHead->m_nCount ? pHead->m_pElements[n] : CPoly{};
}

// Does nothing unless this menu holds the mouse, so at most one level has it after the change.
void CDropMenu::PassCapture(CDropMenu* pTo) {
    if (!m_bCapture || !pTo || pTo->m_bCapture) return;
    m_bCapture = false;
    if (m_pView) m_pView->SetCapture(false);
    pTo->m_bCapture = true;
    if (pTo->m_pView) pTo->m_pView->SetCapture(true);
}

// First handles a move to another main menu title, then passes the mouse to a neighbouring level,
// and only then updates the hot row and the submenu.
void CDropMenu::OnMouseMove(CPointL ptScreen) {
    CDropMenuTree::CScope scope;
    CDropMenuTree& tree = CDropMenuTree::Tree();
    if (m_bClosed) return;
    // Above the root's top edge the pointer may be on the title bar: for a menu of title 2,
    // reaching title 3 or no title closes the tree, while title 2 keeps it open.
    if ((m_nFlags & kDropMainMenu) && tree.m_pRoot == this && ptScreen.y < m_rcScreen.nTop) {
        const int32_t nTitle = g_desk.m_fnMainTitleAt ? g_desk.m_fnMainTitleAt(ptScreen) : -1;
        if (nTitle != m_nIndex) {
            tree.Close(this);
            return;
        }
    }
    // Just the direct parent and child are tried. Over neither of them the mouse stays with this
    // menu, which then still sees a click outside.
    if (!Contains(ptScreen)) {
        if (m_pParent && m_pParent->Contains(ptScreen))
            PassCapture(m_pParent);
        else if (m_pChild && m_pChild->Contains(ptScreen))
            PassCapture(m_pChild);
        return;
    }
    const int32_t nRow = DropMenuRowAt(m_items, m_size, ToClient(ptScreen));
    // Borders and separators leave the hot row and an open submenu as they are.
    if (nRow < 0) return;
    if (nRow != m_nHotItem) {
        m_nHotItem = nRow;
        CRectL rc = DropMenuHotRect(m_size, nRow, g_desk.m_nCheckWidth);
        m_rcHot = {rc.nLeft + m_rcScreen.nLeft, rc.nTop + m_rcScreen.nTop,
                   rc.nRight + m_rcScreen.nLeft, rc.nBottom + m_rcScreen.nTop};
        if (m_pView) m_pView->Repaint();
    }
    if (!m_items[size_t(nRow)].m_bSubMenu) {
        tree.Close(m_pChild);
        return;
    }
    // Without this test each further move within the row would close and reopen its submenu.
    if (m_pChild && m_pChild->m_nIndexInParent == nRow) return;
    tree.Close(m_pChild);
    CDropMenu* pChild = tree.Open(this, m_nIndex, m_nFlags, ItemValue(nRow), m_owner, m_arg,
                                  m_nHandler, {m_rcHot.nRight + 2, m_rcHot.nTop});
    pChild->m_nIndexInParent = nRow;
    m_pChild = pChild;
}

// A press inside waits for the release. Outside, a press over the parent closes just this submenu,
// and one elsewhere closes the whole tree.
void CDropMenu::OnLeftDown(CPointL ptScreen) {
    CDropMenuTree::CScope scope;
    CDropMenuTree& tree = CDropMenuTree::Tree();
    if (m_bClosed || Contains(ptScreen)) return;
    if (m_pParent && !m_pParent->Contains(ptScreen)) {
        tree.Close(tree.m_pRoot);
        return;
    }
    tree.Close(this);
}

void CDropMenu::OnLeftUp(CPointL ptScreen) {
    CDropMenuTree::CScope scope;
    CDropMenuTree& tree = CDropMenuTree::Tree();
    if (m_bClosed || !Contains(ptScreen)) return;
    if (m_bCapture) {
        m_bCapture = false;
        if (m_pView) m_pView->SetCapture(false);
    }
    const int32_t nRow = DropMenuRowAt(m_items, m_size, ToClient(ptScreen));
    // A submenu's own row only opens it; its array is nothing to hand to the handler.
    if (nRow >= 0 && !m_items[size_t(nRow)].Disabled() && !m_items[size_t(nRow)].m_bSubMenu &&
        tree.m_pRoot)
        tree.m_pRoot->m_result = ItemValue(nRow);
    // The choice is stored in the root because Close queues the handler by the result of the menu
    // it closes. A release inside closes the tree even when nothing was chosen.
    tree.Close(tree.m_pRoot ? tree.m_pRoot : this);
}

void CDropMenu::OnCaptureLost() {
    CDropMenuTree::CScope scope;
    CDropMenuTree& tree = CDropMenuTree::Tree();
    // A cleared flag means the mouse was given up on purpose, which must not close the tree.
    if (m_bClosed || !m_bCapture) return;
    m_bCapture = false;
    tree.Close(tree.m_pRoot ? tree.m_pRoot : this);
}

int ShowDropMenu(int32_t nIndex, const CPoly& owner, const CPoly& arg, uint32_t nHandler,
                 const CPoly& items, int32_t x, int32_t y, uint32_t nFlags) {
    // Tested before the older root is closed, so a wrong value leaves an open menu alone.
    if (items.Tag() != kPolyArray) return 0;
    // Two roots would fight over the mouse: the older one goes without a choice, first.
    CloseDropMenuRoot();
    CDropMenuTree::CScope scope;
    CDropMenuTree& tree = CDropMenuTree::Tree();
    // With the main frame at (100, 50), a position of (10, 20) becomes (110, 70).
    if ((nFlags & kDropMainRelative) && g_desk.m_fnMainOrigin) {
        CPointL ptOrigin = g_desk.m_fnMainOrigin();
        x += ptOrigin.x;
        y += ptOrigin.y;
    }
    tree.Open(nullptr, nIndex, nFlags, items, owner, arg, nHandler, {x, y});
    return 1;
}

CDropMenu* DropMenuRoot() { return CDropMenuTree::Tree().m_pRoot; }

void CloseDropMenuRoot() {
    CDropMenuTree::CScope scope;
    CDropMenuTree::Tree().Close(CDropMenuTree::Tree().m_pRoot);
}

bool RunContextDropMenu(const CPoly* pArgs, int32_t nFlags) {
    // pArgs must hold six values, as elements 0 to 5 are read without a count.
    CPoly handler = pArgs[2];
    CPoly x = pArgs[4], y = pArgs[5];
    return ShowDropMenu(0, pArgs[0], pArgs[1], handler.AsSymbolOrInt(), pArgs[3], x.AsInt(),
                        y.AsInt(), uint32_t(nFlags)) != 0;
}

// ---- the owner-drawn popup menu's items ----

COwnerDrawMetrics OwnerDrawMetricsFromStyle(int32_t nCheckWidth) {
    return {StyleMetric(SM_MENUBORDER), StyleMetric(SM_MENUPICWIDTH),
            StyleMetric(SM_MENUPICHEIGHT), nCheckWidth};
}

CSkinSize OwnerDrawTitleSize(CSkinSize text, const COwnerDrawMetrics& m) {
    // A text of 60 by 14 with border 1 and check mark 13 gives 82 by 15.
    return {text.cx + m.nBorder + m.nCheckWidth + 8, text.cy + m.nBorder};
}

// The picture's height is added to the text's: a 60 by 14 text with border 1, check mark 13 and a
// 16 by 16 picture gives 98 by 39.
CSkinSize OwnerDrawItemSize(CSkinSize text, bool bPicture, const COwnerDrawMetrics& m) {
    CSkinSize size{text.cx + m.nBorder + m.nCheckWidth + 8, text.cy + 8 + m.nBorder};
    if (bPicture) {
        size.cx += m.nPicWidth;
        size.cy += m.nPicHeight;
    }
    return size;
}

int32_t OwnerDrawTextLeft(bool bPicture, const COwnerDrawMetrics& m) {
    // With a check mark of 13 and a picture of 16 the text starts at 21, or at 37 beside a
    // picture.
    return m.nCheckWidth + 8 + (bPicture ? m.nPicWidth : 0);
}

COwnerDrawColours OwnerDrawColours(bool bColorSet, bool bSelected, bool bGrey) {
    COwnerDrawColours c;
    // The background follows the selection alone, so a selected grey row gets the selected
    // background with grey text.
    c.nBack = bSelected ? (bColorSet ? SC_MENUSELBK : SC_POPUPMENUSELBK)
                        : (bColorSet ? SC_MENUBK : SC_POPUPMENUBK);
    if (bGrey)
        c.nText = bColorSet ? SC_MENUGRAYTEXT : SC_POPUPMENUGRAYTEXT;
    else if (bSelected)
        c.nText = bColorSet ? SC_MENUSELTEXT : SC_POPUPMENUSELTEXT;
    else
        c.nText = bColorSet ? SC_MENUTEXT : SC_POPUPMENUTEXT;
    return c;
}

int32_t OwnerDrawPictureX(int32_t nPicture, int32_t nPicWidth, int32_t nSheetCount) {
    // At a width of 16, picture 3 starts at x = 48. Negative numbers fall back to 0 as well, the
    // first picture on the sheet.
    return nPicture >= 0 && nPicture < nSheetCount ? nPicture * nPicWidth : 0;
}
