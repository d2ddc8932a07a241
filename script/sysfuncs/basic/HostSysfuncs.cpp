/*
 * Backs the script functions that reach outside the interpreter: sleeping, the clock, sounds, key
 * state, folders and a group of disabled calls. A handler receives the calling thread and its
 * argument array, tests the argument tags where it takes arguments, and leaves through
 * ArgErrorExit with its CArgCheck on a mismatch. Numbers then pass through RoundedIntArg and on to
 * the platform layer or ToolkitPort, while folder names pass through CheckPathAccess before they
 * reach std::filesystem. HostSysfuncTable ties handlers to names, argument masks and capability
 * classes, with the second form of Sleep chained behind the first. The clock rate and the current
 * folder belong to the whole process, so a change made by one script thread shows in the others.
 */
#include <array>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/math/Numeric.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ToolkitPort.h"
#include "platform/threads/Clock.h"
#include "platform/media/Tone.h"
#include "script/compiler/Routine.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimError.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

namespace fs = std::filesystem;

namespace {

using sysfuncs::RoundedIntArg;

// The result words join two things: the flag that marks a VM primitive and the tag of the type the
// handler answers.
constexpr uint32_t kNilResult = SYSFUNC_PRIMITIVE | kPolyNil;
constexpr uint32_t kBoolResult = SYSFUNC_PRIMITIVE | kPolyBool;
constexpr uint32_t kIntResult = SYSFUNC_PRIMITIVE | kPolyInt;
constexpr uint32_t kStringResult = SYSFUNC_PRIMITIVE | kPolyString;
constexpr uint32_t kNumberMask[] = {kPolyNumber};
constexpr uint32_t kTwoNumberMasks[] = {kPolyNumber, kPolyNumber};
constexpr uint32_t kStringMask[] = {kPolyString};

// Describes the form of Sleep that takes a number. The same object serves the refusal in SfSleepMs
// and the record in HostSysfuncTable, so the error report and the registered signature cannot
// drift apart.
const CArgCheck kSleepCheck{"Sleep", "", kNumberMask, 1, kNilResult};

// A script thread's sleep ends early when __TerminateThread interrupts it.
CPoly SfSleep(RuntimeThread& thread, CPoly*, uint32_t) {
    // The form without an argument sleeps for a fixed 10 milliseconds.
    SimSleep(thread, 10);
    return {};
}

// The milliseconds are the platform's unsigned count: -1 waits for ever.
CPoly SfSleepMs(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kSleepCheck, pArgs, 1);
    SimSleep(thread, uint32_t(RoundedIntArg(pArgs[0])));
    return {};
}

// Both clocks are the platform's millisecond count, which SlowTime slows for the whole program.
CPoly SfTickCount(RuntimeThread&, CPoly*, uint32_t) {
    // The count is handed out as a signed INT, so once it passes 2147483647, after nearly 25 days,
    // scripts see it as negative.
    return CPoly::Int(int32_t(platform::TickCount()));
}

const CArgCheck kSlowTimeCheck{"SlowTime", "", kNumberMask, 1, kNilResult};

CPoly SfSlowTime(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kSlowTimeCheck, pArgs, 1);
    int32_t n = RoundedIntArg(pArgs[0]);
    // Only shifts 0 to 15 are taken; any other number leaves the present rate as it is and the
    // call still answers NIL. The test for negatives has to come before the cast, which would turn
    // -1 into 4294967295.
    if (n >= 0 && n < 16) platform::SetTickShift(uint32_t(n));
    return {};
}

// The frequencies the machine's beep could sound.
constexpr int32_t kLowestTone = 37;
// Together with the lower bound this keeps the cast in SfTone in range: PlayTone gets a frequency
// from 37 to 32767, and a negative one has already been dealt with as a rest.
constexpr int32_t kHighestTone = 32767;

const CArgCheck kToneCheck{"Tone", "", kTwoNumberMasks, 2, kBoolResult};

CPoly SfTone(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0]) || !ArithIsNumber(pArgs[1]))
        return ArgErrorExit(thread, kToneCheck, pArgs, 2);
    int32_t nFrequency = RoundedIntArg(pArgs[0]);
    uint32_t nDuration = uint32_t(RoundedIntArg(pArgs[1]));
    // A frequency below 37, including 0 and negative numbers, is a rest: the call waits out the
    // duration in silence and answers TRUE, so a tune written as a row of tones keeps its timing.
    if (nFrequency < kLowestTone) {
        platform::SleepMs(nDuration);
        return CPoly::Bool(1);
    }
    // Too high a frequency answers FALSE at once, without waiting out the duration.
    if (nFrequency > kHighestTone) return CPoly::Bool(0);
    return CPoly::Bool(platform::PlayTone(uint32_t(nFrequency), nDuration));
}

// There is no system sound per type here: every type sounds the warning beep.
const CArgCheck kMessageBeepCheck{"MessageBeep", "", kNumberMask, 1, kBoolResult};

CPoly SfMessageBeep(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The argument is checked for being a number, but its value is not used afterwards.
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kMessageBeepCheck, pArgs, 1);
    ToolkitPort()->Beep();
    return CPoly::Bool(1);
}

CPoly SfBeep(RuntimeThread&, CPoly*, uint32_t) {
    ToolkitPort()->Beep();
    return CPoly::Bool(1);
}

constexpr uint32_t kKeyMask[] = {kPolyInt};
const CArgCheck kGetKeyStateCheck{"GetKeyState", "", kKeyMask, 1, kIntResult};

CPoly SfGetKeyState(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kGetKeyStateCheck, pArgs, 1);
    // A REAL key code is rounded to nearest first, so 65.2 asks for key 65.
    return CPoly::Int(ToolkitPort()->KeyState(RoundedIntArg(pArgs[0])));
}

CPoly SfPathName(RuntimeThread& thread, CPoly*, uint32_t) {
    // The folder text is a local that dies with the call, so its characters are copied into memory
    // that NewChars takes for the thread. The length travels with the pointer in the result.
    std::string strFolder = ProgramFolder();
    char* pChars = sysfuncs::NewChars(thread, strFolder.size());
    strFolder.copy(pChars, strFolder.size());
    return CPoly::String(pChars, uint32_t(strFolder.size()));
}

// These three are named objects with static storage because SfDirectory takes its check by
// reference as a template argument.
const CArgCheck kDirMakeCheck{"DirMake", "", kStringMask, 1, kBoolResult};
const CArgCheck kDirRemoveCheck{"DirRemove", "", kStringMask, 1, kBoolResult};
const CArgCheck kDirChangeCheck{"DirChange", "", kStringMask, 1, kBoolResult};

// The guard refuses with its report and the script exception; what passes is a host path.
template <const CArgCheck& Check, bool (*Fn)(const fs::path& host)>
CPoly SfDirectory(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return ArgErrorExit(thread, Check, pArgs, 1);
    // This must stay ahead of Fn: the folder functions below do no access check of their own and
    // work on the path this call returns, not on the script's text.
    fs::path host = CheckPathAccess(pArgs[0].Chars());
    return CPoly::Bool(Fn(host));
}

// Creates one level only: for a\b the folder a must exist already. create_directory also answers
// false, without an error, when the folder is there, so DirMake gives FALSE for an existing
// folder.
bool MakeDirectory(const fs::path& host) {
    std::error_code ec;
    return fs::create_directory(host, ec) && !ec;
}

// Only an empty folder goes, as the platform's call removes it; a file or a link stays.
bool RemoveDirectory(const fs::path& host) {
    std::error_code ec;
    // fs::remove would delete a plain file or a link as well, so the type is tested first.
    // symlink_status does not follow links, which makes a link to a folder count as a link and
    // stay. A missing path is no directory either and answers FALSE.
    if (!fs::is_directory(fs::symlink_status(host, ec))) return false;
    return fs::remove(host, ec) && !ec;
}

// The current folder is one per process, so this moves the base of relative paths for all threads.
// With the error code overload a failure gives FALSE instead of an exception.
bool ChangeDirectory(const fs::path& host) {
    std::error_code ec;
    fs::current_path(host, ec);
    return !ec;
}

// Disabled: the restricted-primitive exit reports the call and answers the default result. Each
// has a handler of its own, by which the report finds its name.
template <int nId>
CPoly SfDisabled(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // The handler passes its own address as its identity. The number has no other use than to make
    // each instantiation a different function, so a further disabled call needs a number not yet
    // taken.
    return RestrictedPrimitiveExit(thread, SfDisabled<nId>, pArgs, nArgs);
}

}  // namespace

// One static text per drive letter, so that no thread ever sees another's being written.
namespace {

// The header word lies directly before the characters, so m_text can be given out as a script
// string marked static. Four bytes of header and four of text make 8, which keeps each array
// element on an 8-byte boundary.
struct alignas(8) CDriveRoot {
    uint32_t m_nHeader;
    char m_text[4];
};
// Being constexpr, this fills the table at compile time, so the texts stand ready before any code
// runs. Entry 3 holds 'D', ':', a backslash and the closing zero.
constexpr std::array<CDriveRoot, 26> MakeDriveRoots() {
    std::array<CDriveRoot, 26> roots{};
    for (size_t i = 0; i < roots.size(); ++i)
        roots[i] = {kStringStatic, {char('A' + i), ':', '\\', '\0'}};
    return roots;
}
alignas(8) const std::array<CDriveRoot, 26> kDriveRoots = MakeDriveRoots();

}  // namespace

CPoly SfPathNameCD(RuntimeThread&, CPoly*, uint32_t) {
    char chDrive = InstallDrivePrefix()[0];
    // A capital letter picks its own entry, so 'D' gives index 3. Anything else falls back to the
    // entry for E, which keeps the index inside the 26. The length 3 given below leaves out the
    // closing zero.
    size_t nIndex = chDrive >= 'A' && chDrive <= 'Z' ? size_t(chDrive - 'A') : size_t('E' - 'A');
    return CPoly::String(kDriveRoots[nIndex].m_text, 3);
}

uint32_t RegistryPathError(const char* pszPath) {
    char text[512];
    // A null path is reported as an empty one.
    BufPrintFN(text, sizeof text, "Attempt to access registry path '%s'", pszPath ? pszPath : "");
    ScriptPort()->RunTimeError(text);
    return 5;
}

// The records are function statics because the returned span points at them and they must outlive
// the call. They are not const, since the chain pointer is set after they are built.
std::span<SysfuncRecord> HostSysfuncTable() {
    static SysfuncRecord sleepMs = SysfuncMake({.handler = SfSleepMs, .check = &kSleepCheck});
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "Sleep", .handler = SfSleep, .result = kNilResult, .help = ""}),
        SysfuncMake(
            {.name = "Milliseconds", .handler = SfTickCount, .result = kIntResult, .help = ""}),
        SysfuncMake(
            {.name = "GetTickCount", .handler = SfTickCount, .result = kIntResult, .help = ""}),
        SysfuncMake({.handler = SfSlowTime, .check = &kSlowTimeCheck}),
        SysfuncMake({.handler = SfTone, .check = &kToneCheck}),
        SysfuncMake({.handler = SfMessageBeep, .check = &kMessageBeepCheck}),
        SysfuncMake({.name = "Beep", .handler = SfBeep, .result = kBoolResult, .help = ""}),
        SysfuncMake({.handler = SfGetKeyState, .check = &kGetKeyStateCheck, .cls = CAP_DISABLED}),
        SysfuncMake(
            {.name = "PathName", .handler = SfPathName, .result = kStringResult, .help = ""}),
        SysfuncMake({.handler = SfDirectory<kDirMakeCheck, MakeDirectory>,
                     .check = &kDirMakeCheck,
                     .cls = CAP_WRITE}),
        SysfuncMake({.handler = SfDirectory<kDirRemoveCheck, RemoveDirectory>,
                     .check = &kDirRemoveCheck,
                     .cls = CAP_WRITE}),
        SysfuncMake({.handler = SfDirectory<kDirChangeCheck, ChangeDirectory>,
                     .check = &kDirChangeCheck,
                     .cls = CAP_SYSTEM}),
        SysfuncMake({.name = "Exec",
                     .handler = SfDisabled<0>,
                     .args = {kPolyString, kPolyString},
                     .result = kBoolResult,
                     .cls = CAP_DISABLED | CAP_EXEC,
                     .min = 1,
                     .help = ""}),
        SysfuncMake({.name = "Drive",
                     .handler = SfDisabled<1>,
                     .result = kIntResult,
                     .cls = CAP_DISABLED | CAP_QUERY,
                     .help = ""}),
        SysfuncMake({.name = "DriveName",
                     .handler = SfDisabled<2>,
                     .result = kStringResult,
                     .cls = CAP_DISABLED | CAP_QUERY,
                     .help = ""}),
        SysfuncMake({.name = "DriveChange",
                     .handler = SfDisabled<3>,
                     .args = {kPolyInt | kPolyString},
                     .result = kBoolResult,
                     .cls = CAP_DISABLED | CAP_SYSTEM,
                     .help = ""}),
    };
    // Hangs the form with milliseconds behind the plain one. The link goes by position, so Sleep
    // has to stay the first row.
    table[0].m_pNext = &sleepMs;
    return table;
}
