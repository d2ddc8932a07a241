/*
 * Plays WAVE files as static sounds for ten numbered slots and for a linked list of object sounds
 * that hangs behind the tenth slot's record. SoundFXInit makes the slot records; after that a
 * create call loads or duplicates a buffer, a play call fills in a missing one, and SoundFXExit
 * frees the records. Helpers ending in Locked expect the sound lock to be held, while public calls
 * such as Play and SoundFXDeleteSound take it, so code under the lock must stay with the helpers.
 * Suspending drops buffers and device but keeps the records.
 */
#include "media/SoundFX.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "actors/world/sysfuncs/ActorSounds.h"
#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/FolderSettings.h"
#include "base/sync/SpinLock.h"
#include "media/SoundFallback.h"
#include "platform/files/Path.h"
#include "platform/media/SoundOutput.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Clock.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/Agency.h"

namespace fs = std::filesystem;

namespace {

// Slot numbers start at 1, so slot n plays entry n - 1: slot 8 is DOOR.wav.
constexpr const char* kSlotFiles[kSoundSlots] = {
    "SWOOSH.wav", "THUD.wav",  "BELL.wav", "MAGIC.wav",    "ERROR.wav",
    "MENTAL.wav", "SERVO.wav", "DOOR.wav", "DOORBELL.wav", "ZIP.wav"};

// A folder this long leaves too little room for the file names behind it.
constexpr size_t kFolderLimit = 246;
// The original's path buffers: 264 for names and the folder, 260 for found files.
constexpr size_t kNameBuffer = 264;
constexpr size_t kMaxPath = 260;
constexpr size_t kReportedPath = 128;
// In hundredths of a decibel, so this floor is -100 dB.
constexpr int32_t kSilent = -10000;

// The sound lock guards the list, the slot records, the device and the folder. It is a spin
// word whose waits LockWait knows by this file's name: a module stuck long enough loses its
// sound. Never taken twice by one thread.
SpinMutex g_soundLock;

// The switches and factors are atomics because public calls read them before, or without, taking
// the sound lock.
std::atomic<bool> g_bEnabled{true};
std::atomic<bool> g_bFallback{false};
// Set first thing by SoundFXExit and cleared by SoundFXReset; while it is set, SoundFXCreateDevice
// refuses.
std::atomic<bool> g_bExiting{false};
std::atomic<int32_t> g_nMaster{0};
std::atomic<float> g_fDistFactor{1.0f};
std::atomic<float> g_fStereoFactor{1.0f};
std::atomic<int> g_nCreateFailures{0};
std::atomic<int> g_nStarted{0};
std::atomic<uint32_t> g_nFilesLoaded{0};
// Starts at 1 because handle 0 means no sound. SoundFXReset does not turn it back, so numbering
// goes on past the old handles.
std::atomic<SoundHandle> g_nNextHandle{1};

std::shared_ptr<platform::CSoundOutput> g_pDevice;
std::string g_strFolder;
std::array<std::unique_ptr<WAVBuffer>, kSoundSlots> g_slots;
std::atomic<bool> g_bSlotsMade{false};
SoundHandle g_hUISound = 0;

std::mutex g_playerLock;  // guards the player only
SoundFallbackPlayer g_fnPlayer;

using Guard = CMutexGuard<SpinMutex>;

bool IsSeparator(char ch) { return ch == '\\' || ch == '/'; }

std::string_view BaseName(std::string_view path) {
    const size_t n = path.find_last_of("\\/");
    return n == std::string_view::npos ? path : path.substr(n + 1);
}

// Folders and case are ignored: C:\Sounds\BELL.WAV matches bell.wav. This decides which records
// share loaded samples, so files of one name in different folders count as the same sound.
bool SameBaseName(std::string_view a, std::string_view b) {
    return platform::AnsiCompareNoCase(BaseName(a), BaseName(b)) == 0;
}

fs::path HostFile(const std::string& strPath) { return platform::HostPath(strPath); }

// The tenth slot record doubles as the head of the object-sound list, so the first object sound is
// linked and unlinked like the rest. Null before SoundFXInit and after SoundFXExit.
WAVBuffer* Anchor() { return g_slots[kSoundSlots - 1].get(); }

WAVBuffer* FirstObject() {
    WAVBuffer* pAnchor = Anchor();
    return pAnchor ? pAnchor->m_pNext.get() : nullptr;
}

WAVBuffer* SlotRecord(int32_t nSlot) {
    if (nSlot < 1 || nSlot > kSoundSlots) return nullptr;
    return g_slots[size_t(nSlot - 1)].get();
}

// Under the lock.
WAVBuffer* FindLocked(SoundHandle hSound) {
    // Slot records keep handle 0 and the walk starts behind the anchor, so a handle reaches object
    // sounds only.
    if (!hSound) return nullptr;
    for (WAVBuffer* p = FirstObject(); p; p = p->m_pNext.get())
        if (p->m_nHandle == hSound) return p;
    return nullptr;
}

int32_t ErrorCode(platform::ESoundError eError) {
    using platform::ESoundError;
    switch (eError) {
        case ESoundError::None:
            return 0;
        case ESoundError::NoDevice:
            return sfx::DSERR_NODRIVER;
        case ESoundError::OutOfMemory:
            return sfx::E_OUTOFMEMORY;
        case ESoundError::InvalidValue:
            return sfx::E_INVALIDARG;
        case ESoundError::InvalidCall:
            return sfx::DSERR_INVALIDCALL;
        case ESoundError::BadFormat:
            return sfx::DSERR_BADFORMAT;
        case ESoundError::Failed:
            break;
    }
    return sfx::E_FAIL;
}

void ReportPath(int32_t nCode, const char* pszFormat, const std::string& strPath) {
    // The path is cut to 128 characters, which leaves 80 bytes for the format's own words and the
    // terminator; pszFormat must hold exactly one %s.
    char text[kReportedPath + 80];
    std::snprintf(text, sizeof text, pszFormat, strPath.substr(0, kReportedPath).c_str());
    SoundFXReportError(nCode, text);
}

// The buffer goes; the record stays with its fields.
void ReleaseBuffer(WAVBuffer& sound) {
    sound.m_pBuffer.reset();
    sound.m_bPlaying = 0;
}

int32_t PlayLocked(WAVBuffer& sound) {
    // The buffer is missing after a suspend, or when the record was created without a device. A
    // slot record has no file name to restore from, so for it the result is then -1.
    if (!sound.m_pBuffer) sound.Restore();
    if (!sound.m_pBuffer) return -1;
    // Both offsets are attenuations that add up: -600 and -9800 make -10400, which is clamped to
    // -10000.
    const int32_t nVolume = std::clamp(g_nMaster.load() + sound.m_nVolume, kSilent, int32_t(0));
    sound.m_pBuffer->SetPanCentre();
    sound.m_pBuffer->SetVolume(nVolume);
    bool bPlaying = false;
    // The output is asked instead of m_bPlaying, because a one-shot sound that ran out leaves that
    // flag at 1.
    sound.m_pBuffer->IsPlaying(bPlaying);
    if (bPlaying) {
        if (sound.m_bLoop) return 0;
        const int32_t nError = ErrorCode(sound.m_pBuffer->SetPosition(0));
        if (nError) SoundFXReportError(nError, "DirectSound Error: Cannot set current position");
        return nError;
    }
    const int32_t nError = ErrorCode(sound.m_pBuffer->Play(sound.m_bLoop != 0));
    if (nError)
        SoundFXReportError(nError, "DirectSound Error: Cannot start playing");
    else
        sound.m_bPlaying = 1;
    return nError;
}

int32_t StopLocked(WAVBuffer& sound) {
    int32_t nError = 0;
    if (sound.m_bPlaying && sound.m_pBuffer) {
        nError = ErrorCode(sound.m_pBuffer->Stop());
        if (nError) SoundFXReportError(nError, "DirectSound Error: Cannot stop sound");
    }
    // Cleared even when the output refused to stop, so the record counts as stopped either way.
    sound.m_bPlaying = 0;
    return nError;
}

void RewindLocked(WAVBuffer& sound) {
    if (sound.m_bPlaying && sound.m_pBuffer) sound.m_pBuffer->SetPosition(0);
}

int IsPlayingLocked(WAVBuffer& sound) {
    if (!sound.m_pBuffer) {
        sound.m_bPlaying = 0;
        return 0;
    }
    bool bPlaying = false;
    sound.m_pBuffer->IsPlaying(bPlaying);
    // Brings the flag in line with the output; this is where a finished one-shot sound is noticed.
    sound.m_bPlaying = bPlaying ? 1 : 0;
    return sound.m_bPlaying;
}

int SetFrequencyLocked(WAVBuffer& sound, uint32_t nHz, bool bBase) {
    if (!sound.m_pBuffer) sound.Restore();
    if (!sound.m_pBuffer) return 0;
    if (sound.m_pBuffer->SetFrequency(nHz) != platform::ESoundError::None) return 0;
    // A scaled frequency skips this, so scales do not pile up: 2.0 set twice on a base of 22050 Hz
    // gives 44100 Hz both times.
    if (bBase) sound.m_nFrequency = nHz;
    return 1;
}

// base × scale rounded; a negative product is no frequency.
int SetFrequencyScaleLocked(WAVBuffer& sound, float fScale) {
    // Rounds to whole hertz, ties to even in the default rounding mode: 11025 x 0.5 is 5512.5 and
    // becomes 5512.
    const double dHz = std::nearbyint(double(sound.m_nFrequency) * double(fScale));
    // Written as a negation so that NaN is refused too. The upper bound is the largest uint32_t;
    // the cast of a larger value would be undefined.
    if (!(dHz >= 0.0) || dHz > 4294967295.0) return 0;
    return SetFrequencyLocked(sound, uint32_t(dHz), false);
}

// The wait of a play once: the length in frames at the base frequency.
uint32_t SyncWaitMs(uint32_t nLength, uint32_t nFrequency) {
    // A record that was never loaded has rate 0 and must not reach the division.
    if (nFrequency == 0) return 0;
    // For example, 11025 frames at 22050 Hz give 500 ms.
    return uint32_t(std::llround(double(nLength) * 1000.0 / double(nFrequency)));
}

std::unique_ptr<WAVBuffer> NewRecord() {
    auto pSound = std::make_unique<WAVBuffer>();
    pSound->m_nHandle = g_nNextHandle.fetch_add(1);
    return pSound;
}

std::unique_ptr<WAVBuffer> DuplicateRecord(const WAVBuffer& source) {
    std::unique_ptr<WAVBuffer> pSound = NewRecord();
    pSound->m_strFile = source.m_strFile;
    // When duplicating fails the record is still made, without a buffer, and its first play tries
    // Restore.
    if (source.m_pBuffer) pSound->m_pBuffer = SoundFXDuplicateBuffer(source);
    pSound->m_nVolume = source.m_nVolume;
    pSound->m_nFrequency = source.m_nFrequency;
    pSound->m_nLength = source.m_nLength;
    pSound->m_nSize = source.m_nSize;
    pSound->m_bLoop = source.m_bLoop;
    return pSound;
}

// One try at a path: in fallback mode only the check, else the load.
bool TryPath(WAVBuffer& sound, const std::string& strPath, bool bQuiet) {
    // In fallback mode a file that passes gets a record without a buffer, which stays silent until
    // a play after SoundFXResume restores it.
    if (g_bFallback.load()) return SoundFXCheckWaveFile(strPath, bQuiet) != 0;
    return sound.Load(strPath, bQuiet) != 0;
}

WAVBuffer* CreateLocked(const std::string& strFile, bool bLoop, bool bQuiet, float fVolume) {
    std::string strName = strFile;
    if (strName.find('.') == std::string::npos) strName += ".WAV";
    if (strName.size() >= kNameBuffer || !g_bSlotsMade) return nullptr;
    WAVBuffer* pAnchor = Anchor();
    WAVBuffer* pResult = nullptr;
    for (WAVBuffer* p = FirstObject(); p; p = p->m_pNext.get()) {
        if (!SameBaseName(p->m_strFile, strName)) continue;
        std::unique_ptr<WAVBuffer> pSound = DuplicateRecord(*p);
        // The new record goes directly behind its source. The source's tail must move over first,
        // since the next assignment would otherwise delete it.
        pSound->m_pNext = std::move(p->m_pNext);
        p->m_pNext = std::move(pSound);
        pResult = p->m_pNext.get();
        break;
    }
    if (!pResult) {
        std::unique_ptr<WAVBuffer> pSound = NewRecord();
        bool bDone = false;
        std::string strPath;
        // A name with a folder part is tried only as given. A bare name is tried in the sound
        // folder first, and quietly, because a miss there is followed by a second try on the name
        // alone.
        const bool bFolderPart = strName.find_first_of("\\/") != std::string::npos;
        if (!bFolderPart && !g_strFolder.empty() &&
            g_strFolder.size() + strName.size() < kNameBuffer) {
            strPath = g_strFolder + strName;
            bDone = TryPath(*pSound, strPath, true);
        }
        if (!bDone) {
            strPath = strName;
            bDone = TryPath(*pSound, strPath, bQuiet);
        }
        if (!bDone) return nullptr;
        // The path that worked is kept: Restore reads the file again from it, and later creates
        // compare their base name with it.
        pSound->m_strFile = strPath;
        WAVBuffer* pLast = pAnchor;
        while (pLast->m_pNext) pLast = pLast->m_pNext.get();
        pLast->m_pNext = std::move(pSound);
        pResult = pLast->m_pNext.get();
    }
    // This holds for duplicates too, replacing the loop flag and volume they copied from their
    // source.
    pResult->m_bLoop = bLoop ? 1 : 0;
    pResult->SetVolume(fVolume);
    return pResult;
}

void DeleteLocked(WAVBuffer* pSound) {
    if (!pSound) return;
    // Starts at the anchor to have each predecessor at hand. pSound is read only after its address
    // was found in the list, so a slot record matches nothing and is left alone.
    for (WAVBuffer* p = Anchor(); p && p->m_pNext; p = p->m_pNext.get()) {
        if (p->m_pNext.get() != pSound) continue;
        if (pSound->m_nHandle == g_hUISound) g_hUISound = 0;
        // pOwned keeps the record alive while its tail is linked back in. Without that step the
        // record's destructor would delete the sounds behind it as well.
        std::unique_ptr<WAVBuffer> pOwned = std::move(p->m_pNext);
        p->m_pNext = std::move(pOwned->m_pNext);
        return;
    }
}

int PlayFallback(const std::string& strPath) {
    SoundFallbackPlayer fnPlayer;
    {
        // The player is copied out and called without the lock, so a player that itself calls
        // SetSoundFXFallbackPlayer does not deadlock.
        std::lock_guard guard(g_playerLock);
        fnPlayer = g_fnPlayer;
    }
    if (fnPlayer) return fnPlayer(strPath);
    return FallbackPlayFile(HostFile(strPath));
}

// The base folder as a folder text of the program.
std::string BaseFolderText() {
    std::string strFolder = platform::Utf8ToAnsi(platform::BaseFolder().string());
    if (strFolder.empty() || !IsSeparator(strFolder.back())) strFolder += '/';
    return strFolder;
}

}  // namespace

// ---- the record ----

WAVBuffer::WAVBuffer() = default;

// The list behind a record goes one by one, not by recursion.
WAVBuffer::~WAVBuffer() {
    std::unique_ptr<WAVBuffer> p = std::move(m_pNext);
    while (p) {
        // With its tail detached first, a record's own destructor finds nothing left to walk.
        std::unique_ptr<WAVBuffer> pNext = std::move(p->m_pNext);
        p = std::move(pNext);
    }
}

int32_t WAVBuffer::Play(const void*) {
    // With sound off the result is 0, the same as for a sound that started.
    if (!g_bEnabled.load()) return 0;
    Guard guard(g_soundLock);
    return PlayLocked(*this);
}

int32_t WAVBuffer::PlaySync(const void* pLocation) {
    const int32_t bLoop = m_bLoop;
    // A looping sound would run on past the wait, so the flag is off for this one play and put
    // back afterwards.
    m_bLoop = 0;
    const int32_t nResult = Play(pLocation);
    // Play has let go of the lock by now, so other threads can use sounds during the wait.
    if (nResult == 0) platform::SleepMs(SyncWaitMs(m_nLength, m_nFrequency));
    m_bLoop = bLoop;
    return nResult;
}

int32_t WAVBuffer::Stop() {
    Guard guard(g_soundLock);
    return StopLocked(*this);
}

void WAVBuffer::Rewind() {
    Guard guard(g_soundLock);
    RewindLocked(*this);
}

int WAVBuffer::IsPlaying() {
    if (!g_bEnabled.load() || !m_bPlaying) return 0;
    Guard guard(g_soundLock);
    return IsPlayingLocked(*this);
}

int WAVBuffer::SetFrequency(uint32_t nHz) {
    Guard guard(g_soundLock);
    return SetFrequencyLocked(*this, nHz, true);
}

int WAVBuffer::SetFrequencyScale(float fScale) {
    Guard guard(g_soundLock);
    return SetFrequencyScaleLocked(*this, fScale);
}

// Takes no lock, which lets CreateLocked call it. The new offset is heard from the next play on,
// not in a voice already sounding.
void WAVBuffer::SetVolume(float fFactor) { m_nVolume = SoundVolumeOffset(fFactor); }

// Callers in this file hold the sound lock, so none is taken here. The header is checked before a
// device is asked for, and the samples are read only when there is one.
int WAVBuffer::Load(const std::string& strPath, bool bQuiet) {
    if (!SoundFXCheckWaveFile(strPath, bQuiet)) return 0;
    // Without a device a good file still counts as loaded: the record keeps no buffer, and a later
    // play tries again.
    if (!g_pDevice && !SoundFXCreateDevice()) return 1;
    uint32_t nBytes = 0;
    WaveFormatPtr pFormat;
    std::vector<uint8_t> data;
    const uint32_t nError = LoadWaveFile(HostFile(strPath).c_str(), &nBytes, pFormat, data);
    if (nError) {
        ReportPath(int32_t(nError), "Bad wave file or file too big: '%s'", strPath);
        ReleaseBuffer(*this);
        m_nSize = 0;
        return 0;
    }
    g_nFilesLoaded.fetch_add(1);
    m_nSize = nBytes;
    const int32_t nCreate = CreateBuffer(*pFormat, data);
    if (nCreate) {
        // A format the output cannot take is reported only with ShowInternal on; other failures
        // are reported regardless.
        if (nCreate != sfx::DSERR_BADFORMAT || ShowInternal.load())
            ReportPath(nCreate, "DirectSound Error: Cannot create new buffer: '%s'", strPath);
        ReleaseBuffer(*this);
        m_nSize = 0;
        return 0;
    }
    return 1;
}

void WAVBuffer::Restore() {
    // While suspended nothing is rebuilt, or a play would bring the device back before
    // SoundFXResume.
    if (g_bFallback.load() || m_strFile.empty()) return;
    if (!g_pDevice) {
        if (SoundFXCreateDevice()) Load(m_strFile, false);
        return;
    }
    // A loaded record of the same file saves a read from disk: its buffer is duplicated, and this
    // record's frequency and length stay as they are. If duplicating fails, the next play tries
    // again.
    for (WAVBuffer* p = FirstObject(); p; p = p->m_pNext.get()) {
        if (p == this || !p->m_pBuffer || !SameBaseName(p->m_strFile, m_strFile)) continue;
        m_pBuffer = SoundFXDuplicateBuffer(*p);
        if (!m_pBuffer) m_bPlaying = 0;
        return;
    }
    Load(m_strFile, false);
}

int32_t WAVBuffer::CreateBuffer(const WaveFormat& format, const std::vector<uint8_t>& data) {
    if (format.FormatTag() != kWaveFormatPcm) return sfx::DSERR_BADFORMAT;
    const platform::CPcmFormat pcm{format.Channels(), format.SamplesPerSec(),
                                   format.BitsPerSample()};
    // Built in a local pointer first, so the old buffer is replaced only on success.
    std::unique_ptr<platform::CStaticSound> pBuffer;
    const platform::ESoundError eError =
        platform::CStaticSound::Create(g_pDevice, pcm, std::span(data), pBuffer);
    if (eError != platform::ESoundError::None) return ErrorCode(eError);
    m_pBuffer = std::move(pBuffer);
    // Rate and length together give the wait of a synchronous play: 176400 bytes of 16-bit stereo
    // at 44100 Hz are 44100 frames, or 1000 ms. Loading again puts back the file's rate over one
    // set by SetFrequency.
    m_nFrequency = pcm.nRate;
    // Frames, not samples of all channels: a play once of a stereo sound waits its real length.
    m_nLength = uint32_t(data.size() / pcm.FrameBytes());
    return 0;
}

// ---- reports ----

namespace {

struct CErrorText {
    int32_t nCode;
    const char* pszText;
};

constexpr CErrorText kErrorTexts[] = {
#include "media/SoundFXErrors.inc"
};

}  // namespace

const char* SoundFXErrorText(int32_t nCode) {
    for (const CErrorText& row : kErrorTexts)
        if (row.nCode == nCode) return row.pszText;
    return "";
}

void SoundFXReportError(int32_t nCode, const char* pszText) {
    std::string strText = pszText ? pszText : "";
    if (nCode != 0) {
        strText += ":\n";
        strText += SoundFXErrorText(nCode);
    }
    // The cast prints the code's unsigned bits: E_FAIL shows as 0x80004005.
    DebugLogF("%s (0x%x)\n", strText.c_str(), uint32_t(nCode));
}

int SoundFXCheckWaveFile(const std::string& strPath, bool bQuiet) {
    WaveHandle hFile;
    WaveFormatPtr pFormat;
    CRiffChunk ckRiff{};
    const uint32_t nError = ReadWaveFile(HostFile(strPath).c_str(), hFile, pFormat, ckRiff);
    // Closed on success and failure alike, since only whether the header reads well matters here;
    // Load opens the file again for the samples.
    CloseWaveFile(hFile, pFormat);
    if (nError && !bQuiet) SoundFXReportError(int32_t(nError), strPath.c_str());
    return nError == 0;
}

std::unique_ptr<platform::CStaticSound> SoundFXDuplicateBuffer(const WAVBuffer& source) {
    std::unique_ptr<platform::CStaticSound> pBuffer;
    if (!source.m_pBuffer || source.m_pBuffer->Duplicate(pBuffer) != platform::ESoundError::None) {
        // Code 0 adds no error text, so the log line ends in (0x0).
        SoundFXReportError(0, "DirectSound Buffer duplication failed");
        return nullptr;
    }
    return pBuffer;
}

int DescribeWAVBuffer(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    if (!pszBuf || nSize == 0) return 0;
    std::string strFile;
    const SoundHandle hSound =
        value.Tag() == kPolyPointer ? ScriptSoundHandle(value.PtrValue()) : 0;
    // The name is copied out under the lock, since another thread may delete the record once the
    // lock is free. A value that is no pointer gives handle 0 and so the plain text.
    const bool bRecord =
        SoundFXWithSound(hSound, [&](WAVBuffer& sound) { strFile = sound.m_strFile; });
    if (bRecord)
        std::snprintf(pszBuf, nSize, "WAVBuffer for file '%s'", strFile.c_str());
    else
        std::snprintf(pszBuf, nSize, "WAVBuffer");
    return 1;
}

// ---- folder and files ----

// Written once by the start (and the tests' reset), so read without the lock.
std::string GetSoundFolder() { return g_strFolder; }

int FindSoundFile(std::string& strPath, const std::string& strName) {
    strPath.clear();
    const std::string strFolder = GetSoundFolder();
    // The 4 stands for ".WAV", and one place stays free for a terminator: a prefix of 240 and a
    // name of 15 make 259 and fit, a name of 16 does not.
    auto fits = [&](const std::string& strPrefix) {
        return strPrefix.size() + strName.size() + 4 < kMaxPath;
    };
    std::error_code ec;
    if (!strFolder.empty()) {
        // The Theme folder comes first, so a themed file wins over the plain one of the same name.
        for (const std::string& strPrefix : {strFolder + "Theme\\", strFolder}) {
            if (!fits(strPrefix)) continue;
            const std::string strCandidate = strPrefix + strName + ".WAV";
            if (!fs::exists(HostFile(strCandidate), ec)) continue;
            strPath = strCandidate;
            return 1;
        }
    }
    // The installation drive, only while the agency knows one; on this host the path guard
    // puts it into the base folder.
    CAgency* pAgency = TheAgency();
    if (!pAgency || pAgency->CDDrive() < 0) return 0;
    const std::string strPrefix =
        std::string(1, char('A' + pAgency->CDDrive())) + ":\\Tessarand\\Sounds\\";
    if (!fits(strPrefix)) return 0;
    const std::optional<fs::path> host = ResolveAllowedPath(strPrefix + strName + ".WAV");
    if (!host || !fs::exists(*host, ec)) return 0;
    // Unlike the folder hits above, this result is the resolved host path, turned back into the
    // program's text encoding.
    strPath = platform::Utf8ToAnsi(host->string());
    return 1;
}

// ---- slot sounds ----

int PlaySlotSound(int32_t nSlot, bool bLoop, const void*) {
    if (!g_bEnabled.load()) return 0;
    bool bBuffer = false;
    std::string strFallback;
    {
        Guard guard(g_soundLock);
        WAVBuffer* pSound = SlotRecord(nSlot);
        // Covers a number outside 1..10 as well as a call before SoundFXInit, and so guards the
        // table index below.
        if (!pSound) return 0;
        if (pSound->m_pBuffer) {
            pSound->m_bLoop = bLoop ? 1 : 0;
        } else {
            const std::string strPath = g_strFolder + kSlotFiles[nSlot - 1];
            if (g_bFallback.load())
                strFallback = strPath;
            else if (pSound->Load(strPath, false))
                pSound->m_bLoop = bLoop ? 1 : 0;
        }
        // Load also reports success without a device, so the buffer itself is what counts.
        bBuffer = pSound->m_pBuffer != nullptr;
    }
    // The player runs without the lock: it may take its time over the file.
    if (!strFallback.empty()) return PlayFallback(strFallback);
    if (!bBuffer) return 0;
    // The lock was free in between, so the slot is looked up again: it may have been freed or the
    // module ended. PlayLocked's 0 for success becomes 1 here.
    Guard guard(g_soundLock);
    WAVBuffer* pSound = SlotRecord(nSlot);
    return pSound && PlayLocked(*pSound) == 0 ? 1 : 0;
}

void StopSlotSound(int32_t nSlot) {
    Guard guard(g_soundLock);
    if (WAVBuffer* pSound = SlotRecord(nSlot)) StopLocked(*pSound);
}

// The record itself stays, so the next PlaySlotSound loads the file afresh and takes the rate from
// it.
void FreeSlotSound(int32_t nSlot) {
    Guard guard(g_soundLock);
    WAVBuffer* pSound = SlotRecord(nSlot);
    if (!pSound) return;
    ReleaseBuffer(*pSound);
    pSound->m_nFrequency = 0;
}

int IsSlotSoundPlaying(int32_t nSlot) {
    if (!g_bEnabled.load()) return 0;
    Guard guard(g_soundLock);
    WAVBuffer* pSound = SlotRecord(nSlot);
    if (!pSound || !pSound->m_bPlaying) return 0;
    return IsPlayingLocked(*pSound);
}

// ---- object sounds ----

WAVBuffer* SoundFXCreateSound(const std::string& strFile, bool bLoop, bool bQuiet, float fVolume) {
    if (!g_bEnabled.load()) return nullptr;
    Guard guard(g_soundLock);
    return CreateLocked(strFile, bLoop, bQuiet, fVolume);
}

SoundHandle SoundFXCreateSoundHandle(const std::string& strFile, bool bLoop, bool bQuiet,
                                     float fVolume) {
    if (!g_bEnabled.load()) return 0;
    Guard guard(g_soundLock);
    WAVBuffer* pSound = CreateLocked(strFile, bLoop, bQuiet, fVolume);
    return pSound ? pSound->m_nHandle : 0;
}

void SoundFXDeleteSound(WAVBuffer* pSound) {
    Guard guard(g_soundLock);
    DeleteLocked(pSound);
}

void SoundFXDeleteHandle(SoundHandle hSound) {
    Guard guard(g_soundLock);
    DeleteLocked(FindLocked(hSound));
}

// fn runs with the sound lock held, so it may use the Locked helpers but no call that takes the
// lock, which would spin on itself. The reference must not be kept after fn returns.
bool SoundFXWithSound(SoundHandle hSound, const std::function<void(WAVBuffer&)>& fn) {
    if (!hSound) return false;
    Guard guard(g_soundLock);
    WAVBuffer* pSound = FindLocked(hSound);
    if (!pSound) return false;
    fn(*pSound);
    return true;
}

int32_t SoundFXPlayHandle(SoundHandle hSound) {
    if (!g_bEnabled.load()) return 0;
    Guard guard(g_soundLock);
    WAVBuffer* pSound = FindLocked(hSound);
    return pSound ? PlayLocked(*pSound) : -1;
}

int32_t SoundFXPlaySyncHandle(SoundHandle hSound) {
    int32_t bLoop = 0;
    // The work is split into short locked steps around the sleep. The handle is looked up in each,
    // so a sound deleted during the wait is simply not found.
    if (!SoundFXWithSound(hSound, [&](WAVBuffer& sound) {
            bLoop = sound.m_bLoop;
            sound.m_bLoop = 0;
        }))
        return -1;
    const int32_t nResult = SoundFXPlayHandle(hSound);
    uint32_t nWaitMs = 0;
    SoundFXWithSound(hSound, [&](WAVBuffer& sound) {
        if (nResult == 0) nWaitMs = SyncWaitMs(sound.m_nLength, sound.m_nFrequency);
    });
    if (nWaitMs) platform::SleepMs(nWaitMs);
    SoundFXWithSound(hSound, [&](WAVBuffer& sound) { sound.m_bLoop = bLoop; });
    return nResult;
}

void SoundFXStopHandle(SoundHandle hSound) {
    SoundFXWithSound(hSound, [](WAVBuffer& sound) { StopLocked(sound); });
}

int SoundFXRewindHandle(SoundHandle hSound) {
    // A live sound gives 0 even when it is not playing and there is nothing to rewind.
    return SoundFXWithSound(hSound, [](WAVBuffer& sound) { RewindLocked(sound); }) ? 0 : -1;
}

bool SoundFXIsPlayingHandle(SoundHandle hSound) {
    if (!g_bEnabled.load()) return false;
    int nPlaying = 0;
    SoundFXWithSound(hSound, [&](WAVBuffer& sound) {
        if (sound.m_bPlaying) nPlaying = IsPlayingLocked(sound);
    });
    return nPlaying != 0;
}

int SoundFXSetFrequencyHandle(SoundHandle hSound, uint32_t nHz) {
    int nResult = 0;
    SoundFXWithSound(hSound,
                     [&](WAVBuffer& sound) { nResult = SetFrequencyLocked(sound, nHz, true); });
    return nResult;
}

int SoundFXSetFrequencyScaleHandle(SoundHandle hSound, float fScale) {
    int nResult = 0;
    SoundFXWithSound(hSound,
                     [&](WAVBuffer& sound) { nResult = SetFrequencyScaleLocked(sound, fScale); });
    return nResult;
}

void PlayUISound(const char* pszName) {
    if (!InterfaceSoundsAllowed.load()) return;
    SoundHandle hPrevious = 0;
    {
        Guard guard(g_soundLock);
        // Taking the handle out under the lock means only one caller gets to stop and delete this
        // sound. Those two calls take the lock themselves and so come after the block.
        hPrevious = std::exchange(g_hUISound, 0);
    }
    SoundFXStopHandle(hPrevious);
    SoundFXDeleteHandle(hPrevious);
    // A null or empty name ends here, with the previous sound silenced.
    if (!pszName || !*pszName) return;
    std::string strPath;
    if (!FindSoundFile(strPath, pszName)) return;
    const SoundHandle hSound = SoundFXCreateSoundHandle(strPath, false, true, 1.0f);
    if (!hSound) return;
    {
        Guard guard(g_soundLock);
        g_hUISound = hSound;
    }
    SoundFXRewindHandle(hSound);
    SoundFXPlayHandle(hSound);
}

// ---- volume and factors ----

void SoundFXSetMasterVolume(float fVolume) {
    const float f = std::clamp(fVolume, 0.0f, 1.0f);
    g_nMaster.store(SoundVolumeOffset(f));
    // The volume also works the switch: 0 turns sound off and gives up the device. A later volume
    // above 0 turns the switch on, but the fallback mode stays until SoundFXResume.
    g_bEnabled.store(f != 0.0f);
    if (f == 0.0f) SoundFXSuspend();
}

float SoundFXGetMasterVolume() {
    // Off reads as 0, whatever master offset is stored.
    if (!g_bEnabled.load()) return 0.0f;
    return float(SoundVolumeFactor(g_nMaster.load()));
}

void SoundFXSetDistFactor(float fFactor) { g_fDistFactor.store(fFactor); }
void SoundFXSetStereoFactor(float fFactor) { g_fStereoFactor.store(fFactor); }
float SoundFXGetDistFactor() { return g_fDistFactor.load(); }
float SoundFXGetStereoFactor() { return g_fStereoFactor.load(); }

bool SoundFXEnabled() { return g_bEnabled.load(); }
void SoundFXSetEnabled(bool bOn) { g_bEnabled.store(bOn); }
bool SoundFXFallbackMode() { return g_bFallback.load(); }

// ---- seams ----

uint32_t SoundFXFilesLoaded() { return g_nFilesLoaded.load(); }

// The previous player is returned so that a test can put it back.
SoundFallbackPlayer SetSoundFXFallbackPlayer(SoundFallbackPlayer fnPlayer) {
    std::lock_guard guard(g_playerLock);
    return std::exchange(g_fnPlayer, std::move(fnPlayer));
}

void SoundFXReset() {
    // Must come before the guard, because SoundFXExit takes the same lock.
    SoundFXExit();
    Guard guard(g_soundLock);
    g_bEnabled = true;
    g_bFallback = false;
    g_bExiting = false;
    g_nMaster = 0;
    g_fDistFactor = 1.0f;
    g_fStereoFactor = 1.0f;
    g_nCreateFailures = 0;
    // Lets SoundFXInit do its work again; SoundFXExit alone leaves the count, and a further start
    // would return 0.
    g_nStarted = 0;
    g_strFolder.clear();
}

// ---- device, start and end ----

int SoundFXCreateDevice() {
    if (!g_bEnabled.load() || g_bExiting.load() || !g_bSlotsMade) return 0;
    if (g_pDevice) return 1;
    platform::ESoundError eError = platform::ESoundError::None;
    g_pDevice = platform::AcquireSoundOutput(&eError);
    if (g_pDevice) return 1;
    // Only the first failure is reported, because plays and loads may come back here many times.
    const bool bFirst = g_nCreateFailures.fetch_add(1) == 0;
    if (eError == platform::ESoundError::NoDevice) {
        // From here on slot sounds go to the file player, and object sounds are checked but not
        // loaded.
        g_bFallback = true;
        if (bFirst) SoundFXReportError(sfx::DSERR_NODRIVER, "Couldn't create a Directsound object");
        return 0;
    }
    if (!bFirst) return 0;
    if (eError == platform::ESoundError::OutOfMemory) {
        DebugLogText(
            "Couldn't create a Directsound object:\n"
            "Directsound can not coexist with waveform-audio\n");
        // The output is released and asked for once more; this second try happens on the first
        // failure only.
        platform::ReleaseSoundOutput();
        g_pDevice = platform::AcquireSoundOutput(&eError);
        return g_pDevice ? 1 : 0;
    }
    SoundFXReportError(ErrorCode(eError), "Couldn't create a Directsound object");
    return 0;
}

int SoundFXInit() {
    // The count goes up before anything else, so of several callers just one does the start.
    if (g_nStarted.fetch_add(1) != 0) return 0;
    const std::string strDefault = BaseFolderText() + "SOUNDS\\";
    std::string strFolder = GetDirSetting("Sounds", strDefault.c_str(), true);
    {
        Guard guard(g_soundLock);
        // A missing or overlong folder turns sound off, but the start goes on and still makes the
        // slot records.
        if (strFolder.empty() || strFolder.size() >= kFolderLimit) {
            g_bEnabled = false;
            g_strFolder.clear();
        } else {
            if (!IsSeparator(strFolder.back())) strFolder += '\\';
            g_strFolder = strFolder;
        }
        for (std::unique_ptr<WAVBuffer>& pSlot : g_slots) pSlot = std::make_unique<WAVBuffer>();
        g_bSlotsMade = true;
    }
    RegisterPtrDescriber({DescribeWAVBuffer, uint16_t(kAtomSound)});
    // The first slot's file stands for the whole folder: if it is no readable WAVE file, sound
    // goes off. The switch is tested first, so strFolder has its separator by now.
    if (g_bEnabled.load() && !SoundFXCheckWaveFile(strFolder + kSlotFiles[0], true))
        g_bEnabled = false;
    return SoundFXCreateDevice();
}

void SoundFXSuspend() {
    // The master tick is held while a box or another program has the screen: nothing changes.
    if (!MainTimerAllowed.load() && !ShellPort()->MainTickRunning()) return;
    {
        Guard guard(g_soundLock);
        // Only buffers go; files, volumes and loop flags stay, so a later play can bring each
        // sound back.
        for (WAVBuffer* p = FirstObject(); p; p = p->m_pNext.get()) ReleaseBuffer(*p);
        for (std::unique_ptr<WAVBuffer>& pSlot : g_slots)
            if (pSlot) ReleaseBuffer(*pSlot);
        g_pDevice.reset();
        // Keeps Restore from making a new device and sends slot sounds to the file player until
        // SoundFXResume.
        g_bFallback = true;
    }
    platform::ReleaseSoundOutput();
}

int SoundFXResume() {
    if (!g_bFallback.load()) return 0;
    Guard guard(g_soundLock);
    // No buffers are loaded here; an object sound gets its own back at its next play, and a slot
    // in PlaySlotSound.
    const int nResult = SoundFXCreateDevice();
    g_bFallback = false;
    return nResult;
}

void SoundFXExit() {
    // Set before waiting for the lock, so a thread that holds it now cannot start making a new
    // device.
    g_bExiting = true;
    {
        Guard guard(g_soundLock);
        if (WAVBuffer* pAnchor = Anchor()) {
            // The list is freed at the end of this block, still under the lock and before the slot
            // records and the device go.
            std::unique_ptr<WAVBuffer> pList = std::move(pAnchor->m_pNext);
        }
        for (std::unique_ptr<WAVBuffer>& pSlot : g_slots) pSlot.reset();
        g_bSlotsMade = false;
        g_hUISound = 0;
        g_pDevice.reset();
    }
    FallbackPlayerStop();
    platform::ReleaseSoundOutput();
}
