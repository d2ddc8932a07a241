#pragma once

// The sprite panel without its window: the items scripts put on it, where its address box, scope
// and busy animation go, what painting draws where, the mouse's state machine, the scope's rules,
// and the program-wide main panel that the shell port's panel members reach. The window side
// (SpritePanel_ui.h) makes the controls, paints the plan and feeds the mouse events here through
// ISpritePanelWindow. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/settings/WndPlacement.h"
#include "ui/toolkit/skin/SkinControls.h"

// Control ids of the bar itself, its address box, scope and busy animation. They lie above the
// toolkit's window ids, so the windows take ids of the toolkit's own; the address box's number
// stays its notices' command.
inline constexpr int32_t kSpritePanelId = 59392;
inline constexpr int32_t kAddressEntryId = 59393;
inline constexpr int32_t kScopeId = 59394;
inline constexpr int32_t kBusyAnimId = 59395;
// The status text at the panel's bottom left.
inline constexpr uint32_t kPanelStatusString = 947;
// The address box's size when it is made (its history's name is HistoryEdit.h's).
inline constexpr int32_t kAddressEntryWidth = 200;
inline constexpr int32_t kAddressEntryHeight = 120;
// A button rectangle's left edge until the item has been painted.
inline constexpr int32_t kPanelUnpainted = 2147483647;
// The overflow mark, 0xBB in the Western code page.
inline constexpr char kPanelOverflowMark[] = "\xBB";
// The style's pictures of the scope: room mode and browser mode.
inline constexpr int32_t kScopeRoomPicture = 14;
inline constexpr int32_t kScopeBrowserPicture = 15;
// The tile picture of bars and panels.
inline constexpr int32_t kPanelTilePicture = 16;

// One item; state 0 normal, 1 hovered, 2 pressed, 3 latched (scripts set it; the mouse leaves
// it), negative disabled.
struct PanelItem {
    int32_t m_nImage = 0;  // negative: a gap
    int32_t m_nFlags = 0;
    std::string m_strCaption;
    std::string m_strTip;
    int32_t m_nId = 0;
    int32_t m_nState = 0;
    CRectL m_rcButton{kPanelUnpainted, 0, 0, 0};

    bool Disabled() const { return m_nState < 0; }
    bool Latched() const { return m_nState == 3; }
};

// The style's values the panel reads.
struct CPanelMetrics {
    int32_t nPanelHeight = 32;
    int32_t nGap = 15;
    int32_t nButWidth = 24;
    int32_t nItemWidth = 50;
    int32_t nBottomMargin = 15;
    int32_t nLeftMargin = 15;
    int32_t nScopeWidth = 72;
    int32_t nScopeHeight = 54;
    int32_t nAviWidth = 50;
    int32_t nAviHeight = 54;
};
// The loaded style's; a small scope is 40 × 30.
CPanelMetrics PanelMetricsFromStyle(bool bSmallScope);

// "WaitAnim" (default "1") puts the busy animation into the panel; "SmallScope" counts only
// without it.
struct CPanelSettings {
    bool bWaitAnim = true;
    bool bSmallScope = false;
};
CPanelSettings ReadPanelSettings();

// Where the controls go for the client size; hS is the status height, at least 25.
struct CPanelLayout {
    CRectL rcAddress;
    std::optional<CRectL> rcAnim;
    CRectL rcScope;
    int32_t nItemLimit = 0;
};
int32_t PanelStatusHeight(CSkinSize status);
CPanelLayout PanelLayout(const CPanelMetrics& m, bool bWaitAnim, CSkinSize client,
                         CSkinSize status);
// The bar's fixed size: width 32767, the content height and the status height; the content
// height is the largest of PANELHEIGHT + PANELGAP, SCOPEHEIGHT and LARGEAVIHEIGHT.
int32_t PanelContentHeight(const CPanelMetrics& m);
CSkinSize PanelBarSize(const CPanelMetrics& m, CSkinSize status);

// What a paint draws: the buttons with their pictures and captions, the overflow mark, the
// status text. Planning stores each placed item's button rectangle.
struct CPanelPaintButton {
    size_t nIndex = 0;
    int32_t nPicture = 0;
    bool bHighlighted = false;
    CRectL rcButton;
    CRectL rcCaption;  // empty caption: not drawn
};
struct CPanelPaintPlan {
    std::vector<CPanelPaintButton> buttons;
    std::optional<CPointL> overflowAt;
    CRectL rcStatus;
};
// The strip's picture count and the height of one picture (a third of the strip).
struct CPanelStrip {
    int32_t nPictures = 0;
    int32_t nHeight = 0;
};
CPanelPaintPlan PlanPanelPaint(std::vector<std::unique_ptr<PanelItem>>& items,
                               const CPanelMetrics& m, const CPanelStrip& strip,
                               int32_t nItemLimit, int32_t nContentHeight, CSkinSize client,
                               CSkinSize status);

// The panel's window as its logic sees it.
class ISpritePanelWindow {
public:
    virtual ~ISpritePanelWindow() = default;
    // Painted again at once.
    virtual void Redraw() = 0;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // The system's leave and hover notices armed (hover after the system's hover time), and
    // both cancelled.
    virtual void TrackLeave() = 0;
    virtual void TrackHover() = 0;
    virtual void CancelTracking() = 0;
    virtual CPointL ClientToScreen(CPointL pt) = 0;
    // The tip window shown at the screen point, and closed.
    virtual void OpenTip(const std::string& strText, CPointL pt) = 0;
    virtual void CloseTip() = 0;
};

// A script FUNCTION called from the panel: the handler with the item's id, the warn FUNCTION
// without arguments.
using PanelScriptCall = std::function<void(uint32_t nAtom, std::optional<int32_t> nArg)>;

class CSpritePanelModel {
public:
    explicit CSpritePanelModel(ISpritePanelWindow& window);
    ~CSpritePanelModel();
    CSpritePanelModel(const CSpritePanelModel&) = delete;
    CSpritePanelModel& operator=(const CSpritePanelModel&) = delete;

    // ---- items ----
    // Appended; answers its index. bUpdate redraws at once.
    int32_t AddItem(int32_t nId, int32_t nImage, const std::string& strCaption,
                    const std::string& strTip, int32_t nFlags, bool bUpdate);
    // No redraw.
    void ClearItems();
    // The first item in index order whose button, extended down by PANELBOTTOMMARGIN, holds the
    // point; never an item not painted yet.
    PanelItem* HitTest(int32_t x, int32_t y);
    // The main view's hint on a mode change: the panel shows none.
    void ShowHint(const std::string*) {}
    std::vector<std::unique_ptr<PanelItem>>& Items() { return m_items; }
    // Null for an index outside the array or a null entry.
    PanelItem* Item(int32_t nIndex);

    // The centre of a painted item's button on the screen; nothing for no such item.
    std::optional<CPointL> ItemScreenCenter(int32_t nIndex);
    // Painted again at once.
    void Redraw() { m_window.Redraw(); }
    // The inactive switch changed: no tip stays open over an inactive panel.
    void Enable(bool bEnable);

    uint32_t Handler() const { return m_nHandler; }
    // Answers the previous handler.
    uint32_t SetHandler(uint32_t nAtom);

    // ---- geometry ----
    void SetMetrics(const CPanelMetrics& m) { m_metrics = m; }
    const CPanelMetrics& Metrics() const { return m_metrics; }
    void SetStatusSize(CSkinSize size) { m_statusSize = size; }
    CSkinSize StatusSize() const { return m_statusSize; }
    // The layout for the client size; it sets the item limit.
    CPanelLayout Layout(bool bWaitAnim, CSkinSize client);
    int32_t ItemLimit() const { return m_nItemLimit; }
    // The fixed-size query: it sets the content height.
    CSkinSize BarSize();
    int32_t ContentHeight() const { return m_nContentHeight; }
    CPanelPaintPlan PlanPaint(const CPanelStrip& strip, CSkinSize client);

    // ---- the mouse (client coordinates) ----
    void OnMouseMove(int32_t x, int32_t y);
    void OnLeftDown(int32_t x, int32_t y);
    void OnLeftUp();
    // True when the double click was taken (the warn FUNCTION of the inactive panel);
    // otherwise the default handling runs.
    bool OnLeftDoubleClick();
    void OnMouseHover();
    void OnMouseLeave();
    void OnDestroy();
    PanelItem* Hovered() const { return m_pHovered; }
    bool Pressing() const { return m_bPressing; }

    // What the panel reads of the rest of the program; tests replace them.
    PanelScriptCall m_fnCall;
    std::function<bool()> m_fnPanelInactive;
    std::function<uint32_t()> m_fnWarnFunc;

    // The handle that a POINTER of class PANEL names this panel by.
    uint32_t Handle() const { return m_nHandle; }

    // The program's main panel, null while there is none; the panel's window makes it the main
    // panel, and its end clears the pointer when it names it.
    static CSpritePanelModel* Main();
    static void SetMain(CSpritePanelModel* pPanel);
    // The panel a handle names (0: the main panel); null for none.
    static CSpritePanelModel* FromHandle(uint32_t nHandle);

private:
    void CloseTip();
    void CallWarn();

    ISpritePanelWindow& m_window;
    std::vector<std::unique_ptr<PanelItem>> m_items;
    PanelItem* m_pHovered = nullptr;
    bool m_bPressing = false;
    bool m_bTrackLeave = false;
    bool m_bTrackHover = false;
    uint32_t m_nHandler = 0;
    CPanelMetrics m_metrics;
    CSkinSize m_statusSize;
    int32_t m_nItemLimit = 0;
    int32_t m_nContentHeight = 0;
    uint32_t m_nHandle = 0;
};

// ---- the scope ----

// The scope's paint: the style's picture stretched over it, the 3-D view hidden while nobody is
// logged in, and in browser mode the miniature scene at its place.
struct CScopePaintPlan {
    int32_t nPicture = kScopeRoomPicture;
    bool bHideView = false;
    std::optional<CRectL> rcScene;
};
// Scene size: SCOPESCENEWIDTH and three quarters of it, truncated as the one miniature picture is.
CScopePaintPlan PlanScopePaint(bool bLoggedIn, bool bBrowserMode, bool bCreated,
                               bool bFrameExists);
CRectL ScopeSceneRect();

// What a click on the scope depends on.
struct CScopeClickState {
    bool bInactive = false;
    bool bStudioOpen = false;
    bool bLoggedIn = false;
    bool bBrowserMode = false;
    bool bRemoteEntry = false;
};
// Whether the click switches the view mode.
bool ScopeClickSwitches(const CScopeClickState& s);
CScopeClickState CurrentScopeClickState();
// The click: when it switches, the hint counter goes down and the frame takes the other mode.
// True when it switched.
bool ScopeClick();
// The hint counter of the mode switch (starts at 2); the main view hints while it is 1 or more.
int32_t ScopeHintCounter();

// The scope's rectangle on the screen, given by its window while it stands.
void SetScopeScreenRect(std::function<std::optional<CRectL>()> fnRect);
// Its left edge and vertical centre; nothing without a scope.
std::optional<CPointL> ScopeLeftCenterPoint();

// The program-wide flag that the busy animation's file could not be opened: the frame's
// ShowBusyAnimation does nothing then.
bool BusyAnimationFailed();
void SetBusyAnimationFailed(bool bFailed);

// Calls the FUNCTION with the argument, as the panel calls its handler and warn FUNCTION.
void CallPanelScript(uint32_t nAtom, std::optional<int32_t> nArg);
// "__InitializeMainPanel" called when the source store holds it.
void CallInitializeMainPanel();
