// ".VTG" files come in packages and from peers. The bytes are tried twice: as the file itself
// (a zlib stream) and deflated here, so that the header and the embedded files behind the
// stream are reached too. Every picture taken must be whole and every mask a stamp accepts
// must cover the picture; the stamp must stay inside its base whatever the mask says.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "actors/model/ComponentBitmaps.h"

namespace {

void Check(std::span<const uint8_t> file) {
    std::vector<CComponentImage> images;
    int32_t nCount = -1;
    LoadVTGImage(file, 16, 4, &images, &nCount, nullptr);
    if (nCount < 0 || size_t(nCount) != images.size() || images.size() > 4) abort();
    DIBHandle hBase = DIBCreate(64, 64, 16);
    for (const CComponentImage& image : images) {
        if (!DIBHolds(image.hPicture) || DIBBitCount(image.hPicture.Lock()) != 16) abort();
        BlitComponentMasked(DIBBits(hBase.Lock()), hBase.Lock(), DIBBits(image.hPicture.Lock()),
                            image.hPicture.Lock(), image.mask, 1, 2, {});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Check({data, size});
    std::vector<uint8_t> deflated(compressBound(uLong(size)));
    uLongf nOut = deflated.size();
    if (compress2(deflated.data(), &nOut, data, uLong(size), 1) != Z_OK) abort();
    Check({deflated.data(), nOut});
    return 0;
}
