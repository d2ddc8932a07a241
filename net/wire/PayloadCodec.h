#pragma once

// The two halves every payload of a peer message is built on. A writer is sized first: the
// caller adds up the frame's parts, CFrameOut refuses a length of 1024 or more or one above the
// buffer before anything is written, then the fields go in order, little-endian and unaligned,
// texts with their NUL. A reader walks a frame's fields in order and fails at the first field,
// text or counted run that does not lie inside the header's length; the caller fills its record
// only from a reading that ends well, so a record is complete or untouched.
//
// Records borrow: texts and byte runs a reader gives back point into the frame, and a writer's
// record points into the caller's memory. A text ends at its first NUL.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "base/math/Vector.h"

namespace wire {

// A 32-bit word in the frames' byte order (little-endian) at p, unaligned.
inline uint32_t LoadLittle32(const uint8_t* p) {
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t n;
        std::memcpy(&n, p, 4);
        return n;
    }
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreLittle32(uint8_t* p, uint32_t n) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &n, 4);
        return;
    }
    p[0] = uint8_t(n), p[1] = uint8_t(n >> 8), p[2] = uint8_t(n >> 16), p[3] = uint8_t(n >> 24);
}

// The bytes a text takes in a frame: up to its first NUL, and one NUL.
size_t TextSize(std::string_view text);
std::string_view UpToNul(std::string_view text);

class CFrameOut {
public:
    // A frame of the kind from the sender (network order) of nLength bytes in all, header
    // included; Ok() is false, and nothing is written, when nLength is below 14, above 1023 or
    // above the buffer.
    CFrameOut(std::span<uint8_t> out, uint16_t nKind, uint32_t dwSender, size_t nLength);

    bool Ok() const { return m_bOk; }

    // The fields are inline: a frame is dozens of them, each worth a few instructions.
    CFrameOut& U8(uint8_t n) {
        Put(&n, 1);
        return *this;
    }
    CFrameOut& U32(uint32_t n) {
        if (!m_bOk || 4 > m_nLength - m_nAt) return Refuse();
        StoreLittle32(m_p + m_nAt, n);
        m_nAt += 4;
        return *this;
    }
    CFrameOut& I32(int32_t n) { return U32(uint32_t(n)); }
    CFrameOut& F32(float f) {
        uint32_t n = 0;
        std::memcpy(&n, &f, 4);
        return U32(n);
    }
    CFrameOut& Vec(const CVector& v) { return F32(v.x).F32(v.y).F32(v.z); }
    // Floats in a row, checked against the length once.
    CFrameOut& F32s(std::span<const float> floats) {
        if (!m_bOk || floats.size() * 4 > m_nLength - m_nAt) return Refuse();
        for (float f : floats) {
            uint32_t n = 0;
            std::memcpy(&n, &f, 4);
            StoreLittle32(m_p + m_nAt, n);
            m_nAt += 4;
        }
        return *this;
    }
    CFrameOut& Address(uint32_t dwAddress);  // network order, bytes as they lie
    CFrameOut& Text(std::string_view text);  // up to its NUL, and one NUL
    // A text scrambled with its NUL, the count seeding the scrambler.
    CFrameOut& ScrambledText(std::string_view text);
    CFrameOut& Bytes(std::span<const uint8_t> bytes) {
        Put(bytes.data(), bytes.size());
        return *this;
    }
    CFrameOut& Zeros(size_t nCount);

    // The frame's length, or -1 when the frame was refused or the fields written do not add up
    // to the length given (a writer's own fault, caught in its tests).
    int Finish() const;

private:
    CFrameOut& Refuse() {
        m_bOk = false;
        return *this;
    }
    void Put(const void* p, size_t n) {
        if (!m_bOk) return;
        if (n > m_nLength - m_nAt) {
            m_bOk = false;
            return;
        }
        if (n) std::memcpy(m_p + m_nAt, p, n);
        m_nAt += n;
    }

    uint8_t* m_p = nullptr;
    size_t m_nLength = 0;
    size_t m_nAt = 0;
    bool m_bOk = false;
};

class CFrameIn {
public:
    // The frame's header is checked (magic, check word, length 14 … 1024) and its length must lie
    // inside the bytes given; Ok() is false otherwise. Fields are read from offset 14 up to the
    // header's length; bytes beyond it are not looked at.
    explicit CFrameIn(std::span<const uint8_t> frame);

    bool Ok() const { return m_bOk; }
    uint16_t Kind() const { return m_nKind; }
    uint32_t Sender() const { return m_dwSender; }
    size_t Length() const { return m_frame.size(); }
    size_t At() const { return m_nAt; }
    size_t Left() const { return m_frame.size() - m_nAt; }
    bool AtEnd() const { return m_nAt == m_frame.size(); }

    // Each reads the next field and moves past it; false (and nothing moved) when the field
    // does not lie inside the frame, and every later call then fails as well.
    bool U8(uint8_t& n) {
        if (!Has(1)) return Fail();
        n = m_frame[m_nAt++];
        return true;
    }
    bool U32(uint32_t& n) {
        if (!Has(4)) return Fail();
        n = LoadLittle32(m_frame.data() + m_nAt);
        m_nAt += 4;
        return true;
    }
    bool I32(int32_t& n) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        n = int32_t(u);
        return true;
    }
    bool F32(float& f) {
        uint32_t u = 0;
        if (!U32(u)) return false;
        std::memcpy(&f, &u, 4);
        return true;
    }
    bool Vec(CVector& v) {
        if (!Has(12)) return Fail();
        CVector read;
        F32(read.x);
        F32(read.y);
        F32(read.z);
        v = read;
        return true;
    }
    // Floats in a row; false (nothing moved or filled) unless all of them lie inside.
    bool F32s(std::span<float> floats) {
        if (!Has(floats.size() * 4)) return Fail();
        for (float& f : floats) {
            const uint32_t u = LoadLittle32(m_frame.data() + m_nAt);
            std::memcpy(&f, &u, 4);
            m_nAt += 4;
        }
        return true;
    }
    bool Address(uint32_t& dwAddress);
    // A text whose NUL lies inside the frame.
    bool Text(std::string_view& text);
    // A scrambled text: everything from here to the frame's end unscrambled as one run (the
    // sender's count), in a copy; its NUL must lie inside. Moves to the end.
    bool ScrambledText(std::string& text);
    bool Bytes(size_t nCount, std::span<const uint8_t>& bytes) {
        if (!Has(nCount)) return Fail();
        bytes = m_frame.subspan(m_nAt, nCount);
        m_nAt += nCount;
        return true;
    }
    // A u32 count no greater than nMax, then that many bytes.
    bool CountedBytes(uint32_t nMax, std::span<const uint8_t>& bytes);
    bool Skip(size_t nCount);
    // Everything up to the frame's end.
    std::span<const uint8_t> Rest();

private:
    bool Has(size_t nCount) const { return m_bOk && nCount <= m_frame.size() - m_nAt; }
    bool Fail() {
        m_bOk = false;
        return false;
    }

    std::span<const uint8_t> m_frame;
    size_t m_nAt = 0;
    uint16_t m_nKind = 0;
    uint32_t m_dwSender = 0;
    bool m_bOk = false;
};

}  // namespace wire
