#pragma once

// A wave sound placed in the room; it plays at its position through the sound subsystem.
#include <cstdint>
#include <string>

#include "base/math/Vector.h"
#include "base/ports/SoundPort.h"

class CSoundSource {
public:
    CSoundSource() = default;
    CSoundSource(const CSoundSource&) = delete;
    CSoundSource& operator=(const CSoundSource&) = delete;
    // Deletes the sound.
    ~CSoundSource();

    // Plays at m_vPos; nothing without a sound.
    void Play();
    // Stores the position, finds its region in the current room (-1 without one) and plays.
    void SetPosition(const CVector& pos);
    // Stores the volume and plays; the old volume.
    float SetVolume(float fVolume);

    std::string m_pszFile;
    SoundHandle m_hSound = 0;
    CVector m_vPos;
    float m_fVolume = 1.0f;
    int32_t m_nRegion = -1;
};
