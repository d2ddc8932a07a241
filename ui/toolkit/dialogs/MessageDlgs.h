#pragma once

// The problem dialog and the information and question dialog, and the implementations of the
// program-wide ProblemDlg, InfoDlg and FileProblemDlg behind them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/File.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

// The box type of the information icon (the error report's types lack it).
inline constexpr uint32_t kBoxIconInformation = 0x40;

inline constexpr uint32_t kProblemDlgTemplate = 260;
inline constexpr uint32_t kInfoDlgTemplate = 219;

// Controls of the templates.
inline constexpr int kIdProblemText = 1103;
inline constexpr int kIdProblemHelp = 1104;
inline constexpr int kIdNoWarnBox = 1189;
inline constexpr int kIdInfoText = 265;

// The settings section of the no-warn values and the one of the help addresses.
inline constexpr char kNoWarnSection[] = "HelpFlags";
inline constexpr char kHelpSection[] = "Settings";
// The problem sound.
inline constexpr int32_t kProblemSoundSlot = 5;

// Whether the user silenced the message of that no-warn key: its value begins with "1".
bool IsMessageSilenced(const std::string& strNoWarnKey);
// Whether the style's dialogs can be shown yet: its push-button strip (sub-picture 44) is made
// when a style loads.
bool MessageStyleLoaded();

class CProblemDlg : public CModalDlg {
public:
    CProblemDlg() : CModalDlg(kProblemDlgTemplate) {}
    ~CProblemDlg() override;

    std::string m_strText;
    // Signalled with the result however the dialog closes.
    std::shared_ptr<CDoneEvent> m_hDoneEvent;
    std::string m_strNoWarnKey;
    std::string m_strHelpKey;
    std::string m_strHelpUrl;

    // In the mode without user interface only the trace line, and 1. The master tick stops
    // for the dialog and is started afterwards, whether or not it ran before.
    int DoModal() override;
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnCancel(IDialogView& view) override;
    void OnButton(int nId, IDialogView& view) override;
    void OnActivate(IDialogView& view) override;

private:
    bool m_bSoundPlayed = false;
};

class CInfoDlg : public CModalDlg {
public:
    CInfoDlg() : CModalDlg(kInfoDlgTemplate) {}

    int32_t m_bQuestion = 0;
    std::string m_strText;
    int32_t m_bWarning = 0;
    int32_t m_bTip = 0;
    std::string m_strNoWarnKey;
    std::string m_strHelp;
    int32_t m_bDisableYes = 0;
    int32_t m_bCloseOnly = 0;

    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnCancel(IDialogView& view) override;

private:
    void StoreNoWarn(IDialogView& view) const;
};

// The opener of the information dialog's help: the shell's by default; tests put in their own.
using DialogShellOpen = std::function<int(const char* pszFileOrUrl)>;
DialogShellOpen SetDialogShellOpen(DialogShellOpen fnOpen);

// The problem, information and file-problem dialogs shown on the main thread while the caller
// waits: what the toolkit's port answers with its windows.
void ShowProblemDlgOnMain(int32_t nString, const char* pszArg1, const char* pszArg2,
                          const char* pszNoWarnKey, const char* pszHelpKey);
void ShowInfoDlgOnMain(int32_t nString, const char* pszArg1, const char* pszArg2,
                       const char* pszNoWarnKey);
void ShowFileProblemDlgOnMain(const platform::FileException& error, const std::string& strName);
// Puts the dialogs behind ProblemDlg, InfoDlg and FileProblemDlg and behind the file
// functions' problem, question and file-exists dialogs of the toolkit's port (installing the
// display-free port when none is). Called off the main thread, each runs its dialog on the main
// thread and the caller waits. RemoveMessageDialogs takes them out again.
void InstallMessageDialogs();
void RemoveMessageDialogs();

// The file functions' dialogs as the toolkit's port shows them; while the message dialogs are
// not installed each answers as without a user interface (0, false, IDCANCEL).
int FileDialogAskOverwrite(const std::string& strTarget, intptr_t nValue);
bool FileDialogProblemText(const std::string& strText);
int FileDialogQuestion(const std::string& strText);
