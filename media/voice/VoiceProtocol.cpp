/*
 * Turns voice datagrams into bytes and back. VoiceWrite and VoiceRead mirror each other: a type
 * byte selects the fields, which follow in a fixed order without tags, so a change to one side
 * must be made to the other. The reader checks each length before using it and gives up on the
 * whole datagram at the first mismatch, with a short reason for the caller. The result owns copies
 * of its data and does not refer to the received bytes.
 */
#include "media/voice/VoiceProtocol.h"

#include <cstring>

namespace {

// Appends fields low byte first, whatever the byte order of the machine: U16(0x1234) gives 34 12.
// Building from single bytes also keeps structure padding off the wire.
class CWriter {
public:
    void U8(uint8_t n) { m_out.push_back(n); }
    void U16(uint16_t n) {
        U8(uint8_t(n));
        U8(uint8_t(n >> 8));
    }
    void U32(uint32_t n) {
        U16(uint16_t(n));
        U16(uint16_t(n >> 16));
    }
    void Guid(const platform::GUID& g) {
        U32(g.Data1);
        U16(g.Data2);
        U16(g.Data3);
        for (uint8_t b : g.Data4) U8(b);
    }
    // The length goes into one byte, so the text must be at most 255 bytes long; the callers cut
    // names to 32 first.
    void Text(std::string_view s) {
        U8(uint8_t(s.size()));
        m_out.insert(m_out.end(), s.begin(), s.end());
    }
    // The length prefix has 16 bits, so the span must not exceed 65535 bytes.
    void Bytes(std::span<const uint8_t> b) {
        U16(uint16_t(b.size()));
        m_out.insert(m_out.end(), b.begin(), b.end());
    }
    std::vector<uint8_t> m_out;
};

// Reads a borrowed span, which must outlive the reader. Each method returns false when the bytes
// run out; a compound read may have moved the position by then, so reading must stop at the first
// failure.
class CReader {
public:
    explicit CReader(std::span<const uint8_t> b) : m_in(b) {}
    bool U8(uint8_t& n) {
        if (m_nPos + 1 > m_in.size()) return false;
        n = m_in[m_nPos++];
        return true;
    }
    bool U16(uint16_t& n) {
        uint8_t a = 0, b = 0;
        if (!U8(a) || !U8(b)) return false;
        n = uint16_t(a | (b << 8));
        return true;
    }
    bool U32(uint32_t& n) {
        uint16_t a = 0, b = 0;
        if (!U16(a) || !U16(b)) return false;
        n = uint32_t(a) | (uint32_t(b) << 16);
        return true;
    }
    bool Guid(platform::GUID& g) {
        if (!U32(g.Data1) || !U16(g.Data2) || !U16(g.Data3)) return false;
        for (uint8_t& b : g.Data4)
            if (!U8(b)) return false;
        return true;
    }
    bool Text(std::string& s, size_t nMax) {
        uint8_t n = 0;
        // The limit is tested as well as the remaining bytes: a length of 40 fails for a name even
        // if 40 bytes follow. The prefix is small, so the addition cannot wrap.
        if (!U8(n) || n > nMax || m_nPos + n > m_in.size()) return false;
        s.assign(reinterpret_cast<const char*>(m_in.data() + m_nPos), n);
        m_nPos += n;
        return true;
    }
    bool Bytes(std::vector<uint8_t>& v, size_t nMax) {
        uint16_t n = 0;
        if (!U16(n) || n > nMax || m_nPos + n > m_in.size()) return false;
        v.assign(m_in.begin() + m_nPos, m_in.begin() + m_nPos + n);
        m_nPos += n;
        return true;
    }
    bool AtEnd() const { return m_nPos == m_in.size(); }

private:
    std::span<const uint8_t> m_in;
    size_t m_nPos = 0;
};

// Lets VoiceRead record a reason and return in one statement; the caller may pass null if it does
// not want the reason.
std::optional<CVoiceDatagram> Fail(std::string* pstrWhy, const char* pszWhy) {
    if (pstrWhy) *pstrWhy = pszWhy;
    return std::nullopt;
}

}  // namespace

const platform::GUID& VoiceApplicationGuid() {
    // Built once on first use, so the returned reference stays valid for the rest of the run.
    static const platform::GUID guid{
        0x5B0C7E21, 0x4A6D, 0x4F3E, {0x9C, 0x11, 0x62, 0xD8, 0x0A, 0x7B, 0x35, 0xE4}};
    return guid;
}

std::string VoiceCutName(std::string_view strName) {
    return std::string(strName.substr(0, kVoiceMaxName));
}

std::vector<uint8_t> VoiceWrite(const CVoiceDatagram& d) {
    CWriter w;
    w.U8(uint8_t(d.type));
    switch (d.type) {
        case EVoiceDatagram::Probe:
            w.Guid(d.guid);
            break;
        case EVoiceDatagram::Answer:
            // Cutting here keeps the text within what VoiceRead accepts; a longer name would make
            // the peer reject the whole answer.
            w.Text(VoiceCutName(d.strName));
            w.U32(d.nSessionType);
            w.Guid(d.guid);
            break;
        case EVoiceDatagram::Control:
            w.U32(d.nSeq);
            w.U8(uint8_t(d.control));
            switch (d.control) {
                case EVoiceControl::Hello:
                    w.Guid(d.guid);
                    w.Text(VoiceCutName(d.strName));
                    break;
                case EVoiceControl::Welcome:
                case EVoiceControl::Targets:
                    w.U32(d.nValue);
                    break;
                case EVoiceControl::Talk:
                    // The raw bytes are sent, not nValue, so the sender has to fill talk itself.
                    w.Bytes(d.talk);
                    break;
                case EVoiceControl::Bye:
                case EVoiceControl::KeepAlive:
                    break;
            }
            break;
        case EVoiceDatagram::Ack:
            w.U32(d.nSeq);
            break;
        case EVoiceDatagram::Audio:
            w.U32(d.nPlayer);
            w.U32(d.nSeq);
            // A longer payload is cut to 1024 bytes. With 1 type byte, two 4-byte numbers and a
            // 2-byte length that makes 1035, within the 1200 VoiceRead allows.
            w.Bytes(std::span(d.payload).first(std::min(d.payload.size(), kVoiceMaxPayload)));
            break;
    }
    // The vector is a member of a local object, so without the move it would be copied.
    return std::move(w.m_out);
}

std::optional<CVoiceDatagram> VoiceRead(std::span<const uint8_t> bytes, std::string* pstrWhy) {
    if (bytes.size() > kVoiceMaxDatagram) return Fail(pstrWhy, "too long");
    CReader r(bytes);
    CVoiceDatagram d;
    uint8_t nType = 0;
    if (!r.U8(nType)) return Fail(pstrWhy, "empty");
    // The enum has a fixed underlying type, so any byte may be cast to it; values without a case
    // end in the default branch.
    d.type = EVoiceDatagram(nType);
    switch (d.type) {
        case EVoiceDatagram::Probe:
            if (!r.Guid(d.guid)) return Fail(pstrWhy, "short probe");
            break;
        case EVoiceDatagram::Answer:
            if (!r.Text(d.strName, kVoiceMaxName) || !r.U32(d.nSessionType) || !r.Guid(d.guid))
                return Fail(pstrWhy, "bad answer");
            break;
        case EVoiceDatagram::Control: {
            uint8_t nControl = 0;
            if (!r.U32(d.nSeq) || !r.U8(nControl)) return Fail(pstrWhy, "short control");
            d.control = EVoiceControl(nControl);
            switch (d.control) {
                case EVoiceControl::Hello:
                    if (!r.Guid(d.guid) || !r.Text(d.strName, kVoiceMaxName))
                        return Fail(pstrWhy, "bad hello");
                    break;
                case EVoiceControl::Welcome:
                case EVoiceControl::Targets:
                    if (!r.U32(d.nValue)) return Fail(pstrWhy, "short value");
                    break;
                case EVoiceControl::Talk:
                    // Any length reads; only exactly 4 bytes is a talk message (the host checks).
                    if (!r.Bytes(d.talk, 64)) return Fail(pstrWhy, "bad talk");
                    // Bytes 01 00 00 00 give 1. With any other length nValue stays 0, which also
                    // means stop, so the size of talk has to be checked before the value is
                    // believed.
                    if (d.talk.size() == 4)
                        d.nValue = uint32_t(d.talk[0]) | (uint32_t(d.talk[1]) << 8) |
                                   (uint32_t(d.talk[2]) << 16) | (uint32_t(d.talk[3]) << 24);
                    break;
                case EVoiceControl::Bye:
                case EVoiceControl::KeepAlive:
                    break;
                default:
                    return Fail(pstrWhy, "unknown control message");
            }
            break;
        }
        case EVoiceDatagram::Ack:
            if (!r.U32(d.nSeq)) return Fail(pstrWhy, "short ack");
            break;
        case EVoiceDatagram::Audio:
            if (!r.U32(d.nPlayer) || !r.U32(d.nSeq) || !r.Bytes(d.payload, kVoiceMaxPayload))
                return Fail(pstrWhy, "bad audio frame");
            break;
        default:
            return Fail(pstrWhy, "unknown datagram");
    }
    // All fields may have been read correctly and bytes still be left over, for example an Ack of
    // 6 bytes instead of 5; that is refused too.
    if (!r.AtEnd()) return Fail(pstrWhy, "trailing bytes");
    return d;
}
