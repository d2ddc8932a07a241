// The voice codec of the host layer at the bitrates the codec table names: what a tone keeps
// through encode and decode, concealment, and the packets the decoder refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "media/testing/VoiceFixtures.h"
#include "media/voice/VoiceCodecTable.h"
#include "platform/media/VoiceCodec.h"
#include "platform/media/VoiceDsp.h"

namespace {

using platform::CVoiceDecoder;
using platform::CVoiceEncoder;
using platform::kVoiceFrameSamples;
using platform::kVoiceOk;

constexpr size_t kFrames = 50;  // a second
// The codec's own delay and its settling are left out of the measure.
constexpr size_t kSettleFrames = 5;

std::vector<int16_t> RoundTrip(const std::vector<int16_t>& in, int nBitrate) {
    std::unique_ptr<CVoiceEncoder> pEncoder;
    std::unique_ptr<CVoiceDecoder> pDecoder;
    EXPECT_EQ(CVoiceEncoder::Create(nBitrate, pEncoder), kVoiceOk);
    EXPECT_EQ(CVoiceDecoder::Create(pDecoder), kVoiceOk);
    std::vector<int16_t> out(in.size());
    std::vector<uint8_t> packet;
    for (size_t at = 0; at + kVoiceFrameSamples <= in.size(); at += kVoiceFrameSamples) {
        EXPECT_EQ(
            pEncoder->Encode(platform::CVoiceFrameIn(in.data() + at, kVoiceFrameSamples), packet),
            kVoiceOk);
        EXPECT_LE(packet.size(), size_t(nBitrate / 8 / 50 * 2 + 8)) << "about the rate's share";
        EXPECT_EQ(
            pDecoder->Decode(packet, platform::CVoiceFrame(out.data() + at, kVoiceFrameSamples)),
            kVoiceOk);
    }
    return out;
}

TEST(VoiceCodec, AToneKeepsItsPitchAndLoudnessAtEveryTableRate) {
    const std::vector<int16_t> in = mediatest::Sine(1000.0, 10000.0, kFrames * kVoiceFrameSamples);
    const std::span<const int16_t> inSettled =
        std::span(in).subspan(kSettleFrames * kVoiceFrameSamples);
    for (const CVoiceCodec& codec : VoiceCodecTable()) {
        SCOPED_TRACE(codec.pszName);
        const std::vector<int16_t> out = RoundTrip(in, codec.nBitrate);
        const std::span<const int16_t> settled =
            std::span(out).subspan(kSettleFrames * kVoiceFrameSamples);
        EXPECT_NEAR(mediatest::PeakFrequency(settled, 100.0, 4000.0, 10.0), 1000.0, 10.0);
        const double dDb = 20.0 * std::log10(mediatest::Rms(settled) / mediatest::Rms(inSettled));
        EXPECT_LT(std::abs(dDb), 3.0) << dDb << " dB";
    }
}

// A lost frame continues the sound instead of a hole; the next real frame decodes as before.
TEST(VoiceCodec, ALostFrameIsConcealed) {
    const std::vector<int16_t> in = mediatest::Sine(440.0, 10000.0, 12 * kVoiceFrameSamples);
    std::unique_ptr<CVoiceEncoder> pEncoder;
    std::unique_ptr<CVoiceDecoder> pDecoder;
    ASSERT_EQ(CVoiceEncoder::Create(32000, pEncoder), kVoiceOk);
    ASSERT_EQ(CVoiceDecoder::Create(pDecoder), kVoiceOk);
    std::vector<uint8_t> packet;
    std::array<int16_t, kVoiceFrameSamples> out{};
    for (size_t f = 0; f < 12; ++f) {
        ASSERT_EQ(pEncoder->Encode(platform::CVoiceFrameIn(in.data() + f * kVoiceFrameSamples,
                                                           kVoiceFrameSamples),
                                   packet),
                  kVoiceOk);
        if (f == 9) packet.clear();  // lost on the way
        ASSERT_EQ(pDecoder->Decode(packet, out), kVoiceOk);
        if (f >= 9) {
            SCOPED_TRACE(f);
            EXPECT_GT(mediatest::Rms(out), 2000.0);
        }
    }
}

TEST(VoiceCodec, PacketsThatAreNoSingleFrameAreRefused) {
    std::unique_ptr<CVoiceDecoder> pDecoder;
    ASSERT_EQ(CVoiceDecoder::Create(pDecoder), kVoiceOk);
    std::array<int16_t, kVoiceFrameSamples> out{};
    struct Case {
        const char* pszWhat;
        std::vector<uint8_t> packet;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"longer than any frame", std::vector<uint8_t>(platform::kVoiceMaxPacket + 1, 0x78)},
             // Configuration 0 (10 ms SILK), code 0: half a frame.
             {"10 ms", {0x00, 1, 2, 3}},
             // Code 3 with a count of 48 frames.
             {"many frames", {0x7B, 48, 1, 2}},
             {"code 3 without its count", {0x7B}}}) {
        SCOPED_TRACE(c.pszWhat);
        out.fill(1);
        EXPECT_NE(pDecoder->Decode(c.packet, out), kVoiceOk);
        EXPECT_EQ(mediatest::Rms(out), 0.0) << "the frame is silent";
    }
}

// The sound input's 44.1 kHz become the codec's 48 kHz: as many samples as the time takes,
// fed in blocks of any length, with the tone's pitch and level kept.
TEST(VoiceResampler, TheInputRateBecomesTheCodecRate) {
    std::unique_ptr<platform::CVoiceResampler> pResampler =
        platform::CVoiceResampler::Create(44100, platform::kVoiceRate);
    ASSERT_NE(pResampler, nullptr);
    const std::vector<int16_t> in = mediatest::Sine(440.0, 10000.0, 44100, 44100);
    std::vector<int16_t> out;
    for (size_t at = 0; at < in.size(); at += 441 + at % 7) {
        const size_t n = std::min<size_t>(441 + at % 7, in.size() - at);
        pResampler->Process(std::span(in).subspan(at, n), out);
    }
    EXPECT_NEAR(double(out.size()), 48000.0, 100.0);
    const std::span<const int16_t> settled = std::span(out).subspan(4800, 38400);
    EXPECT_NEAR(mediatest::PeakFrequency(settled, 300.0, 600.0, 2.0), 440.0, 2.0);
    EXPECT_NEAR(mediatest::Rms(settled), 10000.0 / std::sqrt(2.0), 300.0);
    EXPECT_EQ(platform::CVoiceResampler::Create(0, platform::kVoiceRate), nullptr);
}

}  // namespace
