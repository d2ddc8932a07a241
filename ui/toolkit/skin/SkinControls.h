#pragma once

// The display-free rules of skinned dialogs and their controls: the push-button layout, the
// frame fills, the control-colour classifier, the key routing before a dialog sees a key and
// the centring of a skinned child window's contents.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "base/settings/WndPlacement.h"
#include "ui/toolkit/skin/SkinNc.h"
#include "ui/toolkit/style/UIStyle.h"

// Measures a text's width in a style font; the window side measures with wx, tests with a table.
class ISkinTextMeasurer {
public:
    virtual ~ISkinTextMeasurer() = default;
    virtual int32_t TextWidth(EStyleFont nFont, std::string_view strText) = 0;
};

struct CSkinButtonMetrics {
    int32_t nSubWidth = 24;     // "BUTSUBWIDTH"
    int32_t nMinWidth = 50;     // "MINBUTWIDTH"
    int32_t nStripHeight = 0;   // sub-picture 44
    int32_t cx58 = 0, cy58 = 0; // arrow frames
    bool bTransparent = false;  // "TRANSPDIALOGBUT"
};
CSkinButtonMetrics SkinButtonMetricsFromStyle();

enum : uint32_t { kButPressed = 1, kButDisabled = 2, kButHot = 4 };

struct CSkinButtonLayout {
    std::vector<CSkinPiece> pieces;
    bool bHasText = false;
    CRectL rcText;   // the text is centred on one line here
};
// The button at (x, y) with that text and state; "->" is the arrow button.
CSkinButtonLayout SkinButtonLayout(int32_t x, int32_t y, std::string_view strText,
                                   uint32_t nState, const CSkinButtonMetrics& m,
                                   ISkinTextMeasurer& measurer);
struct CSkinSize {
    int32_t cx = 0, cy = 0;
    bool operator==(const CSkinSize&) const = default;
};
CSkinSize CalcButtonSize(std::string_view strText, const CSkinButtonMetrics& m,
                         ISkinTextMeasurer& measurer);

// A one-pixel frame as four solid fills; the first two in colour 1, the last two in colour 2.
std::vector<CRectL> FrameRectFills(int32_t x, int32_t y, int32_t w, int32_t h);

// Who asks for control colours, as the platform's colour messages tell it.
enum class ECtlKind { Edit, ListBox, Static, Button, Dialog, ScrollBar };
enum class ECtlBrush { Edit, Background, Null };
struct CCtlColour {
    bool bTransparent = false;
    EStyleColor nBack = SC_DIALOGBK;
    EStyleColor nText = SC_DIALOGTEXT;
    bool bDialogFont = false;
    ECtlBrush nBrush = ECtlBrush::Background;
    bool operator==(const CCtlColour&) const = default;
};
// A read-only edit field asks as a static area with the class "Edit"; a track bar with the class
// "msctls_trackbar32". bChildWindow takes the skinned child window's rules.
CCtlColour ClassifyCtlColour(ECtlKind kind, std::string_view strClass, bool bReadOnly,
                             bool bTileDialogs, bool bChildWindow = false);

// A key message before a skinned window sees it.
struct CSkinKeyMsg {
    bool bSysKeyDown = false;   // a key pressed with Alt
    bool bKeyDown = false;
    uint32_t nKey = 0;          // virtual-key code
    uint32_t nKeyData = 0;
};
inline constexpr uint32_t kVkF1 = 0x70;
inline constexpr uint32_t kVkF12 = 0x7B;
// True when the message is consumed (the view used an Alt shortcut); F1–F12 go to the view and
// still on. Uses the view hooks of the shell.
bool RouteSkinKey(const CSkinKeyMsg& msg, bool bAltShortcuts);
// The "AltShortcuts" setting of "Settings" is "1".
bool AltShortcutsOn();

// One child of a skinned child window: its id and window rectangle in the parent's client
// coordinates (the offsets between window rectangles are the same as on screen).
struct CSkinChild {
    int32_t nId = 0;
    CRectL rc;
};
// Centres the children around control 1116 in a window of cx × cy; the children move in their
// window order (their rectangles updated) and the reference is read anew for each, so a child
// after the reference keeps its place once the reference has moved. Returns the moves; none
// when there is no control 1116 or a scroll bar is shown.
struct CSkinMove {
    size_t nIndex = 0;
    CPointL pt;
    bool operator==(const CSkinMove&) const = default;
};
std::vector<CSkinMove> CentreChildren(std::vector<CSkinChild>& children, int32_t cx, int32_t cy,
                                      bool bScrollBarShown);
inline constexpr int32_t kCentreReferenceId = 1116;
