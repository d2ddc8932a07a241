/*
 * Shows a web page in a modal dialog and hands back what the page returned, and plays a video in a
 * full-screen frame. The dialog gets its result on one of two routes, a message posted by the
 * page's replaced window.close or the window's own close event, and a shared flag lets only the
 * first one count. The video half wraps one frame and media control in callbacks that
 * PlayVideoToEnd drives, while a private event loop keeps events flowing. The callbacks capture
 * locals by reference, so neither function may return while its window is still in use.
 */
#include "base/shell/HtmlVideo_ui.h"

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/mediactrl.h>
#include <wx/sizer.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ports/ShellPort.h"
#include "base/shell/HtmlExternal.h"
#include "base/shell/VideoPlay.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "platform/web/WebEngine_ui.h"

namespace {

// The shell widened the URL into a buffer of this many characters.
constexpr size_t kMaxDialogUrl = 520;
constexpr char kCloseHandler[] = "tessarandDialog";
// window.close() hands the return value over before the dialog goes: "1" and the value as
// text, or "0" when there is none.
constexpr char kReturnValueScript[] =
    "(function(){var r=window.returnValue;"
    "return (r===undefined||r===null)?'0':'1'+String(r);})()";

// "1abc" gives "abc" and "1" alone gives an empty string, which differs from no value; "0" and an
// empty text give no value.
HtmlDialogReturn ParseReturn(const wxString& text) {
    std::string s = platform::Utf8ToAnsi(text.utf8_string());
    if (s.empty() || s[0] != '1') return std::nullopt;
    return s.substr(1);
}

wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}

// Until the media control has loaded, failed, or the time is up.
constexpr std::chrono::milliseconds kLoadTimeout{10000};

}  // namespace

int ShowHTMLDialogFile(wxWindow* pParent, const char* pszUrl, const void* /*pIgnored*/,
                       HtmlDialogReturn* pReturn) {
    // The limit itself is accepted: 520 characters pass, 521 give 0.
    if (!pszUrl || std::strlen(pszUrl) > kMaxDialogUrl) return 0;
    if (!platform::WebEngineAvailable()) return 0;
    wxDialog dialog(pParent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(640, 480),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // The dialog is the view's parent and destroys it, so no path here deletes it.
    wxWebView* pView = platform::NewWebView(&dialog, wxID_ANY);
    if (!pView) return 0;
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(pView, 1, wxEXPAND);
    dialog.SetSizer(pSizer);

    HtmlDialogReturn result;
    // Set by the route that ends the dialog first; the other one then returns at once, so EndModal
    // runs once and the result is not overwritten.
    bool bDone = false;
    // As every web view of the program: no context menu, and window.external for the dialog's
    // own page.
    pView->EnableContextMenu(false);
    // The script goes in only when its handler could be registered, and at document start, so that
    // the page's own scripts already find the object.
    if (pView->AddScriptMessageHandler(kExternalHandler))
        pView->AddUserScript(kExternalUserScript, wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    if (pView->AddScriptMessageHandler(kCloseHandler)) {
        pView->AddUserScript(
            wxString::Format("window.close=function(){window.webkit.messageHandlers.%s."
                             "postMessage(%s);};",
                             kCloseHandler, kReturnValueScript),
            wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    }
    pView->Bind(
        platform::WebViewEventType(platform::EWebViewEvent::ScriptMessage),
        [&](wxWebViewEvent& event) {
            // The GTK port leaves the handler's name empty: the external object posts a JSON array,
            // the close a text that begins with "0" or "1".
            const std::string strMessage = event.GetString().utf8_string();
            // Both handlers arrive in this one event, so the first character tells them apart. An
            // array that does not parse is dropped without a call.
            if (!strMessage.empty() && strMessage[0] == '[') {
                if (std::optional<std::vector<std::string>> texts = ReadExternalMessage(strMessage))
                    ShellPort()->HtmlExternalCall(*texts);
                return;
            }
            if (bDone) return;
            bDone = true;
            result = ParseReturn(event.GetString());
            dialog.EndModal(wxID_OK);
        });
    dialog.Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent&) {
        if (bDone) return;
        bDone = true;
        wxString out;
        // The window's own close button never reaches the page's window.close, so the same script
        // is run directly while the page is still there. If it fails, the result stays without a
        // value.
        if (pView->RunScript(kReturnValueScript, &out)) result = ParseReturn(out);
        dialog.EndModal(wxID_CANCEL);
    });
    pView->LoadURL(ToWx(pszUrl));
    dialog.ShowModal();
    if (pReturn) *pReturn = result;
    return 1;
}

int PlayAVIFullScreen(const char* pszFile) {
    std::filesystem::path file = platform::HostPath(pszFile ? pszFile : "");
    std::unique_ptr<wxFrame> frame;
    wxMediaCtrl* pMedia = nullptr;
    bool bLoaded = false;
    wxGUIEventLoop loop;
    wxEventLoopActivator activate(&loop);
    using Clock = std::chrono::steady_clock;
    // Dispatches events in slices of about 10 ms until the span is over or fnDone answers true,
    // and returns the time really spent. That can exceed the span, as the clock is only checked
    // between dispatches.
    auto runFor = [&loop](std::chrono::milliseconds span, auto fnDone) {
        auto start = Clock::now();
        for (auto end = start + span; Clock::now() < end && !fnDone();) loop.DispatchTimeout(10);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    CVideoPlayer player;
    // A null or missing file is refused in here and not earlier, so PlayVideoToEnd sees it like
    // any other failure to open.
    player.m_fnOpen = [&] {
        std::error_code ec;
        if (!pszFile || !std::filesystem::is_regular_file(file, ec)) return false;
        frame = std::make_unique<wxFrame>(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                          wxDefaultSize, wxBORDER_NONE | wxSTAY_ON_TOP);
        pMedia = new wxMediaCtrl();
        if (!pMedia->Create(frame.get(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                            wxDefaultSize, 0, wxMEDIABACKEND_GSTREAMER))
            return false;
        pMedia->Bind(wxEVT_MEDIA_LOADED, [&bLoaded](wxMediaEvent&) { bLoaded = true; });
        if (!pMedia->Load(wxString::FromUTF8(file.string()))) return false;
        frame->ShowFullScreen(true);
        // Loading finishes through an event, so the loop must run here; the handler's flag ends
        // the wait early, and without it the timeout makes the open fail.
        runFor(kLoadTimeout, [&] { return bLoaded; });
        return bLoaded;
    };
    player.m_fnLength = [&] { return int64_t(pMedia->Length()); };
    player.m_fnPlay = [&] { return pMedia->Play(); };
    player.m_fnPlaying = [&] { return pMedia->GetState() == wxMEDIASTATE_PLAYING ? 1 : 0; };
    player.m_fnRun = [&](int64_t nMillis) {
        return int64_t(runFor(std::chrono::milliseconds(nMillis), [] { return false; }));
    };
    player.m_fnClose = [&] {
        // The control is a child of the frame and goes with it, so it has to be stopped first.
        if (pMedia) pMedia->Stop();
        frame.reset();
    };
    return PlayVideoToEnd(player);
}
