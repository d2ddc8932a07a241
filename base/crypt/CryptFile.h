#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/File.h"

// The encrypting file: a file object that enciphers every byte written and deciphers every byte
// read with a pass phrase. The pass phrase expands to 72 bytes, cut into three rings of 23, 24
// and 25 bytes; the keystream is the exclusive or of the rings' current bytes. Mode 0 is the
// plain keystream (random access), mode 1 mixes in the previous ciphertext byte (read and
// written from the start). The password-protected files of the spaces use mode 1.
//
// Setting (product root, read once by CryptFileInit): Settings\CipherExpansionMultiplier, a
// DWORD, default 7. Every copy of the program that reads another's files must use the same.

inline constexpr size_t kCipherKeySize = 72;

// The pass phrase's bytes expanded with the multiplier; an empty pass phrase has no expansion
// (all zero).
std::array<uint8_t, kCipherKeySize> ExpandPassPhrase(std::string_view strPass,
                                                     uint32_t nMultiplier);
uint32_t CipherExpansionMultiplier();

class CFileCipher {
public:
    static constexpr int kRingCount = 3;
    enum EDirection { kEncipher = 0, kDecipher = 1 };
    enum EMode { kPlainKeystream = 0, kFeedback = 1 };

    // Fills the rings from the expanded pass phrase. False when a ring has a key already, a
    // ring would be empty, or the pass phrase is empty.
    bool SetKey(std::string_view strPass);
    void FreeKey();
    bool HasKey() const { return !m_rings[0].vBytes.empty(); }

    void SetMode(int nMode) { m_nMode = nMode; }
    int Mode() const { return m_nMode; }
    // Every ring's position from a file position.
    void SetPosition(uint64_t nPos);
    void ResetFeedback();

    // Enciphers or deciphers in place, moving the rings on by nCount.
    void Crypt(uint8_t* pBytes, size_t nCount, EDirection direction);

private:
    struct SRing {
        std::vector<uint8_t> vBytes;
        size_t nPos = 0;
    };
    std::array<SRing, kRingCount> m_rings;
    int m_nMode = kPlainKeystream;
    uint8_t m_nFeedbackRead = 0;
    uint8_t m_nFeedbackWrite = 0;
};

class CCryptFile : public platform::File {
public:
    // A closed file without key.
    CCryptFile() = default;
    // Opens the file and sets key and mode. Mode 1 with read-and-write access is reported
    // ("Wrong Encryption Mode") and refused before the file is touched; that, an empty pass
    // phrase and a failed open throw platform::FileException.
    CCryptFile(const std::string& strPath, uint32_t nFlags, std::string_view strPass, int nMode);
    // Takes over an open file; the keystream starts at its current position.
    CCryptFile(platform::File&& file, std::string_view strPass, int nMode);

    // Sets a new key and mode and opens. Mode 1 with read-and-write access is reported ("Bad
    // Encryption Mode") and throws; otherwise false (with *pError filled) when the pass phrase is
    // empty or the file cannot be opened.
    bool Open(const std::string& strPath, std::string_view strPass, uint32_t nFlags, int nMode,
              platform::FileException* pError = nullptr);

    // Reads and deciphers.
    size_t Read(void* pBuf, size_t nCount) override;
    // Enciphers a copy and writes it; the caller's bytes stay as they are.
    void Write(const void* pBuf, size_t nCount) override;
    // Enciphers the caller's buffer in place and writes it: the buffer holds the ciphertext
    // afterwards.
    void Write(void* pBuf, size_t nCount);
    // Keeps the rings at the new position. A seek to the start also resets the feedback, so a
    // mode-1 file can be read or written again from its start.
    uint64_t Seek(int64_t nOffset, int nFrom) override;

private:
    CFileCipher m_cipher;
};

// Reads the expansion multiplier from the settings.
void CryptFileInit();
