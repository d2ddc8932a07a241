#pragma once

// What the toolkit, the geometry and the rooms need of the sound subsystem: the numbered
// slot sounds (1..10) and the positioned wave sounds of the rooms. The sound subsystem installs
// the set at start-up; until then nothing sounds, slots answer 0 and no sound is created.
#include <cstdint>
#include <functional>
#include <string>

#include "base/Vector.h"

// A positioned wave sound; 0 is none.
using SoundHandle = uintptr_t;

struct CMediaHooks {
    // Plays slot nSlot (looping when bLoop), loading it on first use; non-zero while it plays.
    std::function<int(int32_t nSlot, bool bLoop, const void* pExtra)> m_fnPlaySlotSound;
    std::function<void(int32_t nSlot)> m_fnFreeSlotSound;
    // The wave file (".WAV" added), looping flag, a reserved word and a volume factor.
    std::function<SoundHandle(const std::string& strFile, int32_t nLoop, int32_t nReserved,
                              float fVolume)>
        m_fnSoundFXCreateSound;
    std::function<void(SoundHandle hSound)> m_fnSoundFXDeleteSound;
    // WAVBuffer::Play: the sound, its owner and where it sounds.
    std::function<void(SoundHandle hSound, const void* pOwner, const CVector& pos)> m_fnWavPlay;
};

CMediaHooks SetMediaHooks(CMediaHooks hooks);

int PlaySlotSound(int32_t nSlot, bool bLoop, const void* pExtra = nullptr);
void FreeSlotSound(int32_t nSlot);
SoundHandle SoundFXCreateSound(const std::string& strFile, int32_t nLoop, int32_t nReserved,
                               float fVolume);
void SoundFXDeleteSound(SoundHandle hSound);
void WavBufferPlay(SoundHandle hSound, const void* pOwner, const CVector& pos);
