#pragma once

// The pixel loops of the flat fillers, one span at a time. Each has a plain form, which defines
// the pixels and depth entries, and the form the fillers call, which does the same work eight
// pixels a step where the processor allows; tests hold the two to identical memory.
//
// Spans of the depth-tested loops: pc the first pixel, pz its depth entry, d its 16.16 depth
// growing by s per pixel (modulo 2^32; the span set-up keeps every pixel's value within
// 32 bits, so the values never wrap within a span). nColour32 is the 5-6-5 colour doubled.
#include <cstddef>
#include <cstdint>
#include <span>

namespace rasterspan {

// The colour without a depth test; from 7 pixels on, two pixels per 32-bit store after a 4-byte
// boundary.
void FlatRunPlain(uint16_t* pc, int32_t n, uint32_t nColour32);
void FlatRun(uint16_t* pc, int32_t n, uint32_t nColour32);

// A pixel passes when its entry is above the stored one. Over depth that is still clear, from
// 11 pixels on, four pixels a step are written without comparing, so that there a pixel of
// entry 0 is drawn too.
void FlatDepthSpanPlain(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                        uint32_t nColour32);
void FlatDepthSpan(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                   uint32_t nColour32);

// As above through the opacity pattern's row mask: bit 31 for the first pixel, rotated left by
// one per pixel; no four-pixel path.
void FlatDepthSpanPatternPlain(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                               uint32_t nColour32, uint32_t nMask);
void FlatDepthSpanPattern(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                          uint32_t nColour32, uint32_t nMask);

// The spans of several rows, set up first and drawn together, so that the set-up of one row
// does not wait for the pixels of the last: nOffset is the first pixel's byte offset in the
// target and in the depth buffer alike, nMask the pattern's row mask (pattern spans only).
struct CDepthSpan {
    size_t nOffset;
    int32_t n;
    uint32_t d, s;
    uint32_t nMask;
};
void FlatDepthSpans(uint8_t* pBits, uint8_t* pDepth, std::span<const CDepthSpan> spans,
                    uint32_t nColour32);
void FlatDepthSpansPattern(uint8_t* pBits, uint8_t* pDepth, std::span<const CDepthSpan> spans,
                           uint32_t nColour32);

}  // namespace rasterspan
