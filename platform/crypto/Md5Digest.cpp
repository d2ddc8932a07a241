/*
 * Computes MD5 digests through libcrypto, piece by piece in an object or in one call with Of. The
 * constructor loads the library and starts a digest, Update feeds it, and Final gives the result
 * and starts the next, so one object can serve several texts in turn. Failures are thrown.
 */
#include "platform/crypto/Md5Digest.h"

#include "platform/crypto/CryptoApi.h"

#include <new>
#include <stdexcept>

namespace platform {

namespace {

// Fetched once: an implicit fetch on every start costs more than hashing a short text.
// The functions, or an error when libcrypto cannot be opened.
const CCryptoApi& Api() {
    const CCryptoApi* pApi = CryptoApi();
    if (!pApi) throw std::runtime_error("libcrypto cannot be opened");
    return *pApi;
}

const EVP_MD* Md5Method() {
    // A null result is kept, so later calls throw as well. If Api throws, the static stays unset
    // and the next call tries again.
    static const EVP_MD* pMd = Api().m_pMdFetch(nullptr, "MD5", nullptr);
    if (!pMd) throw std::runtime_error("libcrypto offers no MD5");
    return pMd;
}

EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

CMd5Digest::CMd5Digest() : m_pCtx(Api().m_pMdCtxNew()) {
    if (!m_pCtx) throw std::bad_alloc();
    try {
        Init();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the context is
        // freed here.
        Crypto().m_pMdCtxFree(Ctx(m_pCtx));
        throw;
    }
}

CMd5Digest::~CMd5Digest() { Crypto().m_pMdCtxFree(Ctx(m_pCtx)); }

void CMd5Digest::Init() {
    if (Crypto().m_pDigestInit(Ctx(m_pCtx), Md5Method(), nullptr) != 1)
        throw std::runtime_error("MD5 cannot start");
}

void CMd5Digest::Update(const void* pData, size_t nLength) {
    // An empty piece changes nothing, and pData may then be null.
    if (nLength == 0) return;
    if (Crypto().m_pDigestUpdate(Ctx(m_pCtx), pData, nLength) != 1)
        throw std::runtime_error("MD5 update failed");
}

Md5Bytes CMd5Digest::Final() {
    Md5Bytes digest{};
    unsigned int nLength = 0;
    if (Crypto().m_pDigestFinal(Ctx(m_pCtx), digest.data(), &nLength) != 1 ||
        nLength != digest.size())
        throw std::runtime_error("MD5 final failed");
    // The digest is already copied out, so restarting the context cannot disturb it.
    Init();
    return digest;
}

Md5Bytes CMd5Digest::Of(const void* pData, size_t nLength) {
    Md5Bytes digest{};
    unsigned int nOut = 0;
    if (Api().m_pDigest(pData, nLength, digest.data(), &nOut, Md5Method(), nullptr) != 1)
        throw std::runtime_error("MD5 failed");
    return digest;
}

}  // namespace platform
