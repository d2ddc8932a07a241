/*
 * Converts device-independent bitmaps between depths, mainly to 8-bit indexes of the program
 * palette, and recolours, dithers and filters them. Colours become indexes through the grey table
 * when their channels lie close together, and otherwise through a cube of six levels a channel, a
 * nearest-entry search or a dither. Several whole-picture conversions first build a 24-bit image
 * in one shared work buffer, which has a single lease at a time. Code that holds the lease must
 * not call a routine that acquires it, as that one would get nothing. Pixels are stored blue
 * first, while colour parameters run red, green, blue.
 */
#include "base/image/ImageConv.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/program/ProgramExit.h"

namespace {

#include "base/image/PaletteTables.inc"

template <typename T, size_t N, typename F>
constexpr std::array<T, N> MakeTable(F fn) {
    std::array<T, N> table{};
    for (size_t i = 0; i < N; ++i) table[i] = fn(i);
    return table;
}

// Takes 0x00RRGGBB and stores blue first: 0x336699 becomes {0x99, 0x66, 0x33, 0}, the byte order
// of a colour-table entry.
constexpr CColorEntry EntryOf(uint32_t nRgb) {
    return {uint8_t(nRgb), uint8_t(nRgb >> 8), uint8_t(nRgb >> 16), 0};
}

}  // namespace

// ---- Tables ----

const std::array<CPaletteTriple, 256> ProgramPalette = MakeTable<CPaletteTriple, 256>(
    [](size_t i) {
        CColorEntry e = EntryOf(kProgramPaletteRgb[i]);
        return CPaletteTriple{e[0], e[1], e[2]};
    });
const std::array<CColorEntry, 256> g_PaletteTable =
    MakeTable<CColorEntry, 256>([](size_t i) { return EntryOf(kProgramPaletteRgb[i]); });
// The three level tables round a channel to the nearest of six levels 51 apart and carry the
// cube's weights 1, 6 and 36, so that their sum is a ColorCube index. 25 gives level 0 and 26
// gives level 1; 255 in all three channels gives 5 + 30 + 180 = 215, the last entry.
const std::array<uint8_t, 256> LevelRed =
    MakeTable<uint8_t, 256>([](size_t v) { return uint8_t((v + 25) / 51); });
const std::array<uint8_t, 256> LevelGreen =
    MakeTable<uint8_t, 256>([](size_t v) { return uint8_t((v + 25) / 51 * 6); });
const std::array<uint8_t, 256> LevelBlue =
    MakeTable<uint8_t, 256>([](size_t v) { return uint8_t((v + 25) / 51 * 36); });
// DitherDiv51 and DitherMod51 split a channel into the level below it and the remainder that a
// threshold is compared with: 100 is level 1 with remainder 49.
const std::array<uint8_t, 256> DitherDiv51 =
    MakeTable<uint8_t, 256>([](size_t v) { return uint8_t(v / 51); });
const std::array<uint8_t, 256> DitherMod51 =
    MakeTable<uint8_t, 256>([](size_t v) { return uint8_t(v % 51); });
const std::array<uint8_t, 216> ColorCube =
    MakeTable<uint8_t, 216>([](size_t i) { return kColorCube[i]; });
// Indexed by red + green + blue, 0 to 765. The first run whose nLast reaches the sum wins, so the
// runs have to stand in ascending order; a sum beyond the last run gets 255.
const std::array<uint8_t, 766> GreyTable = MakeTable<uint8_t, 766>([](size_t nSum) {
    for (const CGreyRun& run : kGreyRuns)
        if (nSum <= run.nLast) return run.nIndex;
    return uint8_t(255);
});
const std::array<uint8_t, 256> DitherMatrix16 =
    MakeTable<uint8_t, 256>([](size_t i) { return kDitherMatrix16[i]; });
const std::array<uint8_t, 64> DitherMatrix8 =
    MakeTable<uint8_t, 64>([](size_t i) { return kDitherMatrix8[i]; });
const std::array<CColorEntry, 16> StandardPalette16 =
    MakeTable<CColorEntry, 16>([](size_t i) { return EntryOf(kStandardPalette16Rgb[i]); });

// ---- The work buffer ----

namespace {

// The busy flag is taken by exchange, so that two threads can never hold the buffer at once.
struct CPictureWorkBuffer {
    uint8_t* pData = nullptr;
    size_t nSize = 0;
    std::atomic<bool> bBusy{false};
};
CPictureWorkBuffer PictureWorkBuffer;

}  // namespace

// Hands out the shared buffer, or at once an empty lease when it is already out or memory fails,
// so callers have to test the result. A smaller request reuses a larger block: 100 bytes after
// 1000 allocate nothing. The content is whatever the last user left, and callers that rely on
// zeros clear it themselves.
CWorkBufferLease AcquireWorkBuffer(size_t nBytes) {
    CPictureWorkBuffer& work = PictureWorkBuffer;
    if (work.bBusy.exchange(true, std::memory_order_acquire)) return {};
    if (work.nSize < nBytes || !work.pData) {
        delete[] work.pData;
        // The old block is already gone, as its content need not survive. At least one byte is
        // requested, so that a lease of zero bytes still has a non-null pointer, which is what
        // marks a lease as held.
        work.pData = new (std::nothrow) uint8_t[std::max<size_t>(nBytes, 1)];
        work.nSize = work.pData ? nBytes : 0;
        if (!work.pData) {
            // The flag was taken above and no lease will exist to clear it. Left set, it would
            // make later requests come back empty.
            work.bBusy.store(false, std::memory_order_release);
            return {};
        }
    }
    return CWorkBufferLease(work.pData);
}

CWorkBufferLease::CWorkBufferLease(CWorkBufferLease&& other) noexcept : m_pData(other.m_pData) {
    other.m_pData = nullptr;
}

CWorkBufferLease& CWorkBufferLease::operator=(CWorkBufferLease&& other) noexcept {
    if (this != &other) {
        // The lease held so far goes back first. In an assignment from AcquireWorkBuffer the right
        // side runs before this, so a target that still holds the buffer makes that request come
        // back empty and then loses its own lease too.
        Release();
        m_pData = other.m_pData;
        other.m_pData = nullptr;
    }
    return *this;
}

CWorkBufferLease::~CWorkBufferLease() { Release(); }

bool FreeWorkBuffer() {
    CPictureWorkBuffer& work = PictureWorkBuffer;
    // Takes the busy flag as a lease does, so the block is not deleted under a holder. A later
    // AcquireWorkBuffer finds pData null and allocates afresh.
    if (work.bBusy.exchange(true, std::memory_order_acquire)) return false;
    delete[] work.pData;
    work.pData = nullptr;
    work.nSize = 0;
    work.bBusy.store(false, std::memory_order_release);
    return true;
}

void ImageConvInit() {
    RegisterExitStep(EExitStep::DibBuffer, [] { FreeWorkBuffer(); });
}

void CWorkBufferLease::Release() {
    // A null pointer means moved from or already released. Clearing the flag then would mark the
    // buffer free while another lease may be using it.
    if (!m_pData) return;
    m_pData = nullptr;
    PictureWorkBuffer.bBusy.store(false, std::memory_order_release);
}

// ---- Palette choice ----

namespace {

constexpr int kGreySpread = 51;

int Spread(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}); }

uint8_t CubeIndex(int r, int g, int b) { return ColorCube[LevelRed[r] + LevelGreen[g] + LevelBlue[b]]; }

// A spread of up to 51, one cube step, counts as grey and looks up the channel sum: (100, 120,
// 140) has spread 40 and takes GreyTable[360]. (200, 100, 50) has spread 150 and levels 4, 2 and
// 1, so it takes ColorCube[4 + 12 + 36], entry 52.
uint8_t PaletteChoice(int r, int g, int b) {
    if (Spread(r, g, b) <= kGreySpread) return GreyTable[r + g + b];
    return CubeIndex(r, g, b);
}

// Three comparisons as the bits 1, 2 and 4: (200, 100, 50) gives 7 and three equal channels give
// 0. Patterns 2 and 5 contradict themselves, so no colour has them and their groups stay empty.
constexpr int OrderPattern(int r, int g, int b) { return (g > b) + 2 * (r > b) + 4 * (r > g); }

// The palette's entries grouped by their order pattern, each group in index order: a search for
// the nearest entry meets only the entries it may choose (the shade tables make 8000 searches
// at start-up).
struct CPaletteCandidate {
    int16_t nRed, nGreen, nBlue, nSum;
    uint8_t nIndex;
};
struct CPatternGroups {
    std::array<CPaletteCandidate, 256> entries{};
    // Group n runs from entries[starts[n]] up to, but not including, entries[starts[n + 1]]; the
    // ninth value closes the last group.
    std::array<uint16_t, 9> starts{};
};
constexpr CPatternGroups MakePatternGroups() {
    CPatternGroups groups;
    uint16_t n = 0;
    for (int nPattern = 0; nPattern < 8; ++nPattern) {
        groups.starts[size_t(nPattern)] = n;
        for (size_t i = 0; i < 256; ++i) {
            CColorEntry e = EntryOf(kProgramPaletteRgb[i]);
            int16_t r = e[2], g = e[1], b = e[0];
            if (OrderPattern(r, g, b) != nPattern) continue;
            groups.entries[n++] = {r, g, b, int16_t(r + g + b), uint8_t(i)};
        }
    }
    groups.starts[8] = n;
    return groups;
}
constexpr CPatternGroups kPatternGroups = MakePatternGroups();

uint8_t Clamp255(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// A channel's level for the ordered dither at threshold t.
int DitherLevel(uint8_t v, int t) { return DitherDiv51[v] + (t < DitherMod51[v] ? 1 : 0); }

// A threshold below a channel's remainder raises it one level: 100 has level 1 and remainder 49,
// so t = 48 gives level 2 and t = 49 gives level 1. 255 is level 5 with remainder 0 and is not
// raised, which keeps the index within 215.
uint8_t DitherIndex(uint8_t r, uint8_t g, uint8_t b, int t) {
    return ColorCube[DitherLevel(r, t) + 6 * DitherLevel(g, t) + 36 * DitherLevel(b, t)];
}

// Channels limited to 255; with bPassExcess an excess raises each other channel by one (red
// first, then green, then blue), again limited.
void LimitChannels(int (&c)[3], bool bPassExcess) {
    if (bPassExcess) {
        for (int i = 0; i < 3; ++i) {
            if (c[i] <= 255) continue;
            int nExcess = c[i] - 255;
            c[i] = 255;
            // An excess of exactly 1 is dropped without raising the others. (300, 254, 100)
            // becomes (255, 255, 101): the 45 left over from red adds one to each of the others,
            // not 45.
            if (nExcess <= 1) continue;
            for (int j = 0; j < 3; ++j)
                if (j != i && c[j] < 255) ++c[j];
        }
    }
    for (int& v : c) v = std::clamp(v, 0, 255);
}

uint64_t RowBytes(int nWidth, int nBits) { return DIBRowBytes(nWidth, nBits); }

// Width and height of a picture header, 0 for what no conversion handles.
struct CSize {
    int nWidth;
    int nHeight;
};
// One zero or negative side turns both to 0, so loops bounded by the result do not run and callers
// may test the width alone.
CSize SizeOf(const uint8_t* pHeader) {
    int32_t w = DIBWidth(pHeader), h = DIBHeight(pHeader);
    if (w <= 0 || h <= 0) return {0, 0};
    return {w, h};
}

// A 40-byte header of a 24-bit work image.
struct CWorkHeader {
    uint8_t bytes[kDIBHeaderSize];
    CWorkHeader(int nWidth, int nHeight, int nBits) {
        CDIBInfoHeader header;
        header.biWidth = nWidth;
        header.biHeight = nHeight;
        header.biBitCount = uint16_t(nBits);
        header.Write(bytes);
    }
};

// 100 gives 128, 128 stays 128, and 1 or less gives 1. Callers compare n with kMaxImageSide first,
// which bounds the loop.
int PowerOfTwoAtLeast(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The colour-table entry of a paletted picture; black beyond the table.
struct CColorTable {
    // Points into the caller's header, which has to outlive this object. The table follows the
    // header at the offset its first four bytes give; a core header has entries of 3 bytes, the
    // others of 4.
    const uint8_t* pTable;
    uint32_t nCount;
    uint32_t nEntrySize;
    explicit CColorTable(const uint8_t* pHeader)
        : pTable(pHeader + dib::Get32(pHeader)),
          nCount(DIBNumColors(pHeader)),
          nEntrySize(dib::Get32(pHeader) == kDIBCoreHeaderSize ? 3 : 4) {}
    const uint8_t* Entry(uint32_t i) const {
        static const uint8_t black[4] = {};
        return i < nCount ? pTable + i * nEntrySize : black;
    }
};

// Pixel x of a 1-, 4- or 8-bit row.
uint32_t PaletteIndexAt(const uint8_t* pRow, int nBits, int x) {
    switch (nBits) {
        // The leftmost pixel lies in the highest bits: x = 10 is bit 5 of byte 1 in a 1-bit row,
        // and the upper half of byte 5 in a 4-bit row.
        case 1: return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
        case 4: return (x & 1) ? pRow[x >> 1] & 0x0F : pRow[x >> 1] >> 4;
        default: return pRow[x];
    }
}

// Expands a 1-, 4- or 8-bit picture through its colour table into a 24-bit image of
// nDstWidth columns (the columns beyond the source stay as they are).
void ExpandTo24(const uint8_t* pHeader, const uint8_t* pBits, uint8_t* pDst, int nDstWidth) {
    CSize size = SizeOf(pHeader);
    int nBits = DIBBitCount(pHeader);
    CColorTable table(pHeader);
    uint64_t nSrcRow = RowBytes(size.nWidth, nBits), nDstRow = RowBytes(nDstWidth, 24);
    int nWidth = std::min(size.nWidth, nDstWidth);
    for (int y = 0; y < size.nHeight; ++y) {
        const uint8_t* pRow = pBits + y * nSrcRow;
        uint8_t* pOut = pDst + y * nDstRow;
        for (int x = 0; x < nWidth; ++x) {
            const uint8_t* e = table.Entry(PaletteIndexAt(pRow, nBits, x));
            std::memcpy(pOut + 3 * x, e, 3);
        }
    }
}

// File and line come from the caller, since __FILE__ and __LINE__ used here would point at this
// helper.
void ReportBitCount(const char* pszFunction, int nBits, const char* pszFile, int nLine) {
    std::string strText =
        std::string(pszFunction) + "() called with unsupported Bitcount '" + std::to_string(nBits) + "'";
    AppMessageBox(strText.c_str(), pszFile, nLine);
}

}  // namespace

uint8_t ColorToPaletteIndex(uint8_t r, uint8_t g, uint8_t b) { return PaletteChoice(r, g, b); }

// Searches only entries whose channels stand in the same order as the colour's. The difference of
// the sums is added to the channel distances and so penalises a change of brightness: an entry off
// by +10 and -10 scores 20, one off by +10 and +10 scores 40. A tie keeps the lower index, and an
// empty group gives 0.
uint8_t NearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    if (Spread(r, g, b) <= 16) return GreyTable[r + g + b];
    size_t nPattern = size_t(OrderPattern(r, g, b));
    int nSum = r + g + b;
    int nBest = -1, nBestDistance = 0;
    for (size_t i = kPatternGroups.starts[nPattern]; i < kPatternGroups.starts[nPattern + 1]; ++i) {
        const CPaletteCandidate& c = kPatternGroups.entries[i];
        int nDistance = std::abs(c.nRed - r) + std::abs(c.nGreen - g) + std::abs(c.nBlue - b) +
                        std::abs(c.nSum - nSum);
        if (nBest < 0 || nDistance < nBestDistance) {
            nBest = c.nIndex;
            nBestDistance = nDistance;
        }
    }
    return nBest < 0 ? 0 : uint8_t(nBest);
}

namespace {

// Each channel's lower and upper level for a colour that may need two cube colours: a
// remainder below 18 decides the lower, above 34 the upper, else both stay.
struct CPair {
    uint8_t nUpper;
    uint8_t nLower;
    bool bPure;
};
// For (120, 200, 30) red has base 2 and remainder 18, so levels 2 and 3; green has remainder 47
// and takes 4 for both; blue has remainder 30, so levels 0 and 1. The upper cube index is 3 + 24 +
// 36 = 63, the lower 2 + 24 + 0 = 26. One mixed channel is enough to clear bPure.
CPair PairOf(uint8_t r, uint8_t g, uint8_t b) {
    int upper = 0, lower = 0;
    bool bPure = true;
    const int weights[3] = {1, 6, 36};
    const uint8_t channels[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) {
        int nBase = channels[i] / 51, nRem = channels[i] % 51;
        int nLo = nBase, nHi = nBase;
        if (nRem > 34)
            nLo = nHi = nBase + 1;
        else if (nRem >= 18) {
            nHi = nBase + 1;
            bPure = false;
        }
        upper += nHi * weights[i];
        lower += nLo * weights[i];
    }
    return {ColorCube[upper], ColorCube[lower], bPure};
}

}  // namespace

// A colour that needs two cube colours gives 0. The tests are those of DitherPairPattern, which
// fills a pattern at that point instead.
uint8_t PureColorIndex(uint8_t r, uint8_t g, uint8_t b) {
    if (Spread(r, g, b) <= kGreySpread) return GreyTable[r + g + b];
    CPair pair = PairOf(r, g, b);
    return pair.bPure ? pair.nUpper : 0;
}

// Touches pBuf only when the colour needs two palette entries, and then answers 0; otherwise the
// index returned stands for the whole area and pBuf keeps its content.
uint8_t DitherPairPattern(uint8_t r, uint8_t g, uint8_t b, int nSize, uint8_t* pBuf) {
    if (Spread(r, g, b) <= kGreySpread) return GreyTable[r + g + b];
    CPair pair = PairOf(r, g, b);
    if (pair.bPure) return pair.nUpper;
    FillPairPattern(pair.nUpper, pair.nLower, nSize, pBuf);
    return 0;
}

void FillPairPattern(uint8_t nIndex1, uint8_t nIndex2, int nSize, uint8_t* pBuf) {
    // The division drops the remainder, so sizes 8 to 11 all pass as 2 words: a row then holds 8
    // pixels, and nSize rows are written. An unsupported size leaves pBuf as it was.
    int nWords = nSize / 4;
    if (nSize < 0 || (nWords != 2 && nWords != 4 && nWords != 8 && nWords != 16 && nWords != 32))
        return;
    uint32_t nWord = uint32_t(nIndex2) | uint32_t(nIndex1) << 8 | uint32_t(nIndex2) << 16 |
                     uint32_t(nIndex1) << 24;
    for (int y = 0; y < nSize; ++y) {
        for (int i = 0; i < nWords; ++i) dib::Put32(pBuf + (size_t(y) * nWords + i) * 4, nWord);
        // Turning the word by one byte shifts the next row by one pixel, which makes the
        // alternating pixels a checkerboard.
        nWord = nWord << 8 | nWord >> 24;
    }
}

bool CreateDither(uint8_t r, uint8_t g, uint8_t b, unsigned nSize, uint8_t* pBuf) {
    if (nSize != 8 && nSize != 16 && nSize != 32) {
        std::string strText =
            "CreateDither() called with unsupported size '" + std::to_string(nSize) + "'";
        AppMessageBox(strText.c_str(), __FILE__, __LINE__);
        return false;
    }
    // The pattern has a single colour, so its levels are split once and entry() only adds the
    // three threshold tests, with the same outcome as DitherIndex. pBuf needs nSize * nSize bytes;
    // size 32 repeats the 16 by 16 pattern four times.
    int nBase = DitherDiv51[r] + 6 * DitherDiv51[g] + 36 * DitherDiv51[b];
    auto entry = [&](int t) {
        return ColorCube[nBase + (t < DitherMod51[r]) + 6 * (t < DitherMod51[g]) +
                         36 * (t < DitherMod51[b])];
    };
    if (nSize == 8) {
        for (int k = 0; k < 64; ++k) pBuf[k] = entry(DitherMatrix8[k]);
        return true;
    }
    uint8_t pattern[256];
    for (int k = 0; k < 256; ++k) pattern[k] = entry(DitherMatrix16[k]);
    if (nSize == 16) {
        std::memcpy(pBuf, pattern, 256);
        return true;
    }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) pBuf[y * 32 + x] = pattern[(y % 16) * 16 + x % 16];
    return true;
}

// ---- Error diffusion ----

namespace {

constexpr int kMaxQuantizeWidth = 2048;
constexpr int kErrorTooWide = 202;

struct CQuantizeLight {
    const uint8_t* pMap = nullptr;  // per destination pixel
    int nUniform = -1;              // one light for all, when not negative
};
struct CQuantizeKey {
    bool bOn = false;
    uint8_t r = 0, g = 0, b = 0;
};

// Floyd-Steinberg error diffusion: a pixel takes its light shift and the errors of earlier
// neighbours, gets an entry from PaletteChoice and passes the difference on. It works on the area
// both pictures share and does not check their depths, so callers must supply a 24-bit source and
// an 8-bit destination. An empty area is a success; a width above 2048 is reported and fails
// before a pixel is written.
bool QuantizeCore(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
                  uint8_t* pDstBits, const CQuantizeLight& light, const CQuantizeKey& key) {
    CSize src = SizeOf(pSrcHeader), dst = SizeOf(pDstHeader);
    int nWidth = std::min(src.nWidth, dst.nWidth), nHeight = std::min(src.nHeight, dst.nHeight);
    if (nWidth > kMaxQuantizeWidth) {
        ErrorStr(std::to_string(nWidth).c_str(), kErrorTooWide);
        return false;
    }
    if (nWidth <= 0 || nHeight <= 0) return true;
    uint64_t nSrcRow = RowBytes(src.nWidth, 24), nDstRow = RowBytes(dst.nWidth, 8);
    // Errors per column and channel, one column of margin on each side: what the current row
    // received from the row before, and what it leaves for the next.
    std::vector<int> received(size_t(nWidth + 2) * 3, 0), next(size_t(nWidth + 2) * 3, 0);
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pIn = pSrcBits + y * nSrcRow;
        uint8_t* pOut = pDstBits + y * nDstRow;
        // The light map is read with the destination's row stride, so its rows have to be padded
        // like those of an 8-bit picture of that width.
        const uint8_t* pLightRow = light.pMap ? light.pMap + y * nDstRow : nullptr;
        // After the swap below, next holds the errors that the finished row has consumed. Without
        // clearing, they would be applied a second time.
        std::fill(next.begin(), next.end(), 0);
        int carry[3] = {0, 0, 0};
        for (int x = 0; x < nWidth; ++x) {
            const uint8_t* p = pIn + 3 * x;
            int* below = &next[size_t(x + 1) * 3];
            const int* above = &received[size_t(x + 1) * 3];
            // The test is on the unlit source colour. A key pixel neither uses nor passes on an
            // error, so errors do not travel across keyed areas.
            if (key.bOn && p[2] == key.r && p[1] == key.g && p[0] == key.b) {
                pOut[x] = 0;
                carry[0] = carry[1] = carry[2] = 0;
                continue;
            }
            int nShift = 0;
            // Light 128 is neutral, as 2 * 128 - 256 = 0; 0 shifts the channels by -256 and 255 by
            // +254. A uniform light replaces that of a map.
            if (pLightRow) nShift = 2 * pLightRow[x] - 256;
            if (light.nUniform >= 0) nShift = 2 * light.nUniform - 256;
            int c[3];  // red, green, blue
            for (int i = 0; i < 3; ++i) c[i] = Clamp255(p[2 - i] + nShift + carry[i] + above[i]);
            uint8_t nIndex = PaletteChoice(c[0], c[1], c[2]);
            pOut[x] = nIndex;
            for (int i = 0; i < 3; ++i) {
                // h is half the error, so eighths of h are sixteenths of the error: 7 go to the
                // right, and 3, 5 and 1 to the row below. An error of 40 gives h = 20 and hands on
                // 17, 7, 12 and 2; the fractions are dropped. The margin columns take what falls
                // outside the row.
                int h = (c[i] - ProgramPalette[nIndex][2 - i]) >> 1;
                carry[i] = (7 * h) >> 3;
                below[i - 3] += (3 * h) >> 3;
                below[i] += (5 * h) >> 3;
                below[i + 3] += h >> 3;
            }
        }
        std::swap(received, next);
    }
    return true;
}

}  // namespace

bool Quantize24To8(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
                   uint8_t* pDstBits) {
    return QuantizeCore(pSrcHeader, pSrcBits, pDstHeader, pDstBits, {}, {});
}

bool Quantize24To8Lit(const uint8_t* pSrcHeader, const uint8_t* pSrcBits,
                      const uint8_t* pDstHeader, uint8_t* pDstBits, const uint8_t* pLight) {
    return QuantizeCore(pSrcHeader, pSrcBits, pDstHeader, pDstBits, {pLight, -1}, {});
}

bool Quantize24To8LitKeyed(const uint8_t* pSrcHeader, const uint8_t* pSrcBits,
                           const uint8_t* pDstHeader, uint8_t* pDstBits, const uint8_t* pLight,
                           uint8_t nKeyRed, uint8_t nKeyGreen, uint8_t nKeyBlue) {
    return QuantizeCore(pSrcHeader, pSrcBits, pDstHeader, pDstBits, {pLight, -1},
                        {true, nKeyRed, nKeyGreen, nKeyBlue});
}

bool Quantize24To8ShadeKeyed(const uint8_t* pSrcHeader, const uint8_t* pSrcBits,
                             const uint8_t* pDstHeader, uint8_t* pDstBits, uint8_t nLight,
                             uint8_t nKeyRed, uint8_t nKeyGreen, uint8_t nKeyBlue) {
    return QuantizeCore(pSrcHeader, pSrcBits, pDstHeader, pDstBits, {nullptr, nLight},
                        {true, nKeyRed, nKeyGreen, nKeyBlue});
}

// No error is spread here, so equal colours give equal indexes wherever they stand, unlike in
// Quantize24To8. The sizes must match exactly, as nothing is clipped.
bool DIB24ToPalette8(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
                     uint8_t* pDstBits) {
    CSize src = SizeOf(pSrcHeader), dst = SizeOf(pDstHeader);
    if (DIBBitCount(pSrcHeader) != 24 || DIBBitCount(pDstHeader) != 8 || !src.nWidth ||
        src.nWidth != dst.nWidth || src.nHeight != dst.nHeight)
        return false;
    uint64_t nSrcRow = RowBytes(src.nWidth, 24), nDstRow = RowBytes(dst.nWidth, 8);
    // Neighbouring pixels mostly repeat a colour: the palette search runs once per run.
    uint32_t nLast = 0xFFFFFFFF;
    uint8_t nIndex = 0;
    for (int y = 0; y < src.nHeight; ++y) {
        const uint8_t* s = pSrcBits + y * nSrcRow;
        uint8_t* d = pDstBits + y * nDstRow;
        for (int x = 0; x < src.nWidth; ++x, s += 3) {
            uint32_t nColour = uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
            // nLast starts at 0xFFFFFFFF, which no 24-bit value equals, so the first pixel is sure
            // to be searched.
            if (nColour != nLast) {
                nIndex = NearestPaletteIndex(s[2], s[1], s[0]);
                nLast = nColour;
            }
            d[x] = nIndex;
        }
    }
    return true;
}

void DIB8CopyKeyed(const uint8_t* pHeader, const uint8_t* pSrcBits, uint8_t* pDstBits,
                   uint8_t nKey) {
    CSize size = SizeOf(pHeader);
    size_t nBytes = size_t(RowBytes(size.nWidth, 8)) * size.nHeight;
    // Key 0 is already the value that keyed pixels get, so the bytes are copied as they are;
    // memmove allows the two buffers to overlap.
    if (!nKey) {
        std::memmove(pDstBits, pSrcBits, nBytes);
        return;
    }
    for (size_t i = 0; i < nBytes; ++i) {
        uint8_t v = pSrcBits[i];
        // The key becomes 0, so a source pixel that is already 0 moves to 10 to stay distinct from
        // it: with key 7 the bytes 7, 0, 12 become 0, 10, 12.
        pDstBits[i] = v == nKey ? 0 : v == 0 ? 10 : v;
    }
}

// ---- Ordered dither ----

void Dither24To8(const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int x, int y, uint8_t* pDst,
                 int nDstWidth, int nDstHeight) {
    if (nSrcWidth <= 0 || nSrcHeight <= 0 || nDstWidth <= 0 || nDstHeight <= 0) return;
    // The picture may stick out on all sides. With x = -3, 10 source columns and 5 destination
    // columns, dx runs from 0 to 4 and reads source columns 3 to 7. The end positions are added in
    // 64 bits, so a large x or y cannot overflow.
    int nX0 = std::max(x, 0), nY0 = std::max(y, 0);
    int nX1 = int(std::min<int64_t>(int64_t(x) + nSrcWidth, nDstWidth));
    int nY1 = int(std::min<int64_t>(int64_t(y) + nSrcHeight, nDstHeight));
    uint64_t nSrcRow = RowBytes(nSrcWidth, 24), nDstRow = RowBytes(nDstWidth, 8);
    for (int dy = nY0; dy < nY1; ++dy) {
        int sy = dy - y;
        const uint8_t* pIn = pSrc + sy * nSrcRow;
        uint8_t* pOut = pDst + dy * nDstRow;
        for (int dx = nX0; dx < nX1; ++dx) {
            int sx = dx - x;
            const uint8_t* p = pIn + 3 * sx;
            // The matrix is indexed by source position, so the dither pattern moves with the
            // picture when x and y change.
            pOut[dx] = DitherIndex(p[2], p[1], p[0], DitherMatrix16[(sy % 16) * 16 + sx % 16]);
        }
    }
}

void Dither24To8Scaled(const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int x, int y,
                       int nWidth, int nHeight, uint8_t* pDst, int nDstWidth, int nDstHeight) {
    // A target within 2 pixels of the source in both directions is drawn at the source's size, so
    // the result may be up to 2 pixels larger or smaller than asked.
    if (std::abs(nSrcWidth - nWidth) <= 2 && std::abs(nSrcHeight - nHeight) <= 2) {
        Dither24To8(pSrc, nSrcWidth, nSrcHeight, x, y, pDst, nDstWidth, nDstHeight);
        return;
    }
    if (nWidth <= 0 || nHeight <= 0 || nSrcWidth <= 0 || nSrcHeight <= 0) return;
    std::vector<uint8_t> scaled(size_t(RowBytes(nWidth, 24)) * nHeight);
    DIBScaleCopy24(scaled.data(), {nWidth, nHeight, 0, 0, nWidth, nHeight}, pSrc,
                   {nSrcWidth, nSrcHeight, 0, 0, nSrcWidth, nSrcHeight});
    Dither24To8(scaled.data(), nWidth, nHeight, x, y, pDst, nDstWidth, nDstHeight);
}

// ---- Whole-picture conversions ----

void DIB24To16Rows(const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, uint8_t* pDst,
                   int nDstWidth, int nDstHeight) {
    int nWidth = std::min(nSrcWidth, nDstWidth), nHeight = std::min(nSrcHeight, nDstHeight);
    uint64_t nSrcRow = RowBytes(nSrcWidth, 24), nDstRow = RowBytes(nDstWidth, 16);
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pIn = pSrc + y * nSrcRow;
        uint8_t* pOut = pDst + y * nDstRow;
        for (int x = 0; x < nWidth; ++x)
            dib::Put16(pOut + 2 * x, Pack565(pIn[3 * x + 2], pIn[3 * x + 1], pIn[3 * x]));
    }
}

namespace {

constexpr int kThumbMinHeight = 16;
constexpr int kThumbMaxHeight = 1024;

// Nearest-neighbour samples of the source into a 24-bit work image (rows at its own stride).
void SampleThumbnail(const uint8_t* pHeader, const uint8_t* pBits, int nWidth, uint8_t* pWork,
                     int nWorkWidth, int nWorkHeight) {
    CSize src = SizeOf(pHeader);
    int nBits = DIBBitCount(pHeader);
    uint64_t nSrcRow = RowBytes(src.nWidth, nBits), nWorkRow = RowBytes(nWorkWidth, 24);
    CColorTable table(pHeader);
    uint64_t nStep = (uint64_t(src.nWidth) << 18) / uint64_t(nWidth);  // 14.18 fixed point
    int nColumns = std::min(nWidth, nWorkWidth);
    for (int j = 0; j < nWorkHeight; ++j) {
        // Rows are spread over the whole work height, whereas columns are spread over nWidth only
        // and leave the rest of a wider work image alone. With 400 source rows and 50 work rows, j
        // = 3 reads row 24.
        int sy = int(int64_t(j) * src.nHeight / nWorkHeight);
        const uint8_t* pRow = pBits + sy * nSrcRow;
        uint8_t* pOut = pWork + j * nWorkRow;
        for (int i = 0; i < nColumns; ++i) {
            // The step loses what lies beyond its 18 fraction bits, so 8- and 24-bit pictures can
            // land one column before the exact quotient. 100 columns to 30 give a step of 873813,
            // and column 3 reads (3 * 873813) >> 18 = 9, while the other depths read 3 * 100 / 30
            // = 10.
            int sx = nBits == 8 || nBits == 24 ? int((uint64_t(i) * nStep) >> 18)
                                               : int(int64_t(i) * src.nWidth / nWidth);
            sx = std::min(sx, src.nWidth - 1);
            const uint8_t* p =
                nBits == 24 ? pRow + 3 * sx : table.Entry(PaletteIndexAt(pRow, nBits, sx));
            std::memcpy(pOut + 3 * i, p, 3);
        }
    }
}

bool IsStandardPalette16(const uint8_t* pHeader) {
    // The table is read below in steps of 4 bytes for 16 entries, which rules out the 3-byte
    // entries of a core header and shorter tables. The fourth byte of an entry is not compared.
    if (DIBBitCount(pHeader) != 4 || dib::Get32(pHeader) == kDIBCoreHeaderSize ||
        DIBNumColors(pHeader) < 16)
        return false;
    const uint8_t* pTable = pHeader + dib::Get32(pHeader);
    for (int i = 0; i < 16; ++i)
        if (std::memcmp(pTable + 4 * i, StandardPalette16[i].data(), 3) != 0) return false;
    return true;
}

// The standard colours' entries in ProgramPalette.
constexpr uint8_t kStandardToProgram[16] = {0, 1, 2, 3, 4, 5, 6, 248, 7,
                                            249, 250, 251, 252, 253, 254, 255};

}  // namespace

bool DIBToThumbnail(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, int nWidth,
                    DIBHandle& hOut, uint8_t*& pOutHeader, uint8_t*& pOutBits) {
    hOut = nullptr;
    pOutHeader = pOutBits = nullptr;
    CSize src = SizeOf(pSrcHeader);
    if (src.nWidth <= 0 || src.nHeight <= 0 || nWidth <= 0 || nWidth > kMaxImageSide) return false;
    double fAspect = double(src.nWidth) / double(src.nHeight);
    // 800 by 400 at width 100 gives height 50, in a picture 128 columns wide; at width 20 the
    // computed 10 is raised to 16, so very flat pictures lose their proportions.
    int nHeight = int(std::clamp(std::trunc(nWidth / fAspect), double(kThumbMinHeight),
                                 double(kThumbMaxHeight)));
    int nThumbWidth = PowerOfTwoAtLeast(nWidth);
    DIBHandle hThumb = DIBCreate(nThumbWidth, nHeight, 16);
    if (!hThumb) return false;
    // From here on the caller has a picture and the answer is true, even when the work buffer is
    // taken or the depth is not handled; the pixels then stay as DIBCreate left them.
    hOut = std::move(hThumb);
    pOutHeader = hOut.Lock();
    pOutBits = DIBBits(pOutHeader);
    size_t nWorkBytes = size_t(RowBytes(nThumbWidth, 24)) * nHeight;
    CWorkBufferLease work = AcquireWorkBuffer(nWorkBytes);
    if (!work) return true;
    int nBits = DIBBitCount(pSrcHeader);
    if (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 24) {
        // Gives the buffer back before the report, so that a conversion running meanwhile can take
        // it.
        work = {};
        ReportBitCount("DIBToThumbnail", nBits, __FILE__, __LINE__);
        return true;
    }
    // Zeroed, so that the columns beyond the requested width stay black.
    std::memset(work.Data(), 0, nWorkBytes);
    SampleThumbnail(pSrcHeader, pSrcBits, nWidth, work.Data(), nThumbWidth, nHeight);
    DIB24To16Rows(work.Data(), nThumbWidth, nHeight, pOutBits, nThumbWidth, nHeight);
    return true;
}

bool DIBToPicture(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, DIBHandle& hOut,
                  uint8_t*& pOutHeader, uint8_t*& pOutBits) {
    hOut = nullptr;
    pOutHeader = pOutBits = nullptr;
    CSize src = SizeOf(pSrcHeader);
    if (src.nWidth <= 0 || src.nHeight <= 0 || src.nWidth > kMaxImageSide) return false;
    int nWidth = PowerOfTwoAtLeast(src.nWidth);
    DIBHandle hPicture = DIBCreate(nWidth, src.nHeight, 8);
    if (!hPicture) return false;
    hOut = std::move(hPicture);
    pOutHeader = hOut.Lock();
    pOutBits = DIBBits(pOutHeader);
    int nBits = DIBBitCount(pSrcHeader);
    // The answer can be false with hOut already set, since Quantize24To8 refuses more than 2048
    // columns only after the picture has been made.
    if (nBits == 24) return Quantize24To8(pSrcHeader, pSrcBits, pOutHeader, pOutBits);
    if (nBits != 4 && nBits != 8) {
        ReportBitCount("DIBToPicture", nBits, __FILE__, __LINE__);
        return true;
    }
    // A picture in the standard 16 colours is translated index by index, with no error diffusion
    // and no need of the work buffer.
    if (IsStandardPalette16(pSrcHeader)) {
        uint64_t nSrcRow = RowBytes(src.nWidth, 4), nDstRow = RowBytes(nWidth, 8);
        for (int y = 0; y < src.nHeight; ++y)
            for (int x = 0; x < src.nWidth; ++x)
                pOutBits[y * nDstRow + x] =
                    kStandardToProgram[PaletteIndexAt(pSrcBits + y * nSrcRow, 4, x)];
        return true;
    }
    size_t nWorkBytes = size_t(RowBytes(src.nWidth, 24)) * src.nHeight;
    CWorkBufferLease work = AcquireWorkBuffer(nWorkBytes);
    if (!work) return true;
    ExpandTo24(pSrcHeader, pSrcBits, work.Data(), src.nWidth);
    CWorkHeader workHeader(src.nWidth, src.nHeight, 24);
    return Quantize24To8(workHeader.bytes, work.Data(), pOutHeader, pOutBits);
}

bool DIBToPictureDim(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
                     uint8_t* pDstBits, float fFactor) {
    CSize src = SizeOf(pSrcHeader);
    int nBits = DIBBitCount(pSrcHeader);
    if (nBits != 4 && nBits != 8 && nBits != 24) {
        ReportBitCount("DIBToPictureDim", nBits, __FILE__, __LINE__);
        return false;
    }
    if (src.nWidth <= 0 || src.nHeight <= 0 || src.nWidth > kMaxImageSide) return false;
    int nWidth = PowerOfTwoAtLeast(src.nWidth);
    size_t nWorkBytes = size_t(RowBytes(nWidth, 24)) * src.nHeight;
    CWorkBufferLease work = AcquireWorkBuffer(nWorkBytes);
    if (!work) return false;
    std::memset(work.Data(), 0, nWorkBytes);
    CWorkHeader workHeader(nWidth, src.nHeight, 24);
    // Scale24 with factor 1 changes no channel and serves as a copy from the source's row stride
    // to the wider one of the work image.
    if (nBits == 24)
        Scale24(pSrcHeader, pSrcBits, workHeader.bytes, work.Data(), 1.0f);
    else
        ExpandTo24(pSrcHeader, pSrcBits, work.Data(), nWidth);
    // Works in place, as a pixel is read in full before it is written at the same position. The
    // zeroed columns to the right of the picture stay black under the factor.
    Scale24(workHeader.bytes, work.Data(), workHeader.bytes, work.Data(), fFactor);
    return Quantize24To8(workHeader.bytes, work.Data(), pDstHeader, pDstBits);
}

uint32_t DIBToColor(const uint8_t* pHeader, const uint8_t* pBits, bool bProgramPalette) {
    int nBits = DIBBitCount(pHeader);
    if (nBits != 8 && nBits != 24) {
        DebugLogF("DIBToColor() called with unsupported Bitcount '%u'\n", unsigned(nBits));
        return 0;
    }
    CSize size = SizeOf(pHeader);
    if (size.nWidth <= 0 || size.nHeight <= 0) return 0;
    CColorTable table(pHeader);
    uint64_t nRow = RowBytes(size.nWidth, nBits);
    uint64_t sums[3] = {0, 0, 0};  // blue, green, red
    for (int y = 0; y < size.nHeight; ++y) {
        const uint8_t* pRow = pBits + y * nRow;
        for (int x = 0; x < size.nWidth; ++x) {
            const uint8_t* p = nBits == 24      ? pRow + 3 * x
                               : bProgramPalette ? g_PaletteTable[pRow[x]].data()
                                                 : table.Entry(pRow[x]);
            for (int i = 0; i < 3; ++i) sums[i] += p[i];
        }
    }
    double fScale = 1.0 / (double(size.nWidth) * double(size.nHeight));
    auto average = [&](int i) { return uint32_t(std::lround(double(sums[i]) * fScale)); };
    // The sums run blue, green, red, so red ends in the low byte. One pure red and one pure blue
    // pixel average 127.5 in each of these channels, rounded to 128: 0x00800080.
    return average(2) | average(1) << 8 | average(0) << 16;
}

// ---- Per-pixel transforms ----

void Scale24(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
             uint8_t* pDstBits, float fFactor) {
    CSize src = SizeOf(pSrcHeader), dst = SizeOf(pDstHeader);
    int nWidth = std::min(src.nWidth, dst.nWidth), nHeight = std::min(src.nHeight, dst.nHeight);
    uint64_t nSrcRow = RowBytes(src.nWidth, 24), nDstRow = RowBytes(dst.nWidth, 24);
    bool bPass = fFactor > 1.0f;
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pIn = pSrcBits + y * nSrcRow;
        uint8_t* pOut = pDstBits + y * nDstRow;
        for (int x = 0; x < nWidth; ++x) {
            const uint8_t* p = pIn + 3 * x;
            int c[3];  // red, green, blue
            for (int i = 0; i < 3; ++i) c[i] = int(std::lround(double(fFactor) * p[2 - i]));
            // With factor 1.5, (200, 100, 50) becomes (300, 150, 75), and since a factor above 1
            // passes the excess on, the result is (255, 151, 76).
            LimitChannels(c, bPass);
            Put24(pOut + 3 * x, uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
        }
    }
}

void DIB8AdjustColors(const uint8_t* pHeader, uint8_t* pBits, const CPictureRect& rect,
                      uint8_t nRedWeight, uint8_t nGreenWeight, uint8_t nBlueWeight,
                      float fBrightness) {
    CSize size = SizeOf(pHeader);
    uint8_t recolour[256];
    const int weights[3] = {nRedWeight, nGreenWeight, nBlueWeight};
    // Works out the new index for each palette entry once, so the pixels need a lookup only. Just
    // the entry's brightness counts, and the weights supply the hue: a channel sum of 510 at
    // brightness 1 gives f = 510 / 765, two thirds, and weights (255, 128, 0) make (170, 85, 0).
    // The colours come from ProgramPalette, not from the picture's own table.
    for (int i = 0; i < 256; ++i) {
        int s = ProgramPalette[i][0] + ProgramPalette[i][1] + ProgramPalette[i][2];
        double f = double(s) * double(fBrightness) / 765.0;
        int c[3];
        for (int k = 0; k < 3; ++k) c[k] = int(std::lround(weights[k] * f));
        LimitChannels(c, fBrightness > 1.0f);
        recolour[i] = NearestPaletteIndex(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]));
    }
    int nLeft = std::max(rect.nLeft, 0), nRight = std::min(rect.nRight, size.nWidth);
    int nTop = std::max(rect.nTop, 0), nBottom = std::min(rect.nBottom, size.nHeight);
    uint64_t nRow = RowBytes(size.nWidth, 8);
    for (int y = nTop; y < nBottom; ++y) {
        // The rectangle counts rows from the top while the picture stores its bottom row first, so
        // y = 0 is the last stored row. The right and bottom edges are exclusive.
        uint8_t* pRow = pBits + (size.nHeight - 1 - y) * nRow;
        for (int x = nLeft; x < nRight; ++x) pRow[x] = recolour[pRow[x]];
    }
}

namespace {

// One row for each ColorFilterKind value, in the same order as kFilterDivisors. Where the weights
// add up to the divisor, a flat area keeps its colour (nine times 100 over 9 is 100); where they
// add up to 0, it turns black (2 * 100 - 100 - 100 = 0).
constexpr int kFilterWeights[6][9] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1},    {0, 0, 0, -1, 2, -1, 0, 0, 0},
    {0, -1, 0, 0, 2, 0, 0, -1, 0},  {-1, -1, -1, -1, 9, -1, -1, -1, -1},
    {0, -1, 0, -1, 4, -1, 0, -1, 0}, {0, 0, 0, 0, 1, 0, 0, 0, 0},
};
constexpr int kFilterDivisors[6] = {9, 1, 1, 1, 1, 1};

}  // namespace

ColorFilter::ColorFilter(ColorFilterKind kind) : m_nDivisor(kFilterDivisors[int(kind)]) {
    std::copy(std::begin(kFilterWeights[int(kind)]), std::end(kFilterWeights[int(kind)]),
              m_weights);
}

// A divisor of 0 counts as 1, because Apply8 divides by it.
ColorFilter::ColorFilter(const int (&weights)[9], int nDivisor) : m_nDivisor(nDivisor ? nDivisor : 1) {
    std::copy(std::begin(weights), std::end(weights), m_weights);
}

bool ColorFilter::Apply8(const uint8_t* pHeader, uint8_t* pBits) const {
    if (DIBBitCount(pHeader) != 8) return false;
    CSize size = SizeOf(pHeader);
    if (size.nWidth <= 0 || size.nHeight <= 0) return true;
    uint64_t nRow = RowBytes(size.nWidth, 8), nWorkRow = RowBytes(size.nWidth, 24);
    // The filtered colours go to the work buffer first, because later pixels still need their
    // unfiltered neighbours from pBits; a second pass writes the indexes.
    CWorkBufferLease work = AcquireWorkBuffer(size_t(nWorkRow) * size.nHeight);
    if (!work) return false;
    CColorTable table(pHeader);
    auto colour = [&](int x, int y) { return table.Entry(pBits[y * nRow + x]); };
    for (int y = 0; y < size.nHeight; ++y) {
        uint8_t* pOut = work.Data() + y * nWorkRow;
        for (int x = 0; x < size.nWidth; ++x) {
            // Border pixels lack some of the nine neighbours and keep their colour. A picture less
            // than 3 pixels wide or high is all border.
            bool bBorder = x == 0 || y == 0 || x == size.nWidth - 1 || y == size.nHeight - 1;
            if (bBorder) {
                std::memcpy(pOut + 3 * x, colour(x, y), 3);
                continue;
            }
            for (int i = 0; i < 3; ++i) {
                int nSum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        nSum += m_weights[(dy + 1) * 3 + dx + 1] * colour(x + dx, y + dy)[i];
                // With divisor 1 a sum of -10 gives 246 and a sum of 300 gives 44, so strong edges
                // can flip between dark and light.
                pOut[3 * x + i] = uint8_t(nSum / m_nDivisor);  // modulo 256
            }
        }
    }
    for (int y = 0; y < size.nHeight; ++y) {
        const uint8_t* pIn = work.Data() + y * nWorkRow;
        uint8_t* pOut = pBits + y * nRow;
        for (int x = 0; x < size.nWidth; ++x) {
            uint8_t b = pIn[3 * x], g = pIn[3 * x + 1], r = pIn[3 * x + 2];
            // The colours were read through the picture's own table, but the indexes written
            // belong to the program palette; the header and its table are not changed.
            pOut[x] = Spread(r, g, b) > kGreySpread
                          ? DitherIndex(r, g, b, DitherMatrix16[(y % 16) * 16 + x % 16])
                          : GreyTable[r + g + b];
        }
    }
    return true;
}

void SetWidthKeepAspect(int& nWidth, int& nHeight, int nNewWidth) {
    // The height comes first, as it needs the old width: 640 by 480 set to width 320 gives 320 *
    // 480 / 640 = 240. An old width of 0 leaves the height alone.
    if (nWidth != 0) nHeight = int(int64_t(nNewWidth) * nHeight / nWidth);
    nWidth = nNewWidth;
}

bool BitArrayTest(const uint8_t* pBits, unsigned nSize, unsigned nIndex, unsigned nBit) {
    // Elements of nSize bits lie end to end without padding, lowest bit first: nSize 10, index 3
    // and bit 2 give n = 32, which is bit 0 of byte 4. The length of the array is not known here,
    // so the caller has to keep n inside it.
    uint64_t n = uint64_t(nBit) + uint64_t(nSize) * nIndex;
    return (pBits[n >> 3] >> (n & 7)) & 1;
}

void MakeTransparencyMask24(const uint8_t* pSrc, int nHeight, int nWidth, int nSkip,
                            uint32_t* pWords) {
    // k counts pixels across rows, so a row need not begin at a word: at width 10, row 3 and
    // column 2 give k = 32, bit 0 of word 1. Where words are stored low byte first, this is the
    // layout BitArrayTest reads with nSize = nWidth.
    uint64_t k = 0;
    uint32_t nWord = 0;
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x, pSrc += 3, ++k) {
            // The bytes run blue, green, red, so this is pure cyan. Its bits stay 0 and those of
            // other colours are set; a near match such as (254, 255, 0) counts as another colour.
            bool bCyan = pSrc[0] == 255 && pSrc[1] == 255 && pSrc[2] == 0;
            if (!bCyan) nWord |= 1u << (k % 32);
            if (k % 32 == 31) {
                pWords[k / 32] = nWord;
                nWord = 0;
            }
        }
        // nSkip is the padding after the 3 * nWidth bytes of a row: 2 at width 10 when rows are
        // aligned to 4 bytes.
        pSrc += nSkip;
    }
    // Writes a last word that is not full, with its unused high bits 0; otherwise up to 31 pixels
    // at the end would be lost.
    if (k % 32) pWords[k / 32] = nWord;
}
