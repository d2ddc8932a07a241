#pragma once

// The fuzzer's bytes read as numbers, little-endian; past the end every read gives 0, so a
// harness never has to check what is left.
#include <cstddef>
#include <cstdint>

struct CFuzzBytes {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    int32_t Int() { return int32_t(Word()); }
};
