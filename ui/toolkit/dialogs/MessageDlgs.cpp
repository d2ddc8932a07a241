/*
 * Shows the problem, information and question boxes and answers the file functions' questions with
 * them. The entry points may be called from a worker thread: each hands a lambda to the main
 * queue, where the dialog runs through CModalDlg::DoModal while the caller waits for the result.
 * No-warn keys link one run to the next: a ticked box stores "1" under the key, and a later
 * message with that key is skipped. The FileDialog functions show something only between
 * InstallMessageDialogs and RemoveMessageDialogs.
 */
#include "ui/toolkit/dialogs/MessageDlgs.h"

#include <atomic>
#include <memory>
#include <utility>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/shell/ShellWeb.h"
#include "base/settings/Registry.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "platform/threads/TaskQueue.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "base/ports/SoundPort.h"
#include "base/ports/ToolkitPort.h"
#include "ui/toolkit/dialogs/MessageText.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "ui/toolkit/ToolkitPortImpl.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

constexpr int32_t kButtonStripPicture = 44;
constexpr uint32_t kBoxCaptionString = 1;
constexpr uint32_t kCloseString = 506;
constexpr uint32_t kYesString = 735;
constexpr uint32_t kNoString = 736;
constexpr uint32_t kHelpString = 1080;
constexpr uint32_t kQuestionCaptionString = 1083;
constexpr uint32_t kWarningCaptionString = 1084;

// The file functions' dialogs are shown while the message dialogs are installed; the port
// InstallMessageDialogs put in when there was none goes with RemoveMessageDialogs.
std::atomic<bool> g_bFileDialogs{false};
std::shared_ptr<IToolkitPort> g_pOwnPort;

std::mutex g_openMutex;
DialogShellOpen g_fnShellOpen;  // guarded by g_openMutex

int OpenWithShell(const std::string& strFile) {
    // Only a copy of the opener is taken under the lock. The call runs outside it, so an opener
    // that calls SetDialogShellOpen cannot deadlock, and one replaced meanwhile lives until it
    // returns.
    DialogShellOpen fnOpen;
    {
        std::lock_guard lock(g_openMutex);
        fnOpen = g_fnShellOpen;
    }
    return fnOpen ? fnOpen(strFile.c_str()) : ShellOpen(strFile.c_str());
}

// An unticked box leaves the stored value alone, so this can silence a message but not bring it
// back.
void StoreNoWarnWhenTicked(const std::string& strKey, IDialogView& view) {
    if (!strKey.empty() && view.IsChecked(kIdNoWarnBox)) RegPutString(kNoWarnSection, strKey, "1");
}

// Dialogs belong to the main thread; a caller elsewhere waits there for the answer. A queue
// that closed at shut-down answers fallback.
template <class R, class F>
R OnMainThread(F&& fn, R fallback) {
    try {
        // The lambdas capture their caller's locals by reference, which holds because the caller
        // waits here until they have run. The result type is taken from fallback, so the lambda's
        // result must convert to it.
        return platform::MainQueue().Send(std::forward<F>(fn));
    } catch (const platform::CQueueClosed&) {
        return fallback;
    }
}

// Before the style exists only the system's box can be shown; it has no no-warn box.
void SystemBox(const std::string& strText, uint32_t nIcon) {
    ToolkitPort()->MessageBox(strText, DialogString(kBoxCaptionString), MB_OK | nIcon);
}

void ShowProblem(int32_t nString, const char* pszArg1, const char* pszArg2,
                 const char* pszNoWarnKey, const char* pszHelpKey) {
    // Tested before the no-warn key, so a message that comes before the style is shown in the
    // system's box even when it is silenced.
    if (!MessageStyleLoaded()) {
        SystemBox(ComposeMessageText(nString, pszArg1, pszArg2), MB_ICONERROR);
        return;
    }
    CProblemDlg dlg;
    if (pszNoWarnKey) {
        if (IsMessageSilenced(pszNoWarnKey)) return;
        dlg.m_strNoWarnKey = pszNoWarnKey;
    }
    if (pszHelpKey) dlg.m_strHelpKey = pszHelpKey;
    dlg.m_strText = ComposeMessageText(nString, pszArg1, pszArg2);
    dlg.DoModal();
}

void ShowInfo(int32_t nString, const char* pszArg1, const char* pszArg2, const char* pszNoWarnKey) {
    if (!MessageStyleLoaded()) {
        SystemBox(ComposeMessageText(nString, pszArg1, pszArg2), kBoxIconInformation);
        return;
    }
    if (pszNoWarnKey && IsMessageSilenced(pszNoWarnKey)) return;
    CInfoDlg dlg;
    dlg.m_bWarning = 1;
    dlg.m_bCloseOnly = 1;
    dlg.m_strText = ComposeMessageText(nString, pszArg1, pszArg2);
    dlg.DoModal();
}

void ShowProblemText(const std::string& strText) {
    CProblemDlg dlg;
    dlg.m_strText = strText;
    dlg.DoModal();
}

}  // namespace

// A key that was never stored reads as "0" and so counts as not silenced.
bool IsMessageSilenced(const std::string& strNoWarnKey) {
    return RegGetString(kNoWarnSection, strNoWarnKey, "0").starts_with('1');
}

bool MessageStyleLoaded() { return StylePicture(kButtonStripPicture).m_pDIB != nullptr; }

CProblemDlg::~CProblemDlg() {
    // Only a dialog whose set-up ran has played the sound; one skipped by DoModal has no slot to
    // free.
    if (m_bSoundPlayed) SoundPort()->FreeSlotSound(kProblemSoundSlot);
}

int CProblemDlg::DoModal() {
    // Stays the result when the dialog is skipped, so a caller without a user interface sees the
    // problem as acknowledged.
    int nResult = kDlgOK;
    if (ZombieMode.load()) {
        DebugLogF("ZomMode: Skipping CProblemDlg %s\n", m_strText.c_str());
    } else {
        ShellPort()->SetMainTick(0);
        nResult = CModalDlg::DoModal();
        ShellPort()->SetMainTick(1);
    }
    // A waiter learns of every end, not only of OK.
    if (m_hDoneEvent) m_hDoneEvent->Signal(nResult);
    return nResult;
}

bool CProblemDlg::OnInitDialog(IDialogView& view) {
    ToolkitPort()->PopupMenuEndCapture();
    view.SkinnedSetUp();
    view.SetText(kIdProblemText, m_strText);
    SoundPort()->PlaySlotSound(kProblemSoundSlot, false, nullptr);
    m_bSoundPlayed = true;
    // The key names a setting that holds the address. Without a key or an address the Help button
    // is hidden, and OnButton does nothing while the address is empty.
    if (!m_strHelpKey.empty()) m_strHelpUrl = RegGetString(kHelpSection, m_strHelpKey);
    if (m_strHelpKey.empty() || m_strHelpUrl.empty()) view.Show(kIdProblemHelp, false);
    if (m_strNoWarnKey.empty()) view.Show(kIdNoWarnBox, false);
    view.MakeTopmost();
    view.StartMessagePicture("PROBLEM");
    return true;
}

void CProblemDlg::OnOK(IDialogView& view) {
    // Signalled while the dialog is still up, so a waiter may go on before it closes. The second
    // signal in DoModal is then ignored.
    if (m_hDoneEvent) m_hDoneEvent->Signal(kDlgOK);
    StoreNoWarnWhenTicked(m_strNoWarnKey, view);
    view.End(kDlgOK);
}

void CProblemDlg::OnCancel(IDialogView& view) {
    if (m_hDoneEvent) m_hDoneEvent->Signal(kDlgCancel);
    view.End(kDlgCancel);
}

void CProblemDlg::OnButton(int nId, IDialogView& /*view*/) {
    if (nId == kIdProblemHelp && !m_strHelpUrl.empty()) NavigateMainView(m_strHelpUrl.c_str(), 1);
}

void CProblemDlg::OnActivate(IDialogView& view) { view.RedrawPicture(); }

bool CInfoDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetSkinCaption(DialogString(m_bWarning ? kWarningCaptionString : kQuestionCaptionString));
    if (!m_strText.empty()) view.SetText(kIdInfoText, m_strText);
    if (m_bQuestion) {
        view.SetText(kIdOK, DialogString(kYesString));
        if (m_bDisableYes) view.Enable(kIdOK, false);
        view.SetText(kIdCancel, DialogString(kNoString));
    } else if (!m_strHelp.empty()) {
        view.SetText(kIdCancel, DialogString(kHelpString));
    }
    // Comes after the labels above because it overrides them: OK is hidden and the Cancel button
    // reads Close, whatever was set before.
    if (m_bCloseOnly) {
        view.Show(kIdOK, false);
        view.SetText(kIdCancel, DialogString(kCloseString));
    }
    if (m_strNoWarnKey.empty()) {
        view.Show(kIdNoWarnBox, false);
    } else {
        view.Show(kIdNoWarnBox, true);
        if (IsMessageSilenced(m_strNoWarnKey)) {
            // A silenced dialog ends in its own set-up, so the window runner returns kDlgOK
            // without showing it; a silenced question therefore counts as Yes.
            view.End(kDlgOK);
            return true;
        }
    }
    // A tip is a warning with another picture: m_bTip has no effect unless m_bWarning is set.
    const char* pszPicture = !m_bWarning ? "QMARK" : m_bTip ? "TIP" : "WARN";
    view.StartMessagePicture(pszPicture);
    return true;
}

void CInfoDlg::OnOK(IDialogView& view) {
    StoreNoWarnWhenTicked(m_strNoWarnKey, view);
    view.End(kDlgOK);
}

void CInfoDlg::OnCancel(IDialogView& view) {
    // Where Close is the one button on show, the tick has to be kept here, as OnOK does it. With
    // two buttons Cancel drops the tick.
    if (m_bCloseOnly) StoreNoWarnWhenTicked(m_strNoWarnKey, view);
    if (!m_strHelp.empty()) {
        // With a help target the button opens it and the dialog stays up, as End is not called.
        OpenWithShell(m_strHelp);
        return;
    }
    view.End(kDlgCancel);
}

DialogShellOpen SetDialogShellOpen(DialogShellOpen fnOpen) {
    std::lock_guard lock(g_openMutex);
    // After the swap fnOpen holds the former opener, which the caller can put back later.
    // Installing an empty function makes ShellOpen the opener again.
    std::swap(g_fnShellOpen, fnOpen);
    return fnOpen;
}

void ShowProblemDlgOnMain(int32_t nString, const char* pszArg1, const char* pszArg2,
                          const char* pszNoWarnKey, const char* pszHelpKey) {
    OnMainThread(
        [&] {
            ShowProblem(nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
            return 0;
        },
        0);
}

void ShowInfoDlgOnMain(int32_t nString, const char* pszArg1, const char* pszArg2,
                       const char* pszNoWarnKey) {
    OnMainThread(
        [&] {
            ShowInfo(nString, pszArg1, pszArg2, pszNoWarnKey);
            return 0;
        },
        0);
}

void ShowFileProblemDlgOnMain(const platform::FileException& error, const std::string& strName) {
    // Composed on the calling thread, so only the finished string is used on the main thread.
    std::string strText = FileProblemText(strName, error.OsError());
    OnMainThread(
        [&] {
            ShowProblemText(strText);
            return 0;
        },
        0);
}

void InstallMessageDialogs() {
    g_bFileDialogs = true;
    // The toolkit's port answers the file functions' dialogs; one is there from here on.
    if (!ToolkitPortInstalled()) {
        g_pOwnPort = std::make_shared<CToolkitPort>();
        InstallToolkitPort(g_pOwnPort);
    }
}

void RemoveMessageDialogs() {
    g_bFileDialogs = false;
    // The port is taken out only while it is still the installed one; a port put in later by
    // somebody else stays.
    if (g_pOwnPort && ToolkitPort() == g_pOwnPort) InstallToolkitPort(nullptr);
    g_pOwnPort.reset();
}

int FileDialogAskOverwrite(const std::string& strTarget, intptr_t nValue) {
    if (!g_bFileDialogs) return CNullToolkitPort().AskOverwriteFile({}, strTarget, nValue);
    return OnMainThread(
        [&] {
            std::string strFile = strTarget;
            // The file functions copy to the name they asked about.
            return AskOverwriteFile(strFile, int32_t(nValue), false);
        },
        0);
}

bool FileDialogProblemText(const std::string& strText) {
    if (!g_bFileDialogs) return false;
    OnMainThread(
        [&] {
            ShowProblemText(strText);
            return 0;
        },
        0);
    return true;
}

int FileDialogQuestion(const std::string& strText) {
    if (!g_bFileDialogs) return CNullToolkitPort().InfoQuestion(strText);
    return OnMainThread(
        [&] {
            CInfoDlg dlg;
            dlg.m_bQuestion = 1;
            dlg.m_strText = strText;
            // The dialog's result codes become message box answers; anything but OK, a missing
            // runner included, is IDCANCEL.
            return dlg.DoModal() == kDlgOK ? IDOK : IDCANCEL;
        },
        IDCANCEL);
}
