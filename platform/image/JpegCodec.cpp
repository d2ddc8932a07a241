/*
 * Reads and writes JPEG pictures through TurboJPEG, with pixels as bottom-up BGR rows padded to
 * four bytes, or as 32-bit pixels when reading. Init comes first and fixes the direction. For
 * reading, ReadParams or ReadFileParams then takes the bytes and the header, and ReadPicture or
 * ReadPicture32 decodes them into a buffer that the caller sized from the header. For writing,
 * WriteFile and WriteBuffer both go through Compress and differ in who owns the output.
 */
#include "platform/image/JpegCodec.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/files/File.h"
#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

// TurboJPEG is opened on the first codec made, not at start-up.
struct CTjApi {
    decltype(&::tjInitDecompress) m_pInitDecompress = nullptr;
    decltype(&::tjInitCompress) m_pInitCompress = nullptr;
    decltype(&::tjDestroy) m_pDestroy = nullptr;
    decltype(&::tjDecompressHeader3) m_pDecompressHeader = nullptr;
    decltype(&::tjDecompress2) m_pDecompress = nullptr;
    decltype(&::tjCompress2) m_pCompress = nullptr;
    decltype(&::tjBufSize) m_pBufSize = nullptr;
    decltype(&::tjFree) m_pFree = nullptr;
};
// Succeeds only when each function was found, so code that holds a codec can call through the
// table without testing the pointers.
bool BindTj(CLazyLibrary& library, CTjApi& api) {
    return library.Bind(api.m_pInitDecompress, "tjInitDecompress") &&
           library.Bind(api.m_pInitCompress, "tjInitCompress") &&
           library.Bind(api.m_pDestroy, "tjDestroy") &&
           library.Bind(api.m_pDecompressHeader, "tjDecompressHeader3") &&
           library.Bind(api.m_pDecompress, "tjDecompress2") &&
           library.Bind(api.m_pCompress, "tjCompress2") &&
           library.Bind(api.m_pBufSize, "tjBufSize") && library.Bind(api.m_pFree, "tjFree");
}
CLazyApi<CTjApi> g_tj(TESS_TURBOJPEG_SONAME, BindTj);
// Bound once a codec was made: every other call has a codec.
const CTjApi& Tj() { return g_tj.Bound(); }

// Rows bottom-up, as DIBs keep them. The scan limit stops a progressive JPEG of endless scans.
constexpr int kReadFlags = TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS;
// JPEG keeps its rows from the top; without the flag a DIB would be stored upside down.
constexpr int kWriteFlags = TJFLAG_BOTTOMUP;
// Colour pictures are written with the chroma halved both ways, as JPEG writers commonly do.
constexpr int kWriteSubsampling = TJSAMP_420;

// Counts the components stored in the file, not those of the decoded rows, which are BGR in either
// case. An unknown colour space gives 0.
int ChannelsOf(int nColorspace) {
    switch (nColorspace) {
        case TJCS_GRAY:
            return 1;
        case TJCS_RGB:
        case TJCS_YCbCr:
            return 3;
        case TJCS_CMYK:
        case TJCS_YCCK:
            return 4;
        default:
            return 0;
    }
}

bool FitsPicture(int nWidth, int nHeight) {
    // The library takes the row pitch as an int.
    return nWidth > 0 && nHeight > 0 &&
           JpegRowBytes(nWidth) <= size_t(std::numeric_limits<int>::max());
}

// The library's own output buffer, given back when it goes.
struct CTjBuffer {
    // Stays null until the library allocates. Whatever is put here must come from the library,
    // because it goes back through tjFree.
    uint8_t* p = nullptr;
    ~CTjBuffer() {
        if (p) Tj().m_pFree(p);
    }
};

}  // namespace

// Three bytes a pixel, rounded up to a multiple of four as DIB rows are: width 5 gives 15 + 3 =
// 18, cut down to 16, while width 4 stays at 12. A negative width counts as 0. The sum is done in
// size_t, so a large width does not overflow an int before FitsPicture compares it.
size_t JpegRowBytes(int nWidth) { return (size_t(std::max(nWidth, 0)) * 3 + 3) & ~size_t(3); }

// Needs no codec: it binds the library itself, and 0 stands for a bad size or a library that
// cannot be bound. The bound holds for the subsampling that Compress uses, so the two must change
// together.
size_t JpegWorstSize(int nWidth, int nHeight) {
    if (!FitsPicture(nWidth, nHeight) || !g_tj.Get()) return 0;
    const unsigned long nWorst = Tj().m_pBufSize(nWidth, nHeight, kWriteSubsampling);
    return nWorst == (unsigned long)-1 ? 0 : size_t(nWorst);
}

// Freeing first lets one object be initialised again, also for the other direction, without
// leaking the old handle.
bool CJpegCodec::Init(EJpegDirection direction) {
    Free();
    m_direction = direction;
    if (!g_tj.Get()) return false;
    m_hCodec =
        direction == EJpegDirection::Read ? Tj().m_pInitDecompress() : Tj().m_pInitCompress();
    return m_hCodec != nullptr;
}

// Can be called repeatedly. A handle exists only when the library was bound, so Tj is not reached
// without it.
void CJpegCodec::Free() {
    if (m_hCodec) Tj().m_pDestroy(m_hCodec);
    m_hCodec = nullptr;
    m_fileBytes = {};
    m_jpeg = {};
    m_nWidth = m_nHeight = m_nChannels = 0;
}

// The old picture is forgotten before anything is checked, so a failure here leaves none to
// decode.
bool CJpegCodec::ReadParams(std::span<const uint8_t> jpeg) {
    m_jpeg = {};
    m_nWidth = m_nHeight = m_nChannels = 0;
    if (!m_hCodec || m_direction != EJpegDirection::Read || jpeg.empty() ||
        jpeg.size() > std::numeric_limits<unsigned long>::max())
        return false;
    int nWidth = 0, nHeight = 0, nSubsampling = 0, nColorspace = 0;
    if (Tj().m_pDecompressHeader(m_hCodec, jpeg.data(), jpeg.size(), &nWidth, &nHeight,
                                 &nSubsampling, &nColorspace) != 0)
        return false;
    // Only a view of the bytes is kept, not a copy: the caller must keep them alive and unchanged
    // until the picture has been read.
    m_jpeg = jpeg;
    m_nWidth = nWidth;
    m_nHeight = nHeight;
    m_nChannels = ChannelsOf(nColorspace);
    return true;
}

bool CJpegCodec::ReadFileParams(const std::string& strHostPath) {
    m_fileBytes = {};
    if (!m_hCodec) return false;
    File file;
    if (!file.Open(strHostPath, File::modeRead | File::shareDenyWrite)) return false;
    try {
        uint64_t nLength = file.GetLength();
        // The length is checked before memory is taken for it, so an empty or oversized file is
        // refused without an allocation.
        if (nLength == 0 || nLength > kMaxJpegFileBytes) return false;
        m_fileBytes.resize(size_t(nLength));
        if (file.Read(m_fileBytes.data(), m_fileBytes.size()) != m_fileBytes.size()) return false;
    } catch (const FileException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The view taken by ReadParams points into m_fileBytes, which therefore has to stay as it is
    // while the picture is read.
    return ReadParams(m_fileBytes);
}

// pRows must hold JpegRowBytes(width) times height bytes. No test of the direction is needed,
// since m_jpeg is filled only by a codec made for reading.
bool CJpegCodec::ReadPicture(uint8_t* pRows) {
    if (!m_hCodec || m_jpeg.empty() || !pRows || !FitsPicture(m_nWidth, m_nHeight)) return false;
    // Any warning fails too: a picture cut short would otherwise come back half grey.
    return Tj().m_pDecompress(m_hCodec, m_jpeg.data(), m_jpeg.size(), pRows, m_nWidth,
                              int(JpegRowBytes(m_nWidth)), m_nHeight, TJPF_BGR, kReadFlags) == 0;
}

// Four bytes a pixel need no padding, so the buffer is width * 4 * height bytes. The separate
// limit is needed because these rows are longer than those FitsPicture measures. The fourth byte
// is filler, not alpha.
bool CJpegCodec::ReadPicture32(uint8_t* pPixels) {
    if (!m_hCodec || m_jpeg.empty() || !pPixels || !FitsPicture(m_nWidth, m_nHeight) ||
        size_t(m_nWidth) * 4 > size_t(std::numeric_limits<int>::max()))
        return false;
    return Tj().m_pDecompress(m_hCodec, m_jpeg.data(), m_jpeg.size(), pPixels, m_nWidth,
                              m_nWidth * 4, m_nHeight, TJPF_BGRX, kReadFlags) == 0;
}

// With bNoRealloc the picture goes into the buffer that pJpeg already names. Otherwise the library
// may allocate and change pJpeg, and the caller has to give that memory back with tjFree. The
// quality is pulled into range: 0 becomes 1 and 150 becomes 100.
bool CJpegCodec::Compress(const uint8_t* pRows, int nWidth, int nHeight, int nQuality,
                          uint8_t*& pJpeg, unsigned long& nJpegSize, bool bNoRealloc) {
    if (!m_hCodec || m_direction != EJpegDirection::Write || !pRows ||
        !FitsPicture(nWidth, nHeight))
        return false;
    int nFlags = kWriteFlags | (bNoRealloc ? TJFLAG_NOREALLOC : 0);
    return Tj().m_pCompress(m_hCodec, pRows, nWidth, int(JpegRowBytes(nWidth)), nHeight, TJPF_BGR,
                            &pJpeg, &nJpegSize, kWriteSubsampling, std::clamp(nQuality, 1, 100),
                            nFlags) == 0;
}

bool CJpegCodec::WriteFile(const uint8_t* pRows, int nWidth, int nHeight, int nQuality,
                           const std::string& strHostPath) {
    CTjBuffer jpeg;
    unsigned long nSize = 0;
    // Compressing comes before the file is opened, so a picture that cannot be compressed leaves
    // an existing file untouched.
    if (!Compress(pRows, nWidth, nHeight, nQuality, jpeg.p, nSize, false)) return false;
    File file;
    if (!file.Open(strHostPath, File::modeCreate | File::modeWrite | File::shareExclusive))
        return false;
    try {
        file.Write(jpeg.p, nSize);
        // Closed inside the try, so that a FileException from closing is treated like a failed
        // write.
        file.Close();
        return true;
    } catch (const FileException&) {
        // No half-written picture is left behind.
        file = File();
        std::error_code error;
        std::filesystem::remove(strHostPath, error);
        return false;
    }
}

// nSize goes in as the room in pOut and comes out as the length of the JPEG; on failure it keeps
// its value.
bool CJpegCodec::WriteBuffer(const uint8_t* pRows, int nWidth, int nHeight, int nQuality,
                             uint8_t* pOut, size_t& nSize) {
    if (!pOut || !m_hCodec || !FitsPicture(nWidth, nHeight)) return false;
    // Without reallocation the library takes the buffer to hold its worst case (it does not
    // look at the size given), so the caller's buffer is handed over only when it does.
    unsigned long nWorst = Tj().m_pBufSize(nWidth, nHeight, kWriteSubsampling);
    if (nWorst != (unsigned long)-1 && nSize >= nWorst) {
        uint8_t* pJpeg = pOut;
        unsigned long nJpegSize = nSize;
        if (!Compress(pRows, nWidth, nHeight, nQuality, pJpeg, nJpegSize, true)) return false;
        nSize = nJpegSize;
        return true;
    }
    // A smaller buffer may still do, since the worst case is rarely reached: with room for 10,000
    // bytes and a worst case of 20,000, a JPEG of 6,000 is made in the library's buffer and
    // copied. Only a result that is really too long fails.
    CTjBuffer jpeg;
    unsigned long nJpegSize = 0;
    if (!Compress(pRows, nWidth, nHeight, nQuality, jpeg.p, nJpegSize, false)) return false;
    if (nJpegSize > nSize) return false;
    std::memcpy(pOut, jpeg.p, nJpegSize);
    nSize = nJpegSize;
    return true;
}

}  // namespace platform
