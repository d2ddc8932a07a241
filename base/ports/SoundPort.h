#pragma once

// The port of subsystem 13 media: what lower code needs of sound, voice and video.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/Port.h"

class CSpaceRecord;
class CVisSock;

#include <atomic>


using SoundHandle = uintptr_t;  // a positioned wave sound; 0 is none
// The x of a sound's place that means it has none (the largest float).
inline constexpr float kSoundNoPlace = 3.4028235e38f;
// A volume factor, clamped into 0..1, as the volume offset of a sound: hundredths of a decibel,
// 0 (full) down to -10000.
inline int32_t SoundVolumeOffset(float fFactor) {
    const float f = fFactor > 1.0f ? 1.0f : (fFactor > 0.0f ? fFactor : 0.0f);
    const float fOffset = (f - 1.0f) * 10000.0f;
    return int32_t(fOffset < 0 ? fOffset - 0.5f : fOffset + 0.5f);
}
// The inverse: the volume factor of an offset.
inline double SoundVolumeFactor(int32_t nOffset) { return 1.0 + nOffset / 10000.0; }

class ISoundPort {
public:
    virtual ~ISoundPort() = default;

    // Plays slot sound 1..10 (looping when bLoop), loading it on first use; non-zero while it plays.
    virtual int PlaySlotSound(int32_t nSlot, bool bLoop, const void* pExtra) = 0;
    virtual void FreeSlotSound(int32_t nSlot) = 0;
    // Stops slot sound 1..10 when it plays; it stays loaded.
    virtual void StopSlotSound(int32_t nSlot) = 0;
    // The wave file (".WAV" added), looping flag, a reserved word and a volume factor.
    virtual SoundHandle SoundFXCreateSound(const std::string& strFile, int32_t nLoop,
                                           int32_t nReserved, float fVolume) = 0;
    virtual void SoundFXDeleteSound(SoundHandle hSound) = 0;
    // The sound, its owner and where it sounds.
    virtual void WavPlay(SoundHandle hSound, const void* pOwner, const CVector& pos) = 0;
    // Stops the sound where it plays; nothing for a sound that is silent.
    virtual void WavStop(SoundHandle hSound) = 0;

    // The number of wave-out, wave-in, MIDI-out, MIDI-in and auxiliary devices it drives.
    virtual uint32_t WaveOutDevices() = 0;
    virtual uint32_t WaveInDevices() = 0;
    virtual uint32_t MidiOutDevices() = 0;
    virtual uint32_t MidiInDevices() = 0;
    virtual uint32_t AuxDevices() = 0;
    // Releases the sound buffers and the device (full-screen video takes the sound over).
    virtual void SoundFXSuspend() = 0;
    // Re-creates the device and leaves the fallback player.
    virtual void SoundFXResume() = 0;
    // Shuts the engine down for the rest of the run (another program keeps the device).
    virtual void SoundFXExit() = 0;
    // The sound switch: on while the sounds are wanted (it goes off when the device is closed
    // after lock-wait time-outs).
    virtual bool SoundSwitch() = 0;
    // Turns the switch off and closes the device (a lock wait in the sound module timed out).
    virtual void SoundSwitchOff() = 0;
    // The master volume (0 to 1), the distance attenuation factor and the stereo factor of
    // object sounds.
    virtual float GetMasterVolume() = 0;
    virtual void SetMasterVolume(float fVolume) = 0;
    virtual float GetDistFactor() = 0;
    virtual void SetDistFactor(float fFactor) = 0;
    virtual float GetStereoFactor() = 0;
    virtual void SetStereoFactor(float fFactor) = 0;
    // The folder of the program's wave files (actor sounds among them), a host path; empty while
    // there is none.
    virtual std::string SoundFolder() = 0;

    // ---- sound objects driven by scripts and actors ----
    // As SoundFXCreateSound, but a file that cannot be loaded is not shown to the user.
    virtual SoundHandle SoundFXCreateSoundQuiet(const std::string& strFile, int32_t nLoop,
                                                float fVolume) = 0;
    // The file of a sound name: the theme folder, the sound folder, then the installation
    // medium, ".WAV" appended; empty when there is none.
    virtual std::string FindSoundFile(const std::string& strName) = 0;
    // PlaySlotSound at a place (x kSoundNoPlace: none); the engine's answer, non-zero when it
    // plays.
    virtual int PlaySlotSoundAt(int32_t nSlot, bool bLoop, const CVector& pos) = 0;
    virtual bool SlotSoundPlaying(int32_t nSlot) = 0;
    // Plays the sound once from its position and returns when it has ended. The operations on a
    // sound answer 0 for success, else an error code.
    virtual int WavPlayOnce(SoundHandle hSound) = 0;
    // Starts it from its position, looping when its loop flag is set.
    virtual int WavStart(SoundHandle hSound) = 0;
    virtual int WavRewind(SoundHandle hSound) = 0;
    virtual bool WavIsPlaying(SoundHandle hSound) = 0;
    // Plays at nHz, which becomes the base frequency.
    virtual int WavSetFrequency(SoundHandle hSound, int32_t nHz) = 0;
    // Plays at the base frequency times fFactor.
    virtual int WavSetFrequencyFactor(SoundHandle hSound, float fFactor) = 0;
    // The sound object's fields: the file it came from, the volume offset in hundredths of a
    // decibel (0 down to -10000), the base frequency in Hz, the length in frames, the size of
    // its data in bytes, the loop flag and the place (x kSoundNoPlace: none).
    virtual std::string WavFileName(SoundHandle hSound) = 0;
    virtual int32_t WavVolumeOffset(SoundHandle hSound) = 0;
    virtual void WavSetVolumeOffset(SoundHandle hSound, int32_t nOffset) = 0;
    virtual int32_t WavBaseFrequency(SoundHandle hSound) = 0;
    virtual int32_t WavLength(SoundHandle hSound) = 0;
    virtual int32_t WavSize(SoundHandle hSound) = 0;
    virtual bool WavLoop(SoundHandle hSound) = 0;
    virtual void WavSetLoop(SoundHandle hSound, bool bLoop) = 0;
    virtual void WavSetPosition(SoundHandle hSound, const CVector& pos) = 0;











    // PlayUISound: stops the interface sound; with a name, plays its sound file (name ".WAV")
    // when sound is on and the file exists.
    virtual void PlayUISound(const std::string& strName) = 0;

    // ---- voice and video ----
    // The voice client can be used.
    virtual bool VoiceAvailable() = 0;
    // VoiceConnectClient: the voice client to the own host address, for the space of that GUID text.
    virtual void VoiceConnectClient(const std::string& strGuid) = 0;
    virtual void VoiceStop(int nMode) = 0;
    // VoiceStart: voice chat in the space on screen started (the owner's side), as VoiceStop's
    // counterpart with the same mode.
    virtual void VoiceStart(int nMode) = 0;
    // VoiceAddVisitor: a space with the voice right taken into voice chat (a voice group named
    // by its GUID); VoiceRemoveVisitor: its visitors taken out of the voice session.
    virtual void VoiceAddVisitor(CSpaceRecord* pSpace) = 0;
    virtual void VoiceRemoveVisitor(CSpaceRecord* pSpace) = 0;
    // The webcam video.
    virtual void VideoStart() = 0;
    virtual void VideoStop() = 0;
    // The webcam picture of the peer at the IPv4 address closed.
    virtual void CloseWebcamPicture(uint32_t dwIPAddr) = 0;
    // VoiceRelease: voice chat stopped and its objects released (a user logs out).
    virtual void VoiceRelease() = 0;
    // VoiceCheckAvailable: voice chat tested again; with bReport a failure is shown.
    virtual void VoiceCheckAvailable(bool bReport) = 0;
    // VideoReloadSettings: the webcam stopped and the video settings read again.
    virtual void VideoReloadSettings() = 0;
    // ReceiveVideoPicture: a webcam snapshot message (whole) of a peer, from its connection when
    // known.
    virtual void ReceiveVideoPicture(std::span<const uint8_t> message, CVisSock* pSock) = 0;
    // VoiceSendTalk: push-to-talk pressed (1) or released (0); VoiceTalking: the talking
    // indicator, set while the own voice is sent.
    virtual void VoiceSendTalk(int nOn) = 0;
    virtual bool VoiceTalking() = 0;
};

// The answers while the owner is not installed.
class CNullSoundPort : public ISoundPort {
public:
    int PlaySlotSound(int32_t, bool, const void*) override { return 0; }
    void FreeSlotSound(int32_t) override {}
    void StopSlotSound(int32_t) override {}
    SoundHandle SoundFXCreateSound(const std::string&, int32_t, int32_t, float) override { return 0; }
    void SoundFXDeleteSound(SoundHandle) override {}
    void WavPlay(SoundHandle, const void*, const CVector&) override {}
    void WavStop(SoundHandle) override {}

    uint32_t WaveOutDevices() override { return 0; }
    uint32_t WaveInDevices() override { return 0; }
    uint32_t MidiOutDevices() override { return 0; }
    uint32_t MidiInDevices() override { return 0; }
    uint32_t AuxDevices() override { return 0; }
    void SoundFXSuspend() override {}
    void SoundFXResume() override {}
    void SoundFXExit() override {}
    // The setting "Settings" "Sounds" is "1" (its default).
    bool SoundSwitch() override;
    void SoundSwitchOff() override {}
    // Without the sound module the factors are only kept (1.0 at start), so that a getter answers
    // what the setter stored.
    float GetMasterVolume() override { return m_fMasterVolume.load(); }
    void SetMasterVolume(float fVolume) override { m_fMasterVolume.store(fVolume); }
    float GetDistFactor() override { return m_fDistFactor.load(); }
    void SetDistFactor(float fFactor) override { m_fDistFactor.store(fFactor); }
    float GetStereoFactor() override { return m_fStereoFactor.load(); }
    void SetStereoFactor(float fFactor) override { m_fStereoFactor.store(fFactor); }
    std::string SoundFolder() override { return {}; }
    SoundHandle SoundFXCreateSoundQuiet(const std::string&, int32_t, float) override { return 0; }
    std::string FindSoundFile(const std::string&) override { return {}; }
    int PlaySlotSoundAt(int32_t, bool, const CVector&) override { return 0; }
    bool SlotSoundPlaying(int32_t) override { return false; }
    // Without the engine there is no sound to play: every operation fails.
    int WavPlayOnce(SoundHandle) override { return kNoSoundEngine; }
    int WavStart(SoundHandle) override { return kNoSoundEngine; }
    int WavRewind(SoundHandle) override { return kNoSoundEngine; }
    bool WavIsPlaying(SoundHandle) override { return false; }
    int WavSetFrequency(SoundHandle, int32_t) override { return kNoSoundEngine; }
    int WavSetFrequencyFactor(SoundHandle, float) override { return kNoSoundEngine; }
    std::string WavFileName(SoundHandle) override { return {}; }
    int32_t WavVolumeOffset(SoundHandle) override { return 0; }
    void WavSetVolumeOffset(SoundHandle, int32_t) override {}
    int32_t WavBaseFrequency(SoundHandle) override { return 0; }
    int32_t WavLength(SoundHandle) override { return 0; }
    int32_t WavSize(SoundHandle) override { return 0; }
    bool WavLoop(SoundHandle) override { return false; }
    void WavSetLoop(SoundHandle, bool) override {}
    void WavSetPosition(SoundHandle, const CVector&) override {}
    static constexpr int kNoSoundEngine = -1;

private:
    std::atomic<float> m_fMasterVolume{1.0f};
    std::atomic<float> m_fDistFactor{1.0f};
    std::atomic<float> m_fStereoFactor{1.0f};

public:
    void PlayUISound(const std::string&) override {}
    bool VoiceAvailable() override { return false; }
    void VoiceConnectClient(const std::string&) override {}
    void VoiceStop(int) override {}
    void VoiceStart(int) override {}
    void VoiceAddVisitor(CSpaceRecord*) override {}
    void VoiceRemoveVisitor(CSpaceRecord*) override {}
    void VideoStart() override {}
    void VideoStop() override {}
    void CloseWebcamPicture(uint32_t) override {}
    void VoiceRelease() override {}
    void VoiceCheckAvailable(bool) override {}
    void VideoReloadSettings() override {}
    void ReceiveVideoPicture(std::span<const uint8_t>, CVisSock*) override {}
    void VoiceSendTalk(int) override {}
    bool VoiceTalking() override { return false; }
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<ISoundPort> InstallSoundPort(std::shared_ptr<ISoundPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<ISoundPort> SoundPort();
bool SoundPortInstalled();
