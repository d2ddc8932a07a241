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
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/math/Vector.h"

namespace wire {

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

    CFrameOut& U8(uint8_t n);
    CFrameOut& U32(uint32_t n);
    CFrameOut& I32(int32_t n) { return U32(uint32_t(n)); }
    CFrameOut& F32(float f);
    CFrameOut& Vec(const CVector& v) { return F32(v.x).F32(v.y).F32(v.z); }
    CFrameOut& Address(uint32_t dwAddress);  // network order, bytes as they lie
    CFrameOut& Text(std::string_view text);  // up to its NUL, and one NUL
    // A text scrambled with its NUL, the count seeding the scrambler.
    CFrameOut& ScrambledText(std::string_view text);
    CFrameOut& Bytes(std::span<const uint8_t> bytes);
    CFrameOut& Zeros(size_t nCount);

    // The frame's length, or -1 when the frame was refused or the fields written do not add up
    // to the length given (a writer's own fault, caught in its tests).
    int Finish() const;

private:
    void Put(const void* p, size_t n);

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
    bool U8(uint8_t& n);
    bool U32(uint32_t& n);
    bool I32(int32_t& n);
    bool F32(float& f);
    bool Vec(CVector& v);
    bool Address(uint32_t& dwAddress);
    // A text whose NUL lies inside the frame.
    bool Text(std::string_view& text);
    // A scrambled text: everything from here to the frame's end unscrambled as one run (the
    // sender's count), in a copy; its NUL must lie inside. Moves to the end.
    bool ScrambledText(std::string& text);
    bool Bytes(size_t nCount, std::span<const uint8_t>& bytes);
    // A u32 count no greater than nMax, then that many bytes.
    bool CountedBytes(uint32_t nMax, std::span<const uint8_t>& bytes);
    bool Skip(size_t nCount);
    // Everything up to the frame's end.
    std::span<const uint8_t> Rest();

private:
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
