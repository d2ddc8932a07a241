#pragma once

// The operand of OpModK: INT % k for a constant k other than 0 without a division. The low half
// of the cell holds k, the high half the multiplier m = ceil(2^(31 + l) / |k|) with
// l = ceil(log2 |k|). For 0 <= a < 2^31 the quotient a / |k| is then (a * m) >> (31 + l): the
// rounding error m * |k| - 2^(31 + l) is below |k| <= 2^l, which is what makes the product exact
// for every dividend of 31 bits. The remainder takes the dividend's sign, as the division does;
// INT_MIN is the one dividend left to the general operation.
#include <bit>
#include <cstdint>

inline uint32_t ModConstDivisor(int32_t k) { return k < 0 ? 0u - uint32_t(k) : uint32_t(k); }

constexpr uint64_t PackModConst(int32_t k) {
    uint32_t d = k < 0 ? 0u - uint32_t(k) : uint32_t(k);
    uint32_t l = uint32_t(std::bit_width(d - 1));
    uint64_t m = ((uint64_t(1) << (31 + l)) + d - 1) / d;
    return uint64_t(uint32_t(k)) | m << 32;
}

inline int32_t ModConstOf(uint64_t nPacked) { return int32_t(uint32_t(nPacked)); }

// x % k for x other than INT_MIN and the k packed, k other than 0.
inline int32_t ModByConst(int32_t x, uint64_t nPacked) {
    uint32_t d = ModConstDivisor(ModConstOf(nPacked));
    uint32_t a = x < 0 ? 0u - uint32_t(x) : uint32_t(x);
    auto q = uint32_t((uint64_t(a) * (nPacked >> 32)) >> (31 + std::bit_width(d - 1)));
    uint32_t r = a - q * d;
    return x < 0 ? -int32_t(r) : int32_t(r);
}
