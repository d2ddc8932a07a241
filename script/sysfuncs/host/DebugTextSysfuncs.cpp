// A text and its line end go to the trace log under one lock, so that script threads logging at
// once never split them. The profile-string and environment functions only report the attempt:
// scripts may come from peers and must not reach the user's files or the process environment.
#include "script/sysfuncs/host/DebugTextSysfuncs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/errors/LogFile.h"
#include "base/shell/Programs.h"
#include "base/sync/SpinLock.h"
#include "platform/files/ResourcePack.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;

namespace {

constexpr const char* kLockSource = "Syscall";
// A resource string is read into 255 characters with its NUL.
constexpr size_t kResourceStringMax = 254;

// Keeps a text and its line end together in the trace log and serialises the log's copy.
SpinMutex g_debugLogLock;

class CDebugLogGuard {
public:
    explicit CDebugLogGuard(uint32_t nLine) { LockMutex(g_debugLogLock, kLockSource, nLine); }
    ~CDebugLogGuard() { UnlockMutex(g_debugLogLock); }
    CDebugLogGuard(const CDebugLogGuard&) = delete;
    CDebugLogGuard& operator=(const CDebugLogGuard&) = delete;
};

// The text of x: a STRING itself, any other value its printable text.
std::string TextOfValue(const CPoly& x) {
    CStringSpan span = x.AsStringSpan();
    return std::string(span.m_pChars, span.m_nLength);
}

CPoly NewString(RuntimeThread& thread, std::string_view text) {
    if (text.empty()) return EmptyStringValue();
    char* p = NewChars(thread, text.size());
    std::memcpy(p, text.data(), text.size());
    return CPoly::String(p, uint32_t(text.size()));
}

CPoly SfClipboardPut(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strText = TextOfValue(pArgs[0]);
    return CPoly::Bool(CopyToClipboard(strText.c_str(), strText.size()) ? 1 : 0);
}

// The debugger of this host is the process's standard error: one line per call, in one write so
// that threads do not mix their lines.
CPoly SfOutputDebugString(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::string strLine = TextOfValue(pArgs[0]);
    if (strLine.empty() || strLine.back() != '\n') strLine += '\n';
    std::fwrite(strLine.data(), 1, strLine.size(), stderr);
    std::fflush(stderr);
    return CPoly::Nil();
}

CPoly SfDebugLog(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    bool bNewLine = true;
    if (nArgs > 1 && !pArgs[1].IsNil()) {
        CPoly flag = pArgs[1];
        if (flag.Tag() == kPolyBool)
            bNewLine = flag.Word() != 0;
        else {
            flag.TypeError(kPolyBool);
            bNewLine = false;
        }
    }
    std::shared_ptr<CLogFile> pLog = ErrorLogFile();
    if (!pLog) return CPoly::Nil();
    std::string strText = TextOfValue(pArgs[0]);
    if (!bNewLine) {
        pLog->Write(strText.c_str());
        return CPoly::Nil();
    }
    CDebugLogGuard guard(__LINE__);
    pLog->Write(strText.c_str());
    pLog->Write("\n");
    return CPoly::Nil();
}

CPoly SfDebugCopyFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].Tag() != kPolyString) {
        SysfuncArgTypeError(SfDebugCopyFile, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    // A refused path raises the script exception here, before the lock is taken.
    std::filesystem::path target = CheckWriteAccess(std::string(TextOf(pArgs[0])).c_str());
    CDebugLogGuard guard(__LINE__);
    std::shared_ptr<CLogFile> pLog = ErrorLogFile();
    return CPoly::Bool(pLog && pLog->CopyFile(target) ? 1 : 0);
}

CPoly SfLoadString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly id = pArgs[0];
    int32_t nId = id.GetInt();
    std::optional<std::string> text =
        nId < 0 ? std::nullopt : platform::ResourceString(uint32_t(nId));
    if (!text) return EmptyStringValue();
    std::string_view kept(*text);
    return NewString(thread, kept.substr(0, kResourceStringMax));
}

// ---- disabled: they report the attempt and touch nothing ----

CPoly SfClipboardGet(RuntimeThread&, CPoly*, uint32_t) {
    SysfuncRestrictedCall(SfClipboardGet);
    return EmptyStringValue();
}

template <int nId>
CPoly SfProfileRead(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SysfuncRestrictedCallArgs(SfProfileRead<nId>, pArgs[0]);
    return EmptyStringValue();
}

template <int nId>
CPoly SfRefusedWrite(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SysfuncRestrictedCallArgs(SfRefusedWrite<nId>, pArgs[0]);
    return CPoly::Bool(0);
}

constexpr uint32_t S = kPolyString;
constexpr uint32_t kAny = kPolyMaskAny;
constexpr auto& Row = SysfuncRangeRecord;

}  // namespace

SpinMutex& DebugLogLock() { return g_debugLogLock; }

std::span<SysfuncRecord> DebugTextSysfuncTable() {
    static SysfuncRecord table[] = {
        Row("DebugLog", SfDebugLog, 1, {kAny, kPolyBool}, kPolyNil, CAP_WRITE,
            "(x, [bNewLine]) write AsString(<x>) into errorlog file\nsee OutputDebugString(), "
            "DebugCopyFile()"),
        Row("DebugCopyFile", SfDebugCopyFile, 1, {S}, kPolyBool, CAP_READ | CAP_WRITE,
            "(sNewFile) is errorlog file copied to <sNewFile>\nsee DebugLog(), CopyFile()"),
        Row("OutputDebugString", SfOutputDebugString, 1, {kAny}, kPolyNil, 0,
            "(x) debug output of AsString(<x>)\nsee DebugLog(), WIN SDK"),
        Row("ClipboardPut", SfClipboardPut, 1, {kAny}, kPolyBool, CAP_SYSTEM,
            "(x) copies AsString(<x>) to Clipboard\nsee ClipboardGet()"),
        Row("ClipboardGet", SfClipboardGet, 0, {}, kPolyString, CAP_DISABLED | CAP_QUERY,
            "() string from Clipboard\nsee ClipboardPut()"),
        Row("GetProfileString", SfProfileRead<0>, 3, {S, S, S}, kPolyString,
            CAP_DISABLED | CAP_QUERY,
            "(sAppName, sKeyName, sDefault) string from WIN.INI\n<sAppName> and <sKeyName> may be "
            "empty\nsee WriteProfileString(), GetPrivateProfileString()"),
        Row("WriteProfileString", SfRefusedWrite<0>, 3, {S, S, kAny}, kPolyBool,
            CAP_DISABLED | CAP_SYSTEM,
            "(sAppName, sKeyName, x) is AsString(<x>) written to WIN.INI\n<sKeyName> and <x> may "
            "be empty to delete\nsee GetProfileString(), WritePrivateProfileString()"),
        Row("GetPrivateProfileString", SfProfileRead<1>, 4, {S, S, S, S}, kPolyString,
            CAP_DISABLED | CAP_QUERY,
            "(sAppName, sKeyName, sDefault) string from <sINIFileName>\n<sAppName> and <sKeyName> "
            "may be empty\nsee WriteProfileString(), GetPrivateProfileString()"),
        Row("WritePrivateProfileString", SfRefusedWrite<1>, 4, {S, S, kAny, S}, kPolyBool,
            CAP_DISABLED | CAP_SYSTEM,
            "(sAppName, sKeyName, x) is AsString(<x>) written to <sINIFileName>\n<sKeyName> and "
            "<x> may be empty to delete\nsee GetProfileString(), WritePrivateProfileString()"),
        Row("putenv", SfRefusedWrite<2>, 1, {S}, kPolyBool, CAP_DISABLED | CAP_SYSTEM,
            "(sVarAndAssign) TRUE, if environment variable is created, modified or removed\nsee "
            "getenv()"),
        Row("LoadString", SfLoadString, 1, {kPolyInt}, kPolyString, CAP_QUERY,
            "(nID) string resource <nID> from the executable file\nsee Language(), SetLanguage(), "
            "StringSet command, StringSet pragma"),
    };
    return table;
}
