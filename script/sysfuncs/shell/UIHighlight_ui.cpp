/*
 * Draws the highlight windows as shaped wxWidgets frames and runs the system colour dialog.
 * InstallUIFuncWindows opens the time in which frames are made; CreateHighlightFrameWnd builds a
 * CHighlightFrame and wraps it in a CHighlightOwner, through which the highlight module places,
 * shows and destroys it. RemoveUIFuncWindows destroys the windows before it closes that time
 * again.
 */
#include "script/sysfuncs/shell/UIHighlight_ui.h"

#include <wx/app.h>
#include <wx/colordlg.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/image.h>

#include <memory>
#include <optional>
#include <utility>

#include "base/image/Dib_ui.h"

namespace {

constexpr long kHighlightStyle =
    wxFRAME_SHAPED | wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW;

// The frame belongs to wx once made: the module's owner destroys it the wx way.
class CHighlightOwner : public IHighlightWnd {
public:
    explicit CHighlightOwner(CHighlightFrame* pFrame) : m_pFrame(pFrame) {}
    // Destroy instead of delete: wx puts off freeing a top-level frame until its pending events
    // are handled, so a frame can go while one of its own events is running.
    ~CHighlightOwner() override { m_pFrame->Destroy(); }
    void Place(int32_t x, int32_t y) override { m_pFrame->Move(x, y); }
    void Show(bool bShow) override { m_pFrame->Show(bShow); }
    bool IsShown() const override { return m_pFrame->IsShown(); }
    CHighlightFrame* Frame() const { return m_pFrame; }

private:
    CHighlightFrame* m_pFrame;
};

// Asked anew for each window, so a changed font shows in the next highlight; when empty,
// wxNORMAL_FONT serves.
std::function<wxFont()> g_fnTextFont;
bool g_bWindows = false;

}  // namespace

// wx takes the range [key, key + tolerance] per channel; magenta's channels lie at the ends of
// the scale, so a key 5 below its red and blue covers every channel within 5 of it.
wxRegion HighlightRegion(const wxBitmap& bmp) { return wxRegion(bmp, wxColour(250, 0, 250), 5); }

CHighlightFrame::CHighlightFrame(const CHighlightWndSpec& spec, const wxFont& font)
    : wxFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, kHighlightStyle),
      m_font(font),
      m_textArea(spec.geometry.textArea),
      m_lines(spec.lines) {
    wxImage image = spec.pPicture ? DIBImage(*spec.pPicture) : wxImage();
    // Mirrored before the bitmap is made, so the shape below is cut from the picture as it is
    // shown.
    if (image.IsOk() && spec.bMirrored) image = image.Mirror(true);
    if (image.IsOk()) m_bmp = wxBitmap(image);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_ARROW));
    if (m_bmp.IsOk()) {
        SetClientSize(m_bmp.GetWidth(), m_bmp.GetHeight());
        m_shape = HighlightRegion(m_bmp);
        SetShape(m_shape);
    }
    Bind(wxEVT_PAINT, &CHighlightFrame::OnPaint, this);
    for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN,
                             wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK})
        Bind(type, &CHighlightFrame::OnClick, this);
}

void CHighlightFrame::OnPaint(wxPaintEvent&) {
    // The paint DC is needed even with nothing to draw: without it Windows considers the area
    // unpainted and sends the event again.
    wxPaintDC dc(this);
    if (m_bmp.IsOk()) dc.DrawBitmap(m_bmp, 0, 0);
    if (m_lines.empty()) return;
    dc.SetFont(m_font.IsOk() ? m_font : *wxNORMAL_FONT);
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int32_t nHeight = dc.GetCharHeight();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const wxString text = wxString::From8BitData(m_lines[i].c_str());
        const int32_t nWidth = dc.GetTextExtent(text).x;
        // In an area from 20 to 120 a text 60 wide starts at 40; one 140 wide starts at 0 and
        // sticks out equally on both sides.
        const int32_t x = m_textArea.l + (m_textArea.r - m_textArea.l - nWidth) / 2;
        dc.DrawText(text, x, HighlightLineTop(m_textArea, nHeight, int32_t(i)));
    }
}

// The frame is hidden, not destroyed, so HighlightShow can bring it back.
void CHighlightFrame::OnClick(wxMouseEvent&) { Hide(); }

CHighlightFrame* HighlightFrameOf(IHighlightWnd* pWnd) {
    auto* pOwner = dynamic_cast<CHighlightOwner*>(pWnd);
    return pOwner ? pOwner->Frame() : nullptr;
}

std::optional<uint32_t> RunColorDialog() {
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(*wxBLACK);
    wxColourDialog dlg(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, &data);
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    const wxColour c = dlg.GetColourData().GetColour();
    // Red goes in the lowest byte: red 255, green 128, blue 0 gives 0x80FF.
    return uint32_t(c.Red()) | uint32_t(c.Green()) << 8 | uint32_t(c.Blue()) << 16;
}

std::unique_ptr<IHighlightWnd> CreateHighlightFrameWnd(const CHighlightWndSpec& spec) {
    if (!g_bWindows) return nullptr;
    auto* pFrame = new CHighlightFrame(spec, g_fnTextFont ? g_fnTextFont() : *wxNORMAL_FONT);
    if (!pFrame->Picture().IsOk()) {
        pFrame->Destroy();
        return nullptr;
    }
    return std::make_unique<CHighlightOwner>(pFrame);
}

// With true, Yield returns quietly when a yield is already running, where it would otherwise
// assert.
void DispatchHighlightFrameEvents() {
    // The glide lets clicks, timers and paints through while it runs.
    if (g_bWindows && wxTheApp) wxTheApp->Yield(true);
}

void InstallUIFuncWindows(std::function<wxFont()> fnTextFont) {
    g_fnTextFont = std::move(fnTextFont);
    g_bWindows = true;
}

void RemoveUIFuncWindows() {
    HighlightDestroy();
    g_bWindows = false;
    g_fnTextFont = nullptr;
}
