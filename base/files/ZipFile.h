#pragma once

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

// Bytes that a resize leaves as they are instead of clearing them first: an inflate writes over
// them anyway.
template <class T>
struct CUninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = CUninitAllocator<U>;
    };
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
};
using CInflatedBytes = std::vector<uint8_t, CUninitAllocator<uint8_t>>;

// Compresses one file into another or back with zlib's streaming deflate and inflate, in
// 4096-byte steps. The compressed file is a bare zlib stream, so that zlib's one-call memory
// decompression reads it too. One operation at a time per object; Abort and Progress may be
// called from another thread.
class CZipFile {
public:
    static constexpr size_t kBufferSize = 4096;

    CZipFile();
    virtual ~CZipFile();
    CZipFile(const CZipFile&) = delete;
    CZipFile& operator=(const CZipFile&) = delete;

    // Not called by this class; for the callers' own use.
    virtual void OnNotify() {}
    // "abort", "error" or "OK" at the end of each operation.
    virtual void OnStatus(const char* /*pszStatus*/) {}

    // nLevel is zlib's 0..9, or -1 for its default. 1 on success, 0 on failure. The output is
    // written beside the target and put in its place only on success, so that a failure leaves
    // the target as it was.
    int Compress(const char* pszIn, const char* pszOut, int nLevel);
    int Decompress(const char* pszIn, const char* pszOut);

    // Inflates the file into out (replaced) in large steps, without a file between: 1 on
    // success, 0 on failure; LimitReached tells a failure at the output limit (or for want of
    // memory) from bad input.
    int DecompressToMemory(const char* pszIn, CInflatedBytes& out);
    bool LimitReached() const { return m_bLimitReached; }

    // An operation whose output would grow past nBytes fails (0, the default, sets no limit), so
    // that a small hostile stream cannot fill the disk.
    void SetOutputLimit(uint64_t nBytes) { m_nOutputLimit = nBytes; }

    // Percent of the input consumed; 100 while the input length is 0.
    int Progress() const;
    // The running operation stops at its next step and fails.
    void Abort() { m_bAbort = true; }

protected:
    // Reads more input when the input buffer is empty; the bytes available.
    size_t FillInput();
    // Writes the filled part of the output buffer and frees all of it; the bytes written. A short
    // write sets the last result to -1.
    size_t FlushOutput();

private:
    struct CFileCloser {
        void operator()(std::FILE* p) const { std::fclose(p); }
    };
    using FilePtr = std::unique_ptr<std::FILE, CFileCloser>;

    int Run(const char* pszIn, const char* pszOut, bool bCompress, int nLevel);
    bool Open(const char* pszIn, const char* pszOut);
    void Pump(bool bCompress);
    bool Finish(bool bOK);

    z_stream m_stream;
    std::atomic<bool> m_bAbort{false};
    FilePtr m_pIn;
    FilePtr m_pOut;
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::atomic<uint64_t> m_nInLength{0};
    std::atomic<uint64_t> m_nConsumed{0};
    int m_nLastResult = Z_OK;
    uint64_t m_nOutputLimit = 0;
    bool m_bLimitReached = false;
    uint64_t m_nWritten = 0;
    uint8_t m_inBuf[kBufferSize];
    uint8_t m_outBuf[kBufferSize];
};

// Percent of nLength that nConsumed is, in integer steps that cannot overflow 32 bits: exact up
// to 10,000,000 bytes, in hundredths of the length above.
int ZipProgress(uint64_t nConsumed, uint64_t nLength);
