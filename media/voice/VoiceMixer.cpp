#include "media/voice/VoiceMixer.h"

#include <array>
#include <utility>

#include "media/voice/VoiceSignal.h"

CVoiceMixer::CVoiceMixer(uint32_t nSessionType, int nBitrate, int nJitterDepth)
    : m_nSessionType(nSessionType), m_nBitrate(nBitrate), m_nDepth(nJitterDepth) {}

CVoiceMixer::~CVoiceMixer() = default;

void CVoiceMixer::AddPlayer(uint32_t nPlayer, uint32_t nGroup) {
    std::lock_guard lock(m_lock);
    auto [it, bNew] = m_players.try_emplace(nPlayer, m_nDepth);
    it->second.nGroup = nGroup;
    if (bNew && m_nSessionType == kVoiceSessionMixing)
        platform::CVoiceDecoder::Create(it->second.pDecoder);
}

void CVoiceMixer::RemovePlayer(uint32_t nPlayer) {
    std::lock_guard lock(m_lock);
    m_players.erase(nPlayer);
}

void CVoiceMixer::SetGroup(uint32_t nPlayer, uint32_t nGroup) {
    std::lock_guard lock(m_lock);
    if (auto it = m_players.find(nPlayer); it != m_players.end()) it->second.nGroup = nGroup;
}

void CVoiceMixer::SetTarget(uint32_t nPlayer, uint32_t nGroup) {
    std::lock_guard lock(m_lock);
    if (auto it = m_players.find(nPlayer); it != m_players.end()) it->second.nTarget = nGroup;
}

bool CVoiceMixer::Receive(uint32_t nFrom, uint32_t nSeq, std::span<const uint8_t> payload) {
    if (payload.size() > platform::kVoiceMaxPacket) {
        VoiceLogDropped(nFrom, nSeq, "too long");
        return false;
    }
    std::lock_guard lock(m_lock);
    auto it = m_players.find(nFrom);
    if (it == m_players.end()) {
        VoiceLogDropped(nFrom, nSeq, "no stream");
        return false;
    }
    const uint32_t nTarget = it->second.nTarget;
    if (nTarget == kVoiceNoGroup) return false;  // frames still on their way after the talk ended
    if (m_nSessionType != kVoiceSessionMixing) {
        for (const auto& [nTo, listener] : m_players) {
            if (nTo == nFrom || listener.nGroup != nTarget) continue;
            m_forwarded.push_back({nTo, {nFrom, nSeq, {payload.begin(), payload.end()}}});
        }
        return true;
    }
    if (it->second.buffer.Push(nSeq, {payload.begin(), payload.end()}) !=
        CVoiceJitterBuffer::EPush::Accepted) {
        VoiceLogDropped(nFrom, nSeq, "late or outside the window");
        return false;
    }
    return true;
}

void CVoiceMixer::Tick(std::vector<CVoiceRouted>& out) {
    std::lock_guard lock(m_lock);
    if (m_nSessionType != kVoiceSessionMixing) {
        for (CVoiceRouted& routed : m_forwarded) out.push_back(std::move(routed));
        m_forwarded.clear();
        return;
    }
    // Every talker is decoded once, whatever the number of its listeners.
    for (auto& [nPlayer, decoded] : m_decoded) decoded.clear();
    for (auto& [nPlayer, player] : m_players) {
        uint32_t nSeq = 0;
        if (player.nTarget == kVoiceNoGroup || !player.pDecoder ||
            player.buffer.Pop(m_payload, nSeq) == CVoiceJitterBuffer::EPop::Idle)
            continue;
        std::vector<int16_t>& decoded = m_decoded[nPlayer];
        decoded.resize(platform::kVoiceFrameSamples);
        if (player.pDecoder->Decode(m_payload, platform::CVoiceFrame(decoded.data(),
                                                                     decoded.size())) !=
            platform::kVoiceOk) {
            VoiceLogDropped(nPlayer, nSeq, "undecodable");
            decoded.clear();
        }
    }
    std::array<int16_t, platform::kVoiceFrameSamples> mix{};
    for (auto& [nTo, listener] : m_players) {
        mix.fill(0);
        bool bAny = false;
        for (const auto& [nFrom, decoded] : m_decoded) {
            if (nFrom == nTo || decoded.empty()) continue;
            if (m_players.at(nFrom).nTarget != listener.nGroup) continue;
            VoiceMixAdd(mix, platform::CVoiceFrameIn(decoded.data(), decoded.size()));
            bAny = true;
        }
        if (!bAny) continue;
        if (!listener.pEncoder &&
            platform::CVoiceEncoder::Create(m_nBitrate, listener.pEncoder) != platform::kVoiceOk)
            continue;
        CVoiceRouted routed{nTo, {kVoiceMixSender, 0, {}}};
        if (listener.pEncoder->Encode(mix, routed.packet.payload) != platform::kVoiceOk) continue;
        routed.packet.nSeq = listener.nOutSeq++;
        out.push_back(std::move(routed));
    }
}
