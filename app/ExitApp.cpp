#include "app/ExitApp.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "app/StartActions.h"
#include "app/Startup.h"
#include "app/busy/WaitWindows.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "scene/ResCache.h"
#include "script/compiler/SrcEdit.h"

namespace {

bool g_bInitialised = false;

// The modules' exits by the start step that started them, in the shut-down's order. First
// networking and the windows' modules, before anything they use goes: the transfer manager, the
// rooms window, the downloader queue, the timed help, the webcam, the local visitor database,
// the frame event, the porter.
const char* const kEarlyExits[] = {"XferManInit", "HouseWndInit", "DownloaderInit",
                                   "UserFuncInit", "VideoInit",   "InitLocalDB",
                                   "FrameEvent",   "PorterInit"};
// Once no box can show: the modules the shut-down's own list does not name, in the reverse order
// of their start while everything they use is alive; then the list's module exits (the room
// model, puppets, inventory, space manager, style, popup host, servants, file groups, misc tools,
// the peer-message buffer, the busy window and the entry-wait dialog, the shade tables; the owner, actor and material modules; the scene
// with its texture manager, the agency and the surface collection). The script system, geometry
// and networking follow in AppExit.
const char* const kLateExits[] = {
    "ReadSpaceOptions", "FurnAddFuncInit", "VisSockInit", "ThingInit", "PRGroupInit",
    "PolyGroupInit", "TalkWndModuleInit", "PropsInit", "InitXferCache", "CoopFuncInit",
    "CoopManInit",
    "RoomInit", "PuppetMasterInit", "InitInventory", "SpaceManInit", "ToolkitInit",
    "PopupMenuHostInit", "ServantModuleInit", "FiGroupInit", "MisctoolInit", "DragDropInit",
    "ReadSocketDelays",
    kBusyThreadStep, kEntryWaitThreadStep, "BuildShadeTables",
    "OwnerModuleInit", "ActorModuleInit", "MaterialInit",
    "TexMan", "Agency", "SurfaceCollection",
};

uint32_t StartBesideProgram(const std::filesystem::path& program,
                            const std::vector<std::string>& args) {
    return platform::StartProgramFile(program, args, program.parent_path());
}

FollowUpStarter g_fnStart = StartBesideProgram;

// The owner's template information, refreshed from the owner actor; without information of
// positive length none counts as stored.
void SaveOwnerTemplateInfo() {
    std::shared_ptr<CActor> pOwner = OwnerActorShared();
    CActorDesc* pDesc = OwnerDesc();
    if (!pOwner || !pDesc) return;
    pDesc->SetStateBlob(pOwner.get());
    std::vector<uint8_t> blob = pDesc->Blob();
    uint32_t nSize = uint32_t(blob.size());
    uint8_t size[4];
    std::memcpy(size, &nSize, sizeof(size));
    if (nSize > 0) {
        RegPutBinary("Owner", "OwnerTplInfoSize", size);
        RegPutBinary("Owner", "OwnerTplInfo", blob);
        RegPutString("Owner", "OwnerTplInfoTpl", pDesc->m_szTemplate);
    } else {
        RegPutBinary("Owner", "OwnerTplInfoSize", size);
        RegPutString("Owner", "OwnerTplInfoTpl", "");
    }
}

}  // namespace

void SetAppInitialised(bool bInitialised) { g_bInitialised = bInitialised; }

bool AppInitialised() { return g_bInitialised; }

std::optional<std::filesystem::path> FollowUpProgramPath(std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0:", 4)) != std::string_view::npos)
        return std::nullopt;
    std::filesystem::path program = platform::ProgramFile();
    if (program.empty()) return std::nullopt;
    return program.parent_path() / std::string(name);
}

void RunFollowUpProgram() {
    if (RegGetString("Settings", "CalledByDKQF", "0") != "1") return;
    std::string strName = LoadResourceString(kFollowUpProgramString).value_or("");
    // The name comes from the resource pack: only a plain file name beside the executable is
    // started, never a command line.
    if (std::optional<std::filesystem::path> program = FollowUpProgramPath(strName)) {
        if (uint32_t nError = g_fnStart(*program, {}))
            DebugLogF("F FollowUp %s %u\n", strName.c_str(), nError);
    } else {
        DebugLogF("F FollowUp name '%s'\n", strName.c_str());
    }
    RegPutString("Settings", "CalledByDKQF", "0");
}

FollowUpStarter SetFollowUpStarter(FollowUpStarter fn) {
    return std::exchange(g_fnStart, fn ? std::move(fn) : FollowUpStarter(StartBesideProgram));
}

bool ExitApp() {
    try {
        // No new long-running work starts from here on.
        ExitSystem = 1;
        // The room dialogs, the texture picker, the log view's window and the windows' port go
        // before anything else does.
        EndStartStep("RoomDialogInit");
        EndStartStep("TexPickerInit");
        EndStartStep("WindowsInit");
        // The extra logs: the network, transfer and lock-wait logs.
        for (EProgramLog which : {EProgramLog::Net, EProgramLog::Xfer, EProgramLog::Sleep})
            if (ProgramLog(which)) CloseProgramLog(which);
        for (const char* pszStep : kEarlyExits) {
            // The resource cache's tables close before the downloader's queue goes.
            if (std::string_view(pszStep) == "DownloaderInit") ExitResCache();
            EndStartStep(pszStep);
        }
        if (g_bInitialised) {
            // The log window does not exist in this client yet.
            RegPutString("Settings", "LogWindowOpen", "0");
            SaveOwnerTemplateInfo();
        }
        // Scripts still run normally here.
        RunExitActions();
        // From here on no box is shown: a question counts as answered yes, so changed sources
        // in open editors are saved before the source store closes.
        ZombieMode = 1;
        for (const char* pszStep : kLateExits) EndStartStep(pszStep);
        CSrcEditDlg::SaveAll();
        AppExit();
        RunFollowUpProgram();
        return true;
    } catch (const CProgramEnd&) {
        throw;
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C ExitApp\n");
        return false;
    }
}
