#include "app/Startup.h"
#include "app/drag/DragDrop.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/ShippedContent.h"
#include "app/StartActions.h"
#include "app/StartValues.h"
#include "app/frame/FrameShellPort.h"
#include "base/errors/AppException.h"
#include "base/sync/DisplayUpdated.h"
#include "platform/web/WebRequest.h"
#include "scene/Balloons.h"
#include "scene/raster/ShadeTables.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"

#include "actors/model/TemplateCache.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/InfoCard.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "app/view/ViewPort.h"
#include "base/crypt/CryptFile.h"
#include "base/crypt/Scrambler.h"
#include "base/errors/CrashReport.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/files/FileGroup.h"
#include "base/image/ImageConv.h"
#include "base/image/Jpeg.h"
#include "base/program/ProgramExit.h"
#include "base/program/StartupChecks.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "base/world/SceneItems.h"
#include "geometry/GeometryInit.h"
#include "geometry/Material.h"
#include "geometry/Model.h"
#include "media/MediaInit.h"
#include "media/video/Video.h"
#include "net/InVisitXfer.h"
#include "net/LocalDB.h"
#include "net/NetInit.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/coop/CoopSession.h"
#include "net/coop/CoopSysfuncs.h"
#include "net/download/ActCheck.h"
#include "net/vhcall/VhCallNet.h"
#include "net/xfer/XferMan.h"
#include "platform/net/SocketNotices.h"
#include "platform/process/PluginLibrary.h"
#include "platform/storage/RegistryStore.h"
#include "rooms/PRGroup.h"
#include "rooms/PolyGroup.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/RoomSysfuncs.h"
#include "scene/SceneInit.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/Inventory.h"
#include "spaces/MeshImporter.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/User.h"
#include "spaces/vhcall/VhCall.h"
#include "ui/toolkit/ToolkitStartup.h"

namespace {

// The exits of the steps that ran, in start order; AppExit runs them backwards.
// Each with the name of its step ("" for those of the modules inside a step).
struct CExit {
    std::string strName;
    std::function<void()> fn;
};
std::vector<CExit> g_exits;
std::vector<std::string> g_ended;
// The names of the steps that ran, in their order, and the progress marker of a start that an
// exception ends.
std::vector<std::string> g_started;
int g_nProgress = 0;
std::function<void(int)> g_fnSplash;
int (*g_pfnWindowsInit)() = nullptr;
void (*g_pfnWindowsExit)() = nullptr;
int (*g_pfnRoomDialogInit)() = nullptr;
void (*g_pfnRoomDialogExit)() = nullptr;
int (*g_pfnTexPickerInit)() = nullptr;
void (*g_pfnTexPickerExit)() = nullptr;
int (*g_pfnGraResInit)() = nullptr;
void (*g_pfnGraResExit)() = nullptr;

bool Fail(std::string& strError, const char* pszReason) {
    strError = pszReason;
    return false;
}

void ShowSplashText(int nText) {
    if (g_fnSplash) g_fnSplash(nText);
}

// Steps a test makes fail without running them.
std::set<std::string, std::less<>> g_failing;
std::string g_strThrowing;

// The file name the fatal reports of the start name.
constexpr char kFatalFile[] = "tessarand.cpp";

// A module's start as a number: a start that answers nothing counts as done.
template <class F>
int Answer(F&& f) {
    if constexpr (std::is_void_v<decltype(f())>)
        return (f(), 1);
    else
        return int(f());
}

struct CStep {
    CStartStep info;
    std::function<int()> fnInit;
    std::function<void()> fnExit;
};

template <class FInit, class FExit>
CStep Step(int nStep, const char* pszName, int nSplash, int nFatal, EStartGroup group, FInit fnInit,
           FExit fnExit) {
    CStep step{{nStep, pszName, nSplash, nFatal, group}, [fnInit] { return Answer(fnInit); }, {}};
    if constexpr (!std::is_same_v<FExit, std::nullptr_t>)
        step.fnExit = [fnExit] { Answer(fnExit); };
    return step;
}

[[noreturn]] void Fatal(int nCode) {
    FatalAppError(kFatalFile, __LINE__, nCode);
    // A fatal report that returns (a test's box) still ends the start here.
    throw CProgramEnd{};
}

// Notes the step; a step a test made fail answers 0 without running.
bool Begin(std::string_view strName) {
    g_started.emplace_back(strName);
    ++g_nProgress;
    return g_failing.find(strName) == g_failing.end();
}

constexpr char kScriptModules[] = "ScriptModules";

// The script system's modules in its own order, with their fatal codes; the room functions and
// the actor model's caches are the start's steps inside it.
const CStartStep kScriptSteps[] = {
    {14, "SymDictInit", 0, 9101, EStartGroup::Module},
    {14, "ClassTable", 0, 9102, EStartGroup::Module},
    {14, "FixedSymbols", 0, 9103, EStartGroup::Module},
    {14, "VhCallInit", 0, 9104, EStartGroup::Module},
    {14, "RD_SysCallLibInit", 0, 9105, EStartGroup::Module},
    {14, "GDCallInit", 0, 9106, EStartGroup::Module},
    {14, "UIFuncInit", 0, 91061, EStartGroup::Module},
    {14, "PostureCache", 0, 9107, EStartGroup::Module},
    {14, "TemplateCache", 0, 9108, EStartGroup::Module},
    {14, "RoutineTable", 0, 9109, EStartGroup::Module},
    {14, "CompilerInit", 0, 9110, EStartGroup::Module},
    {14, "SimInit", 0, 9111, EStartGroup::Module},
    {14, "AkashaInit", 0, 9112, EStartGroup::Module},
    {14, "ComDispatchInit", 0, 9113, EStartGroup::Module},
};

int ScriptCode(std::string_view strName) {
    for (const CStartStep& step : kScriptSteps)
        if (strName == step.pszName) return step.nFatal;
    return 0;
}

// A script module starting: noted, and fatal when a test makes it fail.
void ScriptStep(const char* pszName) {
    if (!Begin(pszName)) Fatal(ScriptCode(pszName));
}

// Step 14: the script system, module by module. A module that fails is fatal with its code.
int ScriptModulesInit(const CStartupOptions& options) {
    g_exits.push_back({"", ActorModelExit});
    g_exits.push_back({"", ActorsWorldExit});
    g_exits.push_back({"", ScriptSystemExit});
    g_exits.push_back({"", [] { RD_SysCallLibExit(); }});
    CScriptSystemOptions script;
    script.m_bOpenStore = options.m_bOpenStore;
    script.m_store = options.m_store;
    script.m_strPattern = options.m_strPattern;
    script.m_fnStep = ScriptStep;
    script.m_fnTables = [] {
        // The house-and-visitor functions come before the room functions.
        ScriptStep("VhCallInit");
        if (!VhCallInit()) Fatal(kVhCallFatal);
        g_exits.push_back({"", [] { VhCallExit(); }});
        // The module's families that call the network layer.
        VhCallNetInit();
        g_exits.push_back({"", [] { VhCallNetExit(); }});
        ScriptStep("RD_SysCallLibInit");
        if (!RD_SysCallLibInit()) Fatal(ScriptCode("RD_SysCallLibInit"));
        return true;
    };
    script.m_fnCaches = [] {
        // The posture cache, then the template table with the actor model's port and the
        // actors in the world, which answer the actors' port over the actor model.
        ScriptStep("PostureCache");
        PostureCacheInit();
        ScriptStep("TemplateCache");
        ActorModelInit();
        ActorsWorldInit();
        return true;
    };
    std::string strError;
    if (!ScriptSystemInit(script, strError)) {
        DebugLogF("FE InitApp: %s\n", strError.c_str());
        Fatal(ScriptCode(g_started.back()));
    }
    return 1;
}

// The order of the start: the application's steps with their splash texts and fatal codes.
// Steps whose modules are not built yet are not in it (README lists them).
std::vector<CStep> Steps(const CStartupOptions& options) {
    constexpr EStartGroup M = EStartGroup::Module;
    constexpr EStartGroup G = EStartGroup::Second;
    return {
        Step(
            1, "FrameEvent", 754, 0, M, [] { DisplayUpdatedEvent().Reopen(); },
            [] { DisplayUpdatedEvent().Close(); }),
        Step(2, "GeneralSettings", 0, 0, M, ReadGeneralSettings, nullptr),
        Step(3, "RegSetBasePath", 0, 0, M, RegSetBasePath, nullptr),
        // Socket errors without a number of their own go to the network log.
        Step(
            4, "HostName", 0, 0, M, [] { g_strHostName = platform::HostName(); }, nullptr),
        Step(4, "NetInit", 0, 0, M, NetInit, NetExit),
        Step(6, "SysLibInit", 0, 0, M, SysLibInit, nullptr),
        Step(11, "BuildShadeTables", 755, 0, M, BuildShadeTables, FreeShadeTables),
        // The room-dialog manager, when the program links the windows' module.
        Step(
            12, "RoomDialogInit", 0, 0, M,
            [] { return g_pfnRoomDialogInit ? g_pfnRoomDialogInit() : 1; },
            [] {
                if (g_pfnRoomDialogExit) g_pfnRoomDialogExit();
            }),
        Step(
            12, "TexPickerInit", 0, 0, M, [] { return g_pfnTexPickerInit ? g_pfnTexPickerInit() : 1; },
            [] {
                if (g_pfnTexPickerExit) g_pfnTexPickerExit();
            }),
        Step(13, "ThousandsSeparator", 0, 0, M, ThousandsSeparatorFromLocale, nullptr),
        Step(
            14, kScriptModules, 756, 0, M, [&options] { return ScriptModulesInit(options); },
            nullptr),
        Step(14, "LanguageAtom", 0, 0, M, BindLanguageAtoms, nullptr),
        // The user module's two system functions and constants; its exit stops the timed help.
        // The cooperation layer: its lists, the visitor sockets' cooperation handler and the
        // peer port's cooperation member; the cooperation functions' own start has nothing to do.
        Step(15, "CoopManInit", 0, kCoopManFatal, M, CoopManInit, CoopManExit),
        Step(15, "CoopFuncInit", 0, 0, M, CoopFuncInit, CoopFuncExit),
        // The in-visit transfer: its cache folder, its step's settings, the visitor socket's
        // handler of the transfer kinds and the peer port's transfer members.
        Step(15, "InitXferCache", 0, kXferCacheFatal, M, InitXferCache, ExitXferCache),
        Step(15, "UserFuncInit", 0, 91161, M, UserModuleInit, StopHelpTimer),
        // The webcam: nothing armed; its settings come with the user's activation.
        Step(15, "VideoInit", 0, 91162, M, VideoInit, VideoExit),
        // The agency and the spaces port: the toolkit's style file, the texture manager's
        // pictures and the rooms' items are agency items.
        Step(
            16, "Agency", 757, 113, M,
            [] {
                AgencyCreate();
                SpacesInit();
                return TheAgency() != nullptr;
            },
            [] {
                SpacesExit();
                AgencyDelete();
            }),
        Step(17, "BalloonInit", 0, 114, M, SceneBalloonsInit, nullptr),
        // The texture manager: scripts' and rooms' texture calls reach it through the scene's
        // port, which SceneExit takes out with everything of the scene.
        Step(18, "TexMan", 0, 108, M, SceneTexManInit, SceneExit),
        // The program's one mesh importer.
        Step(19, "SurfaceCollection", 0, kMeshImporterFatal, M, MeshImporterInit, MeshImporterExit),
        // The owner's actor after the store is open: its event routine is bound from it.
        Step(20, "OwnerModuleInit", 0, 107, M, OwnerModuleInit, OwnerModuleExit),
        Step(21, "Scene", 758, 106, M, SceneObjectInit, nullptr),
        Step(22, "RoomInit", 0, 0, M, RoomInit, RoomExit),
        // The known-visitor table waits for a user profile.
        Step(22, "InitLocalDB", 0, kLocalDBFatal, M, InitLocalDB, ExitLocalDB),
        Step(22, "FiGroupInit", 0, 0, M, FiGroupInit, FiGroupExit),
        // The renderer plug-in the settings ask for, or the software rasteriser; the view starts
        // a bound plug-in once its window exists.
        Step(
            23, "Renderer", 0, 104, M,
            [&options] {
                return SceneRendererInit(options.m_rendererFolder.empty()
                                             ? platform::PluginFolder()
                                             : options.m_rendererFolder);
            },
            nullptr),
        Step(24, "PropsInit", 0, 544, M, PropsInit, PropsExit),
        // The second group: the start stops only when every one of them fails.
        Step(25, "ReadSocketDelays", 759, 0, G, ReadSocketDelays, FreeMGBuffer),
        // The drop source of dragging things out; without the desktop's drag the road stays
        // closed.
        Step(
            25, "DragDropInit", 0, 0, G, DragDropInit, [] { DragDropExit(); }),
        Step(25, "MisctoolInit", 0, 0, G, MisctoolInit, MisctoolExit),
        Step(25, "MaterialInit", 0, 0, G, MaterialInit, MaterialExit),
        // The actor module: the action lists, its texts and the soul-placing routine.
        Step(25, "ActorModuleInit", 0, 0, G, ActorModuleInit, ActorModuleExit),
        Step(25, "ServantModuleInit", 0, 0, G, ServantModuleInit, ServantModuleExit),
        Step(25, "PopupMenuHostInit", 0, 0, G, PopupMenuHostInit, PopupMenuHostExit),
        Step(25, "SignTextInit", 0, 0, G, SceneSignTextsInit, nullptr),
        Step(25, "TalkWndModuleInit", 0, 0, G, TalkWndModuleInit, TalkWndModuleExit),
        Step(25, "PolyGroupInit", 0, 0, G, PolyGroupInit, PolyGroupExit),
        Step(25, "PRGroupInit", 0, 0, G, PRGroupInit, PRGroupExit),
        Step(25, "ThingInit", 0, 0, G, ThingInit, ThingExit),
        // The space manager: its records, visit connections and busy lock.
        Step(25, "SpaceManInit", 0, 0, G, SpaceManInit, SpaceManExit),
        Step(25, "VisSockInit", 0, 0, G, VisSockInit, VisSockExit),
        // The thumbnail list control has no window class to register here.
        Step(
            25, "ThumbListInit", 0, 0, G, [] { return 1; }, nullptr),
        Step(25, "FurnAddFuncInit", 0, 0, G, FurnAddFuncInit, FurnAddFuncExit),
        Step(25, "InitInventory", 0, 0, G, InitInventory, ExitInventory),
        // The puppet table, the whisper formats and the routines peers may call.
        Step(25, "PuppetMasterInit", 0, 0, G, PuppetMasterInit, PuppetMasterExit),
        // The downloader queue and the acquisition of missing actors, before the transfers.
        Step(25, "DownloaderInit", 0, 0, G, DownloaderInit, DownloaderExit),
        // The listener starts with the application; the exit joins every transfer.
        Step(25, "XferManInit", 0, 0, G, XferManInit, XferManExit),
        Step(25, "ReadSpaceOptions", 0, 0, G, ReadSpaceOptions, SpaceOptionsExit),
        // A temporary folder that cannot be made private is logged; the studio then finds no
        // work files to read.
        Step(25, "ActorFoldersInit", 0, 0, G, ActorFoldersInit, nullptr),
        Step(25, "BalloonModuleHook", 0, 0, G, BalloonModuleHook, nullptr),
        // The sound port: the sound effects answer it, and start with the main frame's window.
        Step(25, "MediaInit", 0, 0, M, MediaInit, MediaExit),
        // The main frame's handlers and the shell port's posting members.
        Step(25, "FrameShellInit", 0, 0, M, FrameShellInit, FrameShellExit),
        // The rooms window's entries and the toolkit's styles and colours; their windows come
        // with the client's windows.
        Step(25, "HouseWndInit", 0, 0, M, HouseWndInit, HouseWndExit),
        Step(25, "ToolkitInit", 0, 0, M, ToolkitInit, ToolkitExit),
        // The windows' module: its port and the log view's texts, when the program links it.
        Step(
            25, "WindowsInit", 0, 0, M, [] { return g_pfnWindowsInit ? g_pfnWindowsInit() : 1; },
            [] {
                if (g_pfnWindowsExit) g_pfnWindowsExit();
            }),
        Step(26, "EventAtoms", 0, 0, M, BindEventAtoms, nullptr),
        // The graphic-resources module of the windows library (the sprite manager's).
        Step(
            27, "GraResInit", 0, 9201, M, [] { return g_pfnGraResInit ? g_pfnGraResInit() : 1; },
            [] {
                if (g_pfnGraResExit) g_pfnGraResExit();
            }),
        Step(28, "RunInitActions", 0, 0, M, RunInitActions, nullptr),
        Step(
            29, "CallButler", 0, 0, M, [] { CallButlerAtom = Symbols.Add("CallButler"); }, nullptr),
    };
}

}  // namespace

void SetSplashTextShower(std::function<void(int)> fn) { g_fnSplash = std::move(fn); }

void SetWindowsModule(int (*pfnInit)(), void (*pfnExit)()) {
    g_pfnWindowsInit = pfnInit;
    g_pfnWindowsExit = pfnExit;
}

void SetRoomDialogModule(int (*pfnInit)(), void (*pfnExit)()) {
    g_pfnRoomDialogInit = pfnInit;
    g_pfnRoomDialogExit = pfnExit;
}

void SetTexPickerModule(int (*pfnInit)(), void (*pfnExit)()) {
    g_pfnTexPickerInit = pfnInit;
    g_pfnTexPickerExit = pfnExit;
}

void SetGraResModule(int (*pfnInit)(), void (*pfnExit)()) {
    g_pfnGraResInit = pfnInit;
    g_pfnGraResExit = pfnExit;
}

std::vector<CStartStep> StartSteps() {
    std::vector<CStartStep> steps;
    for (const CStep& step : Steps({})) {
        if (std::string_view(step.info.pszName) != kScriptModules) {
            steps.push_back(step.info);
            continue;
        }
        for (const CStartStep& script : kScriptSteps) steps.push_back(script);
        // The container's splash text comes before its first module.
        steps[steps.size() - std::size(kScriptSteps)].nSplash = step.info.nSplash;
    }
    return steps;
}

const std::vector<std::string>& StartedSteps() { return g_started; }

void SetFailingStartSteps(std::vector<std::string> names) {
    g_failing.clear();
    g_failing.insert(names.begin(), names.end());
}

void SetThrowingStartStep(std::string strName) { g_strThrowing = std::move(strName); }

bool AppInit(const CStartupOptions& options, std::string& strError) {
    if (!g_exits.empty()) return Fail(strError, "the modules are running already");
    RegisterExitStep(EExitStep::Application, AppExit);
    g_started.clear();
    g_ended.clear();
    g_nProgress = 0;
    // What the application starts before its modules: the settings layer, the base folder,
    // the trace log, the fault handlers and terminate hook that write the crash report there
    // (they end with the program's last exit step), and the base services that read their
    // settings once.
    RegistryInit();
    StartupChecks();
    if (options.m_bCopyShippedContent) CopyShippedContent();
    // The poller of socket notices starts with the first registration; it is joined last.
    g_exits.push_back({"", platform::StopSocketNotices});
    ScramblerInit();
    CryptFileInit();
    JpegInit();
    ImageConvInit();
    GeometryInit();
    g_exits.push_back({"", GeometryExit});
    // The picture and standard shapes every file thing is built from.
    CreateDefaultModels();
    g_exits.push_back({"", DeleteDefaultModels});
    ReadUpdateLevel();

    try {
        bool bSecond = false;
        std::vector<CStep> steps = Steps(options);
        for (size_t i = 0; i < steps.size(); ++i) {
            const CStep& step = steps[i];
            if (step.info.nSplash) ShowSplashText(step.info.nSplash);
            // The script system's container notes its modules one by one instead.
            bool bContainer = std::string_view(step.info.pszName) == kScriptModules;
            int nResult = bContainer || Begin(step.info.pszName) ? step.fnInit() : 0;
            if (g_strThrowing == step.info.pszName) throw std::runtime_error(g_strThrowing);
            if (step.fnExit) g_exits.push_back({step.info.pszName, step.fnExit});
            if (step.info.group == EStartGroup::Second) {
                bSecond = bSecond || nResult != 0;
                bool bLast =
                    i + 1 == steps.size() || steps[i + 1].info.group != EStartGroup::Second;
                if (bLast && !bSecond) Fatal(kSecondGroupFatal);
                continue;
            }
            if (!nResult && step.info.nFatal) Fatal(step.info.nFatal);
        }
    } catch (const CProgramEnd&) {
        throw;
    } catch (...) {
        ReportCurrentException();
        ResetFPU();
        DebugLogF("C InitApp LL = %d\n", g_nProgress);
        return Fail(strError, "an exception ended the start");
    }
    // Every start reaches the dictionary's sizes so far by itself: only a run's own names are
    // worth the sizes record (a run that added none makes no settings file at its exit).
    Symbols.MarkStarted();
    return true;
}

void AppExit() {
    while (!g_exits.empty()) {
        CExit exit = std::move(g_exits.back());
        g_exits.pop_back();
        if (!exit.strName.empty()) g_ended.push_back(exit.strName);
        exit.fn();
    }
}

bool EndStartStep(std::string_view strName) {
    for (auto it = g_exits.begin(); it != g_exits.end(); ++it) {
        if (it->strName != strName) continue;
        CExit exit = std::move(*it);
        g_exits.erase(it);
        g_ended.push_back(exit.strName);
        exit.fn();
        return true;
    }
    return false;
}

const std::vector<std::string>& EndedSteps() { return g_ended; }

int RunLateStartStep(const char* pszName, const std::function<int()>& fnInit,
                     std::function<void()> fnExit) {
    // Without running modules (a window made by a test) there is no shut-down to end it.
    const bool bRunning = !g_exits.empty();
    if (bRunning) g_started.emplace_back(pszName);
    const int nResult = fnInit();
    if (bRunning && fnExit) g_exits.push_back({pszName, std::move(fnExit)});
    return nResult;
}

void ReleaseStartHooks() {
    RemoveTerminateHook();
    RemoveExceptionFilter();
    CloseProgramLog(EProgramLog::Error);
    RegistryExit();
}

void EndToolProgram(bool bStarted) {
    if (bStarted) {
        AppExit();
        UnregisterExitStep(EExitStep::SelfUpdate);
        ProgramExit();
    }
    ReleaseStartHooks();
    platform::CloseRegistry();
}
