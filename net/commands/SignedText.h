#pragma once

// Signed command texts: commands from the community side reach the main frame from another
// program as two texts, the command and its signature, and are obeyed only when the signature
// was made over exactly that text with the private half of the key in the resource pack.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/crypto/Signature.h"

// A longer signature text is refused before anything of it is decoded.
inline constexpr size_t kSignatureTextMax = 64000;
// The public key: binary resource "ANA" 489, the original platform's 84-byte public-key blob of
// a 512-bit RSA signature key.
inline constexpr char kSignatureKeyType[] = "ANA";
inline constexpr char kSignatureKeyName[] = "489";
inline constexpr size_t kSignatureKeyBlobSize = 84;

// The key of a public-key blob, read field by field: type 6, version 2, algorithm 0x2400,
// "RSA1", 512 bits, the exponent, the modulus little-endian. None for anything else.
std::optional<platform::CRsaPublicKey> SignatureKeyFromBlob(std::span<const uint8_t> blob);
// The key of the program's resource pack (the English pack when the current one lacks it);
// none when the resource is missing or no such blob.
std::optional<platform::CRsaPublicKey> LoadSignatureKey();

// pszOut holding the verified command text in the program's single-byte text, or null. Null
// when either text is missing, the signature text is longer than kSignatureTextMax characters,
// the command has a character the single-byte text lacks or needs more than nCapacity - 1
// bytes, the signature's byte count exceeds the signature text's length, or the signature is
// not one of the text and its NUL. The texts come as UTF-16 (wide characters) or UTF-8, as the
// channel from the other program brings them. Failures are silent: the frame ignores the text.
const char* VerifySignedText(const char16_t* pszText, const char16_t* pszSignature, char* pszOut,
                             size_t nCapacity);
const char* VerifySignedText(const char* pszText, const char* pszSignature, char* pszOut,
                             size_t nCapacity);
