/*
 * Works out geometry, colours and key routing for skinned controls as plain values, leaving
 * drawing and moving to the caller. The button functions take style metrics and a text measurer as
 * arguments, so they depend on no window. Layout and size share ButtonTextWidth, which keeps the
 * two in agreement. Key routing is the part that acts directly, through the shell port.
 */
#include "ui/toolkit/skin/SkinControls.h"

#include "base/settings/Registry.h"
#include "base/ports/ShellPort.h"

namespace {

constexpr int32_t kMaxButtonText = 255;
constexpr int32_t kCentreMargin = 20;

int32_t ButtonTextWidth(std::string_view strText, const CSkinButtonMetrics& m,
                        ISkinTextMeasurer& measurer) {
    // The minimum applies to the text part alone; the two end pieces are added outside it.
    int32_t nWidth = measurer.TextWidth(SF_BUTTON, strText.substr(0, kMaxButtonText));
    return nWidth < m.nMinWidth ? m.nMinWidth : nWidth;
}

}  // namespace

CSkinButtonMetrics SkinButtonMetricsFromStyle() {
    CSkinButtonMetrics m;
    m.nSubWidth = StyleMetric(SM_BUTSUBWIDTH);
    m.nMinWidth = StyleMetric(SM_MINBUTWIDTH);
    m.nStripHeight = StylePicture(44).m_nHeight;
    m.cx58 = StylePicture(58).m_nWidth;
    m.cy58 = StylePicture(58).m_nHeight;
    m.bTransparent = StyleSwitch(SS_TRANSPDIALOGBUT);
    return m;
}

CSkinButtonLayout SkinButtonLayout(int32_t x, int32_t y, std::string_view strText,
                                   uint32_t nState, const CSkinButtonMetrics& m,
                                   ISkinTextMeasurer& measurer) {
    CSkinButtonLayout out;
    // Pressed wins over disabled, and disabled over hot; with no flag set the result is column 0.
    auto column = [&](int32_t nPressed, int32_t nDisabled, int32_t nHot) {
        if (nState & kButPressed) return nPressed;
        if (nState & kButDisabled) return nDisabled;
        if (nState & kButHot) return nHot;
        return 0;
    };
    if (strText == "->") {
        // The arrow picture holds four frames side by side: normal, hot, pressed, disabled. With a
        // width of 80, the pressed frame starts at 2 * 20 = 40.
        int32_t cxFrame = m.cx58 / 4;
        int32_t nFrame = column(2, 3, 1);
        out.pieces.push_back({58, SkinRect(nFrame * cxFrame, 0, cxFrame, m.cy58),
                              SkinRect(x, y, cxFrame, m.cy58), m.bTransparent});
        return out;
    }
    const int32_t nSub = m.nSubWidth, cy = m.nStripHeight;
    int32_t nWidth = ButtonTextWidth(strText, m, measurer);
    // The strip has three sub-pictures per state: left end, middle, right end. With a sub-width of
    // 24, the pressed group starts at 6 * 24 = 144.
    int32_t xState = column(6, 9, 3) * nSub;
    out.pieces.push_back({44, SkinRect(xState, 0, nSub, cy), SkinRect(x, y, nSub, cy),
                          m.bTransparent});
    // Rounded up so that the tiles leave no gap. Text width 50 and sub-width 24 give 3 tiles, from
    // x + 24 to x + 96; the right end starts at x + 74 and is drawn over the surplus. A sub-width
    // of 0 gives no tiles and avoids a division by zero.
    int32_t nMiddle = nSub > 0 ? (nWidth + nSub - 1) / nSub : 0;
    for (int32_t i = 0; i < nMiddle; ++i)
        out.pieces.push_back({44, SkinRect(xState + nSub, 0, nSub, cy),
                              SkinRect(x + nSub + i * nSub, y, nSub, cy), m.bTransparent});
    out.pieces.push_back({44, SkinRect(xState + 2 * nSub, 0, nSub, cy),
                          SkinRect(x + nWidth + nSub, y, nSub, cy), m.bTransparent});
    out.bHasText = true;
    out.rcText = SkinRect(x, y, nWidth + 2 * nSub, cy);
    return out;
}

CSkinSize CalcButtonSize(std::string_view strText, const CSkinButtonMetrics& m,
                         ISkinTextMeasurer& measurer) {
    // The size is 4 wider than the drawn strip: text width 50 and sub-width 24 give 102, while the
    // pieces cover 98.
    return {ButtonTextWidth(strText, m, measurer) + 2 * m.nSubWidth + 4, m.nStripHeight};
}

std::vector<CRectL> FrameRectFills(int32_t x, int32_t y, int32_t w, int32_t h) {
    // The top and left fills stop one pixel short, so the top right and bottom left corners take
    // colour 2.
    return {SkinRect(x, y, w - 1, 1), SkinRect(x, y, 1, h - 1), SkinRect(x + w - 1, y, 1, h),
            SkinRect(x, y + h - 1, w, 1)};
}

CCtlColour ClassifyCtlColour(ECtlKind kind, std::string_view strClass, bool bReadOnly,
                             bool bTileDialogs, bool bChildWindow) {
    // From here on a read-only edit field follows the rules for statics, whatever class the caller
    // passed.
    if (kind == ECtlKind::Edit && bReadOnly) {
        kind = ECtlKind::Static;
        strClass = "Edit";
    }
    if (kind == ECtlKind::Edit || kind == ECtlKind::ListBox)
        return {false, SC_EDITBK, SC_EDITTEXT, false, ECtlBrush::Edit};
    if (!bChildWindow && kind == ECtlKind::Static &&
        (strClass == "msctls_trackbar32" || strClass == "Edit"))
        return {false, SC_DIALOGBK, SC_DIALOGTEXT, false, ECtlBrush::Background};
    // With tiled dialogs the control is transparent and gets the null brush, so the tiles behind
    // it stay visible.
    return {bTileDialogs, SC_DIALOGBK, SC_DIALOGTEXT, true,
            bTileDialogs ? ECtlBrush::Null : ECtlBrush::Background};
}

bool RouteSkinKey(const CSkinKeyMsg& msg, bool bAltShortcuts) {
    if (!ShellPort()->ViewExists()) return false;
    if (bAltShortcuts && msg.bSysKeyDown && msg.nKey != 0 && msg.nKeyData != 0 &&
        ShellPort()->HandleAltKey(msg.nKey, msg.nKeyData) != 0)
        return true;
    // The code is turned into a number from 1: 0x74 gives 5. The result stays false, so the window
    // gets the key as well.
    if (msg.bKeyDown && msg.nKey >= kVkF1 && msg.nKey <= kVkF12)
        ShellPort()->OnFunctionKey(int32_t(msg.nKey - kVkF1 + 1));
    return false;
}

bool AltShortcutsOn() { return RegGetString("Settings", "AltShortcuts", "0") == "1"; }

std::vector<CSkinMove> CentreChildren(std::vector<CSkinChild>& children, int32_t cx, int32_t cy,
                                      bool bScrollBarShown) {
    std::vector<CSkinMove> moves;
    if (bScrollBarShown) return moves;
    // The size of the list stands for "not found"; if the id occurs twice, the first one counts.
    size_t nRef = children.size();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].nId == kCentreReferenceId) {
            nRef = i;
            break;
        }
    if (nRef == children.size()) return moves;
    const CRectL& rcRef0 = children[nRef].rc;
    int32_t cxRef = rcRef0.nRight - rcRef0.nLeft, cyRef = rcRef0.nBottom - rcRef0.nTop;
    // Centred only if more than 20 pixels remain on both sides, else placed at 20. In a width of
    // 400, a reference 300 wide goes to 50 and one 380 wide to 20.
    int32_t mx = cxRef + 2 * kCentreMargin < cx ? (cx - cxRef) / 2 : kCentreMargin;
    int32_t my = cyRef + 2 * kCentreMargin < cy ? (cy - cyRef) / 2 : kCentreMargin;
    for (size_t i = 0; i < children.size(); ++i) {
        const CRectL rcRef = children[nRef].rc;
        CRectL& rc = children[i].rc;
        // With mx 50 and the reference at 10, a child at 30 listed before it moves to 70. Once the
        // reference is at 50, a later child at 30 gets 50 + 30 - 50 = 30.
        CPointL pt{mx + rc.nLeft - rcRef.nLeft, my + rc.nTop - rcRef.nTop};
        rc = SkinRect(pt.x, pt.y, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
        moves.push_back({i, pt});
    }
    return moves;
}
