#pragma once

// The folder chooser on the platform's folder dialog (wxDirDialog) and the page-file chooser on
// its file dialog, as the spaces' dialogs use them through FolderChoice.h. Main thread only.
#include <cstdint>
#include <string>

#include "spaces/FolderChoice.h"

class wxWindow;

// The folder-browse description: owner window, no root (everything the platform shows), the
// title and the flags (only file-system folders); Run shows it.
class CFolderBrowser {
public:
    CFolderBrowser(wxWindow* pOwner, std::string strTitle, uint32_t nFlags = kFolderBrowseFlags);

    // The chosen folder's path, empty when the user cancelled; the dialog starts in strStart
    // when given.
    std::string Run(const std::string& strStart = {}) const;

private:
    wxWindow* m_pOwner;
    std::string m_strTitle;
    uint32_t m_nFlags;
};

// The owner the choosers use: the active window (a dialog running now), else the main window.
wxWindow* ChooserOwner();

// The windowed start of the choosers, and its end.
void FolderBrowserUIInit();
void FolderBrowserUIExit();
