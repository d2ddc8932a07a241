/*
 * Computes a table of darkened palette colours on first request and shares it between threads.
 * BuildShadeTables only raises a flag; ShadeTableA makes the table under the lock and then
 * publishes its address, so later calls need one atomic load. FreeShadeTables lowers the flag,
 * withdraws the address and releases the memory, so a pointer got earlier must no longer be used
 * by then.
 */
#include "scene/raster/ShadeTables.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/image/ImageConv.h"

const uint32_t OpacityPatterns[kOpacityMasks][32] = {
#include "scene/raster/OpacityPatterns.inc"
};

namespace {

// Brightness of rows 0..30; float32, as the products are truncated and must not move.
constexpr float kRowFactors[kShadeRows - 1] = {
    0.2288073f, 0.3134233f, 0.3843058f, 0.4443121f, 0.4956361f, 0.5399765f, 0.5786595f,
    0.612729f,  0.6430129f, 0.6701734f, 0.6947438f, 0.7171569f, 0.7377667f, 0.7568645f,
    0.7746921f, 0.7914513f, 0.8073118f, 0.822417f,  0.836889f,  0.8508324f, 0.8643369f,
    0.8774799f, 0.8903285f, 0.9029406f, 0.9153664f, 0.9276488f, 0.9398247f, 0.9519249f,
    0.963975f,  0.975995f,  0.988f};

std::mutex g_shadeLock;  // guards the flag and the table
bool g_bShadeTables = false;
std::unique_ptr<uint8_t[]> g_pShadeTableA;
std::atomic<const uint8_t*> g_pShadeReady{nullptr};  // the table once computed

// Drops the fraction: 255 in row 0 gives 255 × 0.2288073 = 58.35, so 58.
uint8_t Darken(uint8_t c, float fFactor) { return uint8_t(float(c) * fFactor); }

std::unique_ptr<uint8_t[]> MakeShadeTableA() {
    auto pTable = std::make_unique<uint8_t[]>(kShadeRows * kShadeRowBytes);
    for (int b = 0; b < kShadeRows - 1; ++b) {
        uint8_t* pRow = pTable.get() + b * kShadeRowBytes;
        for (int i = 0; i < kShadeRowBytes; ++i) {
            const CPaletteTriple& c = ProgramPalette[i];
            pRow[i] = NearestPaletteIndex(Darken(c[2], kRowFactors[b]), Darken(c[1], kRowFactors[b]),
                                          Darken(c[0], kRowFactors[b]));
        }
    }
    uint8_t* pIdentity = pTable.get() + (kShadeRows - 1) * kShadeRowBytes;
    for (int i = 0; i < kShadeRowBytes; ++i) pIdentity[i] = uint8_t(i);
    return pTable;
}

}  // namespace

void BuildShadeTables() {
    std::lock_guard guard(g_shadeLock);
    g_bShadeTables = true;
}

void FreeShadeTables() {
    std::lock_guard guard(g_shadeLock);
    g_bShadeTables = false;
    // Withdrawn before the memory goes, so that a new caller takes the lock and finds the flag
    // down.
    g_pShadeReady.store(nullptr, std::memory_order_release);
    g_pShadeTableA.reset();
}

const uint8_t* ShadeTableA() {
    if (const uint8_t* pTable = g_pShadeReady.load(std::memory_order_acquire)) return pTable;
    std::lock_guard guard(g_shadeLock);
    if (!g_bShadeTables) return nullptr;
    // Runs with the lock held: a second thread asking meanwhile waits and gets the same table.
    if (!g_pShadeTableA) g_pShadeTableA = MakeShadeTableA();
    g_pShadeReady.store(g_pShadeTableA.get(), std::memory_order_release);
    return g_pShadeTableA.get();
}
