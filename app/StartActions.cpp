/*
 * Runs the script texts and imports that the settings hold for fixed points of the start and exit,
 * and keeps the update level. Each list is split into entries that go one by one to a replaceable
 * hook, g_fnRun or g_fnImport. ReadUpdateLevel has to come before RunAfterUpdateActions, which
 * otherwise compares the stored level with 0. The bookkeeping values are written after their lists
 * have run, so a run cut short is repeated at the next start.
 */
#include "app/StartActions.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"

namespace {

constexpr char kSettings[] = "Settings";
constexpr char kHistory[] = "History";

int32_t g_nUpdateLevel = 0;

void ExecActionText(std::string_view strText) {
    CPoly result;
    // An entry is a view into the middle of a list and has no terminator of its own, so its length
    // is passed along.
    ExecString(strText.data(), uint32_t(strText.size()), result);
}

void ImportIntoStore(std::string_view strName) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return;
    // The store reports a file it cannot read; the list goes on.
    pStore->ImportSourceFile(platform::HostPath(strName), false, false, false);
}

std::optional<uint64_t> RunningProgramBirthTime() {
    // The running program's own file, not a name looked up on the search path.
    std::filesystem::path file = platform::ProgramFile();
    if (file.empty()) return std::nullopt;
    return platform::FileBirthTime(file.string());
}

// The hooks are called without a test for empty: each starts with a default here, and the setters
// put that default back when given null.
ActionTextRunner g_fnRun = ExecActionText;
SourceImporter g_fnImport = ImportIntoStore;
ProgramBirthTime g_fnBirthTime = RunningProgramBirthTime;

}  // namespace

// "A,,B;" gives "A", "" and "B": after the last separator nStart equals the size and the loop
// ends. The entries point into strList, so its text must outlive the result.
std::vector<std::string_view> SplitActionList(std::string_view strList) {
    std::vector<std::string_view> entries;
    size_t nStart = 0;
    while (nStart < strList.size()) {
        size_t nEnd = strList.find_first_of(",;", nStart);
        if (nEnd == std::string_view::npos) {
            entries.push_back(strList.substr(nStart));
            break;
        }
        entries.push_back(strList.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return entries;
}

void RunActionList(std::string_view strList) {
    for (std::string_view strEntry : SplitActionList(strList)) g_fnRun(strEntry);
}

void RunInitActions() {
    std::string strList = RegGetProductString(kSettings, kInitActionsKey);
    // Only a list without any text gets the default; a lone "," is one empty entry and replaces
    // it.
    if (!strList.empty())
        RunActionList(strList);
    else
        g_fnRun(kDefaultInitAction);
}

void RunExitActions() {
    std::string strList = RegGetProductString(kSettings, kExitActionsKey);
    if (!strList.empty())
        RunActionList(strList);
    else
        g_fnRun(kDefaultExitAction);
}

void RunAfterUpdateActions() {
    int32_t nLast = UpdateLevelOf(RegGetProductString(kSettings, kLastUpdateLevelKey, "0"));
    // Any difference counts, so going back to a lower level runs the list too.
    if (nLast == g_nUpdateLevel) return;
    DebugLogF("AfterUpdateActions %d -> %d\n", nLast, g_nUpdateLevel);
    RunActionList(RegGetProductString(kSettings, kAfterUpdateActionsKey));
    RegPutProductString(kSettings, kLastUpdateLevelKey, std::to_string(g_nUpdateLevel));
}

void RunFirstStartActions() {
    std::optional<uint64_t> nBirth = g_fnBirthTime();
    if (!nBirth) return;
    uint8_t stored[8] = {};
    bool bKnown = RegGetProductBinary(kHistory, kLastStartExeKey, stored);
    uint8_t now[8];
    // The bytes are stored in the machine's own order, which is enough because they are only
    // compared for equality.
    std::memcpy(now, &*nBirth, sizeof(now));
    if (!bKnown || std::memcmp(stored, now, sizeof(now)) != 0)
        RunActionList(RegGetProductString(kSettings, kFirstStartActionsKey));
    RegPutProductBinary(kHistory, kLastStartExeKey, now);
}

void RunPostInitActions() { RunActionList(RegGetProductString(kSettings, kPostInitActionsKey)); }

void ImportPendingSources() {
    std::string strList = RegGetString(kSettings, kToBeImportedKey);
    if (strList.empty()) return;
    for (std::string_view strName : SplitActionList(strList)) g_fnImport(strName);
    // Emptied after the loop, since an exception from an import then leaves the whole list for the
    // next start.
    RegPutString(kSettings, kToBeImportedKey, "");
}

int32_t UpdateLevelOf(std::string_view strText) {
    size_t i = strText.find_first_not_of(" \t");
    if (i == std::string_view::npos) return 0;
    bool bNegative = false;
    if (strText[i] == '+' || strText[i] == '-') bNegative = strText[i++] == '-';
    // Wider than the result, so one more digit on a clamped value cannot overflow: 2147483647
    // followed by 9 becomes 21474836479 and is clamped again. A negative value may reach
    // 2147483648, which negates to exactly INT32_MIN.
    int64_t nValue = 0;
    for (; i < strText.size() && strText[i] >= '0' && strText[i] <= '9'; ++i) {
        nValue = nValue * 10 + (strText[i] - '0');
        // As the C library's conversion clamps: the level never wraps round.
        if (nValue > INT32_MAX) nValue = int64_t(INT32_MAX) + (bNegative ? 1 : 0);
    }
    return int32_t(bNegative ? -nValue : nValue);
}

int32_t ReadUpdateLevel() {
    // Reset first, so a file that has gone missing does not leave the level of an earlier read.
    // The binary mode may leave a carriage return at the end of the line; UpdateLevelOf stops at
    // it.
    g_nUpdateLevel = 0;
    std::ifstream in(platform::HostPath(kUpdateLevelFile), std::ios::binary);
    std::string strLine;
    if (in && std::getline(in, strLine)) g_nUpdateLevel = UpdateLevelOf(strLine);
    return g_nUpdateLevel;
}

int32_t UpdateLevel() { return g_nUpdateLevel; }

ActionTextRunner SetActionTextRunner(ActionTextRunner fn) {
    // The previous hook is handed back so that the caller can restore it later.
    return std::exchange(g_fnRun, fn ? std::move(fn) : ActionTextRunner(ExecActionText));
}

SourceImporter SetSourceImporter(SourceImporter fn) {
    return std::exchange(g_fnImport, fn ? std::move(fn) : SourceImporter(ImportIntoStore));
}

ProgramBirthTime SetProgramBirthTime(ProgramBirthTime fn) {
    return std::exchange(g_fnBirthTime,
                         fn ? std::move(fn) : ProgramBirthTime(RunningProgramBirthTime));
}
