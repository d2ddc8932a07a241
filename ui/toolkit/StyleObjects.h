#pragma once

// The window-system objects of a user-interface style: fonts, solid brushes and one-pixel pens,
// and the system colours the style starts from. The toolkit's windows install the factory
// (ui_toolkit_ui); without it no object is made (null) and the system colours are the fixed
// greys below, so a style loads and is tested without a display.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The objects are opaque here; the factory's own classes derive from these.
class CStyleFont {
public:
    virtual ~CStyleFont() = default;
};
class CStyleBrush {
public:
    virtual ~CStyleBrush() = default;
};
class CStylePen {
public:
    virtual ~CStylePen() = default;
};

// The system colours a style reads.
enum class ESysColor : int32_t {
    ButtonFace,
    ButtonShadow,
    ButtonHighlight,
    WindowFrame,
    Menu,
    MenuText,
    Highlight,
    HighlightText,
};

// The palette-relative marker in a colour's top byte; the factory masks it.
inline constexpr uint32_t kPaletteRelative = 0x02000000;
inline constexpr uint32_t StyleRGB(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

struct CStyleObjectHooks {
    // A font from a font text ("Arial,*12,B"), as CreateFontFromText makes it.
    std::function<std::shared_ptr<CStyleFont>(const std::string& strFontText)> m_fnCreateFont;
    // Colours are red | green << 8 | blue << 16, possibly with the palette-relative marker.
    std::function<std::shared_ptr<CStyleBrush>(uint32_t cr)> m_fnCreateBrush;
    std::function<std::shared_ptr<CStylePen>(uint32_t cr)> m_fnCreatePen;
    std::function<uint32_t(ESysColor which)> m_fnSysColor;
};

CStyleObjectHooks SetStyleObjectHooks(CStyleObjectHooks hooks);

std::shared_ptr<CStyleFont> CreateStyleFont(const std::string& strFontText);
std::shared_ptr<CStyleBrush> CreateStyleBrush(uint32_t cr);
std::shared_ptr<CStylePen> CreateStylePen(uint32_t cr);
// Without the factory: button face 206, shadow 186, highlight 245, frame black, menu white,
// menu text black, highlight navy and highlighted text white.
uint32_t StyleSysColor(ESysColor which);
