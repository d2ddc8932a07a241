/*
 * Answers requests for style fonts, brushes, pens and system colours from the one hook set in
 * g_set, which SetStyleObjectHooks replaces. The three creators pass null as the answer for a
 * missing hook, so callers must expect null. A colour always has an answer, since DefaultSysColor
 * steps in when no colour hook is set.
 */
#include "ui/toolkit/StyleObjects.h"

#include "base/HookSet.h"

namespace {
CHookSet<CStyleObjectHooks> g_set;

uint32_t DefaultSysColor(ESysColor which) {
    switch (which) {
    case ESysColor::ButtonFace: return StyleRGB(206, 206, 206);
    case ESysColor::ButtonShadow: return StyleRGB(186, 186, 186);
    case ESysColor::ButtonHighlight: return StyleRGB(245, 245, 245);
    case ESysColor::WindowFrame: return StyleRGB(0, 0, 0);
    case ESysColor::Menu: return StyleRGB(255, 255, 255);
    case ESysColor::MenuText: return StyleRGB(0, 0, 0);
    // Red is the lowest byte, so this navy comes out as 128 << 16, which is 0x00800000.
    case ESysColor::Highlight: return StyleRGB(0, 0, 128);
    case ESysColor::HighlightText: return StyleRGB(255, 255, 255);
    }
    // Reached just by a value outside the enumerators, which then reads as black.
    return 0;
}
}  // namespace

CStyleObjectHooks SetStyleObjectHooks(CStyleObjectHooks hooks) {
    return g_set.Set(std::move(hooks));
}

std::shared_ptr<CStyleFont> CreateStyleFont(const std::string& strFontText) {
    return g_set.Call(&CStyleObjectHooks::m_fnCreateFont, nullptr, strFontText);
}

std::shared_ptr<CStyleBrush> CreateStyleBrush(uint32_t cr) {
    return g_set.Call(&CStyleObjectHooks::m_fnCreateBrush, nullptr, cr);
}

std::shared_ptr<CStylePen> CreateStylePen(uint32_t cr) {
    return g_set.Call(&CStyleObjectHooks::m_fnCreatePen, nullptr, cr);
}

uint32_t StyleSysColor(ESysColor which) {
    auto fn = g_set.Member(&CStyleObjectHooks::m_fnSysColor);
    return fn ? fn(which) : DefaultSysColor(which);
}
