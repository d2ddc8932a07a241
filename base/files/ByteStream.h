#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// The read and write of an open file object, as the digests and encoders use it. Any file class
// fits by forwarding its own read and write; errors are the object's exceptions and pass through.
class CByteReader {
public:
    virtual ~CByteReader() = default;
    // Up to nCount bytes; 0 only at the end.
    virtual size_t Read(void* pBuf, size_t nCount) = 0;
};

class CByteWriter {
public:
    virtual ~CByteWriter() = default;
    // All nCount bytes, or throws.
    virtual void Write(const void* pData, size_t nCount) = 0;
};

// Bytes in memory read from the front.
class CMemoryReader : public CByteReader {
public:
    explicit CMemoryReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    size_t Read(void* pBuf, size_t nCount) override;

private:
    std::span<const uint8_t> m_bytes;
    size_t m_nAt = 0;
};

// Everything written, appended to a string.
class CStringWriter : public CByteWriter {
public:
    void Write(const void* pData, size_t nCount) override;
    const std::string& Text() const { return m_strText; }

private:
    std::string m_strText;
};
