#pragma once

// The main frame's rows that other programs of the user reach: the signed command text (0x511),
// the two remote-control entries (0x50B in the process, 0x4F1 through the endpoint), a new space
// from a description file (0x48F), arrived packages (0x492) and the script accept notice (0x4FB).
// Everything these rows receive is outside input: it is checked before anything runs.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/FrameMessages.h"

// The command buffer of a verified text.
inline constexpr size_t kSignedCommandMax = 4000;
// The longest remote-control text taken from the sender, and the longest answer.
inline constexpr size_t kRemoteCallMax = 32000;
inline constexpr size_t kRemoteAnswerMax = 4096;
// The resource texts of the log-off notice and the refused adult space.
inline constexpr uint32_t kLogOffNoticeString = 1020;
inline constexpr uint32_t kLogOffPayloadString = 1021;
inline constexpr uint32_t kRefuseAdultString = 1189;
// The user option bit that allows adult content.
inline constexpr uint32_t kUserAdultContent = 0x40;

// The call text of a remote-control text, or none when it is refused: "__Roco" + the text with
// control characters cut from its end and "()" added without a "("; control characters within
// it are refused. Only a FUNCTION name of
// identifier characters and one argument list of literals (numbers and double-quoted strings,
// separated by commas) pass; a second "(" outside quotes, nested calls, operators and anything
// after the list are refused.
std::optional<std::string> RemoteCallText(std::string_view shared);
// The downloader request of a remote-control text ("99999..."): the text between the first "("
// and the next ")" of its call text; none for any other text and where the scan refuses it.
std::optional<std::string> RemoteDownloaderArgs(std::string_view shared);

// A room-contact text ("a.b.c.d|script"): the address before a "|" within the first 17
// characters, in network order, and the script after it; none without such a "|" or address.
struct CRoomContact {
    uint32_t dwAddress = 0;
    std::string strAddress;
    std::string strScript;
};
std::optional<CRoomContact> ParseRoomContact(std::string_view text);

// A new-space description: four lines, trailing blanks, CR and LF removed.
struct CNewSpaceFile {
    std::string strFolder;
    std::string strName;
    std::string strBackup;
    bool bAdult = false;
};
CNewSpaceFile ParseNewSpaceFile(std::string_view content);
// Only a ".TMP" file (any case) is a description.
bool IsNewSpaceFile(const std::filesystem::path& file);

// The downloader's argument vector: the program ("Settings" "Downloader", product-wide; a plain
// file name beside the executable, the shipped downloader by default) and the payload split
// into arguments. None when the setting names anything but a plain file name.
std::optional<std::vector<std::string>> DownloaderCommand(std::string_view payload);

// Installs and removes the rows' handlers.
void RegisterOtherProgramHandlers(CFrameMessages& messages);
void UnregisterOtherProgramHandlers(CFrameMessages& messages);

// `tessarand --command FILE`: the file's first line is the signature, the rest the command text;
// it goes to the running client's endpoint as 0x511 and the answer is printed. 0 when the client
// answered, 2 when none runs, 1 for a file that cannot be read.
int RunCommandFile(const char* pszFile);
// The request text of a command file: the signature, a line feed, the command text; none for a
// file without a line feed.
std::optional<std::string> CommandFileRequest(std::string_view content);

// ---- seams of the tests ----
// What starts the downloader (an argument vector); the previous one. By default the program is
// started detached.
using DownloaderStarter = std::function<bool(const std::vector<std::string>&)>;
DownloaderStarter SetDownloaderStarter(DownloaderStarter fnStart);
