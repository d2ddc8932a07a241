#pragma once

// The row loops of the key blits. The plain forms define the result; the SSE2 forms (every
// x86-64 processor) and the AVX2 forms (chosen at run time) give the same memory, which the
// tests check. Rows of the depth form write a pixel only where its source is not 0 and the
// stored entry is below nDepth, and then store nDepth. Source and destination do not overlap.
#include <cstdint>

namespace blitrows {

using KeyRow = void (*)(const uint16_t* s, uint16_t* d, int64_t n);
using KeyDepthRow = void (*)(const uint16_t* s, uint16_t* d, uint16_t* z, int64_t n,
                             uint16_t nDepth);

void KeyRowPlain(const uint16_t* s, uint16_t* d, int64_t n);
void KeyDepthRowPlain(const uint16_t* s, uint16_t* d, uint16_t* z, int64_t n, uint16_t nDepth);

// One form's row loops and its name.
struct CForms {
    const char* pName;
    KeyRow key;
    KeyDepthRow keyDepth;
};
// Every form built and runnable here (plain included, last); the first is the one used.
int AvailableForms(const CForms** ppForms);

}  // namespace blitrows
