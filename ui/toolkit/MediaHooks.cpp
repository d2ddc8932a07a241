/*
 * Forwards slot-sound and wave-sound calls to the functions held in one file-wide hook set, so
 * callers need no direct dependency on the sound code. Calls that return a value also pass the
 * answer to give while their hook is unset.
 */
#include "ui/toolkit/MediaHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CMediaHooks> g_set;
}

CMediaHooks SetMediaHooks(CMediaHooks hooks) { return g_set.Set(std::move(hooks)); }

int PlaySlotSound(int32_t nSlot, bool bLoop, const void* pExtra) {
    return g_set.Call(&CMediaHooks::m_fnPlaySlotSound, 0, nSlot, bLoop, pExtra);
}

void FreeSlotSound(int32_t nSlot) { g_set.Run(&CMediaHooks::m_fnFreeSlotSound, nSlot); }

// The fallback 0 equals the "none" handle, so a caller can't tell an unset hook from a sound that
// wasn't created.
SoundHandle SoundFXCreateSound(const std::string& strFile, int32_t nLoop, int32_t nReserved,
                               float fVolume) {
    return g_set.Call(&CMediaHooks::m_fnSoundFXCreateSound, 0, strFile, nLoop, nReserved, fVolume);
}

void SoundFXDeleteSound(SoundHandle hSound) {
    g_set.Run(&CMediaHooks::m_fnSoundFXDeleteSound, hSound);
}

void WavBufferPlay(SoundHandle hSound, const void* pOwner, const CVector& pos) {
    g_set.Run(&CMediaHooks::m_fnWavPlay, hSound, pOwner, pos);
}
