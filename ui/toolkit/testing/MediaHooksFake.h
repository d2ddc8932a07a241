#pragma once

// The sound subsystem as the toolkit sees it, recorded: "PlaySlotSound 5 0",
// "FreeSlotSound 5", "SoundFXCreateSound door 1 0 1", "SoundFXDeleteSound 1",
// "WavPlay 1 x y z". Created sounds are numbered from 1.
#include "base/testing/CallRecorder.h"
#include "ui/toolkit/MediaHooks.h"

namespace toolkittest {

class CMediaHooksFake : public basetest::CHooksFake<CMediaHooks, &SetMediaHooks> {
public:
    CMediaHooksFake() {
        CMediaHooks hooks;
        hooks.m_fnPlaySlotSound = [this](int32_t nSlot, bool bLoop, const void*) {
            m_rec.Record("PlaySlotSound", nSlot, int(bLoop));
            return m_nPlayResult;
        };
        hooks.m_fnFreeSlotSound = [this](int32_t nSlot) { m_rec.Record("FreeSlotSound", nSlot); };
        hooks.m_fnSoundFXCreateSound = [this](const std::string& strFile, int32_t nLoop,
                                              int32_t nReserved, float fVolume) {
            m_rec.Record("SoundFXCreateSound", strFile, nLoop, nReserved, fVolume);
            return ++m_hLastSound;
        };
        hooks.m_fnSoundFXDeleteSound = [this](SoundHandle hSound) {
            m_rec.Record("SoundFXDeleteSound", hSound);
        };
        hooks.m_fnWavPlay = [this](SoundHandle hSound, const void*, const CVector& pos) {
            m_rec.Record("WavPlay", hSound, pos.x, pos.y, pos.z);
        };
        Install(std::move(hooks));
    }

    int m_nPlayResult = 1;
    SoundHandle m_hLastSound = 0;
};

}  // namespace toolkittest
