#pragma once

// Performance files: a linked list of step records, fixed-width little-endian fields, the first
// record at offset 4 (the four bytes before it are never read). A step at offset o holds u32
// previous and next offsets (0 none), i32 step number, duration in tenths of a second, actor
// slot, camera and move kind, f64 x, z and heading in degrees, then the posture name, the say
// text and the script line, each an i32 length n and n bytes (none for n below 1 or above 2047).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/files/File.h"

inline constexpr uint32_t kPerformFirstStep = 4;
inline constexpr int32_t kPerformMaxText = 2047;

struct CPerformStep {
    uint32_t m_nPrevious = 0;
    uint32_t m_nNext = 0;
    int32_t m_nStep = 0;
    int32_t m_nDuration = 0;
    int32_t m_nSlot = 0;
    int32_t m_nCamera = -1;
    int32_t m_nMoveKind = 0;
    double m_dX = 0.0;
    double m_dZ = 0.0;
    double m_dAngle = 0.0;  // radians
    // Each cut at its first zero byte.
    std::string m_strPosture;
    std::string m_strSay;
    std::string m_strScript;
};

// The bytes of a performance, read at an offset; a read never goes past the end.
class IPerformBytes {
public:
    virtual ~IPerformBytes() = default;
    virtual uint64_t Length() const = 0;
    // All n bytes at the offset, or false with nothing read.
    virtual bool ReadAt(uint64_t nOffset, void* pBuf, size_t n) = 0;
};

// Reads the step at the offset field by field into step. Nothing is read for offset 0. A field
// that cannot be read (the file ends) ends the read: it and every later field keep the values of
// the step read before. 0 when the previous or next offset could not be read, else 1.
int ReadPerformStep(IPerformBytes& bytes, uint32_t nOffset, CPerformStep& step);

// A performance file opened for reading, others denied writing.
class CPerformFile : public IPerformBytes {
public:
    bool Open(const std::string& strHostPath);
    bool IsOpen() const { return m_file.IsOpen(); }
    uint64_t Length() const override { return m_nLength; }
    bool ReadAt(uint64_t nOffset, void* pBuf, size_t n) override;

private:
    platform::File m_file;
    uint64_t m_nLength = 0;
};

// The bytes of a performance held in memory.
class CPerformBytes : public IPerformBytes {
public:
    explicit CPerformBytes(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint64_t Length() const override { return m_bytes.size(); }
    bool ReadAt(uint64_t nOffset, void* pBuf, size_t n) override;

private:
    std::span<const uint8_t> m_bytes;
};
