#include "base/crypt/MD5.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/errors/LogFile.h"
#include "platform/files/File.h"

namespace {

constexpr size_t kBlock = 1024;

// The whole rest of the object through one block-sized buffer.
platform::Md5Bytes DigestOf(CByteReader& file) {
    CMD5 md5;
    uint8_t buf[kBlock];
    while (size_t n = file.Read(buf, sizeof buf)) md5.Update(buf, n);
    return md5.Final();
}

}  // namespace

void CMD5::Init() { m_digest.Init(); }

void CMD5::Update(const void* pData, size_t nLength) {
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
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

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
        if (!pszPath) throw std::invalid_argument("MD5 of no file");
        // Readers may share the file, writers may not change it under the digest.
        platform::File file(pszPath, platform::File::modeRead | platform::File::shareDenyWrite);
        // Large reads: the block size shows nowhere in the result.
        CMD5 md5;
        std::vector<uint8_t> buf(1 << 16);
        while (size_t n = file.Read(buf.data(), buf.size())) md5.Update(buf.data(), n);
        platform::Md5Bytes digest = md5.Final();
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
