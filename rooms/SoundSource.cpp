/*
 * Setters store the new value before calling Play, because Play hands the port this object and its
 * current position; a zero handle skips the port calls.
 */
#include "rooms/SoundSource.h"

#include "rooms/Room.h"

CSoundSource::~CSoundSource() {
    if (m_hSound) SoundPort()->SoundFXDeleteSound(m_hSound);
}

void CSoundSource::Play() {
    if (m_hSound) SoundPort()->WavPlay(m_hSound, this, m_vPos);
}

void CSoundSource::SetPosition(const CVector& pos) {
    m_vPos = pos;
    m_nRegion = g_pCurrentRoom ? g_pCurrentRoom->FindRegion(pos, -1) : -1;
    Play();
}

float CSoundSource::SetVolume(float fVolume) {
    float fOld = m_fVolume;
    m_fVolume = fVolume;
    Play();
    return fOld;
}
