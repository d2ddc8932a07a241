/*
 * Computes the geometry and mouse rules of a skinned window's caption, borders and buttons, and
 * leaves painting and window operations to the caller. Style sizes are turned into metrics for one
 * window's flags, and those metrics feed the hit-test, the client rectangle, the button rules and
 * the piece lists. The metrics hold a copy of the sizes, so they must be built again after the
 * style or the flags change. Hit-testing works in screen coordinates, while the layouts count from
 * the window's own top left corner.
 */
#include "ui/toolkit/skin/SkinNc.h"

#include "ui/toolkit/style/UIStyle.h"

namespace {

// Counts bytes and limits only the window text; a stored caption is returned whole.
constexpr int32_t kMaxWindowText = 1023;

}  // namespace

// Both caption pictures must be missing. A style with just one of them still counts as skinned and
// is measured from its pictures.
bool PlainNcLook() { return !StylePicture(45).m_pDIB && !StylePicture(46).m_pDIB; }

CNcPictureSizes NcPictureSizesFromStyle() {
    const bool bPlain = PlainNcLook();
    // The plain caption width of 240 equals the 96 + 48 + 96 that CaptionLayout cuts from a full
    // caption. Picture 49 gets 0 in both directions here.
    auto w = [bPlain](int32_t n) {
        if (!bPlain) return StylePicture(n).m_nWidth;
        return n == 37 ? kPlainBorder : n == 45 ? 240 : n >= 50 ? kPlainButton : 0;
    };
    auto h = [bPlain](int32_t n) {
        if (!bPlain) return StylePicture(n).m_nHeight;
        return n == 37 ? kPlainBorder : n == 45 || n == 46 ? kPlainCaptionHeight
                                        : n >= 50 && n != 55 ? kPlainButton : 0;
    };
    CNcPictureSizes s;
    s.cx45 = w(45); s.cy45 = h(45);
    s.cy46 = h(46);
    s.cx37 = w(37); s.cy37 = h(37);
    s.cx49 = w(49); s.cy49 = h(49);
    s.cx50 = w(50); s.cy50 = h(50);
    s.cx51 = w(51); s.cy51 = h(51);
    s.cx53 = w(53); s.cy53 = h(53);
    s.cy55 = h(55);
    s.nButTop = StyleMetric(SM_NCBUTTOP);
    s.nMinOff = StyleMetric(SM_NCMINOFF);
    s.nMaxOff = StyleMetric(SM_NCMAXOFF);
    s.nClsOff = StyleMetric(SM_NCCLSOFF);
    s.nCaptionLeftMargin = StyleMetric(SM_CAPTIONLEFTMARGIN);
    s.nMiniCaptionLeftMargin = StyleMetric(SM_MINICAPTIONLEFTMARGIN);
    s.nCaptionTopMargin = StyleMetric(SM_CAPTIONTOPMARGIN);
    s.nMiniCaptionTopMargin = StyleMetric(SM_MINICAPTIONTOPMARGIN);
    s.nMenuTopMargin = StyleMetric(SM_MENUTOPMARGIN);
    return s;
}

CNcMetrics NcMetrics(uint32_t nFlags, const CNcPictureSizes& sizes) {
    CNcMetrics m;
    m.nFlags = nFlags;
    m.sizes = sizes;
    bool bMini = (nFlags & kNcMiniCaption) != 0;
    m.nCaptionPicture = bMini ? 46 : 45;
    m.C = bMini ? sizes.cy46 : sizes.cy45;
    m.B = sizes.cx37;
    m.S = sizes.cy37;
    m.L = bMini ? 30 : 96;
    // The narrow right piece applies only when a mini caption has no minimise and maximise
    // buttons; otherwise 96 columns are kept for them.
    m.Rp = bMini && (nFlags & kNcNoMinMax) ? 35 : 96;
    m.nHalfCaption45 = sizes.cy45 / 2;
    return m;
}

// Right and bottom are exclusive, so touching rectangles never both claim a point and an empty
// rectangle, such as a button of zero size, contains none.
bool PtInRectL(const CRectL& rc, CPointL pt) {
    return pt.x >= rc.nLeft && pt.x < rc.nRight && pt.y >= rc.nTop && pt.y < rc.nBottom;
}

// The offsets run leftwards from the window's right edge to each button's left edge. With nRight
// 500, nClsOff 29 and a width of 18, close spans 471 to 489. A positive nButTop lifts the buttons
// above the window's top, except close on a mini caption.
CNcButtonRects NcButtonRects(const CNcMetrics& m, const CRectL& rc) {
    const CNcPictureSizes& s = m.sizes;
    int32_t yTop = rc.nTop - s.nButTop;
    int32_t yClose = (m.nFlags & kNcMiniCaption) ? rc.nTop : yTop;
    return {SkinRect(rc.nRight - s.nMinOff, yTop, s.cx50, s.cy50),
            SkinRect(rc.nRight - s.nMaxOff, yTop, s.cx51, s.cy51),
            SkinRect(rc.nRight - s.nClsOff, yClose, s.cx53, s.cy53)};
}

int32_t SkinNcHitTest(CPointL pt, const CRectL& rc, const NcSkinState& state, bool bMinimised,
                      const CNcMetrics& m) {
    uint32_t nFlags = state.m_nFlags;
    CNcButtonRects buttons = NcButtonRects(m, rc);
    // Buttons are tested before the edges, so they win where they overlap a resize corner. Without
    // minimise and maximise their area falls through to the tests below.
    if (!(nFlags & kNcNoMinMax)) {
        if (PtInRectL(buttons.rcMin, pt)) return kHitMinButton;
        if (PtInRectL(buttons.rcMax, pt)) return kHitMaxButton;
    }
    if (PtInRectL(buttons.rcClose, pt)) return kHitClose;
    if (bMinimised) return kHitCaption;
    bool bInCaption = pt.y < rc.nTop + m.C;
    bool bInBottom = rc.nBottom - m.S < pt.y;
    bool bLeft = pt.x < rc.nLeft + m.B;
    bool bRight = rc.nRight - m.B < pt.x;
    // A fixed-size window reports its borders as caption, which NcDragFor turns into a move
    // instead of a resize.
    bool bFixed = (nFlags & kNcFixedSize) != 0;
    if (bInCaption) {
        if (bLeft) return bFixed ? kHitCaption : kHitTopLeft;
        if (bRight) return bFixed ? kHitCaption : kHitTopRight;
        if ((nFlags & kNcOwnerMenu) && state.m_pOwner && pt.y < rc.nTop + m.nHalfCaption45 &&
            state.m_pOwner->TitleAt(pt))
            return kHitMenu;
        return kHitCaption;
    }
    if (!bInBottom) {
        if (bLeft) return bFixed ? kHitCaption : kHitLeft;
        if (bRight) return bFixed ? kHitCaption : kHitRight;
        return kHitClient;
    }
    if (bFixed) return kHitCaption;
    if (bLeft) return kHitBottomLeft;
    if (bRight) return kHitBottomRight;
    return kHitBottom;
}

// With the plain full caption (C 24, B 3, S 3), a window of 100,100,500,400 gets the client area
// 103,124,497,397.
CRectL SkinNcCalcSize(const CRectL& rc, const CNcMetrics& m) {
    return {rc.nLeft + m.B, rc.nTop + m.C, rc.nRight - m.B, rc.nBottom - m.S};
}

ENcAction SkinNcLButtonDown(CPointL pt, const CRectL& rc, const NcSkinState& state,
                            bool bMinimised, const CNcMetrics& m) {
    CNcButtonRects buttons = NcButtonRects(m, rc);
    // Close comes before the minimised test, so pressing it on a minimised window does not restore
    // the window first. The press is swallowed because the button acts on release, in
    // SkinNcLButtonUp.
    if (PtInRectL(buttons.rcClose, pt)) return ENcAction::None;
    if (bMinimised) return ENcAction::Restore;
    if (!(state.m_nFlags & kNcNoMinMax) &&
        (PtInRectL(buttons.rcMin, pt) || PtInRectL(buttons.rcMax, pt)))
        return ENcAction::None;
    return ENcAction::Default;
}

ENcAction SkinNcLButtonUp(CPointL pt, const CRectL& rc, const NcSkinState& state,
                          bool bMaximised, const CNcMetrics& m) {
    CNcButtonRects buttons = NcButtonRects(m, rc);
    if (!(state.m_nFlags & kNcNoMinMax)) {
        if (PtInRectL(buttons.rcMin, pt)) return ENcAction::PostMinimise;
        if (PtInRectL(buttons.rcMax, pt))
            return bMaximised ? ENcAction::PostRestore : ENcAction::PostMaximise;
    }
    if (PtInRectL(buttons.rcClose, pt)) return ENcAction::PostClose;
    return ENcAction::Default;
}

// Swallowing the caption's double click keeps the platform's own response to it from running. This
// includes the borders of a fixed-size window, which hit-test as caption.
ENcAction SkinNcLButtonDblClk(int32_t nHit) {
    return nHit == kHitCaption ? ENcAction::None : ENcAction::Default;
}

void SkinNcOwnerPress(const NcSkinState& state, CPointL pt) {
    if (state.m_pOwner) state.m_pOwner->MenuPress(pt);
}

void SkinNcMouseMove(const NcSkinState& state, CPointL pt) {
    if (state.m_pOwner) state.m_pOwner->MenuHover(pt);
}

ENcAction SkinNcRButton(int32_t /*nHit*/) {
    // A left-button release is the default handling's answer, and it starts no drag.
    return ENcAction::None;
}

bool SkinNcActivateState(const NcSkinState& state, bool bActive) {
    if (!state.m_pOwner) return bActive;
    if (state.m_pOwner->IsDisabled()) return false;
    if (state.m_pOwner->StaysActive()) return true;
    return bActive;
}

// Compares with the stored caption only, not with the window text. Storing an empty text makes
// CaptionText fall back to the window text.
bool SkinSetText(NcSkinState& state, std::string_view strText) {
    if (strText == state.m_strCaption) return false;
    state.m_strCaption = std::string(strText);
    return true;
}

ENcDrag NcDragFor(int32_t nHit) {
    switch (nHit) {
    case kHitCaption: return ENcDrag::Move;
    case kHitLeft: return ENcDrag::Left;
    case kHitRight: return ENcDrag::Right;
    case kHitTopLeft: return ENcDrag::TopLeft;
    case kHitTopRight: return ENcDrag::TopRight;
    case kHitBottom: return ENcDrag::Bottom;
    case kHitBottomLeft: return ENcDrag::BottomLeft;
    case kHitBottomRight: return ENcDrag::BottomRight;
    default: return ENcDrag::None;
    }
}

CCaptionLayout CaptionLayout(int32_t W, const CNcMetrics& m, bool bHasOwner) {
    CCaptionLayout out;
    const int32_t C = m.C, L = m.L, M = m.nMiddle, Rp = m.Rp, nPic = m.nCaptionPicture;
    // Middle tiles may run past the right piece and even past W, so the end pieces come later in
    // the list and must be painted in that order. For W 400, L 96 and M 48 the last tile starts at
    // 384 and ends at 432, while the right piece covers 304 to 400. M must be positive or the loop
    // never ends.
    for (int32_t x = L; x < W; x += M)
        out.pieces.push_back({nPic, SkinRect(L, 0, M, C), SkinRect(x, 0, M, C)});
    out.pieces.push_back({nPic, SkinRect(0, 0, L, C), SkinRect(0, 0, L, C)});
    bool bMini = (m.nFlags & kNcMiniCaption) != 0;
    // A mini caption with minimise and maximise takes its right end from picture 49, stretched to
    // Rp by C, instead of from the caption strip.
    if (bMini && !(m.nFlags & kNcNoMinMax))
        out.pieces.push_back(
            {49, SkinRect(0, 0, m.sizes.cx49, m.sizes.cy49), SkinRect(W - Rp, 0, Rp, C)});
    else
        out.pieces.push_back({nPic, SkinRect(L + M, 0, Rp, C), SkinRect(W - Rp, 0, Rp, C)});
    int32_t nMargin = bMini ? m.sizes.nMiniCaptionLeftMargin : m.sizes.nCaptionLeftMargin;
    int32_t nTop = bMini ? m.sizes.nMiniCaptionTopMargin : m.sizes.nCaptionTopMargin;
    out.rcText = {L + nMargin + 2, nTop, W - Rp, C};
    if ((m.nFlags & kNcOwnerMenu) && bHasOwner) {
        CRectL rcMenu = out.rcText;
        rcMenu.nTop = C / 2 + m.sizes.nMenuTopMargin;
        out.rcMenuBar = rcMenu;
    }
    return out;
}

std::vector<CSkinPiece> BorderLayout(int32_t W, int32_t H, const CNcMetrics& m,
                                     std::optional<int32_t> ySplitter) {
    const int32_t B = m.PaintB(), S = m.PaintS(), C = m.C;
    const CRectL rcSrc{0, 0, B, S};
    std::vector<CSkinPiece> out;
    // PaintS is at least 1, so the loop advances even when the style gives no border size. The
    // last segment can reach into the corner: with C 24, S 3 and H 100 it covers 96 to 99, and the
    // corner pieces added later cover it from 97.
    for (int32_t y = C; y < H - S; y += S) {
        out.push_back({38, rcSrc, SkinRect(0, y, B, S)});
        out.push_back({42, rcSrc, SkinRect(W - B, y, B, S)});
    }
    out.push_back({37, rcSrc, SkinRect(0, C, B, S)});
    out.push_back({43, rcSrc, SkinRect(W - B, C, B, S)});
    out.push_back({39, rcSrc, SkinRect(0, H - S, B, S)});
    out.push_back({41, rcSrc, SkinRect(W - B, H - S, B, S)});
    // Positions from -1 upwards get junction pieces; -2 and below are skipped.
    if (ySplitter && *ySplitter + 2 > 0) {
        out.push_back({55, rcSrc, SkinRect(0, *ySplitter, B, m.sizes.cy55)});
        out.push_back({57, rcSrc, SkinRect(W - B, *ySplitter, B, m.sizes.cy55)});
    }
    return out;
}

std::vector<CSkinPiece> BottomEdgeLayout(int32_t W, int32_t H, const CNcMetrics& m) {
    const int32_t B = m.PaintB(), S = m.PaintS();
    const CRectL rcSrc{0, 0, B, S};
    std::vector<CSkinPiece> out;
    // Starts after the left corner, which only BorderLayout supplies.
    for (int32_t x = B; x < W - B; x += B) out.push_back({40, rcSrc, SkinRect(x, H - S, B, S)});
    // The last tile can overlap the right corner, so that corner is listed again after the tiles,
    // although BorderLayout already has it.
    out.push_back({41, rcSrc, SkinRect(W - B, H - S, B, S)});
    return out;
}

std::string CaptionText(const NcSkinState& state, std::string_view strWindowText) {
    if (!state.m_strCaption.empty()) return state.m_strCaption;
    return std::string(strWindowText.substr(0, kMaxWindowText));
}
