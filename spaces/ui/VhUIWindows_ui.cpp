/*
 * Supplies the windowed file dialog, HTML dialog and quick-help page as a table of functions
 * handed to SetVhUIWindows. Init keeps the table it replaces and Exit puts that one back;
 * g_bInstalled turns a repeated call of either into a no-op. The quick-help frame and its web view
 * are shared globals, set together once both exist, reused by later calls and cleared together
 * when the frame goes. Text crosses between ANSI strings and wxWidgets through ToWx and FromWx.
 */
#include "spaces/ui/VhUIWindows_ui.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include "base/shell/HtmlVideo_ui.h"
#include "platform/text/Text1252.h"
#include "platform/web/WebEngine_ui.h"
#include "spaces/ui/FolderBrowser_ui.h"

namespace {

wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}
std::string FromWx(const wxString& text) { return platform::Utf8ToAnsi(text.utf8_string()); }

CVhUIWindows g_previous;
bool g_bInstalled = false;
wxFrame* g_pQuickHelp = nullptr;
wxWebView* g_pQuickHelpView = nullptr;

constexpr int kQuickHelpWidth = 520;
constexpr int kQuickHelpHeight = 560;

std::optional<std::string> HtmlDialogWx(const std::string& strUrl, const std::string&) {
    // The options text sized the dialog where it came from; the web view's dialog sizes itself.
    HtmlDialogReturn answer;
    // A dialog that could not be shown gives no value, while one that closed without a return
    // value gives an empty string, so a caller can tell the two apart.
    if (!ShowHTMLDialogFile(ChooserOwner(), strUrl.c_str(), nullptr, &answer)) return std::nullopt;
    return answer.value_or("");
}

}  // namespace

std::string VhFileDlgWx(const CVhFileDlgRequest& request) {
    long nStyle = request.m_bOpen ? wxFD_OPEN : (wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    wxFileDialog dlg(nullptr, wxEmptyString, ToWx(request.m_strFolder),
                     ToWx(request.m_strFileName), ToWx(VhFileDlgFilter(request.m_strFilter)),
                     nStyle);
    if (dlg.ShowModal() != wxID_OK) return {};
    // In the extension step below, the comparison with the dot yields 1 or 0, the number of
    // leading characters dropped: ".txt" and "txt" both set "txt".
    wxFileName name(dlg.GetPath());
    // A name typed without an extension gets the default one.
    if (!name.HasExt() && !request.m_strExtension.empty())
        name.SetExt(ToWx(request.m_strExtension.substr(request.m_strExtension[0] == '.')));
    return FromWx(name.GetFullPath());
}

bool ShowQuickHelpWindow(const std::filesystem::path& page) {
    if (!platform::WebEngineAvailable()) return false;
    // A page that cannot be opened reads as an empty text, and the window is still shown.
    std::ifstream in(page, std::ios::binary);
    const std::string strPage{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!g_pQuickHelp) {
        auto* pFrame = new wxFrame(ChooserOwner(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxSize(kQuickHelpWidth, kQuickHelpHeight));
        wxWebView* pView = platform::NewWebView(pFrame, wxID_ANY);
        // The globals are not set yet at this point, so after a failure the next call starts again
        // with a new frame.
        if (!pView) {
            pFrame->Destroy();
            return false;
        }
        pView->EnableContextMenu(false);
        // The page is shown as text given to the view, with no folder behind it: it can reach
        // no file, and a link to one is not followed.
        pView->Bind(platform::WebViewEventType(platform::EWebViewEvent::Navigating),
                    [](wxWebViewEvent& event) {
                        if (event.GetURL().Lower().StartsWith("file:")) event.Veto();
                    });
        pView->Bind(platform::WebViewEventType(platform::EWebViewEvent::TitleChanged),
                    [pFrame](wxWebViewEvent& event) { pFrame->SetTitle(event.GetString()); });
        auto* pSizer = new wxBoxSizer(wxVERTICAL);
        pSizer->Add(pView, 1, wxEXPAND);
        pFrame->SetSizer(pSizer);
        // Destroy events of child windows travel up to their parents, so the handler compares the
        // object: the web view's own end must not be taken for the frame's.
        pFrame->Bind(wxEVT_DESTROY, [pFrame](wxWindowDestroyEvent& event) {
            if (event.GetEventObject() == pFrame) {
                g_pQuickHelp = nullptr;
                g_pQuickHelpView = nullptr;
            }
            event.Skip();
        });
        g_pQuickHelp = pFrame;
        g_pQuickHelpView = pView;
    }
    g_pQuickHelpView->SetPage(ToWx(strPage), "");
    g_pQuickHelp->Show();
    g_pQuickHelp->Raise();
    return true;
}

wxFrame* QuickHelpWindow() { return g_pQuickHelp; }

void VhUIWindowsInit() {
    if (g_bInstalled) return;
    CVhUIWindows windows;
    windows.m_fnFileDlg = VhFileDlgWx;
    windows.m_fnHtmlDialog = HtmlDialogWx;
    windows.m_fnShowQuickHelp = ShowQuickHelpWindow;
    g_previous = SetVhUIWindows(std::move(windows));
    g_bInstalled = true;
}

void VhUIWindowsExit() {
    if (!g_bInstalled) return;
    // Destroying a top-level window is put off until the event loop is idle, so the pointers are
    // cleared here without waiting for the destroy handler.
    if (g_pQuickHelp) g_pQuickHelp->Destroy();
    g_pQuickHelp = nullptr;
    g_pQuickHelpView = nullptr;
    SetVhUIWindows(std::move(g_previous));
    g_bInstalled = false;
}
