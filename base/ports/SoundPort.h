#pragma once

// The port of subsystem 13 media: what lower code needs of sound, voice and video.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2 fwd]
using SoundHandle = uintptr_t;  // a positioned wave sound; 0 is none
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class ISoundPort {
public:
    virtual ~ISoundPort() = default;
    // [h2]
    // Plays slot sound 1..10 (looping when bLoop), loading it on first use; non-zero while it plays.
    virtual int PlaySlotSound(int32_t nSlot, bool bLoop, const void* pExtra) = 0;
    virtual void FreeSlotSound(int32_t nSlot) = 0;
    // The wave file (".WAV" added), looping flag, a reserved word and a volume factor.
    virtual SoundHandle SoundFXCreateSound(const std::string& strFile, int32_t nLoop,
                                           int32_t nReserved, float fVolume) = 0;
    virtual void SoundFXDeleteSound(SoundHandle hSound) = 0;
    // The sound, its owner and where it sounds.
    virtual void WavPlay(SoundHandle hSound, const void* pOwner, const CVector& pos) = 0;
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullSoundPort : public ISoundPort {
public:
    // [h2]
    int PlaySlotSound(int32_t, bool, const void*) override { return 0; }
    void FreeSlotSound(int32_t) override {}
    SoundHandle SoundFXCreateSound(const std::string&, int32_t, int32_t, float) override { return 0; }
    void SoundFXDeleteSound(SoundHandle) override {}
    void WavPlay(SoundHandle, const void*, const CVector&) override {}
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<ISoundPort> InstallSoundPort(std::shared_ptr<ISoundPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<ISoundPort> SoundPort();
bool SoundPortInstalled();
