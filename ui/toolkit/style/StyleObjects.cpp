/*
 * Answers a system colour from the toolkit's port, or from a fixed palette when the port returns
 * no value.
 */
#include "ui/toolkit/style/StyleObjects.h"

#include "base/ports/ToolkitPort.h"

namespace {
uint32_t DefaultSysColor(ESysColor which) {
    switch (which) {
    case ESysColor::ButtonFace: return StyleRGB(206, 206, 206);
    case ESysColor::ButtonShadow: return StyleRGB(186, 186, 186);
    case ESysColor::ButtonHighlight: return StyleRGB(245, 245, 245);
    case ESysColor::WindowFrame: return StyleRGB(0, 0, 0);
    case ESysColor::Menu: return StyleRGB(255, 255, 255);
    case ESysColor::MenuText: return StyleRGB(0, 0, 0);
    case ESysColor::Highlight: return StyleRGB(0, 0, 128);
    case ESysColor::HighlightText: return StyleRGB(255, 255, 255);
    }
    // Reached only by a number outside the enumerators, which reads as black.
    return 0;
}
}  // namespace

uint32_t StyleSysColor(ESysColor which) {
    return ToolkitPort()->StyleSysColor(which).value_or(DefaultSysColor(which));
}
