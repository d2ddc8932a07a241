#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// What the base services need of subsystems that start later: the settings layer, the
// user-interface toolkit, the scene's frame timer, the script runtime and the application's
// globals. Each owner installs its hook at start-up, before other threads run; until then the
// defaults answer: settings read as their defaults, no message boxes (the mode without user
// interface), no frame timer, no script runtime. Every setter returns the hook it replaces
// (an empty function means the default), so tests can put it back.

// Settings: the value of section\name, or def when there is none.
using SettingsReader =
    std::function<std::string(const char* pszSection, const char* pszName, const char* pszDef)>;
SettingsReader SetSettingsReader(SettingsReader fnReader);
std::string SettingsRead(const char* pszSection, const char* pszName, const char* pszDef);

// The millisecond time of the last update of the actors, set by the actors in the world; 0
// until they first update.
extern std::atomic<int32_t> ActorsUpdatedTime;


// Each report of AppMessageBox that shows no box on a screen (caption, text, as the trace log has
// them; also a box that the mode without user interface writes to the log): a tool without
// boxes shows them to its user this way.
using AppReportHook = std::function<void(const std::string& strCaption, const std::string& strText)>;
AppReportHook SetAppReportHook(AppReportHook fnHook);
void CallAppReportHook(const std::string& strCaption, const std::string& strText);

// The application's globals that base reads: the main 3-D view's window (0 before the view
// exists; boxes are shown only while it is set) and the user-profile state, both set by their
// owners.
extern std::atomic<uintptr_t> MainViewWindow;
// The main frame's window handle in the handle table, which scripts see as hWnd(); set by the
// frame, 0 while there is none.
extern std::atomic<uint32_t> MainFrameWindow;
extern std::atomic<bool> UserProfileActive;
// Free placement: with it on and Ctrl held, the 3-D view's movement keys put the own actor down
// directly instead of walking. On at the start; the space and visit code switch it.
extern std::atomic<bool> FreePlacement;
// Interface sounds: the sound module's PlayUISound plays nothing while it is clear. On at the
// start; the main frame clears it while its creation makes the own actor.
extern std::atomic<bool> InterfaceSoundsAllowed;
void SetUserProfileName(std::string strName);
std::string UserProfileName();
// The profile flag and the user key name as one pair: other threads build key paths from both,
// so a switch sets them together under the profile lock and a reader never sees the flag of one
// user with the name of another.
struct CUserProfileState {
    bool m_bActive = false;
    std::string m_strName;
};
void SetUserProfile(bool bActive, std::string strName);
CUserProfileState UserProfileState();

// The community host: the host part of the community log-in address ("host" or "host:port"),
// recorded by the log-in; empty until then.
void SetCommunityHost(std::string strHost);
std::string CommunityHost();

// The file functions' dialogs, shown by the toolkit (ToolkitPort()). The file-exists question:
// 1 when the target does not exist; else the question's answer, 0 without a user interface (no
// toolkit, or zombie mode).
int AskOverwriteFile(const char* pszSource, const char* pszTarget, intptr_t nValue);
// The problem dialog with the text; without a user interface the text goes to the trace log as
// "ProblemDlg: %s\n".
void ShowProblemDlg(const std::string& strText);
// The information dialog's question; IDCANCEL without a user interface (no toolkit, or zombie
// mode).
int AskInfoQuestion(const std::string& strText);
