#include "platform/media/Tone.h"

#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/threads/Clock.h"
#include "platform/media/OpenAlApi.h"
#include "platform/media/SoundOutput.h"

namespace platform {

namespace {

constexpr ALsizei kSampleRate = 44100;
// The tone is streamed in short blocks, so that a long duration needs no long buffer.
constexpr uint32_t kBlockMs = 50;
constexpr size_t kBlockCount = 4;
constexpr double kAmplitude = 0.5 * 32767.0;
// How long past its duration a tone may take before the output counts as stuck.
constexpr auto kGrace = std::chrono::seconds(2);

std::mutex g_lock;  // one tone at a time

// The sine continues across blocks from the sample index it was left at.
class CSineStream {
public:
    CSineStream(uint32_t nFrequency, uint32_t nDurationMs)
        : m_step(2.0 * std::numbers::pi * nFrequency / kSampleRate),
          m_nLeft(uint64_t(nDurationMs) * kSampleRate / 1000) {}
    bool Done() const { return m_nLeft == 0; }
    // Fills the next block; false when nothing is left.
    bool Next(std::vector<int16_t>& block) {
        if (!m_nLeft) return false;
        uint64_t n = std::min<uint64_t>(m_nLeft, uint64_t(kSampleRate) * kBlockMs / 1000);
        block.resize(size_t(n));
        for (int16_t& sample : block) {
            sample = int16_t(std::lround(kAmplitude * std::sin(m_step * double(m_nIndex))));
            m_nIndex = (m_nIndex + 1) % kSampleRate;
        }
        m_nLeft -= n;
        return true;
    }

private:
    double m_step;
    uint64_t m_nLeft;
    // Whole seconds hold whole cycles of a whole-number frequency, so the index wraps there.
    uint64_t m_nIndex = 0;
};

bool Queue(ALuint nSource, ALuint nBuffer, CSineStream& stream, std::vector<int16_t>& block) {
    if (!stream.Next(block)) return false;
    Al().m_pBufferData(nBuffer, AL_FORMAT_MONO16, block.data(),
                       ALsizei(block.size() * sizeof(int16_t)), kSampleRate);
    Al().m_pSourceQueueBuffers(nSource, 1, &nBuffer);
    return true;
}

// Plays the tone through the current context; false when the output fails on the way.
bool Stream(uint32_t nFrequency, uint32_t nDurationMs) {
    Al().m_pGetError();
    ALuint nSource = 0;
    std::array<ALuint, kBlockCount> buffers{};
    Al().m_pGenSources(1, &nSource);
    if (Al().m_pGetError() != AL_NO_ERROR) return false;
    Al().m_pGenBuffers(ALsizei(buffers.size()), buffers.data());
    if (Al().m_pGetError() != AL_NO_ERROR) {
        Al().m_pDeleteSources(1, &nSource);
        return false;
    }
    CSineStream stream(nFrequency, nDurationMs);
    std::vector<int16_t> block;
    for (ALuint nBuffer : buffers) Queue(nSource, nBuffer, stream, block);
    Al().m_pSourcePlay(nSource);
    bool bOk = Al().m_pGetError() == AL_NO_ERROR;
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(nDurationMs) + kGrace;
    while (bOk) {
        ALint nProcessed = 0, nState = 0, nQueued = 0;
        Al().m_pGetSourcei(nSource, AL_BUFFERS_PROCESSED, &nProcessed);
        while (nProcessed-- > 0) {
            ALuint nBuffer = 0;
            Al().m_pSourceUnqueueBuffers(nSource, 1, &nBuffer);
            Queue(nSource, nBuffer, stream, block);
        }
        Al().m_pGetSourcei(nSource, AL_SOURCE_STATE, &nState);
        Al().m_pGetSourcei(nSource, AL_BUFFERS_QUEUED, &nQueued);
        if (nState != AL_PLAYING) {
            if (nQueued == 0) break;      // played out
            Al().m_pSourcePlay(nSource);  // starved with blocks left: plays on
        }
        if (Al().m_pGetError() != AL_NO_ERROR || std::chrono::steady_clock::now() > deadline) {
            bOk = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Al().m_pSourceStop(nSource);
    Al().m_pSourcei(nSource, AL_BUFFER, 0);
    Al().m_pDeleteSources(1, &nSource);
    Al().m_pDeleteBuffers(ALsizei(buffers.size()), buffers.data());
    return bOk;
}

}  // namespace

bool PlayTone(uint32_t nFrequency, uint32_t nDurationMs) {
    std::unique_lock guard(g_lock);
    std::shared_ptr<CSoundOutput> pOutput = AcquireSoundOutput();
    if (pOutput && Stream(nFrequency, nDurationMs)) return true;
    guard.unlock();
    SleepMs(nDurationMs);
    return false;
}

void ToneExit() {
    std::lock_guard guard(g_lock);
    ReleaseSoundOutput();
}

}  // namespace platform
