#pragma once

// The main-menu bar that skinned frames draw inside their caption, display-free: the titles
// that "__GetMainMenu" gives, their rectangles and frames for a bar rectangle, the hit-test,
// the rules of presses and moves on the caption, and the master tick's check that takes the
// hot frame away once the pointer has left the bar. Windows only draw what these answer.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings/WndPlacement.h"
#include "script/runtime/Poly.h"
#include "ui/toolkit/skin/SkinControls.h"

inline constexpr int32_t kMaxMenuTitles = 16;

// Text sizes in the style's fonts; the windows measure on the display, tests use fixed metrics.
class ISkinMenuMeasurer : public ISkinTextMeasurer {
public:
    virtual int32_t TextHeight(EStyleFont nFont, std::string_view strText) = 0;
};

// A frame's menu bar; rectangles in window coordinates.
struct CMenuBarState {
    int32_t m_nDropDownTop = 0;   // 4 below the hot title's frame, when last drawn
    CRectL m_rcMenuBar;
    int32_t m_nTitles = 0;
    int32_t m_nHotTitle = -1;
    int32_t m_nOpenTitle = -1;
    std::vector<std::string> m_titles;
    std::array<CRectL, kMaxMenuTitles> m_rcTitles{};
};

// What the last drawing of any menu bar left for the master tick (window coordinates).
struct CMenuBarHot {
    bool m_bHotDrawn = false;
    CRectL m_rcMenuBar;
};
CMenuBarHot& MenuBarHot();

// The titles from the answer of "__GetMainMenu" without argument: the texts of the first 16
// elements of an ARRAY; any other answer leaves the bar without titles. False then.
bool SetMenuTitles(CMenuBarState& bar, const CPoly& answer);

// One drawing of the bar: each title's text at its rectangle's corner, and the raised frame of
// the hot title or the sunken one of the open title.
struct CMenuBarText {
    std::string m_strText;
    CRectL m_rc;
    bool operator==(const CMenuBarText&) const = default;
};
struct CMenuBarFrame {
    CRectL m_rc;
    bool m_bRaised = true;   // raised: "MAINMENUBORDERL" top and left; sunken swaps them
    bool operator==(const CMenuBarFrame&) const = default;
};
struct CMenuBarPaint {
    std::vector<CMenuBarText> m_texts;
    std::vector<CMenuBarFrame> m_frames;
};
// Lays the titles out in rcBar (font "MENU"), storing their rectangles, the bar rectangle and
// the drop-down top, and sets MenuBarHot(). A title that starts beyond the bar keeps no
// rectangle, so nothing finds it.
CMenuBarPaint LayoutMenuBar(CMenuBarState& bar, const CRectL& rcBar, ISkinMenuMeasurer& measurer);

// The first title whose rectangle holds the point (window coordinates); -1 for none.
int32_t MenuBarTitleAt(const CMenuBarState& bar, CPointL ptWindow);

// What a press or a move on the caption asks of the frame.
struct CMenuBarAction {
    bool m_bWarn = false;      // the menu is inactive: run the warning routine, nothing else
    bool m_bRepaint = false;   // repaint the caption
    int32_t m_nOpen = -1;      // open the drop-down of this title
    CPointL m_ptDropDown;      // at this screen point
};
// ptWindowOrigin: the window's top-left corner on the screen.
CMenuBarAction MenuBarMouse(CMenuBarState& bar, CPointL ptScreen, CPointL ptWindowOrigin,
                            bool bPressed, bool bMenuInactive);

// The master tick: true (clear the hot title and repaint) while a hot title was drawn and the
// pointer, in the main frame's client coordinates, is below the client's top or beside the bar.
bool MenuBarTickClearsHot(const CMenuBarHot& hot, CPointL ptClient);

// ---- with the script routines ----

// Asks "__GetMainMenu" without argument for the titles, when a FUNCTION defines it.
void LoadMenuTitles(CMenuBarState& bar);
// A press (bPressed) or a move on the caption. While the menu is inactive only the warning
// routine runs; a press on a title opens the drop-down that "__GetMainMenu"(n) answers, with
// handler "__MainMenuHandler", owner NIL and argument n. fnRepaint repaints the caption.
void MenuBarMouseEvent(CMenuBarState& bar, CPointL ptScreen, CPointL ptWindowOrigin,
                       bool bPressed, const std::function<void()>& fnRepaint);
// The master tick: clears the hot title (true: repaint the caption) by MenuBarTickClearsHot.
bool MenuBarTick(CMenuBarState& bar, CPointL ptClient);
