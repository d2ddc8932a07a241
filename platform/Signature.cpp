/*
 * Checks an RSA signature with SHA-256 over a block of data, using OpenSSL. The PEM text is parsed
 * into a key, the key's kind is checked, and only then is the signature verified; each failing
 * step leaves through Fail with its own reason.
 */
#include "platform/Signature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace platform {

namespace {

// These deleters let unique_ptr release the OpenSSL objects on every return path.
struct CFreeBio {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct CFreeKey {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CFreeMdCtx {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

// Returns false in every case, so a caller can report and leave in one statement. pReason may be
// null, and on success it is left untouched.
bool Fail(std::string* pReason, const char* pszReason) {
    // The library's error queue is per thread; leave nothing in it for later callers.
    ERR_clear_error();
    if (pReason) *pReason = pszReason;
    return false;
}

}  // namespace

bool VerifyRsaSha256(std::string_view data, std::string_view signature,
                     std::string_view publicKeyPem, std::string* pReason) {
    // The BIO reads the caller's memory in place without copying it, so publicKeyPem must stay
    // valid until the key is parsed.
    std::unique_ptr<BIO, CFreeBio> bio(
        BIO_new_mem_buf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    if (!bio) return Fail(pReason, "out of memory");
    std::unique_ptr<EVP_PKEY, CFreeKey> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return Fail(pReason, "the key is not a public key in PEM form");
    // Only RSA: a key of another kind must not make any other scheme acceptable.
    if (EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return Fail(pReason, "the key is not RSA");
    std::unique_ptr<EVP_MD_CTX, CFreeMdCtx> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return Fail(pReason, "the key cannot verify");
    int nResult = EVP_DigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // OpenSSL returns 1 for a match, 0 for a mismatch and possibly a negative value for other
    // errors, so a plain test for non-zero would accept an error.
    if (nResult != 1) return Fail(pReason, "the signature does not match");
    return true;
}

}  // namespace platform
