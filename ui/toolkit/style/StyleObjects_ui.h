#pragma once

// The style's fonts, brushes and pens as the toolkit's objects. InstallStyleObjects puts the
// factory behind the display-free style (ui/toolkit/style/StyleObjects.h) at start-up, before
// StyleInit; windows then read the objects through the accessors below while they paint.
#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/pen.h>

#include "ui/toolkit/style/UIStyle.h"

// The factory: fonts through CreateFontFromText (points at the screen's vertical resolution,
// "*" sizes as pixel heights, faces through fontconfig), solid brushes and one-pixel solid pens
// with the palette-relative marker masked, and the system colours of wxSystemSettings.
std::shared_ptr<CStyleFont> CreateWxStyleFont(const std::string& strText);
std::shared_ptr<CStyleBrush> CreateWxStyleBrush(uint32_t cr);
std::shared_ptr<CStylePen> CreateWxStylePen(uint32_t cr);
uint32_t WxSysColor(ESysColor which);
// Installs the toolkit's windowed port, which makes the objects through the factory.
void InstallStyleObjects();

// A colour value of the style (marker masked) as a toolkit colour.
wxColour StyleWxColour(uint32_t cr);
// The style's font, or wxNullFont while the style gives none.
const wxFont& StyleWxFont(EStyleFont n);
// The shared drawing objects; wxNullBrush / wxNullPen before StyleInit.
const wxBrush& StyleDialogBrush();
const wxPen& StyleDialogPen();
const wxPen& StyleShadowPen();
const wxPen& StyleHighlightPen();
const wxPen& StyleStandardPen();
