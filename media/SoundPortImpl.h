/*
 * Declares the working sound port, through which code that knows only the base interface reaches
 * sound effects, voice chat and video. Sounds are addressed in two ways: by slot number, or by a
 * handle that a create method returns and the Wav methods take until SoundFXDeleteSound.
 * InstallSoundOwnPort and RemoveSoundPort switch the port in and out.
 */
#pragma once

// The sound effects' and the webcam pictures' answers to lower code, installed by MediaInit.
// Voice chat answers through media/voice/VoiceChat.h.
#include "base/ports/SoundPort.h"

// Derives from the null port, so an operation that is not overridden here keeps the null port's
// answer. The class adds no data members; a new method should likewise leave its state to the
// module it forwards to.
class CSoundPortImpl : public CNullSoundPort {
public:
    int PlaySlotSound(int32_t nSlot, bool bLoop, const void* pExtra) override;
    void FreeSlotSound(int32_t nSlot) override;
    void StopSlotSound(int32_t nSlot) override;
    SoundHandle SoundFXCreateSound(const std::string& strFile, int32_t nLoop, int32_t nQuiet,
                                   float fVolume) override;
    void SoundFXDeleteSound(SoundHandle hSound) override;
    // pOwner is there for the interface's signature only; the implementation does not read it. The
    // position is set first and the sound started second.
    void WavPlay(SoundHandle hSound, const void* pOwner, const CVector& pos) override;
    void WavStop(SoundHandle hSound) override;

    // These device counts are used as flags: 1 when the platform layer reports the service,
    // otherwise 0.
    uint32_t WaveOutDevices() override;
    uint32_t WaveInDevices() override;
    uint32_t MidiOutDevices() override;
    // MIDI input and auxiliary devices are reported as absent without asking the platform.
    uint32_t MidiInDevices() override { return 0; }
    uint32_t AuxDevices() override { return 0; }
    void SoundFXSuspend() override;
    void SoundFXResume() override;
    void SoundFXExit() override;
    bool SoundSwitch() override;
    void SoundSwitchOff() override;
    float GetMasterVolume() override;
    void SetMasterVolume(float fVolume) override;
    float GetDistFactor() override;
    void SetDistFactor(float fFactor) override;
    float GetStereoFactor() override;
    void SetStereoFactor(float fFactor) override;
    std::string SoundFolder() override;

    SoundHandle SoundFXCreateSoundQuiet(const std::string& strFile, int32_t nLoop,
                                        float fVolume) override;
    std::string FindSoundFile(const std::string& strName) override;
    // PlaySlotSound with the position as its extra argument, which spares callers the untyped
    // pointer.
    int PlaySlotSoundAt(int32_t nSlot, bool bLoop, const CVector& pos) override;
    bool SlotSoundPlaying(int32_t nSlot) override;
    int WavPlayOnce(SoundHandle hSound) override;
    // Starts the sound at the position it already has and returns the module's own result, unlike
    // WavPlay.
    int WavStart(SoundHandle hSound) override;
    int WavRewind(SoundHandle hSound) override;
    bool WavIsPlaying(SoundHandle hSound) override;
    // Both frequency setters return 0 for success and kNoSoundEngine otherwise; a negative nHz
    // fails without reaching the module.
    int WavSetFrequency(SoundHandle hSound, int32_t nHz) override;
    int WavSetFrequencyFactor(SoundHandle hSound, float fFactor) override;
    // The getters from here to WavLoop give an empty string, 0 or false when the handle has no
    // live sound.
    std::string WavFileName(SoundHandle hSound) override;
    int32_t WavVolumeOffset(SoundHandle hSound) override;
    void WavSetVolumeOffset(SoundHandle hSound, int32_t nOffset) override;
    int32_t WavBaseFrequency(SoundHandle hSound) override;
    int32_t WavLength(SoundHandle hSound) override;
    int32_t WavSize(SoundHandle hSound) override;
    bool WavLoop(SoundHandle hSound) override;
    void WavSetLoop(SoundHandle hSound, bool bLoop) override;
    void WavSetPosition(SoundHandle hSound, const CVector& pos) override;
    void PlayUISound(const std::string& strName) override;

    // Voice chat (media/voice).
    bool VoiceAvailable() override;
    void VoiceConnectClient(const std::string& strGuid) override;
    void VoiceStop(int nMode) override;
    void VoiceStart(int nMode) override;
    void VoiceAddVisitor(CSpaceRecord* pSpace) override;
    void VoiceRemoveVisitor(CSpaceRecord* pSpace) override;
    void VoiceRelease() override;
    void VoiceCheckAvailable(bool bReport) override;
    void VoiceSendTalk(int nOn) override;
    bool VoiceTalking() override;

    // The webcam pictures and the camera (media/video).
    void VideoStart() override;
    void VideoStop() override;
    void CloseWebcamPicture(uint32_t dwIPAddr) override;
    void VideoReloadSettings() override;
    void ReceiveVideoPicture(std::span<const uint8_t> message, CVisSock* pSock) override;
};

void InstallSoundOwnPort();
void RemoveSoundPort();
