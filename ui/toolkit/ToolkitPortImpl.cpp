/*
 * Forwards the port's calls to the popup-menu host, the file dialogs, the style functions, the
 * message dialogs and the script editor's console. Without a popup-menu host the menu calls that
 * return a number answer 0 and the others do nothing. A menu is built over several calls, with the
 * state kept in the host and none in this class. Question alone moves its dialog to the main
 * queue; UIInfoDlg shows its own directly.
 */
#include "ui/toolkit/ToolkitPortImpl.h"

#include "platform/threads/TaskQueue.h"
#include "script/compiler/SrcEdit.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/SrcEditConsole.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "script/sysfuncs/shell/SrcEditConsole.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/MessageText.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "ui/toolkit/style/UIStyle.h"

int CToolkitPort::PopupMenuEndCapture() {
    return PopupMenuHost() ? PopupMenuHost()->EndCapture() : 0;
}

int CToolkitPort::PopupMenuBegin(CPopupMenuSink* pTarget, int32_t nMode) {
    // The host takes the mode first and the target second, the reverse of this method's order.
    return PopupMenuHost() ? PopupMenuHost()->Begin(nMode, pTarget) : 0;
}

void CToolkitPort::PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey,
                                       bool bChecked) {
    if (PopupMenuHost()) PopupMenuHost()->AddItemRes(nString, nCommand, bGrey, bChecked);
}

int CToolkitPort::PopupMenuTrack(int32_t x, int32_t y) {
    return PopupMenuHost() ? PopupMenuHost()->Track(0, x, y) : 0;
}

void CToolkitPort::PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey,
                                    bool bChecked) {
    if (PopupMenuHost()) PopupMenuHost()->AddItem(strText, nCommand, bGrey, bChecked);
}

void CToolkitPort::PopupMenuAddSeparator() {
    if (PopupMenuHost()) PopupMenuHost()->AddSeparator();
}

void CToolkitPort::PopupMenuBeginSubMenu() {
    if (PopupMenuHost()) PopupMenuHost()->BeginSubMenu();
}

void CToolkitPort::PopupMenuEndSubMenu(uint32_t nCaption) {
    if (PopupMenuHost()) PopupMenuHost()->EndSubMenu(nCaption);
}

int CToolkitPort::PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x,
                                     int32_t y) {
    return PopupMenuHost() ? PopupMenuHost()->TrackList(records, 0, x, y) : 0;
}

int CToolkitPort::AskOverwriteFile(const std::string&, const std::string& strTarget,
                                   intptr_t nValue) {
    // The question gets just the target's name; the source name is dropped.
    return FileDialogAskOverwrite(strTarget, nValue);
}

bool CToolkitPort::FileDialogProblem(const std::string& strText) {
    return FileDialogProblemText(strText);
}

int CToolkitPort::InfoQuestion(const std::string& strText) { return FileDialogQuestion(strText); }

bool CToolkitPort::Question(int32_t nString) {
    // The dialog and its text are made inside the task, so both belong to the thread that runs the
    // main queue and not to the caller's. The string number is captured by value.
    auto ask = [nString] {
        CInfoDlg dlg;
        dlg.m_bQuestion = 1;
        dlg.m_strText = ComposeMessageText(nString, nullptr, nullptr);
        // Any result other than kDlgOK counts as a no.
        return dlg.DoModal() == kDlgOK;
    };
    try {
        // Send hands back the task's own answer, so the caller waits here until the dialog has
        // been closed.
        return platform::MainQueue().Send(ask);
    } catch (const platform::CQueueClosed&) {
        return false;  // shut-down: nobody is left to confirm
    }
}

// The :: selects the free function; without it the method would call itself without end.
void CToolkitPort::SetStyleNames(const char* pszText) { ::SetStyleNames(pszText); }

int CToolkitPort::LoadStyle(const char* pszName) { return LoadUIStyle(pszName); }

bool CToolkitPort::GetStyleColor(const std::string& strName, uint32_t& cr) {
    return GetStyleColorByName(strName, cr);
}

bool CToolkitPort::PutStyleColor(const std::string& strName, uint32_t cr) {
    return PutStyleColorByName(strName, cr);
}

// Qualified for the same reason as SetStyleNames: the member hides the free function of that name.
void CToolkitPort::FreePinPictures() { ::FreePinPictures(); }

// The problem dialog has the one button: its modal result is OK.
int CToolkitPort::UIProblemDlg(const std::string& strText) {
    ProblemDlgText(strText);
    return 1;
}

// The information dialog in the form the script asked for. The confirm form's option word
// selects nothing the dialog has; the warning form's second text is shown below the first, never
// opened as a help address, since it comes from a script.
int CToolkitPort::UIInfoDlg(const CInfoDlgRequest& request) {
    CInfoDlg dlg;
    dlg.m_strText = request.m_strText;
    switch (request.m_form) {
        case EInfoDlgForm::Question:
            dlg.m_bQuestion = 1;
            break;
        case EInfoDlgForm::Confirm:
            break;
        case EInfoDlgForm::Tip:
            // A tip sets both flags, while the warning form sets m_bWarning alone.
            dlg.m_bWarning = 1;
            dlg.m_bTip = 1;
            break;
        case EInfoDlgForm::Warning:
            dlg.m_bWarning = 1;
            // A missing or empty second text adds nothing, so no blank lines trail the first. With
            // "A" and "B" the dialog shows A, an empty line and B.
            if (request.m_text2 && !request.m_text2->empty())
                dlg.m_strText += "\r\n\r\n" + *request.m_text2;
            break;
    }
    return dlg.DoModal();
}

// Asked on script threads, which must not reach an editor the main thread may close.
uint32_t CToolkitPort::ConsoleWindow() { return CSrcEditDlg::ConsoleWindow(); }

void CToolkitPort::SetConsoleText(std::string_view text) {
    SrcEditConsoleText(std::string(text), false);
}

void InstallToolkitOwnPort() { InstallToolkitPort(std::make_shared<CToolkitPort>()); }

// Installs null and not the port that was there before InstallToolkitOwnPort, so an earlier port
// does not come back through this call.
void RemoveToolkitPort() { InstallToolkitPort(nullptr); }
