/*
 * Shows a borderless picture window whose bottom band carries the progress of the start. Picture
 * and text are drawn into one backing bitmap and OnPaint only copies it, so a repaint shows the
 * latest line. Progress arrives as string numbers through the function given to
 * SetSplashTextShower, which finds the window by a file-wide pointer; the constructor sets both.
 */
#include "app/SplashWnd_ui.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/mstream.h>

#include <optional>
#include <string>

#include "app/StartActions.h"
#include "app/Startup.h"
#include "base/image/Dib_ui.h"
#include "base/image/Jpeg.h"
#include "base/settings/Registry.h"
#include "base/text/FontText_ui.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"

namespace {

CSplashWnd* g_pSplash = nullptr;

constexpr uint32_t kSplashBitmap = 148;
constexpr size_t kSplashTextMax = 255;

// The picture of the file, else the pack's bitmap; invalid when neither loads.
wxBitmap SplashPicture(bool& bFromFile) {
    const std::string strFile = platform::HostPath("HTML\\Ambrix.JPG").string();
    DIBHandle hDIB = JpegToDIB24(strFile.c_str());
    if (hDIB) {
        wxImage image = DIBImage(hDIB);
        if (image.IsOk()) {
            bFromFile = true;
            // The band is added below the photo: a 400 by 300 JPEG gives a 400 by 325 bitmap, and
            // ShowText then covers none of the photo.
            wxBitmap bmp(image.GetWidth(), image.GetHeight() + CSplashWnd::kBandHeight);
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            dc.DrawBitmap(wxBitmap(image), 0, 0);
            return bmp;
        }
    }
    std::optional<std::string> data =
        platform::ResourceDataOrEnglish("BITMAP", std::to_string(kSplashBitmap));
    if (!data) return {};
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(data->data(), data->size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) return {};
    return wxBitmap(image);
}

}  // namespace

CSplashWnd::CSplashWnd() {
    m_backing = SplashPicture(m_bFromFile);
    // The window takes its size from this bitmap, so there has to be one even when no picture
    // loads.
    if (!m_backing.IsOk()) m_backing = wxBitmap(320, 200);
    m_font = CreateFontFromText(RegGetString("Fonts", "SplashFont", "Arial,8"));
    const wxSize size(m_backing.GetWidth(), m_backing.GetHeight());
    const wxRect screen = wxDisplay(0u).GetGeometry();
    // On a 1920 by 1080 display at 0,0 a 320 by 200 picture lands at 800,440.
    const wxPoint pos(screen.x + (screen.width - size.x) / 2, screen.y + (screen.height - size.y) / 2);
    Create(nullptr, wxID_ANY, wxEmptyString, pos, size,
           wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE);
    SetClientSize(size);
    SetCursor(wxCursor(wxCURSOR_WAIT));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSplashWnd::OnPaint, this);
    g_pSplash = this;
    SetSplashTextShower([](int nString) {
        if (g_pSplash) g_pSplash->ShowText(nString);
    });
}

CSplashWnd::~CSplashWnd() {
    // A splash created later has taken over the pointer and the shower, so destroying the older
    // one must leave both alone.
    if (g_pSplash == this) {
        g_pSplash = nullptr;
        SetSplashTextShower({});
    }
}

CSplashWnd* CSplashWnd::Current() { return g_pSplash; }

void CSplashWnd::ShowText(int nString) {
    std::string strText = LoadResourceString(uint32_t(nString)).value_or("");
    // Cut before the conversion to UTF-8, where a cut by bytes could split a character.
    if (strText.size() > kSplashTextMax) strText.resize(kSplashTextMax);
    if (strText.empty()) return;
    const int nWidth = m_backing.GetWidth();
    const int nHeight = m_backing.GetHeight();
    {
        // The enclosing block ends the memory DC before the repaint, because a bitmap should not
        // be drawn by OnPaint while it is still selected into another DC.
        wxMemoryDC dc(m_backing);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.DrawRectangle(0, nHeight - kBandHeight, nWidth, kBandHeight);
        dc.SetFont(m_font);
        dc.SetTextForeground(*wxWHITE);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxRect band(5, nHeight - kBandHeight, nWidth - 10, kBandHeight);
        dc.DrawLabel(wxString::FromUTF8(platform::AnsiToUtf8(strText)), band,
                     wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        dc.DrawLabel(wxString::Format("Update %d", int(UpdateLevel())), band,
                     wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    }
    // Update paints at once, so the line appears even while a long start step keeps events from
    // being handled.
    Refresh(false);
    Update();
    if (IsShown()) Raise();
    SetCursor(wxCursor(wxCURSOR_WAIT));
}

void CSplashWnd::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(m_backing, 0, 0);
}
