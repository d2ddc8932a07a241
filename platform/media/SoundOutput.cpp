/*
 * Plays sound through one shared OpenAL device and context, as a stream of sample blocks or as
 * static sounds held in a buffer. Streams and static samples each hold a shared pointer to the
 * output, so the context outlives the sources and buffers made in it. Acquiring returns the live
 * output or opens one; releasing drops the reference kept here, and the device closes when the
 * last user lets go. OpenAL keeps its error until it is read, so operations clear it first and
 * read it after their own calls to get only their own result.
 */
#include "platform/media/SoundOutput.h"

#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/media/OpenAlApi.h"

namespace platform {

class CSoundOutput {
public:
    CSoundOutput(ALCdevice* pDevice, ALCcontext* pContext)
        : m_pDevice(pDevice), m_pContext(pContext) {}
    // OpenAL does not destroy a context that is current, nor close a device that still has
    // contexts, so the steps run in this order.
    ~CSoundOutput() {
        Al().m_pcMakeContextCurrent(nullptr);
        Al().m_pcDestroyContext(m_pContext);
        Al().m_pcCloseDevice(m_pDevice);
    }
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

private:
    ALCdevice* m_pDevice;
    ALCcontext* m_pContext;
};

namespace {

std::mutex g_lock;  // guards the three below
// Finds an output that sounds still hold after ReleaseSoundOutput gave up g_kept, so that no
// second device is opened beside it.
std::weak_ptr<CSoundOutput> g_live;
// Kept between tones, so that each tone does not open the device anew.
std::shared_ptr<CSoundOutput> g_kept;
// The result of the last open. While it is an error, acquiring answers it again without trying the
// device; ReleaseSoundOutput clears it.
ESoundError g_eFailed = ESoundError::None;

ESoundError ContextError(ALCdevice* pDevice) {
    return Al().m_pcGetError(pDevice) == ALC_OUT_OF_MEMORY ? ESoundError::OutOfMemory
                                                           : ESoundError::Failed;
}

std::shared_ptr<CSoundOutput> Open(ESoundError& eError) {
    eError = ESoundError::NoDevice;
    if (!AlApi()) return nullptr;
    ALCdevice* pDevice = Al().m_pcOpenDevice(nullptr);
    if (!pDevice) return nullptr;
    ALCcontext* pContext = Al().m_pcCreateContext(pDevice, nullptr);
    if (!pContext || !Al().m_pcMakeContextCurrent(pContext)) {
        // The error is read before the cleanup, whose own calls could replace it, and while the
        // device is still open.
        eError = ContextError(pDevice);
        if (pContext) Al().m_pcDestroyContext(pContext);
        Al().m_pcCloseDevice(pDevice);
        return nullptr;
    }
    eError = ESoundError::None;
    return std::make_shared<CSoundOutput>(pDevice, pContext);
}

}  // namespace

// Returns null on failure, with the reason in pError when the caller passes one. The lock is held
// during the open, so two callers arriving together share one device.
std::shared_ptr<CSoundOutput> AcquireSoundOutput(ESoundError* pError) {
    std::lock_guard guard(g_lock);
    ESoundError eError = ESoundError::None;
    if (std::shared_ptr<CSoundOutput> pLive = g_live.lock()) {
        if (pError) *pError = eError;
        return pLive;
    }
    if (g_eFailed == ESoundError::None) {
        g_kept = Open(eError);
        g_eFailed = eError;
        g_live = g_kept;
    }
    if (pError) *pError = g_eFailed;
    return g_kept;
}

void ReleaseSoundOutput() {
    std::shared_ptr<CSoundOutput> pKept;
    {
        std::lock_guard guard(g_lock);
        // Moving the pointer out lets the last reference go when pKept leaves the function, after
        // the inner block has freed the lock.
        pKept = std::move(g_kept);
        g_eFailed = ESoundError::None;
    }
    // A device closes outside the lock: closing can wait for the mixer.
}

namespace {

// Enough blocks queued to ride over a late wake-up of the renderer.
constexpr size_t kStreamBuffers = 8;

// A sink that turns silent instead of failing: when the output, the source or the buffers cannot
// be had, m_pOutput is null and Write does nothing. A working stream hands its buffers round
// between m_free and the queue of the source.
class COpenAlStream : public CSampleSink {
public:
    explicit COpenAlStream(uint32_t nSampleRate)
        : m_pOutput(AcquireSoundOutput()), m_nRate(ALsizei(nSampleRate)) {
        if (!m_pOutput) return;
        Al().m_pGetError();
        Al().m_pGenSources(1, &m_nSource);
        if (Al().m_pGetError() != AL_NO_ERROR) {
            m_pOutput.reset();
            return;
        }
        Al().m_pGenBuffers(ALsizei(m_buffers.size()), m_buffers.data());
        if (Al().m_pGetError() != AL_NO_ERROR) {
            Al().m_pDeleteSources(1, &m_nSource);
            // The source is deleted first, because dropping the output may close the context it
            // belongs to.
            m_pOutput.reset();
            return;
        }
        m_free.assign(m_buffers.begin(), m_buffers.end());
    }
    ~COpenAlStream() override {
        if (!m_pOutput) return;
        // A buffer still attached to a source cannot be deleted, so the source is stopped, emptied
        // and deleted before the buffers go. m_pOutput is released only after this body, which
        // keeps the context alive throughout.
        Al().m_pSourceStop(m_nSource);
        Al().m_pSourcei(m_nSource, AL_BUFFER, 0);
        Al().m_pDeleteSources(1, &m_nSource);
        Al().m_pDeleteBuffers(ALsizei(m_buffers.size()), m_buffers.data());
    }

    void Write(std::span<const int16_t> frames) override {
        if (!m_pOutput || frames.empty()) return;
        ALint nProcessed = 0;
        Al().m_pGetSourcei(m_nSource, AL_BUFFERS_PROCESSED, &nProcessed);
        // Buffers the source has finished with return to m_free; without this the stream would
        // fall silent after eight blocks.
        while (nProcessed-- > 0) {
            ALuint nBuffer = 0;
            Al().m_pSourceUnqueueBuffers(m_nSource, 1, &nBuffer);
            m_free.push_back(nBuffer);
        }
        if (m_free.empty()) return;  // the output is behind: this block is dropped
        ALuint nBuffer = m_free.back();
        m_free.pop_back();
        // The span counts single samples, not stereo pairs: 1024 pairs are 2048 samples and 4096
        // bytes. OpenAL copies the data, so the caller may reuse its memory at once.
        Al().m_pBufferData(nBuffer, AL_FORMAT_STEREO16, frames.data(),
                           ALsizei(frames.size() * sizeof(int16_t)), m_nRate);
        Al().m_pSourceQueueBuffers(m_nSource, 1, &nBuffer);
        ALint nState = 0;
        Al().m_pGetSourcei(m_nSource, AL_SOURCE_STATE, &nState);
        // A source that ran out of buffers has stopped and must be started again. Starting one
        // that is playing would set it back to the beginning of its queue, hence the test.
        if (nState != AL_PLAYING) Al().m_pSourcePlay(m_nSource);
        Al().m_pGetError();  // a failing output only loses these samples
    }

private:
    std::shared_ptr<CSoundOutput> m_pOutput;
    ALsizei m_nRate;
    ALuint m_nSource = 0;
    std::array<ALuint, kStreamBuffers> m_buffers{};
    std::vector<ALuint> m_free;
};

}  // namespace

std::unique_ptr<CSampleSink> OpenSoundStream(uint32_t nSampleRate) {
    return std::make_unique<COpenAlStream>(nSampleRate);
}

// ---- static sounds ----

namespace {

// Reading the error also clears it, so a second call would report None.
ESoundError TakeAlError() {
    switch (Al().m_pGetError()) {
        case AL_NO_ERROR:
            return ESoundError::None;
        case AL_OUT_OF_MEMORY:
            return ESoundError::OutOfMemory;
        case AL_INVALID_VALUE:
        case AL_INVALID_ENUM:
            return ESoundError::InvalidValue;
        case AL_INVALID_NAME:
        case AL_INVALID_OPERATION:
            return ESoundError::InvalidCall;
        default:
            return ESoundError::Failed;
    }
}

// Other layouts, such as 24 bits or six channels, give AL_NONE, which Create turns into BadFormat.
ALenum AlFormat(const CPcmFormat& format) {
    if (format.nChannels == 1 && format.nBits == 8) return AL_FORMAT_MONO8;
    if (format.nChannels == 1 && format.nBits == 16) return AL_FORMAT_MONO16;
    if (format.nChannels == 2 && format.nBits == 8) return AL_FORMAT_STEREO8;
    if (format.nChannels == 2 && format.nBits == 16) return AL_FORMAT_STEREO16;
    return AL_NONE;
}

}  // namespace

// The buffer of samples, deleted with its last voice; the output stays open until then.
struct CStaticSound::CSamples {
    // Members are released after the destructor body, so the context is still there when the
    // buffer is deleted.
    std::shared_ptr<CSoundOutput> pOutput;
    ALuint nBuffer = 0;
    uint32_t nRate = 0;
    ~CSamples() {
        Al().m_pGetError();
        Al().m_pDeleteBuffers(1, &nBuffer);
        Al().m_pGetError();
    }
};

// Loads the data into a new buffer and makes the first voice for it. pSound is emptied at the
// start and stays null on any error; a buffer already made is then freed by the CSamples
// destructor.
ESoundError CStaticSound::Create(const std::shared_ptr<CSoundOutput>& pOutput,
                                 const CPcmFormat& format, std::span<const uint8_t> data,
                                 std::unique_ptr<CStaticSound>& pSound) {
    pSound.reset();
    if (!pOutput) return ESoundError::NoDevice;
    const ALenum eFormat = AlFormat(format);
    if (eFormat == AL_NONE || format.nRate == 0) return ESoundError::BadFormat;
    // An incomplete frame at the end is cut off: with frames of 4 bytes, 4099 bytes become 4096.
    // Data shorter than one frame leaves 0 and is refused below.
    const size_t nBytes = data.size() - data.size() % format.FrameBytes();
    if (nBytes == 0 || nBytes > size_t(std::numeric_limits<ALsizei>::max()))
        return ESoundError::InvalidValue;
    Al().m_pGetError();
    auto pSamples = std::make_shared<CSamples>();
    Al().m_pGenBuffers(1, &pSamples->nBuffer);
    if (ESoundError eError = TakeAlError(); eError != ESoundError::None) {
        // OpenAL ignores the name 0 on deletion, so the destructor has nothing to free.
        pSamples->nBuffer = 0;
        return eError;
    }
    pSamples->pOutput = pOutput;
    pSamples->nRate = format.nRate;
    Al().m_pBufferData(pSamples->nBuffer, eFormat, data.data(), ALsizei(nBytes),
                       ALsizei(format.nRate));
    if (ESoundError eError = TakeAlError(); eError != ESoundError::None) return eError;
    return NewVoice(std::move(pSamples), pSound);
}

// Makes a source of its own for the voice and attaches the shared buffer to it. pSound is set only
// once both steps succeeded; otherwise the source is deleted again.
ESoundError CStaticSound::NewVoice(std::shared_ptr<CSamples> pSamples,
                                   std::unique_ptr<CStaticSound>& pSound) {
    Al().m_pGetError();
    ALuint nSource = 0;
    Al().m_pGenSources(1, &nSource);
    if (ESoundError eError = TakeAlError(); eError != ESoundError::None) return eError;
    Al().m_pSourcei(nSource, AL_BUFFER, ALint(pSamples->nBuffer));
    if (ESoundError eError = TakeAlError(); eError != ESoundError::None) {
        Al().m_pDeleteSources(1, &nSource);
        Al().m_pGetError();
        return eError;
    }
    pSound.reset(new CStaticSound(std::move(pSamples), nSource));
    return ESoundError::None;
}

// The copy shares the samples but has a fresh source, so volume, pitch, position and looping start
// at the OpenAL defaults, not at the values of this sound.
ESoundError CStaticSound::Duplicate(std::unique_ptr<CStaticSound>& pSound) const {
    pSound.reset();
    return NewVoice(m_pSamples, pSound);
}

// The source lets go of the buffer before m_pSamples is released, because the last voice takes the
// buffer with it and an attached buffer cannot be deleted.
CStaticSound::~CStaticSound() {
    Al().m_pGetError();
    Al().m_pSourceStop(m_nSource);
    Al().m_pSourcei(m_nSource, AL_BUFFER, 0);
    Al().m_pDeleteSources(1, &m_nSource);
    Al().m_pGetError();
}

// Resumes a sound halted by Stop where it was; one that is already playing starts again from the
// beginning.
ESoundError CStaticSound::Play(bool bLoop) {
    Al().m_pGetError();
    Al().m_pSourcei(m_nSource, AL_LOOPING, bLoop ? AL_TRUE : AL_FALSE);
    Al().m_pSourcePlay(m_nSource);
    return TakeAlError();
}

ESoundError CStaticSound::Stop() {
    Al().m_pGetError();
    // Pausing instead of stopping keeps the position, which a stopped source would lose.
    Al().m_pSourcePause(m_nSource);
    return TakeAlError();
}

ESoundError CStaticSound::SetPosition(uint32_t nFrame) {
    Al().m_pGetError();
    Al().m_pSourcei(m_nSource, AL_SAMPLE_OFFSET, ALint(nFrame));
    return TakeAlError();
}

ESoundError CStaticSound::IsPlaying(bool& bPlaying) const {
    Al().m_pGetError();
    // If the query fails, this value stays and the sound is reported as not playing.
    ALint nState = AL_STOPPED;
    Al().m_pGetSourcei(m_nSource, AL_SOURCE_STATE, &nState);
    bPlaying = nState == AL_PLAYING;
    return TakeAlError();
}

ESoundError CStaticSound::SetFrequency(uint32_t nHz) {
    // The pitch is the ratio to the recorded rate: 44100 asked of a 22050 Hz sound gives 2.0,
    // twice as fast and an octave higher. 0 restores the recorded rate. Create refuses a rate of
    // 0, so the division is defined.
    const float fPitch = nHz == 0 ? 1.0f : float(double(nHz) / double(m_pSamples->nRate));
    Al().m_pGetError();
    Al().m_pSourcef(m_nSource, AL_PITCH, fPitch);
    return TakeAlError();
}

ESoundError CStaticSound::SetVolume(int32_t nHundredthsDb) {
    if (nHundredthsDb > 0 || nHundredthsDb < -10000) return ESoundError::InvalidValue;
    Al().m_pGetError();
    // The volume only attenuates: 0 gives gain 1, -600 about 0.5 and the lower limit -10000 gives
    // 0.00001.
    Al().m_pSourcef(m_nSource, AL_GAIN, float(std::pow(10.0, nHundredthsDb / 2000.0)));
    return TakeAlError();
}

ESoundError CStaticSound::SetPanCentre() {
    Al().m_pGetError();
    // Positions now count from the listener, so the zero position below is the centre wherever the
    // listener is.
    Al().m_pSourcei(m_nSource, AL_SOURCE_RELATIVE, AL_TRUE);
    Al().m_pSource3f(m_nSource, AL_POSITION, 0.0f, 0.0f, 0.0f);
    return TakeAlError();
}

uint32_t CStaticSound::Rate() const { return m_pSamples->nRate; }

}  // namespace platform
