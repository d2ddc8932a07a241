/*
 * Enciphers and deciphers file contents by XOR as they pass through a File. A pass phrase is
 * expanded into key bytes, which are split over rings of different lengths; one byte from each
 * ring goes into the mask for a data byte. Ring positions follow the file offset, so reads, writes
 * and seeks have to go through CCryptFile to stay in step. Feedback mode also mixes in the
 * preceding ciphertext byte. CryptFileInit sets the expansion multiplier, which only affects keys
 * set after it runs.
 */
#include "base/crypt/CryptFile.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>

#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"

using platform::EFileCause;
using platform::File;
using platform::FileException;

namespace {

// Reports name the module and line as they always have.
constexpr const char* kModule = "C_CRYPTFIL";
constexpr int kLineWrongMode = 90;
constexpr int kLineBadMode = 161;

constexpr uint32_t kDefaultMultiplier = 7;
constexpr uint32_t kInvalidParameter = 87;

// Data deciphers only under the multiplier it was enciphered with, since the value shapes the
// whole expanded key.
std::atomic<uint32_t> g_nMultiplier{kDefaultMultiplier};

// Feedback mixes in the byte before, which a file opened for both reading and writing cannot
// keep apart.
bool FeedbackWithReadWrite(uint32_t nFlags, int nMode) {
    return nMode == CFileCipher::kFeedback && (nFlags & File::kAccessMask) == File::modeReadWrite;
}

FileException NoKey(const std::string& strPath) {
    return FileException(EFileCause::Generic, kInvalidParameter, strPath);
}

}  // namespace

// The phrase repeats until the key is full, and all sums wrap at 256. With "AB" and multiplier 7,
// the first step gives nSum = 65 * 7 = 455, kept as 199, and key[0] = 65 * 199 + 66 = 13001, kept
// as 201. nSum carries over, so a key byte depends on the phrase bytes before it too.
std::array<uint8_t, kCipherKeySize> ExpandPassPhrase(std::string_view strPass,
                                                     uint32_t nMultiplier) {
    std::array<uint8_t, kCipherKeySize> key{};
    if (strPass.empty()) return key;
    size_t nLen = strPass.size();
    uint8_t nSum = 0;
    for (size_t i = 0; i < kCipherKeySize; ++i) {
        uint8_t nByte = uint8_t(strPass[i % nLen]);
        nSum = uint8_t(nSum + (i + nByte) * nMultiplier);
        key[i] = uint8_t(nByte * nSum + uint8_t(strPass[(i + 1) % nLen]));
    }
    return key;
}

uint32_t CipherExpansionMultiplier() { return g_nMultiplier.load(); }

// Refuses an empty phrase, and also a second key while a ring still holds bytes: FreeKey has to
// come first.
bool CFileCipher::SetKey(std::string_view strPass) {
    if (strPass.empty()) return false;
    for (const SRing& ring : m_rings)
        if (!ring.vBytes.empty()) return false;
    // Rings of n, n + 1, n + 2 bytes share the expanded bytes.
    constexpr size_t nSteps = kRingCount * (kRingCount - 1) / 2;
    // The extra bytes of the longer rings are taken off before dividing. The division must leave
    // no remainder, or the assert below fails.
    constexpr size_t nFirst = (kCipherKeySize - nSteps) / kRingCount;
    if (nFirst == 0) return false;
    std::array<uint8_t, kCipherKeySize> key =
        ExpandPassPhrase(strPass, CipherExpansionMultiplier());
    size_t nAt = 0;
    for (size_t r = 0; r < m_rings.size(); ++r) {
        size_t nLen = nFirst + r;
        m_rings[r].vBytes.assign(key.begin() + ptrdiff_t(nAt), key.begin() + ptrdiff_t(nAt + nLen));
        m_rings[r].nPos = 0;
        nAt += nLen;
    }
    assert(nAt == kCipherKeySize);
    return true;
}

void CFileCipher::FreeKey() {
    for (SRing& ring : m_rings) ring = SRing{};
}

// Puts the rings where they would be after nPos bytes: at offset 12 a ring of 5 bytes stands at
// index 2. Empty rings are skipped, which avoids a modulo by zero.
void CFileCipher::SetPosition(uint64_t nPos) {
    for (SRing& ring : m_rings)
        if (!ring.vBytes.empty()) ring.nPos = size_t(nPos % ring.vBytes.size());
}

void CFileCipher::ResetFeedback() {
    m_nFeedbackRead = 0;
    m_nFeedbackWrite = 0;
}

// Works in place and leaves the rings advanced by nCount, so consecutive calls continue one key
// stream. XOR undoes itself, so both directions share the same formula and differ only in which
// byte is the ciphertext.
void CFileCipher::Crypt(uint8_t* pBytes, size_t nCount, EDirection direction) {
    assert(HasKey());
    uint8_t& nFeedback = direction == kEncipher ? m_nFeedbackWrite : m_nFeedbackRead;
    for (size_t i = 0; i < nCount; ++i) {
        uint8_t nKey = 0;
        for (SRing& ring : m_rings) {
            nKey ^= ring.vBytes[ring.nPos];
            if (++ring.nPos == ring.vBytes.size()) ring.nPos = 0;
        }
        // Kept because pBytes[i] is overwritten before deciphering needs the ciphertext byte as
        // feedback.
        uint8_t nIn = pBytes[i];
        uint8_t nOut = uint8_t(nIn ^ nFeedback ^ nKey);
        pBytes[i] = nOut;
        // The feedback is always the ciphertext byte.
        if (m_nMode == kFeedback) nFeedback = direction == kEncipher ? nOut : nIn;
    }
}

CCryptFile::CCryptFile(const std::string& strPath, uint32_t nFlags, std::string_view strPass,
                       int nMode) {
    // Refused before the open, so that a refused create leaves the file as it was.
    if (FeedbackWithReadWrite(nFlags, nMode)) {
        AppErrorStr(kModule, kLineWrongMode, "Wrong Encryption Mode");
        throw FileException(EFileCause::Generic, kInvalidParameter, strPath);
    }
    if (!m_cipher.SetKey(strPass)) throw NoKey(strPath);
    m_cipher.SetMode(nMode);
    FileException error;
    if (!File::Open(strPath, nFlags, &error)) throw error;
}

// Takes over a file that may already be partly read, so the rings start at its current position
// instead of at zero.
CCryptFile::CCryptFile(File&& file, std::string_view strPass, int nMode) : File(std::move(file)) {
    if (!m_cipher.SetKey(strPass)) throw NoKey(GetFilePath());
    m_cipher.SetMode(nMode);
    if (IsOpen()) m_cipher.SetPosition(GetPosition());
}

// A bad mode throws even when pError is given; an empty phrase or a failed open returns false.
bool CCryptFile::Open(const std::string& strPath, std::string_view strPass, uint32_t nFlags,
                      int nMode, FileException* pError) {
    if (FeedbackWithReadWrite(nFlags, nMode)) {
        AppErrorStr(kModule, kLineBadMode, "Bad Encryption Mode");
        throw FileException(EFileCause::Generic, kInvalidParameter, strPath);
    }
    // A new file with the key asked for, never the one of an earlier open.
    m_cipher.FreeKey();
    m_cipher.ResetFeedback();
    if (!m_cipher.SetKey(strPass)) {
        if (pError) *pError = NoKey(strPath);
        return false;
    }
    m_cipher.SetMode(nMode);
    return File::Open(strPath, nFlags, pError);
}

size_t CCryptFile::Read(void* pBuf, size_t nCount) {
    if (!m_cipher.HasKey()) throw NoKey(GetFilePath());
    size_t nRead = File::Read(pBuf, nCount);
    // Only the bytes actually delivered are deciphered, so a short read keeps the rings level with
    // the file position.
    m_cipher.Crypt(static_cast<uint8_t*>(pBuf), nRead, CFileCipher::kDecipher);
    return nRead;
}

void CCryptFile::Write(const void* pBuf, size_t nCount) {
    if (!m_cipher.HasKey()) throw NoKey(GetFilePath());
    const auto* pFrom = static_cast<const uint8_t*>(pBuf);
    // Enciphering happens in this copy, leaving the caller's buffer unchanged.
    uint8_t block[4096];
    while (nCount > 0) {
        size_t nBlock = std::min(nCount, sizeof block);
        std::memcpy(block, pFrom, nBlock);
        m_cipher.Crypt(block, nBlock, CFileCipher::kEncipher);
        File::Write(block, nBlock);
        pFrom += nBlock;
        nCount -= nBlock;
    }
}

// Chosen for a non-const pointer: it enciphers in the caller's own buffer, which holds ciphertext
// afterwards.
void CCryptFile::Write(void* pBuf, size_t nCount) {
    if (!m_cipher.HasKey()) throw NoKey(GetFilePath());
    m_cipher.Crypt(static_cast<uint8_t*>(pBuf), nCount, CFileCipher::kEncipher);
    File::Write(pBuf, nCount);
}

uint64_t CCryptFile::Seek(int64_t nOffset, int nFrom) {
    uint64_t nPos = File::Seek(nOffset, nFrom);
    m_cipher.SetPosition(nPos);
    // No ciphertext byte precedes the start of the file, so feedback begins again from zero.
    if (nPos == 0) m_cipher.ResetFeedback();
    return nPos;
}

void CryptFileInit() {
    uint32_t nMultiplier = kDefaultMultiplier;
    RegGetValueKey(RegProductBasePath() + "\\Settings", "CipherExpansionMultiplier", nMultiplier);
    g_nMultiplier = nMultiplier;
}
