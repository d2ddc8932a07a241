/*
 * Frames the program's run. SysLibInit picks the tick source and registers SelfUpdate as an exit
 * step; StartupChecks records the program's path, settles the base folder and installs the fault
 * handlers. At exit SelfUpdate looks beside the recorded path for a signed replacement, puts it in
 * place, starts it and takes the handlers down again. A refused update leaves through Refuse,
 * which logs the reason and hands the result code back.
 */
#include "base/program/StartupChecks.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "platform/threads/Clock.h"
#include "platform/files/FolderList.h"
#include "platform/process/LastError.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/crypto/Signature.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

std::atomic<uint32_t> WindowsVersion{0};
std::atomic<uint32_t> ProcessorType{0};
std::atomic<uint32_t> ProcessorTypeFill{0};
std::atomic<uint32_t> BoundsCheckerFlag{0};
std::array<uint8_t, 256> LocaleCharClass{};

namespace {

constexpr char kBuiltInUpdateKey[] =
#include "base/UpdateKey.inc"
    ;

// A signature is a few hundred bytes; anything far larger is not one.
constexpr uintmax_t kMaxSignatureSize = 16384;

std::mutex g_programMutex;
fs::path g_programFile;  // guarded by g_programMutex

// Leaves strData untouched on failure. An empty file sets the fail bit of the string stream, not
// of the input, so it still counts as read and gives an empty text.
bool ReadWholeFile(const fs::path& path, std::string& strData) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream data;
    data << in.rdbuf();
    if (in.bad()) return false;
    strData = std::move(data).str();
    return true;
}

// The bytes in a new file of the folder under a name nobody held, written through to the disk;
// an empty path and the reason when that fails (nothing is left behind then).
fs::path WriteNewFile(const fs::path& folder, const std::string& strPrefix,
                      const std::string& strData, std::string& strError) {
    uint32_t nError = 0;
    fs::path path = platform::CreateUniqueFile(folder, strPrefix, "", &nError);
    if (path.empty()) {
        strError = platform::SystemErrorText(nError);
        return {};
    }
    try {
        platform::File file(path.string(), platform::File::modeWrite);
        file.Write(strData.data(), strData.size());
        file.Flush();
        file.Close();
        return path;
    } catch (const platform::FileException& e) {
        strError = platform::SystemErrorText(e.OsError());
    }
    // Reached only after a failed write. The removal has its own error code and its outcome is
    // dropped, so strError keeps the reason for the write failure.
    std::error_code ec;
    fs::remove(path, ec);
    return {};
}

// Directories\PathName when it names an existing folder; TESSARAND_HOME wins over it.
void FixBaseFolder() {
    const char* pszHome = getenv("TESSARAND_HOME");
    if (pszHome && *pszHome) return;
    std::string strSetting = SettingsRead("Directories", "PathName", "");
    // The text written back ends with '/'; the folder itself does not.
    fs::path folder = fs::path(platform::AnsiToUtf8(strSetting)).lexically_normal();
    // After normalizing, "/opt/app/" has an empty last part, and its parent path is "/opt/app".
    // The root is left out of this step.
    if (!folder.has_filename() && folder != folder.root_path()) folder = folder.parent_path();
    std::error_code ec;
    if (folder.is_absolute() && fs::is_directory(folder, ec)) {
        platform::SetBaseFolder(folder);
        return;
    }
    // An empty, relative or missing folder ends up here: the override is cleared, and whatever
    // BaseFolder() then reports is written over the setting.
    platform::SetBaseFolder({});
    std::string strDefault = platform::Utf8ToAnsi(platform::BaseFolder().string());
    if (!strDefault.ends_with('/')) strDefault += '/';
    RegPutProductString("Directories", "PathName", strDefault);
}

// Failure is told only through strReason, which stays as it was on success; the caller must pass
// it in empty and test it before using the key.
std::string UpdateKey(std::string& strReason) {
    std::string strKeyFile = SettingsRead("Settings", "UpdateKeyFile", "");
    if (strKeyFile.empty()) return kBuiltInUpdateKey;
    std::string strKey;
    if (!ReadWholeFile(platform::HostPath(strKeyFile), strKey))
        strReason = "the key file '" + strKeyFile + "' cannot be read";
    return strKey;
}

EUpdate Refuse(EUpdate eResult, const std::string& strReason) {
    DebugLogF("Update: %s\n", strReason.c_str());
    return eResult;
}

}  // namespace

fs::path ProgramFilePath() {
    {
        std::lock_guard lock(g_programMutex);
        // Empty until StartupChecks has stored the path; before that the platform is asked on each
        // call.
        if (!g_programFile.empty()) return g_programFile;
    }
    return platform::ProgramFile();
}

void SysLibInit() {
    WindowsVersion.store(kWindowsVersionWord);
    BoundsCheckerFlag.store(0);
    ResetFPU();
    uint32_t nType = kProcessorPentium;
    if (platform::TimeStampCounterWorks()) {
        // The source is chosen before the first TickNow(), whose result is not needed here.
        SetTickSource(ETickSource::TimeStampCounter);
        TickNow();
    } else {
        nType = kProcessor486;
        SetTickSource(ETickSource::TickCount);
    }
    ProcessorType.store(nType);
    ProcessorTypeFill.store(nType);
    // At exit this runs after the steps in the higher slots, such as the symbol dictionary's, have
    // finished, so a newly started program does not overlap with them.
    RegisterExitStep(EExitStep::SelfUpdate, SelfUpdate);
}

void StartupChecks() {
    KeepLogStartDay();
    {
        std::lock_guard lock(g_programMutex);
        // Recorded at the start, so that the exit step works on the path the program had then.
        g_programFile = platform::ProgramFile();
    }
    FixBaseFolder();
    OpenErrorLogBySettings();
    std::string strMode = SettingsRead("Settings", "ErrorMode", "1");
    // Only the first character counts: "2" gives 2 and "15" gives 1. An empty value gives 0 - 48,
    // stored as 4294967248.
    ErrorMode.store(uint32_t(int(strMode.empty() ? '\0' : strMode[0]) - '0'));
    InstallExceptionFilter();
    InstallTerminateHook();
    // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
    for (int ch = 0; ch < 256; ++ch)
        LocaleCharClass[size_t(ch)] = platform::AnsiCharClass(uint8_t(ch));
}

// For a program "app" the candidate is "app_" and its signature "app_.sig", both in the same
// folder. Up to the rename, a refusal leaves the program as it was and keeps the candidate for a
// later try.
EUpdate UpdateProgramFile(const fs::path& program) {
    fs::path candidate = program;
    candidate += "_";
    fs::path signatureFile = candidate;
    signatureFile += ".sig";
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) return EUpdate::None;
    std::string strProgram = platform::Utf8ToAnsi(program.string());
    if (!platform::IsWritableFolder(program.parent_path()))
        return Refuse(EUpdate::FolderNotWritable,
                      "the folder of " + strProgram + " is not writable");
    uintmax_t nSignatureSize = fs::file_size(signatureFile, ec);
    if (ec) return Refuse(EUpdate::NoSignature, "no signature " + strProgram + "_.sig");
    std::string strSignature, strData, strReason;
    // The size is tested first, so an oversized file is turned down without being read into
    // memory.
    if (nSignatureSize > kMaxSignatureSize || !ReadWholeFile(signatureFile, strSignature))
        return Refuse(EUpdate::BadSignature, "the signature cannot be read");
    if (!ReadWholeFile(candidate, strData))
        return Refuse(EUpdate::BadSignature, "the new program cannot be read");
    std::string strKey = UpdateKey(strReason);
    if (!strReason.empty()) return Refuse(EUpdate::BadSignature, strReason);
    if (!platform::VerifyRsaSha256(strData, strSignature, strKey, &strReason))
        return Refuse(EUpdate::BadSignature, strProgram + "_: " + strReason);

    // The bytes that were checked become the program, through a new file of our own: the
    // candidate could be changed (or have other names) after its check.
    fs::perms mode = fs::status(program, ec).permissions();
    if (ec) return Refuse(EUpdate::ReplaceFailed, strProgram + ": " + ec.message());
    std::string strWriteError;
    fs::path fresh = WriteNewFile(program.parent_path(), program.filename().string() + ".new-",
                                  strData, strWriteError);
    if (fresh.empty()) return Refuse(EUpdate::ReplaceFailed, strProgram + ": " + strWriteError);
    // The mode is set before the rename, so the program's name never refers to a file that still
    // has the permissions it was created with.
    fs::permissions(fresh, mode, fs::perm_options::replace, ec);
    // The fresh file lies in the program's own folder, so the rename stays within one directory;
    // if it fails, the old program is still there.
    if (!ec) fs::rename(fresh, program, ec);
    if (ec) {
        // A separate error code, because ec still holds the reason reported below.
        std::error_code ignored;
        fs::remove(fresh, ignored);
        return Refuse(EUpdate::ReplaceFailed, strProgram + ": " + ec.message());
    }
    // Removed before the start, so that the new program does not find the same update waiting at
    // its own exit. A failed removal does not change the result.
    fs::remove(candidate, ec);
    fs::remove(signatureFile, ec);
    // By now the file is already replaced, so StartFailed means that the new program is in place
    // but not running.
    uint32_t nError = platform::StartProgramFile(program, {}, platform::BaseFolder());
    if (nError) {
        return Refuse(EUpdate::StartFailed,
                      strProgram + " does not start: " + platform::SystemErrorText(nError));
    }
    return EUpdate::Replaced;
}

// Logs 1 only for Replaced; a refusal and StartFailed both log 0, and None logs nothing. The
// terminate hook and exception filter stay installed during the update and are removed before the
// error log closes.
void SelfUpdate() {
    fs::path program = ProgramFilePath();
    if (!program.empty()) {
        EUpdate eResult = UpdateProgramFile(program);
        if (eResult != EUpdate::None)
            DebugLogF("Update::%d\n", eResult == EUpdate::Replaced ? 1 : 0);
    }
    RemoveTerminateHook();
    RemoveExceptionFilter();
    CloseProgramLog(EProgramLog::Error);
}

void SysExitStub() {}
