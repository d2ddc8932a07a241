#include "platform/crypto/Signature.h"

#include <memory>

#include "platform/crypto/CryptoApi.h"

namespace platform {

namespace {

struct CFreeBio {
    void operator()(BIO* p) const { Crypto().m_pBioFree(p); }
};
struct CFreeKey {
    void operator()(EVP_PKEY* p) const { Crypto().m_pKeyFree(p); }
};
struct CFreeMdCtx {
    void operator()(EVP_MD_CTX* p) const { Crypto().m_pMdCtxFree(p); }
};

bool Fail(std::string* pReason, const char* pszReason) {
    // The library's error queue is per thread; leave nothing in it for later callers.
    Crypto().m_pClearError();
    if (pReason) *pReason = pszReason;
    return false;
}

}  // namespace

bool VerifyRsaSha256(std::string_view data, std::string_view signature,
                     std::string_view publicKeyPem, std::string* pReason) {
    if (!CryptoApi()) {
        if (pReason) *pReason = "libcrypto cannot be opened";
        return false;
    }
    std::unique_ptr<BIO, CFreeBio> bio(
        Crypto().m_pBioNewMemBuf(publicKeyPem.data(), static_cast<int>(publicKeyPem.size())));
    if (!bio) return Fail(pReason, "out of memory");
    std::unique_ptr<EVP_PKEY, CFreeKey> key(
        Crypto().m_pReadPublicKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) return Fail(pReason, "the key is not a public key in PEM form");
    // Only RSA: a key of another kind must not make any other scheme acceptable.
    if (Crypto().m_pKeyBaseId(key.get()) != EVP_PKEY_RSA)
        return Fail(pReason, "the key is not RSA");
    std::unique_ptr<EVP_MD_CTX, CFreeMdCtx> ctx(Crypto().m_pMdCtxNew());
    if (!ctx || Crypto().m_pDigestVerifyInit(ctx.get(), nullptr, Crypto().m_pSha256(), nullptr,
                                             key.get()) != 1)
        return Fail(pReason, "the key cannot verify");
    int nResult = Crypto().m_pDigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (nResult != 1) return Fail(pReason, "the signature does not match");
    return true;
}

}  // namespace platform
