/*
 * Answers requests that reach the client from other programs: it checks each request's text, runs
 * what passes and reports a number or a text back. A handler first takes the text apart with one
 * of the parsers and stops with 0 when that parser refuses; only then does it touch the log-in,
 * the script engine, the spaces or the downloader. Both ways to the downloader meet in one start
 * function, whose replaceable starter is the only state kept here, under a lock. The handlers work
 * once they are registered with the frame's message table. The command-file entry is the sending
 * side: it packs a file into the same signed request and passes it to the running client.
 */
#include "app/frame/OtherPrograms.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>

#include "actors/world/Actor.h"
#include "actors/world/CommunityLogIn.h"
#include "app/frame/MainFrame.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "net/OwnAddress.h"
#include "net/commands/SignedText.h"
#include "net/download/ActCheck.h"
#include "net/vhcall/VhCallNet.h"
#include "platform/crypto/Guid.h"
#include "platform/desktop/ClientProbe.h"
#include "platform/desktop/DownloaderProbe.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "scene/Scene.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "spaces/RoomBackup.h"
#include "spaces/SpaceMan.h"
#include "spaces/User.h"

namespace fs = std::filesystem;

namespace {

// Four lines of paths and a name: more than this is no description.
constexpr uint64_t kNewSpaceFileMax = 64 * 1024;

// Guards the starter below, which is copied under the lock and called outside it.
std::mutex g_starterLock;
// Empty by default, which makes StartDownloader launch the program itself.
DownloaderStarter g_fnStartDownloader;

// True when the starter reports success or the launch returns 0; false also when DownloaderCommand
// refuses the configured name, and then nothing is started.
bool StartDownloader(std::string_view payload) {
    std::optional<std::vector<std::string>> args = DownloaderCommand(payload);
    if (!args) return false;
    // The call works on a copy so that the lock is free while the starter runs; a starter that
    // itself called SetDownloaderStarter would otherwise block on this non-recursive mutex.
    DownloaderStarter fnStart;
    {
        std::lock_guard guard(g_starterLock);
        fnStart = g_fnStartDownloader;
    }
    if (fnStart) return fnStart(*args);
    // Element 0 is the program, the rest are its arguments, and it starts in its own folder.
    // DownloaderCommand puts the program in first, so the vector is not empty here.
    const fs::path program = (*args)[0];
    const std::vector<std::string> rest(args->begin() + 1, args->end());
    return platform::StartProgramFile(program, rest, program.parent_path()) == 0;
}

// The cast matters for bytes above 0x7F: a negative char passed to isalnum is undefined behaviour.
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One literal from pos: a number (sign, digits, one point) or a double-quoted string (no
// escapes: the scan's quote rule ends it at the next quote). False for anything else.
bool SkipLiteral(std::string_view text, size_t& pos) {
    if (pos >= text.size()) return false;
    // Commas and brackets inside the quotes are stepped over here, so they never reach the
    // caller's list syntax. A string without its closing quote is refused.
    if (text[pos] == '"') {
        const size_t nEnd = text.find('"', pos + 1);
        if (nEnd == std::string_view::npos) return false;
        pos = nEnd + 1;
        return true;
    }
    // For "-1.5," pos moves from the sign to the comma. For "1.2.3" it stops at the second point,
    // and the caller then refuses the leftover ".3" because it is neither a comma nor a closing
    // bracket.
    const size_t nStart = pos;
    if (text[pos] == '-' || text[pos] == '+') ++pos;
    bool bDigits = false, bPoint = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            bDigits = true;
        } else if (c == '.' && !bPoint) {
            bPoint = true;
        } else {
            break;
        }
        ++pos;
    }
    // A lone sign or point is no number, so pos goes back to where it began. One digit on either
    // side of the point is enough: ".5" and "5." both pass.
    if (!bDigits) pos = nStart;
    return bDigits;
}

void SkipBlanks(std::string_view text, size_t& pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
}

// A text made up wholly of the given characters becomes empty.
void TrimRight(std::string& str, std::string_view chars) {
    const size_t nEnd = str.find_last_not_of(chars);
    str.erase(nEnd == std::string::npos ? 0 : nEnd + 1);
}

// A missing resource gives an empty text, not a failure.
std::string ResText(uint32_t nId) { return LoadResourceString(nId).value_or(""); }

// The resource text with its "%s" replaced by the argument, which stays plain text.
std::string ResTextWith(uint32_t nId, const std::string& strArg) {
    std::string strText = ResText(nId);
    // Only the first "%s" is filled. The argument goes in by plain replacement, so percent signs
    // in it have no effect; a resource without "%s" comes back unchanged.
    const size_t nAt = strText.find("%s");
    if (nAt != std::string::npos) strText.replace(nAt, 2, strArg);
    return strText;
}

// "__Roco" + the text, control characters cut from its end, "()" added without a "("; none when
// the scan finds a second "(" outside quotes or a control character within.
std::optional<std::string> ScannedCallText(std::string_view shared) {
    std::string strCall = "__Roco";
    // The cap comes before the scan, so what is scanned is exactly what is returned.
    strCall.append(shared.substr(0, kRemoteCallMax));
    // Lets a text that ends in a line break through: "Foo(1)\r\n" becomes "__RocoFoo(1)". The loop
    // stops at the prefix at the latest, as its characters are all printable.
    while (!strCall.empty() && static_cast<unsigned char>(strCall.back()) < 0x20)
        strCall.pop_back();
    // A bare name is a call without arguments: "Stop" becomes "__RocoStop()".
    if (strCall.find('(') == std::string::npos) strCall += "()";
    bool bQuoted = false;
    int nOpen = 0;
    for (char c : strCall) {
        if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
        if (c == '"') bQuoted = !bQuoted;
        // The count goes up only outside quotes, because the test before it short-circuits. So
        // Foo("(") passes, while Foo(Bar(1)) is refused at its second bracket.
        if (c == '(' && !bQuoted && ++nOpen > 1) return std::nullopt;
    }
    return strCall;
}

// ---- the handlers ----

int64_t ObeyCommand(const char* pszCommand) {
    // The first character picks the action, the second is skipped whatever it is, and the payload
    // starts at the third. "6 Ann|x" therefore has the payload "Ann|x" and renames the user to
    // "Ann". A character without a case of its own is answered with 0.
    const std::string_view command(pszCommand);
    // A command of one character has no position 2, and substr would throw on it; the size test
    // gives such a command an empty payload.
    const std::string payload(command.size() > 2 ? command.substr(2) : std::string_view());
    switch (command.empty() ? '\0' : command[0]) {
        case '0': {
            SetClientOnline(false);
            std::shared_ptr<IShellPort> pShell = ShellPort();
            // The notice is written only when a log view window exists; the client goes offline
            // either way.
            if (pShell->LogViewWindow() != 0) {
                pShell->LogViewAddLines(ResText(kLogOffNoticeString), 0);
                pShell->LogViewAddLines(ResTextWith(kLogOffPayloadString, payload), 0);
            }
            return 0;
        }
        case '1':
            // The payload holds the user's credentials: it goes nowhere but to the log-in.
            return OwnerProcessLogIn(payload);
        case '2':
            // Ignored while the client is offline. Whether the start worked is not reported: the
            // answer is 0 in both cases.
            if (ClientOnline()) StartDownloader(payload);
            return 0;
        case '3':
            if (CMainFrame* pFrame = CMainFrame::Get()) pFrame->Window().EndWithoutQuestion();
            return 0;
        case '5':
            LogoutUser();
            return 0;
        case '6':
            // Without a "|" find gives npos, and the whole payload is the name.
            RenameUser(payload.substr(0, payload.find('|')));
            return 0;
        default:
            return 0;
    }
}

// The request's text: the signature, a line feed, the command text (UTF-8).
int64_t OnOSO(CFrameCall& call) {
    try {
        const size_t nBreak = call.strText.find('\n');
        // Only the first line feed separates, so the command text may hold more of them.
        if (nBreak == std::string::npos) return 0;
        const std::string strSignature = call.strText.substr(0, nBreak);
        const std::string strText = call.strText.substr(nBreak + 1);
        // The buffer lives until ObeyCommand has returned, so a result that points into it stays
        // valid for the whole command.
        char buf[kSignedCommandMax];
        const char* pszCommand =
            VerifySignedText(strText.c_str(), strSignature.c_str(), buf, sizeof buf);
        // What is obeyed is the text the check returned, not the text that was received; null ends
        // the request with 0.
        if (!pszCommand) return 0;
        return ObeyCommand(pszCommand);
    } catch (...) {
        DebugLogText("C OSO\n");
        return 0;
    }
}

// Runs the script of a room contact and answers with its result as an integer. An offline client,
// a malformed text, a foreign address and a failed script all give 0.
int64_t OnOERoCo(CFrameCall& call) {
    const std::string& strText = call.strText;
    try {
        if (!ClientOnline()) return 0;
        std::optional<CRoomContact> contact = ParseRoomContact(strText);
        if (!contact) return 0;
        // The contact must name this client's own address. Both sides are compared as numbers, and
        // the dotted forms serve only the log.
        if (contact->dwAddress != OwnAddress()) {
            DebugLogF("Bad IP in RoCo '%s' (%s != %s)\n", strText.c_str(),
                      platform::AddressToDotted(OwnAddress()).c_str(), contact->strAddress.c_str());
            return 0;
        }
        CPoly result;
        if (!ExecString(contact->strScript.data(), uint32_t(contact->strScript.size()), result))
            return 0;
        return result.IntValue();
    } catch (...) {
        DebugLogF("C OERoCo '%s'\n", strText.c_str());
        return 0;
    }
}

// The request's text is the shared text; the answer's text replaces it.
int64_t OnRoCoShared(CFrameCall& call) {
    try {
        // Cut before it is logged or parsed. This limit of 4096 is below kRemoteCallMax, so the
        // longer cap in the scan does not come into play on this path.
        const std::string strShared = call.strText.substr(0, kRemoteAnswerMax);
        DebugLogF("Roco %s\n", strShared.c_str());
        CPoly result;
        // The prefix decides between two uses of one text: with it the bracketed part becomes
        // downloader arguments, without it the text must pass as a script call. The downloader
        // branch leaves the result as it was constructed.
        if (strShared.starts_with("99999")) {
            std::optional<std::string> args = RemoteDownloaderArgs(strShared);
            if (!args) return 0;
            StartDownloader(*args);
        } else {
            std::optional<std::string> callText = RemoteCallText(strShared);
            if (!callText) return 0;
            ExecString(callText->data(), uint32_t(callText->size()), result);
        }
        const char* pszAnswer = result.AsText();
        std::string strAnswer = pszAnswer ? pszAnswer : "";
        // The answer is at most 4095 bytes, one below the limit, and its length is the return
        // value. A refused text returns earlier and leaves strAnswerText untouched.
        if (strAnswer.size() >= kRemoteAnswerMax) strAnswer.resize(kRemoteAnswerMax - 1);
        call.strAnswerText = strAnswer;
        return int64_t(strAnswer.size());
    } catch (...) {
        DebugLogText("RemExec failed\n");
        return 0;
    }
}

void NewSpaceFrom(const CNewSpaceFile& desc) {
    // Tested before anything is created, so a refused space leaves no key behind.
    if (desc.bAdult && !(ActiveUser().m_nFlags & kUserAdultContent)) {
        ToolkitPort()->ProblemDlg(int32_t(kRefuseAdultString), desc.strName.c_str(), nullptr,
                                  "NoWarnRefuseAdult", nullptr);
        return;
    }
    // One identifier ties the steps together: the key is written under it, the scene enters it and
    // the backup is restored to it.
    const platform::GUID guid = platform::NewGuid();
    // The space gets a new folder of the user's own; line 1 names the room it is built on.
    if (!SpacesPort()->WriteSpaceKey(guid, desc.strName, 0, desc.strFolder)) {
        DebugLogText("F CrNSp in OnNewSp\n");
        return;
    }
    // Without a backup the written key is all there is to do, and the user stays in the current
    // room.
    if (desc.strBackup.empty()) return;
    // The order matters: room mode first, then the new space is entered, and only then is the
    // backup restored.
    ShellPort()->SetRoomMode();
    if (CScene* pScene = TheScene()) pScene->EnterSpaceGUID(guid, nullptr);
    if (!RestoreSpaceBackup(guid, desc.strBackup)) DebugLogText("F DoR in OnNewSp\n");
}

int64_t OnNewSp(CFrameCall& call) {
    if (call.strText.empty()) return 0;
    const fs::path file = call.strText;
    // Whatever else the path names is left alone: it is not ours to read or delete.
    if (!IsNewSpaceFile(file)) return 0;
    // symlink_status does not follow links, so a link with a fitting name is left alone, as are
    // folders and missing files.
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return 0;
    // Without the space manager or the scene no space can be made: the description goes.
    if (!TheSpaceMan() || !TheScene()) {
        fs::remove(file, error);
        return 0;
    }
    {
        // Held open, writes by others denied, until the space is made.
        platform::File in;
        // The enclosing block closes the file before the removal below. When it cannot be opened
        // no space is made, but the removal is still tried.
        if (in.Open(file.string(), platform::File::modeRead | platform::File::shareDenyWrite)) {
            // The smaller size is taken in 64 bits before the conversion to size_t. Of a 100 KB
            // file only the first 65536 bytes are read, and the resize after the read drops
            // whatever was not delivered.
            std::string strContent(size_t(std::min<uint64_t>(in.GetLength(), kNewSpaceFileMax)),
                                   '\0');
            strContent.resize(in.Read(strContent.data(), strContent.size()));
            // An exception is caught here so that the description is still removed afterwards.
            try {
                NewSpaceFrom(ParseNewSpaceFile(strContent));
            } catch (...) {
                ReportCurrentException();
            }
        }
    }
    fs::remove(file, error);
    return 0;
}

int64_t OnFilesArrived(CFrameCall&) {
    std::error_code error;
    // The markers are gathered first and deleted afterwards, since whether a directory iterator
    // notices changes made during its walk is unspecified.
    std::vector<fs::path> markers;
    for (fs::directory_iterator it(platform::BaseFolder(), error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".arrived" && it->is_regular_file(error))
            markers.push_back(it->path());
    for (const fs::path& marker : markers) {
        const std::string strName = marker.stem().string();
        const size_t nAt = strName.find('@');
        // The marker goes before its package is handled, so a later notice does not find it again.
        // One without "@" is removed and nothing else happens.
        fs::remove(marker, error);
        if (nAt != std::string::npos)
            OnFileArrived(strName.substr(0, nAt), strName.substr(nAt + 1));
    }
    return 0;
}

int64_t OnTrolmAccept(CFrameCall& call) {
    OnScriptAccept(uint32_t(call.wParam));
    return 1;
}

// The rows that UnregisterOtherProgramHandlers clears. It must match the registrations below: a
// message left out here would keep its handler.
constexpr EFrameMsg kRows[] = {EFrameMsg::OSO,   EFrameMsg::OERoCo,       EFrameMsg::RoCoShared,
                               EFrameMsg::NewSp, EFrameMsg::FilesArrived, EFrameMsg::TrolmAccept};

}  // namespace

// Scans twice: the shared scan settles length, control characters and brackets, then this walk
// checks the grammar. Say("a,b", 2) followed by a blank comes back as __RocoSay("a,b", 2).
std::optional<std::string> RemoteCallText(std::string_view shared) {
    std::optional<std::string> scanned = ScannedCallText(shared);
    if (!scanned) return std::nullopt;
    const std::string& strCall = *scanned;
    // Beyond it: a FUNCTION name and one list of literals, nothing else.
    size_t pos = 0;
    while (pos < strCall.size() && IsIdentChar(strCall[pos])) ++pos;
    // The prefix already consists of identifier characters, so the walk ends at the first foreign
    // one, which must be the bracket: "Foo.Bar(1)" is refused at its point.
    if (pos >= strCall.size() || strCall[pos] != '(') return std::nullopt;
    ++pos;
    SkipBlanks(strCall, pos);
    // An empty list skips the loop. Inside it each comma demands another literal, so "(1,)" is
    // refused at the closing bracket.
    if (pos < strCall.size() && strCall[pos] != ')') {
        for (;;) {
            if (!SkipLiteral(strCall, pos)) return std::nullopt;
            SkipBlanks(strCall, pos);
            if (pos < strCall.size() && strCall[pos] == ',') {
                ++pos;
                SkipBlanks(strCall, pos);
                continue;
            }
            break;
        }
    }
    if (pos >= strCall.size() || strCall[pos] != ')') return std::nullopt;
    const size_t nEnd = ++pos;
    SkipBlanks(strCall, pos);
    // Anything but blanks behind the list refuses the whole text, such as the semicolon in
    // "Foo(1);".
    if (pos != strCall.size()) return std::nullopt;
    // Blanks after the list are no part of the call.
    return strCall.substr(0, nEnd);
}

std::optional<std::string> RemoteDownloaderArgs(std::string_view shared) {
    if (!shared.starts_with("99999")) return std::nullopt;
    std::optional<std::string> scanned = ScannedCallText(shared);
    if (!scanned) return std::nullopt;
    // A bracket is certain to be found, because the scan adds "()" to a text without one. "99999(a
    // b)" yields "a b", and a bare "99999" yields an empty text.
    const size_t nOpen = scanned->find('(');
    const size_t nClose = scanned->find(')', nOpen + 1);
    return scanned->substr(nOpen + 1,
                           nClose == std::string::npos ? std::string::npos : nClose - nOpen - 1);
}

std::optional<CRoomContact> ParseRoomContact(std::string_view text) {
    // The longest dotted address has 15 characters, which puts its bar at index 15, within the 17
    // searched. A bar further on belongs to no address.
    const size_t nBar = text.substr(0, 17).find('|');
    if (nBar == std::string_view::npos) return std::nullopt;
    CRoomContact contact;
    contact.strAddress = std::string(text.substr(0, nBar));
    if (!platform::ParseDottedAddress(contact.strAddress, contact.dwAddress)) return std::nullopt;
    // Everything after the first bar is script, further bars included.
    contact.strScript = std::string(text.substr(nBar + 1));
    return contact;
}

CNewSpaceFile ParseNewSpaceFile(std::string_view content) {
    std::string lines[4];
    size_t pos = 0;
    for (std::string& strLine : lines) {
        // One past the end marks that the last line has been taken; substr would throw from there.
        // Lines that are absent stay empty, so a file of two lines has no backup and is not adult.
        if (pos > content.size()) break;
        const size_t nEnd = content.find('\n', pos);
        strLine = std::string(content.substr(
            pos, nEnd == std::string_view::npos ? std::string_view::npos : nEnd - pos));
        TrimRight(strLine, " \t\r\n");
        pos = nEnd == std::string_view::npos ? content.size() + 1 : nEnd + 1;
    }
    CNewSpaceFile desc;
    desc.strFolder = lines[0];
    desc.strName = lines[1];
    desc.strBackup = lines[2];
    desc.bAdult = lines[3] == "Y" || lines[3] == "y";
    return desc;
}

// Looks at the last extension alone: "a.Tmp" passes, "a.tmp.exe" does not.
bool IsNewSpaceFile(const fs::path& file) {
    std::string strExt = file.extension().string();
    std::transform(strExt.begin(), strExt.end(), strExt.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return strExt == ".TMP";
}

std::optional<std::vector<std::string>> DownloaderCommand(std::string_view payload) {
    const std::string strName = RegGetProductString("Settings", "Downloader", "");
    // A plain file name only: the setting cannot point the client at another folder.
    if (strName.find('/') != std::string::npos || strName.find('\\') != std::string::npos ||
        strName == "." || strName == "..")
        return std::nullopt;
    const fs::path folder = platform::ProgramFile().parent_path();
    // The program always takes index 0, from the setting or the default name; the payload can only
    // add arguments behind it.
    std::vector<std::string> args{
        (folder / (strName.empty() ? std::string(platform::kDownloaderProgramName) : strName))
            .string()};
    for (std::string& strArg : platform::SplitCommandLine(payload))
        args.push_back(std::move(strArg));
    return args;
}

// A row added here needs its entry in kRows as well, or it outlives the unregistering.
void RegisterOtherProgramHandlers(CFrameMessages& messages) {
    messages.Register(EFrameMsg::OSO, OnOSO);
    messages.Register(EFrameMsg::OERoCo, OnOERoCo);
    messages.Register(EFrameMsg::RoCoShared, OnRoCoShared);
    messages.Register(EFrameMsg::NewSp, OnNewSp);
    messages.Register(EFrameMsg::FilesArrived, OnFilesArrived);
    messages.Register(EFrameMsg::TrolmAccept, OnTrolmAccept);
}

void UnregisterOtherProgramHandlers(CFrameMessages& messages) {
    for (EFrameMsg nMessage : kRows) messages.Register(nMessage, nullptr);
}

std::optional<std::string> CommandFileRequest(std::string_view content) {
    const size_t nBreak = content.find('\n');
    if (nBreak == std::string_view::npos) return std::nullopt;
    std::string strSignature(content.substr(0, nBreak));
    // Files with CR LF line ends work too: "sig\r\ncmd\r\n" becomes "sig\ncmd". Breaks at the end
    // of the command are cut, so the signature has to match the text without them.
    TrimRight(strSignature, "\r");
    std::string strText(content.substr(nBreak + 1));
    TrimRight(strText, "\r\n");
    return strSignature + "\n" + strText;
}

int RunCommandFile(const char* pszFile) {
    // Binary mode keeps the bytes as they are; CommandFileRequest deals with the line ends.
    std::ifstream in(pszFile, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    // An empty file is not caught here, since only the output stream fails on it; it ends below
    // for want of a signature line.
    if (!in || in.bad()) {
        std::fprintf(stderr, "tessarand: %s: cannot read the command file\n", pszFile);
        return 1;
    }
    // What the endpoint cannot carry is not sent cut short.
    if (content.str().size() > platform::kEndpointMaxText) {
        std::fprintf(stderr, "tessarand: %s: the command file is too long\n", pszFile);
        return 1;
    }
    std::optional<std::string> request = CommandFileRequest(content.str());
    if (!request) {
        std::fprintf(stderr, "tessarand: %s: no signature line\n", pszFile);
        return 1;
    }
    const fs::path endpoint = platform::ClientEndpointPath();
    platform::ProcessMessage msg;
    msg.nMessage = uint32_t(EFrameMsg::OSO);
    msg.strText = std::move(*request);
    std::optional<platform::EndpointAnswer> answer =
        endpoint.empty() ? std::nullopt : platform::CallEndpoint(endpoint, msg);
    // An empty endpoint path counts the same as a call without an answer: exit code 2.
    if (!answer) {
        std::fprintf(stderr, "tessarand: no running client\n");
        return 2;
    }
    // The exit code says only that the client answered. The result is in the printed number, where
    // 0 may also mean that the text was refused.
    std::printf("%lld\n", static_cast<long long>(answer->nResult));
    return 0;
}

DownloaderStarter SetDownloaderStarter(DownloaderStarter fnStart) {
    std::lock_guard guard(g_starterLock);
    // After the swap the parameter holds the previous starter, which is returned so that a caller
    // can put it back. Setting an empty one restores the default launch.
    std::swap(g_fnStartDownloader, fnStart);
    return fnStart;
}
