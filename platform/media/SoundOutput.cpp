#include "platform/media/SoundOutput.h"

#include <array>
#include <mutex>
#include <vector>

#include "platform/media/OpenAlApi.h"

namespace platform {

class CSoundOutput {
public:
    CSoundOutput(ALCdevice* pDevice, ALCcontext* pContext)
        : m_pDevice(pDevice), m_pContext(pContext) {}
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
std::weak_ptr<CSoundOutput> g_live;
// Kept between tones, so that each tone does not open the device anew.
std::shared_ptr<CSoundOutput> g_kept;
bool g_bFailed = false;

std::shared_ptr<CSoundOutput> Open() {
    if (!AlApi()) return nullptr;
    ALCdevice* pDevice = Al().m_pcOpenDevice(nullptr);
    if (!pDevice) return nullptr;
    ALCcontext* pContext = Al().m_pcCreateContext(pDevice, nullptr);
    if (!pContext || !Al().m_pcMakeContextCurrent(pContext)) {
        if (pContext) Al().m_pcDestroyContext(pContext);
        Al().m_pcCloseDevice(pDevice);
        return nullptr;
    }
    return std::make_shared<CSoundOutput>(pDevice, pContext);
}

}  // namespace

std::shared_ptr<CSoundOutput> AcquireSoundOutput() {
    std::lock_guard guard(g_lock);
    if (std::shared_ptr<CSoundOutput> pLive = g_live.lock()) return pLive;
    if (g_bFailed) return nullptr;
    g_kept = Open();
    g_bFailed = !g_kept;
    g_live = g_kept;
    return g_kept;
}

void ReleaseSoundOutput() {
    std::shared_ptr<CSoundOutput> pKept;
    {
        std::lock_guard guard(g_lock);
        pKept = std::move(g_kept);
        g_bFailed = false;
    }
    // A device closes outside the lock: closing can wait for the mixer.
}

namespace {

// Enough blocks queued to ride over a late wake-up of the renderer.
constexpr size_t kStreamBuffers = 8;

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
            m_pOutput.reset();
            return;
        }
        m_free.assign(m_buffers.begin(), m_buffers.end());
    }
    ~COpenAlStream() override {
        if (!m_pOutput) return;
        Al().m_pSourceStop(m_nSource);
        Al().m_pSourcei(m_nSource, AL_BUFFER, 0);
        Al().m_pDeleteSources(1, &m_nSource);
        Al().m_pDeleteBuffers(ALsizei(m_buffers.size()), m_buffers.data());
    }

    void Write(std::span<const int16_t> frames) override {
        if (!m_pOutput || frames.empty()) return;
        ALint nProcessed = 0;
        Al().m_pGetSourcei(m_nSource, AL_BUFFERS_PROCESSED, &nProcessed);
        while (nProcessed-- > 0) {
            ALuint nBuffer = 0;
            Al().m_pSourceUnqueueBuffers(m_nSource, 1, &nBuffer);
            m_free.push_back(nBuffer);
        }
        if (m_free.empty()) return;  // the output is behind: this block is dropped
        ALuint nBuffer = m_free.back();
        m_free.pop_back();
        Al().m_pBufferData(nBuffer, AL_FORMAT_STEREO16, frames.data(),
                           ALsizei(frames.size() * sizeof(int16_t)), m_nRate);
        Al().m_pSourceQueueBuffers(m_nSource, 1, &nBuffer);
        ALint nState = 0;
        Al().m_pGetSourcei(m_nSource, AL_SOURCE_STATE, &nState);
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

}  // namespace platform
