#include "base/files/ZipFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "base/errors/LogFile.h"

namespace fs = std::filesystem;

CZipFile::CZipFile() { memset(&m_stream, 0, sizeof m_stream); }

CZipFile::~CZipFile() = default;

int CZipFile::Compress(const char* pszIn, const char* pszOut, int nLevel) {
    try {
        return Run(pszIn, pszOut, true, nLevel);
    } catch (...) {
        DebugLogF("C compress( %s, %s, %d)\n", pszIn ? pszIn : "", pszOut ? pszOut : "", nLevel);
        return 0;
    }
}

int CZipFile::Decompress(const char* pszIn, const char* pszOut) {
    try {
        return Run(pszIn, pszOut, false, 0);
    } catch (...) {
        DebugLogF("C decompress( %s, %s, %d)\n", pszIn ? pszIn : "", pszOut ? pszOut : "", 0);
        return 0;
    }
}

int CZipFile::DecompressToMemory(const char* pszIn, CInflatedBytes& out) {
    out.clear();
    m_bLimitReached = false;
    m_bAbort = false;
    m_nConsumed = 0;
    m_nInLength = 0;
    if (!pszIn) return 0;
    FilePtr pIn(std::fopen(pszIn, "rb"));
    if (!pIn) return 0;
    std::error_code ec;
    const uint64_t nLength = fs::file_size(pszIn, ec);
    m_nInLength = ec ? 0 : nLength;
    constexpr size_t kStep = size_t(1) << 18;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return 0;
    struct CEnd {
        z_stream& stream;
        ~CEnd() { inflateEnd(&stream); }
    } end{stream};
    // Room never grows past one byte over the limit: that byte shows the limit was passed.
    auto room = [&](uint64_t nWanted) {
        return size_t(m_nOutputLimit ? std::min(nWanted, m_nOutputLimit + 1) : nWanted);
    };
    try {
        std::vector<uint8_t> in(kStep);
        // Deflate rarely shrinks a space's files to less than a quarter.
        CInflatedBytes bytes(room(
            std::max<uint64_t>(kStep, std::min<uint64_t>(m_nInLength * 4, uint64_t(1) << 26))));
        size_t nOut = 0;
        for (int r = Z_OK; r != Z_STREAM_END;) {
            if (m_bAbort) return 0;
            if (stream.avail_in == 0) {
                const size_t nRead = std::fread(in.data(), 1, in.size(), pIn.get());
                if (nRead == 0) return 0;  // cut short, or a read error
                stream.next_in = in.data();
                stream.avail_in = uInt(nRead);
            }
            if (nOut == bytes.size()) bytes.resize(room(uint64_t(bytes.size()) * 2));
            const size_t nRoom = std::min<size_t>(bytes.size() - nOut, UINT32_MAX);
            stream.next_out = bytes.data() + nOut;
            stream.avail_out = uInt(nRoom);
            r = inflate(&stream, Z_NO_FLUSH);
            nOut += nRoom - stream.avail_out;
            m_nConsumed = stream.total_in;
            if (m_nOutputLimit && nOut > m_nOutputLimit) {
                m_bLimitReached = true;
                return 0;
            }
            if (r != Z_OK && r != Z_STREAM_END) return 0;
        }
        bytes.resize(nOut);
        out.swap(bytes);
        return 1;
    } catch (const std::bad_alloc&) {
        // Too large for memory, as for the limit: the caller may take the way through a file.
        DebugLogF("C decompress( %s) memory\n", pszIn);
        m_bLimitReached = true;
        return 0;
    }
}

int CZipFile::Progress() const { return ZipProgress(m_nConsumed, m_nInLength); }

int ZipProgress(uint64_t nConsumed, uint64_t nLength) {
    if (nLength == 0) return 100;
    if (nLength <= 10000000) return int(nConsumed * 100 / nLength);
    return int(nConsumed / (nLength / 100));
}

size_t CZipFile::FillInput() {
    if (m_stream.avail_in == 0) {
        size_t n = std::fread(m_inBuf, 1, sizeof m_inBuf, m_pIn.get());
        // A read error is no end of the input: the output would lack the rest.
        if (n == 0 && std::ferror(m_pIn.get())) m_nLastResult = Z_ERRNO;
        m_stream.next_in = m_inBuf;
        m_stream.avail_in = uInt(n);
    }
    return m_stream.avail_in;
}

size_t CZipFile::FlushOutput() {
    size_t n = sizeof m_outBuf - m_stream.avail_out;
    if (m_nOutputLimit && m_nWritten + n > m_nOutputLimit) {
        m_nLastResult = Z_BUF_ERROR;
        n = 0;
    } else if (n && std::fwrite(m_outBuf, 1, n, m_pOut.get()) != n) {
        m_nLastResult = Z_ERRNO;
        n = 0;
    }
    m_nWritten += n;
    m_stream.next_out = m_outBuf;
    m_stream.avail_out = uInt(sizeof m_outBuf);
    return n;
}

// The output goes into a new file beside the target, created exclusively so that two writers
// never share one.
bool CZipFile::Open(const char* pszIn, const char* pszOut) {
    if (!pszIn || !pszOut) return false;
    m_pIn.reset(std::fopen(pszIn, "rb"));
    if (!m_pIn) return false;
    m_target = pszOut;
    std::random_device rd;
    for (int nTry = 0; nTry < 8 && !m_pOut; ++nTry) {
        char szSuffix[16];
        snprintf(szSuffix, sizeof szSuffix, ".~%08x", unsigned(rd()));
        m_temp = m_target;
        m_temp += szSuffix;
        m_pOut.reset(std::fopen(m_temp.c_str(), "wbx"));
        if (!m_pOut && errno != EEXIST) break;
    }
    if (!m_pOut) {
        m_temp.clear();
        m_pIn.reset();
        return false;
    }
    // Larger stream buffers than the 4096-byte steps save a system call per step.
    std::setvbuf(m_pIn.get(), nullptr, _IOFBF, 1 << 16);
    std::setvbuf(m_pOut.get(), nullptr, _IOFBF, 1 << 16);
    return true;
}

void CZipFile::Pump(bool bCompress) {
    auto step = [&](int nFlush) {
        int r = bCompress ? deflate(&m_stream, nFlush) : inflate(&m_stream, nFlush);
        m_nConsumed = m_stream.total_in;
        return r;
    };
    while (!m_bAbort && FillInput()) {
        m_nLastResult = step(Z_NO_FLUSH);
        FlushOutput();
        if (m_nLastResult != Z_OK) break;
    }
    // After a failed read or write the finish would only hide the loss.
    if (m_nLastResult != Z_OK && m_nLastResult != Z_STREAM_END) return;
    while (!m_bAbort) {
        m_nLastResult = step(Z_FINISH);
        size_t n = FlushOutput();
        if (n == 0 || m_nLastResult != Z_OK) break;
    }
    if ((m_nLastResult == Z_OK || m_nLastResult == Z_STREAM_END) && std::fflush(m_pOut.get()) != 0)
        m_nLastResult = Z_ERRNO;
}

// Closes both files and puts the output in the target's place when bOK; the new file is
// removed otherwise.
bool CZipFile::Finish(bool bOK) {
    m_pIn.reset();
    if (m_pOut) bOK = std::fclose(m_pOut.release()) == 0 && bOK;
    if (m_temp.empty()) return false;
    std::error_code ec;
    if (bOK) {
        // A file that is replaced keeps its permissions.
        fs::file_status st = fs::status(m_target, ec);
        if (!ec && fs::is_regular_file(st)) fs::permissions(m_temp, st.permissions(), ec);
        fs::rename(m_temp, m_target, ec);
        bOK = !ec;
    }
    if (!bOK) fs::remove(m_temp, ec);
    m_temp.clear();
    return bOK;
}

int CZipFile::Run(const char* pszIn, const char* pszOut, bool bCompress, int nLevel) {
    m_nLastResult = Z_OK;
    m_nConsumed = 0;
    m_nInLength = 0;
    m_nWritten = 0;
    m_bAbort = false;
    memset(&m_stream, 0, sizeof m_stream);
    m_stream.next_out = m_outBuf;
    m_stream.avail_out = uInt(sizeof m_outBuf);
    if (!Open(pszIn, pszOut)) return 0;

    // Files and the zlib state are let go however the operation ends.
    struct CCleanup {
        CZipFile& zip;
        bool bCompress;
        bool bStream = false;
        ~CCleanup() {
            if (bStream) bCompress ? deflateEnd(&zip.m_stream) : inflateEnd(&zip.m_stream);
            if (zip.m_pOut || !zip.m_temp.empty()) zip.Finish(false);
        }
    } cleanup{*this, bCompress};

    std::error_code ec;
    uint64_t nLength = fs::file_size(pszIn, ec);
    m_nInLength = ec ? 0 : nLength;
    int nInit = bCompress ? deflateInit(&m_stream, nLevel) : inflateInit(&m_stream);
    if (nInit == Z_OK) {
        cleanup.bStream = true;
        Pump(bCompress);
        cleanup.bStream = false;
        bCompress ? deflateEnd(&m_stream) : inflateEnd(&m_stream);
    } else {
        m_nLastResult = nInit;
    }

    if (m_bAbort) {
        OnStatus("abort");
    } else if (m_nLastResult != Z_OK && m_nLastResult != Z_STREAM_END) {
        OnStatus("error");
    } else {
        OnStatus("OK");
        m_nLastResult = Z_OK;
    }
    bool bOK = !m_bAbort && (m_nLastResult == Z_OK || m_nLastResult == Z_STREAM_END);
    return Finish(bOK) ? 1 : 0;
}
