// Voice frames from peers: records of a player byte, a 32-bit sequence number and a 16-bit
// length with the payload, fed to a client's receiving side and to the host's mixer in both
// session types, with a tick after every record. Players 0 and 1 have streams, others not.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "media/voice/VoiceAudioClient.h"
#include "media/voice/VoiceMixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CVoiceAudioClient* pClient = [] {
        static CVoiceAudioClient client(VoiceConfig{}, nullptr, nullptr);
        if (client.Start() != platform::kVoiceOk) abort();
        return &client;
    }();
    CVoiceMixer mixing(kVoiceSessionMixing, 8000);
    CVoiceMixer forwarding(kVoiceSessionForwarding, 8000);
    for (uint32_t n : {0u, 1u}) {
        pClient->AddPlayer(n);
        mixing.AddPlayer(n, 7);
        mixing.SetTarget(n, 7);
        forwarding.AddPlayer(n, 7);
        forwarding.SetTarget(n, 7);
    }
    std::array<int16_t, platform::kVoiceFrameSamples> frame{};
    std::vector<CVoiceRouted> out;
    size_t at = 0;
    while (at + 7 <= size) {
        const uint32_t nPlayer = data[at] % 4;
        const uint32_t nSeq = uint32_t(data[at + 1]) | uint32_t(data[at + 2]) << 8 |
                              uint32_t(data[at + 3]) << 16 | uint32_t(data[at + 4]) << 24;
        size_t nLength = size_t(data[at + 5]) | size_t(data[at + 6]) << 8;
        at += 7;
        if (nLength > size - at) nLength = size - at;
        const std::span<const uint8_t> payload(data + at, nLength);
        at += nLength;
        const bool bTaken = pClient->Receive(nPlayer, nSeq, payload);
        if (bTaken && (nPlayer > 1 || nLength > platform::kVoiceMaxPacket)) abort();
        mixing.Receive(nPlayer, nSeq, payload);
        forwarding.Receive(nPlayer, nSeq, payload);
        pClient->RenderFrame(frame);
        out.clear();
        mixing.Tick(out);
        for (const CVoiceRouted& routed : out)
            if (routed.packet.payload.size() > platform::kVoiceMaxPacket) abort();
        out.clear();
        forwarding.Tick(out);
        for (const CVoiceRouted& routed : out)
            if (routed.nTo == routed.packet.nPlayer || routed.nTo > 1) abort();
    }
    // The streams start afresh for the next input.
    for (uint32_t n : {0u, 1u}) pClient->RemovePlayer(n);
    return 0;
}
