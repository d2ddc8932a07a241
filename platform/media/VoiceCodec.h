#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The voice codec of the host layer: Opus at 48 kHz mono in frames of 20 ms. The library is
// opened on first use; a machine without it answers kVoiceNoLibrary and voice carries on
// without sound.
namespace platform {

inline constexpr uint32_t kVoiceRate = 48000;
inline constexpr uint32_t kVoiceFrameSamples = 960;
// The largest packet one Opus frame can be; a longer one is not a frame.
inline constexpr size_t kVoiceMaxPacket = 1275;

using CVoiceFrame = std::span<int16_t, kVoiceFrameSamples>;
using CVoiceFrameIn = std::span<const int16_t, kVoiceFrameSamples>;

// Results: 0, or the codec's own negative error numbers, or kVoiceNoLibrary.
inline constexpr int kVoiceOk = 0;
inline constexpr int kVoiceBadArg = -1;
inline constexpr int kVoiceBufferTooSmall = -2;
inline constexpr int kVoiceInternalError = -3;
inline constexpr int kVoiceInvalidPacket = -4;
inline constexpr int kVoiceAllocFail = -7;
inline constexpr int kVoiceNoLibrary = -100;

// Whether the codec library opens on this machine.
bool VoiceCodecAvailable();

class CVoiceEncoder {
public:
    // nBitrate in bit/s; kVoiceOk with the encoder, else an error number.
    static int Create(int nBitrate, std::unique_ptr<CVoiceEncoder>& pEncoder);
    ~CVoiceEncoder();
    CVoiceEncoder(const CVoiceEncoder&) = delete;
    CVoiceEncoder& operator=(const CVoiceEncoder&) = delete;

    // One frame into packet (resized to its bytes): kVoiceOk or an error number.
    int Encode(CVoiceFrameIn frame, std::vector<uint8_t>& packet);
    int SetBitrate(int nBitrate);
    int Bitrate() const { return m_nBitrate; }

private:
    struct CState;
    explicit CVoiceEncoder(std::unique_ptr<CState> pState, int nBitrate);
    std::unique_ptr<CState> m_pState;
    int m_nBitrate;
};

class CVoiceDecoder {
public:
    static int Create(std::unique_ptr<CVoiceDecoder>& pDecoder);
    ~CVoiceDecoder();
    CVoiceDecoder(const CVoiceDecoder&) = delete;
    CVoiceDecoder& operator=(const CVoiceDecoder&) = delete;

    // One packet into a frame; an empty packet conceals a lost frame from what came before.
    // kVoiceOk, or an error number with the frame silent: a packet longer than kVoiceMaxPacket,
    // one the codec refuses, or one that does not hold exactly one 20 ms frame.
    int Decode(std::span<const uint8_t> packet, CVoiceFrame frame);

private:
    struct CState;
    explicit CVoiceDecoder(std::unique_ptr<CState> pState);
    std::unique_ptr<CState> m_pState;
};

}  // namespace platform
