// Sprite archives of the agency's sprite items, which arrive in content packages from other
// users. A refused archive leaves the set empty; an accepted one holds only frames within the
// limits, each of whose 16-bit rows can be read whole.
#include <cstdint>
#include <cstdlib>

#include "base/image/Dib.h"
#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "scene/SpriteSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static platformtest::CMemoryFile inFile("sprite_in");
    inFile.Fill(pData, nSize);
    CSpriteSet set;
    platform::File file(inFile.Path(), platform::File::modeRead);
    if (!set.Read(file)) {
        if (!set.Empty()) abort();
        return 0;
    }
    int32_t nDirs = set.DirectionCount() ? set.DirectionCount() : 1;
    if (nDirs > int32_t(kSpriteMaxDirections)) abort();
    unsigned nSum = 0;
    for (int32_t d = 0; d < nDirs; ++d) {
        int32_t nPhases = set.PhaseCount(d) ? set.PhaseCount(d) : 1;
        for (int32_t p = 0; p < nPhases; ++p) {
            CSpriteFrameView view;
            set.GetFrame(view, d, p);
            if (!view.pPixels) continue;
            if (view.nWidth < 1 || view.nWidth > int32_t(kSpriteMaxSide) || view.nHeight < 1 ||
                view.nHeight > int32_t(kSpriteMaxSide))
                abort();
            // The last byte of the top row must be there (the sanitizer checks the read).
            size_t nLast = size_t(DIBRowBytes(view.nWidth, 16)) * size_t(view.nHeight) - 1;
            nSum += view.pPixels[nLast];
        }
    }
    return int(nSum & 0);
}
