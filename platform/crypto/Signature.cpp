/*
 * Checks RSA signatures with libcrypto, either over SHA-256 with a PEM key or over MD5 with a key
 * built from its numbers. Both ways load the library first, obtain an RSA key, bind it to a digest
 * context and verify in one call. Library objects are held by smart pointers whose deleters go
 * through the loaded function table. A refusal clears the thread's error queue and gives false or
 * nothing.
 */
#include "platform/crypto/Signature.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

#include "platform/crypto/CryptoApi.h"

namespace platform {

namespace {

// The deleters here may use Crypto() unchecked: unique_ptr calls them only for a non-null handle,
// which only a loaded library can have made.
struct CFreeBio {
    void operator()(BIO* p) const { Crypto().m_pBioFree(p); }
};
struct CFreeKey {
    void operator()(EVP_PKEY* p) const { Crypto().m_pKeyFree(p); }
};
struct CFreeKeyCtx {
    void operator()(EVP_PKEY_CTX* p) const { Crypto().m_pKeyCtxFree(p); }
};
struct CFreeMdCtx {
    void operator()(EVP_MD_CTX* p) const { Crypto().m_pMdCtxFree(p); }
};

// Returns false so that callers can report and leave in one statement. It calls into the library,
// so it must not be used before CryptoApi has succeeded.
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
    // The BIO reads the caller's text in place without copying it, so the text must stay alive
    // until the key is read.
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
    // Only 1 means a match. A mismatch gives 0 and some errors are negative, so testing for
    // non-zero would accept errors.
    int nResult = Crypto().m_pDigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    if (nResult != 1) return Fail(pReason, "the signature does not match");
    return true;
}

void CRsaPublicKey::CFree::operator()(void* pKey) const {
    Crypto().m_pKeyFree(static_cast<EVP_PKEY*>(pKey));
}

std::optional<CRsaPublicKey> CRsaPublicKey::FromNumbers(std::span<const uint8_t> modulus,
                                                        uint32_t nExponent) {
    if (!CryptoApi() || modulus.empty() || nExponent == 0) return std::nullopt;
    // The parameters take unsigned numbers in the host's byte order.
    std::vector<uint8_t> n(modulus.begin(), modulus.end());
    // The modulus arrives with its highest byte first: 01 02 03 becomes 03 02 01 on a
    // little-endian host.
    if constexpr (std::endian::native == std::endian::little) std::reverse(n.begin(), n.end());
    uint8_t e[sizeof nExponent];
    for (size_t i = 0; i < sizeof e; ++i) {
        // The exponent 65537 (0x00010001) is laid out as 01 00 01 00 on a little-endian host and
        // as 00 01 00 01 on a big-endian one.
        const size_t nShift = std::endian::native == std::endian::little ? i : sizeof e - 1 - i;
        e[i] = uint8_t(nExponent >> (8 * nShift));
    }
    const CCryptoApi& api = Crypto();
    // The parameters only point to n and e, so both buffers must live until the key has been made.
    OSSL_PARAM params[] = {api.m_pParamBN("n", n.data(), n.size()),
                           api.m_pParamBN("e", e, sizeof e), api.m_pParamEnd()};
    std::unique_ptr<EVP_PKEY_CTX, CFreeKeyCtx> ctx(
        api.m_pKeyCtxNewFromName(nullptr, "RSA", nullptr));
    EVP_PKEY* pKey = nullptr;
    if (!ctx || api.m_pFromDataInit(ctx.get()) != 1 ||
        api.m_pFromData(ctx.get(), &pKey, EVP_PKEY_PUBLIC_KEY, params) != 1 || !pKey) {
        api.m_pClearError();
        return std::nullopt;
    }
    // The new object takes over the key and frees it through CFree.
    return CRsaPublicKey(pKey);
}

bool CRsaPublicKey::VerifyMd5(std::span<const uint8_t> data,
                              std::span<const uint8_t> signature) const {
    // Needs no CryptoApi check, since FromNumbers makes a key only after the library has loaded.
    const CCryptoApi& api = Crypto();
    // Fetched on the first call and kept for the life of the process; a null result is kept too,
    // and verification then fails.
    static const EVP_MD* pMd5 = api.m_pMdFetch(nullptr, "MD5", nullptr);
    if (!pMd5) return Fail(nullptr, "no MD5");
    std::unique_ptr<EVP_MD_CTX, CFreeMdCtx> ctx(api.m_pMdCtxNew());
    if (!ctx || api.m_pDigestVerifyInit(ctx.get(), nullptr, pMd5, nullptr,
                                        static_cast<EVP_PKEY*>(m_pKey.get())) != 1)
        return Fail(nullptr, "the key cannot verify");
    if (api.m_pDigestVerify(ctx.get(), signature.data(), signature.size(), data.data(),
                            data.size()) != 1)
        return Fail(nullptr, "the signature does not match");
    return true;
}

}  // namespace platform
