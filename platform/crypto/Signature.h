#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Detached signatures of files (program updates): RSA with SHA-256 and PKCS #1 v1.5 padding,
// the form `openssl dgst -sha256 -sign KEY` writes, checked against a public key in PEM form.
namespace platform {

// True when signature is a valid signature of data made with the private half of the key.
// Otherwise false with the reason in *pReason: a key that is not a PEM public RSA key, or a
// signature that does not match.
bool VerifyRsaSha256(std::string_view data, std::string_view signature,
                     std::string_view publicKeyPem, std::string* pReason = nullptr);

// An RSA public key made from its numbers, for the signed command texts of the community side:
// PKCS #1 v1.5 signatures over an MD5 digest. Weak, and kept only because that side signs so.
class CRsaPublicKey {
public:
    // The modulus as big-endian bytes (leading zeros allowed) and the public exponent; nothing
    // when libcrypto cannot be opened or refuses the numbers.
    static std::optional<CRsaPublicKey> FromNumbers(std::span<const uint8_t> modulus,
                                                    uint32_t nExponent);
    // True when signature (big-endian, as PKCS #1 writes it) is a signature of data's MD5 digest
    // made with the private half of this key.
    bool VerifyMd5(std::span<const uint8_t> data, std::span<const uint8_t> signature) const;

private:
    struct CFree {
        void operator()(void* pKey) const;
    };
    explicit CRsaPublicKey(void* pKey) : m_pKey(pKey) {}
    std::unique_ptr<void, CFree> m_pKey;  // EVP_PKEY, kept out of this header
};

}  // namespace platform
