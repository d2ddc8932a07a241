/*
 * Converts between JPEG data and bottom-up BGR rows with TurboJPEG. Both directions take the row
 * pitch from JpegRowBytes, so rows from the decoder can go straight into the encoder.
 */
#include "platform/testing/BareJpeg.h"

#include <turbojpeg.h>

#include "platform/image/JpegCodec.h"

namespace platform::testing {

bool BareJpegDecode(std::span<const uint8_t> jpeg, std::vector<uint8_t>& rows) {
    tjhandle h = tjInitDecompress();
    if (!h) return false;
    int nWidth = 0, nHeight = 0, nSubsampling = 0, nColorspace = 0;
    bool bOk = tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &nWidth, &nHeight, &nSubsampling,
                                   &nColorspace) == 0;
    if (bOk) {
        size_t nPitch = JpegRowBytes(nWidth);
        // The buffer only grows, so a reused one costs no new allocation but may be longer than
        // the picture.
        if (rows.size() < nPitch * nHeight) rows.resize(nPitch * nHeight);
        bOk = tjDecompress2(h, jpeg.data(), jpeg.size(), rows.data(), nWidth, int(nPitch), nHeight,
                            TJPF_BGR, TJFLAG_BOTTOMUP) == 0;
    }
    tjDestroy(h);
    return bOk;
}

size_t BareJpegEncode(const uint8_t* pRows, int nWidth, int nHeight, int nQuality,
                      std::vector<uint8_t>& out) {
    unsigned long nWorst = tjBufSize(nWidth, nHeight, TJSAMP_420);
    if (out.size() < nWorst) out.resize(nWorst);
    tjhandle h = tjInitCompress();
    if (!h) return 0;
    unsigned char* pOut = out.data();
    // Goes in as the buffer's capacity and comes back as the bytes written; TJFLAG_NOREALLOC keeps
    // the library from replacing the caller's buffer.
    unsigned long nSize = out.size();
    bool bOk = tjCompress2(h, pRows, nWidth, int(JpegRowBytes(nWidth)), nHeight, TJPF_BGR, &pOut,
                           &nSize, TJSAMP_420, nQuality, TJFLAG_BOTTOMUP | TJFLAG_NOREALLOC) == 0;
    tjDestroy(h);
    return bOk ? nSize : 0;
}

}  // namespace platform::testing
