#include "app/Startup.h"

#include <functional>
#include <utility>
#include <vector>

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
#include "net/LocalDB.h"
#include "net/NetInit.h"
#include "net/xfer/XferMan.h"
#include "net/TimedSock.h"
#include "net/VisSock.h"
#include "net/download/ActCheck.h"
#include "platform/net/SocketNotices.h"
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
std::vector<std::function<void()>> g_exits;

bool Fail(std::string& strError, const char* pszReason) {
    strError = pszReason;
    return false;
}

}  // namespace

bool AppInit(const CStartupOptions& options, std::string& strError) {
    if (!g_exits.empty()) return Fail(strError, "the modules are running already");
    RegisterExitStep(EExitStep::Application, AppExit);
    SysLibInit();
    RegistryInit();
    // The base folder, the trace log, and the fault handlers and terminate hook that write the
    // crash report there; they end with the program's last exit step.
    StartupChecks();
    // The poller of socket notices starts with the first registration; it is joined last.
    g_exits.emplace_back(platform::StopSocketNotices);
    // Both read their settings once.
    ScramblerInit();
    CryptFileInit();
    JpegInit();
    ImageConvInit();
    ThousandsSeparatorFromLocale();
    GeometryInit();
    g_exits.emplace_back(GeometryExit);
    // The texture manager: scripts' and rooms' texture calls reach it through the scene port.
    bool bScene = SceneInit();
    g_exits.emplace_back(SceneExit);
    if (!bScene) return Fail(strError, "cannot start the balloons or sign texts");

    // The actor model's caches end after the script system: its threads read postures until
    // they are joined. The room functions end before it.
    g_exits.emplace_back(ActorModelExit);
    g_exits.emplace_back(ActorsWorldExit);
    g_exits.emplace_back(ScriptSystemExit);
    g_exits.emplace_back([] { RD_SysCallLibExit(); });
    CScriptSystemOptions script;
    script.m_bOpenStore = options.m_bOpenStore;
    script.m_store = options.m_store;
    script.m_strPattern = options.m_strPattern;
    script.m_fnTables = [] {
        // The house-and-visitor functions come before the room functions; the program cannot
        // go on without them.
        if (!VhCallInit()) FatalAppError("Startup.cpp", __LINE__, kVhCallFatal);
        g_exits.emplace_back([] { VhCallExit(); });
        return RD_SysCallLibInit() != 0;
    };
    script.m_fnCaches = [] {
        ActorModelInit();
        // The actors in the world answer the actors' port over the actor model.
        ActorsWorldInit();
        return true;
    };
    if (!ScriptSystemInit(script, strError)) return false;
    // The actor studio's folders; a temporary folder that cannot be made private is logged, and
    // the studio then finds no work files to read.
    ActorFoldersInit();
    // The owner's actor after the store is open: its event routine is bound from it.
    OwnerModuleInit();
    g_exits.emplace_back([] { OwnerModuleExit(); });
    // The actor module: the action lists, its texts and the soul-placing routine in the store.
    ActorModuleInit();
    g_exits.emplace_back([] { ActorModuleExit(); });
    // The servant table and the furniture-add routine.
    ServantModuleInit();
    g_exits.emplace_back([] { ServantModuleExit(); });
    // The actor card's module keeps its place in the order; it has nothing to start.
    TalkWndModuleInit();
    g_exits.emplace_back([] { TalkWndModuleExit(); });
    FurnAddFuncInit();
    g_exits.emplace_back([] { FurnAddFuncExit(); });
    // The puppet table, the whisper formats and the routines peers may call.
    PuppetMasterInit();
    g_exits.emplace_back([] { PuppetMasterExit(); });

    // The program's one mesh importer; the program cannot go on without it.
    if (!MeshImporterInit()) FatalAppError("Startup.cpp", __LINE__, kMeshImporterFatal);
    g_exits.emplace_back(MeshImporterExit);

    // The room model, the known visitors and the file groups, the props, then the second group
    // of module starts.
    if (!RoomInit()) return Fail(strError, "cannot start the room model");
    g_exits.emplace_back(RoomExit);
    // The known-visitor table waits for a user profile; its module writes the table kit's
    // errors for every table.
    if (!InitLocalDB()) FatalAppError("Startup.cpp", __LINE__, kLocalDBFatal);
    g_exits.emplace_back(ExitLocalDB);
    FiGroupInit();
    g_exits.emplace_back([] { FiGroupExit(); });
    if (!PropsInit()) return Fail(strError, "cannot start the props");
    g_exits.emplace_back([] { PropsExit(); });
    MisctoolInit();
    g_exits.emplace_back([] { MisctoolExit(); });
    MaterialInit();
    g_exits.emplace_back(MaterialExit);
    PolyGroupInit();
    g_exits.emplace_back([] { PolyGroupExit(); });
    PRGroupInit();
    g_exits.emplace_back([] { PRGroupExit(); });
    // The agency and the spaces port: the toolkit's style file, the texture manager's pictures
    // and the rooms' items are agency items.
    AgencyCreate();
    g_exits.emplace_back(AgencyDelete);
    SpacesInit();
    g_exits.emplace_back(SpacesExit);
    ThingInit();
    g_exits.emplace_back([] { ThingExit(); });
    // The space manager: its records, visit connections and busy lock; its exit empties it.
    SpaceManInit();
    g_exits.emplace_back([] { SpaceManExit(); });
    InitInventory();
    g_exits.emplace_back([] { ExitInventory(); });
    // The spaces list's options and small font.
    ReadSpaceOptions();
    g_exits.emplace_back([] { SpaceOptionsExit(); });
    // The user module's two system functions and constants; its exit stops the timed help.
    UserModuleInit();
    g_exits.emplace_back([] { StopHelpTimer(); });
    // The rooms window's entries; its exit deletes them.
    HouseWndInit();
    g_exits.emplace_back(HouseWndExit);
    // The toolkit's styles and colours; its windows come with the client's windows.
    ToolkitInit();
    g_exits.emplace_back(ToolkitExit);
    // Socket errors without a number of their own go to the network log.
    NetInit();
    g_exits.emplace_back(NetExit);
    // The poll delays of the timed socket operations, the shared send buffer and the peer
    // link's members of the port.
    ReadSocketDelays();
    g_exits.emplace_back([] { FreeMGBuffer(); });
    // The visitor sockets' settings, their script describer and the peer port's visit members.
    VisSockInit();
    g_exits.emplace_back([] { VisSockExit(); });
    // The downloader queue and the acquisition of missing actors (the peer port's share).
    DownloaderInit();
    g_exits.emplace_back([] { DownloaderExit(); });
    // The transfer manager: its settings, the received folder and the peer port's transfer
    // members. The listener starts with the application; the exit joins every transfer.
    XferManInit();
    g_exits.emplace_back([] { XferManExit(); });
    // The 3-D view's members of the shell's port; its window comes with the client's windows.
    ViewInit();
    g_exits.emplace_back(ViewExit);
    return true;
}

void AppExit() {
    while (!g_exits.empty()) {
        std::function<void()> fnExit = std::move(g_exits.back());
        g_exits.pop_back();
        fnExit();
    }
}

void EndToolProgram(bool bStarted) {
    if (bStarted) {
        AppExit();
        UnregisterExitStep(EExitStep::SelfUpdate);
        ProgramExit();
    }
    RemoveTerminateHook();
    RemoveExceptionFilter();
    CloseProgramLog(EProgramLog::Error);
    RegistryExit();
    platform::CloseRegistry();
}
