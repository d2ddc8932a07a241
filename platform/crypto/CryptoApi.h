#pragma once

// libcrypto's functions for digests and signatures, taken from the library on first use
// (platform/process/LazyLibrary.h): a start-up that hashes nothing does not map and relocate it.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>

namespace platform {

struct CCryptoApi {
    decltype(&::EVP_MD_fetch) m_pMdFetch = nullptr;
    decltype(&::EVP_MD_CTX_new) m_pMdCtxNew = nullptr;
    decltype(&::EVP_MD_CTX_free) m_pMdCtxFree = nullptr;
    decltype(&::EVP_DigestInit_ex) m_pDigestInit = nullptr;
    decltype(&::EVP_DigestUpdate) m_pDigestUpdate = nullptr;
    decltype(&::EVP_DigestFinal_ex) m_pDigestFinal = nullptr;
    decltype(&::EVP_Digest) m_pDigest = nullptr;
    decltype(&::EVP_DigestVerifyInit) m_pDigestVerifyInit = nullptr;
    decltype(&::EVP_DigestVerify) m_pDigestVerify = nullptr;
    decltype(&::EVP_sha256) m_pSha256 = nullptr;
    decltype(&::EVP_PKEY_get_base_id) m_pKeyBaseId = nullptr;
    decltype(&::EVP_PKEY_free) m_pKeyFree = nullptr;
    decltype(&::BIO_new_mem_buf) m_pBioNewMemBuf = nullptr;
    decltype(&::BIO_free) m_pBioFree = nullptr;
    decltype(&::PEM_read_bio_PUBKEY) m_pReadPublicKey = nullptr;
    decltype(&::ERR_clear_error) m_pClearError = nullptr;
    // RSA public keys from their numbers (the key blobs of the original's resources).
    decltype(&::EVP_PKEY_CTX_new_from_name) m_pKeyCtxNewFromName = nullptr;
    decltype(&::EVP_PKEY_CTX_free) m_pKeyCtxFree = nullptr;
    decltype(&::EVP_PKEY_fromdata_init) m_pFromDataInit = nullptr;
    decltype(&::EVP_PKEY_fromdata) m_pFromData = nullptr;
    decltype(&::OSSL_PARAM_construct_BN) m_pParamBN = nullptr;
    decltype(&::OSSL_PARAM_construct_end) m_pParamEnd = nullptr;
};

// The functions; null when the library cannot be opened or lacks one of them.
const CCryptoApi* CryptoApi();
// The functions once CryptoApi answered them: for code that runs after a handle was made.
const CCryptoApi& Crypto();

}  // namespace platform
