/*
 * Puts wxWidgets dialogs behind the folder and open-file choosers that the rest of the program
 * calls. FolderBrowserUIInit installs the two chooser functions and keeps the ones they replace;
 * FolderBrowserUIExit puts those back. Each chooser converts the request's ANSI strings to
 * wxString, runs a modal dialog over ChooserOwner's window and returns an ANSI path, with an empty
 * string for cancel.
 */
#include "spaces/ui/FolderBrowser_ui.h"

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include <utility>

#include "platform/text/Text1252.h"

namespace {

wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}
std::string FromWx(const wxString& text) { return platform::Utf8ToAnsi(text.utf8_string()); }

FolderChooser g_fnPrevFolder;
OpenFileChooser g_fnPrevOpenFile;
bool g_bInstalled = false;

std::string ChooseFolderWx(const CFolderRequest& request) {
    return CFolderBrowser(ChooserOwner(), request.m_strTitle, request.m_nFlags)
        .Run(request.m_strStart);
}

std::string ChooseOpenFileWx(const COpenFileRequest& request) {
    // The filter is the shown text, a bar, then the patterns: "*.ABC" becomes "*.ABC|*.ABC;*.abc".
    const wxString pattern = ToWx(request.m_strPattern);
    // The host's names keep their case: the pattern is offered in both.
    const wxString filter = pattern + "|" + pattern + ";" + pattern.Lower();
    wxFileDialog dlg(ChooserOwner(), ToWx(request.m_strTitle), ToWx(request.m_strFolder),
                     wxEmptyString, filter, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return {};
    // The default extension may come with or without its dot: for ".abc" the comparison gives 1
    // and substr drops the dot, for "abc" it gives 0 and keeps everything.
    wxFileName name(dlg.GetPath());
    // A name typed without an extension gets the chooser's own.
    if (!name.HasExt() && !request.m_strDefaultExt.empty())
        name.SetExt(ToWx(request.m_strDefaultExt.substr(request.m_strDefaultExt[0] == '.')));
    return FromWx(name.GetFullPath());
}

}  // namespace

CFolderBrowser::CFolderBrowser(wxWindow* pOwner, std::string strTitle, uint32_t nFlags)
    : m_pOwner(pOwner), m_strTitle(std::move(strTitle)), m_nFlags(nFlags) {}

std::string CFolderBrowser::Run(const std::string& strStart) const {
    // The platform's folder dialog gives file-system folders only, which the flags ask for.
    long nStyle = wxDD_DEFAULT_STYLE;
    // One bit shared with kFolderBrowseFlags is enough to demand an existing folder.
    if (m_nFlags & kFolderBrowseFlags) nStyle |= wxDD_DIR_MUST_EXIST;
    wxDirDialog dlg(m_pOwner, ToWx(m_strTitle), ToWx(strStart), nStyle);
    if (dlg.ShowModal() != wxID_OK) return {};
    return FromWx(dlg.GetPath());
}

// Can still be null when no window is active and the application has no top window.
wxWindow* ChooserOwner() {
    wxWindow* pOwner = wxGetActiveWindow();
    if (!pOwner && wxTheApp) pOwner = wxTheApp->GetTopWindow();
    return pOwner;
}

void FolderBrowserUIInit() {
    if (g_bInstalled) return;
    g_bInstalled = true;
    g_fnPrevFolder = SetFolderChooser(ChooseFolderWx);
    g_fnPrevOpenFile = SetOpenFileChooser(ChooseOpenFileWx);
}

// Without a preceding FolderBrowserUIInit this returns at once, so empty saved choosers never
// replace the current ones.
void FolderBrowserUIExit() {
    if (!g_bInstalled) return;
    g_bInstalled = false;
    SetFolderChooser(std::move(g_fnPrevFolder));
    SetOpenFileChooser(std::move(g_fnPrevOpenFile));
}
