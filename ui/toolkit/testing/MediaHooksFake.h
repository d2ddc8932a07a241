/*
 * Fills the sound port's functions with lambdas that write their arguments to one shared recorder,
 * so a test can check which sounds were asked for and in what order. Play and create also return
 * values kept in the public fields.
 */
#pragma once

// The sound subsystem as the toolkit sees it, recorded: "PlaySlotSound 5 0",
// "FreeSlotSound 5", "SoundFXCreateSound door 1 0 1", "SoundFXDeleteSound 1",
// "WavPlay 1 x y z", "WavStop 1". Created sounds are numbered from 1.
#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "base/testing/SoundPortFake.h"

namespace toolkittest {

class CMediaHooksFake : public basetest::CPortFake<basetest::CSoundPortFake> {
public:
    // The lambdas capture this, so the object must stay at its address while they can be called.
    CMediaHooksFake() {
        Set(&basetest::CSoundPortFake::m_fnPlaySlotSound, [this](int32_t nSlot, bool bLoop, const void*) {
            m_rec.Record("PlaySlotSound", nSlot, int(bLoop));
            // Read at each call, so a test can change the answer between two plays.
            return m_nPlayResult;
        });
        Set(&basetest::CSoundPortFake::m_fnFreeSlotSound, [this](int32_t nSlot) { m_rec.Record("FreeSlotSound", nSlot); });
        Set(&basetest::CSoundPortFake::m_fnSoundFXCreateSound, [this](const std::string& strFile, int32_t nLoop,
                                              int32_t nReserved, float fVolume) {
            m_rec.Record("SoundFXCreateSound", strFile, nLoop, nReserved, fVolume);
            // Deleting never lowers the count: create, delete, create gives 1, then 2.
            return ++m_hLastSound;
        });
        Set(&basetest::CSoundPortFake::m_fnSoundFXDeleteSound, [this](SoundHandle hSound) {
            m_rec.Record("SoundFXDeleteSound", hSound);
        });
        // The unnamed pointer is left out of the record.
        Set(&basetest::CSoundPortFake::m_fnWavPlay, [this](SoundHandle hSound, const void*, const CVector& pos) {
            m_rec.Record("WavPlay", hSound, pos.x, pos.y, pos.z);
        });
        Set(&basetest::CSoundPortFake::m_fnWavStop,
            [this](SoundHandle hSound) { m_rec.Record("WavStop", hSound); });
    }

    int m_nPlayResult = 1;
    SoundHandle m_hLastSound = 0;
};

}  // namespace toolkittest
