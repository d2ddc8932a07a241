#pragma once

#include <cstdint>
#include <cstring>

// The 4 bytes in front of a string's first character. A value below -16 tells the collector
// that the string is no block of the value heap.
inline constexpr uint32_t kStringHeap = 0x0;              // the thread's value heap
inline constexpr uint32_t kStringAllocated = 0xA0000000;  // the string allocator's C heap
inline constexpr uint32_t kStringStatic = 0xC0000000;     // never freed nor collected
// In-place changes refuse a string with this bit; every static string has it.
inline constexpr uint32_t kStringReadOnly = 0x40000000;

inline uint32_t StringHeader(const char* pChars) {
    uint32_t nHeader;
    std::memcpy(&nHeader, pChars - sizeof nHeader, sizeof nHeader);
    return nHeader;
}

inline void SetStringHeader(char* pChars, uint32_t nHeader) {
    std::memcpy(pChars - sizeof nHeader, &nHeader, sizeof nHeader);
}

inline bool IsReadOnlyString(const char* pChars) {
    return (StringHeader(pChars) & kStringReadOnly) != 0;
}

// The one empty string: header 0xC0000000 and a NUL. Every function that makes an empty string
// returns it. It lies in read-only memory.
const char* EmptyString();
