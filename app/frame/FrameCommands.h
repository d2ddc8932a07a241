#pragma once

// The main frame's commands: what a menu item, an accelerator, a button or a script's command
// does (CMainFrame::OnCommand) and when it is enabled or ticked (CMainFrame::OnUpdateCommand),
// the pages the frame opens and the offline switch. Display-free; main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CCmdUIProbe;
class CFrameMessages;
class CMainFrame;
struct CScenePickResult;

// The command ids the frame answers.
inline constexpr uint32_t kCmdIdOK = 1;
inline constexpr uint32_t kCmdRoomControl = 131;
inline constexpr uint32_t kCmdFurnitureButton = 32898;
inline constexpr uint32_t kCmdRoomFurnitureButton = 32937;
inline constexpr uint32_t kCmdNothing32772 = 32772;
inline constexpr uint32_t kCmdHelpPage = 32891;
inline constexpr uint32_t kCmdProductPage = 32897;
inline constexpr uint32_t kCmdProductPageShell = 32899;
inline constexpr uint32_t kCmdBack = 32901;
inline constexpr uint32_t kCmdForward = 32902;
inline constexpr uint32_t kCmdStop = 32903;
inline constexpr uint32_t kCmdRefresh = 32904;
inline constexpr uint32_t kCmdHomePage = 32906;
inline constexpr uint32_t kCmdBrowserHome = 32907;
inline constexpr uint32_t kCmdBrowserFont4 = 32927;  // to 32931: sizes 4 down to 0
inline constexpr uint32_t kCmdBrowserFont0 = 32931;
inline constexpr uint32_t kCmdOptions = 32933;
inline constexpr uint32_t kCmdFixedOff = 32964;
inline constexpr uint32_t kCmdFileSaveAs = 57604;
inline constexpr uint32_t kCmdFilePrint = 57607;
inline constexpr uint32_t kCmdChatPane = 32942;
inline constexpr uint32_t kCmdWorkOffline = 32945;
inline constexpr uint32_t kCmdButtonTitles = 32955;
inline constexpr uint32_t kCmdCommunityHelp = 32960;
inline constexpr uint32_t kCmdOpenStartPage = 32961;
inline constexpr uint32_t kCmdStageToggle = 130;
inline constexpr uint32_t kCmdNewSourceEditor = 32778;
inline constexpr uint32_t kCmdRebuildRoom = 32814;
inline constexpr uint32_t kCmdOwnerZombie = 32869;
inline constexpr uint32_t kCmdStageKind0 = 32883;
inline constexpr uint32_t kCmdStageKind1 = 32884;
inline constexpr uint32_t kCmdStageOff = 32885;
inline constexpr uint32_t kCmdStageKind2 = 32886;
inline constexpr uint32_t kCmdInventoryFolder = 32889;
inline constexpr uint32_t kCmdButler = 32895;
inline constexpr uint32_t kCmdHouseFolder = 32896;
inline constexpr uint32_t kCmdAboutPage = 32900;
inline constexpr uint32_t kCmdFileToRoom = 32908;
inline constexpr uint32_t kCmdChooseOwnerActor = 32918;
inline constexpr uint32_t kCmdInternetOptions = 32932;
inline constexpr uint32_t kCmdAddFavourite = 32935;
inline constexpr uint32_t kCmdNewWindow = 32936;
inline constexpr uint32_t kCmdSendPageAddress = 32943;
inline constexpr uint32_t kCmdRoomCleanup = 32944;
inline constexpr uint32_t kCmdEmail = 32947;
inline constexpr uint32_t kCmdOrganizeFavourites = 32953;
inline constexpr uint32_t kCmdBackupSpace = 32958;
inline constexpr uint32_t kCmdRestoreSpace = 32959;
inline constexpr uint32_t kCmdFileOpen = 57601;
inline constexpr uint32_t kCmdPrintSetup = 57606;
inline constexpr uint32_t kCmdEditCopy = 57634;
inline constexpr uint32_t kCmdEditCut = 57635;
inline constexpr uint32_t kCmdEditPaste = 57637;
inline constexpr uint32_t kCmdEditUndo = 57643;
inline constexpr uint32_t kCmdAppAbout = 57664;

// The commands that pass a menu code to the scripts' menu handler.
struct CScriptMenuCommand {
    uint32_t nCmd;
    int32_t nCode;
};
inline constexpr CScriptMenuCommand kScriptMenuCommands[] = {
    {32774, 24}, {32796, 25}, {32799, 33}, {32813, 34},
    {32846, 35}, {32870, 36}, {32887, 14}, {32888, 15}};

// The stage kinds of the stage commands.
inline constexpr std::array<std::pair<uint32_t, int32_t>, 3> kStageKindCommands = {
    {{kCmdStageKind0, 0}, {kCmdStageKind1, 1}, {kCmdStageKind2, 2}}};

// The about dialog and its page in the base folder.
inline constexpr uint32_t kAppAboutTemplate = 100;
inline constexpr int kIdAboutText = 1000;
inline constexpr char kAboutPageFile[] = "HTML\\about2.HTM";
// The butler's sound slot and the help routine when the scripts set none.
inline constexpr int32_t kButlerSoundSlot = 3;
inline constexpr char kDefaultHelpRoutine[] = "CallButler";
// A visit right of the host: the visitor may send page addresses.
inline constexpr uint32_t kVisitRightUrlBroadcast = 0x400;

// The fixed render sizes' commands and their widths.
struct CFixedSizeCommand {
    uint32_t nCmd;
    int32_t nWidth;
};
inline constexpr CFixedSizeCommand kFixedSizeCommands[] = {
    {32909, 320}, {32941, 512}, {32911, 640}, {32913, 800}, {32915, 1024}};

// Resource strings: the address of the product's page, and the question before going offline.
inline constexpr uint32_t kStrProductPage = 973;
inline constexpr uint32_t kStrConfirmOffline = 1186;
// The no-warn key of that question.
inline constexpr char kConfOfflineKey[] = "ConfOffline";

// The community's help page when "Communication" "HelpPage" names none.
inline constexpr char kDefaultHelpPage[] = "http://www.tessarand.net/help/";

// The pages in the base folder, Windows-style.
inline constexpr char kStartPageFile[] = "HTML\\CSCONTACT2.HTM";
inline constexpr char kOfflinePageFile[] = "HTML\\OFFLINE.HTM";
inline constexpr char kHelpPageFile[] = "HELP\\HELP.HTM";

// The browser font size, 0 to 4: read from "BrowserFontSize" when the frame is made, set by the
// size commands.
int32_t BrowserFontSize();
void ReadBrowserFontSize();
// Runs the FUNCTION of that name, when the source store holds it.
void CallStoredFunction(const char* pszName);

// The offline flag: set by the offline switch; the home page then is the offline page.
bool WorksOffline();
void SetWorksOffline(bool bOffline);

// The start without a community: no user is active and none of "Communication" "ServerURL1" to
// "ServerURL3" names a server (an address that is only a scheme, as the options store an empty
// box, names none).
bool OfflineStartWanted();
// The frame's offline start, posted to the main thread's next turn.
void PostOfflineStart();

// "file://" and the host path of a file in the base folder, escaped where a character would
// end or change the address.
std::string BaseFileURL(const char* pszWinPath);
// The start page: the base folder's page when it exists, else the program's own copy, built in,
// as a data address.
std::string StartPageURL();
// The program's own copy of the start page.
const std::string& BuiltInStartPage();
// The home page while online and logged in: the community server, "Communication" "ASMain2" and
// a cache-defeating suffix.
std::string CommunityHomeURL();
// A community page (one with "/as.dll") reloaded once more carries "&x=ambrix", but only once;
// nothing for any other page.
std::string CommunityRefreshURL(const std::string& strUrl);

// ---- the room, page and program commands (FrameRoomCommands.cpp) ----

// The rows of the table built beside the frame's own: true when the command is one of them
// (acted on or not), false for any other.
bool FrameRoomCommand(CMainFrame& frame, uint32_t nCmd);
bool FrameRoomUpdate(CMainFrame& frame, uint32_t nCmd, CCmdUIProbe& probe);

// Only web pages and about: pages go to the desktop's browser; nothing else it could run.
bool DesktopBrowserMayOpen(const std::string& strUrl);

// What the page-into-the-room command does with an address: nothing, a local picture or text
// copied in, or the page rendered into a picture.
enum class EFileToRoom { None, LocalFile, WebPage };
// A picture: shorter than 8 characters, or ".TXT", ".JPEG", ".JPG"; a web page: "HTTP://".
EFileToRoom FileToRoomKind(const std::string& strUrl);
// The host path of a "file:" address (escapes decoded, "localhost" allowed) or of a plain path;
// nothing for another host or a relative path.
std::optional<std::filesystem::path> LocalPathOfUrl(const std::string& strUrl);

// The points tried after the view's centre for a wall, in steps of a sixth of the width and a
// third of the height.
inline constexpr std::array<std::array<int32_t, 2>, 20> kWallProbeOffsets = {{
    {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {2, -1}, {2, 0},
    {2, 1}, {-2, -1}, {-2, 0}, {-2, 1}, {3, -1}, {3, 0}, {3, 1}, {-3, -1}, {-3, 0}, {-3, 1}}};
// The first wall hit among the centre and the probe points of a view of that size; nothing
// when none is a wall.
using ScenePickFn = std::function<bool(int32_t x, int32_t y, CScenePickResult& pick)>;
std::optional<CScenePickResult> FindWallPick(int32_t nWidth, int32_t nHeight,
                                             const ScenePickFn& fnPick);

// The page address as sent to the peers: with "URLParamStrip" "1" cut before the first "&"
// after its first character.
std::string PageAddressToSend(const std::string& strUrl);

// The e-mail program: "Settings" "EmailClient" as an argument vector, else the desktop's mail
// composer. True when it started.
std::vector<std::string> EmailClientCommand();
bool StartEmailProgram();

// The render-view, decoration and mail messages on the table, and out again.
void RegisterRoomCommandHandlers(CFrameMessages& messages);
void UnregisterRoomCommandHandlers(CFrameMessages& messages);

// The application's about dialog: the program's name and version on its template, and one
// text that starts empty.
#include "ui/toolkit/dialogs/ModalDlg.h"
class CAppAboutDlg : public CModalDlg {
public:
    CAppAboutDlg() : CModalDlg(kAppAboutTemplate) {}
    std::string m_strText;
    bool OnInitDialog(IDialogView& view) override;
};
