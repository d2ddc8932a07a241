#pragma once

// The little-endian records of room and mesh archives on the platform file object, read and
// written field by field. Every failure is a platform::FileException, so a record's Write or
// Read runs its fields inside ArchiveCall, which reports the exception once and answers 0.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/math/Vector.h"
#include "platform/files/File.h"

// Names and texture names pass through a 32000-byte text buffer; a longer stored length can
// only come from a damaged file.
inline constexpr size_t kArchiveNameLimit = 32000;

// A stored number that is not finite reads as 0: a NaN or an infinity would pass every range
// check and poison the bounds, sorts and spans computed from it, and 0 writes back stably.
inline float FiniteOrZero(float f) { return std::isfinite(f) ? f : 0.0f; }
inline double FiniteOrZero(double d) { return std::isfinite(d) ? d : 0.0; }

// Collects a record and writes it with one call, so a record is not spread over many writes.
class CArchiveWriter {
public:
    explicit CArchiveWriter(platform::File& file) : m_file(file) {}

    void U16(uint16_t n) { Put(n, 2); }
    void U32(uint32_t n) { Put(n, 4); }
    void I32(int32_t n) { Put(uint32_t(n), 4); }
    void F32(float f);
    void F64(double d);
    void Vector(const CVector& v);
    void Bytes(const void* pData, size_t nCount);
    // A u16 length and the characters; a text the reader would refuse is a file error here.
    void ShortText(const std::string& strText);
    // An i32 length and the characters.
    void LongText(const std::string& strText);
    // Writes what was collected; throws the file's exception.
    void Flush();

    // One field by its type (a string is a ShortText), so that a record's layout can be listed
    // once for both directions.
    void Field(uint32_t n) { U32(n); }
    void Field(int32_t n) { I32(n); }
    void Field(float f) { F32(f); }
    void Field(double d) { F64(d); }
    void Field(const std::string& strText) { ShortText(strText); }

private:
    void Put(uint64_t n, int nBytes);
    platform::File& m_file;
    std::string m_bytes;
};

class CArchiveReader {
public:
    explicit CArchiveReader(platform::File& file) : m_file(file) {}

    uint16_t U16() { return uint16_t(Get(2)); }
    uint32_t U32() { return uint32_t(Get(4)); }
    int32_t I32() { return int32_t(uint32_t(Get(4))); }
    // Numbers that are not finite read as 0 (FiniteOrZero).
    float F32();
    double F64();
    CVector Vector();
    // Exactly nCount bytes, else an end-of-file exception.
    void Bytes(void* pBuf, size_t nCount);
    // nLength characters; a length of nLimit or more, or one beyond the end of the file, is a
    // damaged file and throws before anything is read.
    std::string Text(size_t nLength, size_t nLimit);
    // A text written by ShortText.
    std::string ShortText() { return Text(U16(), kArchiveNameLimit); }
    // The counterparts of CArchiveWriter::Field.
    void Field(uint32_t& n) { n = U32(); }
    void Field(int32_t& n) { n = I32(); }
    void Field(float& f) { f = F32(); }
    void Field(double& d) { d = F64(); }
    void Field(std::string& strText) { strText = ShortText(); }
    // The bytes from the position to the end of the file.
    uint64_t Remaining() const;
    [[noreturn]] void Fail(platform::EFileCause cause) const;

private:
    uint64_t Get(int nBytes);
    platform::File& m_file;
};

// Runs fnBody; 1, or 0 after a file exception, which FileProblemDlg reports with the file's name.
int ArchiveCall(platform::File& file, const std::function<void()>& fnBody);
