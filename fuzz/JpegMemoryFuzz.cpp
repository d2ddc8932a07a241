// JPEG memory images arrive from peers (snapshots, pictures of things): an accepted one must
// give a whole 16-bit DIB within the picture limits, and an existing DIB takes only its size.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/image/Dib.h"
#include "base/image/Jpeg.h"

namespace {

void TouchEveryByte(const DIBHandle& hDIB) {
    const uint8_t* p = hDIB.Lock();
    unsigned nSum = 0;
    for (size_t i = 0; i < hDIB.Size(); ++i) nSum += p[i];
    if (nSum == 0xFFFFFFFFu) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> jpeg(data, size);
    DIBHandle hNew;
    if (JpegToDIB16(jpeg, hNew)) {
        const uint8_t* p = hNew.Lock();
        if (!DIBHolds(hNew) || DIBBitCount(p) != 16 || DIBWidth(p) < 1 || DIBHeight(p) < 1) abort();
        if (DIBWidth(p) > kMaxImageSide || DIBHeight(p) > kMaxImageSide) abort();
        TouchEveryByte(hNew);
    } else if (hNew) {
        abort();
    }
    // The seeds are 16 × 12 at most; an existing DIB of that size is decoded into in place.
    DIBHandle hExisting = DIBCreate(16, 12, 16);
    const uint8_t* pBlock = hExisting.Lock();
    JpegToDIB16(jpeg, hExisting);
    if (hExisting.Lock() != pBlock) abort();
    TouchEveryByte(hExisting);
    return 0;
}
