#pragma once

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

}  // namespace platform
