#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// libcrypto called directly, for tests and benchmarks: key pairs and signatures made the way
// the community side makes them, and the library's own base64 blocks as a reference.
namespace platform::testing {

// An RSA key pair made for one test.
class CTestRsaKey {
public:
    // A new pair of that many bits with the exponent 65537; throws when libcrypto fails.
    explicit CTestRsaKey(int nBits = 512);
    ~CTestRsaKey();
    CTestRsaKey(const CTestRsaKey&) = delete;
    CTestRsaKey& operator=(const CTestRsaKey&) = delete;

    // The public key as the original platform's public-key blob: the 8-byte header (type 6,
    // version 2, reserved 0, algorithm 0x2400), "RSA1", the bit length, the exponent, then the
    // modulus little-endian; all numbers little-endian.
    std::vector<uint8_t> PublicBlob() const;
    // The PKCS #1 v1.5 signature of data's MD5 digest, big-endian as PKCS #1 writes it.
    std::vector<uint8_t> SignMd5(std::span<const uint8_t> data) const;

private:
    void* m_pKey;  // EVP_PKEY
};

// The library's base64 of a block (EVP_EncodeBlock: no line breaks) into out, which holds
// 4 * ((n + 2) / 3) + 1 bytes; the characters written.
size_t BareBase64Encode(const uint8_t* pData, size_t nLength, char* pszOut);
// EVP_DecodeBlock: the bytes written (padding counted as zero bytes), -1 on bad input.
int BareBase64Decode(const char* pszText, size_t nLength, uint8_t* pOut);

}  // namespace platform::testing
