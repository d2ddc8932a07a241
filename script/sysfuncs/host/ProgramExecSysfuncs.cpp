/*
 * Lets scripts print or explore a file, start one of a few numbered applications and run shell
 * file operations on lists of names. Arguments are checked for their type first, then file names
 * pass the path guards, and only then does the request go to ShellExecFile or
 * RunShellFileOperation. SfExecFile sorts its target by URL scheme with UrlScheme and FileUrlPath,
 * which are visible outside as well. ExecFile and ExecApp answer a refusal with FALSE, while
 * ExecShell returns a number, negative when a name list is not accepted.
 */
#include "script/sysfuncs/host/ProgramExecSysfuncs.h"

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "base/shell/Programs.h"
#include "base/settings/Registry.h"
#include "base/ports/ShellPort.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "platform/text/Text1252.h"
#include "platform/files/Trash.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/host/ShellFileOperation.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/host/ShellFileOperation.h"

namespace {

// The lowest operation SfExecFile carries out: smaller numbers are reported as restricted, 4 and
// above just give FALSE.
constexpr int32_t kExecPrint = 2;
constexpr int32_t kExecExplore = 3;
constexpr int32_t kShowNormal = 1;
// SfExecApp checks its argument against the first and the last of these, so the numbers have to
// stay without gaps, and a new last one has to go into that check.
constexpr int32_t kAppEmail = 1, kAppFax = 2, kAppDialer = 3, kAppCalc = 4, kAppCdPlayer = 5,
                  kAppRecycled = 6, kAppSpadload = 7;
// The name list of ExecShell holds at most this many bytes, its zero bytes included.
constexpr size_t kNameListMax = 2047;
constexpr uint32_t kFileNotFound = 2;
constexpr uint32_t kMsgStartEmailClient = 1293;

// Sends message 1293 to the main frame and waits for its answer; false without the shell (there
// is no main window then) or when the main thread no longer takes messages.
bool SendStartEmailClient(const std::string& strParams) {
    if (!ShellPortInstalled()) return false;
    auto shell = ShellPort();
    try {
        // The lambda refers to shell and strParams on this stack. That holds because Send returns
        // only after the main thread has answered.
        return platform::MainQueue().Send([&] { return shell->StartEmailClient(strParams); },
                                          kMsgStartEmailClient);
    } catch (const platform::CQueueClosed&) {
        return false;
    }
}

// The parameter text: any value's text; nothing for NIL.
std::string ParamText(const CPoly& value) {
    if (value.IsNil()) return {};
    CStringSpan span = value.AsStringSpan();
    // The span only points to characters, so they are copied into a string that the caller can
    // keep.
    return std::string(span.m_pChars, span.m_nLength);
}

// The quiet flag: NIL is FALSE; another type than BOOL is the value's type error.
std::optional<bool> QuietArg(CPoly& value) {
    if (value.IsNil()) return false;
    if (value.m_nTag != kPolyBool) {
        value.TypeError(kPolyBool);
        // The empty optional means a wrong type and is not the same as FALSE. Callers test the
        // optional itself first and read *bQuiet only after that.
        return std::nullopt;
    }
    return value.Word() != 0;
}

}  // namespace

std::string UrlScheme(std::string_view text) {
    size_t n = 0;
    while (n < text.size() &&
           (std::isalnum(uint8_t(text[n])) || text[n] == '+' || text[n] == '-' || text[n] == '.'))
        ++n;
    if (n < 2 || n >= text.size() || text[n] != ':' || !std::isalpha(uint8_t(text[0]))) return {};
    std::string strScheme(text.substr(0, n));
    for (char& c : strScheme) c = char(std::tolower(uint8_t(c)));
    return strScheme;
}

std::optional<std::string> FileUrlPath(std::string_view url) {
    if (UrlScheme(url) != "file") return std::nullopt;
    // The scheme test has proved that the five characters are there.
    std::string_view rest = url.substr(5);  // after "file:"
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
    size_t nSlash = rest.find('/');
    if (nSlash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, nSlash);
    if (!host.empty() && platform::AnsiCompareNoCase(host, "localhost") != 0) return std::nullopt;
    std::string strPath;
    // The slash that ends the host stays in the path and makes it an absolute one.
    std::string_view path = rest.substr(nSlash);
    for (size_t i = 0; i < path.size(); ++i) {
        // A "%" without two hex digits after it is kept as it stands. Each escape is decoded once,
        // so "%2541" becomes "%41" and not "A".
        if (path[i] == '%' && i + 2 < path.size() && std::isxdigit(uint8_t(path[i + 1])) &&
            std::isxdigit(uint8_t(path[i + 2]))) {
            strPath += char(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            strPath += path[i];
        }
    }
    // Converted only when all bytes are together, because one character may be spread over several
    // escapes: "%C3%A4" is two bytes but one character.
    return platform::Utf8ToAnsi(strPath);
}

namespace {

CPoly SfExecFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfExecFile, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    // Without an operation this is 0, which lies below kExecPrint, so ExecFile with a file name
    // alone ends in the restricted call.
    int32_t nOperation = pArgs[2].IsNil() ? 0 : pArgs[2].GetInt();
    int32_t nShow = pArgs[4].IsNil() ? kShowNormal : pArgs[4].GetInt();
    // Checked before the operation, so a wrong type is reported even when the operation would be
    // refused anyway.
    std::optional<bool> bQuiet = QuietArg(pArgs[3]);
    if (!bQuiet || nOperation >= 4) return CPoly::Bool(0);
    if (nOperation < kExecPrint) {
        // Opening would run programs: only printing and exploring are carried out.
        SysfuncRestrictedCallArgs(SfExecFile, pArgs[0]);
        return CPoly::Bool(0);
    }
    std::string strFile(pArgs[0].Chars(), pArgs[0].Length());
    // A path with a drive letter or without any colon has an empty scheme and is checked as a
    // path. Schemes other than "file" have to pass IsDesktopUrl.
    std::string strScheme = UrlScheme(strFile);
    if (strScheme == "file") {
        // A file URL is the path it names, and passes the guard as that path.
        std::optional<std::string> path = FileUrlPath(strFile);
        if (!path) return CPoly::Bool(0);
        // strFile itself is replaced, so that the guard and ShellExecFile see the same decoded
        // path. The path the guard returns is not needed; the call is made for its check.
        strFile = *path;
        (void)CheckPathAccess(strFile.c_str());
    } else if (strScheme.empty()) {
        (void)CheckPathAccess(strFile.c_str());
    } else if (!IsDesktopUrl(strFile)) {
        // Other schemes could run code in whatever handles them.
        return CPoly::Bool(0);
    }
    std::string strParams = ParamText(pArgs[1]);
    return CPoly::Bool(
        ShellExecFile(strFile.c_str(), strParams.c_str(), nOperation, *bQuiet, nShow));
}

// The program the setting names: a relative name in the base folder, a host path as the user
// set it. Never looked up on the PATH.
std::string RoomLoaderPath() {
    std::string strLoader = RegGetString("Settings", "RoomLoader", "VelDL.Exe");
    // A name such as "/opt/x" is used as it stands; one without a leading slash is turned into a
    // host path by HostPath.
    if (strLoader.starts_with('/')) return strLoader;
    return platform::Utf8ToAnsi(platform::HostPath(strLoader).string());
}

CPoly SfExecApp(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // The tag is tested first, because IntValue() has a meaning only for an INT.
    if (pArgs[0].m_nTag != kPolyInt || pArgs[0].IntValue() < kAppEmail ||
        pArgs[0].IntValue() > kAppSpadload) {
        SysfuncArgTypeError(SfExecApp, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    int32_t nApp = pArgs[0].IntValue();
    // Handled before the other arguments are read: parameters and quiet flag have no effect on the
    // mail client, and a wrong type among them is not reported.
    if (nApp == kAppEmail) return CPoly::Bool(SendStartEmailClient(""));
    std::optional<bool> bQuiet = QuietArg(pArgs[2]);
    if (!bQuiet) return CPoly::Bool(0);
    std::string strParams = ParamText(pArgs[1]);
    switch (nApp) {
        case kAppRecycled: {
            std::string strTrash = platform::Utf8ToAnsi(platform::TrashFilesFolder().string());
            // Without a trash folder the break leads to the refusal after the switch, which is
            // reached in no other way: the range check above leaves no number for the default
            // case.
            if (strTrash.empty()) break;
            return CPoly::Bool(
                ShellExecFile(strTrash.c_str(), strParams.c_str(), kExecExplore, *bQuiet, 1));
        }
        case kAppSpadload: {
            // The program comes from the setting and the script supplies only its parameters.
            // ShellExecFile is called directly, so the lower limit that SfExecFile sets for
            // operations does not apply here.
            std::string strLoader = RoomLoaderPath();
            return CPoly::Bool(ShellExecFile(strLoader.c_str(), strParams.c_str(), 1, *bQuiet, 1));
        }
        case kAppFax:
            // Neither fax program exists on this host: the second refusal is reported.
            ShellExecRefused("awsnto32.exe", kFileNotFound, *bQuiet);
            return CPoly::Bool(0);
        case kAppDialer:
            ShellExecRefused("Dialer.exe", kFileNotFound, *bQuiet);
            return CPoly::Bool(0);
        case kAppCalc:
            ShellExecRefused("Calc.exe", kFileNotFound, *bQuiet);
            return CPoly::Bool(0);
        case kAppCdPlayer:
            ShellExecRefused("wmplayer.exe", kFileNotFound, *bQuiet);
            return CPoly::Bool(0);
        default:
            break;
    }
    ShellExecRefused("Recycled", kFileNotFound, *bQuiet);
    return CPoly::Bool(0);
}

// A name list of ExecShell from a STRING or an ARRAY of STRINGs, each through its guard: -1 for
// another type, -2 when the list would reach 2048 bytes, else 0.
template <class Guard>
int32_t NameList(const CPoly& value, Guard guard, std::vector<CShellName>& names) {
    // Each name counts with its own closing zero. A single name of 2045 bytes gives 1 + 2046 =
    // 2047 and fits; one byte more gives 2048 and -2.
    size_t nBytes = 1;  // the list's closing zero
    auto add = [&](const CPoly& name) -> int32_t {
        if (name.m_nTag != kPolyString) return -1;
        nBytes += name.Length() + 1;
        if (nBytes > kNameListMax) return -2;
        std::string strText(name.Chars(), name.Length());
        // The guard reads strText, so it has to run before the text is moved into the list. Both
        // the script's spelling and the guard's path are kept.
        std::filesystem::path path = guard(strText.c_str());
        names.push_back({std::move(strText), std::move(path)});
        return 0;
    };
    if (value.m_nTag == kPolyString) return add(value);
    if (value.m_nTag != kPolyArray) return -1;
    ArrayHead* pHead = value.Head();
    // The first bad element ends the loop. Names added before it stay in the list, but the caller
    // then returns without running the operation. An empty array gives 0 and no names.
    for (uint32_t i = 0; i < pHead->m_nCount; ++i)
        if (int32_t nResult = add(pHead->m_pElements[i])) return nResult;
    return 0;
}

CPoly SfExecShell(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CShellFileOperation op;
    if (int32_t nResult = NameList(pArgs[0], CheckPathAccess, op.m_sources))
        return CPoly::Int(nResult);
    // The mask drops bit 0 and everything above bit 15: 0x10015 becomes 0x0014. It is applied
    // before kShellMultiDestFiles is added, so it cannot remove that flag.
    op.m_nFlags = uint32_t(pArgs[3].IsNil() ? 0 : pArgs[3].GetInt()) & 0xFFFE;
    // NIL as destination leaves the target list empty. Targets go through the write guard, sources
    // through CheckPathAccess.
    if (!pArgs[1].IsNil()) {
        if (int32_t nResult = NameList(pArgs[1], CheckWriteAccess, op.m_targets))
            return CPoly::Int(nResult);
        // The type decides and not the count, so an array with a single name sets the flag too.
        if (pArgs[1].m_nTag == kPolyArray) op.m_nFlags |= kShellMultiDestFiles;
    }
    op.m_nOperation = uint32_t(pArgs[2].GetInt());
    return CPoly::Int(int32_t(RunShellFileOperation(op)));
}

constexpr auto& Row = SysfuncRangeRecord;

}  // namespace

std::span<SysfuncRecord> ProgramExecSysfuncTable() {
    // ExecShell needs three arguments, so a script without a destination has to pass NIL for it,
    // which the second mask allows. The parameter texts of the other two accept any type because
    // ParamText turns any value into text.
    static SysfuncRecord table[] = {
        Row("ExecShell", SfExecShell, 3,
            {kPolyString | kPolyArray, kPolyString | kPolyArray | kPolyMaskNil, kPolyInt, kPolyInt},
            kPolyInt, CAP_EXEC,
            "(Source, Dest, Operation, [nFlags]) perform <Operation>\nwith File(s) Source and "
            "Dest\n<Operation> may be ##SHELL_MOVE, ##SHELL_COPY, ##SHELL_DELETE, "
            "##SHELL_RENAME\n<nFlags> may be a combination of "
            "##SHELL_FLAG_CONFIRMMOUSE\n##SHELL_FLAG_SILENT\n##SHELL_FLAG_RENAMEONCOLLISION\n##"
            "SHELL_FLAG_NOCONFIRMATION\n##SHELL_FLAG_ALLOWUNDO\n##SHELL_FLAG_FILESONLY\n##SHELL_"
            "FLAG_SIMPLEPROGRESS\n##SHELL_FLAG_NOCONFIRMMKDIR\n##SHELL_FLAG_NOERRORUI\nsee Exec(), "
            "ExecFile(), ExecApp()"),
        Row("ExecFile", SfExecFile, 1, {kPolyString, kPolyMaskAny, kPolyInt, kPolyBool, kPolyInt},
            kPolyBool, CAP_EXEC,
            "(sFile, [sParams], [Operation], [bQuiet], [nShowFlags]) is operation "
            "successful\nwith executable or document file <sFile>\n<sParams> can be "
            "given)\n<Operation> may be ##EXEC_OPEN, ##EXEC_PRINT or ##EXEC_EXPLORE\n<nShowFlags> "
            "can be given, e.g. use 0 to hide\nsee Exec(), ExecShell(), ExecApp()"),
        Row("ExecApp", SfExecApp, 1, {kPolyInt, kPolyMaskAny, kPolyBool}, kPolyBool, CAP_EXEC,
            "(nApp, [sParams], [bQuiet]) is operation successful\n<nApp> may be ##APP_EMAIL, "
            "##APP_FAX, ##APP_DIALER, ##APP_CALC,\n##APP_CDPLAYER, ##APP_RECYCLED or "
            "##APP_SPADLOAD\n<sParams> can be given)\nsee ExecFile(), ExecShell(), Exec(), IsQF(), "
            "IsQ7(), IsVL()"),
    };
    return table;
}
