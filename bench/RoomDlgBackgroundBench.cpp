// The room dialog's background picture rebuilt at 450 x 300 and 1024 x 768: a colour fill
// against memset, a texture copy and a tiling against memcpy of the same bytes; the ratio
// (routine time / reference time) is printed after the runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

// Fill times a whole dialog through RebuildBackground, while Texture leaves the dialog out and
// calls the copy or tile function on buffers of its own. Memset and Memcpy are the references and
// handle as many bytes as the picture holds. Dialogs and buffers are set up ahead of the timed
// loops. Pictures and textures have 16 bits per pixel, and the rates count the bytes of the
// picture written, even where the source is only a small tile.
struct CSize {
    int32_t nWidth, nHeight;
};
constexpr CSize kSmall{450, 300};
constexpr CSize kLarge{1024, 768};

// A row of 450 pixels takes 900 bytes, already a multiple of 4, so DIB alignment adds nothing: the
// small picture has 270,000 bytes and the large one 1,572,864.
size_t Bytes(CSize size) { return DIBRowBytes(size.nWidth, 16) * size_t(size.nHeight); }

// A dialog whose palette colour is not black, so the fill writes a pattern memset cannot.
void Fill(benchmark::State& state, CSize size) {
    // Declared before the dialog that is constructed with it, so it is also destroyed after it.
    CRoomDlgManager manager;
    CRoomDialog dialog(manager, nullptr);
    dialog.Create(nullptr, size.nWidth, size.nHeight);
    dialog.SetBackgroundColour(200);
    for (auto _ : state) {
        dialog.RebuildBackground();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Bytes(size)));
}

void Memset(benchmark::State& state, CSize size) {
    std::vector<uint8_t> bits(Bytes(size));
    for (auto _ : state) {
        std::memset(bits.data(), 0x5A, bits.size());
        // Nothing reads the buffer, so without this the compiler could drop the memset.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bits.size()));
}

void Memcpy(benchmark::State& state, CSize size) {
    std::vector<uint8_t> src(Bytes(size), 7), dst(Bytes(size));
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), dst.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(dst.size()));
}

// A texture as large as the picture, copied 1:1; a 64 x 64 tile repeated over it.
template <bool bTile>
void Texture(benchmark::State& state, CSize size) {
    std::vector<uint8_t> bits(Bytes(size));
    // Holds a bare pointer into bits, which must therefore keep its size while picture is in use.
    const CRoomDlgPicture picture{bits.data(), int32_t(DIBRowBytes(size.nWidth, 16)), size.nWidth,
                                  size.nHeight};
    // The tile fits the large picture exactly, 16 × 12 times, but leaves 2 columns and 44 rows
    // over in the small one, so the 450 case also covers cut tiles.
    const CSize tex = bTile ? CSize{64, 64} : size;
    std::vector<uint8_t> texBits(Bytes(tex), 3);
    const CRoomDlgSource source{texBits.data(), int32_t(DIBRowBytes(tex.nWidth, 16)),
                                tex.nWidth, tex.nHeight, 16};
    for (auto _ : state) {
        if (bTile)
            TileRoomDlgSource(picture, source);
        else
            CopyRoomDlgSource(picture, source);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bits.size()));
}

// The wrappers exist because BENCHMARK reports a function under its name; copy and tile share
// Memcpy as their reference.
void RoomDlgFill450Routine(benchmark::State& state) { Fill(state, kSmall); }
void RoomDlgFill450Reference(benchmark::State& state) { Memset(state, kSmall); }
void RoomDlgFill1024Routine(benchmark::State& state) { Fill(state, kLarge); }
void RoomDlgFill1024Reference(benchmark::State& state) { Memset(state, kLarge); }
void RoomDlgTexture450Routine(benchmark::State& state) { Texture<false>(state, kSmall); }
void RoomDlgTexture450Reference(benchmark::State& state) { Memcpy(state, kSmall); }
void RoomDlgTexture1024Routine(benchmark::State& state) { Texture<false>(state, kLarge); }
void RoomDlgTexture1024Reference(benchmark::State& state) { Memcpy(state, kLarge); }
void RoomDlgTile450Routine(benchmark::State& state) { Texture<true>(state, kSmall); }
void RoomDlgTile450Reference(benchmark::State& state) { Memcpy(state, kSmall); }
void RoomDlgTile1024Routine(benchmark::State& state) { Texture<true>(state, kLarge); }
void RoomDlgTile1024Reference(benchmark::State& state) { Memcpy(state, kLarge); }

}  // namespace

BENCHMARK(RoomDlgFill450Routine);
BENCHMARK(RoomDlgFill450Reference);
BENCHMARK(RoomDlgFill1024Routine);
BENCHMARK(RoomDlgFill1024Reference);
BENCHMARK(RoomDlgTexture450Routine);
BENCHMARK(RoomDlgTexture450Reference);
BENCHMARK(RoomDlgTexture1024Routine);
BENCHMARK(RoomDlgTexture1024Reference);
BENCHMARK(RoomDlgTile450Routine);
BENCHMARK(RoomDlgTile450Reference);
BENCHMARK(RoomDlgTile1024Routine);
BENCHMARK(RoomDlgTile1024Reference);
