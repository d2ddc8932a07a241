#pragma once

// The splash window: centred on the screen from early in the start until the main window is up,
// with the start's progress line and the update level in a 25-pixel band at its bottom. The
// picture is "HTML\Ambrix.JPG" of the base folder, else bitmap 148 of the resource pack (the
// band then lies over its lowest 25 pixels).
#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/frame.h>

#include <cstdint>

class CSplashWnd : public wxFrame {
public:
    static constexpr int32_t kBandHeight = 25;

    // Loads the picture and creates the window, hidden; it becomes the start's splash (its
    // progress texts go to ShowText) until it is destroyed.
    CSplashWnd();
    ~CSplashWnd() override;

    static CSplashWnd* Current();

    // Paints one progress line: the string (nothing for a string without text), left, and
    // "Update %d" with the update level, right; the window to the foreground.
    void ShowText(int nString);

    // Whether the picture came from the JPEG file.
    bool FromFile() const { return m_bFromFile; }
    // The window's picture as painted, for tests.
    wxImage Snapshot() const { return m_backing.ConvertToImage(); }

private:
    void OnPaint(wxPaintEvent& event);

    wxBitmap m_backing;
    wxFont m_font;
    bool m_bFromFile = false;
};
