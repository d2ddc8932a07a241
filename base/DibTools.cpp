/*
 * Converts a DIB of 8, 16, 24 or 32 bits into a newly created 16-bit one of the same size. DIBTo16
 * checks the source, creates the target and hands both to RowsTo16, which relies on those checks
 * and repeats none of them. Standard exceptions end in DIBTo16 as a trace line and a null handle.
 */
#include "base/DibTools.h"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "base/LogFile.h"

namespace {

void RowsTo16(const uint8_t* pSrcHeader, uint8_t* pDstBits) {
    int nWidth = DIBWidth(pSrcHeader), nHeight = DIBHeight(pSrcHeader);
    int nBits = DIBBitCount(pSrcHeader);
    const uint8_t* pSrcBits = DIBBits(pSrcHeader);
    // Source and target rows differ in length, so each picture steps by its own; 64 bits keep the
    // product with y from overflowing an int.
    uint64_t nSrcRow = DIBRowBytes(nWidth, nBits), nDstRow = DIBRowBytes(nWidth, 16);
    // The colour table follows the header; DIBHolds vouched for its DIBNumColors entries.
    const uint8_t* pTable = pSrcHeader + dib::Get32(pSrcHeader);
    uint32_t nColors = DIBNumColors(pSrcHeader);
    int nEntry = dib::Get32(pSrcHeader) == kDIBCoreHeaderSize ? 3 : 4;
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pIn = pSrcBits + nSrcRow * y;
        uint8_t* pOut = pDstBits + nDstRow * y;
        switch (nBits) {
        case 8:
            for (int x = 0; x < nWidth; ++x) {
                uint8_t i = pIn[x];
                uint16_t w = 0;
                // Entries lie in the order blue, green, red, so the offsets run backwards: with
                // 4-byte entries, index 5 reads bytes 22, 21 and 20.
                if (i < nColors) w = Pack565(pTable[nEntry * i + 2], pTable[nEntry * i + 1], pTable[nEntry * i]);
                dib::Put16(pOut + 2 * x, w);
            }
            break;
        case 16:
            std::memcpy(pOut, pIn, size_t(nWidth) * 2);
            break;
        case 24:
        case 32: {
            int nStep = nBits / 8;
            for (int x = 0; x < nWidth; ++x) {
                const uint8_t* p = pIn + nStep * x;
                dib::Put16(pOut + 2 * x, Pack565(p[2], p[1], p[0]));
            }
            break;
        }
        default:
            return;  // the new DIB stays black
        }
    }
}

}  // namespace

DIBHandle DIBTo16(const DIBHandle& hSrc) {
    if (!hSrc) return nullptr;
    try {
        if (!DIBHolds(hSrc)) throw std::invalid_argument("unsound DIB");
        const uint8_t* pSrc = hSrc.Lock();
        DIBHandle hDst = DIBCreate(DIBWidth(pSrc), DIBHeight(pSrc), 16);
        if (!hDst) throw std::bad_alloc();
        RowsTo16(pSrc, DIBBits(hDst.Lock()));
        return hDst;
    } catch (const std::exception&) {
        DebugLogText("C DIBTo16\n");
        return nullptr;
    }
}
