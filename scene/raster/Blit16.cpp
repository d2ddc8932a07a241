/*
 * Copies 16-bit pixel rows into a destination with source value 0 left out, optionally under a
 * depth test, and halves the colours of a rectangle. The two unscaled copies share one routine,
 * which checks its arguments, clips columns and rows separately and hands each visible row to a
 * row loop. That loop comes from a table built once, with the widest vector form the processor
 * supports placed first. The scaled copy clips the same way but samples pixel by pixel in its own
 * loops, except near the source's size, where it goes through the unscaled copy.
 */
#include "scene/raster/Blit16.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 forms need the target attribute and the __builtin_cpu calls, hence the compiler test
// beside the processor one.
#define TESS_BLIT_AVX2 1
#endif

#include "scene/raster/BlitRows.h"

namespace blitrows {

void KeyRowPlain(const uint16_t* s, uint16_t* d, int64_t n) {
    for (int64_t c = 0; c < n; ++c)
        if (s[c] != 0) d[c] = s[c];
}

void KeyDepthRowPlain(const uint16_t* s, uint16_t* d, uint16_t* z, int64_t n, uint16_t nDepth) {
    for (int64_t c = 0; c < n; ++c) {
        // Equal depth loses: with nDepth 5, an entry of 4 is overwritten and an entry of 5 stays.
        // An nDepth of 0 therefore draws nothing.
        if (s[c] == 0 || z[c] >= nDepth) continue;
        d[c] = s[c];
        z[c] = nDepth;
    }
}

// The vector forms blend whole vectors: a kept pixel is stored back unchanged. A row's last
// vector may overlap the one before it; a second pass over a pixel changes nothing, since a
// drawn pixel's entry then equals nDepth and fails the test.
namespace {

#if defined(__SSE2__)
inline __m128i Load8(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
// Where m is all ones a, else b.
inline __m128i Select8(__m128i m, __m128i a, __m128i b) {
    // The andnot inverts its first operand, so b survives exactly where m is clear.
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// Reads and rewrites all eight destination pixels, even when every source pixel is 0, so the
// caller must own the full eight.
inline void Key8(const uint16_t* s, uint16_t* d) {
    const __m128i vs = Load8(s);
    Store8(d, Select8(_mm_cmpeq_epi16(vs, _mm_setzero_si128()), Load8(d), vs));
}
inline void KeyDepth8(const uint16_t* s, uint16_t* d, uint16_t* z, __m128i vDepth) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i vs = Load8(s), vz = Load8(z);
    // Kept: a source of 0, or a stored entry not below the depth (depth - entry saturates to 0).
    const __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(vs, zero),
                                      _mm_cmpeq_epi16(_mm_subs_epu16(vDepth, vz), zero));
    // Both stores use the one mask computed before either buffer changes, so colour and depth
    // agree on which pixels were drawn.
    Store8(d, Select8(keep, Load8(d), vs));
    Store8(z, Select8(keep, vz, vDepth));
}

void KeyRowSse2(const uint16_t* s, uint16_t* d, int64_t n) {
    if (n < 8) return KeyRowPlain(s, d, n);
    int64_t c = 0;
    for (; c + 8 <= n; c += 8) Key8(s + c, d + c);
    // With n = 13 the loop covers pixels 0-7 and this step covers 5-12. Stepping back from the end
    // avoids touching memory past the row, and is possible only because n is at least 8.
    if (c < n) Key8(s + n - 8, d + n - 8);
}

void KeyDepthRowSse2(const uint16_t* s, uint16_t* d, uint16_t* z, int64_t n, uint16_t nDepth) {
    if (n < 8) return KeyDepthRowPlain(s, d, z, n, nDepth);
    // The cast only changes the type: the 16 bits stay as they are, and the saturating subtraction
    // reads them as unsigned.
    const __m128i vDepth = _mm_set1_epi16(int16_t(nDepth));
    int64_t c = 0;
    for (; c + 8 <= n; c += 8) KeyDepth8(s + c, d + c, z + c, vDepth);
    if (c < n) KeyDepth8(s + n - 8, d + n - 8, z + n - 8, vDepth);
}
#endif

#if defined(TESS_BLIT_AVX2)
// Lets single functions use AVX2 while the rest of the file keeps the build's baseline. Such a
// function may run only after the processor check in FormTable.
#define TESS_AVX2 __attribute__((target("avx2")))
TESS_AVX2 inline __m256i Load16(const uint16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TESS_AVX2 inline void Store16(uint16_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
TESS_AVX2 inline void Key16(const uint16_t* s, uint16_t* d) {
    const __m256i vs = Load16(s);
    // The blend takes its second operand where the mask is set, the reverse of Select8's order.
    // The compare fills whole 16-bit lanes, so the bytewise blend cannot split a pixel.
    Store16(d, _mm256_blendv_epi8(vs, Load16(d), _mm256_cmpeq_epi16(vs, _mm256_setzero_si256())));
}
TESS_AVX2 inline void KeyDepth16(const uint16_t* s, uint16_t* d, uint16_t* z, __m256i vDepth) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i vs = Load16(s), vz = Load16(z);
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi16(vs, zero),
                                         _mm256_cmpeq_epi16(_mm256_subs_epu16(vDepth, vz), zero));
    Store16(d, _mm256_blendv_epi8(vs, Load16(d), keep));
    Store16(z, _mm256_blendv_epi8(vDepth, vz, keep));
}

TESS_AVX2 void KeyRowAvx2(const uint16_t* s, uint16_t* d, int64_t n) {
    // Rows of 8 to 15 pixels still get a vector loop this way; shorter ones fall through to the
    // plain form.
    if (n < 16) return KeyRowSse2(s, d, n);
    int64_t c = 0;
    for (; c + 16 <= n; c += 16) Key16(s + c, d + c);
    if (c < n) Key16(s + n - 16, d + n - 16);
}

TESS_AVX2 void KeyDepthRowAvx2(const uint16_t* s, uint16_t* d, uint16_t* z, int64_t n,
                               uint16_t nDepth) {
    if (n < 16) return KeyDepthRowSse2(s, d, z, n, nDepth);
    const __m256i vDepth = _mm256_set1_epi16(int16_t(nDepth));
    int64_t c = 0;
    for (; c + 16 <= n; c += 16) KeyDepth16(s + c, d + c, z + c, vDepth);
    if (c < n) KeyDepth16(s + n - 16, d + n - 16, z + n - 16, vDepth);
}
#undef TESS_AVX2
#endif

// Made at the first blit, so that no static object's blit runs ahead of the table.
struct CFormTable {
    // One slot for each form that can be built; only the first nForms are filled.
    std::array<CForms, 3> aForms;
    int nForms = 0;
};
const CFormTable& FormTable() {
    static const CFormTable table = [] {
        CFormTable t;
#if defined(TESS_BLIT_AVX2)
        // Has to come before the support query, which may otherwise run before the compiler's
        // runtime has filled in the processor data.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            t.aForms[size_t(t.nForms++)] = {"AVX2", KeyRowAvx2, KeyDepthRowAvx2};
#endif
#if defined(__SSE2__)
        t.aForms[size_t(t.nForms++)] = {"SSE2", KeyRowSse2, KeyDepthRowSse2};
#endif
        // Added unconditionally, so the table has at least one entry and callers may use the first
        // without looking at the count.
        t.aForms[size_t(t.nForms++)] = {"plain", KeyRowPlain, KeyDepthRowPlain};
        return t;
    }();
    return table;
}

}  // namespace

// The pointer handed out refers to a static table, so it stays valid and callers must not free it.
int AvailableForms(const CForms** ppForms) {
    const CFormTable& table = FormTable();
    *ppForms = table.aForms.data();
    return table.nForms;
}

}  // namespace blitrows

namespace {

// The part of a run of n cells placed at pos that lies in 0..limit, as the first cell kept
// (counted within the run) and the count kept; 64-bit, so no position or size overflows.
struct CSpan {
    int64_t nSkip = 0;
    int64_t nCount = 0;
};
// For pos -3, n 10 and limit 5, the kept cells lie at 0 to 4: nSkip is 3 and nCount 5. A run
// wholly outside gives a count of 0, which callers test before using nSkip.
CSpan ClipSpan(int64_t pos, int64_t n, int64_t limit) {
    int64_t nFirst = std::max<int64_t>(pos, 0);
    int64_t nEnd = std::min<int64_t>(pos + n, limit);
    if (nEnd <= nFirst) return {};
    return {nFirst - pos, nEnd - nFirst};
}

// Strides are in bytes, so the row step is taken on a byte pointer before returning to pixels.
const uint16_t* Row(const uint16_t* p, int64_t nStride, int64_t nRow) {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(p) + nStride * nRow);
}
uint16_t* Row(uint16_t* p, int64_t nStride, int64_t nRow) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + nStride * nRow);
}

bool Usable(const void* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, const void* pDst,
            int32_t nDstWidth, int32_t nDstHeight) {
    return pSrc && pDst && nSrcWidth > 0 && nSrcHeight > 0 && nDstWidth > 0 && nDstHeight > 0;
}

// The unscaled copy; without a depth buffer the depth rule is left out.
bool BlitKeyAny(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                uint16_t* pDepth, uint16_t nDepth) {
    if (!Usable(pSrc, nSrcWidth, nSrcHeight, pDst, nDstWidth, nDstHeight)) return false;
    CSpan cols = ClipSpan(x, nSrcWidth, nDstWidth);
    CSpan rows = ClipSpan(y, nSrcHeight, nDstHeight);
    if (cols.nCount == 0 || rows.nCount == 0) return true;
    const int64_t nSrcStride = Stride16(nSrcWidth), nDstStride = Stride16(nDstWidth);
    // Equals x and y clamped to 0 from below, since nSkip is the part hanging over the left or
    // first edge.
    const int64_t nDstX = x + cols.nSkip, nDstY = y + rows.nSkip;
    const blitrows::CForms* pForms;
    blitrows::AvailableForms(&pForms);
    for (int64_t r = 0; r < rows.nCount; ++r) {
        const uint16_t* s = Row(pSrc, nSrcStride, rows.nSkip + r) + cols.nSkip;
        uint16_t* d = Row(pDst, nDstStride, nDstY + r) + nDstX;
        if (!pDepth)
            pForms->key(s, d, cols.nCount);
        else
            pForms->keyDepth(s, d, Row(pDepth, nDstStride, nDstY + r) + nDstX, cols.nCount,
                             nDepth);
    }
    return true;
}

}  // namespace

bool BlitKey16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x, int32_t y,
               uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight) {
    return BlitKeyAny(pSrc, nSrcWidth, nSrcHeight, x, y, pDst, nDstWidth, nDstHeight, nullptr, 0);
}

bool BlitKeyDepth16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                    int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                    uint16_t* pDepth, uint16_t nDepth) {
    // BlitKeyAny takes a null depth buffer as a request for no depth test, so it must be refused
    // here.
    if (!pDepth) return false;
    return BlitKeyAny(pSrc, nSrcWidth, nSrcHeight, x, y, pDst, nDstWidth, nDstHeight, pDepth,
                      nDepth);
}

bool BlitScaledKeyDepth16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                          int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                          uint16_t* pDepth, uint16_t nDepth, int32_t nOutWidth,
                          int32_t nOutHeight) {
    if (!pDepth || !Usable(pSrc, nSrcWidth, nSrcHeight, pDst, nDstWidth, nDstHeight) ||
        nOutWidth <= 0 || nOutHeight <= 0)
        return false;
    // Widened before subtracting, so that extreme sizes cannot overflow. The source's own size is
    // what gets drawn: 64 × 64 asked for at 66 × 62 still covers 64 × 64.
    if (std::abs(int64_t(nOutWidth) - nSrcWidth) <= 2 &&
        std::abs(int64_t(nOutHeight) - nSrcHeight) <= 2)
        return BlitKeyDepth16(pSrc, nSrcWidth, nSrcHeight, x, y, pDst, nDstWidth, nDstHeight,
                              pDepth, nDepth);
    CSpan cols = ClipSpan(x, nOutWidth, nDstWidth);
    CSpan rows = ClipSpan(y, nOutHeight, nDstHeight);
    if (cols.nCount == 0 || rows.nCount == 0) return true;
    // 14.18 fixed point, rounded; products stay below 2^50, well inside 64 bits.
    const int64_t nStepU = ((int64_t(nSrcWidth) << 18) + nOutWidth / 2) / nOutWidth;
    const float fStepV = float(nSrcHeight) / float(nOutHeight);
    const int64_t nSrcStride = Stride16(nSrcWidth), nDstStride = Stride16(nDstWidth);
    const int64_t nDstX = x + cols.nSkip, nDstY = y + rows.nSkip;
    // Starting at the skipped rows keeps the visible part in place when the image hangs over the
    // first edge, instead of sliding the source along.
    float fV = float(rows.nSkip) * fStepV;
    for (int64_t r = 0; r < rows.nCount; ++r, fV += fStepV) {
        // The rounded step may carry the last rows and columns of a large output one past
        // the source's end: they repeat its last row or column.
        int64_t nSrcRow = fV < float(nSrcHeight) ? int64_t(fV) : nSrcHeight - 1;
        const uint16_t* s = Row(pSrc, nSrcStride, nSrcRow);
        uint16_t* d = Row(pDst, nDstStride, nDstY + r) + nDstX;
        uint16_t* z = Row(pDepth, nDstStride, nDstY + r) + nDstX;
        // Restarted for each row. A source 4 wide drawn 8 wide has a step of 131072, half a
        // column; output column 5 reaches 655360, and the shift by 18 gives source column 2.
        int64_t nU = cols.nSkip * nStepU;
        for (int64_t c = 0; c < cols.nCount; ++c, nU += nStepU) {
            uint16_t nPixel = s[std::min<int64_t>(nU >> 18, nSrcWidth - 1)];
            if (nPixel == 0 || z[c] >= nDepth) continue;
            d[c] = nPixel;
            z[c] = nDepth;
        }
    }
    return true;
}

// Rows are counted from the bottom of the window: with a height of 100, top 10 and bottom 30
// select memory rows 70 to 89. An empty or inverted rect leaves the loops without a turn.
void DimRect16(const CTarget16& target, const CViewRect& rect, int /*nLevel*/) {
    if (!target.pBits || target.nWidth <= 0 || target.nHeight <= 0) return;
    // Guarantees that a full row of two-byte pixels fits in the stride, so rows do not run into
    // each other.
    assert(target.nStride >= 2 * int64_t(target.nWidth));
    const int64_t nLeft = std::max<int64_t>(rect.nLeft, 0);
    const int64_t nRight = std::min<int64_t>(rect.nRight, target.nWidth);
    const int64_t nFirstRow = std::max<int64_t>(int64_t(target.nHeight) - rect.nBottom, 0);
    const int64_t nEndRow =
        std::min<int64_t>(int64_t(target.nHeight) - rect.nTop, target.nHeight);
    // Each field shifted right by one, the bits that fall into the field below cleared.
    constexpr uint16_t kKeep = 0x7BEF;
    for (int64_t r = nFirstRow; r < nEndRow; ++r) {
        uint16_t* p = reinterpret_cast<uint16_t*>(target.pBits + r * target.nStride);
        // White 0xFFFF becomes 0x7BEF, that is 31, 63, 31 halved to 15, 31, 15. A red of 1 alone,
        // 0x0800, shifts to green's top bit 0x0400, which the mask clears to give 0.
        for (int64_t c = nLeft; c < nRight; ++c) p[c] = uint16_t((p[c] >> 1) & kKeep);
    }
}
