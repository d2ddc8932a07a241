#pragma once

// The reliable part of a voice peer: control messages numbered from 1, resent every 200 ms
// until acknowledged, taken in order once each (a later one waits for its resend), and the
// peer given up after 10 s without a datagram. The clock is passed in (milliseconds).
#include <cstdint>
#include <map>
#include <vector>

#include "media/voice/VoiceProtocol.h"

inline constexpr int64_t kVoiceResendMs = 200;
inline constexpr int64_t kVoiceSilentMs = 10000;
inline constexpr int64_t kVoiceKeepAliveMs = 2000;

class CVoiceLink {
public:
    explicit CVoiceLink(int64_t nNow) : m_nLastHeard(nNow), m_nLastSent(nNow) {}

    // Numbers the control message and keeps it for resending; its bytes to send now.
    std::vector<uint8_t> Send(CVoiceDatagram message, int64_t nNow);
    // A control message arrived: true when it is the next one (take it). ack gets the
    // acknowledgement to send back (also for a duplicate; nothing for one that came early).
    bool Receive(const CVoiceDatagram& message, std::vector<uint8_t>& ack);
    void Acknowledged(uint32_t nSeq) { m_unacked.erase(nSeq); }
    void Heard(int64_t nNow) { m_nLastHeard = nNow; }
    // The messages due again, and a keep-alive when nothing went out for a while.
    void Due(int64_t nNow, std::vector<std::vector<uint8_t>>& out);
    bool Silent(int64_t nNow) const { return nNow - m_nLastHeard > kVoiceSilentMs; }
    size_t Unacknowledged() const { return m_unacked.size(); }

private:
    struct CPending {
        std::vector<uint8_t> bytes;
        int64_t nSent = 0;
    };
    uint32_t m_nNextSend = 1;
    uint32_t m_nNextReceive = 1;
    std::map<uint32_t, CPending> m_unacked;
    int64_t m_nLastHeard;
    int64_t m_nLastSent;
};
