/*
 * Holds the state and decisions of a bar of script items and works out, as plain rectangles, where
 * its controls, buttons and captions go; the window is asked through ISpritePanelWindow to redraw,
 * capture the mouse and show tips. Layout sets the item limit, PlanPaint places the items up to
 * that limit and stores their button rectangles, and HitTest reads those rectangles, so the calls
 * have to come in that order before the mouse can find an item. Press and release then end in a
 * script call through m_fnCall. The rest decides what the scope paints and when a click on it
 * changes the view mode.
 */
#include "app/frame/SpritePanel.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame.h"
#include "app/html/MainView.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "platform/process/HandleTable.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Not owned. The destructor of the panel it names clears it, so it does not outlive that panel.
CSpritePanelModel* g_pMain = nullptr;
std::function<std::optional<CRectL>()> g_fnScopeRect;
// One goes off for each switch and nothing stops it at 0, so it runs 2, 1, 0, -1; compare it with
// 1 or more rather than testing for zero.
int32_t g_nHintCounter = 2;
bool g_bAnimFailed = false;

// The status text's row is never lower than a usual line.
constexpr int32_t kMinStatusHeight = 25;

// The right and bottom edges are outside, so a point on the border of two touching rectangles
// belongs to one of them only.
bool Contains(const CRectL& rc, int32_t x, int32_t y) {
    return x >= rc.nLeft && x < rc.nRight && y >= rc.nTop && y < rc.nBottom;
}

CRectL At(int32_t x, int32_t y, int32_t cx, int32_t cy) { return {x, y, x + cx, y + cy}; }

}  // namespace

CPanelMetrics PanelMetricsFromStyle(bool bSmallScope) {
    CPanelMetrics m;
    m.nPanelHeight = StyleMetric(SM_PANELHEIGHT);
    m.nGap = StyleMetric(SM_PANELGAP);
    m.nButWidth = StyleMetric(SM_PANELBUTWIDTH);
    m.nItemWidth = StyleMetric(SM_PANELITEMWIDTH);
    m.nBottomMargin = StyleMetric(SM_PANELBOTTOMMARGIN);
    m.nLeftMargin = StyleMetric(SM_PANELLEFTMARGIN);
    m.nScopeWidth = bSmallScope ? 40 : StyleMetric(SM_SCOPEWIDTH);
    m.nScopeHeight = bSmallScope ? 30 : StyleMetric(SM_SCOPEHEIGHT);
    m.nAviWidth = StyleMetric(SM_LARGEAVIWIDTH);
    m.nAviHeight = StyleMetric(SM_LARGEAVIHEIGHT);
    return m;
}

CPanelSettings ReadPanelSettings() {
    CPanelSettings s;
    // Just the exact text "1" counts as on; "true" or "01" would turn the setting off.
    s.bWaitAnim = RegGetString("Settings", "WaitAnim", "1") == "1";
    s.bSmallScope = !s.bWaitAnim && RegGetString("Settings", "SmallScope", "0") == "1";
    return s;
}

// The size comes with the window's margin of 8 already in it: a text 13 high arrives as 21 and
// gets a row of 25, one 20 high arrives as 28 and keeps it.
int32_t PanelStatusHeight(CSkinSize status) { return std::max(status.cy, kMinStatusHeight); }

CPanelLayout PanelLayout(const CPanelMetrics& m, bool bWaitAnim, CSkinSize client,
                         CSkinSize status) {
    const int32_t hS = PanelStatusHeight(status);
    const int32_t W = client.cx;
    const int32_t H = client.cy;
    CPanelLayout layout;
    layout.rcAddress = At(status.cx, H - hS, W - status.cx, kAddressEntryHeight);
    if (bWaitAnim) {
        // With the default metrics, a client of 800 x 79 and a status row of 25, the animation
        // gets x 750 and y (79 - 54 - 25) / 2 = 0, the scope x 678, and the items end at 678.
        layout.rcAnim = At(W - m.nAviWidth, (H - m.nAviHeight - hS) / 2, m.nAviWidth, m.nAviHeight);
        layout.rcScope = At(W - m.nScopeWidth - m.nAviWidth, (H - m.nScopeHeight - hS) / 2,
                            m.nScopeWidth, m.nScopeHeight);
        layout.nItemLimit = W - m.nScopeWidth - m.nAviWidth;
    } else {
        // Without the animation the scope moves to the right edge and the items gain that width: a
        // client 800 wide gives a limit of 728.
        layout.rcScope =
            At(W - m.nScopeWidth, (H - m.nScopeHeight - hS) / 2, m.nScopeWidth, m.nScopeHeight);
        layout.nItemLimit = W - m.nScopeWidth;
    }
    return layout;
}

int32_t PanelContentHeight(const CPanelMetrics& m) {
    return std::max({m.nPanelHeight + m.nGap, m.nScopeHeight, m.nAviHeight});
}

CSkinSize PanelBarSize(const CPanelMetrics& m, CSkinSize status) {
    return {32767, PanelContentHeight(m) + PanelStatusHeight(status)};
}

// Walks the items from left to right, with x as the left edge of the next cell. It changes the
// items as well as the plan, because hit testing relies on the rectangles stored here.
CPanelPaintPlan PlanPanelPaint(std::vector<std::unique_ptr<PanelItem>>& items,
                               const CPanelMetrics& m, const CPanelStrip& strip,
                               int32_t nItemLimit, int32_t nContentHeight, CSkinSize client,
                               CSkinSize status) {
    CPanelPaintPlan plan;
    int32_t x = m.nLeftMargin;
    const int32_t nLimit = nItemLimit - 4;
    for (size_t i = 0; i < items.size(); ++i) {
        // Tests the button's width, not the wider cell. With a limit of 678, nLimit is 674 and an
        // item may start at 650 at most: from 15 in steps of 50, thirteen fit (the last at 615)
        // and the next, at 665, brings the mark. As the test comes first, even a gap or a null
        // entry starting past the limit brings it.
        if (x > nLimit - m.nButWidth) {
            plan.overflowAt = CPointL{nLimit - 5, -7};
            break;
        }
        PanelItem* pItem = items[i].get();
        if (!pItem) continue;
        // A gap moves x on but gets no rectangle here, so the mouse does not find it.
        if (pItem->m_nImage < 0) {
            x += m.nGap;
            continue;
        }
        CPanelPaintButton button;
        button.nIndex = i;
        // A picture number beyond the strip falls back to the first picture.
        button.nPicture = pItem->m_nImage < strip.nPictures ? pItem->m_nImage : 0;
        // State 2 is left out: a button held down is drawn with the plain picture.
        button.bHighlighted = pItem->m_nState == 1 || pItem->m_nState == 3;
        // Centres button and caption together. Content height 54, strip height 24 and margin 15
        // give y = 15 / 2 = 7, so the button covers 7 to 31 and the caption 31 to 46; across, a
        // cell at 15 puts the button at 15 + 13 = 28.
        const int32_t y = (nContentHeight - strip.nHeight - m.nBottomMargin) / 2;
        button.rcButton = At(x + (m.nItemWidth - m.nButWidth) / 2, y, m.nButWidth, strip.nHeight);
        pItem->m_rcButton = button.rcButton;
        if (!pItem->m_strCaption.empty())
            button.rcCaption = At(x, y + strip.nHeight, m.nItemWidth, m.nBottomMargin);
        plan.buttons.push_back(button);
        x += m.nItemWidth;
    }
    const int32_t hS = PanelStatusHeight(status);
    plan.rcStatus = {0, client.cy - hS, status.cx, client.cy};
    return plan;
}

// ---- the panel ----

CSpritePanelModel::CSpritePanelModel(ISpritePanelWindow& window)
    : m_fnCall(CallPanelScript),
      m_fnPanelInactive([] { return UIInactive().m_bPanel; }),
      m_fnWarnFunc([] { return UIInactive().m_nWarnFunc; }),
      m_window(window) {
    // The table does not own the panel: the window frees the handle before the panel goes.
    m_nHandle = platform::HandleTable().Add(kAtomPanel, std::shared_ptr<void>(this, [](void*) {}));
}

// The main pointer is cleared only when it names this panel, so another panel made the main one
// meanwhile stays.
CSpritePanelModel::~CSpritePanelModel() {
    if (g_pMain == this) g_pMain = nullptr;
    platform::HandleTable().Free(m_nHandle);
}

// The new item keeps the unpainted rectangle until a plan places it. When adding several, pass
// bUpdate for the last one only, since each redraw paints at once. The index holds until the items
// are cleared.
int32_t CSpritePanelModel::AddItem(int32_t nId, int32_t nImage, const std::string& strCaption,
                                   const std::string& strTip, int32_t nFlags, bool bUpdate) {
    auto pItem = std::make_unique<PanelItem>();
    pItem->m_nId = nId;
    pItem->m_nImage = nImage;
    pItem->m_strCaption = strCaption;
    pItem->m_strTip = strTip;
    pItem->m_nFlags = nFlags;
    m_items.push_back(std::move(pItem));
    if (bUpdate) m_window.Redraw();
    return int32_t(m_items.size() - 1);
}

// m_bPressing is left alone: a release after the clearing still gives the capture back and, with
// nothing hovered, calls no script.
void CSpritePanelModel::ClearItems() {
    // The items the mouse holds go with them.
    m_pHovered = nullptr;
    m_items.clear();
}

PanelItem* CSpritePanelModel::HitTest(int32_t x, int32_t y) {
    for (const std::unique_ptr<PanelItem>& pItem : m_items) {
        if (!pItem || pItem->m_rcButton.nLeft == kPanelUnpainted) continue;
        // A copy is extended, so the stored rectangle stays the button's own. The extension lets a
        // click on the caption below count, though only across the button's width.
        CRectL rc = pItem->m_rcButton;
        rc.nBottom += m_metrics.nBottomMargin;
        if (Contains(rc, x, y)) return pItem.get();
    }
    return nullptr;
}

PanelItem* CSpritePanelModel::Item(int32_t nIndex) {
    if (nIndex < 0 || size_t(nIndex) >= m_items.size()) return nullptr;
    return m_items[size_t(nIndex)].get();
}

std::optional<CPointL> CSpritePanelModel::ItemScreenCenter(int32_t nIndex) {
    PanelItem* pItem = Item(nIndex);
    if (!pItem || pItem->m_rcButton.nLeft == kPanelUnpainted) return std::nullopt;
    const CRectL& rc = pItem->m_rcButton;
    return m_window.ClientToScreen({(rc.nLeft + rc.nRight) / 2, (rc.nTop + rc.nBottom) / 2});
}

// Stores nothing: the mouse methods ask m_fnPanelInactive at each event, so the argument only
// decides whether the tip closes.
void CSpritePanelModel::Enable(bool bEnable) {
    if (!bEnable) CloseTip();
    m_window.Redraw();
}

uint32_t CSpritePanelModel::SetHandler(uint32_t nAtom) { return std::exchange(m_nHandler, nAtom); }

CPanelLayout CSpritePanelModel::Layout(bool bWaitAnim, CSkinSize client) {
    CPanelLayout layout = PanelLayout(m_metrics, bWaitAnim, client, m_statusSize);
    // Nothing else sets the limit, so new metrics or a new status size reach the items only after
    // another call of Layout.
    m_nItemLimit = layout.nItemLimit;
    return layout;
}

CSkinSize CSpritePanelModel::BarSize() {
    m_nContentHeight = PanelContentHeight(m_metrics);
    return PanelBarSize(m_metrics, m_statusSize);
}

CPanelPaintPlan CSpritePanelModel::PlanPaint(const CPanelStrip& strip, CSkinSize client) {
    // Zero means not computed yet, for a paint that comes before BarSize. After SetMetrics the old
    // height stays until BarSize runs again.
    if (m_nContentHeight == 0) m_nContentHeight = PanelContentHeight(m_metrics);
    return PlanPanelPaint(m_items, m_metrics, strip, m_nItemLimit, m_nContentHeight, client,
                          m_statusSize);
}

void CSpritePanelModel::CloseTip() { m_window.CloseTip(); }

void CSpritePanelModel::CallWarn() {
    // An atom of 0 means there is no FUNCTION to call.
    if (const uint32_t nWarn = m_fnWarnFunc()) m_fnCall(nWarn, std::nullopt);
}

void CSpritePanelModel::OnMouseMove(int32_t x, int32_t y) {
    if (m_fnPanelInactive()) return;
    PanelItem* pItem = HitTest(x, y);
    // The hovered item is frozen during a press, so the release acts on the item hovered when the
    // press began, even if the pointer has moved off it.
    if (m_bPressing || pItem == m_pHovered) return;
    // Disabled and latched states are not the mouse's to change; only the others go back to
    // normal.
    if (m_pHovered && !m_pHovered->Disabled() && !m_pHovered->Latched()) m_pHovered->m_nState = 0;
    if (pItem) {
        if (!pItem->Disabled() && !pItem->Latched()) pItem->m_nState = 1;
        if (!m_bTrackLeave) {
            m_window.TrackLeave();
            m_bTrackLeave = true;
        }
        // Moving to another item before the notice comes does not arm it again; the tip then shows
        // whichever item is hovered when it fires.
        if (!m_bTrackHover) {
            m_window.TrackHover();
            m_bTrackHover = true;
        }
    } else {
        CloseTip();
    }
    m_pHovered = pItem;
    m_window.Redraw();
}

void CSpritePanelModel::OnLeftDown(int32_t x, int32_t y) {
    if (m_fnPanelInactive()) return;
    PanelItem* pItem = HitTest(x, y);
    if (!pItem || pItem->Disabled()) return;
    // A latched item keeps state 3 but is still pressed, and OnLeftUp accepts 3 as well as 2, so
    // it calls the handler too.
    if (!pItem->Latched()) pItem->m_nState = 2;
    // With the capture the release arrives even when the pointer has left the panel.
    m_window.CaptureMouse();
    m_bPressing = true;
}

void CSpritePanelModel::OnLeftUp() {
    if (m_fnPanelInactive()) {
        CallWarn();
        return;
    }
    // A release without a press on an item ends here, as does a second one for the same press.
    if (!m_bPressing) return;
    m_window.ReleaseMouse();
    m_bPressing = false;
    CloseTip();
    if (PanelItem* pItem = m_pHovered) {
        // The handler may clear the items: what it needs is taken first.
        const bool bCall = pItem->m_nState == 2 || pItem->m_nState == 3;
        const int32_t nId = pItem->m_nId;
        if (!pItem->Disabled() && !pItem->Latched()) pItem->m_nState = 0;
        // Dropped before the call, because the handler may delete the item; pItem must not be used
        // after it.
        m_pHovered = nullptr;
        if (bCall && m_nHandler) m_fnCall(m_nHandler, nId);
    }
    // Comes after the handler, so one paint shows both the released button and what the script
    // changed.
    m_window.Redraw();
}

bool CSpritePanelModel::OnLeftDoubleClick() {
    if (!m_fnPanelInactive()) return false;
    CallWarn();
    return true;
}

void CSpritePanelModel::OnMouseHover() {
    if (m_fnPanelInactive()) return;
    CloseTip();
    if (m_pHovered) {
        const CPointL pt = m_window.ClientToScreen(
            {m_pHovered->m_rcButton.nLeft, m_pHovered->m_rcButton.nTop});
        // The tip is offset from the button's corner, not from the pointer: a button at screen
        // point 128, 207 gets its tip at 135, 227.
        m_window.OpenTip(m_pHovered->m_strTip, {pt.x + 7, pt.y + 20});
    }
    // Cleared so that the next change of item arms the notice again.
    m_bTrackHover = false;
}

void CSpritePanelModel::OnMouseLeave() {
    if (m_fnPanelInactive()) return;
    m_bTrackLeave = false;
    m_bTrackHover = false;
    CloseTip();
}

void CSpritePanelModel::OnDestroy() {
    if (m_bTrackLeave || m_bTrackHover) m_window.CancelTracking();
    m_bTrackLeave = m_bTrackHover = false;
}

CSpritePanelModel* CSpritePanelModel::Main() { return g_pMain; }
void CSpritePanelModel::SetMain(CSpritePanelModel* pPanel) { g_pMain = pPanel; }

CSpritePanelModel* CSpritePanelModel::FromHandle(uint32_t nHandle) {
    if (nHandle == 0) return g_pMain;
    // The shared pointer ends with this statement, yet the raw one stays good, since the table
    // does not own the panel.
    return platform::HandleTable().Get<CSpritePanelModel>(nHandle, kAtomPanel).get();
}

// ---- the scope ----

CRectL ScopeSceneRect() {
    const int32_t nWidth = StyleMetric(SM_SCOPESCENEWIDTH);
    // The cast drops the fraction: a width of 50 gives 37.5 and so a height of 37.
    const int32_t nHeight = int32_t(double(nWidth) * 0.75);
    const int32_t x = StyleMetric(SM_SCOPELEFTMARGIN);
    const int32_t y = StyleMetric(SM_SCOPETOPMARGIN);
    return {x, y, x + nWidth, y + nHeight};
}

CScopePaintPlan PlanScopePaint(bool bLoggedIn, bool bBrowserMode, bool bCreated,
                               bool bFrameExists) {
    CScopePaintPlan plan;
    // Both cases keep the room picture. Without a login the view is hidden too, even in browser
    // mode.
    if (!bLoggedIn || !bBrowserMode) {
        plan.bHideView = !bLoggedIn;
        return plan;
    }
    plan.nPicture = kScopeBrowserPicture;
    if (bCreated && bFrameExists) plan.rcScene = ScopeSceneRect();
    return plan;
}

bool ScopeClickSwitches(const CScopeClickState& s) {
    if (s.bInactive || s.bStudioOpen || s.bRemoteEntry) return false;
    // Without a login the click may only lead from room mode to browser mode; entering the room
    // needs a login.
    return s.bLoggedIn || !s.bBrowserMode;
}

CScopeClickState CurrentScopeClickState() {
    CScopeClickState s;
    s.bInactive = UIInactive().m_bScope;
    s.bStudioOpen = ActorsPort()->StudioOpen();
    s.bLoggedIn = UserProfileActive.load();
    s.bBrowserMode = MainViewMode() == kViewModeBrowser;
    s.bRemoteEntry = SceneLocation().bRemoteEntry;
    return s;
}

bool ScopeClick() {
    if (!ScopeClickSwitches(CurrentScopeClickState())) return false;
    CMainFrame* pFrame = CMainFrame::Get();
    // Tested before the counter is touched, so a click without a frame uses up no hint.
    if (!pFrame) return false;
    // Counted before the switch, so code that SetViewMode runs already reads the new value.
    --g_nHintCounter;
    pFrame->SetViewMode(pFrame->ViewMode() == kViewModeBrowser ? kViewModeRoom : kViewModeBrowser);
    return true;
}

int32_t ScopeHintCounter() { return g_nHintCounter; }

void SetScopeScreenRect(std::function<std::optional<CRectL>()> fnRect) {
    g_fnScopeRect = std::move(fnRect);
}

std::optional<CPointL> ScopeLeftCenterPoint() {
    // An empty function means there is no scope; a function that is set may still answer that it
    // has no rectangle.
    if (!g_fnScopeRect) return std::nullopt;
    const std::optional<CRectL> rc = g_fnScopeRect();
    if (!rc) return std::nullopt;
    return CPointL{rc->nLeft, (rc->nTop + rc->nBottom) / 2};
}

bool BusyAnimationFailed() { return g_bAnimFailed; }
void SetBusyAnimationFailed(bool bFailed) { g_bAnimFailed = bFailed; }

void CallPanelScript(uint32_t nAtom, std::optional<int32_t> nArg) {
    CPoly result;
    CPoly arg = CPoly::Int(nArg.value_or(0));
    // Without an argument the count is 0 and the pointer null, so the 0 put into arg is not passed
    // on. The FUNCTION's result is dropped.
    SimCallFunction(nAtom, result, nArg ? 1 : 0, nArg ? &arg : nullptr, CurrentRuntimeThread());
}

void CallInitializeMainPanel() { CallStoredFunction("__InitializeMainPanel"); }
