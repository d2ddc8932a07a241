#pragma once

// The main frame's commands: what a menu item, an accelerator, a button or a script's command
// does (CMainFrame::OnCommand) and when it is enabled or ticked (CMainFrame::OnUpdateCommand),
// the pages the frame opens and the offline switch. Display-free; main thread only.
#include <cstdint>
#include <string>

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
