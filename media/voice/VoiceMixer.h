#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "media/voice/VoiceAudioClient.h"
#include "media/voice/VoiceConfig.h"
#include "media/voice/VoiceJitterBuffer.h"
#include "platform/media/VoiceCodec.h"

inline constexpr uint32_t kVoiceNoGroup = 0xFFFFFFFF;
// The sender of a mixed frame: the host's one stream to each listener.
inline constexpr uint32_t kVoiceMixSender = 0;

// A frame the host sends, and to whom.
struct CVoiceRouted {
    uint32_t nTo = 0;
    CVoicePacket packet;
};

// The voice host's audio. Each player sits in the group of its space and transmits to a group
// or to none, as the session decides. Mixing: every 20 ms each listener gets one frame, the sum
// of the others that transmit to its group, encoded for it alone. Forwarding: each frame goes
// on unchanged to every listener of the group it is sent to.
class CVoiceMixer {
public:
    CVoiceMixer(uint32_t nSessionType, int nBitrate, int nJitterDepth = 2);
    ~CVoiceMixer();

    void AddPlayer(uint32_t nPlayer, uint32_t nGroup);
    void RemovePlayer(uint32_t nPlayer);
    void SetGroup(uint32_t nPlayer, uint32_t nGroup);
    // kVoiceNoGroup: the player is silent.
    void SetTarget(uint32_t nPlayer, uint32_t nGroup);
    // A frame from a player: true when it was taken. Forwarded frames are ready at once.
    bool Receive(uint32_t nFrom, uint32_t nSeq, std::span<const uint8_t> payload);
    // The frames to send now; called every 20 ms.
    void Tick(std::vector<CVoiceRouted>& out);
    uint32_t SessionType() const { return m_nSessionType; }

private:
    struct CPlayer {
        uint32_t nGroup = kVoiceNoGroup;
        uint32_t nTarget = kVoiceNoGroup;
        CVoiceJitterBuffer buffer;
        std::unique_ptr<platform::CVoiceDecoder> pDecoder;
        std::unique_ptr<platform::CVoiceEncoder> pEncoder;  // made when it first hears someone
        uint32_t nOutSeq = 1;
        explicit CPlayer(int nDepth) : buffer(nDepth) {}
    };

    const uint32_t m_nSessionType;
    const int m_nBitrate;
    const int m_nDepth;
    std::mutex m_lock;
    std::map<uint32_t, CPlayer> m_players;
    std::vector<CVoiceRouted> m_forwarded;
    // Scratch of one tick, kept to spare the allocations.
    std::map<uint32_t, std::vector<int16_t>> m_decoded;
    struct CGroupSum {
        std::vector<int32_t> samples;
        int nTalkers = 0;
    };
    std::map<uint32_t, CGroupSum> m_sums;
    std::vector<uint8_t> m_payload;
};
