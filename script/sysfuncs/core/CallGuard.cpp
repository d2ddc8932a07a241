/*
 * Guards script calls: it decides which paths a script may read or write, checks arguments against
 * the handler's record, and reports what it refuses. A path is judged as text first, by its prefix
 * and then for parent steps, and only what remains is resolved below the base folder. The Resolve
 * functions answer nothing on refusal, while the Check functions report and raise the script
 * exception. The argument guards find the record through the handler's address and compare each
 * tag with its mask, so a handler without a record passes unchecked.
 */
#include "script/sysfuncs/core/CallGuard.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/shell/ShellWeb.h"
#include "base/ports/ScriptPort.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimError.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "Syscall.Cpp";
constexpr size_t kReportSize = 512;

// The cast matters: std::toupper is undefined for negative values, which bytes above 127 are
// wherever char is signed.
char UpperChar(char ch) { return char(std::toupper(static_cast<unsigned char>(ch))); }

// An empty prefix matches any text. The length test keeps text[i] within bounds.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (UpperChar(text[i]) != UpperChar(prefix[i])) return false;
    return true;
}

// With equal lengths the prefix test covers the whole text: "EXE" equals "exe", but "exec" does
// not.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

// A full stop followed by another and preceded by a separator; the prefix's own backslash counts
// before the first character.
bool HasParentStep(std::string_view rest) {
    // Written as i + 1 < size because size() - 1 would wrap around for an empty text.
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
        if (rest[i] != '.' || rest[i + 1] != '.') continue;
        // "a..b" passes, for its stops follow a letter, while "sub/../x" is caught at index 4.
        // What follows the two stops is not examined, so "..name" is refused as well.
        if (i == 0 || IsSeparator(rest[i - 1])) return true;
    }
    return false;
}

// The text after the program folder or the drive prefix; nothing when the path starts with
// neither.
std::optional<std::string_view> RestAfterPrefix(std::string_view path, bool bDriveAllowed) {
    // The folder text ends in '/', so with the base "/srv/app" a path "/srv/apple/x" does not
    // match. The view returned points into the caller's path, not into this local string, and
    // lives as long as that path does.
    std::string strFolder = ProgramFolder();
    if (StartsWithNoCase(path, strFolder)) return path.substr(strFolder.size());
    // ResolveWritablePath stops here: the drive prefix opens files for reading only.
    if (!bDriveAllowed) return std::nullopt;
    std::string strDrive = InstallDrivePrefix();
    if (StartsWithNoCase(path, strDrive)) return path.substr(strDrive.size());
    return std::nullopt;
}

// Where the rest lies on the host, below the base folder and without leaving it on the way.
std::optional<fs::path> ResolveRest(std::string_view rest) {
    while (!rest.empty() && IsSeparator(rest.front())) rest.remove_prefix(1);
    // The path was the bare prefix, perhaps with more separators, and names the base folder
    // itself. The separators were dropped because a rest such as "/etc" would otherwise read as an
    // absolute path.
    if (rest.empty()) return platform::BaseFolder();
    return platform::ResolveUnder(platform::BaseFolder(), rest);
}

// Both kinds of separator count on any host. A path ending in one has an empty file name.
std::string_view FileNameOf(std::string_view path) {
    size_t nSlash = path.find_last_of("\\/");
    return nSlash == std::string_view::npos ? path : path.substr(nSlash + 1);
}

// The format must take exactly one string. The report goes out before the exception, and since
// nothing returns from here the Check functions need no return statement after the call.
[[noreturn]] void RefusePath(const char* pszFormat, const char* pszPath, int nLine) {
    char text[kReportSize];
    BufPrintFN(text, sizeof text, pszFormat, pszPath);
    ScriptPort()->RunTimeError(text);
    RaiseScriptException(kModule, nLine);
}

const SysfuncRecord* RecordOf(SysfuncHandler pHandler) { return SysfuncFindByHandler(pHandler); }

}  // namespace

// A base of "/srv/app" gives "/srv/app/", and one that already ends in '/' stays as it is. The
// result is therefore never empty, which the prefix test relies on to refuse an empty path.
std::string ProgramFolder() {
    std::string strFolder = platform::BaseFolder().string();
    if (strFolder.empty() || strFolder.back() != '/') strFolder += '/';
    return strFolder;
}

std::string InstallDrivePrefix() {
    // Only the first character of the setting counts: "f:\games" gives F, an empty setting D, and
    // "1", which lies before 'A', gives E.
    std::string strDrive = SettingsRead("Initial", "InstallCDDrive", "D");
    char chDrive = strDrive.empty() ? 'D' : UpperChar(strDrive[0]);
    if (chDrive < 'A') chDrive = 'E';
    return std::string(1, chDrive) + ":\\Tessarand\\";
}

std::optional<fs::path> ResolveAllowedPath(std::string_view path) {
    std::optional<std::string_view> rest = RestAfterPrefix(path, true);
    // The parent step is looked for in the text, before the host path is built, so "sub\..\x" is
    // refused even where it would end inside the base folder.
    if (!rest || HasParentStep(*rest)) return std::nullopt;
    return ResolveRest(*rest);
}

bool IsAllowedPath(std::string_view path) { return ResolveAllowedPath(path).has_value(); }

// A null path counts as the empty text. That starts with neither prefix, as both hold at least one
// character, and so it is refused.
fs::path CheckPathAccess(const char* pszPath) {
    if (std::optional<fs::path> host = ResolveAllowedPath(pszPath ? pszPath : ""))
        return *std::move(host);
    RefusePath(".Attempt to access path '%s'", pszPath ? pszPath : "", 228);
}

bool IsOnProgramDrive(std::string_view path) {
    std::string strFolder = ProgramFolder();
    // A base folder of "/" yields a single character, so fewer than three may be compared.
    size_t nRoot = std::min<size_t>(3, strFolder.size());
    return path.size() >= nRoot &&
           StartsWithNoCase(path, std::string_view(strFolder).substr(0, nRoot));
}

// Only the last extension counts: "setup.exe.txt" is no program file, "setup.txt.EXE" is one. The
// name is cut off first, so that a stop in a folder name is not taken for the start of an
// extension.
bool IsProgramFileName(std::string_view path) {
    static constexpr std::array<std::string_view, 16> kProgramExtensions = {
        "exe", "com", "dll", "bat", "ocx", "vbs", "scr", "pif",
        "cmd", "hta", "inf", "lnk", "shs", "vbe", "wsh", "desktop"};
    std::string_view name = FileNameOf(path);
    size_t nDot = name.rfind('.');
    if (nDot == std::string_view::npos) return false;
    std::string_view extension = name.substr(nDot + 1);
    return std::any_of(kProgramExtensions.begin(), kProgramExtensions.end(),
                       [extension](std::string_view e) { return EqualsNoCase(extension, e); });
}

std::optional<fs::path> ResolveWritablePath(std::string_view path) {
    std::optional<std::string_view> rest = RestAfterPrefix(path, false);
    // The name is judged before the host is touched, and the link's target once more below,
    // because either may carry a program extension.
    if (!rest || HasParentStep(*rest) || IsProgramFileName(*rest)) return std::nullopt;
    std::optional<fs::path> host = ResolveRest(*rest);
    if (!host) return std::nullopt;
    // What is written is what a link leads to: judge that too, and refuse any file that may be
    // executed already.
    std::error_code ec;
    // The weak form accepts a file that does not exist yet, which creating one needs, and follows
    // the links in the part that does. A link "notes.txt" that leads to "run.bat" is refused by
    // its target's name.
    fs::path target = fs::weakly_canonical(*host, ec);
    if (ec || IsProgramFileName(target.filename().string())) return std::nullopt;
    // On hosts where the mode bits make a file runnable, its extension alone does not tell.
    if (platform::HasExecuteBit(target)) return std::nullopt;
    return host;
}

fs::path CheckWriteAccess(const char* pszPath) {
    if (std::optional<fs::path> host = ResolveWritablePath(pszPath ? pszPath : ""))
        return *std::move(host);
    RefusePath(".Attempt to write file '%s'", pszPath ? pszPath : "", 287);
}

const char* SysfuncName(SysfuncHandler pHandler) {
    const SysfuncRecord* pRecord = RecordOf(pHandler);
    // A record may lack a name; "?" keeps the %s of the reports supplied with text.
    return pRecord && pRecord->m_pszName ? pRecord->m_pszName : "?";
}

// The report is made here already, so a handler that gets false has only to return.
bool SysfuncOnMainThread(SysfuncHandler pHandler) {
    if (platform::IsMainThread()) return true;
    SysfuncMainThreadError(pHandler);
    return false;
}

void SysfuncMainThreadError(SysfuncHandler pHandler) {
    char text[kReportSize];
    BufPrintFN(text, sizeof text, "Sysfunc '%s' asserts IsMainThread()", SysfuncName(pHandler));
    ScriptPort()->RunTimeError(text);
}

bool IsDeveloperMachine(std::string_view computerName) {
    std::string strUpper(computerName);
    // The name is raised to upper case to match the marks below, which may stand anywhere in it.
    for (char& ch : strUpper) ch = UpperChar(ch);
    return strUpper.find("QUAMBLETH") != std::string::npos ||
           strUpper.find("TOVINK") != std::string::npos;
}

std::string ComputerName() { return GetComputerNameSetting(); }

void SysfuncRestrictedCall(SysfuncHandler pHandler) {
    char text[kReportSize];
    BufPrintFN(text, sizeof text, "Attempt to call Sysfunc '%s()'", SysfuncName(pHandler));
    if (IsDeveloperMachine(ComputerName())) {
        ScriptPort()->RunTimeError(text);
        // Returning here keeps the call from being logged a second time.
        return;
    }
    DebugLogText((std::string(text) + "\n").c_str());
}

void SysfuncRestrictedCallArgs(SysfuncHandler pHandler, const CPoly& first) {
    char text[kReportSize];
    BufPrintFN(text, sizeof text, "Attempt to call Sysfunc '%s(%s)'", SysfuncName(pHandler),
               first.AsText());
    ScriptPort()->RunTimeError(text);
}

void SysfuncArgTypeError(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs) {
    const SysfuncRecord* pRecord = RecordOf(pHandler);
    const char* pszName = pRecord && pRecord->m_pszName ? pRecord->m_pszName : "?";
    const char* pszHelp = pRecord && pRecord->m_pszHelp ? pRecord->m_pszHelp : "";
    char text[kReportSize];
    // Bounded by the arguments passed, the masks a record holds and the record's maximum: with 12
    // passed and a maximum of 3, three are examined.
    uint32_t nChecked = std::min(nArgs, kSysfuncArgMasks);
    if (pRecord) nChecked = std::min<uint32_t>(nChecked, pRecord->m_nMaxArgs);
    // The culprit is found as the runtime's argument exits find it.
    int32_t nCulprit =
        pRecord ? FindArgCulprit(pRecord->m_aArgMasks, nChecked, pArgs, nChecked) : -1;
    // Without a record the culprit is -1, so pRecord is set in this branch. The index counts from
    // 0, the message from 1.
    if (nCulprit >= 0) {
        uint32_t i = uint32_t(nCulprit);
        ScriptPort()->RunTimeError(
            ArgTypeErrorText(i + 1, pszName, pArgs[i].Tag(), pRecord->m_aArgMasks[i], pszHelp)
                .c_str());
        return;
    }
    BufPrintFN(text, sizeof text, "Arg error in sysfunc '%s'\n%s", pszName, pszHelp);
    ScriptPort()->RunTimeError(text);
}

namespace {

// An argument fits when its mask takes its tag, or when it is NIL where the mask admits NIL or
// the argument may be left out; otherwise it is reported.
bool ArgFits(const SysfuncRecord& record, const CPoly* pArgs, uint32_t i) {
    const uint32_t nMask = record.m_aArgMasks[i];
    const uint32_t nTag = pArgs[i].Tag();
    // Tags are single bits tested against the mask. A mask with no bit besides NIL sets no
    // condition, and an invalid tag is not judged here.
    if (!PolyIsValidTag(nTag) || (nMask & ~kPolyMaskNil) == 0 || (nTag & nMask)) return true;
    // With a minimum of one argument, NIL fits at index 1 but is reported at index 0, unless the
    // mask there admits it.
    if (nTag == kPolyNil && ((nMask & kPolyMaskNil) || i >= record.m_nMinArgs)) return true;
    ScriptPort()->RunTimeError(
        ArgTypeErrorText(i + 1, record.m_pszName, nTag, nMask, record.m_pszHelp).c_str());
    return false;
}

// Neither pArgs nor the masks are read past their ends, whichever of the three counts is smallest.
uint32_t CheckedArgs(const SysfuncRecord& record, uint32_t nArgs) {
    return std::min<uint32_t>({nArgs, kSysfuncArgMasks, record.m_nMaxArgs});
}

}  // namespace

bool SysfuncArgsFit(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs) {
    const SysfuncRecord* pRecord = RecordOf(pHandler);
    if (!pRecord) return true;
    // Stops at the first misfit, so one call makes at most one report.
    for (uint32_t i = 0, n = CheckedArgs(*pRecord, nArgs); i < n; ++i)
        if (!ArgFits(*pRecord, pArgs, i)) return false;
    return true;
}

bool SysfuncArgsFit(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs,
                    std::initializer_list<uint32_t> places) {
    const SysfuncRecord* pRecord = RecordOf(pHandler);
    if (!pRecord) return true;
    const uint32_t n = CheckedArgs(*pRecord, nArgs);
    // A place beyond the arguments passed is skipped, not failed. The order of the places decides
    // which misfit is reported.
    for (uint32_t i : places)
        if (i < n && !ArgFits(*pRecord, pArgs, i)) return false;
    return true;
}

CPoly SysfuncNeutralResult(RuntimeThread& thread, SysfuncHandler pHandler) {
    const SysfuncRecord* pRecord = RecordOf(pHandler);
    return pRecord ? PolyDefaultValue(thread, pRecord->m_nResult) : CPoly{};
}

// Reads the class and pointer value without testing the tag, so the value should already be known
// to be a POINTER.
void SysfuncPtrClassError(SysfuncHandler pHandler, const CPoly& value, uint32_t nExpectedClass) {
    char text[kReportSize];
    BufPrintFN(text, sizeof text,
               "Arg for sysfunc '%s' has ptr '%s' instead of '%s', value is: 0x%x",
               SysfuncName(pHandler), GetAtomText(value.PtrClass()), GetAtomText(nExpectedClass),
               value.PtrValue());
    ScriptPort()->RunTimeError(text);
}

bool SysfuncArgCheck(SysfuncHandler pHandler, CArgCheck& check) {
    // The tables whose primitives check their arguments first, then every other record.
    const SysfuncRecord* pRecord = SysfuncFindByHandlerInTables(pHandler);
    if (!pRecord) pRecord = SysfuncFindByHandler(pHandler);
    if (!pRecord) return false;
    check.m_pszName = pRecord->m_pszName ? pRecord->m_pszName : "?";
    check.m_pszHelp = pRecord->m_pszHelp ? pRecord->m_pszHelp : "";
    // The masks are pointed to, not copied, so the record must outlive the check. When no record
    // is found, check is left untouched.
    check.m_pMasks = pRecord->m_aArgMasks;
    check.m_nMasks = std::min<uint32_t>(pRecord->m_nMaxArgs, kSysfuncArgMasks);
    check.m_nResult = pRecord->m_nResult;
    return true;
}

Routine* SysfuncRoutineInvalid(SysfuncHandler pHandler, const CPoly& value) {
    Routine* pRoutine = nullptr;
    CPoly v = value;
    if (v.Tag() == kPolyPointer && v.PtrClass() == kAtomRoutineHandle) {
        std::shared_ptr<Routine> pHeld = v.PtrObject<Routine>(kAtomRoutineHandle);
        // The raw pointer outlives pHeld, so the routine must be kept alive by another owner. A
        // method leaves pRoutine null and ends in the log line below.
        if (pHeld && pHeld->m_nKind != kRoutineMethod) pRoutine = pHeld.get();
    } else if (v.Tag() == kPolySymbol || v.Tag() == kPolyString) {
        uint32_t nAtom = v.Tag() == kPolySymbol ? v.Atom()
                         : v.Length() == 0      ? 0
                                                : Symbols.Add(v.Chars(), v.Length());
        // Answers before the log line: SYMBOL 0 and an empty STRING count as no routine given, not
        // as a wrong one.
        if (nAtom == 0) return nullptr;
        if (CRoutineTable* pTable = RoutineTable()) pRoutine = pTable->Get(nAtom);
    }
    // Values of any other type reach this line too, as does a name when there is no routine table.
    if (!pRoutine) DebugLogF("%s(): Routine '%s' invalid\n", SysfuncName(pHandler), value.AsText());
    return pRoutine;
}
