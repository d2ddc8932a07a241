/*
 * Binds the OpenAL entry points by name at run time into one table of function pointers, so that
 * the program need not link the library. AlApi comes first and may answer null; Al hands out the
 * table by reference once that has succeeded.
 */
#include "platform/media/OpenAlApi.h"

#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

// The chain ends at the first name that does not bind and answers false, so a library lacking one
// function counts as none at all. A new field of CAlApi needs its line here, or it stays null.
bool BindAl(CLazyLibrary& library, CAlApi& api) {
    return library.Bind(api.m_pcOpenDevice, "alcOpenDevice") &&
           library.Bind(api.m_pcCreateContext, "alcCreateContext") &&
           library.Bind(api.m_pcMakeContextCurrent, "alcMakeContextCurrent") &&
           library.Bind(api.m_pcDestroyContext, "alcDestroyContext") &&
           library.Bind(api.m_pcCloseDevice, "alcCloseDevice") &&
           library.Bind(api.m_pcGetError, "alcGetError") &&
           library.Bind(api.m_pGetError, "alGetError") &&
           library.Bind(api.m_pGenSources, "alGenSources") &&
           library.Bind(api.m_pGenBuffers, "alGenBuffers") &&
           library.Bind(api.m_pDeleteSources, "alDeleteSources") &&
           library.Bind(api.m_pDeleteBuffers, "alDeleteBuffers") &&
           library.Bind(api.m_pSourceStop, "alSourceStop") &&
           library.Bind(api.m_pSourcei, "alSourcei") &&
           library.Bind(api.m_pGetSourcei, "alGetSourcei") &&
           library.Bind(api.m_pSourceUnqueueBuffers, "alSourceUnqueueBuffers") &&
           library.Bind(api.m_pSourceQueueBuffers, "alSourceQueueBuffers") &&
           library.Bind(api.m_pBufferData, "alBufferData") &&
           library.Bind(api.m_pSourcePlay, "alSourcePlay") &&
           library.Bind(api.m_pSourcePause, "alSourcePause") &&
           library.Bind(api.m_pSourcef, "alSourcef") &&
           library.Bind(api.m_pSource3f, "alSource3f");
}
CLazyApi<CAlApi> g_al(TESS_OPENAL_SONAME, BindAl);

}  // namespace

const CAlApi* AlApi() { return g_al.Get(); }

const CAlApi& Al() { return g_al.Bound(); }

}  // namespace platform
