/*
 * Turns waiting-window messages into byte frames and back, and cuts an incoming byte stream into
 * whole messages. Encoding and decoding both ask PayloadOf which payload a kind carries, so the
 * two directions agree on the layout. The stream buffers what Feed gives it, and Next runs the
 * decoder on the front of that buffer until a message is whole or more bytes are needed. A length
 * beyond the limit ends the stream for good, since the next frame's start can no longer be found.
 */
#include "app/busy/WaitPipe.h"

#include <algorithm>

#include "base/errors/LogFile.h"

namespace {

enum class EPayload { None, Value, Rect, Text };

// The payload of each kind; nothing for a kind that is not one of ours.
std::optional<EPayload> PayloadOf(uint8_t nKind) {
    switch (EWaitMsg(nKind)) {
        case EWaitMsg::BusyHide:
        case EWaitMsg::BusyDestroy:
        case EWaitMsg::EntryShow:
        case EWaitMsg::EntryHide:
        case EWaitMsg::EntryDestroy:
        case EWaitMsg::BusyCreate:
        case EWaitMsg::EntryCreate:
            return EPayload::None;
        case EWaitMsg::BusyShow:
        case EWaitMsg::BusyDefaultTitle:
        case EWaitMsg::BusyTextId:
        case EWaitMsg::Answer:
        case EWaitMsg::EntryCancel:
            return EPayload::Value;
        case EWaitMsg::BusyCenter:
            return EPayload::Rect;
        case EWaitMsg::BusyText:
        case EWaitMsg::EntryText:
            return EPayload::Text;
    }
    // Reached by a byte that matches no enumerator, such as 0x30. The cast accepts any 8-bit
    // value, so the switch alone does not rule these out.
    return std::nullopt;
}

void PutU32(std::vector<uint8_t>& out, uint32_t n) {
    // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

// The caller must have made sure that four bytes follow nAt; nothing is checked here.
uint32_t GetU32(std::span<const uint8_t> bytes, size_t nAt) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(bytes[nAt + size_t(i)]) << (8 * i);
    return n;
}

}  // namespace

bool WaitMsgFromProcess(EWaitMsg nKind) {
    return nKind == EWaitMsg::Answer || nKind == EWaitMsg::EntryCancel;
}

std::vector<uint8_t> EncodeWaitMsg(const CWaitMsg& msg) {
    std::vector<uint8_t> payload;
    // A kind without a known payload is written as a bare header, and fields that the kind does
    // not carry are left out.
    switch (PayloadOf(uint8_t(msg.nKind)).value_or(EPayload::None)) {
        case EPayload::None:
            break;
        case EPayload::Value:
            PutU32(payload, uint32_t(msg.nValue));
            break;
        case EPayload::Rect:
            for (int32_t n : msg.rect) PutU32(payload, uint32_t(n));
            break;
        case EPayload::Text:
            // A longer text could not be read back: it is cut at the limit.
            payload.assign(msg.strText.begin(),
                           msg.strText.begin() +
                               std::ptrdiff_t(std::min(msg.strText.size(), kWaitMaxPayload)));
            break;
    }
    std::vector<uint8_t> out;
    out.reserve(kWaitHeaderSize + payload.size());
    out.push_back(uint8_t(msg.nKind));
    PutU32(out, msg.nSeq);
    PutU32(out, uint32_t(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

EWaitRead DecodeWaitMsg(std::span<const uint8_t> bytes, CWaitMsg& msg, size_t& nUsed) {
    nUsed = 0;
    if (bytes.size() < kWaitHeaderSize) return EWaitRead::NeedMore;
    const uint32_t nLength = GetU32(bytes, 5);
    if (nLength > kWaitMaxPayload) return EWaitRead::Bad;
    // The header check above keeps this subtraction from wrapping below zero.
    if (bytes.size() - kWaitHeaderSize < nLength) return EWaitRead::NeedMore;
    // Set before the kind is looked at, so a dropped frame can be skipped whole: a length of 4
    // gives 9 + 4 = 13 bytes.
    nUsed = kWaitHeaderSize + nLength;
    const std::optional<EPayload> payload = PayloadOf(bytes[0]);
    if (!payload) return EWaitRead::Dropped;
    const size_t nWant = *payload == EPayload::Value  ? 4
                         : *payload == EPayload::Rect ? 16
                                                      : 0;
    // Fixed payloads must match exactly, which also makes the reads of the body below stay inside
    // it.
    if (*payload != EPayload::Text && nLength != nWant) return EWaitRead::Dropped;
    CWaitMsg out;
    out.nKind = EWaitMsg(bytes[0]);
    out.nSeq = GetU32(bytes, 1);
    const std::span<const uint8_t> body = bytes.subspan(kWaitHeaderSize, nLength);
    if (*payload == EPayload::Value) out.nValue = int32_t(GetU32(body, 0));
    if (*payload == EPayload::Rect)
        for (size_t i = 0; i < 4; ++i) out.rect[i] = int32_t(GetU32(body, 4 * i));
    if (*payload == EPayload::Text) out.strText.assign(body.begin(), body.end());
    // The caller's message is touched only when the whole frame was good.
    msg = std::move(out);
    return EWaitRead::Whole;
}

void CWaitMsgStream::Feed(std::span<const uint8_t> bytes) {
    // After a break new bytes are ignored, so the cleared buffer does not grow again.
    if (!m_bBroken) m_buf.insert(m_buf.end(), bytes.begin(), bytes.end());
}

// Gives one message per call; callers repeat it until it returns nothing, because one Feed may
// complete several frames.
std::optional<CWaitMsg> CWaitMsgStream::Next() {
    while (!m_bBroken) {
        CWaitMsg msg;
        size_t nUsed = 0;
        const EWaitRead read = DecodeWaitMsg(m_buf, msg, nUsed);
        if (read == EWaitRead::NeedMore) return std::nullopt;
        if (read == EWaitRead::Bad) {
            DebugLogText("E wait pipe: frame beyond the limit, pipe dropped\n");
            m_bBroken = true;
            m_buf.clear();
            return std::nullopt;
        }
        if (read == EWaitRead::Dropped)
            DebugLogF("E wait pipe: frame of kind %u, %zu bytes dropped\n", unsigned(m_buf[0]),
                      nUsed);
        // Done after the trace, which still reads the kind from the front, and before returning,
        // so the next call starts at the following frame.
        m_buf.erase(m_buf.begin(), m_buf.begin() + std::ptrdiff_t(nUsed));
        if (read == EWaitRead::Whole) return msg;
    }
    return std::nullopt;
}
