/*
 * Brings up the display side of the client and takes it down again. AppUIStartup reads the
 * metrics, builds the shared drawing objects, starts the libraries' windows and then installs the
 * callbacks through which other code opens dialogs and tool windows; AppUIExit withdraws the
 * callbacks first and ends the libraries in reverse. The drawing objects live in one global that
 * AppDrawing lends out between the two calls. PumpMessages stands apart and lets long work keep
 * tasks, timers and events moving.
 */
#include "app/AppWindows_ui.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#include <algorithm>
#include <optional>
#include <string>

#include "actors/model/ActorModelStartup_ui.h"
#include "actors/model/studio/PostureEditors_ui.h"
#include "actors/world/ActorsWorldUIInit_ui.h"
#include "app/busy/WaitWindows_ui.h"
#include "app/chat/UserSelWnd_ui.h"
#include "app/frame/FrameHandlers.h"
#include "app/frame/FrameShellPort.h"
#include "app/frame/VisitHandlers.h"
#include "base/errors/LogFile.h"
#include "base/shell/HtmlVideo_ui.h"
#include "base/text/FontText_ui.h"
#include "media/MediaUI_ui.h"
#include "net/MissingActorDlg_ui.h"
#include "net/NetUI_ui.h"
#include "net/XferMon_ui.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/TimerService.h"
#include "spaces/SpacesUIInit_ui.h"
#include "spaces/ui/RoomsWnd_ui.h"
#include "ui/toolkit/ToolkitStartup_ui.h"

namespace {

std::unique_ptr<CAppDrawingObjects> g_pDrawing;
// Set while PumpMessages runs, so that a task, timer or event handler that pumps again gets an
// immediate 0 instead of nesting.
bool g_bPumping = false;

wxColour Colour(const CRgb& rgb) { return wxColour(rgb.r, rgb.g, rgb.b); }

// A cursor of the resource pack; a picture the pack lacks or that does not load is traced and
// the arrow serves instead.
wxCursor PackCursor(const CCursorResource& cursor) {
    wxImage image = PackCursorImage(cursor);
    if (!image.IsOk()) {
        DebugLogF("F cursor %u\n", cursor.nId);
        return wxCursor(wxCURSOR_ARROW);
    }
    return wxCursor(image);
}

// Fills the whole set before the caller stores it in the global, so AppDrawing does not show a
// half-made one.
std::unique_ptr<CAppDrawingObjects> MakeDrawingObjects() {
    auto p = std::make_unique<CAppDrawingObjects>();
    std::array<std::string, size_t(EAppFont::Count)> texts = AppFontTexts();
    for (size_t i = 0; i < texts.size(); ++i) p->fonts[i] = CreateFontFromText(texts[i]);
    p->nSystemFontHeight = wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT).GetPixelSize().GetHeight();
    p->arrow = wxCursor(wxCURSOR_ARROW);
    // Slot i belongs to kAppCursors[i]; CAppDrawingObjects::Cursor relies on this pairing to turn
    // an identifier into a cursor.
    for (size_t i = 0; i < kAppCursors.size(); ++i) p->cursors[i] = PackCursor(kAppCursors[i]);
    p->black = wxBrush(Colour(kBlackBrush));
    p->white = wxBrush(Colour(kWhiteBrush));
    p->lightYellow = wxBrush(Colour(kLightYellowBrush));
    for (size_t i = 0; i < kPenColours.size(); ++i) p->pens[i] = wxPen(Colour(kPenColours[i]), 1);
    p->darkGrey = wxPen(Colour(kDarkGreyPen), 1);
    return p;
}

}  // namespace

const CAppDrawingObjects* AppDrawing() { return g_pDrawing.get(); }

wxImage PackCursorImage(const CCursorResource& cursor) {
    std::optional<std::string> data =
        platform::ResourceDataOrEnglish("CURSOR", std::to_string(cursor.nId));
    if (!data) return {};
    // Registered on first need and only when no PNG handler is there yet; wxImage owns the handler
    // from then on.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    // The stream reads straight from the string's bytes without copying them, so data must stay
    // alive until the load is over.
    wxMemoryInputStream in(data->data(), data->size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) return {};
    // Set after the load, which replaces the image's contents; wxCursor takes its hot spot from
    // these options.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, cursor.nHotX);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, cursor.nHotY);
    return image;
}

// An identifier that is not in kAppCursors gives the arrow. The reference points into this object
// and ends with it in AppUIExit.
const wxCursor& CAppDrawingObjects::Cursor(uint32_t nId) const {
    for (size_t i = 0; i < kAppCursors.size(); ++i)
        if (kAppCursors[i].nId == nId) return cursors[i];
    return arrow;
}

void ReadSystemMetrics() {
    // A metric the toolkit cannot tell (no window manager) counts as 0.
    auto metric = [](wxSystemMetric which) { return std::max(0, wxSystemSettings::GetMetric(which)); };
    SystemMetrics.nMenuBarHeight = metric(wxSYS_MENU_Y);
    SystemMetrics.nFrameWidth = metric(wxSYS_FRAMESIZE_X);
    SystemMetrics.nFrameHeight = metric(wxSYS_FRAMESIZE_Y);
    SystemMetrics.nCaptionHeight = metric(wxSYS_CAPTION_Y);
    SystemMetrics.nBorderWidth = metric(wxSYS_BORDER_X);
    SystemMetrics.nBorderHeight = metric(wxSYS_BORDER_Y);
    SystemMetrics.nThumbWidth = metric(wxSYS_HTHUMB_X);
    SystemMetrics.nThumbHeight = metric(wxSYS_VTHUMB_Y);
}

void AppUIStartup() {
    ReadSystemMetrics();
    g_pDrawing = MakeDrawingObjects();
    ToolkitUIStartup();
    ActorModelUIStartup();
    ActorsWorldUIInit();
    SpacesUIInit();
    NetUIInit();
    MediaUIInit();
    UserSelUIInit();
    SetSmallProgressMaker(MakeSmallProgressDlg);
    SetToolWndCalls(EUIToolWnd::House,
                    {RoomsToolWndIsOpen, RoomsToolWndOpenClose, RoomsToolWndActivate});
    SetToolWndCalls(EUIToolWnd::XferMon,
                    {XferMonToolWndIsOpen, XferMonToolWndOpenClose, XferMonToolWndActivate});
    SetPoseEditorRunner(RunPoseEditor);
    // The top window is looked up at each call, not here, so a main frame made after this startup
    // still becomes the parent.
    SetMissingActorRunner([](const std::string& strTemplate, const std::string& strOutfit) {
        CMissingActorDlg::Open(strTemplate, strOutfit, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    });
    SetHtmlDialogRunner([](const std::string& strUrl, bool bOwned) {
        // A dialog that is not owned, or one opened while there is no application object, gets no
        // parent.
        wxWindow* pParent = bOwned && wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        if (ShowHTMLDialogFile(pParent, strUrl.c_str(), nullptr, nullptr)) return true;
        DebugLogF("W HTML dialog %s\n", strUrl.c_str());
        return false;
    });
}

void AppUIExit() {
    // The callbacks go before the libraries they lead into, so that no call arrives at one that
    // has already ended.
    SetHtmlDialogRunner(nullptr);
    SetMissingActorRunner(nullptr);
    SetPoseEditorRunner(nullptr);
    SetSmallProgressMaker(nullptr);
    SetToolWndCalls(EUIToolWnd::House, {});
    SetToolWndCalls(EUIToolWnd::XferMon, {});
    UserSelUIExit();
    MediaUIExit();
    NetUIExit();
    SpacesUIExit();
    ActorsWorldUIExit();
    ActorModelUIExit();
    ToolkitUIExit();
    // Last, after the libraries' windows have ended; pointers and references obtained through
    // AppDrawing are invalid from here on.
    g_pDrawing.reset();
}

int PumpMessages() {
    if (g_bPumping) return 0;
    g_bPumping = true;
    try {
        platform::MainQueue().RunPending();
        platform::MainTimers().RunDue();
        // With true, a yield that is already under way makes this one return quietly instead of
        // raising an assertion.
        if (wxTheApp) wxTheApp->Yield(true);
    } catch (...) {
        // Without this reset, one exception would leave the flag set and turn each later pump into
        // a no-op.
        g_bPumping = false;
        throw;
    }
    g_bPumping = false;
    return 0;
}
