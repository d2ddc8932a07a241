#pragma once

// A recording fake of the sound port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/SoundPort.h"
#include "base/testing/CallRecorder.h"















namespace basetest {

class CSoundPortFake : public CNullSoundPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CSoundPortFake();
    ~CSoundPortFake() override;
    CCallRecorder m_rec;

    std::function<int(int32_t, bool, const void*)> m_fnPlaySlotSound;
    std::function<void(int32_t)> m_fnFreeSlotSound;
    std::function<SoundHandle(const std::string&, int32_t, int32_t, float)> m_fnSoundFXCreateSound;
    std::function<void(SoundHandle)> m_fnSoundFXDeleteSound;
    std::function<void(SoundHandle, const void*, const CVector&)> m_fnWavPlay;

    int PlaySlotSound(int32_t nSlot, bool bLoop, const void* pExtra) override {
        m_rec.Record("PlaySlotSound", nSlot, int(bLoop));
        return m_fnPlaySlotSound ? m_fnPlaySlotSound(nSlot, bLoop, pExtra) : 0;
    }
    void FreeSlotSound(int32_t nSlot) override {
        m_rec.Record("FreeSlotSound", nSlot);
        if (m_fnFreeSlotSound) m_fnFreeSlotSound(nSlot);
    }
    void StopSlotSound(int32_t nSlot) override { m_rec.Record("StopSlotSound", nSlot); }
    SoundHandle SoundFXCreateSound(const std::string& strFile, int32_t nLoop, int32_t nReserved,
                                   float fVolume) override {
        m_rec.Record("SoundFXCreateSound", strFile, nLoop, nReserved, fVolume);
        return m_fnSoundFXCreateSound ? m_fnSoundFXCreateSound(strFile, nLoop, nReserved, fVolume)
                                      : 0;
    }
    void SoundFXDeleteSound(SoundHandle hSound) override {
        m_rec.Record("SoundFXDeleteSound", hSound);
        if (m_fnSoundFXDeleteSound) m_fnSoundFXDeleteSound(hSound);
    }
    void WavPlay(SoundHandle hSound, const void* pOwner, const CVector& pos) override {
        m_rec.Record("WavPlay", hSound, pos.x, pos.y, pos.z);
        if (m_fnWavPlay) m_fnWavPlay(hSound, pOwner, pos);
    }
    std::function<void(SoundHandle)> m_fnWavStop;
    void WavStop(SoundHandle hSound) override {
        m_rec.Record("WavStop", hSound);
        if (m_fnWavStop) m_fnWavStop(hSound);
    }


    std::function<uint32_t()> m_fnWaveOutDevices;
    uint32_t WaveOutDevices() override {
        m_rec.Record("WaveOutDevices");
        return m_fnWaveOutDevices ? m_fnWaveOutDevices() : CNullSoundPort::WaveOutDevices();
    }
    std::function<uint32_t()> m_fnWaveInDevices;
    uint32_t WaveInDevices() override {
        m_rec.Record("WaveInDevices");
        return m_fnWaveInDevices ? m_fnWaveInDevices() : CNullSoundPort::WaveInDevices();
    }
    std::function<uint32_t()> m_fnMidiOutDevices;
    uint32_t MidiOutDevices() override {
        m_rec.Record("MidiOutDevices");
        return m_fnMidiOutDevices ? m_fnMidiOutDevices() : CNullSoundPort::MidiOutDevices();
    }
    std::function<uint32_t()> m_fnMidiInDevices;
    uint32_t MidiInDevices() override {
        m_rec.Record("MidiInDevices");
        return m_fnMidiInDevices ? m_fnMidiInDevices() : CNullSoundPort::MidiInDevices();
    }
    std::function<uint32_t()> m_fnAuxDevices;
    uint32_t AuxDevices() override {
        m_rec.Record("AuxDevices");
        return m_fnAuxDevices ? m_fnAuxDevices() : CNullSoundPort::AuxDevices();
    }
    std::function<void()> m_fnSoundFXSuspend;
    void SoundFXSuspend() override {
        m_rec.Record("SoundFXSuspend");
        if (m_fnSoundFXSuspend) m_fnSoundFXSuspend();
    }
    std::function<void()> m_fnSoundFXResume;
    void SoundFXResume() override {
        m_rec.Record("SoundFXResume");
        if (m_fnSoundFXResume) m_fnSoundFXResume();
    }
    std::function<void()> m_fnSoundFXExit;
    void SoundFXExit() override {
        m_rec.Record("SoundFXExit");
        if (m_fnSoundFXExit) m_fnSoundFXExit();
    }
    std::function<bool()> m_fnSoundSwitch;
    bool SoundSwitch() override {
        m_rec.Record("SoundSwitch");
        return m_fnSoundSwitch ? m_fnSoundSwitch() : CNullSoundPort::SoundSwitch();
    }
    std::function<void()> m_fnSoundSwitchOff;
    void SoundSwitchOff() override {
        m_rec.Record("SoundSwitchOff");
        if (m_fnSoundSwitchOff) m_fnSoundSwitchOff();
    }
    std::function<float()> m_fnGetMasterVolume;
    float GetMasterVolume() override {
        m_rec.Record("GetMasterVolume");
        return m_fnGetMasterVolume ? m_fnGetMasterVolume() : CNullSoundPort::GetMasterVolume();
    }
    std::function<void(float)> m_fnSetMasterVolume;
    void SetMasterVolume(float fVolume) override {
        m_rec.Record("SetMasterVolume", fVolume);
        if (m_fnSetMasterVolume)
            m_fnSetMasterVolume(fVolume);
        else
            CNullSoundPort::SetMasterVolume(fVolume);
    }
    std::function<float()> m_fnGetDistFactor;
    float GetDistFactor() override {
        m_rec.Record("GetDistFactor");
        return m_fnGetDistFactor ? m_fnGetDistFactor() : CNullSoundPort::GetDistFactor();
    }
    std::function<void(float)> m_fnSetDistFactor;
    void SetDistFactor(float fFactor) override {
        m_rec.Record("SetDistFactor", fFactor);
        if (m_fnSetDistFactor)
            m_fnSetDistFactor(fFactor);
        else
            CNullSoundPort::SetDistFactor(fFactor);
    }
    std::function<float()> m_fnGetStereoFactor;
    float GetStereoFactor() override {
        m_rec.Record("GetStereoFactor");
        return m_fnGetStereoFactor ? m_fnGetStereoFactor() : CNullSoundPort::GetStereoFactor();
    }
    std::function<void(float)> m_fnSetStereoFactor;
    void SetStereoFactor(float fFactor) override {
        m_rec.Record("SetStereoFactor", fFactor);
        if (m_fnSetStereoFactor)
            m_fnSetStereoFactor(fFactor);
        else
            CNullSoundPort::SetStereoFactor(fFactor);
    }
    std::function<std::string()> m_fnSoundFolder;
    std::string SoundFolder() override {
        m_rec.Record("SoundFolder");
        return m_fnSoundFolder ? m_fnSoundFolder() : CNullSoundPort::SoundFolder();
    }












    void PlayUISound(const std::string& strName) override { m_rec.Record("PlayUISound", strName); }
    std::function<bool()> m_fnVoiceAvailable;
    bool VoiceAvailable() override {
        m_rec.Record("VoiceAvailable");
        return m_fnVoiceAvailable ? m_fnVoiceAvailable() : CNullSoundPort::VoiceAvailable();
    }
    std::function<void(const std::string&)> m_fnVoiceConnectClient;
    void VoiceConnectClient(const std::string& strGuid) override {
        m_rec.Record("VoiceConnectClient", strGuid);
        if (m_fnVoiceConnectClient) m_fnVoiceConnectClient(strGuid);
    }
    std::function<void(int)> m_fnVoiceStop;
    void VoiceStop(int nMode) override {
        m_rec.Record("VoiceStop", nMode);
        if (m_fnVoiceStop) m_fnVoiceStop(nMode);
    }
    std::function<void()> m_fnVideoStart;
    void VideoStart() override {
        m_rec.Record("VideoStart");
        if (m_fnVideoStart) m_fnVideoStart();
    }
    std::function<void()> m_fnVideoStop;
    void VideoStop() override {
        m_rec.Record("VideoStop");
        if (m_fnVideoStop) m_fnVideoStop();
    }
};

}  // namespace basetest
