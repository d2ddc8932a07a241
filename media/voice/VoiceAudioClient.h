#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "media/voice/VoiceConfig.h"
#include "media/voice/VoiceJitterBuffer.h"
#include "platform/media/VoiceCodec.h"
#include "platform/media/VoiceDsp.h"

// Where the voice chain takes its captured sound and puts what it plays: 20 ms frames of
// 48 kHz mono. Devices stand behind them in the program, generated signals in tests.
class CVoiceFrameSource {
public:
    virtual ~CVoiceFrameSource() = default;
    // False when the input delivers no more.
    virtual bool ReadFrame(platform::CVoiceFrame frame) = 0;
};

class CVoiceFrameSink {
public:
    virtual ~CVoiceFrameSink() = default;
    virtual void WriteFrame(platform::CVoiceFrameIn frame) = 0;
};

// One encoded frame on its way: who sent it (or to whom the host sends it) and its number.
struct CVoicePacket {
    uint32_t nPlayer = 0;
    uint32_t nSeq = 0;
    std::vector<uint8_t> payload;
};

// Writes a line to the network log when a frame from a peer is not taken.
void VoiceLogDropped(uint32_t nPlayer, uint32_t nSeq, const char* pszWhy);

// The client's audio: capture, record volume, automatic gain, activation, the talk gate and the
// encoder on the way out; per talker a jitter buffer and a decoder, the playback volume and the
// mix on the way in. Without a source it only listens, without a sink it only talks.
class CVoiceAudioClient {
public:
    CVoiceAudioClient(const VoiceConfig& config, std::unique_ptr<CVoiceFrameSource> pSource,
                      std::unique_ptr<CVoiceFrameSink> pSink);
    ~CVoiceAudioClient();

    // Makes the codec and the processing: kVoiceOk, or the error number of what is missing.
    int Start();
    // New settings while running: volumes, activation, gain, buffering and the codec's rate.
    void Configure(const VoiceConfig& config);
    // The talk gate: open while the host lets this user transmit.
    void SetTransmit(bool bOpen);
    // False without an input, and once it stopped delivering: the user goes on hearing others.
    bool CanCapture() const { return m_pSource != nullptr && !m_bSourceEnded; }
    bool CanPlay() const { return m_pSink != nullptr; }

    // One frame from the source through the chain: true with packet when it goes out.
    bool CaptureFrame(CVoicePacket& packet);
    // The chain on a frame (changed in place by the volume and the gain).
    bool ProcessFrame(platform::CVoiceFrame frame, CVoicePacket& packet);

    // Talkers come and go with the session; frames of others are dropped.
    void AddPlayer(uint32_t nPlayer);
    void RemovePlayer(uint32_t nPlayer);
    // A frame from the network: true when it was taken.
    bool Receive(uint32_t nPlayer, uint32_t nSeq, std::span<const uint8_t> payload);
    // The next 20 ms of everyone heard, mixed; false (and silence) when nobody plays.
    bool RenderFrame(platform::CVoiceFrame frame);
    // RenderFrame into the sink (silence too, so that the output keeps its pace).
    void PlayFrame();

private:
    struct CStream {
        std::unique_ptr<platform::CVoiceDecoder> pDecoder;
        CVoiceJitterBuffer buffer;
        explicit CStream(int nDepth) : buffer(nDepth) {}
    };
    bool Activated(platform::CVoiceFrame frame);
    void ApplyConfig(const VoiceConfig& config);

    // Lock order: m_captureLock before m_streamLock.
    std::mutex m_captureLock;  // the sending side
    VoiceConfig m_config;
    std::unique_ptr<CVoiceFrameSource> m_pSource;
    std::atomic<bool> m_bSourceEnded = false;
    std::unique_ptr<platform::CVoiceEncoder> m_pEncoder;
    std::unique_ptr<platform::CVoicePreprocessor> m_pPreprocessor;
    bool m_bPreprocessorGain = false;
    bool m_bPreprocessorVad = false;
    double m_dRecordGain = 1.0;
    bool m_bTransmit = true;
    int m_nHangover = 0;
    uint32_t m_nNextSeq = 1;
    std::vector<uint8_t> m_packet;

    std::mutex m_streamLock;  // the receiving side
    std::unique_ptr<CVoiceFrameSink> m_pSink;
    std::map<uint32_t, CStream> m_streams;
    double m_dPlaybackGain = 1.0;
    int m_nDepth = 3;
    bool m_bStarted = false;
};
