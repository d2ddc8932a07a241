/*
 * Puts the hypertext view on screen: it measures text for the layout, paints the items and passes
 * mouse, size and scroll events to m_view. A change of text, fonts or size goes through Relayout,
 * which wraps the text again and updates the scroll bar; a change of colours only repaints.
 * HyperTextInit loads the shared bullet mask and has to run before a window is created or
 * coloured, because that is when the window makes its own tinted copy. Create comes before SetText
 * and SetFonts, which open a device context on the window.
 */
#include "ui/toolkit/text/HyperTextWnd_ui.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include "base/errors/LogFile.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

// The resource of the bullet's mask: black where the bullet is, white around it.
constexpr char kBulletMask[] = "386";
// Pixels from the bullet item's left and top edges to its picture.
constexpr int kBulletInset = 3;

// Read only when a bullet is tinted, so a change here reaches an existing window at its next
// SetColors.
wxImage g_bulletMask;

// Measuring and painting both convert here, so the widths fit the text that is drawn.
wxString ToWx(std::string_view text) { return wxString::FromUTF8(platform::AnsiToUtf8(text)); }

// Runs in the font they are drawn in: the normal one, links in the link font.
class CDCMeasurer : public CHyperTextMeasurer {
public:
    CDCMeasurer(wxDC& dc, const wxFont& normal, const wxFont& link, int32_t nLine)
        : m_dc(dc), m_normal(normal), m_link(link), m_nLine(nLine) {}
    int32_t TextWidth(std::string_view strRun) override { return Width(m_normal, strRun); }
    int32_t LinkTextWidth(std::string_view strRun) override { return Width(m_link, strRun); }
    int32_t LineHeight() override { return m_nLine; }

private:
    int32_t Width(const wxFont& font, std::string_view strRun) {
        // Set on every call, because normal and link runs take turns on the one context.
        m_dc.SetFont(font);
        return m_dc.GetTextExtent(ToWx(strRun)).x;
    }

    wxDC& m_dc;
    wxFont m_normal;
    wxFont m_link;
    int32_t m_nLine;
};

// Fills a picture with the colour and takes its opacity from the mask's red channel, inverted:
// black (0) becomes 255, opaque, white becomes 0, clear, and a grey of 64 becomes 191, which keeps
// edges smooth. Without a mask the bitmap is invalid and PaintTo draws no bullet.
wxBitmap BulletInColour(const wxColour& colour) {
    if (!g_bulletMask.IsOk()) return {};
    wxImage image(g_bulletMask.GetWidth(), g_bulletMask.GetHeight());
    image.SetRGB(wxRect(0, 0, image.GetWidth(), image.GetHeight()), colour.Red(), colour.Green(),
                 colour.Blue());
    // Called without an argument, this adds the alpha channel that the per-pixel calls below need.
    image.SetAlpha();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            image.SetAlpha(x, y, uint8_t(255 - g_bulletMask.GetRed(x, y)));
    return wxBitmap(image);
}

}  // namespace

wxBEGIN_EVENT_TABLE(CHyperTextWnd, wxWindow)
    EVT_PAINT(CHyperTextWnd::OnPaint)
    EVT_ERASE_BACKGROUND(CHyperTextWnd::OnEraseBackground)
    EVT_LEFT_DOWN(CHyperTextWnd::OnLeftDown)
    EVT_MOTION(CHyperTextWnd::OnMotion)
    EVT_SIZE(CHyperTextWnd::OnSize)
    EVT_SCROLLWIN(CHyperTextWnd::OnScroll)
wxEND_EVENT_TABLE()

int CHyperTextWnd::Create(int x, int y, int nWidth, int nHeight, wxWindow* pParent, int nId,
                          bool bVisible) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxWindow::Create(pParent, nId, wxPoint(x, y), wxSize(nWidth, nHeight),
                          wxVSCROLL | wxFULL_REPAINT_ON_RESIZE | wxBORDER_NONE))
        return 0;
    // A range of 0 hides the bar that wxVSCROLL provides, until a layout needs it.
    SetScrollbar(wxVERTICAL, 0, 0, 0);
    m_bmpBullet = BulletInColour(StyleWxColour(m_colors[1]));
    if (!bVisible) Hide();
    return 1;
}

int CHyperTextWnd::SetColors(uint32_t crBack, uint32_t crText, uint32_t crLink) {
    // PaintTo picks colours by this order: 0 background, 1 text, 2 links.
    m_colors = {crBack, crText, crLink};
    m_brBack = wxBrush(StyleWxColour(crBack));
    m_bmpBullet = BulletInColour(StyleWxColour(crText));
    Refresh();
    return 1;
}

int CHyperTextWnd::SetFonts(const wxFont& normal, const wxFont& link, const wxFont& third) {
    m_fonts = {normal, link, third};
    wxClientDC dc(this);
    // Has to come before Relayout, which takes the line height from m_metrics[0]. An invalid font
    // is measured as the window's own font, the same fallback that layout and painting use.
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        dc.SetFont(m_fonts[i].IsOk() ? m_fonts[i] : GetFont());
        m_metrics[i] = wxSize(dc.GetCharWidth(), dc.GetCharHeight());
    }
    Relayout();
    Refresh();
    return 1;
}

int CHyperTextWnd::SetText(const char* pszText) {
    m_view.SetText(pszText);
    Relayout();
    Refresh();
    return 1;
}

// The normal font gives the line height.
void CHyperTextWnd::Relayout() {
    wxClientDC dc(this);
    const wxFont normal = m_fonts[0].IsOk() ? m_fonts[0] : GetFont();
    const wxFont link = m_fonts[1].IsOk() ? m_fonts[1] : GetFont();
    dc.SetFont(normal);
    int32_t nLine = m_fonts[0].IsOk() ? m_metrics[0].y : dc.GetCharHeight();
    CDCMeasurer measurer(dc, normal, link, nLine);
    wxSize client = GetClientSize();
    switch (m_view.Layout(client.x, client.y, measurer)) {
        case CHyperTextView::EScrollBar::Unchanged: break;
        case CHyperTextView::EScrollBar::Hidden: SetScrollbar(wxVERTICAL, 0, 0, 0); break;
        // Positions 0 to the maximum, one at a time.
        case CHyperTextView::EScrollBar::Shown:
            // The position 0 matches the offset that Layout has just reset. With a thumb of 1, a
            // maximum of 560 needs a range of 561 for 560 to be reachable.
            SetScrollbar(wxVERTICAL, 0, 1, m_view.ScrollMax() + 1);
            break;
    }
}

void CHyperTextWnd::OnPaint(wxPaintEvent&) {
    // wxWidgets requires a wxPaintDC in each paint handler, even when nothing is drawn. The
    // drawing itself takes any context, such as a memory bitmap.
    wxPaintDC dc(this);
    PaintTo(dc, GetClientSize());
}

void CHyperTextWnd::PaintTo(wxDC& dc, const wxSize& client) {
    if (m_brBack) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*m_brBack);
        dc.DrawRectangle(0, 0, client.x, client.y);
    }
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (const HyperTextItem& item : m_view.Items()) {
        if (!m_view.IsVisible(item, client.x, client.y)) continue;
        int x = item.m_nLeft - m_view.OffsetX(), y = item.m_nTop - m_view.OffsetY();
        if (item.m_nKind == kHyperTextBullet) {
            if (m_bmpBullet.IsOk()) dc.DrawBitmap(m_bmpBullet, x + kBulletInset, y + kBulletInset, true);
            continue;
        }
        // One index serves both arrays: fonts start with the normal one, colours with the
        // background, hence the + 1 below. The font must be the one the run was measured in, or
        // the text would not fit its item.
        size_t nFont = item.m_nLink >= 0 ? 1 : 0;
        dc.SetFont(m_fonts[nFont].IsOk() ? m_fonts[nFont] : GetFont());
        dc.SetTextForeground(StyleWxColour(m_colors[nFont + 1]));
        dc.DrawText(ToWx(item.m_strText), x, y);
    }
}

void CHyperTextWnd::OnLeftDown(wxMouseEvent& event) {
    // A click on no item goes on to the default handling; one on plain text ends here.
    if (!m_view.Click(event.GetX(), event.GetY())) event.Skip();
}

// The program carries no link cursor of its own: the hand of the toolkit stands in.
void CHyperTextWnd::OnMotion(wxMouseEvent& event) {
    SetCursor(m_view.IsOverLink(event.GetX(), event.GetY()) ? wxCursor(wxCURSOR_HAND)
                                                            : wxCursor(wxCURSOR_ARROW));
    event.Skip();
}

void CHyperTextWnd::OnSize(wxSizeEvent& event) {
    // Wrapping depends on the client width. A layout that completes also scrolls back to the top.
    Relayout();
    Refresh();
    event.Skip();
}

void CHyperTextWnd::OnScroll(wxScrollWinEvent& event) {
    if (event.GetOrientation() != wxVERTICAL) return;
    wxEventType type = event.GetEventType();
    EHyperTextScroll eRequest = EHyperTextScroll::Other;
    if (type == wxEVT_SCROLLWIN_LINEUP) eRequest = EHyperTextScroll::LineUp;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN) eRequest = EHyperTextScroll::LineDown;
    else if (type == wxEVT_SCROLLWIN_PAGEUP) eRequest = EHyperTextScroll::PageUp;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN) eRequest = EHyperTextScroll::PageDown;
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK) eRequest = EHyperTextScroll::ThumbTrack;
    else if (type == wxEVT_SCROLLWIN_THUMBRELEASE) eRequest = EHyperTextScroll::ThumbPosition;
    else if (type == wxEVT_SCROLLWIN_TOP) eRequest = EHyperTextScroll::Top;
    else if (type == wxEVT_SCROLLWIN_BOTTOM) eRequest = EHyperTextScroll::Bottom;
    // The position in the event matters only for thumb requests. The bar is set to the clamped
    // offset, so it agrees with what is painted: a page down from 0 shows 30 if the maximum allows
    // it.
    SetScrollPos(wxVERTICAL, m_view.Scroll(eRequest, event.GetPosition()));
    Refresh();
}

int HyperTextInit() {
    // Emptied first, so that a failed load leaves no earlier mask behind. Failure is only logged
    // and the result is still 1, as the view works without bullet pictures.
    g_bulletMask = wxImage();
    std::optional<std::string> data = platform::ResourceDataOrEnglish("BITMAP", kBulletMask);
    if (!data) {
        DebugLogF("C HyperTextInit: no bitmap %s\n", kBulletMask);
        return 1;
    }
    // Added only when absent, since the program may have registered it already; wxImage then owns
    // the handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The stream reads straight from data without copying, so data has to outlive the load.
    wxMemoryInputStream in(data->data(), data->size());
    wxImage image;
    // Bullets are left out rather than drawn from a broken picture.
    if (image.LoadFile(in, wxBITMAP_TYPE_PNG))
        g_bulletMask = image;
    else
        DebugLogF("C HyperTextInit: bitmap %s is no PNG\n", kBulletMask);
    return 1;
}

// Windows keep the bullets they have already tinted; only later tinting finds no mask.
int HyperTextExit() {
    g_bulletMask = wxImage();
    return 1;
}
