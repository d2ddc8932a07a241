/*
 * Makes RSA key pairs through libcrypto and turns them into the byte layouts tests need: a
 * little-endian public blob and an MD5 signature. The key object owns one libcrypto handle from
 * constructor to destructor, and the export and signing methods only read it. The base64 functions
 * keep no state and pass caller buffers straight to libcrypto.
 */
#include "platform/testing/BareCrypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <stdexcept>

namespace platform::testing {

namespace {

EVP_PKEY* Key(void* p) { return static_cast<EVP_PKEY*>(p); }

// Low byte first, whatever the host's byte order: 0x2400 in 4 bytes becomes 00 24 00 00.
void PutLE(std::vector<uint8_t>& out, uint32_t n, size_t nBytes) {
    for (size_t i = 0; i < nBytes; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

}  // namespace

CTestRsaKey::CTestRsaKey(int nBits) : m_pKey(EVP_RSA_gen(unsigned(nBits))) {
    if (!m_pKey) throw std::runtime_error("libcrypto made no RSA key");
}

CTestRsaKey::~CTestRsaKey() { EVP_PKEY_free(Key(m_pKey)); }

std::vector<uint8_t> CTestRsaKey::PublicBlob() const {
    BIGNUM* pN = nullptr;
    BIGNUM* pE = nullptr;
    EVP_PKEY_get_bn_param(Key(m_pKey), OSSL_PKEY_PARAM_RSA_N, &pN);
    EVP_PKEY_get_bn_param(Key(m_pKey), OSSL_PKEY_PARAM_RSA_E, &pE);
    const int nBits = EVP_PKEY_get_bits(Key(m_pKey));
    std::vector<uint8_t> blob{6, 2, 0, 0};
    PutLE(blob, 0x2400, 4);
    for (char c : std::string("RSA1")) blob.push_back(uint8_t(c));
    PutLE(blob, uint32_t(nBits), 4);
    PutLE(blob, uint32_t(BN_get_word(pE)), 4);
    // The bit count must be a multiple of 8: 512 bits give 64 bytes, and a blob of 84 in all.
    std::vector<uint8_t> modulus(size_t(nBits / 8));
    BN_bn2lebinpad(pN, modulus.data(), int(modulus.size()));
    blob.insert(blob.end(), modulus.begin(), modulus.end());
    // libcrypto allocated both numbers because the pointers went in null, so they are freed here.
    BN_free(pN);
    BN_free(pE);
    return blob;
}

std::vector<uint8_t> CTestRsaKey::SignMd5(std::span<const uint8_t> data) const {
    EVP_MD_CTX* pCtx = EVP_MD_CTX_new();
    size_t nLength = 0;
    std::vector<uint8_t> sig;
    if (pCtx && EVP_DigestSignInit(pCtx, nullptr, EVP_md5(), nullptr, Key(m_pKey)) == 1 &&
        EVP_DigestSign(pCtx, nullptr, &nLength, data.data(), data.size()) == 1) {
        // The first call, without a buffer, only told the largest size; the second signs and sets
        // the real one.
        sig.resize(nLength);
        if (EVP_DigestSign(pCtx, sig.data(), &nLength, data.data(), data.size()) != 1)
            sig.clear();
        else
            sig.resize(nLength);
    }
    EVP_MD_CTX_free(pCtx);
    if (sig.empty()) throw std::runtime_error("libcrypto made no signature");
    return sig;
}

size_t BareBase64Encode(const uint8_t* pData, size_t nLength, char* pszOut) {
    return size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(pszOut), pData, int(nLength)));
}

// For "TQ==" the answer is 3, not 1, so callers subtract the padding themselves.
int BareBase64Decode(const char* pszText, size_t nLength, uint8_t* pOut) {
    return EVP_DecodeBlock(pOut, reinterpret_cast<const unsigned char*>(pszText), int(nLength));
}

}  // namespace platform::testing
