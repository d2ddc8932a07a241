#include "base/AppHooks.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "base/AppException.h"
#include "base/ErrorReport.h"
#include "base/LogFile.h"
#include "platform/Path.h"

std::atomic<uintptr_t> MainViewWindow{0};
std::atomic<uint32_t> MainFrameWindow{0};
std::atomic<bool> UserProfileActive{false};
std::atomic<int32_t> ActorsUpdatedTime{0};

namespace {

SettingsReader g_fnSettingsReader;
MessageBoxHook g_fnMessageBox;
ClipboardHook g_fnClipboard;
BeepHook g_fnBeep;
std::mutex g_keyStateMutex;
KeyStateHook g_fnKeyState;  // guarded by g_keyStateMutex
CMainTickHooks g_mainTick;
std::mutex g_soundMutex;
CSoundHooks g_sound;  // guarded by g_soundMutex
AppReportHook g_fnAppReport;

std::mutex g_profileMutex;
std::string g_strUserProfileName;  // guarded by g_profileMutex

template <class T>
T Replace(T& slot, T value) {
    T previous = std::move(slot);
    slot = std::move(value);
    return previous;
}

}  // namespace

SettingsReader SetSettingsReader(SettingsReader fnReader) {
    return Replace(g_fnSettingsReader, std::move(fnReader));
}

std::string SettingsRead(const char* pszSection, const char* pszName, const char* pszDef) {
    if (g_fnSettingsReader) return g_fnSettingsReader(pszSection, pszName, pszDef);
    return pszDef ? pszDef : "";
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook fnBox) {
    return Replace(g_fnMessageBox, std::move(fnBox));
}

bool HasMessageBoxHook() { return bool(g_fnMessageBox); }

int CallMessageBoxHook(const std::string& strText, const std::string& strCaption, uint32_t nType) {
    return g_fnMessageBox(strText, strCaption, nType);
}

ClipboardHook SetClipboardHook(ClipboardHook fnClipboard) {
    return Replace(g_fnClipboard, std::move(fnClipboard));
}

bool HasClipboardHook() { return bool(g_fnClipboard); }

bool CallClipboardHook(const std::string& strText) { return g_fnClipboard(strText); }

BeepHook SetBeepHook(BeepHook fnBeep) { return Replace(g_fnBeep, std::move(fnBeep)); }

void WarningBeep() {
    if (g_fnBeep) g_fnBeep();
}

KeyStateHook SetKeyStateHook(KeyStateHook fnHook) {
    std::lock_guard lock(g_keyStateMutex);
    return Replace(g_fnKeyState, std::move(fnHook));
}

// Script threads ask at any time; each call runs its own copy of the hook.
int16_t KeyState(int32_t nVirtualKey) {
    KeyStateHook fnHook;
    {
        std::lock_guard lock(g_keyStateMutex);
        fnHook = g_fnKeyState;
    }
    return fnHook ? fnHook(nVirtualKey) : int16_t(0);
}

CMainTickHooks SetMainTickHooks(CMainTickHooks hooks) {
    return Replace(g_mainTick, std::move(hooks));
}

int SetMainTick(int nOn) {
    return g_mainTick.m_fnSetMainTick ? g_mainTick.m_fnSetMainTick(nOn) : 0;
}

bool MainTickRunning() { return g_mainTick.m_fnRunning ? g_mainTick.m_fnRunning() : false; }

CSoundHooks SetSoundHooks(CSoundHooks hooks) {
    std::lock_guard guard(g_soundMutex);
    return Replace(g_sound, std::move(hooks));
}

uint32_t SoundDeviceCount(std::function<uint32_t()> CSoundHooks::*pMember) {
    std::function<uint32_t()> fnCount;
    {
        // Script threads ask while the sound module may be installing itself.
        std::lock_guard guard(g_soundMutex);
        fnCount = g_sound.*pMember;
    }
    return fnCount ? fnCount() : 0;
}

namespace {

// The action that member holds, taken under the lock and run outside it.
void RunSoundAction(std::function<void()> CSoundHooks::*pMember) {
    std::function<void()> fnAction;
    {
        std::lock_guard guard(g_soundMutex);
        fnAction = g_sound.*pMember;
    }
    if (fnAction) fnAction();
}

}  // namespace

namespace {

// The factors while the sound module has not installed its own.
std::atomic<float> g_fMasterVolume{1.0f};
std::atomic<float> g_fDistFactor{1.0f};
std::atomic<float> g_fStereoFactor{1.0f};

float GetSoundFactor(std::function<float()> CSoundHooks::*pGetter, std::atomic<float>& held) {
    std::function<float()> fnGet;
    {
        std::lock_guard guard(g_soundMutex);
        fnGet = g_sound.*pGetter;
    }
    return fnGet ? fnGet() : held.load();
}

void SetSoundFactor(std::function<void(float)> CSoundHooks::*pSetter, std::atomic<float>& held,
                    float fValue) {
    std::function<void(float)> fnSet;
    {
        std::lock_guard guard(g_soundMutex);
        fnSet = g_sound.*pSetter;
    }
    if (fnSet)
        fnSet(fValue);
    else
        held.store(fValue);
}

}  // namespace

float SoundFXGetMasterVolume() {
    return GetSoundFactor(&CSoundHooks::m_fnGetMasterVolume, g_fMasterVolume);
}
void SoundFXSetMasterVolume(float fVolume) {
    SetSoundFactor(&CSoundHooks::m_fnSetMasterVolume, g_fMasterVolume, fVolume);
}
float SoundFXGetDistFactor() {
    return GetSoundFactor(&CSoundHooks::m_fnGetDistFactor, g_fDistFactor);
}
void SoundFXSetDistFactor(float fFactor) {
    SetSoundFactor(&CSoundHooks::m_fnSetDistFactor, g_fDistFactor, fFactor);
}
float SoundFXGetStereoFactor() {
    return GetSoundFactor(&CSoundHooks::m_fnGetStereoFactor, g_fStereoFactor);
}
void SoundFXSetStereoFactor(float fFactor) {
    SetSoundFactor(&CSoundHooks::m_fnSetStereoFactor, g_fStereoFactor, fFactor);
}

void SoundFXSuspend() { RunSoundAction(&CSoundHooks::m_fnSoundFXSuspend); }

void SoundFXResume() { RunSoundAction(&CSoundHooks::m_fnSoundFXResume); }

bool SoundSwitch() {
    std::function<bool()> fnSwitch;
    {
        std::lock_guard guard(g_soundMutex);
        fnSwitch = g_sound.m_fnSoundSwitch;
    }
    if (fnSwitch) return fnSwitch();
    return SettingsRead("Settings", "Sounds", "1") == "1";
}

AppReportHook SetAppReportHook(AppReportHook fnHook) {
    return Replace(g_fnAppReport, std::move(fnHook));
}

void CallAppReportHook(const std::string& strCaption, const std::string& strText) {
    if (g_fnAppReport) g_fnAppReport(strCaption, strText);
}

void SetUserProfileName(std::string strName) {
    std::lock_guard lock(g_profileMutex);
    g_strUserProfileName = std::move(strName);
}

std::string UserProfileName() {
    std::lock_guard lock(g_profileMutex);
    return g_strUserProfileName;
}

namespace {
BusyCursorHook g_fnBusyCursor;
}  // namespace

BusyCursorHook SetBusyCursorHook(BusyCursorHook fnHook) {
    return Replace(g_fnBusyCursor, std::move(fnHook));
}

void ShowBusyCursor(bool bBusy) {
    if (g_fnBusyCursor) g_fnBusyCursor(bBusy);
}

namespace {

std::mutex g_communityMutex;
std::string g_strCommunityHost;  // guarded by g_communityMutex
NavigateHook g_fnNavigate;

}  // namespace

void SetCommunityHost(std::string strHost) {
    std::lock_guard lock(g_communityMutex);
    g_strCommunityHost = std::move(strHost);
}

std::string CommunityHost() {
    std::lock_guard lock(g_communityMutex);
    return g_strCommunityHost;
}

NavigateHook SetNavigateHook(NavigateHook fnHook) { return Replace(g_fnNavigate, std::move(fnHook)); }

void MainFrameNavigate(const std::string& strUrl, bool bBrowserMode) {
    if (g_fnNavigate) g_fnNavigate(strUrl, bBrowserMode);
}

namespace {
std::mutex g_fileDialogMutex;
CFileDialogHooks g_fileDialogs;  // guarded by g_fileDialogMutex

CFileDialogHooks FileDialogHooks() {
    std::lock_guard lock(g_fileDialogMutex);
    return g_fileDialogs;
}
}  // namespace

CFileDialogHooks SetFileDialogHooks(CFileDialogHooks hooks) {
    std::lock_guard lock(g_fileDialogMutex);
    return Replace(g_fileDialogs, std::move(hooks));
}

int AskOverwriteFile(const char* pszSource, const char* pszTarget, intptr_t nValue) {
    std::error_code ec;
    if (!std::filesystem::exists(platform::HostPath(pszTarget ? pszTarget : ""), ec)) return 1;
    CFileDialogHooks hooks = FileDialogHooks();
    if (!hooks.m_fnAskOverwriteFile || ZombieMode.load()) return 0;
    return hooks.m_fnAskOverwriteFile(pszSource ? pszSource : "", pszTarget, nValue);
}

void ShowProblemDlg(const std::string& strText) {
    CFileDialogHooks hooks = FileDialogHooks();
    if (hooks.m_fnProblemDlg && !ZombieMode.load()) {
        hooks.m_fnProblemDlg(strText);
        return;
    }
    DebugLogF("ProblemDlg: %s\n", strText.c_str());
}

int AskInfoQuestion(const std::string& strText) {
    CFileDialogHooks hooks = FileDialogHooks();
    if (!hooks.m_fnInfoQuestion || ZombieMode.load()) return IDCANCEL;
    return hooks.m_fnInfoQuestion(strText);
}

namespace {

std::mutex g_spacesMutex;
CSpacesHooks g_spaces;  // guarded by g_spacesMutex

}  // namespace

CSpacesHooks SetSpacesHooks(CSpacesHooks hooks) {
    std::lock_guard lock(g_spacesMutex);
    return Replace(g_spaces, std::move(hooks));
}

std::string ItemFolder() {
    std::function<std::string()> fnFolder;
    {
        std::lock_guard lock(g_spacesMutex);
        fnFolder = g_spaces.m_fnItemFolder;
    }
    return fnFolder ? fnFolder() : platform::BaseFolder().string();
}

namespace {
std::mutex g_agencyMutex;
CAgencyHooks g_agency;  // guarded by g_agencyMutex

CAgencyHooks AgencyHooks() {
    std::lock_guard lock(g_agencyMutex);
    return g_agency;
}
}  // namespace

CAgencyHooks SetAgencyHooks(CAgencyHooks hooks) {
    std::lock_guard lock(g_agencyMutex);
    return Replace(g_agency, std::move(hooks));
}

std::string AgencyItemFolder(int nLocation, int nItemType) {
    CAgencyHooks hooks = AgencyHooks();
    return hooks.m_fnItemFolder ? hooks.m_fnItemFolder(nLocation, nItemType) : std::string();
}

std::string AgencyKeptFolder() {
    CAgencyHooks hooks = AgencyHooks();
    return hooks.m_fnKeptFolder ? hooks.m_fnKeptFolder() : std::string();
}

void AgencyFilesChanged() {
    CAgencyHooks hooks = AgencyHooks();
    if (hooks.m_fnFilesChanged) hooks.m_fnFilesChanged();
}
