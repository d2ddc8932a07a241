/*
 * Sizes, paints and animates the cursor of the 3-D view. A size change leads through OnSize to a
 * new back buffer, a new projection and a full paint; PaintView converts the 16-bit back buffer to
 * the 32-bit m_image, draws the overlays into it and hands it to the window. PaintView also sets
 * m_nViewX and m_nViewY, the image's origin in the window, which the partial paints and the
 * message line read afterwards, so a full paint must follow each change of size or scroll
 * position. Timers take the message line down, and idle calls drive the hover tip and cursor.
 */
#include "app/view/TessarandView.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "app/view/FramePresent.h"
#include "base/image/ImageConv.h"
#include "base/settings/Registry.h"
#include "base/text/FontText.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "scene/Scene.h"
#include "scene/ViewCalls.h"
#include "script/sysfuncs/shell/UISysfuncs.h"

namespace {

CTessarandView* g_pView = nullptr;

// Bit 12 of the space flags: things of the space cannot be moved.
constexpr uint32_t kSpaceThingsLocked = 0x1000;
// The host's right that lets a visitor move things.
constexpr uint32_t kHostRightMoveThings = 0x200;
// Things below this number belong to the room; a visitor may drag only those.
constexpr int32_t kFirstOwnThing = 100;

// Right and bottom are exclusive, so rectangles that only touch do not intersect: one ending at 10
// and one starting at 10 give false.
bool Intersects(const CViewRect& a, const CViewRect& b) {
    return a.nLeft < b.nRight && b.nLeft < a.nRight && a.nTop < b.nBottom && b.nTop < a.nBottom;
}

std::shared_ptr<CGdiObject> FontFromText(const std::string& strText) {
    const CLogFont font = ParseFontText(strText, platform::DisplayDpiY());
    platform::CFontRequest request;
    request.strFace = font.m_strFace;
    request.nHeight = font.m_nHeight;
    request.nWeight = font.m_nWeight;
    request.bItalic = font.m_bItalic;
    request.bUnderline = font.m_bUnderline;
    return CreateTexFont(request);
}

// The mask keeps the index within 0 to 255, so 256 reads entry 0 and not past the table. The
// triple's last element lands in the low byte: {0x11, 0x22, 0x33} gives 0x112233.
uint32_t PaletteColour(int32_t nIndex) {
    const CPaletteTriple& c = ProgramPalette[size_t(nIndex) & 0xFF];
    return uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16;
}

}  // namespace

// Fills lines greedily: a word joins the current line while the joined text still fits, else the
// line is flushed and the word starts the next one. The loop also runs at i equal to the size, so
// an empty text makes one pass and comes back as one empty line.
std::string WrapText(const CGdiObject* pFont, const std::string& strText, int32_t nWidth) {
    std::string strOut, strLine;
    size_t i = 0;
    auto flush = [&] {
        if (!strOut.empty()) strOut += '\n';
        strOut += strLine;
        strLine.clear();
    };
    while (i <= strText.size()) {
        size_t nEnd = strText.find_first_of(" \n", i);
        if (nEnd == std::string::npos) nEnd = strText.size();
        const std::string strWord = strText.substr(i, nEnd - i);
        const std::string strTry = strLine.empty() ? strWord : strLine + " " + strWord;
        // The width is tested only when the line already holds a word. A word too wide by itself
        // is therefore accepted on an empty line, and no blank line is put out before it.
        if (!strLine.empty() && TexTextExtent(pFont, strTry).nWidth > nWidth) {
            flush();
            strLine = strWord;
        } else {
            strLine = strTry;
        }
        if (nEnd < strText.size() && strText[nEnd] == '\n') flush();
        i = nEnd + 1;
    }
    if (!strLine.empty() || strOut.empty()) flush();
    return strOut;
}

// The header is 14 bytes of file header, 40 of info header and 12 of colour masks, which is why
// the masks start at 54 and the pixels at 66. The height is stored positive, which in a bitmap
// means rows from bottom to top, and the pixel bytes are written in the order given.
bool WriteFrameBitmap(const std::string& strPath, const uint8_t* pBits, int32_t nWidth,
                      int32_t nHeight) {
    const uint32_t nBytes = uint32_t(FrameByteSize(nWidth, nHeight));
    uint8_t header[66] = {};
    dib::Put16(header + 0, kDIBFileType);
    dib::Put32(header + 2, nBytes + 66);
    dib::Put32(header + 10, 66);
    dib::Put32(header + 14, kDIBHeaderSize);
    dib::Put32(header + 18, uint32_t(nWidth));
    dib::Put32(header + 22, uint32_t(nHeight));
    dib::Put16(header + 26, 1);
    dib::Put16(header + 28, 16);
    dib::Put32(header + 30, BI_BITFIELDS);
    dib::Put32(header + 54, 0xF800);
    dib::Put32(header + 58, 0x07E0);
    dib::Put32(header + 62, 0x001F);
    platform::File file;
    if (!file.Open(platform::HostPath(strPath).string(),
                   platform::File::modeCreate | platform::File::modeWrite))
        return false;
    try {
        file.Write(header, sizeof(header));
        file.Write(pBits, nBytes);
        file.Close();
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

// Normal leaves the switch for the return below, so a value outside the enumeration gets the
// normal cursor too.
uint32_t ViewCursorId(EViewCursor cursor) {
    switch (cursor) {
        case EViewCursor::Grab:
            return 611;
        case EViewCursor::NotAllowed:
            return 612;
        case EViewCursor::DropHere:
            return 613;
        case EViewCursor::GameMode:
            return 614;
        case EViewCursor::Stage:
            return 615;
        case EViewCursor::Normal:
            break;
    }
    return 610;
}

CTessarandView::CTessarandView(IViewWindow& window, IViewServices& services)
    : m_window(window), m_services(services) {
    g_pView = this;
    m_bShowNames = RegGetString("Settings", "ShowNames", "0") == "1";
    m_pMessageFont = FontFromText(RegGetString("Fonts", "MessageFont", "Arial,*12,B"));
    m_pNamesFont = FontFromText(RegGetString("Fonts", "NamesFont", "Arial,12"));
    m_tick.ReadSettings();
    LoadSelfActionAccel();
}

CTessarandView::~CTessarandView() {
    // If another view was constructed in the meantime, the pointer is already that one's and must
    // survive this destructor.
    if (g_pView == this) g_pView = nullptr;
}

CTessarandView* CTessarandView::Get() { return g_pView; }

// ---- size and projection ----

void CTessarandView::OnSize(int32_t cx, int32_t cy) {
    // A plug-in that accepts the size ends the work here. Otherwise free mode fits the frame to
    // the window, while fixed mode leaves the back buffer alone and only adjusts the scroll bars.
    try {
        if (m_services.PluginSetSize(cx, cy)) return;
        // The message's rectangle was laid out for the old client area, so the message is taken
        // down before the new one is stored.
        SetViewMessage(nullptr, kMessageColourSystem);
        CViewFrame& frame = ViewFrame();
        frame.client = m_window.ClientRect();
        if (m_bFixed) {
            // Changing a scroll bar can alter the client area and bring a nested size event. The
            // flag ends that inner call, and the catch block clears it so that an exception does
            // not block the later ones.
            if (m_bInSFSS) return;
            m_bInSFSS = true;
            SFSS(cx, cy);
            m_bInSFSS = false;
        } else {
            // An empty client area, as of a minimised window, keeps the old buffer and projection.
            if (cx <= 0 || cy <= 0) return;
            const CFrameSize size = FrameSizeFor(cx, cy);
            if (size.nWidth != frame.nWidth || size.nHeight != frame.nHeight || !frame.hBack) {
                CreateBackBuffer(size.nWidth, size.nHeight);
                // ConvertRect recognises a stale image by its byte count alone, and 640 × 480 has
                // the same count as 480 × 640. Emptying the bits makes it convert the whole frame
                // again.
                m_imageBits.clear();
                UpdateProjection(size.dAspect);
                m_services.FrameResized(size.dAspect);
            }
        }
        // The window's picture is new at its new size, and the frame moves in it: the frame
        // again, with its margins, even when the frame itself kept its size.
        if (!m_bNoPaint) PaintView(false);
    } catch (...) {
        m_bInSFSS = false;
        char szLine[48];
        std::snprintf(szLine, sizeof(szLine), "C RV::OS %d %d\n", cx, cy);
        m_services.Trace(szLine);
    }
}

// A plug-in that takes the projection gets its field of view and aspect back, with near and far
// left as they are. Otherwise the frustum comes from the frame size, the factor and the scene's
// near and far (elements 4 and 5), and goes to the rasteriser without touching the scene's record.
void CTessarandView::UpdateProjection(double dFactor) {
    if (m_services.PluginSetProjection(FLT_MAX, FLT_MAX, m_afPluginProjection[2],
                                       m_afPluginProjection[3]))
        return;
    CViewFrame& frame = ViewFrame();
    const std::array<double, 6> scene = m_services.SceneFrustum();
    frame.adFrustum = ProjectionForFrame(frame.nWidth, frame.nHeight, dFactor, scene[4], scene[5]);
    m_services.ApplyFrustum(frame.adFrustum);
}

void CTessarandView::SetProjectionFrustum(const std::array<double, 6>& frustum, bool bScale) {
    if (m_services.PluginRenders()) return;
    // The scene keeps the camera's own values, so that giving them again never scales twice.
    m_services.SetSceneFrustum(frustum);
    CViewFrame& frame = ViewFrame();
    if (!bScale || frame.nWidth <= 0 || frame.nHeight <= 0) return;
    // The camera's values are meant for a 640 × 480 frame. At 1280 × 960 both scales are 0.5, so a
    // left edge of -1 becomes -0.5; near and far are not scaled.
    frame.dScaleX = 640.0 / frame.nWidth;
    frame.dScaleY = 480.0 / frame.nHeight;
    std::array<double, 6> f = frustum;
    f[0] *= frame.dScaleX;
    f[1] *= frame.dScaleX;
    f[2] *= frame.dScaleY;
    f[3] *= frame.dScaleY;
    frame.adFrustum = f;
    m_services.ApplyFrustum(f);
}

// Returns the mode that was on before, or false when a plug-in renders, since fixed mode is then
// switched off and not available.
bool CTessarandView::SetFixedMode(bool bOn, bool bSave) {
    const bool bPrevious = m_bFixed;
    if (m_services.PluginRenders()) {
        m_bFixed = false;
        m_window.RedrawNow();
        return false;
    }
    if (bSave) RegPutString("Selections", "FixedMode", bOn ? "1" : "0");
    if (bOn) {
        // A negative width means that no size has been chosen yet: the stored one is taken, else a
        // default from the screen's width. Only the width is passed on, as SetFixedSize works out
        // the height itself.
        if (m_nFixedWidth < 0) {
            const std::string strWidth = RegGetString("Selections", "FixedWidth", "");
            if (!strWidth.empty()) {
                m_nFixedWidth = std::atoi(strWidth.c_str());
                m_nFixedHeight = std::atoi(RegGetString("Selections", "FixedHeight", "").c_str());
            } else {
                const CFrameSize size = DefaultFixedSize(m_nScreenWidth);
                m_nFixedWidth = size.nWidth;
                m_nFixedHeight = size.nHeight;
            }
        }
        SetFixedSize(m_nFixedWidth);
        return bPrevious;
    }
    // Cleared before OnSize, so that the call takes the free path and fits the frame to the client
    // area again.
    m_bFixed = false;
    m_hScroll = m_vScroll = {};
    m_window.SetScrollBar(true, m_hScroll);
    m_window.SetScrollBar(false, m_vScroll);
    const CViewRect client = m_window.ClientRect();
    OnSize(client.nRight - client.nLeft, client.nBottom - client.nTop);
    return bPrevious;
}

bool CTessarandView::SetFixedSize(int32_t nWidth) {
    const int32_t nHeight = FixedSizeHeight(nWidth);
    if (nHeight == 0) {
        RegPutString("Selections", "FixedMode", "0");
        // The setting has just been stored as off, so the mode is left without saving it a second
        // time.
        if (m_bFixed) SetFixedMode(false, false);
        return false;
    }
    RegPutString("Selections", "FixedMode", "1");
    RegPutString("Selections", "FixedWidth", std::to_string(nWidth));
    RegPutString("Selections", "FixedHeight", std::to_string(nHeight));
    m_nFixedWidth = nWidth;
    m_nFixedHeight = nHeight;
    // Two passes, in this order. With m_bFixed off, the first takes the free path and builds the
    // back buffer for the fixed size; nothing is painted, as that size is not the window's. With
    // m_bFixed on, the second leaves the buffer alone, sets the scroll bars for the real client
    // area and paints. Setting the flag first would keep the old buffer.
    m_bFixed = false;
    m_bNoPaint = true;
    OnSize(nWidth, nHeight);
    m_bNoPaint = false;
    m_bFixed = true;
    const CViewRect client = m_window.ClientRect();
    OnSize(client.nRight - client.nLeft, client.nBottom - client.nTop);
    m_window.RedrawNow();
    return true;
}

void CTessarandView::SFSS(int32_t cx, int32_t cy) {
    try {
        // The old position is handed in, so a resize starts from the place the user had scrolled
        // to.
        m_hScroll = ScrollAxisFor(m_nFixedWidth, cx, m_hScroll.nPos);
        m_vScroll = ScrollAxisFor(m_nFixedHeight, cy, m_vScroll.nPos);
        m_window.SetScrollBar(true, m_hScroll);
        m_window.SetScrollBar(false, m_vScroll);
    } catch (...) {
        m_services.Trace("C RV::SFSS\n");
    }
}

void CTessarandView::OnScroll(bool bHorizontal, EScrollCode code) {
    try {
        CScrollAxis& axis = bHorizontal ? m_hScroll : m_vScroll;
        axis.nPos = ScrollPosition(axis, code);
        m_window.SetScrollBar(bHorizontal, axis);
        m_window.RedrawNow();
    } catch (...) {
        m_services.Trace("C RV::SFSS\n");
    }
}

// ---- timers and idle work ----

void CTessarandView::OnTimer(int64_t nId) {
    if (m_services.FailedEntry()) return;
    switch (nId) {
        case kMasterTickTimer:
            m_tick.Tick(m_services, m_nTickInterval);
            break;
        case kMessageTimer:
            // The message stays up and its timer is left running.
            if (m_services.FavouritesActive()) return;
            m_services.StopMessageTimer();
            // Cleared first, so that SetViewMessage skips repainting the old rectangle and goes
            // straight to the full redraw.
            m_bMessageShown = false;
            SetViewMessage(nullptr, kMessageColourSystem);
            m_services.DeleteAllBalloons();
            break;
        default:
            break;
    }
}

void CTessarandView::OnIdle() {
    try {
        if (m_services.RefreshIPWanted()) m_services.ForgetLocalAddress();
        UpdateHover();
    } catch (...) {
        m_services.Trace("C OnIdle\n");
    }
}

void CTessarandView::SetCursor(EViewCursor cursor) {
    m_window.SetCursor(m_services.GameMode() ? EViewCursor::GameMode : cursor);
}

bool CTessarandView::SetStageCursor(bool bStageMode) {
    if (!bStageMode) return false;
    SetCursor(EViewCursor::Stage);
    return true;
}

void CTessarandView::CloseTip() {
    m_window.CloseTip();
    m_bTipShown = false;
    // Zero means that no wait is running; UpdateHover then starts a new one at its next candidate.
    m_nHoverStart = 0;
}

void CTessarandView::ResetHover() {
    m_hover.reset();
    CloseTip();
    if (!m_services.SceneSetsCursor() && m_window.HasFocus()) SetCursor(EViewCursor::Normal);
}

// The cursor over a resting item, not dragging: the grab cursor for a movable thing.
EViewCursor CTessarandView::RestCursor(const CHoverItem& item) {
    // Only a thing that is not fixed can be grabbed. At home the space flags must lack the lock
    // bit. On a visit the host's rights word is tested for both bits: 0x200 gives the grab cursor,
    // while 0 and 0x1200 give the normal one.
    if (item.nKind != EPickKind::Group || item.bFixed) return EViewCursor::Normal;
    const bool bVisiting = m_services.Visiting();
    const uint32_t nFlags = bVisiting ? m_services.HostRights() : m_services.CurrentSpaceFlags();
    if (nFlags & kSpaceThingsLocked) return EViewCursor::Normal;
    if (bVisiting && !(m_services.HostRights() & kHostRightMoveThings)) return EViewCursor::Normal;
    return EViewCursor::Grab;
}

// Moves through three states: no candidate, waiting (m_nHoverStart set, m_hover empty) and
// hovering (m_hover set). The tip is shown once, on the step from waiting to hovering; later calls
// only keep the cursor up to date.
void CTessarandView::UpdateHover() {
    if (m_pDragged && m_services.Visiting() && m_nDraggedNumber >= kFirstOwnThing) {
        SetCursor(EViewCursor::NotAllowed);
        return;
    }
    const std::optional<CUIPoint> at = m_window.CursorInWindow();
    if (!at) {
        CloseTip();
        return;
    }
    std::optional<CHoverItem> item;
    if (m_services.RoomShown()) item = m_services.ItemUnderCursor(at->x, at->y, m_pDragged);
    const bool bCandidate =
        item && (item->nKind == EPickKind::Actor || item->nKind == EPickKind::Group ||
                 item->nKind == EPickKind::WallFeature);
    if (!bCandidate) {
        ResetHover();
        return;
    }
    // The reset empties m_hover and the start time, so the block below begins the wait for the new
    // item in this same call.
    if (m_hover && m_hover->pItem != item->pItem) {
        ResetHover();
    }
    if (!m_hover) {
        const uint32_t nNow = m_services.Now();
        if (m_nHoverStart == 0) {
            m_nHoverStart = nNow;
            return;
        }
        // The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x200 is
        // 768 ms, which is past the 750.
        if (nNow - m_nHoverStart <= kHoverDelayMs) return;
        m_hover = item;
        CloseTip();
        m_nHoverStart = nNow;
        SetCursor(RestCursor(*item));
        if (!item->strTip.empty()) {
            m_window.ShowTip(item->strTip, at->x, at->y);
            m_bTipShown = true;
        }
        return;
    }
    if (!m_pDragged) {
        SetCursor(RestCursor(*item));
        return;
    }
    if (item->nKind == EPickKind::Group) {
        // Over the dragged thing itself or a grouped one the cursor is left as it was.
        if (item->pItem != m_pDragged && !item->bGrouped) SetCursor(EViewCursor::DropHere);
        return;
    }
    SetCursor(EViewCursor::Normal);
}

// ---- painting ----

void CTessarandView::ConvertRect(int32_t l, int32_t t, int32_t r, int32_t b) {
    const CViewFrame& frame = ViewFrame();
    const size_t nStride = size_t(frame.nWidth) * 4;
    // A new or resized image holds no valid pixels, so the requested rectangle is widened to the
    // whole frame.
    if (m_imageBits.size() != nStride * size_t(frame.nHeight)) {
        m_imageBits.assign(nStride * size_t(frame.nHeight), 0);
        l = 0, t = 0, r = frame.nWidth, b = frame.nHeight;
    }
    // Set on each call, because assign may have moved the bits and the frame size may have
    // changed.
    m_image = {m_imageBits.data(), int32_t(nStride), frame.nWidth, frame.nHeight, 32, false};
    l = std::max(l, 0), t = std::max(t, 0);
    r = std::min(r, frame.nWidth), b = std::min(b, frame.nHeight);
    if (l >= r || t >= b || !frame.hBack) return;
    PresentFrameRect(DIBBits(frame.hBack.Lock()), int32_t(DIBRowBytes(frame.nWidth, 16)),
                     frame.nHeight, m_imageBits.data(), int32_t(nStride), l, t, r, b);
}

void CTessarandView::PaintView(bool bFromPaint) {
    if (!m_services.ScreenOn() || m_services.PluginRenders()) return;
    CViewFrame& frame = ViewFrame();
    if (!frame.hBack) return;
    if (!m_services.UserActive()) {
        if (bFromPaint) m_window.FillRect({0, 0, frame.nWidth, frame.nHeight}, 0);
        return;
    }
    // The conversion overwrites the overlays of the last paint, so it must come before the
    // message, names and read-out are drawn, and Present after them.
    ConvertRect(0, 0, frame.nWidth, frame.nHeight);
    if (!m_services.RoomShown()) {
        if (std::optional<CViewRect> scope = m_window.ScopeRect()) {
            const int32_t w = scope->nRight - scope->nLeft;
            // The scope shows the frame at 4:3: a width of 200 gives a height of 150.
            m_window.PresentScope(m_image, w, int32_t(w * 0.75), scope->nLeft, scope->nTop);
        }
    } else {
        const CViewRect client = m_window.ClientRect();
        const int32_t cw = client.nRight - client.nLeft, ch = client.nBottom - client.nTop;
        int32_t xSrc = 0, ySrc = 0;
        // Centres a frame that fits and crops one that does not. For a frame of 800, a client of
        // 1000 gives offset 100 and source 0; a client of 600 gives offset 0 and source 100, or
        // the scroll position in fixed mode.
        auto axis = [&](int32_t nClient, int32_t nFrame, int32_t nScroll, int32_t& nOffset,
                        int32_t& nSrc) {
            if (nClient >= nFrame) {
                nOffset = (nClient - nFrame) / 2;
                nSrc = 0;
            } else {
                nOffset = 0;
                nSrc = m_bFixed ? nScroll : (nFrame - nClient) / 2;
            }
        };
        axis(cw, frame.nWidth, m_hScroll.nPos, frame.nLeftOffset, xSrc);
        axis(ch, frame.nHeight, m_vScroll.nPos, frame.nTopOffset, ySrc);
        const uint32_t crMargin = m_services.MarginColour();
        const int32_t nLeft = frame.nLeftOffset, nTop = frame.nTopOffset;
        // The far bands reach two pixels further in, over the frame's edge.
        if (nLeft >= 1) {
            m_window.FillRect({0, 0, nLeft, ch}, crMargin);
            m_window.FillRect({cw - nLeft - 1, 0, cw + 1, ch}, crMargin);
        }
        if (nTop >= 1) {
            m_window.FillRect({0, 0, cw, nTop}, crMargin);
            m_window.FillRect({0, ch - nTop - 1, cw, ch + 1}, crMargin);
        }
        // Window position is image position plus this origin: 100 for a margin of 100, -100 when
        // 100 pixels are cropped away.
        m_nViewX = nLeft - xSrc;
        m_nViewY = nTop - ySrc;
        if (m_bFixed) {
            // A scrolled frame starts outside the window, so its stored offset turns negative;
            // SetViewMessage places the message line from it.
            if (nLeft == 0) frame.nLeftOffset = -m_hScroll.nPos;
            if (nTop == 0) frame.nTopOffset = -m_vScroll.nPos;
        }
    }
    if (m_bDebugReadout) PaintDebugReadout();
    if (m_bMessageShown) DrawMessage();
    if (m_bShowNames) PaintNames();
    if (m_services.RoomShown())
        m_window.Present(m_image, 0, 0, frame.nWidth, frame.nHeight, m_nViewX, m_nViewY);
    if (FrameRecording().m_bOn) SaveFrameBitmap();
}

void CTessarandView::PaintDebugReadout() {
    const CViewDebugFacts facts = m_services.DebugFacts();
    if (!facts.bActor) return;
    char szLine[320];
    if (facts.bValid)
        std::snprintf(szLine, sizeof(szLine),
                      "%.2f %.2f %.2f, xr %d (%d) yr %d (%d), rgn %d, on %s", facts.x, facts.y,
                      facts.z, facts.nRotX, facts.nAngleX, facts.nRotY, facts.nAngleY,
                      facts.nRegion, facts.strOn.empty() ? "ground" : facts.strOn.c_str());
    else
        std::snprintf(szLine, sizeof(szLine), "<bad position data!>");
    CTexDrawState dc;
    DrawLabelText(dc, m_image, 0, ViewFrame().nHeight - 20, szLine, 0xFFFFFF, 0, -1, nullptr);
    std::snprintf(szLine, sizeof(szLine), "Room %s (o. spd %.3f, mem load %d)",
                  facts.strRoom.c_str(), facts.dSpeed, facts.nMemLoad);
    DrawLabelText(dc, m_image, 10, 10, szLine, 0xFFFFFF, 0, -1, nullptr);
}

void CTessarandView::BlitViewRect(const CViewRect& rect) {
    if (!m_services.ScreenOn() || m_services.PluginRenders()) return;
    // The read-out lies in the image and its values change, so a part alone cannot be refreshed
    // and the whole view is painted.
    if (m_bDebugReadout) {
        PaintView(false);
        return;
    }
    ConvertRect(rect.nLeft, rect.nTop, rect.nRight, rect.nBottom);
    if (!m_services.RoomShown()) {
        if (std::optional<CViewRect> scope = m_window.ScopeRect()) {
            const int32_t w = scope->nRight - scope->nLeft;
            m_window.PresentScope(m_image, w, int32_t(w * 0.75), scope->nLeft, scope->nTop);
        }
        return;
    }
    const CViewRect moved{rect.nLeft + m_nViewX, rect.nTop + m_nViewY, rect.nRight + m_nViewX,
                          rect.nBottom + m_nViewY};
    // The conversion has wiped the message where the two overlap. The message's rectangle is in
    // window coordinates, hence the test against the moved one.
    if (m_bMessageShown && Intersects(moved, m_messageRect)) DrawMessage();
    m_window.Present(m_image, rect.nLeft, rect.nTop, rect.nRight - rect.nLeft,
                     rect.nBottom - rect.nTop, moved.nLeft, moved.nTop);
}

void CTessarandView::SetViewMessage(const std::string* pText, int32_t nColour) {
    if (m_services.PluginRenders()) {
        m_services.PluginSetMessage(pText,
                                    nColour == kMessageColourSystem ? 0xFFFFFF00u : 0xFFFF0000u);
        m_services.StartMessageTimer();
        m_services.RenderFull();
        return;
    }
    m_nMessageColour = nColour;
    if (m_bMessageShown) {
        // Cleared before the blit, which would otherwise draw the old message again over the
        // restored frame.
        m_bMessageShown = false;
        BlitViewRect({m_messageRect.nLeft - m_nViewX, m_messageRect.nTop - m_nViewY,
                      m_messageRect.nRight - m_nViewX, m_messageRect.nBottom - m_nViewY});
    }
    if (!pText) {
        m_window.RedrawNow();
        return;
    }
    // A longer text is not shown; the old one stays erased.
    if (pText->size() > kViewMessageMax) return;
    m_strMessage = *pText;
    m_bMessageShown = true;
    const CViewFrame& frame = ViewFrame();
    const CViewRect client = m_window.ClientRect();
    m_messageRect.nLeft = frame.nLeftOffset + 2;
    m_messageRect.nRight = client.nRight - frame.nLeftOffset;
    m_messageRect.nTop = frame.nTopOffset;
    const std::string strLines =
        WrapText(m_pMessageFont.get(), m_strMessage, m_messageRect.nRight - m_messageRect.nLeft);
    // WrapText puts line breaks only between lines, so there is one line more than breaks. Three
    // lines of 16 pixels make a rectangle 50 high.
    const int32_t nLines = int32_t(std::count(strLines.begin(), strLines.end(), '\n')) + 1;
    const int32_t nLineHeight = TexTextExtent(m_pMessageFont.get(), "Ag").nHeight;
    m_messageRect.nBottom = m_messageRect.nTop + nLines * nLineHeight + 2;
    PaintViewMessage();
    m_services.StartMessageTimer();
}

void CTessarandView::DrawMessage() {
    if (!m_services.RoomShown() || m_image.pBits == nullptr) return;
    const int32_t l = m_messageRect.nLeft - m_nViewX, t = m_messageRect.nTop - m_nViewY;
    const int32_t r = m_messageRect.nRight - m_nViewX, b = m_messageRect.nBottom - m_nViewY;
    // The origin cancels out in r - l, so the text wraps at the width SetViewMessage measured and
    // keeps the same number of lines.
    const std::string strLines = WrapText(m_pMessageFont.get(), m_strMessage, r - l);
    CTexDrawState dc;
    dc.Select(m_pMessageFont);
    dc.SetBkOpaque(false);
    // A black copy one pixel right and down goes first, as a shadow that keeps the coloured text
    // readable on a light picture.
    dc.SetTextColor(0);
    dc.DrawText(m_image, l + 1, t + 1, r + 1, b + 1, strLines, 0);
    dc.SetTextColor(PaletteColour(m_nMessageColour));
    dc.DrawText(m_image, l, t, r, b, strLines, 0);
}

void CTessarandView::PaintViewMessage() {
    if (!m_services.RoomShown() || !ViewFrame().hBack) return;
    // The empty rectangle is enough to set m_image up; pixels are converted only if the bits do
    // not match the frame.
    if (m_image.pBits == nullptr) ConvertRect(0, 0, 0, 0);
    DrawMessage();
    const int32_t l = std::max(m_messageRect.nLeft - m_nViewX, 0);
    const int32_t t = std::max(m_messageRect.nTop - m_nViewY, 0);
    // The extra pixel right and below takes in the shadow; the clipping keeps Present within the
    // image.
    const int32_t r = std::min(m_messageRect.nRight + 1 - m_nViewX, m_image.nWidth);
    const int32_t b = std::min(m_messageRect.nBottom + 1 - m_nViewY, m_image.nHeight);
    if (l < r && t < b) m_window.Present(m_image, l, t, r - l, b - t, l + m_nViewX, t + m_nViewY);
}

void CTessarandView::PaintNames() {
    // A failure in the labels ends here, so PaintView still presents the frame.
    try {
        if (!m_services.RoomShown()) return;
        CTexDrawState dc;
        dc.Select(m_pNamesFont);
        dc.SetBkOpaque(false);
        m_services.PaintLabels(dc, m_image);
    } catch (...) {
        m_services.Trace("C PaintNames\n");
    }
}

int CTessarandView::SetMessageFont(const std::string& strText) {
    m_pMessageFont.reset();
    // When the plug-in takes the font, the view keeps none of its own; the answer is 1 either way.
    if (m_services.PluginSetFont(0, strText)) return 1;
    m_pMessageFont = FontFromText(strText);
    return 1;
}

int CTessarandView::SetNamesFont(const std::string& strText) {
    m_pNamesFont.reset();
    if (m_services.PluginSetFont(2, strText)) return 1;
    m_pNamesFont = FontFromText(strText);
    return 1;
}

void CTessarandView::SaveFrameBitmap() {
    CFrameRecording& recording = FrameRecording();
    const CViewFrame& frame = ViewFrame();
    char szName[32];
    std::snprintf(szName, sizeof(szName), "SCENE%04d.BMP", recording.m_nCounter);
    // The counter moves on when the file cannot be made: that frame is skipped.
    ++recording.m_nCounter;
    if (!frame.hBack) return;
    // The file gets the back buffer and not m_image, so the message, names and read-out are not
    // recorded. Folder and name are joined as they stand, so the folder must end with its
    // separator.
    WriteFrameBitmap(recording.m_strFolder + szName, DIBBits(frame.hBack.Lock()), frame.nWidth,
                     frame.nHeight);
}
