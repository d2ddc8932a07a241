// The main frame's room, page and program commands: stage mode, the scripts' menu codes, the
// room's tools, the folders, the about page, the page put into the room or sent to the peers,
// the e-mail program, and the messages of that family.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "actors/world/ActorChoiceDlg.h"
#include "app/AppCommands.h"
#include "app/frame/FrameAddress.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/FrameMessages.h"
#include "app/frame/FrameShellPort.h"
#include "app/frame/MainFrame.h"
#include "app/html/HtmlView.h"
#include "app/view/TessarandView.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/program/Version.h"
#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextTools.h"
#include "net/MGBuild.h"
#include "net/TimedSock.h"
#include "net/wire/PeerWire.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SrcEdit.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/host/ProgramExecSysfuncs.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "spaces/Inventory.h"
#include "spaces/RoomBackup.h"
#include "spaces/RoomCleanup.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/User.h"
#include "spaces/VisitHistory.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhHooks.h"
#include "spaces/vhcall/VhView.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"

namespace fs = std::filesystem;

namespace {

bool UserActive() { return UserProfileActive.load(); }
bool RemoteEntryRunning() { return SceneLocation().bRemoteEntry; }
bool Visiting() { return PeerPort()->Visiting(); }

// The folder of the current house's files; empty while none is loaded.
fs::path HouseFolder() { return SpacesPort()->SpaceFolder(); }

// The current space's GUID, or none.
std::optional<platform::GUID> CurrentSpaceGuid() {
    const platform::GUID guid = SceneLocation().current;
    // An all-zero GUID means that no space is current. It becomes an empty optional, so backup and
    // restore have one test for it.
    if (guid == platform::GUID{}) return std::nullopt;
    return guid;
}

// The own space lets its visitors open page addresses.
bool UrlBroadcastAllowed() {
    const CSpaceRecord* pSpace = CurrentSpaceRecord();
    // Without a current space record the answer is no.
    return pSpace && (pSpace->AccessFlags() & kVisitRightUrlBroadcast) != 0;
}

bool Solo() { return NoVisitorsFlag(); }

// The FUNCTION of that atom when the source store holds it; false otherwise.
bool CallFunctionAtom(uint32_t nAtom) {
    // The shared pointer is held through the call, so this reference keeps the store alive while
    // the routine runs. Atom 0 stands for no routine. The atom must be in the store's FUNCTION
    // list before it is called; the routine's own result is dropped, and true says only that it
    // was called.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore || nAtom == 0) return false;
    const std::vector<uint16_t> functions = pStore->ListOf(kSourceFunction);
    if (std::find(functions.begin(), functions.end(), uint16_t(nAtom)) == functions.end())
        return false;
    CPoly result;
    SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
    return true;
}

void RunScriptText(const std::string& strText) {
    CPoly result;
    ExecString(strText.data(), uint32_t(strText.size()), result);
}

// A folder to the desktop's file manager as one argument.
void OpenFolder(const fs::path& folder) {
    // HouseFolder gives an empty path while no house is loaded; nothing is opened then.
    if (folder.empty()) return;
    ShellOpen(platform::Utf8ToAnsi(folder.string()).c_str());
}

void OpenInDesktopBrowser(const std::string& strUrl) {
    // The new window and the product page both come through this check. A refused address is
    // logged and dropped, so it does not reach ShellOpen, which takes folders as well.
    if (!DesktopBrowserMayOpen(strUrl)) {
        DebugLogF("W browser refused '%s'\n", strUrl.c_str());
        return;
    }
    ShellOpen(strUrl.c_str());
}

int32_t ScriptMenuCode(uint32_t nCmd) {
    for (const CScriptMenuCommand& command : kScriptMenuCommands)
        if (command.nCmd == nCmd) return command.nCode;
    // Callers take a code of 0 or more as found, so the codes in the table must not be negative.
    return -1;
}

std::optional<int32_t> StageKindOf(uint32_t nCmd) {
    for (const auto& [nKindCmd, nKind] : kStageKindCommands)
        if (nKindCmd == nCmd) return nKind;
    // An optional, unlike the -1 of ScriptMenuCode, leaves each kind value usable, 0 included.
    return std::nullopt;
}

void ToggleStage() {
    CScene* pScene = TheScene();
    if (!pScene) return;
    // The scene's own flag decides the direction, so no second state has to be kept in step: with
    // the room camera on, OtherView changes the view, otherwise stage mode is switched on with
    // camera kind 0.
    if (pScene->m_bRoomCamera)
        pScene->OtherView(nullptr);
    else
        pScene->SetOwnerStageMode(true, 0, false, -1, true);
}

void RunButler() {
    SoundPort()->PlaySlotSound(kButlerSoundSlot, false, nullptr);
    const uint32_t nRoutine = VhSwitches().m_nHelpRoutine.load();
    // A routine set in the switches wins; 0 means none, and the atom of the default name is used.
    // CallFunctionAtom ignores an atom that is no FUNCTION in the store, so in that case the
    // command does no more than ask for the sound.
    CallFunctionAtom(nRoutine != 0 ? nRoutine : Symbols.Add(kDefaultHelpRoutine));
}

void ShowAbout() {
    const fs::path page = platform::HostPath(kAboutPageFile);
    std::error_code ec;
    // The page is used only when it is a regular file and the HTML dialog reports success. In the
    // other cases the built-in box follows, so the command does not depend on the page being
    // installed. The error_code form keeps a failed file test from throwing.
    if (fs::is_regular_file(page, ec) && RunHtmlDialog(BaseFileURL(kAboutPageFile), true)) return;
    CAppAboutDlg dlg;
    dlg.DoModal();
}

void OpenPageDialog(CMainFrame& frame) {
    COpenPageDlg dlg;
    // The frame goes to the address itself: a name searches, a web address opens.
    dlg.m_bNavigate = false;
    // An empty page text counts as a cancel.
    if (dlg.DoModal() == kDlgOK && !dlg.m_strPage.empty()) frame.GoToAddress(dlg.m_strPage);
}

void OpenNewWindow() {
    // Anything thrown while the address is read or the browser is started ends here with a log
    // line and does not travel on to the frame's command dispatch.
    try {
        CMHtmlView* pView = CMHtmlView::Get();
        if (!pView) return;
        std::string strUrl = pView->Browser().Url();
        // A community page carries the session: the new window starts empty instead.
        if (strUrl.find("/as.dll") != std::string::npos) strUrl = "about:blank";
        OpenInDesktopBrowser(strUrl);
    } catch (...) {
        DebugLogText("C OnFileNewExplorer\n");
    }
}

// Visiting, the host's right; at home, the own space's (a script reaches the command whatever
// its menu item shows).
bool MaySendPageAddress() {
    if (Visiting()) return (PeerPort()->HostRights() & kVisitRightUrlBroadcast) != 0;
    return UrlBroadcastAllowed();
}

// Checks the right, shortens the address, builds one MG_URLOPEN message and sends it one of two
// ways: through the peer port while visiting, otherwise to the visitors of the current space. Each
// missing piece (view, address, buffer) ends the command silently.
void SendPageAddress() {
    if (!MaySendPageAddress()) return;
    CMHtmlView* pView = CMHtmlView::Get();
    if (!pView) return;
    const std::string strUrl = PageAddressToSend(pView->Browser().Url());
    if (strUrl.empty()) return;
    uint8_t* pBuf = SharedMGBuffer();
    if (!pBuf) return;
    // The message is built in a shared buffer, so it must be sent before anything else fills that
    // buffer. A length of zero or less means that there is nothing to send.
    const int nLength = CreateMGBuf(std::span<uint8_t>(pBuf, kSharedMGCapacity), wire::MG_URLOPEN,
                                    wire::CUrlOpen{strUrl});
    if (nLength <= 0) return;
    if (Visiting()) {
        PeerPort()->VisSockSendMsg(pBuf, size_t(nLength));
        return;
    }
    if (CSpaceMan* pMan = TheSpaceMan())
        pMan->SendToSpaceVisitors(pBuf, size_t(nLength), nullptr, CurrentSpaceRecord());
}

// The thing hung on the first wall of the view's centre and probe points.
void HangOnWall(CPolyGroup* pAdded) {
    CScene* pScene = TheScene();
    CThing* pThing = dynamic_cast<CThing*>(pAdded);
    CTessarandView* pView = CTessarandView::Get();
    CRoom* pRoom = g_pCurrentRoom;
    if (!pScene || !pThing || !pView || !pRoom) return;
    const CViewRect rc = pView->Window().ClientRect();
    // The search gets the width and height of the client area, not its corners, so the probe
    // points count from the area's own origin.
    const std::optional<CScenePickResult> pick =
        FindWallPick(rc.nRight - rc.nLeft, rc.nBottom - rc.nTop,
                     [&](int32_t x, int32_t y, CScenePickResult& result) {
                         return pScene->PickPoint(x, y, result, pThing, 0) != 0;
                     });
    // The pick's index is a position in m_pWalls and is checked against this room's list before
    // use. MoveTo is given the wall's own m_nIndex instead. When no wall is found the thing stays
    // where it was added.
    if (!pick || pick->nIndex < 0 || size_t(pick->nIndex) >= pRoom->m_pWalls.size()) return;
    const CWall* pWall = pRoom->m_pWalls[size_t(pick->nIndex)].get();
    if (pWall) pThing->MoveTo(kPlaceOnWall, pick->point, nullptr, pWall->m_nIndex, 0);
}

// Turns the page in the browser into a thing of the room: a local text or picture is copied into
// the house folder, a web page is saved there as a JPEG. The file must exist before AddFileThing
// is called with its name, so each failed step returns early. The new thing is then hung on a wall
// if one is in view.
void FileToRoom() {
    if (RemoteEntryRunning()) return;
    CMHtmlView* pView = CMHtmlView::Get();
    CScene* pScene = TheScene();
    if (!pView) return;
    const std::string strUrl = pView->Browser().Url();
    // The log-in page carries the user's ticket.
    if (strUrl.find(RegGetString("Communication", "ASLogin2", "/as.dll?eclg2")) != std::string::npos)
        return;
    const fs::path folder = HouseFolder();
    if (folder.empty()) return;
    CPolyGroup* pAdded = nullptr;
    switch (FileToRoomKind(strUrl)) {
    case EFileToRoom::None: return;
    case EFileToRoom::LocalFile: {
        const std::optional<fs::path> source = LocalPathOfUrl(strUrl);
        if (!source || source->filename().empty()) return;
        // Only the file's name: the copy stays in the house folder whatever the address held.
        const fs::path target = folder / source->filename();
        std::error_code ec;
        fs::create_directories(folder, ec);
        // A file of the same name in the house folder is replaced. The result of the copy decides
        // alone: a folder that could not be created shows up here as a failed copy.
        if (!fs::copy_file(*source, target, fs::copy_options::overwrite_existing, ec)) return;
        if (pScene)
            pAdded = pScene->AddFileThing(0, platform::Utf8ToAnsi(target.filename().string()),
                                          nullptr);
        break;
    }
    case EFileToRoom::WebPage: {
        const std::string strTitle = pView->Browser().Title();
        // The page's title names the picture, or "Page" when it has none. No result means no
        // usable name, and the command ends with a log line.
        const std::optional<std::string> path = UniqueFileName(
            strTitle.empty() ? std::string("Page") : strTitle, ".JPG", folder.string());
        if (!path) {
            DebugLogF("F0 OnFileToRoom %s\n", strUrl.c_str());
            return;
        }
        if (!pView->DocToJpgFile(*path)) {
            DebugLogF("F1 OnFileToRoom %s\n", strUrl.c_str());
            return;
        }
        if (!pScene) return;
        pAdded = pScene->AddFileThing(
            0, platform::Utf8ToAnsi(fs::path(*path).filename().string()), nullptr);
        // Link and title are set only when the added group really is a CThing. The link keeps the
        // full address, including parameters that SendPageAddress may cut off.
        if (CThing* pThing = dynamic_cast<CThing*>(pAdded)) {
            pThing->m_strLink = strUrl;
            pThing->m_strTitle = strTitle;
        }
        break;
    }
    }
    // Null when there was no scene or nothing was added; a file already copied stays in the house
    // folder.
    if (pAdded) HangOnWall(pAdded);
}

void RoomCleanup(CMainFrame& frame) {
    // The view changes to the room even while visiting; only the dialog is held back then.
    frame.SetViewMode(kViewModeRoom);
    if (!Visiting()) RunRoomCleanupDlg();
}

// ---- messages ----

int64_t OnRenderView(CFrameCall& call) {
    // A call without a record, or with one of another type, is ignored; the answer is 0 either
    // way.
    if (const SceneView* pView = call.record.Get<SceneView>()) VhRenderViewRecord(*pView);
    return 0;
}

int64_t OnDecorateQuestion(CFrameCall&) {
    CSpaceEnteredDlg dlg;
    const uint32_t nRoutine = VhHookRoutine(EVhHook::ArtDeco);
    // The first choice is offered only when a decoration routine is set. The routine is tested
    // again after the dialog, so a ticked box without one calls nothing.
    dlg.m_bFirstEnabled = nRoutine != 0 ? 1 : 0;
    if (dlg.DoModal() == kDlgOK) {
        if (dlg.m_bFirst && nRoutine != 0) CallFunctionAtom(nRoutine);
        if (dlg.m_bSecond && !Visiting()) OpenFolder(HouseFolder());
    }
    // Done after OK and after a cancel alike: the scene is drawn again and the owner's stage mode
    // is applied with the stored camera.
    if (CScene* pScene = TheScene()) {
        pScene->Render(0);
        pScene->ApplyOwnerStageMode(kCameraStored);
    }
    return 1;
}

int64_t OnStartMailClient(CFrameCall&) {
    // The answer is 1 whether or not the program started.
    StartEmailProgram();
    return 1;
}

}  // namespace

bool CAppAboutDlg::OnInitDialog(IDialogView& view) {
    // The base class sets the dialog up first; the text is put in afterwards.
    CModalDlg::OnInitDialog(view);
    view.SetText(kIdAboutText, m_strText);
    return true;
}

bool DesktopBrowserMayOpen(const std::string& strUrl) {
    return StrStartsWithNoCase(strUrl, "http://") || StrStartsWithNoCase(strUrl, "https://") ||
           StrStartsWithNoCase(strUrl, "about:");
}

EFileToRoom FileToRoomKind(const std::string& strUrl) {
    const bool bWebPage = StrStartsWithNoCase(strUrl, "HTTP://") != 0;
    if (bWebPage) return EFileToRoom::WebPage;
    if (strUrl.size() < 8) return EFileToRoom::LocalFile;
    const size_t nDot = strUrl.rfind('.');
    if (nDot == std::string::npos) return EFileToRoom::None;
    std::string strExt = strUrl.substr(nDot + 1);
    // The cast matters for letters above 127: toupper is undefined for a negative char.
    for (char& c : strExt) c = char(std::toupper(static_cast<unsigned char>(c)));
    return strExt == "TXT" || strExt == "JPEG" || strExt == "JPG" ? EFileToRoom::LocalFile
                                                                  : EFileToRoom::None;
}

std::optional<fs::path> LocalPathOfUrl(const std::string& strUrl) {
    std::string strPath = strUrl;
    if (StrStartsWithNoCase(strUrl, "file:")) {
        // Another host's file is no file of this machine.
        const std::optional<std::string> path = FileUrlPath(strUrl);
        if (!path) return std::nullopt;
        strPath = *path;
    }
    // Only an absolute path is accepted, since a relative one would depend on the program's
    // working directory: "pics/a.jpg" gives nothing. An address without "file:" is tested as it
    // stands.
    if (strPath.empty() || strPath[0] != '/') return std::nullopt;
    return fs::path(platform::AnsiToUtf8(strPath));
}

std::optional<CScenePickResult> FindWallPick(int32_t nWidth, int32_t nHeight,
                                             const ScenePickFn& fnPick) {
    // Probes the centre first, then the table's offsets in order, in steps of a sixth of the width
    // and a third of the height. For 600 by 300 the centre is 300, 150 and both steps are 100, so
    // an offset of 1, -1 would probe 400, 50.
    const int32_t x0 = nWidth / 2, y0 = nHeight / 2;
    const int32_t dx = nWidth / 6, dy = nHeight / 3;
    auto wallAt = [&](int32_t x, int32_t y) -> std::optional<CScenePickResult> {
        CScenePickResult pick;
        // A hit on something other than a wall counts as a miss, and the search goes on to the
        // next point.
        if (fnPick(x, y, pick) && pick.nKind == kPickWall) return pick;
        return std::nullopt;
    };
    if (auto pick = wallAt(x0, y0)) return pick;
    for (const auto& [nX, nY] : kWallProbeOffsets)
        if (auto pick = wallAt(x0 + nX * dx, y0 + nY * dy)) return pick;
    return std::nullopt;
}

std::string PageAddressToSend(const std::string& strUrl) {
    if (RegGetString("Communication", "URLParamStrip", "1") != "1") return strUrl;
    const size_t nAmp = strUrl.find('&', 1);
    return nAmp == std::string::npos ? strUrl : strUrl.substr(0, nAmp);
}

std::vector<std::string> EmailClientCommand() {
    const std::string strClient = RegGetString("Settings", "EmailClient", "");
    std::vector<std::string> args = platform::SplitCommandLine(strClient);
    // An unset or blank setting leaves no arguments, and the desktop's xdg-email is used, so the
    // list has at least one entry.
    if (args.empty()) args = {"xdg-email"};
    return args;
}

bool StartEmailProgram() { return platform::StartProgram(EmailClientCommand()) == 0; }

void RegisterRoomCommandHandlers(CFrameMessages& messages) {
    messages.Register(EFrameMsg::RenderView, OnRenderView);
    messages.Register(EFrameMsg::DecorateQuestion, OnDecorateQuestion);
    messages.Register(EFrameMsg::StartMailClient, OnStartMailClient);
}

void UnregisterRoomCommandHandlers(CFrameMessages& messages) {
    // These must be the same rows as in RegisterRoomCommandHandlers; an empty handler takes a
    // row's handler out.
    for (EFrameMsg nMessage :
         {EFrameMsg::RenderView, EFrameMsg::DecorateQuestion, EFrameMsg::StartMailClient})
        messages.Register(nMessage, nullptr);
}

// True means that the number belongs to this family, even when a guard kept the command from doing
// anything; false leaves it to the caller. The guards are repeated here because a script can reach
// a command whose menu item is greyed.
bool FrameRoomCommand(CMainFrame& frame, uint32_t nCmd) {
    // The two tables are asked before the switch, so a number listed in one of them does not reach
    // a case below.
    if (const int32_t nCode = ScriptMenuCode(nCmd); nCode >= 0) {
        UIMenuCommandHook(nCode);
        return true;
    }
    if (const std::optional<int32_t> nKind = StageKindOf(nCmd)) {
        if (CScene* pScene = TheScene(); pScene && UserActive())
            pScene->SetOwnerStageMode(true, *nKind, false, -1, true);
        return true;
    }
    switch (nCmd) {
    case kCmdStageToggle:
        if (!RemoteEntryRunning() && UserActive()) ToggleStage();
        return true;
    case kCmdStageOff:
        // Passes the current camera kind along, so that switching the stage off does not choose
        // another one.
        if (CScene* pScene = TheScene(); pScene && UserActive())
            pScene->SetOwnerStageMode(false, pScene->m_nCameraKind, false, -1, true);
        return true;
    case kCmdNewSourceEditor: CSrcEditDlg::Open(); return true;
    case kCmdRebuildRoom:
        if (CScene* pScene = TheScene()) {
            pScene->RebuildRoom();
            pScene->Render(0);
        }
        return true;
    case kCmdOwnerZombie:
        // The script is given the opposite of the present state; ZombieMode itself is only read
        // here.
        RunScriptText(ZombieMode.load() ? "OwnerZombie(FALSE)" : "OwnerZombie(TRUE)");
        return true;
    case kCmdInventoryFolder: OpenInventoryFolder(); return true;
    case kCmdButler: RunButler(); return true;
    case kCmdHouseFolder:
        if (!Visiting()) OpenFolder(HouseFolder());
        return true;
    case kCmdProductPageShell:
        // A missing resource string becomes an empty address, which has none of the accepted
        // prefixes and is refused.
        OpenInDesktopBrowser(LoadResourceString(kStrProductPage).value_or(""));
        return true;
    case kCmdAboutPage: ShowAbout(); return true;
    case kCmdAppAbout: {
        CAppAboutDlg dlg;
        dlg.DoModal();
        return true;
    }
    case kCmdFileToRoom: FileToRoom(); return true;
    case kCmdChooseOwnerActor:
        if (!RemoteEntryRunning() && UserActive()) ChooseOwnerActor();
        return true;
    case kCmdInternetOptions:
    case kCmdAddFavourite:
    case kCmdOrganizeFavourites:
        // The desktop has no such services: the items stay greyed.
        return true;
    case kCmdNewWindow: OpenNewWindow(); return true;
    case kCmdSendPageAddress: SendPageAddress(); return true;
    case kCmdRoomCleanup: RoomCleanup(frame); return true;
    case kCmdEmail: StartEmailProgram(); return true;
    case kCmdBackupSpace:
        // The room view is shown first, even when the backup is then refused. The GUID is read
        // after that change.
        frame.SetViewMode(kViewModeRoom);
        if (const auto guid = CurrentSpaceGuid(); guid && !Visiting() && CanBackupSpace())
            BackupSpaceCommand(*guid);
        return true;
    case kCmdRestoreSpace:
        frame.SetViewMode(kViewModeRoom);
        // Restoring asks for more than a backup: the no-visitors flag must be set as well.
        if (const auto guid = CurrentSpaceGuid(); guid && !Visiting() && Solo() &&
                                                  CanRestoreSpace(&*guid))
            RestoreSpaceCommand(*guid);
        return true;
    case kCmdFileOpen: OpenPageDialog(frame); return true;
    case kCmdPrintSetup:
        if (CMHtmlView* pView = CMHtmlView::Get()) pView->Browser().PageSetup();
        return true;
    default: return false;
    }
}

// Sets the enabled and checked state of the menu items, mostly by the same conditions that
// FrameRoomCommand tests. A change to a guard there usually needs the matching change here, or the
// item shows a state the command does not follow. The result again says whether the number belongs
// to this family.
bool FrameRoomUpdate(CMainFrame&, uint32_t nCmd, CCmdUIProbe& probe) {
    const bool bEntryFree = !RemoteEntryRunning();
    if (const int32_t nCode = ScriptMenuCode(nCmd); nCode >= 0) {
        if (nCmd == 32774) probe.Enable(bEntryFree && UserActive());
        if (nCmd == 32799) {
            probe.Enable(!Visiting());
            // The furniture switch the scripts set (NoFurnAdd).
            probe.SetCheck(VhSwitches().m_nNoFurnAdd.load() ? 1 : 0);
        }
        if (nCmd == 32813 || nCmd == 32870) probe.Enable(!Visiting());
        if (nCmd == 32846) probe.SetCheck(0);
        // Script commands not singled out above are claimed too, with the probe left as it came.
        return true;
    }
    const CScene* pScene = TheScene();
    if (const std::optional<int32_t> nKind = StageKindOf(nCmd)) {
        // A stage kind is checked only while the room camera is on; a kind kept from earlier does
        // not show.
        probe.SetCheck(pScene && pScene->m_bRoomCamera && pScene->m_nCameraKind == *nKind ? 1 : 0);
        return true;
    }
    switch (nCmd) {
    case kCmdStageToggle:
    case kCmdFileToRoom:
    case kCmdChooseOwnerActor: probe.Enable(bEntryFree && UserActive()); return true;
    case kCmdStageOff: probe.SetCheck(pScene && !pScene->m_bRoomCamera ? 1 : 0); return true;
    case kCmdOwnerZombie: probe.SetCheck(ZombieMode.load() ? 1 : 0); return true;
    case kCmdHouseFolder: probe.Enable(!Visiting() && !HouseFolder().empty()); return true;
    case kCmdInternetOptions:
    case kCmdAddFavourite:
    case kCmdOrganizeFavourites: probe.Enable(false); return true;
    case kCmdSendPageAddress:
        // The right alone is not enough at home: the address goes to visitors, so the item also
        // needs an active user and the no-visitors flag off.
        probe.Enable(MaySendPageAddress() && (Visiting() || (UserActive() && !Solo())));
        return true;
    case kCmdRoomCleanup: probe.Enable(!Visiting() && bEntryFree && UserActive()); return true;
    case kCmdBackupSpace: probe.Enable(!Visiting() && CanBackupSpace()); return true;
    case kCmdRestoreSpace: {
        const auto guid = CurrentSpaceGuid();
        // The GUID is tested before it is dereferenced; the order of the conditions matters.
        probe.Enable(!Visiting() && Solo() && guid && CanRestoreSpace(&*guid));
        return true;
    }
    default: return false;
    }
}
