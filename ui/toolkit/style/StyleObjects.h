#pragma once

// The window-system objects of a user-interface style: fonts, solid brushes and one-pixel pens,
// and the system colours the style starts from. The toolkit's windowed port makes them
// (ui_toolkit_ui); without it no object is made (null) and the system colours are the fixed
// greys below, so a style loads and is tested without a display.
#include <cstdint>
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

// The window system's colour through the toolkit's port; without windows: button face 206, shadow 186, highlight 245, frame black, menu white,
// menu text black, highlight navy and highlighted text white.
uint32_t StyleSysColor(ESysColor which);
