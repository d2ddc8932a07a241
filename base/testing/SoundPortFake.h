/*
 * Stands in for the sound port in tests: a call goes into the recorder, then to the test's hook if
 * one is set, and otherwise gets a fixed or CNullSoundPort answer. Beside the hooks there is a
 * small store of sound objects, keyed by handle, which the create calls fill when m_bMakeSounds is
 * on and the Wav calls read and change through Use. One recursive lock guards that store and the
 * stale count. The hooks and m_bMakeSounds are also read outside that lock, so a test sets them
 * before it starts threads that use the port.
 */
#pragma once

// A recording fake of the sound port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <cmath>
#include <functional>
#include <optional>

#include "base/ports/SoundPort.h"
#include "base/testing/CallRecorder.h"
#include <map>
#include <mutex>















namespace basetest {

// Recording comes before the hook, so a hook that throws or inspects m_rec finds its own call
// already there. Some simple queries and WavSetVolumeOffset leave no record, so a test cannot wait
// for them in m_rec.
class CSoundPortFake : public CNullSoundPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CSoundPortFake();
    ~CSoundPortFake() override;
    // Public, as are the hooks and the sound store, so that a test can read and set them directly.
    CCallRecorder m_rec;

    std::function<int(int32_t, bool, const void*)> m_fnPlaySlotSound;
    std::function<void(int32_t)> m_fnFreeSlotSound;
    std::function<SoundHandle(const std::string&, int32_t, int32_t, float)> m_fnSoundFXCreateSound;
    std::function<void(SoundHandle)> m_fnSoundFXDeleteSound;
    std::function<void(SoundHandle, const void*, const CVector&)> m_fnWavPlay;

    // pExtra reaches the hook but is not recorded. Playing a slot changes no state here:
    // SlotSoundPlaying still answers false afterwards unless its own hook says otherwise.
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
        // A hook takes over creation completely, even with m_bMakeSounds on. The handle it returns
        // is not in m_sounds unless the hook puts it there, for instance by calling MakeSound, and
        // later Wav calls on an unheld handle count as stale.
        if (m_fnSoundFXCreateSound)
            return m_fnSoundFXCreateSound(strFile, nLoop, nReserved, fVolume);
        // nReserved is recorded and passed to the hook, but a made sound keeps no trace of it.
        // With m_bMakeSounds off the answer is 0, a handle MakeSound does not give out first,
        // since its numbering starts at 1.
        return m_bMakeSounds ? MakeSound(strFile, nLoop, fVolume) : 0;
    }
    void SoundFXDeleteSound(SoundHandle hSound) override {
        m_rec.Record("SoundFXDeleteSound", hSound);
        // The hook runs before the erase, so it can still look at the sound through Sound().
        if (m_fnSoundFXDeleteSound) m_fnSoundFXDeleteSound(hSound);
        // The empty function makes Use serve as a check that the handle is held. Deleting the same
        // made sound twice therefore erases it once and adds 1 to m_nStaleUses the second time.
        if (m_bMakeSounds && Use(hSound, [](CSound&) {})) {
            std::lock_guard lock(m_soundLock);
            m_sounds.erase(hSound);
        }
    }
    // Only records and calls the hook: it neither looks up the handle nor sets bPlaying, so
    // WavIsPlaying does not turn true through this call. pOwner is not recorded.
    void WavPlay(SoundHandle hSound, const void* pOwner, const CVector& pos) override {
        m_rec.Record("WavPlay", hSound, pos.x, pos.y, pos.z);
        if (m_fnWavPlay) m_fnWavPlay(hSound, pOwner, pos);
    }
    std::function<void(SoundHandle)> m_fnWavStop;
    void WavStop(SoundHandle hSound) override {
        m_rec.Record("WavStop", hSound);
        if (m_fnWavStop) m_fnWavStop(hSound);
        // Comes after the hook, which therefore still sees the old bPlaying. Stopping a sound that
        // is no longer held counts as a stale use.
        if (m_bMakeSounds) Use(hSound, [](CSound& s) { s.bPlaying = false; });
    }


    std::function<uint32_t()> m_fnWaveOutDevices;
    uint32_t WaveOutDevices() override {
        m_rec.Record("WaveOutDevices");
        // Without a hook the base class is called by its qualified name, which bypasses virtual
        // dispatch; a plain call would come back to this override and recurse without end.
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
    // Does not reach the base class, and SoundSwitch is not affected: it goes on answering from
    // its own hook or from CNullSoundPort.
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
        // The hook replaces the base call instead of adding to it. With only this hook set,
        // CNullSoundPort is not told the new volume, so a test that wants GetMasterVolume to
        // follow it sets m_fnGetMasterVolume as well. The two factor setters below work the same
        // way.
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

    // Small sound objects: with m_bMakeSounds set, the creations that have no m_fn… make one of
    // m_made's fields for the file (numbered from 1, loop flag and volume offset as asked), and
    // the operations on sounds work on them. A use of a handle that is not (or no longer) held
    // counts in m_nStaleUses.
    struct CSound {
        std::string strFile;
        bool bLoop = false;
        bool bPlaying = false;
        int32_t nVolumeOffset = 0;
        // The rate that WavSetFrequencyFactor multiplies. WavSetFrequency sets it together with
        // nFrequency, while a factor changes nFrequency alone.
        int32_t nBaseFrequency = 22050;
        int32_t nFrequency = 22050;
        int32_t nLength = 22050;
        int32_t nSize = 44100;
        // Holds kSoundNoPlace in x until WavSetPosition stores a position.
        CVector pos{kSoundNoPlace, 0, 0};
    };
    bool m_bMakeSounds = false;
    // The pattern copied for each new sound. Changing it affects later creations only, and its
    // strFile, bLoop and nVolumeOffset are overwritten by the creation's own arguments.
    CSound m_made;
    std::map<SoundHandle, CSound> m_sounds;
    // Goes up by one for each made sound and is not lowered by a delete, so an old handle is not
    // given to a new sound and its late use can be told apart.
    SoundHandle m_hLastMade = 0;
    // Counted only while m_bMakeSounds is on, and changed under m_soundLock.
    int m_nStaleUses = 0;
    // Recursive because Use calls its function with the lock held; that function may then call Use
    // or Sound on the same thread without deadlock.
    mutable std::recursive_mutex m_soundLock;  // plays run on their own threads

    // A copy of the object, or none.
    std::optional<CSound> Sound(SoundHandle hSound) {
        std::lock_guard lock(m_soundLock);
        auto it = m_sounds.find(hSound);
        if (it == m_sounds.end()) return std::nullopt;
        return it->second;
    }
    // Copies m_made, then fills in what the caller asked for. Any nonzero nLoop means looping, so
    // 1 and -1 give the same flag.
    SoundHandle MakeSound(const std::string& strFile, int32_t nLoop, float fVolume) {
        std::lock_guard lock(m_soundLock);
        CSound sound = m_made;
        sound.strFile = strFile;
        sound.bLoop = nLoop != 0;
        sound.nVolumeOffset = SoundVolumeOffset(fVolume);
        // The increment comes first: from 0 the first sound gets handle 1, the next 2. The number
        // is raised and the sound stored under one lock, so two threads creating at once get
        // different handles.
        m_sounds[++m_hLastMade] = sound;
        return m_hLastMade;
    }

    std::function<SoundHandle(const std::string&, int32_t, float)> m_fnSoundFXCreateSoundQuiet;
    SoundHandle SoundFXCreateSoundQuiet(const std::string& strFile, int32_t nLoop,
                                        float fVolume) override {
        m_rec.Record("SoundFXCreateSoundQuiet", strFile, nLoop, fVolume);
        if (m_fnSoundFXCreateSoundQuiet)
            return m_fnSoundFXCreateSoundQuiet(strFile, nLoop, fVolume);
        return m_bMakeSounds ? MakeSound(strFile, nLoop, fVolume) : 0;
    }
    std::function<std::string(const std::string&)> m_fnFindSoundFile;
    std::string FindSoundFile(const std::string& strName) override {
        m_rec.Record("FindSoundFile", strName);
        return m_fnFindSoundFile ? m_fnFindSoundFile(strName)
                                 : CNullSoundPort::FindSoundFile(strName);
    }
    std::function<int(int32_t, bool, const CVector&)> m_fnPlaySlotSoundAt;
    int PlaySlotSoundAt(int32_t nSlot, bool bLoop, const CVector& pos) override {
        m_rec.Record("PlaySlotSoundAt", nSlot, int(bLoop), pos.x, pos.y, pos.z);
        return m_fnPlaySlotSoundAt ? m_fnPlaySlotSoundAt(nSlot, bLoop, pos) : 0;
    }
    std::function<bool(int32_t)> m_fnSlotSoundPlaying;
    bool SlotSoundPlaying(int32_t nSlot) override {
        m_rec.Record("SlotSoundPlaying", nSlot);
        // The fake keeps no state for slots, so only a hook can report one as playing.
        return m_fnSlotSoundPlaying ? m_fnSlotSoundPlaying(nSlot) : false;
    }
    // Runs inside WavPlayOnce, e.g. to wait or to throw.
    std::function<void(SoundHandle)> m_fnWavPlayOnce;
    int WavPlayOnce(SoundHandle hSound) override {
        m_rec.Record("WavPlayOnce", hSound);
        // A handle that is not held is turned away before the hook, so m_fnWavPlayOnce runs only
        // for stored sounds.
        if (!Use(hSound, [](CSound&) {})) return kNoSoundEngine;
        // Use has released the lock by now. The hook can thus wait while other threads go on using
        // the store, and an exception from it goes straight to the caller. bPlaying is not
        // touched.
        if (m_fnWavPlayOnce) m_fnWavPlayOnce(hSound);
        return 0;
    }
    // Sets bPlaying, which then stays true until WavStop; no playing time is simulated.
    int WavStart(SoundHandle hSound) override {
        m_rec.Record("WavStart", hSound);
        return Use(hSound, [](CSound& s) { s.bPlaying = true; }) ? 0 : kNoSoundEngine;
    }
    // Checks the handle and nothing more: bPlaying stays as it was.
    int WavRewind(SoundHandle hSound) override {
        m_rec.Record("WavRewind", hSound);
        return Use(hSound, [](CSound&) {}) ? 0 : kNoSoundEngine;
    }
    bool WavIsPlaying(SoundHandle hSound) override {
        m_rec.Record("WavIsPlaying", hSound);
        bool bPlaying = false;
        // A handle that is not held leaves the preset false and counts as stale. The getters below
        // follow the same pattern, giving 0, false or an empty string.
        Use(hSound, [&](CSound& s) { bPlaying = s.bPlaying; });
        return bPlaying;
    }
    int WavSetFrequency(SoundHandle hSound, int32_t nHz) override {
        m_rec.Record("WavSetFrequency", hSound, nHz);
        // Sets the base as well, so an earlier factor is dropped and the next one starts from nHz.
        const bool bHeld = Use(hSound, [&](CSound& s) { s.nBaseFrequency = s.nFrequency = nHz; });
        return bHeld ? 0 : kNoSoundEngine;
    }
    int WavSetFrequencyFactor(SoundHandle hSound, float fFactor) override {
        m_rec.Record("WavSetFrequencyFactor", hSound, fFactor);
        const bool bHeld = Use(hSound, [&](CSound& s) {
            // Works from the base rate, so factors do not build up: with a base of 22050, factor
            // 1.5 gives 33075, and a following 0.5 gives 11025, half of the base. lround rounds
            // halves away from zero, so 0.75 turns 16537.5 into 16538.
            s.nFrequency = int32_t(std::lround(s.nBaseFrequency * fFactor));
        });
        return bHeld ? 0 : kNoSoundEngine;
    }
    std::string WavFileName(SoundHandle hSound) override {
        std::string strFile;
        Use(hSound, [&](CSound& s) { strFile = s.strFile; });
        return strFile;
    }
    int32_t WavVolumeOffset(SoundHandle hSound) override {
        int32_t n = 0;
        Use(hSound, [&](CSound& s) { n = s.nVolumeOffset; });
        return n;
    }
    void WavSetVolumeOffset(SoundHandle hSound, int32_t nOffset) override {
        Use(hSound, [&](CSound& s) { s.nVolumeOffset = nOffset; });
    }
    int32_t WavBaseFrequency(SoundHandle hSound) override {
        int32_t n = 0;
        Use(hSound, [&](CSound& s) { n = s.nBaseFrequency; });
        return n;
    }
    int32_t WavLength(SoundHandle hSound) override {
        int32_t n = 0;
        Use(hSound, [&](CSound& s) { n = s.nLength; });
        return n;
    }
    int32_t WavSize(SoundHandle hSound) override {
        int32_t n = 0;
        Use(hSound, [&](CSound& s) { n = s.nSize; });
        return n;
    }
    bool WavLoop(SoundHandle hSound) override {
        bool b = false;
        Use(hSound, [&](CSound& s) { b = s.bLoop; });
        return b;
    }
    void WavSetLoop(SoundHandle hSound, bool bLoop) override {
        m_rec.Record("WavSetLoop", hSound, int(bLoop));
        Use(hSound, [&](CSound& s) { s.bLoop = bLoop; });
    }
    void WavSetPosition(SoundHandle hSound, const CVector& pos) override {
        m_rec.Record("WavSetPosition", hSound, pos.x, pos.y, pos.z);
        Use(hSound, [&](CSound& s) { s.pos = pos; });
    }
    // Applies fn to a held sound; false (and a stale use) when it is not held.
    template <class Fn>
    bool Use(SoundHandle hSound, Fn fn) {
        std::lock_guard lock(m_soundLock);
        auto it = m_sounds.find(hSound);
        if (it == m_sounds.end()) {
            // With m_bMakeSounds off, handles come from hooks or are 0 and are not expected in the
            // store, so a miss is not counted, though the caller still gets false.
            if (m_bMakeSounds) ++m_nStaleUses;
            return false;
        }
        fn(it->second);
        return true;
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
    std::function<void(int)> m_fnVoiceStart;
    void VoiceStart(int nMode) override {
        m_rec.Record("VoiceStart", nMode);
        if (m_fnVoiceStart) m_fnVoiceStart(nMode);
    }
    std::function<void(CSpaceRecord*)> m_fnVoiceAddVisitor;
    void VoiceAddVisitor(CSpaceRecord* pSpace) override {
        // The pointer is left out of the record; a test that must know which record was passed
        // sets the hook.
        m_rec.Record("VoiceAddVisitor");
        if (m_fnVoiceAddVisitor) m_fnVoiceAddVisitor(pSpace);
    }
    std::function<void(CSpaceRecord*)> m_fnVoiceRemoveVisitor;
    void VoiceRemoveVisitor(CSpaceRecord* pSpace) override {
        m_rec.Record("VoiceRemoveVisitor");
        if (m_fnVoiceRemoveVisitor) m_fnVoiceRemoveVisitor(pSpace);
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
    std::function<void(uint32_t)> m_fnCloseWebcamPicture;
    void CloseWebcamPicture(uint32_t dwIPAddr) override {
        m_rec.Record("CloseWebcamPicture", dwIPAddr);
        if (m_fnCloseWebcamPicture) m_fnCloseWebcamPicture(dwIPAddr);
    }
    std::function<void()> m_fnVoiceRelease;
    void VoiceRelease() override {
        m_rec.Record("VoiceRelease");
        if (m_fnVoiceRelease) m_fnVoiceRelease();
    }
    void VoiceCheckAvailable(bool bReport) override {
        m_rec.Record("VoiceCheckAvailable", bReport);
    }
    void VideoReloadSettings() override { m_rec.Record("VideoReloadSettings"); }
    void ReceiveVideoPicture(std::span<const uint8_t> message, CVisSock* pSock) override {
        // Keeps the message's size and whether a socket was given, not the bytes or the pointer,
        // so the record does not depend on memory the caller owns.
        m_rec.Record("ReceiveVideoPicture", message.size(), pSock ? 1 : 0);
    }
    void VoiceSendTalk(int nOn) override { m_rec.Record("VoiceSendTalk", nOn); }
    // Set by the test alone; VoiceStart, VoiceStop and VoiceSendTalk do not change it, and reading
    // it through VoiceTalking is not recorded.
    bool m_bVoiceTalking = false;
    bool VoiceTalking() override { return m_bVoiceTalking; }
};

}  // namespace basetest
