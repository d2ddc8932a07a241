// Sprites, balloons and dimmed rectangles come with positions and sizes from scripts and
// peers: every blit and dimming must stay inside the source, the 64 × 48 target and its depth.
#include <cstdint>
#include <vector>

#include "scene/raster/Blit16.h"
#include "fuzz/FuzzBytes.h"

namespace {

struct CInput : CFuzzBytes {
    // Mostly near the target, sometimes any 32-bit value.
    int32_t Coordinate() {
        uint8_t nKind = Byte();
        if (nKind & 1) return Int();
        return int32_t(nKind >> 1) - 40;
    }
};

constexpr int32_t kWidth = 64, kHeight = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInput in{{data, size}};
    // Exactly the rows, so a read or write beyond them is caught.
    std::vector<uint16_t> target(size_t(Stride16(kWidth) / 2 * kHeight));
    std::vector<uint16_t> depth(target.size());
    for (int nOps = 0; in.n > 0 && nOps < 32; ++nOps) {
        uint8_t nOp = in.Byte() % 4;
        if (nOp == 3) {
            CViewRect rect{in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()};
            DimRect16({reinterpret_cast<uint8_t*>(target.data()), kWidth, kHeight,
                       int32_t(Stride16(kWidth))},
                      rect, in.Byte());
            continue;
        }
        int32_t w = 1 + in.Byte() % 40, h = 1 + in.Byte() % 40;
        std::vector<uint16_t> src(size_t(Stride16(w) / 2 * h));
        for (uint16_t& px : src) px = in.Byte() & 1 ? 0 : uint16_t(0x8000 | in.Byte());
        int32_t x = in.Coordinate(), y = in.Coordinate();
        uint16_t nDepth = uint16_t(in.Int());
        switch (nOp) {
            case 0: BlitKey16(src.data(), w, h, x, y, target.data(), kWidth, kHeight); break;
            case 1:
                BlitKeyDepth16(src.data(), w, h, x, y, target.data(), kWidth, kHeight,
                               depth.data(), nDepth);
                break;
            default: {
                int32_t ow = in.Coordinate(), oh = in.Coordinate();
                BlitScaledKeyDepth16(src.data(), w, h, x, y, target.data(), kWidth, kHeight,
                                     depth.data(), nDepth, ow, oh);
            }
        }
    }
    return 0;
}
