/*
 * Connects the voice chain to the sound hardware through a frame source and a frame sink. Captured
 * blocks are mixed down to mono, resampled if the device runs at another rate, and queued until a
 * whole frame can be handed out. Played frames are doubled to stereo and written to a stream
 * opened at the voice rate. The open functions return null instead of a half-built object when a
 * device or a needed resampler is missing.
 */
#include "media/voice/VoiceDevices.h"

#include <algorithm>
#include <vector>

#include "platform/media/SoundInput.h"
#include "platform/media/SoundOutput.h"
#include "platform/media/VoiceDsp.h"

namespace {

class CCaptureSource : public CVoiceFrameSource {
public:
    CCaptureSource(std::unique_ptr<platform::CSoundCapture> pCapture,
                   std::unique_ptr<platform::CVoiceResampler> pResampler)
        : m_pCapture(std::move(pCapture)), m_pResampler(std::move(pResampler)) {}

    bool ReadFrame(platform::CVoiceFrame frame) override {
        const uint16_t nChannels = std::max<uint16_t>(m_pCapture->Channels(), 1);
        // Blocks of 10 ms keep the wait for a frame short.
        const uint32_t nBlock = std::max<uint32_t>(m_pCapture->Rate() / 100, 1);
        // The device block and the frame differ in size, so blocks are gathered until the frame is
        // covered. At 48000 Hz a block is 480 samples, and a frame of 960 takes two rounds.
        while (m_ready.size() < frame.size()) {
            m_block.resize(size_t(nBlock) * nChannels);
            const uint32_t nGot = m_pCapture->Read(m_block.data(), nBlock);
            // Samples already queued in m_ready stay there for the next call, and the frame is
            // left unwritten.
            if (nGot == 0) return false;
            m_mono.resize(nGot);
            for (uint32_t i = 0; i < nGot; ++i) {
                // The sum is 32 bits wide because two channels can exceed 16 bits: 30000 and 20000
                // add to 50000, and the average 25000 fits again.
                int32_t nSum = 0;
                for (uint16_t c = 0; c < nChannels; ++c) nSum += m_block[size_t(i) * nChannels + c];
                m_mono[i] = int16_t(nSum / nChannels);
            }
            if (m_pResampler)
                m_pResampler->Process(m_mono, m_ready);
            else
                m_ready.insert(m_ready.end(), m_mono.begin(), m_mono.end());
        }
        std::copy_n(m_ready.begin(), frame.size(), frame.begin());
        // What is left beyond this frame starts the next one, so no sound is lost between calls.
        m_ready.erase(m_ready.begin(), m_ready.begin() + ptrdiff_t(frame.size()));
        return true;
    }

private:
    std::unique_ptr<platform::CSoundCapture> m_pCapture;
    std::unique_ptr<platform::CVoiceResampler> m_pResampler;
    std::vector<int16_t> m_block;
    std::vector<int16_t> m_mono;
    std::vector<int16_t> m_ready;
};

class CPlaybackSink : public CVoiceFrameSink {
public:
    CPlaybackSink(std::shared_ptr<platform::CSoundOutput> pOutput,
                  std::unique_ptr<platform::CSampleSink> pStream)
        : m_pOutput(std::move(pOutput)), m_pStream(std::move(pStream)) {}

    // The shared output takes stereo: the voice sounds in the middle.
    void WriteFrame(platform::CVoiceFrameIn frame) override {
        m_stereo.resize(frame.size() * 2);
        for (size_t i = 0; i < frame.size(); ++i) m_stereo[2 * i] = m_stereo[2 * i + 1] = frame[i];
        m_pStream->Write(m_stereo);
    }

private:
    // Keeps the shared output held while the stream exists: members are destroyed in reverse
    // order, so the stream goes first.
    std::shared_ptr<platform::CSoundOutput> m_pOutput;
    std::unique_ptr<platform::CSampleSink> m_pStream;
    std::vector<int16_t> m_stereo;
};

}  // namespace

std::unique_ptr<CVoiceFrameSource> OpenVoiceCapture() {
    std::unique_ptr<platform::CSoundCapture> pCapture = platform::CSoundCapture::Open();
    if (!pCapture) return nullptr;
    std::unique_ptr<platform::CVoiceResampler> pResampler;
    if (pCapture->Rate() != platform::kVoiceRate) {
        pResampler = platform::CVoiceResampler::Create(pCapture->Rate(), platform::kVoiceRate);
        // A null resampler means "already at the voice rate" to CCaptureSource, so a failed
        // creation must not get that far.
        if (!pResampler) return nullptr;
    }
    return std::make_unique<CCaptureSource>(std::move(pCapture), std::move(pResampler));
}

std::unique_ptr<CVoiceFrameSink> OpenVoicePlayback() {
    std::shared_ptr<platform::CSoundOutput> pOutput = platform::AcquireSoundOutput();
    if (!pOutput) return nullptr;
    return std::make_unique<CPlaybackSink>(std::move(pOutput),
                                           platform::OpenSoundStream(platform::kVoiceRate));
}
