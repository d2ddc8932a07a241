/*
 * Holds the rules of the menu bar in a skinned caption and connects them to the script routine
 * that supplies its titles and items. Drawing and input meet in the bar's state: a layout stores
 * the title rectangles, and later presses and moves are tested against them, so the bar must be
 * laid out before the mouse can find a title. Mouse handling first decides on an action, then the
 * event function carries it out by warning, repainting or opening a drop-down. One hot record is
 * shared by all bars; each layout rewrites its flag, and the tick reads it to learn whether the
 * pointer has left.
 */
#include "ui/toolkit/skin/SkinFrame.h"

#include <algorithm>

#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"
#include "script/compiler/Diagnostics.h"
#include "ui/toolkit/skin/SkinMenu.h"
#include "ui/toolkit/skin/SkinNc.h"

namespace {

// The atom of "__GetMainMenu" when a loaded FUNCTION defines it, else 0.
uint32_t GetMainMenuAtom() {
    // Looked up at each use, so a FUNCTION loaded later is found without any registration.
    const uint32_t nAtom = Symbols.Find("__GetMainMenu");
    return nAtom && ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

}  // namespace

CMenuBarHot& MenuBarHot() {
    static CMenuBarHot hot;
    return hot;
}

bool SetMenuTitles(CMenuBarState& bar, const CPoly& answer) {
    if (answer.Tag() != kPolyArray || !answer.Head()) return false;
    const ArrayHead* pHead = answer.Head();
    // The cap matches the fixed array of title rectangles, which is indexed by title number.
    // m_nTitles is kept equal to the size of m_titles, as the layout reads both by the same index.
    const uint32_t n = std::min<uint32_t>(pHead->m_nCount, kMaxMenuTitles);
    bar.m_titles.clear();
    for (uint32_t i = 0; i < n; ++i) {
        CStringSpan span = pHead->m_pElements[i].AsStringSpan();
        bar.m_titles.emplace_back(span.m_pChars ? span.m_pChars : "", span.m_nLength);
    }
    bar.m_nTitles = int32_t(n);
    return true;
}

CMenuBarPaint LayoutMenuBar(CMenuBarState& bar, const CRectL& rcBar, ISkinMenuMeasurer& measurer) {
    CMenuBarPaint paint;
    CMenuBarHot& hot = MenuBarHot();
    // Cleared before the early return, so a bar without titles leaves nothing for the tick to
    // clear.
    hot.m_bHotDrawn = false;
    if (bar.m_nTitles <= 0) return paint;
    bar.m_rcMenuBar = rcBar;
    hot.m_rcMenuBar = rcBar;
    int32_t nLeft = rcBar.nLeft;
    for (int32_t i = 0; i < bar.m_nTitles; ++i) {
        // A stale rectangle from a wider bar could lie over the caption buttons.
        if (nLeft > rcBar.nRight) {
            for (int32_t k = i; k < bar.m_nTitles; ++k) bar.m_rcTitles[size_t(k)] = {};
            break;
        }
        const std::string& strTitle = bar.m_titles[size_t(i)];
        const int32_t cx = measurer.TextWidth(SF_MENU, strTitle);
        const int32_t cy = measurer.TextHeight(SF_MENU, strTitle);
        // Example: a bar from 100 to 300 with top 5 and a text 30 wide and 14 high gives the title
        // 100 to 132 and its frame 98 to 134, bottom 21. The next title starts at 136. One that
        // would pass the right edge is cut there.
        CRectL rc{nLeft, rcBar.nTop, std::min(nLeft + cx + 2, rcBar.nRight), rcBar.nBottom};
        paint.m_texts.push_back({strTitle, rc});
        CRectL rcFrame{rc.nLeft - 2, rc.nTop - 2, rc.nRight + 2, rc.nTop + cy + 2};
        // Hot is tested first, so a title that is both hot and open gets the raised frame.
        if (i == bar.m_nHotTitle) {
            paint.m_frames.push_back({rcFrame, true});
            bar.m_nDropDownTop = rcFrame.nBottom + 4;
            hot.m_bHotDrawn = true;
        } else if (i == bar.m_nOpenTitle) {
            paint.m_frames.push_back({rcFrame, false});
        }
        bar.m_rcTitles[size_t(i)] = rc;
        nLeft = rc.nRight + 4;
    }
    return paint;
}

int32_t MenuBarTitleAt(const CMenuBarState& bar, CPointL ptWindow) {
    // Only the first m_nTitles rectangles count; entries behind them may be left from a longer
    // list.
    for (int32_t i = 0; i < std::min(bar.m_nTitles, kMaxMenuTitles); ++i)
        if (PtInRectL(bar.m_rcTitles[size_t(i)], ptWindow)) return i;
    return -1;
}

CMenuBarAction MenuBarMouse(CMenuBarState& bar, CPointL ptScreen, CPointL ptWindowOrigin,
                            bool bPressed, bool bMenuInactive) {
    CMenuBarAction action;
    // Returns before the bar is touched, so hot and open titles stay as they were.
    if (bMenuInactive) {
        action.m_bWarn = true;
        return action;
    }
    const int32_t nFound =
        MenuBarTitleAt(bar, {ptScreen.x - ptWindowOrigin.x, ptScreen.y - ptWindowOrigin.y});
    if (bPressed) {
        // A press beside the titles gives -1 for both and so closes the open title. As the hot
        // title is reset too, the next move over any title counts as a change and repaints it
        // raised.
        bar.m_nHotTitle = -1;
        bar.m_nOpenTitle = nFound;
        action.m_bRepaint = true;
        if (nFound >= 0) {
            action.m_nOpen = nFound;
            // The left edge is that of the title's frame. With a frame bottom of 21 the stored top
            // is 25, which puts the menu 19 below the window's top, 2 above the frame's bottom.
            // The stored top dates from the last layout with a hot title.
            action.m_ptDropDown = {bar.m_rcTitles[size_t(nFound)].nLeft + ptWindowOrigin.x - 2,
                                   bar.m_nDropDownTop + ptWindowOrigin.y - 6};
        }
        return action;
    }
    if (nFound != bar.m_nHotTitle) {
        bar.m_nHotTitle = nFound;
        action.m_bRepaint = true;
    }
    bar.m_nOpenTitle = -1;
    return action;
}

bool MenuBarTickClearsHot(const CMenuBarHot& hot, CPointL ptClient) {
    // The caption lies above the client area, so a pointer on it has a negative y.
    return hot.m_bHotDrawn && (ptClient.y > 0 || ptClient.x < hot.m_rcMenuBar.nLeft ||
                               ptClient.x > hot.m_rcMenuBar.nRight);
}

void LoadMenuTitles(CMenuBarState& bar) {
    const uint32_t nAtom = GetMainMenuAtom();
    if (!nAtom) return;
    CPoly result;
    ScriptPort()->CallFunction(nAtom, result, 0, nullptr);
    SetMenuTitles(bar, result);
}

void MenuBarMouseEvent(CMenuBarState& bar, CPointL ptScreen, CPointL ptWindowOrigin,
                       bool bPressed, const std::function<void()>& fnRepaint) {
    const CUIInactive& inactive = UIInactive();
    CMenuBarAction action = MenuBarMouse(bar, ptScreen, ptWindowOrigin, bPressed, inactive.m_bMenu);
    if (action.m_bWarn) {
        if (inactive.m_nWarnFunc) {
            CPoly result;
            ScriptPort()->CallFunction(inactive.m_nWarnFunc, result, 0, nullptr);
        }
        return;
    }
    // Repainted before the drop-down opens, so that the caption already shows the pressed title.
    if (action.m_bRepaint && fnRepaint) fnRepaint();
    if (action.m_nOpen < 0) return;
    const uint32_t nAtom = GetMainMenuAtom();
    if (!nAtom) return;
    // The same routine answers both questions: without an argument the titles, with a zero-based
    // title index that title's items.
    CPoly arg = CPoly::Int(action.m_nOpen);
    CPoly items;
    ScriptPort()->CallFunction(nAtom, items, 1, &arg);
    if (items.Tag() != kPolyArray) return;
    ShowDropMenu(action.m_nOpen, CPoly::Nil(), arg, Symbols.Add("__MainMenuHandler"), items,
                 action.m_ptDropDown.x, action.m_ptDropDown.y, kDropMainMenu);
}

bool MenuBarTick(CMenuBarState& bar, CPointL ptClient) {
    // The hot flag itself is not reset here; the repaint's layout does that. Until then each tick
    // outside the bar returns true again.
    if (!MenuBarTickClearsHot(MenuBarHot(), ptClient)) return false;
    bar.m_nHotTitle = -1;
    return true;
}
