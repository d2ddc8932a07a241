/*
 * Keeps the process-wide slots through which base code reaches later subsystems, and answers with
 * a default while a slot is empty. Setters go through Replace and hand back the old hook; the
 * calling functions test the slot first. Plain hook slots have no lock and so must be set before
 * other threads use them, while the profile name, the community host and the HTML hook each have a
 * mutex. The dialog functions at the end use ToolkitPort() instead of a slot and leave it alone in
 * zombie mode.
 */
#include "base/AppHooks.h"

#include <filesystem>
#include <mutex>
#include <utility>

#include "base/AppException.h"
#include "base/ErrorReport.h"
#include "base/LogFile.h"
#include "base/ports/ToolkitPort.h"
#include "platform/Path.h"

std::atomic<uintptr_t> MainViewWindow{0};
std::atomic<uint32_t> MainFrameWindow{0};
std::atomic<bool> UserProfileActive{false};
std::atomic<int32_t> ActorsUpdatedTime{0};

namespace {

SettingsReader g_fnSettingsReader;
AnalyzeCallStackHook g_fnAnalyzeCallStack;
ScriptErrorHook g_fnScriptError;
ScriptThreadCountHook g_fnScriptThreadCount;
RunTimeErrorHook g_fnRunTimeError;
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

AnalyzeCallStackHook SetAnalyzeCallStackHook(AnalyzeCallStackHook fnHook) {
    return Replace(g_fnAnalyzeCallStack, std::move(fnHook));
}

std::string AnalyzeCallStack(const char* pszText, size_t nRoom) {
    if (!g_fnAnalyzeCallStack) return {};
    std::string strSummary = g_fnAnalyzeCallStack(pszText, nRoom);
    // A hook may return more than it was given room for; the cut keeps the promise of at most
    // nRoom bytes.
    if (strSummary.size() > nRoom) strSummary.resize(nRoom);
    return strSummary;
}

ScriptErrorHook SetScriptErrorHook(ScriptErrorHook fnHook) {
    return Replace(g_fnScriptError, std::move(fnHook));
}

void LogAll() {
    if (g_fnScriptError) g_fnScriptError();
}

ScriptThreadCountHook SetScriptThreadCountHook(ScriptThreadCountHook fnHook) {
    return Replace(g_fnScriptThreadCount, std::move(fnHook));
}

int ScriptThreadCount() { return g_fnScriptThreadCount ? g_fnScriptThreadCount() : 0; }

RunTimeErrorHook SetRunTimeErrorHook(RunTimeErrorHook fnHook) {
    return Replace(g_fnRunTimeError, std::move(fnHook));
}

void RunTimeError(const char* pszText) {
    if (g_fnRunTimeError) {
        g_fnRunTimeError(pszText);
        return;
    }
    // Without a hook the error still leaves a trace in the log.
    DebugLogF("RT Error::%s\n", pszText);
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
    // Returns a copy made under the lock, so the caller's string is not touched by a later
    // SetUserProfileName.
    return g_strUserProfileName;
}

namespace {

std::mutex g_communityMutex;
std::string g_strCommunityHost;  // guarded by g_communityMutex
std::mutex g_htmlAskMutex;
HtmlAskCallHook g_fnHtmlAskCall;  // guarded by g_htmlAskMutex

}  // namespace

void SetCommunityHost(std::string strHost) {
    std::lock_guard lock(g_communityMutex);
    g_strCommunityHost = std::move(strHost);
}

std::string CommunityHost() {
    std::lock_guard lock(g_communityMutex);
    return g_strCommunityHost;
}

HtmlAskCallHook SetHtmlAskCallHook(HtmlAskCallHook fnHook) {
    std::lock_guard lock(g_htmlAskMutex);
    // The replaced hook is destroyed by the caller, after the lock is released, so its destructor
    // may use this module again.
    return Replace(g_fnHtmlAskCall, std::move(fnHook));
}

// Workers call at any time, so each takes its own copy: a hook replaced meanwhile stays alive
// for the call that runs it.
bool CallHtmlAskRoutine(uint32_t nRoutine, const CHtmlAskValue& value, int32_t nValue) {
    HtmlAskCallHook fnHook;
    {
        std::lock_guard lock(g_htmlAskMutex);
        fnHook = g_fnHtmlAskCall;
    }
    // Runs outside the lock, so the hook may itself replace the hook without a deadlock. No hook
    // answers false.
    return fnHook && fnHook(nRoutine, value, nValue);
}

int AskOverwriteFile(const char* pszSource, const char* pszTarget, intptr_t nValue) {
    std::error_code ec;
    // The check comes before the zombie test, so a new file gets 1 in that mode too. The
    // error-code form of exists() does not throw: a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(platform::HostPath(pszTarget ? pszTarget : ""), ec)) return 1;
    if (ZombieMode.load()) return 0;
    return ToolkitPort()->AskOverwriteFile(pszSource ? pszSource : "", pszTarget, nValue);
}

void ShowProblemDlg(const std::string& strText) {
    // The log line is written in zombie mode and also when the toolkit answers that it showed
    // nothing.
    if (!ZombieMode.load() && ToolkitPort()->FileDialogProblem(strText)) return;
    DebugLogF("ProblemDlg: %s\n", strText.c_str());
}

int AskInfoQuestion(const std::string& strText) {
    if (ZombieMode.load()) return IDCANCEL;
    return ToolkitPort()->InfoQuestion(strText);
}
