/*
 * Keeps control messages reliable by numbering them, storing their bytes until acknowledged and
 * repeating them from Due. Receive lets through just the next expected number. The caller does the
 * sending, and must call Due regularly for resends and keep-alives to happen.
 */
#include "media/voice/VoiceLink.h"

std::vector<uint8_t> CVoiceLink::Send(CVoiceDatagram message, int64_t nNow) {
    message.type = EVoiceDatagram::Control;
    message.nSeq = m_nNextSend++;
    std::vector<uint8_t> bytes = VoiceWrite(message);
    m_unacked[message.nSeq] = {bytes, nNow};
    m_nLastSent = nNow;
    return bytes;
}

bool CVoiceLink::Receive(const CVoiceDatagram& message, std::vector<uint8_t>& ack) {
    ack.clear();
    // Early ones are not acknowledged: their resend comes after the missing one.
    if (message.nSeq > m_nNextReceive || message.nSeq == 0) return false;
    // Duplicates are acknowledged too, since the first acknowledgement may have been lost and the
    // peer would keep resending.
    CVoiceDatagram reply;
    reply.type = EVoiceDatagram::Ack;
    reply.nSeq = message.nSeq;
    ack = VoiceWrite(reply);
    if (message.nSeq < m_nNextReceive) return false;  // a duplicate
    ++m_nNextReceive;
    return true;
}

void CVoiceLink::Due(int64_t nNow, std::vector<std::vector<uint8_t>>& out) {
    for (auto& [nSeq, pending] : m_unacked) {
        if (nNow - pending.nSent < kVoiceResendMs) continue;
        pending.nSent = nNow;
        out.push_back(pending.bytes);
        m_nLastSent = nNow;
    }
    // Resends count as traffic. The keep-alive is itself a numbered message, resent until
    // acknowledged.
    if (nNow - m_nLastSent >= kVoiceKeepAliveMs) {
        CVoiceDatagram keep;
        keep.control = EVoiceControl::KeepAlive;
        out.push_back(Send(keep, nNow));
    }
}
