#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

// The one sound output of the process (OpenAL Soft's default device), shared by the tones and
// the sample streams of the media devices. It opens at its first user and closes when the last
// one lets go; a failed open is remembered until ReleaseSoundOutput, so that a machine without
// sound does not try again at every tone.
namespace platform {

class CSoundOutput;

// Why an operation on the output or a static sound failed.
enum class ESoundError {
    None,
    NoDevice,  // no output on this machine (or no OpenAL library)
    OutOfMemory,
    InvalidValue,  // a value the output refuses
    InvalidCall,   // not valid in the object's state
    BadFormat,     // samples of a format the output cannot play
    Failed,
};

// The output with its context made current, or null when the machine has none; then *pError
// (when given) tells why, a remembered failure included.
std::shared_ptr<CSoundOutput> AcquireSoundOutput(ESoundError* pError = nullptr);
// Drops the reference kept for the tones and forgets a failed open; the device closes once no
// stream holds it any more.
void ReleaseSoundOutput();

// Where a renderer hands its blocks of 16-bit stereo frames, interleaved left and right.
class CSampleSink {
public:
    virtual ~CSampleSink() = default;
    virtual void Write(std::span<const int16_t> frames) = 0;
};

// A sink that plays on the sound output. The renderer keeps the pace; blocks that find no
// output, or a queue that the output has not drained, are discarded, so a renderer never waits
// on a device.
std::unique_ptr<CSampleSink> OpenSoundStream(uint32_t nSampleRate);

// The layout of PCM samples: 8-bit unsigned or 16-bit signed little-endian, 1 or 2 channels
// interleaved.
struct CPcmFormat {
    uint16_t nChannels = 0;
    uint32_t nRate = 0;
    uint16_t nBits = 0;
    uint32_t FrameBytes() const { return uint32_t(nChannels) * nBits / 8; }
};

// A sound held whole in the output's memory, filled once, and one voice that plays it. A
// duplicate is another voice of the same samples with a position, volume and frequency of its
// own. The samples and the output stay while any voice of them lives.
class CStaticSound {
public:
    // Any other layout than CPcmFormat's gives BadFormat; bytes behind the last whole frame are
    // left out.
    static ESoundError Create(const std::shared_ptr<CSoundOutput>& pOutput,
                              const CPcmFormat& format, std::span<const uint8_t> data,
                              std::unique_ptr<CStaticSound>& pSound);
    ESoundError Duplicate(std::unique_ptr<CStaticSound>& pSound) const;
    ~CStaticSound();
    CStaticSound(const CStaticSound&) = delete;
    CStaticSound& operator=(const CStaticSound&) = delete;

    // Plays from the current position; a voice that ended starts at the beginning.
    ESoundError Play(bool bLoop);
    // Stops where it is; the next play goes on from there.
    ESoundError Stop();
    ESoundError SetPosition(uint32_t nFrame);
    ESoundError IsPlaying(bool& bPlaying) const;
    // Plays at nHz (the samples' own rate for 0).
    ESoundError SetFrequency(uint32_t nHz);
    // Hundredths of a decibel, 0 (full) down to -10000: a gain of 10^(n/2000).
    ESoundError SetVolume(int32_t nHundredthsDb);
    ESoundError SetPanCentre();
    uint32_t Rate() const;

private:
    struct CSamples;
    CStaticSound(std::shared_ptr<CSamples> pSamples, uint32_t nSource)
        : m_pSamples(std::move(pSamples)), m_nSource(nSource) {}
    static ESoundError NewVoice(std::shared_ptr<CSamples> pSamples,
                                std::unique_ptr<CStaticSound>& pSound);

    std::shared_ptr<CSamples> m_pSamples;
    uint32_t m_nSource = 0;
};

}  // namespace platform
