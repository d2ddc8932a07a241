/*
 * Routes voice frames from talkers to the listeners of the group they transmit to. In a mixing
 * session Receive puts frames into the talker's jitter buffer, and Tick decodes them, sums them
 * per group and encodes one mix per listener. In any other session type Receive queues a copy per
 * listener and Tick just hands the queue over. One lock covers the players, the queue and the
 * scratch buffers, so receiving and ticking may run on different threads.
 */
#include "media/voice/VoiceMixer.h"

#include <algorithm>
#include <array>
#include <utility>

CVoiceMixer::CVoiceMixer(uint32_t nSessionType, int nBitrate, int nJitterDepth)
    : m_nSessionType(nSessionType), m_nBitrate(nBitrate), m_nDepth(nJitterDepth) {}

CVoiceMixer::~CVoiceMixer() = default;

void CVoiceMixer::AddPlayer(uint32_t nPlayer, uint32_t nGroup) {
    std::lock_guard lock(m_lock);
    // Adding a player who is already present changes only the group; its buffer, decoder and
    // numbering carry on.
    auto [it, bNew] = m_players.try_emplace(nPlayer, m_nDepth);
    it->second.nGroup = nGroup;
    // Forwarding never decodes, so it needs no decoder. Tick passes over a player whose decoder is
    // null.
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
    // The listeners are chosen now, by their group at arrival; a later SetGroup does not redirect
    // queued frames. Sender and number stay the talker's own.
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
    // A Lost result still goes to the decoder, with the empty payload Pop leaves behind. Only Idle
    // is skipped, and then the talker's entry stays empty or absent.
    for (auto& [nPlayer, player] : m_players) {
        uint32_t nSeq = 0;
        if (player.nTarget == kVoiceNoGroup || !player.pDecoder ||
            player.buffer.Pop(m_payload, nSeq) == CVoiceJitterBuffer::EPop::Idle)
            continue;
        std::vector<int16_t>& decoded = m_decoded[nPlayer];
        decoded.resize(platform::kVoiceFrameSamples);
        if (player.pDecoder->Decode(m_payload,
                                    platform::CVoiceFrame(decoded.data(), decoded.size())) !=
            platform::kVoiceOk) {
            VoiceLogDropped(nPlayer, nSeq, "undecodable");
            decoded.clear();
        }
    }
    // Each group's sum once; a listener's mix is that sum less its own voice, held to the
    // sample range only at the end.
    for (auto& [nGroup, sum] : m_sums) sum.nTalkers = 0;
    // Entries of players removed since the last tick were cleared above and not refilled, so the
    // empty test skips them before at() would throw.
    for (const auto& [nFrom, decoded] : m_decoded) {
        if (decoded.empty()) continue;
        CGroupSum& sum = m_sums[m_players.at(nFrom).nTarget];
        // The first talker of the tick resets the sum, so groups nobody speaks to cost no
        // clearing.
        if (sum.nTalkers++ == 0) sum.samples.assign(platform::kVoiceFrameSamples, 0);
        for (size_t i = 0; i < platform::kVoiceFrameSamples; ++i) sum.samples[i] += decoded[i];
    }
    std::array<int16_t, platform::kVoiceFrameSamples> mix{};
    for (auto& [nTo, listener] : m_players) {
        auto itSum = m_sums.find(listener.nGroup);
        if (itSum == m_sums.end() || itSum->second.nTalkers == 0) continue;
        const CGroupSum& sum = itSum->second;
        const std::vector<int16_t>* pOwn = nullptr;
        // The listener's own voice is in this sum only if it transmits to the group it sits in,
        // and was decoded this tick.
        if (listener.nTarget == listener.nGroup)
            if (auto itOwn = m_decoded.find(nTo);
                itOwn != m_decoded.end() && !itOwn->second.empty())
                pOwn = &itOwn->second;
        // A lone talker hearing its own group has 1 - 1 = 0 others and gets no frame.
        if (sum.nTalkers - (pOwn ? 1 : 0) == 0) continue;
        // Clamping earlier would spoil the subtraction: with talkers at 30000 and 10000 the sum is
        // 40000, so the second hears exactly 30000, while a silent listener hears 32767.
        for (size_t i = 0; i < platform::kVoiceFrameSamples; ++i)
            mix[i] = int16_t(std::clamp(sum.samples[i] - (pOwn ? (*pOwn)[i] : 0), -32767, 32767));
        if (!listener.pEncoder &&
            platform::CVoiceEncoder::Create(m_nBitrate, listener.pEncoder) != platform::kVoiceOk)
            continue;
        CVoiceRouted routed{nTo, {kVoiceMixSender, 0, {}}};
        if (listener.pEncoder->Encode(mix, routed.packet.payload) != platform::kVoiceOk) continue;
        // The number advances only after a successful encode, so a failure leaves no gap for the
        // listener to take as a lost frame.
        routed.packet.nSeq = listener.nOutSeq++;
        out.push_back(std::move(routed));
    }
}
