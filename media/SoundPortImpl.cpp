/*
 * Connects the sound port's virtual methods to the free functions of the sound effects, video and
 * voice modules. Most methods forward their arguments and only adapt types, such as integer flags
 * to bool or a result code to the port's convention. Properties of a single sound are read through
 * Field and written through SoundFXWithSound, which hands the sound to a callback. The class keeps
 * no fields of its own, so the state lies in the modules behind it. InstallSoundOwnPort puts an
 * instance in place and RemoveSoundPort replaces it with a null pointer.
 */
#include "media/SoundPortImpl.h"

#include "media/voice/VoiceChat.h"

#include "media/SoundFX.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "platform/media/Sequencer.h"
#include "platform/media/SoundInput.h"
#include "platform/media/SoundOutput.h"

namespace {

// A field of a live sound, or the empty value.
template <class T, class F>
T Field(SoundHandle hSound, F fnRead) {
    // Value-initialised, so if the callback is not run the caller gets 0, false or an empty string
    // and cannot tell that from a real value of the same kind. The callback writes to this local
    // by reference and so has to run before SoundFXWithSound returns.
    T value{};
    SoundFXWithSound(hSound, [&](WAVBuffer& sound) { value = fnRead(sound); });
    return value;
}

// The port's operations answer 0 for success; the frequency operations give 1.
int Success(int nResult) { return nResult == 1 ? 0 : CNullSoundPort::kNoSoundEngine; }

}  // namespace

// The leading :: matters here and in the other methods that share a name with a module function:
// without it the method would call itself without end.
int CSoundPortImpl::PlaySlotSound(int32_t nSlot, bool bLoop, const void* pExtra) {
    return ::PlaySlotSound(nSlot, bLoop, pExtra);
}

void CSoundPortImpl::FreeSlotSound(int32_t nSlot) { ::FreeSlotSound(nSlot); }

void CSoundPortImpl::StopSlotSound(int32_t nSlot) { ::StopSlotSound(nSlot); }

// Both flags count as set for any nonzero value, so nLoop = 2 loops just as 1 does.
SoundHandle CSoundPortImpl::SoundFXCreateSound(const std::string& strFile, int32_t nLoop,
                                               int32_t nQuiet, float fVolume) {
    return SoundFXCreateSoundHandle(strFile, nLoop != 0, nQuiet != 0, fVolume);
}

void CSoundPortImpl::SoundFXDeleteSound(SoundHandle hSound) { SoundFXDeleteHandle(hSound); }

// The position is stored before the start, so the sound does not begin at the place left by an
// earlier play. The owner pointer is ignored and the result of the start is dropped; WavStart
// returns it.
void CSoundPortImpl::WavPlay(SoundHandle hSound, const void*, const CVector& pos) {
    WavSetPosition(hSound, pos);
    SoundFXPlayHandle(hSound);
}

void CSoundPortImpl::WavStop(SoundHandle hSound) { SoundFXStopHandle(hSound); }

// A yes or no in the form of a count: 1 does not mean that there is exactly one device. It asks
// through AcquireSoundOutput, the same call FallbackPlayFile makes before it plays, so the
// question is more than a passive look.
uint32_t CSoundPortImpl::WaveOutDevices() { return platform::AcquireSoundOutput() ? 1 : 0; }

uint32_t CSoundPortImpl::WaveInDevices() { return platform::SoundInputPresent() ? 1 : 0; }

uint32_t CSoundPortImpl::MidiOutDevices() { return platform::SequencerAvailable() ? 1 : 0; }

void CSoundPortImpl::SoundFXSuspend() { ::SoundFXSuspend(); }

void CSoundPortImpl::SoundFXResume() { ::SoundFXResume(); }

void CSoundPortImpl::SoundFXExit() { ::SoundFXExit(); }

bool CSoundPortImpl::SoundSwitch() { return SoundFXEnabled(); }

// Called by a lock wait that found the module stuck: the lock may be held for good, so only the
// switch goes off.
void CSoundPortImpl::SoundSwitchOff() { SoundFXSetEnabled(false); }

float CSoundPortImpl::GetMasterVolume() { return SoundFXGetMasterVolume(); }

void CSoundPortImpl::SetMasterVolume(float fVolume) { SoundFXSetMasterVolume(fVolume); }

float CSoundPortImpl::GetDistFactor() { return SoundFXGetDistFactor(); }

void CSoundPortImpl::SetDistFactor(float fFactor) { SoundFXSetDistFactor(fFactor); }

float CSoundPortImpl::GetStereoFactor() { return SoundFXGetStereoFactor(); }

void CSoundPortImpl::SetStereoFactor(float fFactor) { SoundFXSetStereoFactor(fFactor); }

std::string CSoundPortImpl::SoundFolder() { return GetSoundFolder(); }

// Same creation call as SoundFXCreateSound with the quiet flag fixed to true.
SoundHandle CSoundPortImpl::SoundFXCreateSoundQuiet(const std::string& strFile, int32_t nLoop,
                                                    float fVolume) {
    return SoundFXCreateSoundHandle(strFile, nLoop != 0, true, fVolume);
}

// Turns the module's output parameter into a return value; strPath starts empty and stays so if
// the search writes nothing to it.
std::string CSoundPortImpl::FindSoundFile(const std::string& strName) {
    std::string strPath;
    ::FindSoundFile(strPath, strName);
    return strPath;
}

// The position travels as the untyped extra argument that PlaySlotSound passes through as it is.
// It points at the caller's vector and is valid only while that vector lives.
int CSoundPortImpl::PlaySlotSoundAt(int32_t nSlot, bool bLoop, const CVector& pos) {
    return ::PlaySlotSound(nSlot, bLoop, &pos);
}

bool CSoundPortImpl::SlotSoundPlaying(int32_t nSlot) { return IsSlotSoundPlaying(nSlot) != 0; }

int CSoundPortImpl::WavPlayOnce(SoundHandle hSound) { return SoundFXPlaySyncHandle(hSound); }

int CSoundPortImpl::WavStart(SoundHandle hSound) { return SoundFXPlayHandle(hSound); }

int CSoundPortImpl::WavRewind(SoundHandle hSound) { return SoundFXRewindHandle(hSound); }

bool CSoundPortImpl::WavIsPlaying(SoundHandle hSound) { return SoundFXIsPlayingHandle(hSound); }

int CSoundPortImpl::WavSetFrequency(SoundHandle hSound, int32_t nHz) {
    // Refused before the cast to unsigned, which would turn -1 into 4294967295 Hz.
    if (nHz < 0) return kNoSoundEngine;
    return Success(SoundFXSetFrequencyHandle(hSound, uint32_t(nHz)));
}

int CSoundPortImpl::WavSetFrequencyFactor(SoundHandle hSound, float fFactor) {
    return Success(SoundFXSetFrequencyScaleHandle(hSound, fFactor));
}

// The lambda returns the name by value, so the caller's string does not depend on the sound still
// existing afterwards.
std::string CSoundPortImpl::WavFileName(SoundHandle hSound) {
    return Field<std::string>(hSound, [](WAVBuffer& sound) { return sound.m_strFile; });
}

int32_t CSoundPortImpl::WavVolumeOffset(SoundHandle hSound) {
    return Field<int32_t>(hSound, [](WAVBuffer& sound) { return sound.m_nVolume; });
}

void CSoundPortImpl::WavSetVolumeOffset(SoundHandle hSound, int32_t nOffset) {
    SoundFXWithSound(hSound, [&](WAVBuffer& sound) { sound.m_nVolume = nOffset; });
}

int32_t CSoundPortImpl::WavBaseFrequency(SoundHandle hSound) {
    return Field<int32_t>(hSound, [](WAVBuffer& sound) { return int32_t(sound.m_nFrequency); });
}

int32_t CSoundPortImpl::WavLength(SoundHandle hSound) {
    return Field<int32_t>(hSound, [](WAVBuffer& sound) { return int32_t(sound.m_nLength); });
}

int32_t CSoundPortImpl::WavSize(SoundHandle hSound) {
    return Field<int32_t>(hSound, [](WAVBuffer& sound) { return int32_t(sound.m_nSize); });
}

bool CSoundPortImpl::WavLoop(SoundHandle hSound) {
    return Field<bool>(hSound, [](WAVBuffer& sound) { return sound.m_bLoop != 0; });
}

void CSoundPortImpl::WavSetLoop(SoundHandle hSound, bool bLoop) {
    // The field is an integer: written as 1 or 0 here, while WavLoop reads any nonzero value as
    // looping.
    SoundFXWithSound(hSound, [&](WAVBuffer& sound) { sound.m_bLoop = bLoop ? 1 : 0; });
}

void CSoundPortImpl::WavSetPosition(SoundHandle hSound, const CVector& pos) {
    // All three coordinates are written in one callback, so they belong to a single visit to the
    // sound rather than three separate lookups.
    SoundFXWithSound(hSound, [&](WAVBuffer& sound) {
        sound.m_afPos[0] = pos.x;
        sound.m_afPos[1] = pos.y;
        sound.m_afPos[2] = pos.z;
    });
}

// An empty name is passed on as a null pointer, not as an empty C string.
void CSoundPortImpl::PlayUISound(const std::string& strName) {
    ::PlayUISound(strName.empty() ? nullptr : strName.c_str());
}

void CSoundPortImpl::VideoStart() { ::VideoStart(); }

void CSoundPortImpl::VideoStop() { ::VideoStop(); }

void CSoundPortImpl::CloseWebcamPicture(uint32_t dwIPAddr) { RemoveVideoPicture(dwIPAddr); }

void CSoundPortImpl::VideoReloadSettings() { ::VideoReloadSettings(); }

void CSoundPortImpl::ReceiveVideoPicture(std::span<const uint8_t> message, CVisSock* pSock) {
    ::ReceiveVideoPicture(message, pSock);
}

// The port is handed over as a shared pointer, so a caller that still holds a copy keeps the
// object alive after RemoveSoundPort.
void InstallSoundOwnPort() { InstallSoundPort(std::make_shared<CSoundPortImpl>()); }

void RemoveSoundPort() { InstallSoundPort(nullptr); }

bool CSoundPortImpl::VoiceAvailable() { return ::VoiceAvailable(); }
// The string goes on unchanged to VoiceConnectSpace, which has another name and so needs no
// leading ::.
void CSoundPortImpl::VoiceConnectClient(const std::string& strGuid) { VoiceConnectSpace(strGuid); }
void CSoundPortImpl::VoiceStop(int nMode) { ::VoiceStop(nMode); }
void CSoundPortImpl::VoiceStart(int nMode) { ::VoiceStart(nMode); }
void CSoundPortImpl::VoiceAddVisitor(CSpaceRecord* pSpace) { ::VoiceAddVisitor(pSpace); }
void CSoundPortImpl::VoiceRemoveVisitor(CSpaceRecord* pSpace) { ::VoiceRemoveVisitor(pSpace); }
void CSoundPortImpl::VoiceRelease() { ::VoiceRelease(); }
// The activation's check: the argument is whether voice was just switched on.
void CSoundPortImpl::VoiceCheckAvailable(bool bReport) { ::VoiceCheckAvailable(bReport ? 1 : 0); }
void CSoundPortImpl::VoiceSendTalk(int nOn) { ::VoiceSendTalk(nOn); }
bool CSoundPortImpl::VoiceTalking() { return ::VoiceTalking(); }
