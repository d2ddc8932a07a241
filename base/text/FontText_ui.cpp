/*
 * Builds toolkit fonts from font texts or records and runs the font dialog that leads back to a
 * text. Creation goes through ParseFontText to FontFromLogFont; choosing starts from such a font
 * and returns through LogFontOf and FontTextOf. The settings functions wrap both paths with a
 * read, and after a choice a write, of the "Fonts" section. The only shared state is the dialog
 * seam, guarded by g_seamLock.
 */
#include "base/text/FontText_ui.h"

#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/fontdlg.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/settings/Registry.h"
#include "platform/threads/TaskQueue.h"
#include "platform/text/Text1252.h"
#include "platform/image/TextRenderer.h"
#include "platform/threads/Thread.h"

namespace {

constexpr char kFontsSection[] = "Fonts";
constexpr int kDefaultDpi = 96;

int ScreenDpiY() {
    int nDpi = wxScreenDC().GetPPI().GetHeight();
    return nDpi > 0 ? nDpi : kDefaultDpi;
}

std::mutex g_seamLock;
FontDialogSeam g_seam;

std::optional<wxFont> RunToolkitDialog(const wxFont& initial) {
    wxFontData data;
    data.SetInitialFont(initial);
    // Screen fonts without the effects controls (colour, strike-out).
    data.EnableEffects(false);
    wxFontDialog dialog(nullptr, data);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return dialog.GetFontData().GetChosenFont();
}

std::optional<wxFont> RunDialog(const wxFont& initial) {
    FontDialogSeam seam;
    {
        // Only the copy is made under the lock. The dialog runs after it is released, so a long
        // modal dialog does not block SetFontDialogSeam, and a seam may itself replace the seam
        // without deadlock.
        std::lock_guard lock(g_seamLock);
        seam = g_seam;
    }
    return seam ? seam(initial) : RunToolkitDialog(initial);
}

}  // namespace

wxFont FontFromLogFont(const CLogFont& log) {
    wxFontInfo info;
    // Widening to 64 bits before negating keeps INT32_MIN from overflowing. A height of -13 at 96
    // dpi becomes 13 * 72 / 96 = 9.75 points.
    if (log.m_nHeight < 0) {
        // The character height is the em: the toolkit renders points at the screen's resolution.
        info = wxFontInfo(double(-int64_t(log.m_nHeight)) * 72.0 / ScreenDpiY());
    } else if (log.m_nHeight > 0) {
        info = wxFontInfo(wxSize(0, log.m_nHeight));  // the toolkit sizes pixels by the cell
    } else {
        info = wxFontInfo();
    }
    info.Family(wxFONTFAMILY_SWISS).Italic(log.m_bItalic).Underlined(log.m_bUnderline);
    // When no family matches, no face name is set and the swiss family alone guides the toolkit's
    // choice.
    std::string strFamily = platform::MatchFontFamily(platform::AnsiToUtf8(log.m_strFace));
    if (!strFamily.empty()) info.FaceName(wxString::FromUTF8(strFamily));
    wxFont font(info);
    if (log.m_nWeight != kFontWeightDefault)
        font.SetNumericWeight(std::clamp(log.m_nWeight, 1, 1000));
    if (!font.IsOk()) font = wxFont(wxFontInfo().Family(wxFONTFAMILY_SWISS));
    return font;
}

wxFont CreateFontFromText(std::string_view strText) {
    return FontFromLogFont(ParseFontText(strText, ScreenDpiY()));
}

wxFont CreateFontFromSetting(std::string_view strName, std::string_view strDefault) {
    std::string strText = RegGetString(kFontsSection, strName);
    // The view points into strText, which must therefore stay alive until the font has been made.
    return CreateFontFromText(strText.empty() ? strDefault : std::string_view(strText));
}

CLogFont LogFontOf(const wxFont& font) {
    CLogFont log;
    log.m_strFace = platform::Utf8ToAnsi(font.GetFaceName().utf8_string());
    // Reverses the conversion in FontFromLogFont: 9.75 points at 96 dpi round to 13 pixels, stored
    // as -13.
    log.m_nHeight = -int32_t(std::lround(font.GetFractionalPointSize() * ScreenDpiY() / 72.0));
    log.m_nWeight = font.GetNumericWeight();
    log.m_bItalic = font.GetStyle() != wxFONTSTYLE_NORMAL;
    log.m_bUnderline = font.GetUnderlined();
    return log;
}

void SetFontDialogSeam(FontDialogSeam seam) {
    std::lock_guard lock(g_seamLock);
    g_seam = std::move(seam);
}

std::string ChooseFontText(std::string_view strText) {
    // The closure owns a copy of the text, so it does not depend on the caller's view when it runs
    // on another thread.
    auto choose = [text = std::string(strText)]() -> std::string {
        std::optional<wxFont> chosen = RunDialog(CreateFontFromText(text));
        if (!chosen || !chosen->IsOk()) return {};
        // The written size comes from the font's own points, not from the pixel height, so 9.75
        // points are written as 10.
        return FontTextOf(LogFontOf(*chosen), int(std::lround(chosen->GetFractionalPointSize())));
    };
    // The toolkit's dialogs belong to the main thread.
    if (platform::IsMainThread()) return choose();
    try {
        return platform::MainQueue().Send(choose);
    } catch (const platform::CQueueClosed&) {
        // A closed queue looks like a cancelled dialog to the caller.
        return {};
    }
}

int ChooseFontSetting(std::string_view strName, std::string_view strDefault) {
    std::string strText = RegGetString(kFontsSection, strName);
    std::string strChosen = ChooseFontText(strText.empty() ? strDefault : std::string_view(strText));
    // An empty result leaves the stored setting untouched.
    if (strChosen.empty()) return 0;
    return RegPutString(kFontsSection, strName, strChosen) ? 1 : 0;
}

wxFont CreateDlgFont(const wxWindow* pWindow, int nPoints) {
    int nDpi = pWindow ? pWindow->GetDPI().GetHeight() : 0;
    return FontFromLogFont(DlgLogFont(nPoints, nDpi > 0 ? nDpi : ScreenDpiY()));
}

int GetFontHeight(const wxFont& font) {
    wxScreenDC dc;
    dc.SetFont(font);
    return dc.GetCharHeight();
}

wxSize GetTextWidth(const wxFont& font, std::string_view strText) {
    wxScreenDC dc;
    dc.SetFont(font);
    return dc.GetTextExtent(wxString::FromUTF8(platform::AnsiToUtf8(strText)));
}
