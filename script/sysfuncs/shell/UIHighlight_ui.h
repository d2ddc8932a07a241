#pragma once

// The highlight windows and the system colour dialog of the user-interface functions on
// wxWidgets, installed by the toolkit's start-up.
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/region.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "script/sysfuncs/shell/UIHighlight.h"

// The picture's shape: every pixel but those within 5 of magenta in each channel.
wxRegion HighlightRegion(const wxBitmap& bmp);

// A top-most undecorated frame without a taskbar entry, shaped to its picture, with the arrow
// cursor; any click hides it.
class CHighlightFrame : public wxFrame {
public:
    CHighlightFrame(const CHighlightWndSpec& spec, const wxFont& font);

    // The picture as the window shows it (mirrored for the twin).
    const wxBitmap& Picture() const { return m_bmp; }
    const wxRegion& Shape() const { return m_shape; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnClick(wxMouseEvent& event);

    wxBitmap m_bmp;
    wxRegion m_shape;
    wxFont m_font;
    CHighlightRect m_textArea;
    std::vector<std::string> m_lines;
};

// The frame behind one of the module's highlight windows; null for another kind.
CHighlightFrame* HighlightFrameOf(IHighlightWnd* pWnd);

// The system colour dialog, fully open, starting from black: the colour, nothing when cancelled.
// The toolkit's windows port answers UIStdDialog's colour dialog with it.
std::optional<uint32_t> RunColorDialog();

// The highlight windows as the toolkit's windowed port makes them: none outside
// InstallUIFuncWindows .. RemoveUIFuncWindows.
std::unique_ptr<IHighlightWnd> CreateHighlightFrameWnd(const CHighlightWndSpec& spec);
void DispatchHighlightFrameEvents();

// Installs the highlight windows (texts in the font fnTextFont answers);
// RemoveUIFuncWindows takes them out before the windows go.
void InstallUIFuncWindows(std::function<wxFont()> fnTextFont);
void RemoveUIFuncWindows();
