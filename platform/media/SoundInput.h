#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The sound input of the host layer: 16-bit PCM taken from the default capture device
// (OpenAL Soft) at the device's rate, or from a source that a test installs. Failures answer
// the media devices' error numbers (MediaDevices.h).
namespace platform {

// Where captured frames come from: interleaved 16-bit samples, nChannels per frame.
class CSoundSource {
public:
    virtual ~CSoundSource() = default;
    // False when there is no input to open.
    virtual bool Open(uint32_t& nRate, uint16_t& nChannels) = 0;
    // Up to nFrames frames into pSamples, waiting for them as a device does; 0 when it failed.
    virtual uint32_t Read(int16_t* pSamples, uint32_t nFrames) = 0;
    virtual void Close() = 0;
};

// A generated input: a sine of nFrequency Hz and peak nAmplitude on every channel, produced at
// once instead of in real time. With bPresent false it acts as a machine without any input.
std::shared_ptr<CSoundSource> MakeToneSource(uint32_t nRate, uint16_t nChannels,
                                             uint32_t nFrequency, int16_t nAmplitude,
                                             bool bPresent = true);
// Installs the source the input takes instead of the capture device (null: the device again).
void SetSoundInputSource(std::shared_ptr<CSoundSource> pSource);

struct CCapturedSound {
    uint32_t nRate = 0;
    uint16_t nChannels = 0;
    std::vector<int16_t> samples;  // interleaved
    uint32_t Frames() const { return nChannels ? uint32_t(samples.size() / nChannels) : 0; }
};

// Frames taken while capture runs, in one read each.
inline constexpr uint32_t kCaptureBlockFrames = 1024;

// Records nMs milliseconds: 0, or MCIERR_WAVE_INPUTSUNSUITABLE when there is no input, or
// MCIERR_HARDWARE when it stops delivering.
uint32_t CaptureSound(uint32_t nMs, CCapturedSound& sound);
// The peak of about 50 ms of input, 0..32767 per channel: the left (or only) channel in the low
// word, the right in the high word; a mono input is both. 0 or an error number as above.
uint32_t SoundInputLevel(uint32_t& nLevel);
// Whether an input opens now (it is closed again at once).
bool SoundInputPresent();

// An input held open for a stream of reads (voice), closed with the object.
class CSoundCapture {
public:
    // Null when no input opens.
    static std::unique_ptr<CSoundCapture> Open();
    ~CSoundCapture();
    CSoundCapture(const CSoundCapture&) = delete;
    CSoundCapture& operator=(const CSoundCapture&) = delete;

    uint32_t Rate() const { return m_nRate; }
    uint16_t Channels() const { return m_nChannels; }
    // Up to nFrames frames, waiting for them; fewer when the input stops delivering.
    uint32_t Read(int16_t* pSamples, uint32_t nFrames);

private:
    explicit CSoundCapture(std::shared_ptr<CSoundSource> pSource) : m_pSource(std::move(pSource)) {}
    std::shared_ptr<CSoundSource> m_pSource;
    uint32_t m_nRate = 0;
    uint16_t m_nChannels = 0;
};

}  // namespace platform
