/*
 * Carries voice in both directions, one frame at a time. Outgoing, CaptureFrame reads the source
 * and ProcessFrame applies the gain, asks Activated and encodes a packet. Incoming, Receive puts
 * payloads into a jitter buffer per player, RenderFrame decodes and mixes one step of every
 * stream, and PlayFrame hands the mix to the sink. The capture lock guards the outgoing state and
 * the stream lock the players' streams, so neither direction waits for the other's work; Start and
 * Configure take both. Nothing is encoded before Start has made the encoder.
 */
#include "media/voice/VoiceAudioClient.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/errors/LogFile.h"
#include "media/voice/VoiceSignal.h"

namespace {

// Activation stays on this long after the voice falls below it, so words are not clipped.
constexpr int kHangoverFrames = 10;
// The manual threshold when the settings leave it to the default.
constexpr int kDefaultThresholdLevel = 20;

// An unknown codec sends at the default codec's rate.
int CodecBitrate(const VoiceConfig& config) {
    const int nIndex = VoiceCodecFind(config.guidCodec);
    return VoiceCodecTable()[nIndex < 0 ? kVoiceCodecDefault : nIndex].nBitrate;
}

}  // namespace

void VoiceLogDropped(uint32_t nPlayer, uint32_t nSeq, const char* pszWhy) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile())
        pLog->WriteF("W Voice frame %u of player 0x%x dropped: %s\n", nSeq, nPlayer, pszWhy);
}

CVoiceAudioClient::CVoiceAudioClient(const VoiceConfig& config,
                                     std::unique_ptr<CVoiceFrameSource> pSource,
                                     std::unique_ptr<CVoiceFrameSink> pSink)
    : m_config(config), m_pSource(std::move(pSource)), m_pSink(std::move(pSink)) {}

CVoiceAudioClient::~CVoiceAudioClient() = default;

int CVoiceAudioClient::Start() {
    std::scoped_lock lock(m_captureLock, m_streamLock);
    if (!platform::VoiceDspAvailable()) return platform::kVoiceNoLibrary;
    const int nError = platform::CVoiceEncoder::Create(CodecBitrate(m_config), m_pEncoder);
    if (nError != platform::kVoiceOk) return nError;
    // Set before ApplyConfig, which otherwise returns early and sets up neither the preprocessor
    // nor the bitrate. The encoder has to exist by then.
    m_bStarted = true;
    ApplyConfig(m_config);
    return platform::kVoiceOk;
}

void CVoiceAudioClient::Configure(const VoiceConfig& config) {
    std::scoped_lock lock(m_captureLock, m_streamLock);
    ApplyConfig(config);
}

// Called with both locks held.
void CVoiceAudioClient::ApplyConfig(const VoiceConfig& config) {
    m_config = config;
    // kVoiceRecordVolumeLast keeps the gain in use; other values are clamped to the range from
    // kVoiceVolumeSilent to 0 first.
    if (config.lRecordVolume != kVoiceRecordVolumeLast)
        m_dRecordGain = VoiceVolumeGain(std::clamp(config.lRecordVolume, kVoiceVolumeSilent, 0));
    m_dPlaybackGain = VoiceVolumeGain(std::clamp(config.lPlaybackVolume, kVoiceVolumeSilent, 0));
    m_nDepth = VoiceJitterDepth(config.dwBufferQuality, config.dwBufferAggressiveness);
    for (auto& [nPlayer, stream] : m_streams) stream.buffer.SetDepth(m_nDepth);
    if (!m_bStarted) return;
    const bool bGain = (config.dwClientFlags & kVoiceFlagAutoRecordVolume) != 0;
    const bool bVad = (config.dwClientFlags & kVoiceFlagAutoActivated) != 0;
    // Rebuilt only when one of the two switches changed, since a new preprocessor starts without
    // what the old one had learned of the background. With both off there is none.
    if (!m_pPreprocessor || bGain != m_bPreprocessorGain || bVad != m_bPreprocessorVad) {
        m_pPreprocessor.reset();
        if (bGain || bVad) m_pPreprocessor = platform::CVoicePreprocessor::Create(bGain, bVad);
        m_bPreprocessorGain = bGain;
        m_bPreprocessorVad = bVad;
    }
    m_pEncoder->SetBitrate(CodecBitrate(config));
}

void CVoiceAudioClient::SetTransmit(bool bOpen) {
    std::lock_guard lock(m_captureLock);
    m_bTransmit = bOpen;
    // Drops the tail of speech from before the gate closed. ProcessFrame keeps calling Activated
    // while it is closed, so newer speech can start another tail.
    if (!bOpen) m_nHangover = 0;
}

bool CVoiceAudioClient::CaptureFrame(CVoicePacket& packet) {
    if (!CanCapture()) return false;
    std::array<int16_t, platform::kVoiceFrameSamples> frame{};
    // Read before ProcessFrame takes the capture lock, so a source that blocks does not hold up
    // Configure or SetTransmit. A false result can also mean a frame that was not sent;
    // m_bSourceEnded tells the end apart.
    if (!m_pSource->ReadFrame(frame)) {
        m_bSourceEnded = true;
        return false;
    }
    return ProcessFrame(frame, packet);
}

// Called with the capture lock held. The gain runs before the decision, as the level it hears
// is the level that would be sent.
bool CVoiceAudioClient::Activated(platform::CVoiceFrame frame) {
    bool bVoice = true;
    // Run for its effect on the frame as well, even when the answer is replaced below. With no
    // preprocessor bVoice stays true.
    if (m_pPreprocessor) bVoice = m_pPreprocessor->Run(frame);
    const uint32_t nFlags = m_config.dwClientFlags;
    if (nFlags & kVoiceFlagAutoActivated) {
        // bVoice is the detector's answer.
    } else if (nFlags & kVoiceFlagManualActivated) {
        // A negative threshold means the default of 20; larger ones are capped at
        // kVoiceThresholdMax.
        const int nThreshold = m_config.dwThreshold < 0
                                   ? kDefaultThresholdLevel
                                   : std::min<int>(m_config.dwThreshold, kVoiceThresholdMax);
        bVoice = VoiceFrameLevel(frame) > nThreshold;
    } else {
        return true;  // no activation: always on
    }
    if (bVoice) {
        m_nHangover = kHangoverFrames;
        return true;
    }
    // After the last loud frame the next 10 quiet ones still pass and the 11th is refused; a loud
    // frame starts the count again.
    if (m_nHangover > 0) {
        --m_nHangover;
        return true;
    }
    return false;
}

bool CVoiceAudioClient::ProcessFrame(platform::CVoiceFrame frame, CVoicePacket& packet) {
    std::lock_guard lock(m_captureLock);
    if (!m_pEncoder) return false;
    VoiceApplyGain(frame, m_dRecordGain);
    // The detector keeps learning the background while the gate is closed.
    const bool bActive = Activated(frame);
    if (!m_bTransmit || !bActive) return false;
    if (m_pEncoder->Encode(frame, m_packet) != platform::kVoiceOk) return false;
    packet.nPlayer = 0;
    // Counts encoded frames only, so a pause leaves no gap in the numbers that would look like
    // loss.
    packet.nSeq = m_nNextSeq++;
    packet.payload = m_packet;
    return true;
}

void CVoiceAudioClient::AddPlayer(uint32_t nPlayer) {
    std::lock_guard lock(m_streamLock);
    // A second call keeps the running stream with its buffer and decoder. If no decoder can be
    // made the player gets no stream, and Receive drops the frames that arrive.
    if (m_streams.count(nPlayer)) return;
    CStream stream(m_nDepth);
    if (platform::CVoiceDecoder::Create(stream.pDecoder) != platform::kVoiceOk) return;
    m_streams.emplace(nPlayer, std::move(stream));
}

void CVoiceAudioClient::RemovePlayer(uint32_t nPlayer) {
    std::lock_guard lock(m_streamLock);
    m_streams.erase(nPlayer);
}

bool CVoiceAudioClient::Receive(uint32_t nPlayer, uint32_t nSeq, std::span<const uint8_t> payload) {
    if (payload.size() > platform::kVoiceMaxPacket) {
        VoiceLogDropped(nPlayer, nSeq, "too long");
        return false;
    }
    std::lock_guard lock(m_streamLock);
    auto it = m_streams.find(nPlayer);
    if (it == m_streams.end()) {
        VoiceLogDropped(nPlayer, nSeq, "no stream");
        return false;
    }
    using EPush = CVoiceJitterBuffer::EPush;
    switch (it->second.buffer.Push(nSeq, {payload.begin(), payload.end()})) {
        case EPush::Accepted:
            return true;
        case EPush::Late:
            VoiceLogDropped(nPlayer, nSeq, "late");
            return false;
        case EPush::Duplicate:
            VoiceLogDropped(nPlayer, nSeq, "duplicate");
            return false;
        case EPush::OutOfWindow:
            VoiceLogDropped(nPlayer, nSeq, "outside the window");
            return false;
    }
    return false;
}

bool CVoiceAudioClient::RenderFrame(platform::CVoiceFrame frame) {
    // Silence first: with nobody speaking the frame goes back as zeros, together with false.
    std::fill(frame.begin(), frame.end(), int16_t(0));
    std::lock_guard lock(m_streamLock);
    bool bAny = false;
    std::vector<uint8_t> payload;
    std::array<int16_t, platform::kVoiceFrameSamples> decoded{};
    for (auto& [nPlayer, stream] : m_streams) {
        uint32_t nSeq = 0;
        using EPop = CVoiceJitterBuffer::EPop;
        const EPop ePop = stream.buffer.Pop(payload, nSeq);
        if (ePop == EPop::Idle) continue;
        // A lost frame is concealed from the ones before it.
        const int nError = stream.pDecoder->Decode(payload, decoded);
        // Costs only this player's share of the frame; the others are still mixed.
        if (nError != platform::kVoiceOk) {
            VoiceLogDropped(nPlayer, nSeq, "undecodable");
            continue;
        }
        VoiceApplyGain(decoded, m_dPlaybackGain);
        VoiceMixAdd(frame, decoded);
        bAny = true;
    }
    return bAny;
}

void CVoiceAudioClient::PlayFrame() {
    std::array<int16_t, platform::kVoiceFrameSamples> frame{};
    // The result is ignored, so silence reaches the sink too. RenderFrame takes the stream lock
    // itself, which is why it is taken here only afterwards.
    RenderFrame(frame);
    std::lock_guard lock(m_streamLock);
    if (m_pSink) m_pSink->WriteFrame(frame);
}
