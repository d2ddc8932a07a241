/*
 * Turns the style's colour values and font texts into wxWidgets objects and hands them to painting
 * code. The create functions wrap each object in a class derived from an opaque base, so the style
 * state can own it without knowing wx. The accessors cast back from that base and return a
 * reference into the object the state holds. Such a reference lasts no longer than that object, so
 * fetch it again after a style load instead of storing it.
 */
#include "ui/toolkit/style/StyleObjects_ui.h"

#include <wx/settings.h>

#include "base/text/FontText_ui.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {

class CWxStyleFont : public CStyleFont {
public:
    explicit CWxStyleFont(wxFont font) : m_font(std::move(font)) {}
    wxFont m_font;
};

class CWxStyleBrush : public CStyleBrush {
public:
    explicit CWxStyleBrush(const wxColour& colour) : m_brush(colour, wxBRUSHSTYLE_SOLID) {}
    wxBrush m_brush;
};

class CWxStylePen : public CStylePen {
public:
    explicit CWxStylePen(const wxColour& colour) : m_pen(colour, 1, wxPENSTYLE_SOLID) {}
    wxPen m_pen;
};

wxSystemColour SystemIndex(ESysColor which) {
    switch (which) {
    case ESysColor::ButtonFace: return wxSYS_COLOUR_BTNFACE;
    case ESysColor::ButtonShadow: return wxSYS_COLOUR_BTNSHADOW;
    case ESysColor::ButtonHighlight: return wxSYS_COLOUR_BTNHIGHLIGHT;
    case ESysColor::WindowFrame: return wxSYS_COLOUR_WINDOWFRAME;
    case ESysColor::Menu: return wxSYS_COLOUR_MENU;
    case ESysColor::MenuText: return wxSYS_COLOUR_MENUTEXT;
    case ESysColor::Highlight: return wxSYS_COLOUR_HIGHLIGHT;
    case ESysColor::HighlightText: return wxSYS_COLOUR_HIGHLIGHTTEXT;
    }
    return wxSYS_COLOUR_BTNFACE;
}

// Objects the style holds are always ours; anything else reads as none.
template <class Wx, class Base>
const Wx* AsWx(const Base* p) {
    // The cast gives null for a null pointer as well as for a foreign class, so callers need one
    // test only.
    return dynamic_cast<const Wx*>(p);
}

const wxPen& PenOf(const std::shared_ptr<CStylePen>& p) {
    const CWxStylePen* pPen = AsWx<CWxStylePen>(p.get());
    return pPen ? pPen->m_pen : wxNullPen;
}

}  // namespace

// Red is the lowest byte, then green, then blue; the top byte is never read, which is how the
// marker gets masked. For example, 0x02800000 becomes red 0, green 0, blue 128.
wxColour StyleWxColour(uint32_t cr) {
    return wxColour(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16));
}

std::shared_ptr<CStyleFont> CreateWxStyleFont(const std::string& strText) {
    return std::make_shared<CWxStyleFont>(CreateFontFromText(strText));
}

std::shared_ptr<CStyleBrush> CreateWxStyleBrush(uint32_t cr) {
    return std::make_shared<CWxStyleBrush>(StyleWxColour(cr));
}

std::shared_ptr<CStylePen> CreateWxStylePen(uint32_t cr) {
    return std::make_shared<CWxStylePen>(StyleWxColour(cr));
}

uint32_t WxSysColor(ESysColor which) {
    wxColour colour = wxSystemSettings::GetColour(SystemIndex(which));
    // Only three channels are packed, so alpha is dropped and the palette-relative marker is not
    // set.
    return StyleRGB(colour.Red(), colour.Green(), colour.Blue());
}

void InstallStyleObjects() { InstallToolkitWindowsPort(); }

const wxFont& StyleWxFont(EStyleFont n) {
    const CWxStyleFont* pFont = AsWx<CWxStyleFont>(StyleFont(n));
    return pFont ? pFont->m_font : wxNullFont;
}

const wxBrush& StyleDialogBrush() {
    const CWxStyleBrush* pBrush = AsWx<CWxStyleBrush>(StyleDrawObjects().m_pDialogBrush.get());
    return pBrush ? pBrush->m_brush : wxNullBrush;
}

const wxPen& StyleDialogPen() { return PenOf(StyleDrawObjects().m_pDialogPen); }
const wxPen& StyleShadowPen() { return PenOf(StyleDrawObjects().m_pShadowPen); }
const wxPen& StyleHighlightPen() { return PenOf(StyleDrawObjects().m_pHighlightPen); }
const wxPen& StyleStandardPen() { return PenOf(StyleDrawObjects().m_pStandardPen); }
