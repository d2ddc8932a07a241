// Functions of the actor table that serve the program as a whole: the master tick's intervals,
// the log window's flushing, the installation drive's root, the contact handed to the separate
// voice program, and the text of ACTOR values.
#include "actors/world/sysfuncs/ActorProgramSysfuncs.h"

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/errors/CrashReport.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/shell/Programs.h"
#include "base/text/Format.h"
#include "platform/desktop/Launcher.h"
#include "platform/desktop/MessageEndpoint.h"
#include "platform/desktop/VoiceProbe.h"
#include "platform/files/Path.h"
#include "platform/net/HostLookup.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "scene/Scene.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

namespace fs = std::filesystem;

// ---- the master tick ----

constexpr std::array<uint32_t, kTickModes> kDefaultIntervals{40, 40, 200, 500};
// Applied to what a script passes to SfMasterTimer; SetMasterTickInterval stores smaller values
// unchanged.
constexpr uint32_t kMinInterval = 10;

// Atomic, because a script thread may store an interval while the main thread reads it. An atomic
// cannot be copied, so the defaults are passed one by one instead of as a whole array.
std::array<std::atomic<uint32_t>, kTickModes> g_intervals{
    kDefaultIntervals[0], kDefaultIntervals[1], kDefaultIntervals[2], kDefaultIntervals[3]};

// The interval must already be stored when this runs, and it must run on the main thread, which
// owns the timer.
void RestartMainTick() {
    SetMainTick(0);
    SetMainTick(1);
}

// Reads the old interval, then stores the new one if one is given; each call with a mode in range
// returns the old value. With the defaults in place, mode 1 and 5 ms returns 40 and stores 10.
CPoly SfMasterTimer(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nMode = ArgInt(pArgs[0]);
    if (nMode < 0 || nMode >= kTickModes) return CPoly::Int(0);
    const uint32_t nOld = MasterTickInterval(nMode);
    int32_t nMs = ArgInt(pArgs[1]);
    // 0 means "only ask", so a script cannot set an interval of 0.
    if (nMs == 0) return CPoly::Int(int32_t(nOld));
    // Negative numbers are raised too: -5 becomes 10. Without this the cast to uint32_t below
    // would turn them into huge intervals.
    if (nMs < int32_t(kMinInterval)) nMs = kMinInterval;
    // The other modes are only stored here. The running tick uses the current one, so it needs no
    // restart.
    if (nMode != kTickCurrent) {
        SetMasterTickInterval(nMode, uint32_t(nMs));
        return CPoly::Int(int32_t(nOld));
    }
    // The tick reads its interval when it starts, so it starts anew with the new one. Its
    // timer belongs to the main thread: another thread hands the restart over.
    SetMasterTickInterval(kTickCurrent, uint32_t(nMs));
    // A posted restart runs later, but the value is stored before it is posted. If two calls come
    // close together, the later restart still finds the last interval stored.
    if (platform::IsMainThread())
        RestartMainTick();
    else
        platform::MainQueue().Post(RestartMainTick);
    return CPoly::Int(int32_t(nOld));
}

// ---- the log window ----

CPoly SfLogFlush(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // With no argument the value stays TRUE, so a bare LogFlush() turns flushing on; it is not a
    // query.
    bool bFlush = true;
    if (pArgs[0].Tag() == kPolyBool) {
        bFlush = pArgs[0].Word() != 0;
    } else if (!pArgs[0].IsNil()) {
        // If the report returns, the call goes on as if FALSE had been passed.
        SysfuncArgTypeError(SfLogFlush, pArgs, nArgs);
        bFlush = false;
    }
    std::shared_ptr<IShellPort> pShell = ShellPort();
    // Without a log window the setting is dropped, not kept for a window opened later.
    if (!pShell->LogViewWindow()) return {};
    pShell->LogViewSetFlush(bFlush);
    // The setting concerns later entries; this call writes out what the log already holds.
    if (bFlush) pShell->LogViewFlush();
    return {};
}

// ---- the voice contact ----

constexpr uint32_t kNoAddress = 0xFFFFFFFFu;
// The command text's limit.
constexpr size_t kVoiceTextMax = 32000;

// Guards the two values below. VoiceContact copies both out under it and lets go before it talks
// to any listener, as that can take long.
std::mutex g_voiceMutex;
fs::path g_voiceFolder;
std::chrono::milliseconds g_voiceWait = platform::kEndpointLimit;

// Four decimal parts of 0 to 255 separated by "."; the address in network order.
std::optional<uint32_t> ParseDotted(std::string_view text) {
    uint32_t nAddress = 0;
    for (int nPart = 0; nPart < 4; ++nPart) {
        // Parts two to four need a dot in front. A leading dot fails as well, because part one
        // then finds no digit.
        if (nPart && (text.empty() || text.front() != '.')) return std::nullopt;
        if (nPart) text.remove_prefix(1);
        size_t nDigits = 0;
        uint32_t nValue = 0;
        // Reads up to four digits, so nValue stays at 9999 or less and cannot overflow, while a
        // fourth digit is still seen and refused below. Leading zeros are plain decimal: "010" is
        // 10, "0010" is refused.
        while (nDigits < text.size() && nDigits < 4 && text[nDigits] >= '0' && text[nDigits] <= '9')
            nValue = nValue * 10 + uint32_t(text[nDigits++] - '0');
        if (nDigits == 0 || nDigits > 3 || nValue > 255) return std::nullopt;
        text.remove_prefix(nDigits);
        nAddress |= nValue << (8 * nPart);
    }
    // Anything left over, as in "1.2.3.4.5", makes the text no address; PartnerAddress then looks
    // it up as a host name.
    if (!text.empty()) return std::nullopt;
    return nAddress;
}

std::string DottedText(uint32_t nAddress) {
    char text[16];
    BufPrintFL(text, sizeof text, "%u.%u.%u.%u", nAddress & 0xFF, (nAddress >> 8) & 0xFF,
               (nAddress >> 16) & 0xFF, nAddress >> 24);
    return text;
}

// The partner's address in network order: an INT (REAL rounded) as it is, a dotted STRING, or
// the first address of a host name; kNoAddress for a name that does not resolve.
uint32_t PartnerAddress(const CPoly& ia) {
    // The cast keeps the bits, so a negative INT is a normal address: one whose last part is 128
    // or more has the top bit set. -1 equals kNoAddress.
    if (IsNumber(ia)) return uint32_t(ArgInt(ia));
    const std::string strName(ia.Chars(), ia.Length());
    if (std::optional<uint32_t> dotted = ParseDotted(strName)) return *dotted;
    platform::CHostAnswer answer = platform::HostByName(strName);
    if (answer.nError || answer.entry.addresses.empty()) return kNoAddress;
    return answer.entry.addresses.front();
}

// Offers the text to each listener of the voice folder that identifies itself as the voice
// program: the answer of the first one, 0 when none takes it.
int64_t HandToRunningProgram(const std::string& strText, std::chrono::milliseconds wait) {
    const fs::path folder = platform::VoiceEndpointFolder();
    std::error_code ec;
    // No folder means no listener: the 0 makes the caller start the program itself.
    if (folder.empty() || !fs::is_directory(folder, ec)) return 0;
    std::vector<fs::path> sockets;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_socket(ec)) sockets.push_back(entry.path());
    // Listeners are asked one after another, each with its own wait, so silent ones add up to a
    // longer call.
    for (const fs::path& socket : sockets) {
        std::optional<platform::EndpointAnswer> probe =
            platform::CallEndpoint(socket, {platform::kVoiceProbeMessage, 0, {}}, wait);
        // The probe carries no text. The partner's address and the user name go only to a listener
        // that answered with the identifying value.
        if (!probe || probe->nResult != platform::kVoiceIdentifyingValue) continue;
        std::optional<platform::EndpointAnswer> answer =
            platform::CallEndpoint(socket, {platform::kVoiceContactMessage, 0, strText}, wait);
        // The first listener identified ends the search, even if it does not answer the second
        // message.
        return answer ? answer->nResult : 0;
    }
    return 0;
}

// Suspends our sound, offers the contact to a running voice program and, if none takes it, starts
// the installed one. On success the sound is not resumed, since the other program needs the
// device; a refused start resumes it.
CPoly SfVoiceContact(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    try {
        std::shared_ptr<ISoundPort> pSound = SoundPort();
        // The voice program needs the sound device.
        pSound->SoundFXSuspend();
        const uint32_t nAddress = [&] {
            const CPoly& ia = pArgs[0];
            if (IsNumber(ia) || ia.Tag() == kPolyString) return PartnerAddress(ia);
            SysfuncArgTypeError(SfVoiceContact, pArgs, nArgs);
            return kNoAddress;
        }();
        const std::string strAddress = DottedText(nAddress);
        const std::string strUser = pArgs[1].AsText();
        // The address holds no space, so the first space ends it even when the user name has
        // spaces.
        std::string strText = strAddress + " " + strUser;
        // Cuts bytes from the end, so the address in front survives. The arguments of a newly
        // started program use strUser uncut.
        if (strText.size() > kVoiceTextMax) strText.resize(kVoiceTextMax);

        fs::path folder;
        std::chrono::milliseconds wait;
        {
            std::lock_guard lock(g_voiceMutex);
            folder = g_voiceFolder;
            wait = g_voiceWait;
        }
        if (HandToRunningProgram(strText, wait)) return CPoly::Bool(1);

        // Never from the user-writable base folder: only the program installed beside ours.
        if (folder.empty()) folder = platform::ProgramFile().parent_path();
        const fs::path program = folder / platform::kVoiceProgramName;
        const uint32_t nError = platform::StartProgramFile(program, {strAddress, strUser}, folder);
        if (nError == 0) {
            pSound->SoundFXExit();
            return CPoly::Bool(1);
        }
        ShellExecRefused(program.string().c_str(), nError, false);
        pSound->SoundFXResume();
        return CPoly::Bool(0);
    } catch (...) {
        // Stops every exception here, so none reaches the script runtime; the script gets FALSE.
        ReportCurrentException();
        return CPoly::Bool(0);
    }
}

}  // namespace

uint32_t MasterTickInterval(int nMode) {
    if (nMode < 0 || nMode >= kTickModes) return 0;
    // Relaxed order is enough, since no other data is published along with the number.
    return g_intervals[size_t(nMode)].load(std::memory_order_relaxed);
}

void SetMasterTickInterval(int nMode, uint32_t nMs) {
    if (nMode < 0 || nMode >= kTickModes) return;
    g_intervals[size_t(nMode)].store(nMs, std::memory_order_relaxed);
}

// The swap hands the old folder back, so a test can restore it. A VoiceContact call that has
// already made its copy keeps using the old one.
fs::path SetVoiceProgramFolder(fs::path folder) {
    std::lock_guard lock(g_voiceMutex);
    std::swap(g_voiceFolder, folder);
    return folder;
}

std::chrono::milliseconds SetVoiceAnswerWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(g_voiceMutex);
    std::swap(g_voiceWait, wait);
    return wait;
}

int DescribeActorPtr(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    if (value.PtrValue() == 0) {
        BufPrintFN(pszBuf, nSize, "Actor");
        return 1;
    }
    // Held while it is read, so it cannot go in between; a stale number is never read.
    std::shared_ptr<CActor> pActor =
        platform::HandleTable().Get<CActor>(value.PtrValue(), kAtomActor);
    // A handle can still lead to an object that no longer counts as a valid actor, so both checks
    // come before any member is read.
    if (!pActor || !IsValidActorPtr(pActor.get())) {
        BufPrintFN(pszBuf, nSize, "Actor (invalid)");
        return 1;
    }
    // An actor without a description gets an empty outfit, and the text then ends in ", )".
    const char* pszOutfit = pActor->m_pDesc ? pActor->m_pDesc->m_szOutfit : "";
    BufPrintFN(pszBuf, nSize, "Actor '%s' (%s, %s)", pActor->GetQualifiedName().c_str(),
               GetTemplateName(pActor->Template()).c_str(), pszOutfit);
    return 1;
}

std::span<SysfuncRecord> ActorProgramRows() {
    // Static, because the returned span points into it; a local array would be gone on return.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "MasterTimer",
                     .handler = SfMasterTimer,
                     .args = {kArgNumberOrNil, kArgNumberOrNil},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "([nMode], [nMilliseconds]) the old interval of the master tick of "
                             "mode <nMode>\n(0 current, 1 fast, 2 medium, 3 slow); sets the new "
                             "one when given (at least 10)\nsee LogFlush()"}),
        SysfuncMake({.name = "LogFlush",
                     .handler = SfLogFlush,
                     .args = {kPolyBool | kPolyMaskNil},
                     .result = 0,
                     .min = 0,
                     .help = "([bFlush]) sets whether the log window flushes its log file after "
                             "every entry;\nTRUE also flushes it now\nsee MasterTimer()"}),
        SysfuncMake({.name = "PathNameCD",
                     .handler = SfPathNameCD,
                     .result = SYSFUNC_PRIMITIVE | kPolyString,
                     .help = "() the root of the data path on the installation medium\n"
                             "see PathName()"}),
        SysfuncMake({.name = "VoiceContact",
                     .handler = SfVoiceContact,
                     .args = {kPolyNumber | kPolyString, kPolySymbolString},
                     .result = kPolyBool,
                     .help = "(IA, User) hands the partner's address and name to the voice "
                             "program,\nstarting it when it does not run\n"
                             "see ActorInternetAddress()"}),
    };
    return rows;
}
