// Path texts are worked on as texts; only GetShortPathName asks whether a path exists, and only
// for paths that pass the read guard. The one drive scripts reach is the program drive, the
// volume of the base folder.
#include "script/sysfuncs/files/PathSysfuncs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "base/program/StartupChecks.h"
#include "platform/files/File.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "platform/process/SystemInfo.h"
#include "platform/files/TempFile.h"
#include "platform/text/Text1252.h"
#include "platform/web/WebRequest.h"
#include "script/compiler/WorkBuf.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimArray.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/files/FileSysfuncs.h"
#include "script/sysfuncs/files/ScriptFile.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;
namespace fs = std::filesystem;

namespace {

// Gives scripts machine facts, disk space and path texts, and also creates temporary files, locks
// file ranges and switches logs. The path handlers check tags, cut the text and pass it to helpers
// such as FullPathName, which work on text alone and receive the program folder as an argument.
// TempFile and GetShortPathName touch paths that scripts choose, and ask a guard first. Disk space
// is measured on the base folder, once NamesProgramDrive has accepted the drive. The disabled
// functions share one template that reports the call and answers an empty value.
constexpr uint32_t kOptString = kPolyString | kPolyMaskNil;
constexpr uint32_t kOptBool = kPolyBool | kPolyMaskNil;
constexpr uint32_t kDriveMask = kPolyInt | kPolyReal | kPolyString;
constexpr uint32_t kOptDrive = kDriveMask | kPolyMaskNil;
constexpr size_t kComputerNameMax = 15;
// Leaves room for the rest of the name: 247 for the prefix, 8 hex digits, a dot and 3 for the
// extension make 259 bytes.
constexpr size_t kTempPrefixMax = 247;
constexpr size_t kTempExtMax = 3;
// Size of the buffer with its closing NUL, so a pointer text has at most 255 bytes.
constexpr size_t kPtrTextSize = 256;
// The one open error after which TempFile tries another name.
constexpr uint32_t kErrorFileExists = 80;
constexpr int32_t kPlatformNt = 2;

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length test comes first, so that two texts of equal length are compared and a short text
    // is no match.
    return text.size() >= prefix.size() &&
           platform::AnsiCompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// A script's text as the C strings of the original saw it: up to its first NUL.
std::string_view CText(const CPoly& s) {
    // The result is a view into the script's string, not a copy, and is valid no longer than that
    // string. Without a NUL, find gives npos and the whole text remains.
    std::string_view text = TextOf(s);
    return text.substr(0, text.find('\0'));
}

bool IsStringOrNil(const CPoly& v) { return v.IsNil() || v.m_nTag == kPolyString; }

// The elements may be of other types than INT: GetVersionInfo passes a STRING as its last one.
CPoly IntArray(RuntimeThread& thread, std::span<const CPoly> values) {
    return ArrayBuildFrom(thread, values.data(), uint32_t(values.size()));
}

// ---- machine facts ----

// The host's name up to its first dot, as short as the original's computer names.
CPoly SfGetComputerName(RuntimeThread& thread, CPoly*, uint32_t) {
    std::string strName = platform::HostName();
    // "alpha.local" becomes "alpha"; a name without a dot stays whole, since npos takes
    // everything.
    strName = strName.substr(0, strName.find('.'));
    if (strName.size() > kComputerNameMax) strName.resize(kComputerNameMax);
    return NewStringValue(thread, strName);
}

// There is no DirectX here: the version is unknown.
CPoly SfDirectXVersion(RuntimeThread&, CPoly*, uint32_t) { return EmptyStringValue(); }

CPoly SfGetSystemInfo(RuntimeThread& thread, CPoly*, uint32_t) {
    platform::CSystemInfo info = platform::ReadSystemInfo();
    // Scripts get these by position, so the order must not change. The casts keep 32 bits, so a
    // processor mask with its top bit set arrives as a negative INT.
    const std::array<CPoly, 10> values = {
        CPoly::Int(int32_t(info.m_nArchitecture)),
        CPoly::Int(int32_t(info.m_nPageSize)),
        CPoly::Int(int32_t(info.m_nMinAppAddress)),
        CPoly::Int(int32_t(info.m_nMaxAppAddress)),
        CPoly::Int(int32_t(info.m_nActiveProcessorMask)),
        CPoly::Int(int32_t(info.m_nProcessors)),
        CPoly::Int(int32_t(info.m_nProcessorType)),
        CPoly::Int(int32_t(info.m_nAllocationGranularity)),
        CPoly::Int(int32_t(info.m_nProcessorLevel)),
        CPoly::Int(int32_t(info.m_nProcessorRevision)),
    };
    return IntArray(thread, values);
}

// The version word that GetVersion answers, taken apart: major, minor, build.
CPoly SfGetVersionInfo(RuntimeThread& thread, CPoly*, uint32_t) {
    // Read once, so that the three parts come from the same word even if it is changed meanwhile.
    uint32_t nWord = WindowsVersion.load();
    // The word 0x0A280105 gives major 5, minor 1 and build 0x0A28 = 2600. The mask 0x7FFF keeps
    // the top bit out of the build number.
    const std::array<CPoly, 5> values = {
        CPoly::Int(int32_t(nWord & 0xFF)),
        CPoly::Int(int32_t((nWord >> 8) & 0xFF)),
        CPoly::Int(int32_t((nWord >> 16) & 0x7FFF)),
        CPoly::Int(kPlatformNt),
        EmptyStringValue(),
    };
    return IntArray(thread, values);
}

// ---- disk space ----

// Whether an xDrive argument names the program drive: NIL and 0 name the current drive, which is
// the program drive; a number the drive of that letter (1 = A); a text a path on the drive, in
// the installation drive's form or the program folder's. Nothing after a type error.
std::optional<bool> NamesProgramDrive(CPoly& drive) {
    // The first two characters are the letter and the colon, such as "C:".
    std::string strRoot = InstallDrivePrefix().substr(0, 2);
    if (drive.IsNil()) return true;
    if (drive.m_nTag == kPolyInt || drive.m_nTag == kPolyReal) {
        // GetInt works on a copy, so the caller's value keeps its type.
        int32_t n = CPoly(drive).GetInt();
        if (n == 0) return true;
        // The range is checked before the letter is formed: 3 gives 'C', while 27 or -1 names no
        // drive. The comparison is exact, so the prefix has to carry an upper-case letter.
        return n >= 1 && n <= 26 && char('A' + n - 1) == strRoot[0];
    }
    if (drive.m_nTag == kPolyString) {
        std::string_view text = CText(drive);
        if (IsOnProgramDrive(text)) return true;
        // With the root "C:", this accepts "c:\data" and "C:/data", but not "C:" or "C:data",
        // where no separator follows the colon.
        return text.size() >= 3 && StartsWithNoCase(text, strRoot) && IsSeparator(text[2]);
    }
    // The error is raised on the value itself, which is why the parameter is a plain reference and
    // SfDiskSpace passes a copy of its argument.
    drive.TypeError(kDriveMask);
    return std::nullopt;
}

template <bool bTotal>
CPoly SfDiskSpace(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CPoly drive = pArgs[0];
    std::optional<bool> bProgram = NamesProgramDrive(drive);
    // Two kinds of no are kept apart: an empty optional means that the type error is already
    // reported, while FALSE means another drive, which gets the restricted-call report below. Both
    // answer 0.
    if (!bProgram) return CPoly::Real(0.0);
    if (!*bProgram) {
        SysfuncRestrictedCallArgs(SfDiskSpace<bTotal>, pArgs[0]);
        return CPoly::Real(0.0);
    }
    uint64_t nFreeToCaller = 0, nTotal = 0, nFree = 0;
    // The question is put for the base folder, whatever text named the drive, so no path of the
    // script reaches the system here.
    if (!platform::QueryDiskFreeSpace(platform::BaseFolder(), &nFreeToCaller, &nTotal, &nFree))
        return CPoly::Real(0.0);
    // DiskFree answers the bytes available to the caller, which a quota can make fewer than the
    // free bytes of the volume.
    return CPoly::Real(double(bTotal ? nTotal : nFreeToCaller));
}

// ---- path texts ----

// The name is taken exclusively: an existing file is never opened. A collision takes the
// counter's new value, or one more than the last name tried while the counter has not moved.
CPoly SfTempFile(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!IsStringOrNil(pArgs[0]) || !IsStringOrNil(pArgs[1])) {
        SysfuncArgTypeError(SfTempFile, pArgs, nArgs);
        return EmptyStringValue();
    }
    std::string strPrefix;
    // The temporary folder gets its separator here. A prefix from the script is used as it is, so
    // "C:\work\ab" leads to names such as "C:\work\ab0012F3A4".
    if (pArgs[0].IsNil())
        strPrefix = platform::TempFolder().string() + '/';
    else
        strPrefix = CText(pArgs[0]).substr(0, kTempPrefixMax);
    std::string strSuffix;
    // "html" is cut to ".htm". An empty extension is not NIL and still adds the dot.
    if (!pArgs[1].IsNil()) strSuffix = "." + std::string(CText(pArgs[1]).substr(0, kTempExtMax));
    uint32_t nTick = TickNow();
    uint32_t nCounter = nTick;
    for (;;) {
        // Eight digits hold any 32-bit counter, and the ninth byte is for the NUL.
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08X", nCounter);
        std::string strName = strPrefix + digits + strSuffix;
        // Asked again in each round, because the name has changed and the guard answers for one
        // path.
        fs::path host = CheckWriteAccess(strName.c_str());
        platform::File file;
        platform::FileException error;
        // Creating and testing for existence are one step of the system, so two threads that try
        // the same name cannot both get it.
        constexpr uint32_t kNew = platform::File::modeCreate | platform::File::modeCreateNew |
                                  platform::File::modeReadWrite | platform::File::shareExclusive;
        if (file.Open(host.string(), kNew, &error)) return NewStringValue(thread, strName);
        // An error such as a missing folder would come back for each new name, so anything but a
        // collision has to end the loop.
        if (error.OsError() != kErrorFileExists) return EmptyStringValue();
        uint32_t nNow = TickNow();
        // If tick 100 collides and the clock still shows 100, 101 and then 102 are tried; once the
        // clock shows 116, the next name uses 116. nTick holds the last clock reading, not the
        // last number tried.
        nCounter = nNow != nTick ? nNow : nCounter + 1;
        nTick = nNow;
    }
}

CPoly SfGetFullPathName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfGetFullPathName, pArgs, nArgs);
        return EmptyStringValue();
    }
    // An omitted argument is NIL and counts as FALSE, which answers the full path.
    bool bFileOnly = BoolArg(pArgs[1]);
    std::string strFull = FullPathName(CText(pArgs[0]), ProgramFolder(), InstallDrivePrefix());
    // Both branches are views into strFull, which outlives the call. A path that ends in a
    // backslash has an empty file part.
    return NewStringValue(thread, bFileOnly ? FilePartOf(strFull) : std::string_view(strFull));
}

// There are no short names: an existing path is its full form. A path the read guard refuses
// is missing, so that scripts learn nothing of what lies outside.
CPoly SfGetShortPathName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfGetShortPathName, pArgs, nArgs);
        return EmptyStringValue();
    }
    // The text is made absolute first, so the guard and the existence test judge the same path
    // that is answered.
    std::string strFull = FullPathName(CText(pArgs[0]), ProgramFolder(), InstallDrivePrefix());
    if (strFull.empty()) return EmptyStringValue();
    std::optional<fs::path> host = ResolveAllowedPath(strFull);
    std::error_code ec;
    // With an error code, exists does not throw, and a failed look counts as a missing path.
    if (!host || !fs::exists(*host, ec)) return EmptyStringValue();
    // The answer is the drive form, not the resolved host path, so a script does not see where the
    // folder lies on the host.
    return NewStringValue(thread, strFull);
}

CPoly SfValidatePathName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfValidatePathName, pArgs, nArgs);
        return EmptyStringValue();
    }
    // Takes the full text, not CText: an embedded NUL is a control character and becomes '_'
    // instead of ending the name.
    return NewStringValue(thread, ValidPathName(TextOf(pArgs[0])));
}

CPoly SfSplitPath(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfSplitPath, pArgs, nArgs);
        return NewArray(thread, 0);
    }
    // The array has four elements in a fixed order; a part that the path lacks is an empty string,
    // so positions do not shift.
    CPathParts parts = SplitPathParts(CText(pArgs[0]));
    return NewStringArray(thread,
                          {parts.m_strDrive, parts.m_strDir, parts.m_strName, parts.m_strExt});
}

// ---- locks, pointers, idle, logs ----

// Offset and length are 32-bit numbers, read unsigned.
template <bool bLock>
CPoly SfFileLock(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // Holding the shared pointer keeps the file object alive until the call is over, even if
    // another thread drops the handle meanwhile.
    std::shared_ptr<platform::File> pFile =
        FileHandleArg(SfFileLock<bLock>, pArgs, nArgs, 0, false);
    if (!pFile) return CPoly::Bool(0);
    // The cast keeps the bits, so a script reaches offsets beyond 2^31 - 1 with negative numbers:
    // -1 stands for 4294967295.
    uint32_t nOffset = uint32_t(CPoly(pArgs[1]).GetInt());
    uint32_t nLength = uint32_t(CPoly(pArgs[2]).GetInt());
    uint32_t nError =
        bLock ? pFile->LockRange(nOffset, nLength) : pFile->UnlockRange(nOffset, nLength);
    // Set on failure alone; a call that succeeds leaves the thread's earlier error as it was.
    if (nError != 0) platform::SetLastError(nError);
    return CPoly::Bool(nError == 0);
}

// The plain text of any POINTER, whatever its class's describer would write.
CPoly SfPtrStr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& ptr = pArgs[0];
    if (ptr.m_nTag != kPolyPointer) return EmptyStringValue();
    // A class number without a symbol has no text, and the empty string stands in for it below,
    // since %s must not get a null pointer.
    const char* pszClass = Symbols.TextOrNull(ptr.PtrClass());
    char text[kPtrTextSize];
    // The value is written in upper-case hex and the class in lower-case: value 31 with class 42
    // named FILE_HANDLE gives "Ptr(0x1F, 0x2a(FILE_HANDLE))".
    int n = std::snprintf(text, sizeof text, "Ptr(0x%X, 0x%x(%s))", ptr.PtrValue(), ptr.PtrClass(),
                          pszClass ? pszClass : "");
    // snprintf answers the length the full text would have had, so a long class name could point
    // past the buffer. The clamp to 255 prevents that, and a negative answer gives an empty text.
    size_t nLength = n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof text - 1);
    return NewStringValue(thread, std::string_view(text, nLength));
}

CPoly SfIdle(RuntimeThread&, CPoly*, uint32_t) {
    CompilerIdleRelease();
    return CPoly::Nil();
}

// The log module serialises each opening and closing; a thread writing a log meanwhile keeps
// the log it holds until its entry is written.
CPoly SfLogFilesSwitch(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Without an argument the logs are switched on; NIL is tested first, as BoolArg would count it
    // as FALSE.
    bool bOn = pArgs[0].IsNil() || BoolArg(pArgs[0]);
    if (bOn) {
        OpenProgramLog(EProgramLog::Net);
        OpenProgramLog(EProgramLog::Xfer);
        // The sleep log alone is opened with a size limit of its own.
        OpenProgramLog(EProgramLog::Sleep, kSleepLogMaxAtOpenSwitched);
        OpenProgramLog(EProgramLog::Error);
    } else {
        // Three logs are closed, while switching on opens four: the error log stays open.
        CloseProgramLog(EProgramLog::Sleep);
        CloseProgramLog(EProgramLog::Xfer);
        CloseProgramLog(EProgramLog::Net);
    }
    return CPoly::Nil();
}

// ---- disabled ----

enum class EEmpty { String, Int, Array };

// One handler per function (nId tells them apart), since the report names the function by the
// record that holds its handler.
template <int nId, EEmpty eEmpty, bool bWithArg>
CPoly SfDisabled(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // Each combination of template arguments is a function with its own address. A new row
    // therefore needs an nId that no row with the same result and argument form uses, or two names
    // would share one handler.
    constexpr SysfuncHandler pSelf = SfDisabled<nId, eEmpty, bWithArg>;
    // Rows without arguments pass false, so that pArgs[0] is not read for them.
    if constexpr (bWithArg)
        SysfuncRestrictedCallArgs(pSelf, pArgs[0]);
    else
        SysfuncRestrictedCall(pSelf);
    if constexpr (eEmpty == EEmpty::Int) return CPoly::Int(0);
    if constexpr (eEmpty == EEmpty::Array) return NewArray(thread, 0);
    return EmptyStringValue();
}

// For functions that take no argument and answer an empty string.
template <int nId>
constexpr SysfuncHandler kDisabledString = SfDisabled<nId, EEmpty::String, false>;
// The same for functions whose first argument belongs in the report.
template <int nId>
constexpr SysfuncHandler kDisabledStringArg = SfDisabled<nId, EEmpty::String, true>;

constexpr auto& Row = SysfuncRangeRecord;

}  // namespace

// Cleans one file name, not a path: separators are refused too, so "dir\a?.txt" becomes
// "dir_a_.txt". The length does not change except for the cut at kPathTextMax, and an empty name
// stays empty.
std::string sysfuncs::ValidPathName(std::string_view name) {
    static constexpr std::string_view kRefused = "\"*/:<>?\\|\x80\x81\x8D\x8E\x8F\x90\x9D\x9E";
    std::string result(name.substr(0, kPathTextMax));
    // The cast matters where char is signed: bytes from 0x80 up would be negative, hence below
    // 0x20, and accented letters would turn into '_'.
    for (char& ch : result)
        if (uint8_t(ch) < 0x20 || kRefused.find(ch) != std::string_view::npos) ch = '_';
    return result;
}

// "C:\data\a.tar.gz" gives "C:", "\data\", "a.tar" and ".gz". No character is dropped or added, so
// the four parts joined give the path again.
sysfuncs::CPathParts sysfuncs::SplitPathParts(std::string_view path) {
    CPathParts parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.m_strDrive = path.substr(0, 2);
        path.remove_prefix(2);
    }
    size_t nSlash = path.find_last_of("\\/");
    if (nSlash != std::string_view::npos) {
        parts.m_strDir = path.substr(0, nSlash + 1);
        path.remove_prefix(nSlash + 1);
    }
    // The folder is already gone, so a dot in it does not count: "v1.2\readme" has no extension. A
    // name that starts with its only dot, such as ".profile", is all extension.
    size_t nDot = path.rfind('.');
    parts.m_strName = path.substr(0, nDot);
    if (nDot != std::string_view::npos) parts.m_strExt = path.substr(nDot);
    return parts;
}

// Works in steps: host form to drive form, slashes to backslashes, choice of the root, then a list
// of folder steps that is joined again. With the drive folder "C:\app", "..\x\.\y.txt" becomes
// "C:\x\y.txt". The disk is not asked, so the path need not exist. An empty answer means an empty
// input or a result that is too long.
std::string sysfuncs::FullPathName(std::string_view path, std::string_view hostFolder,
                                   std::string_view driveFolder) {
    path = path.substr(0, path.find('\0'));
    if (path.empty()) return {};
    // The program folder in host form becomes its drive form.
    std::string strPath(path);
    // Trailing slashes are cut so that the comparison below meets a plain name. For an empty
    // folder or "/" npos + 1 is 0, which leaves nothing, and the replacement is skipped.
    std::string_view hostBare = hostFolder.substr(0, hostFolder.find_last_not_of('/') + 1);
    std::string_view driveBare = driveFolder.substr(0, driveFolder.find_last_not_of('\\') + 1);
    // The match must end where a step ends: with the folder "/srv/app", "/srv/app/x" is replaced,
    // but "/srv/app2/x" is not.
    if (!hostBare.empty() && StartsWithNoCase(path, hostBare) &&
        (path.size() == hostBare.size() || IsSeparator(path[hostBare.size()])))
        strPath = std::string(driveBare) + std::string(path.substr(hostBare.size()));
    // Comes after the comparison with the host folder, which is written with '/' and would no
    // longer match.
    for (char& ch : strPath)
        if (ch == '/') ch = '\\';

    // A view into strPath, which must not be changed from here on.
    std::string_view rest = strPath;
    std::string strRoot;
    std::vector<std::string> steps;
    // Both the program folder and the path go through this into the same list, so ".." at the
    // start of a relative path can remove steps of the folder.
    auto addSteps = [&steps](std::string_view text) {
        size_t i = 0;
        while (i <= text.size()) {
            size_t j = text.find('\\', i);
            if (j == std::string_view::npos) j = text.size();
            std::string_view step = text.substr(i, j - i);
            if (step == "..") {
                // At the root there is nothing to remove, so "C:\..\x" is "C:\x" and the path
                // cannot climb above its root.
                if (!steps.empty()) steps.pop_back();
            } else if (!step.empty() && step != ".") {
                steps.emplace_back(step);
            }
            i = j + 1;
        }
    };
    // The drive of the program folder serves as the current drive for paths that name none.
    std::string strCurrentDrive(driveFolder.substr(0, 2));
    // Tested before the single backslash, which a network name would match too.
    if (rest.starts_with("\\\\")) {
        // A network name keeps its server and share as the root.
        size_t nServer = rest.find('\\', 2);
        // In "\\srv\pub\a" the root is "\\srv\pub" and the rest "\a". If the server or the share
        // has no backslash after it, npos carries through and the whole text is the root. As the
        // root is no step, ".." cannot remove the share.
        size_t nShare = nServer == std::string_view::npos ? nServer : rest.find('\\', nServer + 1);
        strRoot = rest.substr(0, nShare);
        rest = nShare == std::string_view::npos ? std::string_view() : rest.substr(nShare);
    } else if (rest.size() >= 2 && rest[1] == ':') {
        strRoot = std::string(rest.substr(0, 2));
        rest.remove_prefix(2);
        // A drive without a backslash is relative to that drive's current folder: the program
        // folder on its own drive, the root elsewhere.
        if ((rest.empty() || rest[0] != '\\') && StartsWithNoCase(strRoot, strCurrentDrive)) {
            // Takes over the letter case of the program drive: with the folder "C:\app", "c:x"
            // becomes "C:\app\x".
            strRoot = strCurrentDrive;
            addSteps(driveFolder.substr(2));
        }
    } else if (rest.starts_with('\\')) {
        // A path from the root keeps the current drive but not the program folder: "\x" becomes
        // "C:\x".
        strRoot = strCurrentDrive;
    } else {
        strRoot = strCurrentDrive;
        addSteps(driveFolder.substr(2));
    }
    // The path follows the folder steps, so that its ".." applies to them.
    addSteps(rest);
    // A closing backslash is remembered because the split drops empty steps. It counts only if a
    // step is left; otherwise the root's own backslash is added below and must not be doubled.
    bool bTrailing = rest.ends_with('\\') && !steps.empty();
    std::string strFull = strRoot;
    for (const std::string& step : steps) strFull += '\\' + step;
    // A bare root needs its backslash: "C:" alone would mean the current folder of that drive, not
    // its root.
    if (steps.empty() || bTrailing) strFull += '\\';
    // A path that is too long is refused as a whole, since a cut one could name another file.
    if (strFull.size() > kPathTextMax) return {};
    return strFull;
}

// Looks for backslashes alone, so it expects a text from FullPathName, which has turned every '/'
// already. Without a backslash the whole text is the answer. The result is a view into the
// argument.
std::string_view sysfuncs::FilePartOf(std::string_view fullPath) {
    size_t nSlash = fullPath.rfind('\\');
    return nSlash == std::string_view::npos ? fullPath : fullPath.substr(nSlash + 1);
}

// One table for the whole run, built at the first call, so the span and the records in it stay
// valid. The disk, lock and disabled rows name template instances, and a report finds its function
// name through the handler stored here; a handler should therefore stand in one row.
std::span<SysfuncRecord> PathSysfuncTable() {
    static SysfuncRecord table[] = {
        Row("GetComputerName", SfGetComputerName, 0, {}, kPolyString, CAP_QUERY,
            "() ComputerName\nsee GetUserName(), WIN SDK"),
        Row("DirectXVersion", SfDirectXVersion, 0, {}, kPolyString, CAP_QUERY,
            "() DirectXVersion\nsee GetVersionInfo(), GetVersion(), GetSystemInfo(), WIN SDK"),
        Row("GetSystemInfo", SfGetSystemInfo, 0, {}, kPolyArray, CAP_QUERY,
            "() SystemInfo\nsee GetVersionInfo(), ProcessorType(), DirectXVersion(), WIN SDK"),
        Row("GetVersionInfo", SfGetVersionInfo, 0, {}, kPolyArray, CAP_QUERY,
            "() VersionInfo\nsee GetVersion(), GetSystemInfo(), DirectXVersion(), WIN SDK"),
        Row("DiskFree", SfDiskSpace<false>, 0, {kOptDrive}, kPolyReal, CAP_QUERY,
            "([xDrive]) number of free bytes on current drive / drive <xDrive>\n<xDrive> may be "
            "a number (1=A, 2=B, ...) or a string\nsee DiskSize()"),
        Row("DiskSize", SfDiskSpace<true>, 0, {kOptDrive}, kPolyReal, CAP_QUERY,
            "([xDrive]) size (in bytes) of current drive / drive <xDrive>\n<xDrive> may be a "
            "number (1=A, 2=B, ...) or a string\nsee DiskFree()"),
        Row("TempFile", SfTempFile, 0, {kOptString, kOptString}, kPolyString, CAP_WRITE,
            "([sStartPath], [sExt]) name of file,\nthat was newly created with name "
            "<sStartPath>/GetTempPath(),\n8 trailing hex numbers [and .<sExt>]"),
        Row("GetFullPathName", SfGetFullPathName, 1, {kPolyString, kOptBool}, kPolyString, 0,
            "(sShortPathName, [lFileOnly]) Full name from <sShortPathName>\nIf <lFileOnly> "
            "result doesn't contain drive and path\nsee GetShortPathName(), ValidatePathName(), "
            "SplitPath(), WIN SDK"),
        Row("GetShortPathName", SfGetShortPathName, 1, {kPolyString}, kPolyString, 0,
            "(sLongPathName) Short name from <sLongPathName>\nsee GetFullPathName(), "
            "ValidatePathName(), SplitPath(), WIN SDK"),
        Row("ValidatePathName", SfValidatePathName, 1, {kPolyString}, kPolyString, 0,
            "(sLongPathName) Short name from <sLongPathName>\nsee GetFullPathName(), "
            "GetShortPathName(), SplitPath()"),
        Row("SplitPath", SfSplitPath, 1, {kPolyString}, kPolyArray, 0,
            "(sPathName) string array of <sPathName> parts, if available:\nDrive including "
            "':'\nDirectory including '\\' or '/'\nFilename without extension\nExtension "
            "including '.'\nsee GetShortPathName(), GetFullPathName()"),
        Row("FLock", SfFileLock<true>, 3, {kPolyPointer, kPolyInt, kPolyInt}, kPolyBool, CAP_SYSTEM,
            "(FileHandle, nOffset, nLength) is <FileHandle> Locked\nstarting at <nOffset> for "
            "<nLength>\nsee FUnlock()"),
        Row("FUnlock", SfFileLock<false>, 3, {kPolyPointer, kPolyInt, kPolyInt}, kPolyBool,
            CAP_SYSTEM,
            "(FileHandle, nOffset, nLength) is <FileHandle> Unlocked\nstarting at <nOffset> for "
            "<nLength>\nsee FLock()"),
        Row("PtrStr", SfPtrStr, 1, {kPolyPointer}, kPolyString, 0,
            "(ptr) <ptr> as string of form Ptr(0x%X, #%s)\nsee PtrName(), PtrTag(), Ptr(), "
            "PtrVal(), InstanceClass(), IsPointer(), AsString()"),
        Row("Idle", SfIdle, 0, {}, kPolyNil, 0, "() cleanup internals\nsee Sleep()"),
        Row("LogFilesSwitch", SfLogFilesSwitch, 1, {kOptBool}, kPolyNil, 0,
            "(bOn) switch log files on / off\nTSXfer.LOG, TSNet.LOG and TSSleep.LOG\nsee "
            "RegistryPut(), MutexLock(), RWMutexBeginRead(), RWMutexBeginWrite(),\n"
            "RWMutexReadToWrite()"),
        Row("GetSpecialDirectory", kDisabledStringArg<0>, 1, {kPolyInt}, kPolyString,
            CAP_DISABLED | CAP_QUERY,
            "(nFolderID) directory for <nFolderID>\n<nFolderID> may be:\n##CSIDL_DESKTOP\n"
            "##CSIDL_PROGRAMS\n##CSIDL_CONTROLS\n##CSIDL_PRINTERS\n##CSIDL_PERSONAL\n"
            "##CSIDL_FAVORITES\n##CSIDL_STARTUP\n##CSIDL_RECENT\n##CSIDL_SENDTO\n"
            "##CSIDL_BITBUCKET\n##CSIDL_STARTMENU\n##CSIDL_DESKTOPDIRECTORY\n##CSIDL_DRIVES\n"
            "##CSIDL_NETWORK\n##CSIDL_NETHOOD\n##CSIDL_FONTS\n##CSIDL_TEMPLATES\n"
            "##CSIDL_COMMON_STARTMENU\n##CSIDL_COMMON_PROGRAMS\n##CSIDL_COMMON_STARTUP\n"
            "##CSIDL_COMMON_DESKTOPDIRECTORY\n##CSIDL_APPDATA\n##CSIDL_PRINTHOOD\nsee DirName(), "
            "GetWindowsDirectory(), GetSystemDirectory()"),
        Row("GetSystemDirectory", kDisabledString<1>, 0, {}, kPolyString, CAP_DISABLED | CAP_QUERY,
            "() system directory\nsee DirName(), GetWindowsDirectory(), GetSpecialDirectory(), "
            "WIN SDK"),
        Row("GetWindowsDirectory", kDisabledString<2>, 0, {}, kPolyString, CAP_DISABLED | CAP_QUERY,
            "() windows directory\nsee DirName(), GetSystemDirectory(), GetSpecialDirectory(), "
            "WIN SDK"),
        Row("GetUserName", kDisabledString<3>, 0, {}, kPolyString, CAP_DISABLED | CAP_QUERY,
            "() UserName\nsee GetComputerName(), WIN SDK"),
        Row("GetTempPath", kDisabledString<4>, 0, {}, kPolyString, CAP_DISABLED | CAP_QUERY,
            "() path designated for temporary files\nsequence is TMP, TEMP, current path\nsee "
            "TempFile(), getenv(), putenv(), WIN SDK"),
        Row("DirName", kDisabledStringArg<5>, 0, {kOptDrive}, kPolyString, CAP_DISABLED | CAP_QUERY,
            "(xDrive) current directory on current drive / drive <xDrive>\n<xDrive> may be a "
            "number (1=A, 2=B, ...) or a string\nsee DriveName(), Drive(), DirChange(), "
            "GetWindowsDirectory(),\nGetSystemDirectory(), DirMake(), DirRemove(), DirSize(), "
            "IsDir()"),
        Row("DriveType", SfDisabled<6, EEmpty::Int, true>, 0, {kOptDrive}, kPolyInt,
            CAP_DISABLED | CAP_QUERY,
            "([xDrive]) numeric DriveType of current drive / drive <xDrive>\n<xDrive> may be a "
            "number (1=A, 2=B, ...) or a string\nmeaning of result:\n##DRIVE_UNKNOWN: unknown "
            "drive\n##DRIVE_NO_ROOT_DIR: unknown root directory\n##DRIVE_REMOVABLE: removable "
            "disk\n##DRIVE_FIXED: fixed disk\n##DRIVE_REMOTE: remote (network)\n##DRIVE_CDROM: "
            "CD-ROM\n##DRIVE_RAMDISK: RAM disk\nsee GetLogicalDriveStrings(), "
            "GetLogicalDrives(), Drive(), DriveName(),\nDriveChange()"),
        Row("FindPath", kDisabledStringArg<7>, 1, {kPolyString, kOptString}, kPolyString,
            CAP_DISABLED | CAP_QUERY,
            "(sFileName, [sPathName]) Full name from searching <sFileName> in <sPathName>\nand "
            "system directories\n<sPathName> may be a list of paths, separated by ';'\nsee "
            "GetFullPathName(), IsDir(), IsFile(), FindFiles(), FindDirs(),\nFindFilesCount(), "
            "GetWindowsDirectory(), GetSystemDirectory(), DirSize()"),
        Row("GetLogicalDriveStrings", SfDisabled<8, EEmpty::Array, false>, 0, {}, kPolyArray,
            CAP_DISABLED | CAP_QUERY,
            "() array of available logical drive names\nsee GetLogicalDrives(), Drive(), "
            "DriveName(), DriveChange(), DriveType(),\nWIN SDK"),
    };
    return table;
}
