#include "media/voice/VoiceJitterBuffer.h"

#include <utility>

namespace {

// A talker that stops is concealed this long before the buffer falls back to filling; a frame
// that is merely late then still finds its place.
constexpr int kMaxConcealed = 3;

}  // namespace

CVoiceJitterBuffer::EPush CVoiceJitterBuffer::Push(uint32_t nSeq, std::vector<uint8_t> payload) {
    if (m_bStarted) {
        const int32_t nAhead = Distance(m_nNext, nSeq);
        if (nAhead < 0) return nAhead > -kWindow ? EPush::Late : EPush::OutOfWindow;
        if (nAhead >= kWindow) return EPush::OutOfWindow;
    } else if (!m_frames.empty()) {
        // Before the first play the oldest frame held marks the window.
        const int32_t nFromFirst = Distance(m_frames.begin()->first, nSeq);
        if (nFromFirst >= kWindow || nFromFirst <= -kWindow) return EPush::OutOfWindow;
    }
    if (!m_frames.emplace(nSeq, std::move(payload)).second) return EPush::Duplicate;
    return EPush::Accepted;
}

CVoiceJitterBuffer::EPop CVoiceJitterBuffer::Pop(std::vector<uint8_t>& payload, uint32_t& nSeq) {
    payload.clear();
    if (!m_bPlaying) {
        if (m_frames.empty()) return EPop::Idle;
        // Wait for the depth to fill, or as long as it would take, so a short burst plays too.
        if (int(m_frames.size()) < m_nDepth && ++m_nWaited < m_nDepth) return EPop::Idle;
        m_bPlaying = true;
        m_nWaited = 0;
        m_nMissing = 0;
        const uint32_t nFirst = m_frames.begin()->first;
        if (!m_bStarted || Distance(m_nNext, nFirst) > 0) m_nNext = nFirst;
        m_bStarted = true;
    }
    // A talker whose clock runs ahead of ours fills the buffer: one frame is left out per tick
    // until the delay is back near the depth.
    if (int(m_frames.size()) > 2 * m_nDepth + 2) {
        m_nNext = m_frames.begin()->first + 1;
        m_frames.erase(m_frames.begin());
    }
    nSeq = m_nNext;
    auto it = m_frames.find(m_nNext);
    ++m_nNext;
    if (it != m_frames.end()) {
        payload = std::move(it->second);
        m_frames.erase(it);
        m_nMissing = 0;
        return EPop::Frame;
    }
    if (m_frames.empty() && ++m_nMissing > kMaxConcealed) {
        // The talker paused: fill again before the next frame plays.
        m_bPlaying = false;
        m_nMissing = 0;
        m_nNext = nSeq;
        return EPop::Idle;
    }
    return EPop::Lost;
}
