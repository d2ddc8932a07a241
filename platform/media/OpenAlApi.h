#pragma once

// OpenAL's functions for the sound output of the host layer, taken from the library when an
// output is first opened (platform/process/LazyLibrary.h).
#include <AL/al.h>
#include <AL/alc.h>

namespace platform {

struct CAlApi {
    decltype(&::alcOpenDevice) m_pcOpenDevice = nullptr;
    decltype(&::alcCreateContext) m_pcCreateContext = nullptr;
    decltype(&::alcMakeContextCurrent) m_pcMakeContextCurrent = nullptr;
    decltype(&::alcDestroyContext) m_pcDestroyContext = nullptr;
    decltype(&::alcCloseDevice) m_pcCloseDevice = nullptr;
    decltype(&::alcGetError) m_pcGetError = nullptr;
    decltype(&::alGetError) m_pGetError = nullptr;
    decltype(&::alGenSources) m_pGenSources = nullptr;
    decltype(&::alGenBuffers) m_pGenBuffers = nullptr;
    decltype(&::alDeleteSources) m_pDeleteSources = nullptr;
    decltype(&::alDeleteBuffers) m_pDeleteBuffers = nullptr;
    decltype(&::alSourceStop) m_pSourceStop = nullptr;
    decltype(&::alSourcei) m_pSourcei = nullptr;
    decltype(&::alGetSourcei) m_pGetSourcei = nullptr;
    decltype(&::alSourceUnqueueBuffers) m_pSourceUnqueueBuffers = nullptr;
    decltype(&::alSourceQueueBuffers) m_pSourceQueueBuffers = nullptr;
    decltype(&::alBufferData) m_pBufferData = nullptr;
    decltype(&::alSourcePlay) m_pSourcePlay = nullptr;
    decltype(&::alSourcePause) m_pSourcePause = nullptr;
    decltype(&::alSourcef) m_pSourcef = nullptr;
    decltype(&::alSource3f) m_pSource3f = nullptr;
};

// The functions; null when the library cannot be opened or lacks one of them (no output then).
const CAlApi* AlApi();
// The functions once AlApi answered them: for the code that runs while an output is open.
const CAlApi& Al();

}  // namespace platform
