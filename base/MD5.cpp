/*
 * Computes MD5 digests of memory blocks, files and byte streams, as 16 raw bytes or as hexadecimal
 * text. Everything runs through CMD5: Update may be called repeatedly with successive pieces, and
 * Final then yields the digest. Files and streams share DigestOf, for which CStdioReader wraps a C
 * file. The two functions with an output pointer turn failures into a trace and null, while the
 * text functions let exceptions through.
 */
#include "base/MD5.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "base/LogFile.h"

namespace {

constexpr size_t kBlock = 1024;

// The whole rest of the object through one block-sized buffer.
platform::Md5Bytes DigestOf(CByteReader& file) {
    CMD5 md5;
    uint8_t buf[kBlock];
    while (size_t n = file.Read(buf, sizeof buf)) md5.Update(buf, n);
    return md5.Final();
}

struct CFileCloser {
    // The unique_ptr calls this only for a non-null pointer, so a failed open closes nothing.
    void operator()(std::FILE* p) const { std::fclose(p); }
};

class CStdioReader : public CByteReader {
public:
    explicit CStdioReader(const char* pszPath)
        : m_pFile(pszPath ? std::fopen(pszPath, "rb") : nullptr) {
        if (!m_pFile) throw std::system_error(errno, std::generic_category(), "open");
        // setvbuf has to come before the first read of the stream.
        std::setvbuf(m_pFile.get(), nullptr, _IOFBF, 1 << 16);  // fewer reads than 1024-byte blocks
    }
    size_t Read(void* pBuf, size_t nCount) override {
        size_t n = std::fread(pBuf, 1, nCount, m_pFile.get());
        // A folder opens but cannot be read: that is an error, not an empty file.
        if (n == 0 && std::ferror(m_pFile.get()))
            throw std::system_error(errno, std::generic_category(), "read");
        return n;
    }

private:
    std::unique_ptr<std::FILE, CFileCloser> m_pFile;
};

}  // namespace

void CMD5::Init() { m_digest.Init(); }

void CMD5::Update(const void* pData, size_t nLength) {
    // A null pointer with length 0 is allowed and stands for an empty block.
    if (!pData && nLength) throw std::invalid_argument("MD5 of a null block");
    m_digest.Update(pData, nLength);
}

platform::Md5Bytes CMD5::Final() { return m_digest.Final(); }

std::string CMD5::FinalText() { return MD5Text(Final()); }

std::string MD5Text(const platform::Md5Bytes& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (uint8_t b : digest) {
        // The high half of the byte goes first: 0x3f gives "3f".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// The caller provides at least 16 bytes at pOut. On failure they stay untouched, unlike in
// MD5File.
uint8_t* MD5Buffer(const void* pData, size_t nLength, uint8_t* pOut) {
    try {
        CMD5 md5;
        md5.Update(pData, nLength);
        platform::Md5Bytes digest = md5.Final();
        memcpy(pOut, digest.data(), digest.size());
        return pOut;
    } catch (...) {
        DebugLogText("C CS\n");
        return nullptr;
    }
}

// Null with a zeroed output on failure, so that no caller takes stale bytes for a digest.
uint8_t* MD5File(const char* pszPath, uint8_t* pOut) {
    memset(pOut, 0, 16);
    try {
        CStdioReader file(pszPath);
        platform::Md5Bytes digest = DigestOf(file);
        memcpy(pOut, digest.data(), digest.size());
        return pOut;
    } catch (...) {
        DebugLogF("C CS %s\n", pszPath ? pszPath : "");
        return nullptr;
    }
}

std::string MD5StreamText(CByteReader& file) { return MD5Text(DigestOf(file)); }

std::string MD5BufferText(const void* pData, size_t nLength) {
    CMD5 md5;
    md5.Update(pData, nLength);
    return md5.FinalText();
}
