#pragma once

// The toolkit's display-free answers (styles, colours), installed by the toolkit's start-up; the windowed start-up installs CToolkitWindowsPort over it.
#include "base/ports/ToolkitPort.h"

class CToolkitPort : public CNullToolkitPort {
public:
    // The program-wide popup menu goes to the popup-menu host, looked up at each call: it may be
    // made or gone after the install.
    int PopupMenuEndCapture() override;
    int PopupMenuBegin(CPopupMenuSink* pTarget, int32_t nMode) override;
    void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey, bool bChecked) override;
    int PopupMenuTrack(int32_t x, int32_t y) override;
    void PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey,
                          bool bChecked) override;
    void PopupMenuAddSeparator() override;
    void PopupMenuBeginSubMenu() override;
    void PopupMenuEndSubMenu(uint32_t nCaption) override;
    int PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x,
                           int32_t y) override;

    // The file functions' dialogs, shown while the message dialogs are installed.
    int AskOverwriteFile(const std::string& strSource, const std::string& strTarget,
                         intptr_t nValue) override;
    bool FileDialogProblem(const std::string& strText) override;
    int InfoQuestion(const std::string& strText) override;

    // The information dialog in question mode with the resource string, on the main thread.
    bool Question(int32_t nString) override;

    // ---- the style, problem dialog and console of the user-interface and output functions ----
    void SetStyleNames(const char* pszText) override;
    int LoadStyle(const char* pszName) override;
    bool GetStyleColor(const std::string& strName, uint32_t& cr) override;
    bool PutStyleColor(const std::string& strName, uint32_t cr) override;
    void FreePinPictures() override;
    int UIProblemDlg(const std::string& strText) override;
    int UIInfoDlg(const CInfoDlgRequest& request) override;
    uint32_t ConsoleWindow() override;
    void SetConsoleText(std::string_view text) override;
};

void InstallToolkitOwnPort();
void RemoveToolkitPort();
