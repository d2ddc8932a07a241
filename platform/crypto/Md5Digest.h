#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// MD5 of RFC 1321 from libcrypto. The system keeps MD5 for the digests its stored files and
// peers expect; it is a checksum here, never a security measure.
namespace platform {

using Md5Bytes = std::array<uint8_t, 16>;

class CMd5Digest {
public:
    // Throws std::bad_alloc or std::runtime_error when libcrypto cannot give a context.
    CMd5Digest();
    ~CMd5Digest();
    CMd5Digest(const CMd5Digest&) = delete;
    CMd5Digest& operator=(const CMd5Digest&) = delete;

    // Starts a new digest; the constructor has done so already.
    void Init();
    void Update(const void* pData, size_t nLength);
    // Pads, gives the digest and starts a new one.
    Md5Bytes Final();

    // One block in one call.
    static Md5Bytes Of(const void* pData, size_t nLength);

private:
    void* m_pCtx;  // EVP_MD_CTX, kept out of this header
};

}  // namespace platform
