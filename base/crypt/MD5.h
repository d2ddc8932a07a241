#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/files/ByteStream.h"
#include "platform/crypto/Md5Digest.h"

// MD5 digests (RFC 1321) of memory blocks, files and file objects. A digest is 16 bytes; its text
// is 32 lower-case hexadecimal digits.
class CMD5 {
public:
    CMD5() = default;
    virtual ~CMD5() = default;

    void Init();
    void Update(const void* pData, size_t nLength);
    // Pads and gives the digest; the object starts anew.
    platform::Md5Bytes Final();
    std::string FinalText();

private:
    platform::CMd5Digest m_digest;
};

// The 16 digest bytes as text.
std::string MD5Text(const platform::Md5Bytes& digest);

// Fills pOut (16 bytes) and returns it; null after an exception ("C CS\n" in the trace log).
uint8_t* MD5Buffer(const void* pData, size_t nLength, uint8_t* pOut);
// The digest of the file's bytes into pOut (16 bytes), which it returns. A file that cannot be
// opened or read gives null with pOut zeroed and "C CS <path>\n" in the trace log.
uint8_t* MD5File(const char* pszPath, uint8_t* pOut);
// The digest text of everything the object still yields; its errors pass on to the caller.
std::string MD5StreamText(CByteReader& file);
std::string MD5BufferText(const void* pData, size_t nLength);
