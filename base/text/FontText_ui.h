#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <wx/font.h>
#include <wx/gdicmn.h>

class wxWindow;

#include "base/text/FontText.h"

// Font texts ("Arial,10B") as the toolkit's fonts, and back through its font dialog. Texts are
// in the program's 1252 encoding; faces reach the toolkit through fontconfig, so that a Windows
// face name gives its metric twin or a sans face, never no font.

// The font of the record: a negative height is the character height in pixels, a positive one
// the cell height; weight 0 is the toolkit's normal weight.
wxFont FontFromLogFont(const CLogFont& font);
wxFont CreateFontFromText(std::string_view strText);
// "Fonts"\<name>, or strDefault when that value is empty.
wxFont CreateFontFromSetting(std::string_view strName, std::string_view strDefault);

// The record of a toolkit font at nPoints whole points (for the written form).
CLogFont LogFontOf(const wxFont& font);

// The font dialog: given the font to start from, the chosen font or none when cancelled.
// Tests answer it; null puts the toolkit's dialog back.
using FontDialogSeam = std::function<std::optional<wxFont>(const wxFont& initial)>;
void SetFontDialogSeam(FontDialogSeam seam);

// The dialog started from the text; the chosen font's written form, "" when cancelled. Runs on
// the main thread whatever thread calls it.
std::string ChooseFontText(std::string_view strText);
// ChooseFontText of "Fonts"\<name> (or the default); a chosen font is stored back. 1 when a
// font was chosen, 0 when cancelled or it could not be stored.
int ChooseFontSetting(std::string_view strName, std::string_view strDefault);

// The record of DlgLogFont at the window's resolution (the screen's without a window).
wxFont CreateDlgFont(const wxWindow* pWindow, int nPoints);
// The font's text height (ascent plus descent) on the screen.
int GetFontHeight(const wxFont& font);
// Width and height of the 1252 text in the font on the screen.
wxSize GetTextWidth(const wxFont& font, std::string_view strText);
