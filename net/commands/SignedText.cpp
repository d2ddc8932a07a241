/*
 * Turns a command and its signature, given as UTF-16 or UTF-8, into a single-byte command text, or
 * into null when a step fails. The two VerifySignedText overloads differ in how they convert the
 * texts and count the signature's characters; both end in Verify, which decodes the signature,
 * loads the key and checks RSA over the MD5 digest. The key is read from the resource pack again
 * by each check that gets that far, so no state is kept between calls.
 */
#include "net/commands/SignedText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/ByteStream.h"
#include "base/text/TextEncoders.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"

namespace {

constexpr uint8_t kPublicKeyBlob = 6;
constexpr uint8_t kBlobVersion = 2;
constexpr uint32_t kAlgRsaSign = 0x2400;
constexpr uint32_t kRsa1Magic = 0x31415352;  // "RSA1"
constexpr uint32_t kKeyBits = 512;

// nBytes may be at most 4, the size of the local buffer. A short read clears bOk and nothing here
// sets it again, so a caller can read several fields and test once at the end. The bytes 00 24 00
// 00 give 0x2400.
uint32_t ReadLE(CMemoryReader& in, size_t nBytes, bool& bOk) {
    uint8_t bytes[4] = {};
    if (in.Read(bytes, nBytes) != nBytes) bOk = false;
    uint32_t n = 0;
    for (size_t i = 0; i < nBytes; ++i) n |= uint32_t(bytes[i]) << (8 * i);
    return n;
}

// Characters of a UTF-8 text, counted as code points; a malformed byte counts as one.
size_t Utf8Characters(std::string_view text) {
    size_t n = 0;
    // Continuation bytes (10xxxxxx) are left out: C3 A9 is two bytes but one character, so the
    // limit and the decode buffer follow characters, not bytes.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The steps after the texts are in the program's single-byte form: the signature's bytes
// decoded into a buffer as large as its text, the digest of the text and its NUL, the key.
const char* Verify(const std::string& strText, std::string_view signature, size_t nSigChars,
                   char* pszOut, size_t nCapacity) {
    // The NUL needs room too: a text of 5 bytes passes with nCapacity 6 and fails with 5.
    if (strText.size() + 1 > nCapacity || strText.find('\0') != std::string::npos) return nullptr;
    // The digest below runs over this copy, so pszOut is filled before the signature is checked.
    // After a null return it may hold an unverified command; only the returned pointer says that
    // the text was accepted.
    std::memcpy(pszOut, strText.c_str(), strText.size() + 1);
    std::vector<uint8_t> sig(nSigChars);
    const std::string strSignature(signature);
    const int nBytes = Decode6Bit(strSignature.c_str(), sig.data(), sig.size());
    if (nBytes < 0) return nullptr;
    sig.resize(size_t(nBytes));
    // The original platform keeps signatures little-endian; PKCS #1 reads them big-endian.
    std::reverse(sig.begin(), sig.end());
    std::optional<platform::CRsaPublicKey> key = LoadSignatureKey();
    if (!key) return nullptr;
    const auto* pText = reinterpret_cast<const uint8_t*>(pszOut);
    if (!key->VerifyMd5({pText, strText.size() + 1}, sig)) return nullptr;
    return pszOut;
}

}  // namespace

std::optional<platform::CRsaPublicKey> SignatureKeyFromBlob(std::span<const uint8_t> blob) {
    if (blob.size() != kSignatureKeyBlobSize) return std::nullopt;
    CMemoryReader in(blob);
    bool bOk = true;
    const uint32_t nType = ReadLE(in, 1, bOk);
    const uint32_t nVersion = ReadLE(in, 1, bOk);
    ReadLE(in, 2, bOk);  // reserved
    const uint32_t nAlg = ReadLE(in, 4, bOk);
    const uint32_t nMagic = ReadLE(in, 4, bOk);
    const uint32_t nBits = ReadLE(in, 4, bOk);
    const uint32_t nExponent = ReadLE(in, 4, bOk);
    if (!bOk || nType != kPublicKeyBlob || nVersion != kBlobVersion || nAlg != kAlgRsaSign ||
        nMagic != kRsa1Magic || nBits != kKeyBits)
        return std::nullopt;
    // The fields above take 1+1+2+4+4+4+4 = 20 bytes and the 512-bit modulus 64, together the 84
    // bytes demanded at the top.
    std::vector<uint8_t> modulus(nBits / 8);
    if (in.Read(modulus.data(), modulus.size()) != modulus.size()) return std::nullopt;
    std::reverse(modulus.begin(), modulus.end());
    return platform::CRsaPublicKey::FromNumbers(modulus, nExponent);
}

std::optional<platform::CRsaPublicKey> LoadSignatureKey() {
    std::optional<std::string> blob =
        platform::ResourceDataOrEnglish(kSignatureKeyType, kSignatureKeyName);
    if (!blob) return std::nullopt;
    return SignatureKeyFromBlob({reinterpret_cast<const uint8_t*>(blob->data()), blob->size()});
}

const char* VerifySignedText(const char16_t* pszText, const char16_t* pszSignature, char* pszOut,
                             size_t nCapacity) {
    if (!pszText || !pszSignature || !pszOut || nCapacity == 0) return nullptr;
    const std::u16string_view signature(pszSignature);
    if (signature.size() > kSignatureTextMax) return nullptr;
    // A character without a single-byte form ends the check here; otherwise the digest would cover
    // something other than the text that was sent.
    bool bExact = false;
    const std::string strText = platform::Utf16ToAnsi(pszText, &bExact);
    if (!bExact) return nullptr;
    // Only characters of the 6-bit text make a signature; anything else cannot match.
    std::string strSignature = platform::Utf16ToAnsi(signature);
    return Verify(strText, strSignature, signature.size(), pszOut, nCapacity);
}

const char* VerifySignedText(const char* pszText, const char* pszSignature, char* pszOut,
                             size_t nCapacity) {
    if (!pszText || !pszSignature || !pszOut || nCapacity == 0) return nullptr;
    const std::string_view signature(pszSignature);
    const size_t nSigChars = Utf8Characters(signature);
    if (nSigChars > kSignatureTextMax) return nullptr;
    bool bExact = false;
    const std::string strText = platform::Utf8ToAnsi(pszText, &bExact);
    if (!bExact) return nullptr;
    return Verify(strText, platform::Utf8ToAnsi(signature), nSigChars, pszOut, nCapacity);
}
