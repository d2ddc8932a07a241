/*
 * Fills a table of libcrypto function pointers at run time and hands it to the digest and
 * signature code. BindCrypto resolves the functions by name, and g_crypto holds the one table for
 * the process. Callers ask CryptoApi first and test for null; after that Crypto gives the same
 * table by reference.
 */
#include "platform/crypto/CryptoApi.h"

#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

bool BindCrypto(CLazyLibrary& library, CCryptoApi& api) {
    // The chain stops at the first name that is not found and gives false, so a partly filled
    // table does not count as bound. A function added to CCryptoApi needs its line here, or its
    // pointer stays null.
    return library.Bind(api.m_pMdFetch, "EVP_MD_fetch") &&
           library.Bind(api.m_pMdCtxNew, "EVP_MD_CTX_new") &&
           library.Bind(api.m_pMdCtxFree, "EVP_MD_CTX_free") &&
           library.Bind(api.m_pDigestInit, "EVP_DigestInit_ex") &&
           library.Bind(api.m_pDigestUpdate, "EVP_DigestUpdate") &&
           library.Bind(api.m_pDigestFinal, "EVP_DigestFinal_ex") &&
           library.Bind(api.m_pDigest, "EVP_Digest") &&
           library.Bind(api.m_pDigestVerifyInit, "EVP_DigestVerifyInit") &&
           library.Bind(api.m_pDigestVerify, "EVP_DigestVerify") &&
           library.Bind(api.m_pSha256, "EVP_sha256") &&
           library.Bind(api.m_pKeyBaseId, "EVP_PKEY_get_base_id") &&
           library.Bind(api.m_pKeyFree, "EVP_PKEY_free") &&
           library.Bind(api.m_pBioNewMemBuf, "BIO_new_mem_buf") &&
           library.Bind(api.m_pBioFree, "BIO_free") &&
           library.Bind(api.m_pReadPublicKey, "PEM_read_bio_PUBKEY") &&
           library.Bind(api.m_pClearError, "ERR_clear_error") &&
           library.Bind(api.m_pKeyCtxNewFromName, "EVP_PKEY_CTX_new_from_name") &&
           library.Bind(api.m_pKeyCtxFree, "EVP_PKEY_CTX_free") &&
           library.Bind(api.m_pFromDataInit, "EVP_PKEY_fromdata_init") &&
           library.Bind(api.m_pFromData, "EVP_PKEY_fromdata") &&
           library.Bind(api.m_pParamBN, "OSSL_PARAM_construct_BN") &&
           library.Bind(api.m_pParamEnd, "OSSL_PARAM_construct_end");
}
CLazyApi<CCryptoApi> g_crypto(TESS_CRYPTO_SONAME, BindCrypto);

}  // namespace

const CCryptoApi* CryptoApi() { return g_crypto.Get(); }

// Has no way to report a missing library, so a successful CryptoApi call must come first.
const CCryptoApi& Crypto() { return g_crypto.Bound(); }

}  // namespace platform
