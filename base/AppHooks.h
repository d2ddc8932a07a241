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

// A message box of the user-interface toolkit: text, caption and the box type flags in; the
// button pressed out. Without it no box can be shown.
using MessageBoxHook =
    std::function<int(const std::string& strText, const std::string& strCaption, uint32_t nType)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook fnBox);
bool HasMessageBoxHook();
// Only when HasMessageBoxHook().
int CallMessageBoxHook(const std::string& strText, const std::string& strCaption, uint32_t nType);

// The clipboard of the user-interface toolkit: puts a 1252 text on it as plain text and answers
// whether it could. Without it there is no clipboard to open.
using ClipboardHook = std::function<bool(const std::string& strText)>;
ClipboardHook SetClipboardHook(ClipboardHook fnClipboard);
bool HasClipboardHook();
// Only when HasClipboardHook().
bool CallClipboardHook(const std::string& strText);

// The warning beep that stands in for a box that cannot be shown.
using BeepHook = std::function<void()>;
BeepHook SetBeepHook(BeepHook fnBeep);
void WarningBeep();

// The keyboard of the user-interface toolkit: the state of a virtual key (the platform's key
// codes) as the platform's key state gives it, bit 15 set while the key is down and bit 0 while
// it is toggled on. Without the hook every key reads 0.
using KeyStateHook = std::function<int16_t(int32_t nVirtualKey)>;
KeyStateHook SetKeyStateHook(KeyStateHook fnHook);
int16_t KeyState(int32_t nVirtualKey);

// The millisecond time of the last update of the actors, set by the actors in the world; 0
// until they first update.
extern std::atomic<int32_t> ActorsUpdatedTime;

// The scene's frame timer on the main view: SetMainTick starts (on != 0) or stops it and
// answers the system's timer result; the second hook tells whether it runs.
struct CMainTickHooks {
    std::function<int(int nOn)> m_fnSetMainTick;
    std::function<bool()> m_fnRunning;
};
CMainTickHooks SetMainTickHooks(CMainTickHooks hooks);
int SetMainTick(int nOn);
bool MainTickRunning();

// The sound module: the one set through which base and the system functions reach it, installed
// by the sound subsystem. An unset device count answers 0 (no device); an unset action does
// nothing.
struct CSoundHooks {
    // The number of wave-out, wave-in, MIDI-out, MIDI-in and auxiliary devices it drives.
    std::function<uint32_t()> m_fnWaveOutDevices;
    std::function<uint32_t()> m_fnWaveInDevices;
    std::function<uint32_t()> m_fnMidiOutDevices;
    std::function<uint32_t()> m_fnMidiInDevices;
    std::function<uint32_t()> m_fnAuxDevices;
    // Releases the sound buffers and the device (full-screen video takes the sound over).
    std::function<void()> m_fnSoundFXSuspend;
    // Re-creates the device and leaves the fallback player.
    std::function<void()> m_fnSoundFXResume;
    // The sound switch: on while the sounds are wanted (it goes off when the device is closed
    // after lock-wait time-outs).
    std::function<bool()> m_fnSoundSwitch;
    // The master volume (0 to 1), the distance attenuation factor and the stereo factor of
    // object sounds.
    std::function<float()> m_fnGetMasterVolume;
    std::function<void(float)> m_fnSetMasterVolume;
    std::function<float()> m_fnGetDistFactor;
    std::function<void(float)> m_fnSetDistFactor;
    std::function<float()> m_fnGetStereoFactor;
    std::function<void(float)> m_fnSetStereoFactor;
};
CSoundHooks SetSoundHooks(CSoundHooks hooks);
// The count that member gives, 0 while it is unset.
uint32_t SoundDeviceCount(std::function<uint32_t()> CSoundHooks::*pMember);
void SoundFXSuspend();
void SoundFXResume();
// The three factors; until the sound module installs its getter and setter, a default holder
// keeps each (1.0 at start), so a getter answers what the setter stored.
float SoundFXGetMasterVolume();
void SoundFXSetMasterVolume(float fVolume);
float SoundFXGetDistFactor();
void SoundFXSetDistFactor(float fFactor);
float SoundFXGetStereoFactor();
void SoundFXSetStereoFactor(float fFactor);
// The sound switch; until the sound module installs it, the setting "Settings" "Sounds" is "1"
// (its default).
bool SoundSwitch();

// Each report of AppMessageBox that shows no box (caption, text, as the trace log has them):
// a tool without boxes shows them to its user this way.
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
void SetUserProfileName(std::string strName);
std::string UserProfileName();

// The toolkit's wait cursor: ShowBusyCursor(true) shows it, ShowBusyCursor(false) brings the
// arrow back. Without the hook nothing is shown.
using BusyCursorHook = std::function<void(bool bBusy)>;
BusyCursorHook SetBusyCursorHook(BusyCursorHook fnHook);
void ShowBusyCursor(bool bBusy);

// The community host: the host part of the community log-in address ("host" or "host:port"),
// recorded by the log-in; empty until then.
void SetCommunityHost(std::string strHost);
std::string CommunityHost();

// The main frame's navigation: shows the URL in the main view, switching the frame to browser
// mode first when asked. Nothing happens while there is no frame (no hook).
using NavigateHook = std::function<void(const std::string& strUrl, bool bBrowserMode)>;
NavigateHook SetNavigateHook(NavigateHook fnHook);
void MainFrameNavigate(const std::string& strUrl, bool bBrowserMode);

// The toolkit's dialogs of the file functions, installed by the toolkit. The file-exists
// question gets the source, the target (Windows-style paths) and the caller's value, and answers
// non-zero when the target may be replaced. The problem dialog shows its text modally. The
// information dialog in its question mode shows its text and answers its end code (IDOK to go
// on).
struct CFileDialogHooks {
    std::function<int(const std::string& strSource, const std::string& strTarget, intptr_t nValue)>
        m_fnAskOverwriteFile;
    std::function<void(const std::string& strText)> m_fnProblemDlg;
    std::function<int(const std::string& strText)> m_fnInfoQuestion;
};
CFileDialogHooks SetFileDialogHooks(CFileDialogHooks hooks);
// 1 when the target does not exist; else the question's answer, 0 without a user interface (no
// hook, or zombie mode).
int AskOverwriteFile(const char* pszSource, const char* pszTarget, intptr_t nValue);
// The problem dialog with the text; without a user interface the text goes to the trace log as
// "ProblemDlg: %s\n".
void ShowProblemDlg(const std::string& strText);
// The information dialog's question; IDCANCEL without a user interface (no hook, or zombie
// mode).
int AskInfoQuestion(const std::string& strText);

// The spaces subsystem: the folder that holds the files of the scene items on screen (the file
// folder of the house shown), a host path. While the set is unset, or its member is, the base
// folder answers.
struct CSpacesHooks {
    std::function<std::string()> m_fnItemFolder;
};
CSpacesHooks SetSpacesHooks(CSpacesHooks hooks);
std::string ItemFolder();

// The agency of the spaces subsystem, which keeps the user's content folders. Folders are
// Windows-style or host paths; "" while the set, or its member, is unset.
struct CAgencyHooks {
    // The folder of an item type (10: pictures) in a location (0: the user's folders).
    std::function<std::string(int nLocation, int nItemType)> m_fnItemFolder;
    // The folder the agency keeps for picture imports.
    std::function<std::string()> m_fnKeptFolder;
    // The notification after picture files were written.
    std::function<void()> m_fnFilesChanged;
};
CAgencyHooks SetAgencyHooks(CAgencyHooks hooks);
std::string AgencyItemFolder(int nLocation, int nItemType);
std::string AgencyKeptFolder();
void AgencyFilesChanged();
