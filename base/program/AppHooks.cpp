/*
 * Holds process-wide state for code that runs before or beneath its owners: atomics that stand
 * alone, strings copied in and out under a mutex, and two replaceable hooks. The hooks have no
 * lock, so setting one while another thread calls it is a data race. The dialog functions at the
 * end reach the toolkit port only while ZombieMode is clear.
 */
#include "base/program/AppHooks.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ToolkitPort.h"
#include "platform/files/Path.h"

std::atomic<uintptr_t> MainViewWindow{0};
std::atomic<uint32_t> MainFrameWindow{0};
std::atomic<bool> UserProfileActive{false};
std::atomic<bool> FreePlacement{true};
std::atomic<bool> InterfaceSoundsAllowed{true};
std::atomic<int32_t> ActorsUpdatedTime{0};

namespace {

SettingsReader g_fnSettingsReader;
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
    // A null default becomes an empty text here, because a std::string must not be built from a
    // null pointer; an installed reader receives the null unchanged.
    return pszDef ? pszDef : "";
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

void SetUserProfile(bool bActive, std::string strName) {
    std::lock_guard lock(g_profileMutex);
    g_strUserProfileName = std::move(strName);
    // Stored before the lock is released, so UserProfileState cannot pair this flag with the
    // previous name.
    UserProfileActive = bActive;
}

CUserProfileState UserProfileState() {
    std::lock_guard lock(g_profileMutex);
    return {UserProfileActive.load(), g_strUserProfileName};
}

namespace {

std::mutex g_communityMutex;
std::string g_strCommunityHost;  // guarded by g_communityMutex

}  // namespace

void SetCommunityHost(std::string strHost) {
    std::lock_guard lock(g_communityMutex);
    g_strCommunityHost = std::move(strHost);
}

std::string CommunityHost() {
    std::lock_guard lock(g_communityMutex);
    return g_strCommunityHost;
}


int AskOverwriteFile(const char* pszSource, const char* pszTarget, intptr_t nValue) {
    std::error_code ec;
    // With the error_code overload nothing is thrown: a target whose status cannot be determined
    // counts as absent and also gives 1.
    if (!std::filesystem::exists(platform::HostPath(pszTarget ? pszTarget : ""), ec)) return 1;
    if (ZombieMode.load()) return 0;
    return ToolkitPort()->AskOverwriteFile(pszSource ? pszSource : "", pszTarget, nValue);
}

void ShowProblemDlg(const std::string& strText) {
    // The text falls through to the log in zombie mode and also when the port answers false.
    if (!ZombieMode.load() && ToolkitPort()->FileDialogProblem(strText)) return;
    DebugLogF("ProblemDlg: %s\n", strText.c_str());
}

int AskInfoQuestion(const std::string& strText) {
    if (ZombieMode.load()) return IDCANCEL;
    return ToolkitPort()->InfoQuestion(strText);
}
