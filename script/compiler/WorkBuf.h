#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/process/VirtualMemory.h"

// The compiler's large work buffers: address ranges reserved up front and committed from their
// start as the compilation writes, so that what lives in them never moves. Released buffers go
// to a pool per kind and keep their largest commit for the next compilation; after a minute
// without compiling the idle hook gives them back to the system.

enum class EWorkBuf : uint32_t { String, DictEntry, Ast, Code, Line, Scratch, Count };

struct CWorkBufSizes {
    const char* m_pszName;
    size_t m_nReserve;             // bytes
    size_t m_nFirst;               // committed when a buffer is made
    size_t m_nStep;                // each growth; 0: never grows
    const char* m_pszOutOfMemory;  // the message when it cannot grow
};
const CWorkBufSizes& WorkBufSizes(EWorkBuf kind);

// One buffer owned by a compilation; move-only, back to its pool when released or destroyed.
class CWorkBuf {
public:
    CWorkBuf() = default;
    ~CWorkBuf() { ReleaseVirtualBuf(); }
    CWorkBuf(CWorkBuf&& other) noexcept;
    CWorkBuf& operator=(CWorkBuf&& other) noexcept;
    CWorkBuf(const CWorkBuf&) = delete;
    CWorkBuf& operator=(const CWorkBuf&) = delete;

    // Takes the oldest pooled buffer of the kind, else reserves a new one and commits its
    // first part. A new buffer that cannot be had shows ".AllocVirtualBuf(): out of memory"
    // and raises the program's ordinary exception.
    void AllocVirtualBuf(EWorkBuf kind);
    // Hands the buffer to its pool (nothing for none).
    void ReleaseVirtualBuf();
    // Commits step by step until the first nBytes are usable; false when that passes the
    // reserve or the system refuses.
    bool Ensure(size_t nBytes);

    bool IsSet() const { return m_range.Reserved(); }
    EWorkBuf Kind() const { return m_kind; }
    uint8_t* Base() const { return static_cast<uint8_t*>(m_range.Base()); }
    size_t Committed() const { return m_nCommitted; }
    template <typename T>
    T* As() const {
        return reinterpret_cast<T*>(m_range.Base());
    }

private:
    EWorkBuf m_kind = EWorkBuf::Count;
    platform::CVirtualRange m_range;
    size_t m_nCommitted = 0;
};

// The number of buffers waiting in a pool (tests and the memory report).
size_t PooledWorkBufs(EWorkBuf kind);
// Gives every pooled buffer back to the system.
void CompilerFreeBuffers();

// The compiler lock: every live CCompiler holds it as a reader, the idle release as the writer.
void CompilerLockEnter();
void CompilerLockLeave();
// Notes the tick count of a finished compilation.
void CompilerNoteFinished();
// From the application's idle processing on the main thread: frees the pools once 60 s have
// passed since the last compilation, unless a compilation finishes while it waits.
void CompilerIdleRelease();
