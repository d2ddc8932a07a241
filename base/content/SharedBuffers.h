#pragma once

// The two program-wide grow-only buffers through which packages are loaded: one for the bytes
// of an entry, one for its stored (compressed) bytes. A taker that finds one busy uses a buffer
// of its own.
#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr size_t kSharedBufferMax = 64'000'000;

// The load buffer with room for at least n bytes, now marked busy; null when n is above
// kSharedBufferMax, the buffer is busy, or memory fails. ReleaseSharedLoadBuffer frees the mark.
uint8_t* GetSharedLoadBuffer(size_t n);
void ReleaseSharedLoadBuffer();
uint8_t* GetSharedPackBuffer(size_t n);
void ReleaseSharedPackBuffer();
// Frees both (when not busy).
void FreeSharedBuffers();

// At least 5 characters ending in ".JPG" in any case.
bool IsJpgName(const char* pszName);

// Takes a shared buffer for a scope, or a buffer of its own when it is busy.
class CSharedBufferLease {
public:
    enum EWhich { kLoad, kPack };
    CSharedBufferLease(EWhich which, size_t n);
    ~CSharedBufferLease();
    CSharedBufferLease(const CSharedBufferLease&) = delete;
    CSharedBufferLease& operator=(const CSharedBufferLease&) = delete;
    // Null when memory fails or n is above kSharedBufferMax.
    uint8_t* Data() const { return m_pData; }
    bool Shared() const { return m_bShared; }

private:
    EWhich m_which;
    bool m_bShared = false;
    uint8_t* m_pData = nullptr;
    std::vector<uint8_t> m_own;
};
