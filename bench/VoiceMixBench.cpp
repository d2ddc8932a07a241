// The voice host's mixer for 2, 8 and 16 talkers in one group, all talking, over 10 s of a
// speech-like chirp, against the same decode and encode per talker without the mix
// (ratio ...Routine / ...Reference). "core_per_player" is the share of one core each talker
// costs (goal: 16 talkers below a quarter of a core in all). The client's capture-to-frame path
// (the input resampled, volume, gain, detection, encoding) is timed per 20 ms frame (goal:
// under 2 ms).
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "media/testing/VoiceFixtures.h"
#include "media/voice/VoiceAudioClient.h"
#include "media/voice/VoiceDevices.h"
#include "media/voice/VoiceMixer.h"
#include "platform/media/SoundInput.h"

namespace {

using platform::kVoiceFrameSamples;
constexpr size_t kTicks = 500;  // 10 s
constexpr uint32_t kGroup = 1;
const int kBitrate = VoiceCodecTable()[kVoiceCodecDefault].nBitrate;

// Each talker's 10 s, encoded once before the timing: talker n starts n * 0.3 s into the chirp.
std::vector<std::vector<std::vector<uint8_t>>> Talk(size_t nPlayers) {
    const std::vector<int16_t> chirp =
        mediatest::SpeechLike((kTicks + 20 * nPlayers) * kVoiceFrameSamples, 12000.0);
    std::vector<std::vector<std::vector<uint8_t>>> talk(nPlayers);
    for (size_t n = 0; n < nPlayers; ++n) {
        std::unique_ptr<platform::CVoiceEncoder> pEncoder;
        platform::CVoiceEncoder::Create(kBitrate, pEncoder);
        for (size_t t = 0; t < kTicks; ++t) {
            const int16_t* p = chirp.data() + (t + 15 * n) * kVoiceFrameSamples;
            talk[n].emplace_back();
            pEncoder->Encode(platform::CVoiceFrameIn(p, kVoiceFrameSamples), talk[n].back());
        }
    }
    return talk;
}

void SetCorePerPlayer(benchmark::State& state, size_t nPlayers) {
    // Inverted rate: elapsed seconds per (10 s of talk x talkers).
    state.counters["core_per_player"] =
        benchmark::Counter(double(state.iterations()) * 10.0 * double(nPlayers),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VoiceMixRoutine(benchmark::State& state) {
    const auto nPlayers = size_t(state.range(0));
    const auto talk = Talk(nPlayers);
    CVoiceMixer mixer(kVoiceSessionMixing, kBitrate);
    for (uint32_t n = 0; n < nPlayers; ++n) {
        mixer.AddPlayer(n + 1, kGroup);
        mixer.SetTarget(n + 1, kGroup);
    }
    uint32_t nSeq = 1;
    std::vector<CVoiceRouted> out;
    for (auto _ : state) {
        for (size_t t = 0; t < kTicks; ++t, ++nSeq) {
            for (uint32_t n = 0; n < nPlayers; ++n) mixer.Receive(n + 1, nSeq, talk[n][t]);
            out.clear();
            mixer.Tick(out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    SetCorePerPlayer(state, nPlayers);
}
BENCHMARK(BM_VoiceMixRoutine)->Arg(2)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// The codec's share alone: each talker's frame decoded and encoded once per tick.
void BM_VoiceMixReference(benchmark::State& state) {
    const auto nPlayers = size_t(state.range(0));
    const auto talk = Talk(nPlayers);
    std::vector<std::unique_ptr<platform::CVoiceDecoder>> decoders(nPlayers);
    std::vector<std::unique_ptr<platform::CVoiceEncoder>> encoders(nPlayers);
    for (size_t n = 0; n < nPlayers; ++n) {
        platform::CVoiceDecoder::Create(decoders[n]);
        platform::CVoiceEncoder::Create(kBitrate, encoders[n]);
    }
    std::array<int16_t, kVoiceFrameSamples> frame{};
    std::vector<uint8_t> packet;
    for (auto _ : state) {
        for (size_t t = 0; t < kTicks; ++t)
            for (size_t n = 0; n < nPlayers; ++n) {
                decoders[n]->Decode(talk[n][t], frame);
                encoders[n]->Encode(frame, packet);
            }
        benchmark::DoNotOptimize(packet.data());
    }
    SetCorePerPlayer(state, nPlayers);
}
BENCHMARK(BM_VoiceMixReference)->Arg(2)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

// The client's way from the sound input to an encoded frame, with automatic gain and voice
// detection on.
void BM_VoiceCaptureToFrame(benchmark::State& state) {
    platform::SetSoundInputSource(platform::MakeToneSource(44100, 1, 300, 12000));
    VoiceConfig config;  // automatic gain and activation, as the defaults have it
    CVoiceAudioClient client(config, OpenVoiceCapture(), nullptr);
    if (client.Start() != platform::kVoiceOk || !client.CanCapture()) {
        state.SkipWithError("no voice codec");
        return;
    }
    CVoicePacket packet;
    for (auto _ : state) benchmark::DoNotOptimize(client.CaptureFrame(packet));
    platform::SetSoundInputSource(nullptr);
}
BENCHMARK(BM_VoiceCaptureToFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
