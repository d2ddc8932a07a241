/*
 * Records sound as interleaved 16-bit samples, from the OpenAL capture device or from the source
 * installed in its place. A timed recording takes the capture lock, picks the source, opens it,
 * reads it block by block and closes it again; the level meter is such a recording of 50 ms
 * reduced to peaks. A held-open capture takes the lock only while it opens, and closes its source
 * in its destructor. A source must be opened before it is read, because Open settles the rate and
 * channel count that size the caller's buffers.
 */
#include "platform/media/SoundInput.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/media/MediaDevices.h"
#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

struct CAlcCaptureApi {
    decltype(&::alcCaptureOpenDevice) m_pOpen = nullptr;
    decltype(&::alcCaptureCloseDevice) m_pClose = nullptr;
    decltype(&::alcCaptureStart) m_pStart = nullptr;
    decltype(&::alcCaptureStop) m_pStop = nullptr;
    decltype(&::alcCaptureSamples) m_pSamples = nullptr;
    decltype(&::alcGetIntegerv) m_pGetIntegerv = nullptr;
};

// The chain stops at the first entry that does not bind, so the table counts as usable only when
// all six are there.
bool BindCapture(CLazyLibrary& library, CAlcCaptureApi& api) {
    return library.Bind(api.m_pOpen, "alcCaptureOpenDevice") &&
           library.Bind(api.m_pClose, "alcCaptureCloseDevice") &&
           library.Bind(api.m_pStart, "alcCaptureStart") &&
           library.Bind(api.m_pStop, "alcCaptureStop") &&
           library.Bind(api.m_pSamples, "alcCaptureSamples") &&
           library.Bind(api.m_pGetIntegerv, "alcGetIntegerv");
}
CLazyApi<CAlcCaptureApi> g_capture(TESS_OPENAL_SONAME, BindCapture);

// Capture devices take the rate they are asked for; this one every device offers natively.
constexpr uint32_t kDeviceRate = 44100;
// At 44100 Hz this is 44100 * 50 / 1000 = 2205 frames, taken as reads of 1024, 1024 and 157.
constexpr uint32_t kLevelMs = 50;
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// A device that delivers nothing for this long has stopped.
constexpr auto kStallLimit = std::chrono::seconds(2);

class CDeviceSource : public CSoundSource {
public:
    bool Open(uint32_t& nRate, uint16_t& nChannels) override {
        m_pApi = g_capture.Get();
        if (!m_pApi) return false;
        // The last argument is the size of the capture buffer in frames: at this rate it holds one
        // second, so a late reader loses nothing within that time.
        m_pDevice = m_pApi->m_pOpen(nullptr, kDeviceRate, AL_FORMAT_MONO16, kDeviceRate);
        if (!m_pDevice) return false;
        m_pApi->m_pStart(m_pDevice);
        nRate = kDeviceRate;
        nChannels = 1;
        return true;
    }
    // Polls until nFrames have arrived. The stall time counts from the last data, not from the
    // call, so a long read goes on as long as the device keeps delivering. A short count tells the
    // caller that the input stalled.
    uint32_t Read(int16_t* pSamples, uint32_t nFrames) override {
        auto lastData = std::chrono::steady_clock::now();
        uint32_t nDone = 0;
        while (nDone < nFrames) {
            ALCint nReady = 0;
            m_pApi->m_pGetIntegerv(m_pDevice, ALC_CAPTURE_SAMPLES, 1, &nReady);
            if (nReady > 0) {
                // Asking OpenAL for more frames than are ready is an error, so the request is
                // limited to both what is there and what is still missing.
                const uint32_t n = std::min(uint32_t(nReady), nFrames - nDone);
                m_pApi->m_pSamples(m_pDevice, pSamples + nDone, ALCsizei(n));
                nDone += n;
                lastData = std::chrono::steady_clock::now();
                continue;
            }
            if (std::chrono::steady_clock::now() - lastData > kStallLimit) break;
            std::this_thread::sleep_for(kPollInterval);
        }
        return nDone;
    }
    void Close() override {
        // CSoundCapture closes its source even when Open failed, so a null device has to be
        // accepted here. Clearing the pointer makes a second Close harmless.
        if (!m_pDevice) return;
        m_pApi->m_pStop(m_pDevice);
        m_pApi->m_pClose(m_pDevice);
        m_pDevice = nullptr;
    }

private:
    const CAlcCaptureApi* m_pApi = nullptr;
    ALCdevice* m_pDevice = nullptr;
};

class CToneSource : public CSoundSource {
public:
    CToneSource(uint32_t nRate, uint16_t nChannels, uint32_t nFrequency, int16_t nAmplitude,
                bool bPresent)
        : m_nRate(nRate),
          m_nChannels(nChannels),
          m_nFrequency(nFrequency),
          m_nAmplitude(nAmplitude),
          m_bPresent(bPresent) {}
    bool Open(uint32_t& nRate, uint16_t& nChannels) override {
        if (!m_bPresent || !m_nRate || !m_nChannels) return false;
        nRate = m_nRate;
        nChannels = m_nChannels;
        return true;
    }
    uint32_t Read(int16_t* pSamples, uint32_t nFrames) override {
        // m_nFrame runs on across reads, so the sine continues without a jump at block borders.
        // With rate 44100 and 441 Hz, frame 25 has phase 2 * pi * 0.25 and gives the full
        // amplitude.
        for (uint32_t i = 0; i < nFrames; ++i, ++m_nFrame) {
            const double dPhase =
                2.0 * std::numbers::pi * double(m_nFrequency) * double(m_nFrame) / m_nRate;
            const auto nSample = int16_t(std::lround(m_nAmplitude * std::sin(dPhase)));
            for (uint16_t c = 0; c < m_nChannels; ++c) pSamples[i * m_nChannels + c] = nSample;
        }
        return nFrames;
    }
    void Close() override {}

private:
    uint32_t m_nRate;
    uint16_t m_nChannels;
    uint32_t m_nFrequency;
    int16_t m_nAmplitude;
    bool m_bPresent;
    uint64_t m_nFrame = 0;
};

// Held only while the pointer is copied or replaced. Where both locks are needed, g_captureLock is
// taken first.
std::mutex g_sourceLock;
std::shared_ptr<CSoundSource> g_pSource;  // installed by tests

// The input for one capture: the installed source or a new device source. The device is one
// per process, so captures do not overlap.
std::mutex g_captureLock;

// The caller gets its own reference, so a source replaced during a capture lives until that
// capture is done with it.
std::shared_ptr<CSoundSource> Source() {
    std::lock_guard lock(g_sourceLock);
    if (g_pSource) return g_pSource;
    return std::make_shared<CDeviceSource>();
}

// Holds g_captureLock for the whole recording, so a second caller waits for the first to finish.
// With nMs 0 the source is still opened and closed, which reports a missing input. On a stall the
// frames received so far stay in sound.
uint32_t Capture(uint32_t nMs, CCapturedSound& sound) {
    std::lock_guard lock(g_captureLock);
    sound = {};
    std::shared_ptr<CSoundSource> pSource = Source();
    if (!pSource->Open(sound.nRate, sound.nChannels)) return MCIERR_WAVE_INPUTSUNSUITABLE;
    // The product is formed in 64 bits: at 44100 Hz it would pass 32 bits after about 97 seconds.
    const uint64_t nWanted = uint64_t(sound.nRate) * nMs / 1000;
    uint32_t nError = 0;
    std::vector<int16_t> block(size_t(kCaptureBlockFrames) * sound.nChannels);
    uint64_t nFrames = 0;
    while (nFrames < nWanted) {
        const auto nAsk = uint32_t(std::min<uint64_t>(kCaptureBlockFrames, nWanted - nFrames));
        const uint32_t nGot = pSource->Read(block.data(), nAsk);
        // Counts are in frames but the vector holds samples, hence the factor nChannels. Only what
        // the read delivered is appended, not the rest of the block.
        sound.samples.insert(sound.samples.end(), block.begin(),
                             block.begin() + ptrdiff_t(nGot) * sound.nChannels);
        nFrames += nGot;
        if (nGot < nAsk) {
            nError = MCIERR_HARDWARE;
            break;
        }
    }
    pSource->Close();
    return nError;
}

}  // namespace

std::shared_ptr<CSoundSource> MakeToneSource(uint32_t nRate, uint16_t nChannels,
                                             uint32_t nFrequency, int16_t nAmplitude,
                                             bool bPresent) {
    return std::make_shared<CToneSource>(nRate, nChannels, nFrequency, nAmplitude, bPresent);
}

// Takes effect at the next open; a capture already running keeps the source it started with.
void SetSoundInputSource(std::shared_ptr<CSoundSource> pSource) {
    std::lock_guard lock(g_sourceLock);
    g_pSource = std::move(pSource);
}

uint32_t CaptureSound(uint32_t nMs, CCapturedSound& sound) {
    const uint32_t nError = Capture(nMs, sound);
    // An incomplete recording is dropped, while the rate and channel count stay filled in.
    if (nError) sound.samples.clear();
    return nError;
}

bool SoundInputPresent() {
    // Waits for a timed recording in progress, so the answer can take as long as that recording.
    std::lock_guard lock(g_captureLock);
    std::shared_ptr<CSoundSource> pSource = Source();
    uint32_t nRate = 0;
    uint16_t nChannels = 0;
    if (!pSource->Open(nRate, nChannels)) return false;
    pSource->Close();
    return true;
}

uint32_t SoundInputLevel(uint32_t& nLevel) {
    nLevel = 0;
    CCapturedSound sound;
    const uint32_t nError = Capture(kLevelMs, sound);
    if (nError) return nError;
    uint32_t anPeak[2] = {0, 0};
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        const uint32_t nChannel = sound.nChannels > 1 ? uint32_t(i % sound.nChannels) : 0;
        // Channels beyond the second have no place in the result and are skipped.
        if (nChannel > 1) continue;
        // -32768 has no positive partner in the word.
        const uint32_t n = std::min<uint32_t>(uint32_t(std::abs(int32_t(sound.samples[i]))), 32767);
        anPeak[nChannel] = std::max(anPeak[nChannel], n);
    }
    if (sound.nChannels < 2) anPeak[1] = anPeak[0];
    // Peaks of 1000 left and 500 right give 500 * 65536 + 1000 = 32769000.
    nLevel = anPeak[0] | anPeak[1] << 16;
    return 0;
}

std::unique_ptr<CSoundCapture> CSoundCapture::Open() {
    std::lock_guard lock(g_captureLock);
    std::unique_ptr<CSoundCapture> pCapture(new CSoundCapture(Source()));
    // On failure the half-built object is destroyed on return, which calls Close on a source that
    // did not open.
    if (!pCapture->m_pSource->Open(pCapture->m_nRate, pCapture->m_nChannels)) return nullptr;
    return pCapture;
}

CSoundCapture::~CSoundCapture() { m_pSource->Close(); }

uint32_t CSoundCapture::Read(int16_t* pSamples, uint32_t nFrames) {
    return m_pSource->Read(pSamples, nFrames);
}

}  // namespace platform
