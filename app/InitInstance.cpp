/*
 * Runs the client's start, idle work and end as fixed lists of steps. InitInstance first checks
 * for a running client and reads the settings, then starts the modules, then brings up the windows
 * through the calls handed in, and after them the listeners, the start actions and the first page.
 * The file's flags carry results between the steps: StartSockets decides whether StartListeners
 * does anything, and ReadStartSettings keeps the small scope for the style. ExitInstance has to
 * follow InitInstance even when that answered false, since modules may already be running by then.
 */
#include "app/InitInstance.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "actors/world/CommunityLogIn.h"
#include "app/AppInstance.h"
#include "app/ClientStart.h"
#include "app/ExitApp.h"
#include "app/StartActions.h"
#include "app/busy/WaitWindows.h"
#include "app/frame/FrameCommands.h"
#include "app/html/ExternalDispatch.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/text/TextTools.h"
#include "media/voice/VoiceCodecTable.h"
#include "net/OwnAddress.h"
#include "net/Porter.h"
#include "net/download/ActCheck.h"
#include "net/xfer/XferMan.h"
#include "platform/desktop/ClientProbe.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/ResourcePack.h"
#include "platform/net/Socket.h"
#include "platform/process/HostLocale.h"
#include "platform/threads/Thread.h"
#include "scene/RendererChoice.h"
#include "script/compiler/SrcEdit.h"
#include "script/compiler/WorkBuf.h"
#include "spaces/Showcases.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Emptied at the next InitInstance, not at the end, so the list can still be read after a failed
// start; its size is the number traced when an exception ends the start.
std::vector<std::string> g_steps;
std::vector<std::string> g_idleSteps;
bool g_bSecondInstance = false;
bool g_bSockets = false;
bool g_bSmallScope = false;
// Set just before AppInit rather than after it, so that ExitInstance also ends the modules of a
// start that failed halfway through.
bool g_bModulesStarted = false;
// A box still owed to the user: StartSockets sets it before there are windows, ShowNoSocketsBox
// pays it once.
bool g_bNoSocketsBox = false;
std::string g_strError;

// Problems and boxes of the start.
constexpr int32_t kMsgNoSockets = 115;
constexpr int32_t kProblemPorter = 926;

void Note(const char* pszName) { g_steps.emplace_back(pszName); }

template <class F>
void Call(const F& fn) {
    if (fn) fn();
}

// Compares without regard to case. The casts matter: tolower is undefined for a negative char,
// which a byte above 127 can be.
bool IsNamed(std::string_view value, std::string_view name) {
    if (value.size() != name.size()) return false;
    for (size_t i = 0; i < value.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Only the first character counts: "1" and "10" are on, while "0", "true" and an empty value are
// off.
bool Flag(const char* pszName, const char* pszDef) {
    return RegGetString("Settings", pszName, pszDef).starts_with("1");
}

// "PathName": a folder that does not exist leaves the current one.
void SetStartFolder() {
    const std::string strPath = RegGetString("Directories", "PathName", "");
    if (strPath.empty()) return;
    std::error_code ec;
    // Both calls take the error code, so a folder that cannot be read or entered does not throw
    // and end the start; the old folder stays.
    if (std::filesystem::is_directory(strPath, ec)) std::filesystem::current_path(strPath, ec);
}

// The extra logs: each switched on is made empty at every start.
void OpenExtraLogs() {
    const struct {
        EProgramLog which;
        const char* pszSwitch;
    } kLogs[] = {{EProgramLog::Net, "NetLog"},
                 {EProgramLog::Xfer, "XferLog"},
                 {EProgramLog::Sleep, "SleepLog"}};
    for (const auto& log : kLogs) {
        if (!Flag(log.pszSwitch, "0")) continue;
        if (ProgramLog(log.which)) CloseProgramLog(log.which);
        OpenProgramLog(log.which);
    }
}

// A port another program holds does not end the start; the client runs without
// visitors, and without the transfer listener when its port is taken too.
void StartListeners() {
    if (!g_bSockets) return;
    Note("PorterInit");
    // The shut-down stops the porter in its place, after the transfer manager.
    if (!RunLateStartStep("PorterInit", PorterInit, [] { PorterExit(); })) {
        // The busy state ends before the box opens, as the porter's failure interrupts a start
        // that is still under way.
        uint32_t nFlags = 0;
        EndBusy(&nFlags);
        DebugLogText("PorterStart failed\n");
        ProblemDlg(kProblemPorter, nullptr, nullptr, "BadPortNoWarn", "BadPortHelp");
        // From here SocketsAvailable answers false. The transfer listener below is tried all the
        // same, because the flag was tested only on entry.
        g_bSockets = false;
    }
    Note("StartXferServer");
    if (!StartXferServer())
        ProblemDlg(int32_t(kIdsXferServerFailed), nullptr, nullptr, "XferManNoWarn", nullptr);
}

// A running client of this user is asked to come to the front and keeps the start.
bool HandOverToRunningClient() {
    const std::filesystem::path endpoint = platform::ClientEndpointPath();
    // Without an endpoint path there is nobody to ask, so this client starts as the only one.
    if (endpoint.empty() || !FindRunningInstance(endpoint, platform::kEndpointLimit)) return false;
    RaiseRunningInstance(endpoint, platform::kEndpointLimit);
    return true;
}

}  // namespace

// Makes one stream socket only to see whether that works; it goes when the function returns. With
// "NoSock" on, both flags stay false, so no box is owed and StartListeners later returns at once.
bool StartSockets(bool bShowBox) {
    g_bSockets = false;
    g_bNoSocketsBox = false;
    if (Flag("NoSock", "0")) return false;
    platform::CSocket probe(platform::ESocketType::Stream);
    g_bSockets = probe.IsValid();
    g_bNoSocketsBox = !g_bSockets;
    if (bShowBox) ShowNoSocketsBox();
    return g_bSockets;
}

void ShowNoSocketsBox() {
    // The exchange clears the flag before the box opens, so a second call shows nothing.
    if (!std::exchange(g_bNoSocketsBox, false)) return;
    ToolkitPort()->MessageBox(LoadResourceString(kMsgNoSockets).value_or(""), "", 0);
}

std::string ResourceLanguageOf(std::string_view strSetting) {
    if (strSetting.empty()) return platform::DefaultResourceLanguage();
    if (IsNamed(strSetting, "LocDe.dll")) return "de";
    if (IsNamed(strSetting, "LocEn.dll")) return "en";
    // No pack of that name: the fallback's.
    return "en";
}

// The answer can differ from the language asked for: when "de" does not load, "en" is tried and
// the language of the pack then in place is returned.
std::string LoadResourceLibrary() {
    const std::string strLang = ResourceLanguageOf(RegGetString("Settings", "ResourceDLL", ""));
    if (platform::LoadResourcePack(strLang)) return strLang;
    platform::LoadResourcePack("en");
    return platform::ResourcePackLanguage();
}

bool ReadStartSettings() {
    // Works on a copy and stores it whole, so settings not named here keep their values.
    CUserSettings s = UserSettings();
    s.m_bBusyWindow = Flag("BusyWindow", "1");
    s.m_bAdvancedUser = Flag("AdvancedUser", "0");
    s.m_bDebugger = Flag("Debugger", "0");
    s.m_bUseXferCache = Flag("UseXFerCache", "1");
    s.m_bWaitAnim = Flag("WaitAnim", "1");
    s.m_bSmallScope = Flag("SmallScope", "0");
    s.m_bTransitUI = Flag("TransitUI", "0");
    // "WaitAnim" is on by default, so the small scope needs both "SmallScope" "1" and "WaitAnim"
    // "0".
    if (s.m_bWaitAnim) s.m_bSmallScope = false;
    s.m_bShowNames = Flag("ShowNames", "0");
    s.m_bHiQThumbs = Flag("HiQThumbs", "1");
    // Text that does not begin with a number gives 0, not 65.
    s.m_nXferQuality = std::atoi(RegGetString("Settings", "XferQuality", "65").c_str());
    SetUserSettings(s);
    g_bSmallScope = s.m_bSmallScope;
    return s.m_bSmallScope;
}

uint32_t AppFeatureFlags() {
    // No start setting turns morphing off: parts morph whenever they carry morphs.
    return kFeatureMorphing;
}

// A false answer does not always come with an error text: only AppInit and the exception handler
// fill it. A failed codec check, a hand-over or a missing main frame leaves it empty.
bool InitInstance(const CAppWindowSteps& windows,
                  const std::function<CStartupOptions()>& fnOptions) {
    g_steps.clear();
    g_strError.clear();
    g_bSecondInstance = false;
    try {
        // The voice pages index the codec table, which is constant data of the media library.
        Note("VoiceCodecTable");
        if (VoiceCodecTable().size() != size_t(kVoiceCodecCount)) return false;
        Note("ResourceDLL");
        // Comes early because later steps take their texts from the pack, such as the box about
        // missing sockets.
        LoadResourceLibrary();
        SetAppInitialised(false);
        Note("CheckRendererPlugin");
        const std::filesystem::path renderers = fnOptions().m_rendererFolder;
        CheckRendererPlugin(renderers.empty() ? platform::PluginFolder() : renderers);
        // The blit entry points come with the toolkit here; the switch is read and kept only.
        Note("UseMSIMG32");
        RegGetString("Settings", "UseMSIMG32", "0");
        Note("FindRunningInstance");
        // Stands before the steps that write the program paths, make the temp folder and reset the
        // source store, so a second client returns without reaching them.
        if (HandOverToRunningClient()) {
            g_bSecondInstance = true;
            return false;
        }
        Note("ExeToStartQ7");
        WriteProgramPaths();
        Note("HtmlHost");
        CExternalDispatch::Create();
        Note("CharClassLocale");
        platform::UseUserCharClasses();
        Note("StartSettings");
        ReadStartSettings();
        Note("PathName");
        SetStartFolder();
        Note("WaitCursor");
        if (windows.fnCursor) windows.fnCursor(true);
        Note("Temp");
        MakeTempFolder();
        Note("UpdateLevel");
        ReadUpdateLevel();
        // Before the modules open the source store.
        Note("SourceStoreReset");
        ResetSourceStore();
        Note("MainThread");
        platform::SetMainThreadId(platform::CurrentThreadId());
        Note("TimeZone");
        platform::ReadTimeZone();
        Note("Splash");
        Call(windows.fnSplash);
        Note("HostID");
        ReadHostID();
        Note("NoSock");
        // The box waits for the toolkit's windows, which come after the modules.
        StartSockets(false);
        Note("OwnAddress");
        SetOwnAddress(LoopbackAddress());
        Note("InitApp");
        g_bModulesStarted = true;
        if (!AppInit(fnOptions(), g_strError)) {
            DebugLogF("FE InitInstance: %s\n", g_strError.c_str());
            return false;
        }
        Note("ArtItems");
        WriteArtItems();
        Note("WindowsStart");
        Call(windows.fnWindowsStart);
        ShowNoSocketsBox();
        // The five drawing objects need the toolkit's windows; the style loaded below replaces
        // them by its own.
        Note("StyleInit");
        StyleInit(g_bSmallScope);
        Note("DownloaderQueue");
        if (!VelTck()) DebugLogText("F ActAcqI\n");
        Note("ExtraLogs");
        OpenExtraLogs();
        Note("LastStyle");
        LoadLastStyle();
        Call(windows.fnWaitProgram);
        Note("BusyThread");
        RunBusyThreadStep();
        Note("MainWindow");
        // The modules already run at this point; returning false leaves ending them to
        // ExitInstance.
        if (windows.fnCreateFrame && !windows.fnCreateFrame()) return false;
        Note("Placement");
        if (windows.fnPlaceFrame) windows.fnPlaceFrame(Flag("ChatPaneQ7", "1"));
        Note("EndSplash");
        Call(windows.fnEndSplash);
        Note("RaiseFrame");
        Call(windows.fnRaiseFrame);
        StartListeners();
        Note("ArrowCursor");
        if (windows.fnCursor) windows.fnCursor(false);
        Note("StartActionLists");
        RunStartActionLists();
        Note("InstallID");
        MakeInstallID();
        Note("InitHttpRoute");
        InitHttpRoute();
        Note("ShowcaseFrameInit");
        ShowcaseFrameInit();
        if (OfflineStartWanted()) {
            Note("OfflineStart");
            Call(windows.fnOfflineStart);
        } else {
            Note("StartPage");
            Call(windows.fnStartPage);
        }
        // Set last, so a start that fails in any step above leaves it false and ExitApp then does
        // not save the owner's template information.
        SetAppInitialised(true);
        return true;
    } catch (const CProgramEnd&) {
        // A requested program end is no failed start: it goes on to the caller unreported.
        throw;
    } catch (...) {
        ReportCurrentException();
        ResetFPU();
        // LL counts the steps begun, including the one that threw: an exception while the resource
        // pack loads gives 2, after "VoiceCodecTable" and "ResourceDLL".
        DebugLogF("C CTessarandApp::InitInstance LL = %d\n", int(g_steps.size()));
        g_strError = "an exception ended the start";
        return false;
    }
}

const std::vector<std::string>& InitInstanceSteps() { return g_steps; }

const std::string& InitInstanceError() { return g_strError; }

bool SecondInstance() { return g_bSecondInstance; }

bool SocketsAvailable() { return g_bSockets; }

// A step's name is noted even when its call is empty, so the list shows which branches were taken,
// not which calls existed. Without fnRoomsWndState the rooms window counts as absent, and neither
// popup step runs.
bool AppOnIdle(const CAppIdleSteps& steps, long nCount, bool bMore) {
    g_idleSteps.clear();
    if (steps.fnViewActive && steps.fnViewActive()) {
        g_idleSteps.emplace_back("ViewIdle");
        if (steps.fnViewIdle) steps.fnViewIdle(nCount);
    }
    const int nRooms = steps.fnRoomsWndState ? steps.fnRoomsWndState() : 0;
    if (nRooms == 2) {
        g_idleSteps.emplace_back("RoomsPopupIdle");
        if (steps.fnRoomsPopupIdle) steps.fnRoomsPopupIdle(nCount);
    } else if (nRooms == 1) {
        g_idleSteps.emplace_back("RoomsPopupClose");
        Call(steps.fnRoomsPopupClose);
    }
    g_idleSteps.emplace_back("FrameBarHover");
    Call(steps.fnFrameBarHover);
    g_idleSteps.emplace_back("SrcEditIdle");
    SrcEditIdle();
    g_idleSteps.emplace_back("CompilerIdleRelease");
    CompilerIdleRelease();
    return bMore;
}

const std::vector<std::string>& AppIdleSteps() { return g_idleSteps; }

// A second call ends no modules, since the exchange has cleared the flag, but still deletes the
// external object.
int ExitInstance(int nExit) {
    // The modules end once, and only when the start reached them.
    const bool bModules = !g_bSecondInstance && std::exchange(g_bModulesStarted, false);
    try {
        if (bModules) {
            // ExitApp turns its own exceptions into false, so sound still ends after a failed
            // shut-down. Only CProgramEnd passes through; it skips the sound's exit and makes the
            // answer 1.
            ExitApp();
            SoundPort()->SoundFXExit();
        }
        CExternalDispatch::Delete();
        return nExit;
    } catch (const CProgramEnd&) {
        CExternalDispatch::Delete();
        return 1;
    } catch (...) {
        ReportCurrentException();
        CExternalDispatch::Delete();
        return 0;
    }
}
