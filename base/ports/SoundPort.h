#pragma once

// The port of subsystem 13 media: what lower code needs of sound, voice and video.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/Port.h"

#include <atomic>


using SoundHandle = uintptr_t;  // a positioned wave sound; 0 is none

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











    // PlayUISound: stops the interface sound; with a name, plays its sound file (name ".WAV")
    // when sound is on and the file exists.
    virtual void PlayUISound(const std::string& strName) = 0;

    // ---- voice and video ----
    // The voice client can be used.
    virtual bool VoiceAvailable() = 0;
    // VoiceConnectClient: the voice client to the own host address, for the space of that GUID text.
    virtual void VoiceConnectClient(const std::string& strGuid) = 0;
    virtual void VoiceStop(int nMode) = 0;
    // The webcam video.
    virtual void VideoStart() = 0;
    virtual void VideoStop() = 0;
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

private:
    std::atomic<float> m_fMasterVolume{1.0f};
    std::atomic<float> m_fDistFactor{1.0f};
    std::atomic<float> m_fStereoFactor{1.0f};

public:
    void PlayUISound(const std::string&) override {}
    bool VoiceAvailable() override { return false; }
    void VoiceConnectClient(const std::string&) override {}
    void VoiceStop(int) override {}
    void VideoStart() override {}
    void VideoStop() override {}
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<ISoundPort> InstallSoundPort(std::shared_ptr<ISoundPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<ISoundPort> SoundPort();
bool SoundPortInstalled();
