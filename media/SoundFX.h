#pragma once

// The sound effects: ten predefined slot sounds and the object sounds that scripts, actors and
// rooms load from WAVE files, each a static sound on the process's sound output. A file is read
// once: a further sound of the same base name plays a duplicate voice of the loaded samples.
// Without an output, and while suspended, slot sounds go to a plain file player and object
// sounds stay silent. Plain functions over program-wide state, guarded by one spin lock (the
// sound lock) that is never entered twice by one thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/files/WaveFile.h"
#include "base/ports/SoundPort.h"
#include "script/runtime/Poly.h"

namespace platform {
class CStaticSound;
}

inline constexpr int32_t kSoundSlots = 10;

// One loaded sound. A new record is zero but for the position, which stays unset; a duplicate
// copies the file (a new copy), a duplicate of the buffer, the volume offset, base frequency,
// length, data size and loop flag, and starts not playing.
struct WAVBuffer {
    std::string m_strFile;                              // full path; empty for slot records
    std::unique_ptr<platform::CStaticSound> m_pBuffer;  // none before loading, after a release
    std::unique_ptr<WAVBuffer> m_pNext;                 // the object-sound list
    int32_t m_bPlaying = 0;
    int32_t m_nVolume = 0;      // hundredths of a decibel added to the master volume
    uint32_t m_nFrequency = 0;  // the format's rate, or the last frequency set
    uint32_t m_nLength = 0;     // frames
    uint32_t m_nSize = 0;       // bytes of sample data
    int32_t m_bLoop = 0;
    float m_afPos[3];           // x kSoundNoPlace: none; playback does not use it
    SoundHandle m_nHandle = 0;  // what the sound port hands out for the record

    WAVBuffer();
    ~WAVBuffer();
    WAVBuffer(const WAVBuffer&) = delete;
    WAVBuffer& operator=(const WAVBuffer&) = delete;

    // 0 when the sound plays, the output's error code, or -1 when no buffer can be had. A
    // one-shot sound that plays starts over; a looping one goes on unchanged.
    int32_t Play(const void* pLocation = nullptr);
    // Plays once and waits for its length; the play result.
    int32_t PlaySync(const void* pLocation = nullptr);
    int32_t Stop();
    void Rewind();
    int IsPlaying();
    // 1 on success; nHz becomes the base frequency.
    int SetFrequency(uint32_t nHz);
    // 1 on success; plays at the base frequency times fScale, the base unchanged.
    int SetFrequencyScale(float fScale);
    // The volume offset of a factor 0..1.
    void SetVolume(float fFactor);
    // Reads the file into a new buffer; 1 also when there is no device to put it on.
    int Load(const std::string& strPath, bool bQuiet);
    // Gets a buffer back for a record that lost or never had one.
    void Restore();
    // The static buffer for the format and data; the output's error code, 0 on success.
    int32_t CreateBuffer(const WaveFormat& format, const std::vector<uint8_t>& data);
};

// The codes the sound effects report: those of the WAVE reader, and the output's failures
// under the names the report table gives them.
namespace sfx {
inline constexpr int32_t DSERR_ALLOCATED = int32_t(0x8878000A);
inline constexpr int32_t DSERR_CONTROLUNAVAIL = int32_t(0x8878001E);
inline constexpr int32_t E_INVALIDARG = int32_t(0x80070057);
inline constexpr int32_t DSERR_INVALIDCALL = int32_t(0x88780032);
inline constexpr int32_t E_FAIL = int32_t(0x80004005);
inline constexpr int32_t DSERR_PRIOLEVELNEEDED = int32_t(0x88780046);
inline constexpr int32_t E_OUTOFMEMORY = int32_t(0x8007000E);
inline constexpr int32_t DSERR_BADFORMAT = int32_t(0x88780064);
inline constexpr int32_t E_NOTIMPL = int32_t(0x80004001);
inline constexpr int32_t DSERR_NODRIVER = int32_t(0x88780078);
inline constexpr int32_t DSERR_ALREADYINITIALIZED = int32_t(0x88780082);
inline constexpr int32_t CLASS_E_NOAGGREGATION = int32_t(0x80040110);
inline constexpr int32_t DSERR_BUFFERLOST = int32_t(0x88780096);
inline constexpr int32_t DSERR_OTHERAPPHASPRIO = int32_t(0x887800A0);
}  // namespace sfx

// ---- the module ----

// Starts the module once: the folder, the slot records, the check of slot 1's file and the
// device. 1 when a device exists afterwards; 0 on every later call.
int SoundFXInit();
// 1 when the device exists (made now or before).
int SoundFXCreateDevice();
// Deletes every record and releases the device; no device is made again in this run.
void SoundFXExit();
// Gives the device up (the records stay without buffers); nothing while the master tick is held.
void SoundFXSuspend();
// Takes the device back; 0 when not suspended.
int SoundFXResume();
void SoundFXSetMasterVolume(float fVolume);
float SoundFXGetMasterVolume();
void SoundFXSetDistFactor(float fFactor);
void SoundFXSetStereoFactor(float fFactor);
float SoundFXGetDistFactor();
float SoundFXGetStereoFactor();
// Sound on (the program-wide switch) and off; off also after a long wait on the sound lock.
bool SoundFXEnabled();
void SoundFXSetEnabled(bool bOn);
bool SoundFXFallbackMode();

// The folder with its trailing separator; empty while there is none.
std::string GetSoundFolder();
// 1 and the full path of the first of "<folder>Theme\<name>.WAV", "<folder><name>.WAV" and
// "<d>:\Tessarand\Sounds\<name>.WAV" (the installation drive, resolved as the path guard
// resolves it) that exists; else 0. Paths that would reach 260 characters are no candidates.
int FindSoundFile(std::string& strPath, const std::string& strName);

// Slots 1..10; another number gives the empty result.
int PlaySlotSound(int32_t nSlot, bool bLoop, const void* pLocation = nullptr);
void StopSlotSound(int32_t nSlot);
void FreeSlotSound(int32_t nSlot);
int IsSlotSoundPlaying(int32_t nSlot);

// A new object sound, shared with a loaded one of the same base name; null when sound is off or
// the file cannot be loaded.
WAVBuffer* SoundFXCreateSound(const std::string& strFile, bool bLoop, bool bQuiet, float fVolume);
// Unlinks and deletes a record of the object-sound list; anything else is left alone.
void SoundFXDeleteSound(WAVBuffer* pSound);
// Stops and deletes the previous interface sound, then plays the named one (none: only that).
void PlayUISound(const char* pszName);

// 1 when the file opens as a RIFF WAVE file; a failure is reported unless bQuiet.
int SoundFXCheckWaveFile(const std::string& strPath, bool bQuiet);
// A duplicate voice of the record's buffer, or null after the report.
std::unique_ptr<platform::CStaticSound> SoundFXDuplicateBuffer(const WAVBuffer& source);
// "%s (0x%x)\n" to the trace log: the text, and for a code other than 0 a colon, a line break
// and the code's text.
void SoundFXReportError(int32_t nCode, const char* pszText);
// The text of a code of the report table; empty for another.
const char* SoundFXErrorText(int32_t nCode);
// The text of a POINTER of class SOUND.
int DescribeWAVBuffer(const CPoly& value, uint32_t nClassAtom, char* pszBuf, size_t nSize);

// ---- the sound port's reach ----

// Runs fn on the live object sound of the handle under the sound lock; false when there is none.
bool SoundFXWithSound(SoundHandle hSound, const std::function<void(WAVBuffer&)>& fn);
// SoundFXCreateSound's record as its handle; 0 for none.
SoundHandle SoundFXCreateSoundHandle(const std::string& strFile, bool bLoop, bool bQuiet,
                                     float fVolume);
// Play, PlaySync, Stop, Rewind, IsPlaying and the frequency operations by handle: the empty
// result (-1 for the plays, 0 else) for a handle without a live record.
int32_t SoundFXPlayHandle(SoundHandle hSound);
int32_t SoundFXPlaySyncHandle(SoundHandle hSound);
void SoundFXStopHandle(SoundHandle hSound);
int SoundFXRewindHandle(SoundHandle hSound);
bool SoundFXIsPlayingHandle(SoundHandle hSound);
int SoundFXSetFrequencyHandle(SoundHandle hSound, uint32_t nHz);
int SoundFXSetFrequencyScaleHandle(SoundHandle hSound, float fScale);
void SoundFXDeleteHandle(SoundHandle hSound);

// ---- seams for the tests ----

// How many WAVE files were read into buffers.
uint32_t SoundFXFilesLoaded();
// Replaces the file player of the fallback mode (null: the real one) and returns the previous.
using SoundFallbackPlayer = std::function<int(const std::string& strPath)>;
SoundFallbackPlayer SetSoundFXFallbackPlayer(SoundFallbackPlayer fnPlayer);
// Starts the module's state afresh, as at the start of a run (after SoundFXExit).
void SoundFXReset();
