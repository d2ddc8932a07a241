/*
 * Plays CD tracks and MIDI files for scripts and gives them the media layer's error texts, command
 * answers and device names. Each of the two play functions keeps one device number, which is 0
 * while nothing is open. A play call opens the device or stops and reuses the open one, then
 * starts it with the main thread's queue as receiver of the completion notice. SyscallMciNotify
 * closes the finished device, and so do a play call without arguments, a failed start and the
 * shut-down. The number is changed under the device's lock but read without it by the functions
 * that ask whether something plays.
 */
#include "script/sysfuncs/host/MediaSysfuncs.h"

#include <atomic>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/sync/SpinLock.h"
#include "base/ports/SoundPort.h"
#include "platform/media/MediaCommand.h"
#include "platform/media/MediaDevices.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

namespace fs = std::filesystem;

namespace {

// What scripts get of a device's texts: the platform's buffers held 255 characters.
constexpr size_t kTextMax = 255;

// The devices' numbers, 0 while closed; written only under their locks.
std::atomic<uint32_t> g_nCdDevice{0};
std::atomic<uint32_t> g_nMidiDevice{0};
// They serialise opening, playing and closing between script threads and the main thread's
// notices. Each is taken alone, never both.
SpinMutex g_midiLock;
SpinMutex g_cdLock;

// The spin locks report their waits under the module name of the system functions.
class CSyscallLock {
public:
    // A default argument is evaluated where the constructor is called, so nLine is the line of the
    // function that takes the lock and not this one.
    explicit CSyscallLock(SpinMutex& mutex, uint32_t nLine = __builtin_LINE()) : m_mutex(mutex) {
        LockMutex(m_mutex, "Syscall", nLine);
    }
    ~CSyscallLock() { UnlockMutex(m_mutex); }
    // A copy would unlock the same mutex a second time when it is destroyed.
    CSyscallLock(const CSyscallLock&) = delete;
    CSyscallLock& operator=(const CSyscallLock&) = delete;

private:
    SpinMutex& m_mutex;
};

// With the device's lock held.
uint32_t CloseLocked(std::atomic<uint32_t>& nDevice) {
    // The exchange marks the device closed and fetches its number in one step. When two threads
    // both want to close it, the second finds 0 here and does not close the number again.
    uint32_t nOpen = nDevice.exchange(0);
    if (!nOpen) return 0;
    // The result of the stop is dropped; the caller gets that of the close.
    platform::MediaStop(nOpen);
    return platform::MediaClose(nOpen);
}

// The main frame's window receives the notices: here the main thread's task queue.
platform::CMediaNotify MainFrameNotify() { return {&platform::MainQueue(), SyscallMciNotify}; }

// Opens a device of the type for a play function, with the main thread as receiver.
uint32_t OpenForPlay(const char* pszType, const fs::path& element, const std::string& strName,
                     std::atomic<uint32_t>& nDevice) {
    // The caller holds the lock of nDevice, since the number is written below.
    platform::CMediaOpen open;
    open.m_strType = pszType;
    open.m_element = element;
    open.m_strElementName = strName;
    open.m_notify = MainFrameNotify();
    // It starts at 0 because it is stored whether or not the open succeeds: unless MediaOpen sets
    // a number, the device stays marked as closed.
    uint32_t nOpened = 0;
    uint32_t nError = platform::MediaOpen(open, nOpened);
    nDevice = nOpened;
    return nError;
}

CPoly Result(uint32_t nValue) { return CPoly::Int(int32_t(nValue)); }

CPoly SfAudioPlay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // CDAudioClose takes g_cdLock itself, so this has to come before the lock is taken below. With
    // the sound switched off, a play request closes the device too.
    if (!SoundPort()->SoundSwitch() || pArgs[0].IsNil()) return Result(CDAudioClose());
    // The arguments are converted before the lock is taken, so the spin lock is not held during
    // the conversion.
    int32_t t1 = pArgs[0].AsInt();
    int32_t t2 = pArgs[1].IsNil() ? -1 : pArgs[1].AsInt();
    CSyscallLock lock(g_cdLock);
    // Tested with the lock held, because the wait for it may have lasted into the shut-down, and
    // no device should be opened then.
    if (ExitSystem.load()) return Result(0);
    if (uint32_t nOpen = g_nCdDevice.load())
        platform::MediaStop(nOpen);
    else if (uint32_t nError = OpenForPlay("cdaudio", {}, {}, g_nCdDevice))
        return Result(nError);
    // Read again because the number comes from either branch: the device that was open, or the one
    // just opened.
    uint32_t nDevice = g_nCdDevice.load();
    // Positions are TMSF: the track in the low byte. Playing to the start of the track after
    // t2 makes t2 the last one played.
    uint32_t nError = platform::MediaSetTimeFormat(nDevice, platform::kMediaFormatTmsf);
    std::optional<uint32_t> to;
    // With t2 = 5 the end is the start of track 6. Without a second track t2 is -1, the sum is 0
    // and no end is given; 255 gives 256, whose low byte is 0 as well.
    if (uint32_t nNext = uint32_t(t2 + 1) & 0xFF) to = nNext;
    if (!nError) nError = platform::MediaPlay(nDevice, uint32_t(t1) & 0xFF, to, true);
    // A device that failed to start sends no end of play to wait for. Closing it keeps
    // AudioIsPlaying() from staying TRUE and lets the next call open it afresh.
    if (nError) CloseLocked(g_nCdDevice);
    return Result(nError);
}

CPoly SfAudioIsPlaying(RuntimeThread&, CPoly*, uint32_t) {
    // An open device counts as playing, so the answer stays TRUE after the last note until the
    // main thread has handled the notice.
    return CPoly::Bool(g_nCdDevice.load() != 0);
}

CPoly SfMIDIPlayFile(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (!SoundPort()->SoundSwitch() || pArgs[0].IsNil()) return Result(MIDIClose());
    std::string strName = pArgs[0].AsText();
    // The path guard runs before the lock is taken, and also when an open sequencer will go on
    // with its own file.
    fs::path host = CheckPathAccess(strName.c_str());
    CSyscallLock lock(g_midiLock);
    if (ExitSystem.load()) return Result(0);
    // An open sequencer plays its own file again; the new name is not opened.
    if (uint32_t nOpen = g_nMidiDevice.load())
        platform::MediaStop(nOpen);
    else if (uint32_t nError = OpenForPlay("sequencer", host, strName, g_nMidiDevice))
        return Result(nError);
    uint32_t nDevice = g_nMidiDevice.load();
    uint32_t nPort = 0;
    uint32_t nError = platform::MediaStatus(nDevice, platform::EMediaStatus::Port, nPort);
    if (!nError) nError = platform::MediaPlay(nDevice, std::nullopt, std::nullopt, true);
    if (nError) {
        CloseLocked(g_nMidiDevice);
        return Result(nError);
    }
    // The -1 is not a failure: the file plays and the device stays open, but through a port other
    // than the MIDI mapper. Real errors have returned above.
    return CPoly::Int(nPort == platform::kMidiMapperPort ? 0 : -1);
}

CPoly SfMIDIIsPlaying(RuntimeThread&, CPoly*, uint32_t) {
    return CPoly::Bool(g_nMidiDevice.load() != 0);
}

// A text of 300 bytes is cut to 255. copy() adds no closing zero, so the length given to the value
// is what bounds the text.
CPoly NewText(RuntimeThread& thread, std::string strText) {
    if (strText.size() > kTextMax) strText.resize(kTextMax);
    char* pChars = sysfuncs::NewChars(thread, strText.size());
    strText.copy(pChars, strText.size());
    return CPoly::String(pChars, uint32_t(strText.size()));
}

CPoly SfMCIErrorString(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyInt) {
        SysfuncArgTypeError(SfMCIErrorString, pArgs, nArgs);
        return sysfuncs::EmptyStringValue();
    }
    return NewText(thread, platform::MediaErrorText(pArgs[0].Word()));
}

// A file name of a command is read as a script path; a bare name lies in the program folder,
// where the original's commands found it.
std::optional<fs::path> CommandElement(std::string_view name) {
    std::string strPath(name);
    // Names such as "/a.mid", "\a.mid" and "C:\a.mid" count as rooted. For "a.mid" the program
    // folder is put in front with no separator between, so ProgramFolder() has to end with one.
    bool bRooted = strPath.starts_with('/') || strPath.starts_with('\\') ||
                   (strPath.size() > 1 && strPath[1] == ':');
    if (!bRooted) strPath.insert(0, ProgramFolder());
    return ResolveAllowedPath(strPath);
}

CPoly SfMCISendString(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfMCISendString, pArgs, nArgs);
        return sysfuncs::EmptyStringValue();
    }
    uint32_t nError = 0;
    // CommandElement is handed over as a callback, so that a file name inside the command goes
    // through ResolveAllowedPath before it is used.
    std::string strAnswer =
        platform::MediaCommand(sysfuncs::TextOf(pArgs[0]), CommandElement, nError);
    // On an error its text takes the place of the answer, so the script gets a string in both
    // cases and no error number.
    return NewText(thread, nError ? platform::MediaErrorText(nError) : strAnswer);
}

CPoly SfMCIDeviceList(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    bool bOpen = false;
    if (pArgs[0].m_nTag == kPolyBool)
        bOpen = pArgs[0].Word() != 0;
    else if (!pArgs[0].IsNil())
        pArgs[0].TypeError(kPolyBool);
    std::vector<std::string> names =
        bOpen ? platform::MediaOpenDeviceNames() : platform::MediaDeviceTypes();
    // The root keeps the new array reachable while the texts for its elements are allocated.
    CPolyRoot list(thread, CPoly::Array(DynAllocArray(thread, uint32_t(names.size()))));
    for (size_t i = 0; i < names.size(); ++i) {
        // The text is made in a statement of its own, so that list->Head() is read after the
        // allocation and not before it.
        CPoly name = NewText(thread, names[i]);
        list->Head()->m_pElements[i] = name;
    }
    return *list;
}

// The class comes before the minimum count here, the other way round than in SysfuncRangeRecord.
// Both are uint8_t, so the compiler does not notice when a row swaps them.
SysfuncRecord Row(const char* pszName, SysfuncHandler pHandler, uint8_t nClass, uint8_t nMin,
                  std::initializer_list<uint32_t> masks, uint32_t nResult, const char* pszHelp) {
    return SysfuncRangeRecord(pszName, pHandler, nMin, masks, nResult, nClass, pszHelp);
}

}  // namespace

uint32_t CDAudioClose() {
    // This look without the lock only spares the wait when nothing is open. CloseLocked decides
    // again under the lock.
    if (!g_nCdDevice.load()) return 0;
    CSyscallLock lock(g_cdLock);
    return CloseLocked(g_nCdDevice);
}

uint32_t MIDIClose() {
    if (!g_nMidiDevice.load()) return 0;
    CSyscallLock lock(g_midiLock);
    return CloseLocked(g_nMidiDevice);
}

void SyscallMciNotify(uint32_t nDevice) {
    // A device that plays again since its notice was posted is not the one that finished.
    auto closeFinished = [nDevice](SpinMutex& mutex, std::atomic<uint32_t>& nOpen) {
        // Most notices that do not concern this device are turned away here without taking its
        // lock.
        if (!nDevice || nOpen.load() != nDevice) return;
        CSyscallLock lock(mutex);
        uint32_t nMode = 0;
        // The number is compared again because another thread may have closed the device during
        // the wait. If a script restarted device 7 before its notice was handled, the mode is
        // playing and 7 stays open. A failing status query counts as finished, and the device is
        // closed.
        if (nOpen.load() != nDevice ||
            (platform::MediaStatus(nDevice, platform::EMediaStatus::Mode, nMode) == 0 &&
             nMode == platform::kMediaModePlaying))
            return;
        CloseLocked(nOpen);
    };
    // The first call has released its lock when it returns, so the two locks are not held
    // together.
    closeFinished(g_midiLock, g_nMidiDevice);
    closeFinished(g_cdLock, g_nCdDevice);
}

void MediaSysfuncsExit() {
    // The results are dropped. A repeated call does no harm, since a closed device returns at
    // once.
    CDAudioClose();
    MIDIClose();
}

std::span<SysfuncRecord> MediaSysfuncTable() {
    static SysfuncRecord table[] = {
        Row("AudioPlay", SfAudioPlay, 0, 0, {kPolyInt, kPolyInt}, kPolyInt,
            "([nTrack1], [nTrack2]) play <nTrack1> / from <nTrack1> to <nTrack2> of Audio CD\n"
            "no param stops playing\nreturns MCIErrorCode\nsee MCIErrorString(), "
            "AudioIsPlaying(), WAVStartPlay(),\nWAVPlaySync(), MIDIPlayFile(), MCIDeviceList(), "
            "MCISendString(), SoundPlay()"),
        Row("AudioIsPlaying", SfAudioIsPlaying, 0, 0, {}, kPolyBool,
            "() is AudioPlay() still active?\nsee AudioPlay(), MIDIIsPlaying(), WAVIsPlaying(), "
            "SoundIsPlaying(),\nWAVFilesStarted()"),
        Row("MIDIPlayFile", SfMIDIPlayFile, CAP_QUERY, 0, {kPolyString}, kPolyInt,
            "([sMIDIFile]) play <sMIDIFile>\nno param stops playing\nreturns MCIErrorCode, -1 if "
            "not played by MIDI mapper\nsee MCIErrorString(), MIDIIsPlaying(), WAVStartPlay(), "
            "WAVPlaySync(),\nAudioPlay(), MCIDeviceList(), MCISendString(), SoundPlay(), "
            "midiOutGetNumDevs()"),
        Row("MIDIIsPlaying", SfMIDIIsPlaying, 0, 0, {}, kPolyBool,
            "() is MIDIPlayFile() still active?\nsee MIDIPlayFile(), AudioIsPlaying()"),
        Row("MCIErrorString", SfMCIErrorString, CAP_QUERY, 1, {kPolyInt}, kPolyString,
            "(nMCIError) name for <nMCIError>\nsee AudioPlay(), MIDIPlayFile(), ErrorString()"),
        Row("MCISendString", SfMCISendString, CAP_QUERY, 1, {kPolyString}, kPolyString,
            "(sCommand) result string after sending <sCommand> to MCI\nsee AudioPlay(), "
            "MIDIPlayFile(), hWnd()"),
        Row("MCIDeviceList", SfMCIDeviceList, CAP_QUERY, 0, {kPolyBool}, kPolyArray,
            "([bOpen]) array of all / [bOpen] MCI device names\nsee MCISendString(), "
            "MCIErrorString()"),
    };
    return table;
}
