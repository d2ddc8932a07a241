/*
 * Turns 24-bit pixels and light levels into 8-bit palette indices through one shared lookup table.
 * Both exported transforms run the same row loop and differ only in the test that exempts a pixel
 * from lighting. A lit pixel is scaled, cut to 5 bits a channel and looked up, so the palette
 * search runs once per table entry. The table is never rebuilt, so g_PaletteTable must hold its
 * final colours before the first lookup.
 */
#include "base/image/DibTransform.h"

#include <array>
#include <memory>

#include "base/image/ImageConv.h"

namespace {

constexpr int kChannelBits = 5;
constexpr size_t kTableSize = size_t(1) << (3 * kChannelBits);

// The top five bits of each channel form a 15-bit index, red highest: (255, 0, 8) gives 31 << 10 |
// 0 << 5 | 1 = 31745.
size_t Key(uint8_t r, uint8_t g, uint8_t b) {
    return size_t(r >> 3) << 10 | size_t(g >> 3) << 5 | size_t(b >> 3);
}

// A 5-bit channel widened so that 0 stays 0 and 31 becomes 255.
int Widen(size_t v) { return int(v << 3 | v >> 2); }

const std::array<uint8_t, kTableSize>& NearestTable() {
    // Built on first use: the search over 256 entries per colour is too slow per pixel.
    static const std::unique_ptr<std::array<uint8_t, kTableSize>> table = [] {
        auto t = std::make_unique<std::array<uint8_t, kTableSize>>();
        for (size_t key = 0; key < kTableSize; ++key) {
            int r = Widen(key >> 10 & 31), g = Widen(key >> 5 & 31), b = Widen(key & 31);
            int nBest = 0;
            // A negative distance means no entry has been measured yet, so the first one is taken
            // whatever its distance.
            long nBestDist = -1;
            for (int i = 0; i < 256; ++i) {
                const CColorEntry& e = g_PaletteTable[size_t(i)];  // blue, green, red
                long db = e[0] - b, dg = e[1] - g, dr = e[2] - r;
                long d = dr * dr + dg * dg + db * db;
                if (nBestDist < 0 || d < nBestDist) {
                    nBestDist = d;
                    nBest = i;
                }
            }
            (*t)[key] = uint8_t(nBest);
        }
        return t;
    }();
    return *table;
}

// Level 255 keeps a channel as it is and 0 makes it black; 200 at level 128 gives 25600 / 255 =
// 100, the fraction dropped.
uint8_t Scale(uint8_t v, uint8_t level) { return uint8_t(unsigned(v) * level / 255u); }

template <class KeepFn>
void Transform(uint8_t* pDst, size_t nDstStride, const uint8_t* pSrc24, size_t nSrcStride,
               const uint8_t* pLevels, size_t nLevelStride, int nWidth, int nHeight,
               KeepFn&& fnKeep) {
    const std::array<uint8_t, kTableSize>& table = NearestTable();
    for (int y = 0; y < nHeight; ++y) {
        uint8_t* pOut = pDst + size_t(y) * nDstStride;
        const uint8_t* pIn = pSrc24 + size_t(y) * nSrcStride;
        const uint8_t* pLevel = pLevels + size_t(y) * nLevelStride;
        for (int x = 0; x < nWidth; ++x, pIn += 3) {
            uint8_t b = pIn[0], g = pIn[1], r = pIn[2];
            // The test sees all 8 bits of each channel, so a colour that merely shares the key's
            // table entry is still lit.
            if (fnKeep(r, g, b)) {
                pOut[x] = table[Key(r, g, b)];
                continue;
            }
            uint8_t level = pLevel[x];
            pOut[x] = table[Key(Scale(r, level), Scale(g, level), Scale(b, level))];
        }
    }
}

}  // namespace

uint8_t ShadeTableIndex(uint8_t r, uint8_t g, uint8_t b) { return NearestTable()[Key(r, g, b)]; }

void DIB24Transform(uint8_t* pDst, size_t nDstStride, const uint8_t* pSrc24, size_t nSrcStride,
                    const uint8_t* pLevels, size_t nLevelStride, int nWidth, int nHeight) {
    Transform(pDst, nDstStride, pSrc24, nSrcStride, pLevels, nLevelStride, nWidth, nHeight,
              [](uint8_t, uint8_t, uint8_t) { return false; });
}

void DIB24TransformRGB(uint8_t* pDst, size_t nDstStride, const uint8_t* pSrc24,
                       size_t nSrcStride, const uint8_t* pLevels, size_t nLevelStride, int nWidth,
                       int nHeight, uint32_t crTransp) {
    uint8_t kr = uint8_t(crTransp), kg = uint8_t(crTransp >> 8), kb = uint8_t(crTransp >> 16);
    Transform(pDst, nDstStride, pSrc24, nSrcStride, pLevels, nLevelStride, nWidth, nHeight,
              [=](uint8_t r, uint8_t g, uint8_t b) { return r == kr && g == kg && b == kb; });
}
