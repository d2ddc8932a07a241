#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/media/VoiceCodec.h"

// The voice's signal processing of the host layer (speexdsp): automatic gain and voice
// detection on 20 ms frames at 48 kHz, and the resampler that brings a capture device's rate
// to the codec's. Opened on first use; without the library the objects are not made.
namespace platform {

bool VoiceDspAvailable();

class CVoicePreprocessor {
public:
    // Null when the library is missing.
    static std::unique_ptr<CVoicePreprocessor> Create(bool bAutoGain, bool bDetectVoice);
    ~CVoicePreprocessor();
    CVoicePreprocessor(const CVoicePreprocessor&) = delete;
    CVoicePreprocessor& operator=(const CVoicePreprocessor&) = delete;

    // Levels the frame in place when gain is on; answers whether it holds voice (always true
    // without detection).
    bool Run(CVoiceFrame frame);

private:
    struct CState;
    explicit CVoicePreprocessor(std::unique_ptr<CState> pState);
    std::unique_ptr<CState> m_pState;
};

class CVoiceResampler {
public:
    // Mono 16-bit from nInRate to nOutRate; null when the library is missing or a rate is 0.
    static std::unique_ptr<CVoiceResampler> Create(uint32_t nInRate, uint32_t nOutRate);
    ~CVoiceResampler();
    CVoiceResampler(const CVoiceResampler&) = delete;
    CVoiceResampler& operator=(const CVoiceResampler&) = delete;

    // Appends the resampled input to out; state carries over between calls.
    void Process(std::span<const int16_t> in, std::vector<int16_t>& out);

private:
    struct CState;
    explicit CVoiceResampler(std::unique_ptr<CState> pState);
    std::unique_ptr<CState> m_pState;
};

}  // namespace platform
