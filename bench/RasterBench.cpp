// The software rasteriser's flat frame of the reference room against Mesa's software
// rasteriser drawing the same triangles, and against the memory floor of a frame: one write of
// the image and one clear and one write of the depth buffer. Times are CPU time of the whole
// process per frame, best of several repetitions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "bench/FrameTiming.h"
#include "bench/MesaReference.h"
#include "bench/RefRoom.h"
#include "scene/raster/ShadeTables.h"
#include "scene/raster/SoftRenderer.h"

namespace {

using benchroom::TimeFrames;

constexpr int kRepetitions = 5;
constexpr int kSmallFaces = 20000;

// One Mesa context for the program: llvmpipe compiles its shaders on the first draws.
CMesaReference* TheMesa() {
    static CMesaReference mesa;
    static const bool bOpen = mesa.Open(benchroom::ReferenceRoom());
    return bOpen ? &mesa : nullptr;
}

CMesaReference* Mesa(benchmark::State& state) {
    CMesaReference* pMesa = TheMesa();
    if (!pMesa) {
        state.SkipWithError(MesaReferenceBuilt() ? "Mesa reference: no OSMesa context"
                                                 : "Mesa reference skipped: OSMesa not found when configured");
        return nullptr;
    }
    state.SetLabel(pMesa->Format());
    return pMesa;
}

// The rasteriser bound to an 800 × 600 5-6-5 picture with the room's camera and frustum.
class COurs {
public:
    explicit COurs(const benchroom::CRoom& room)
        : m_room(room), m_hDIB(DIBCreate(room.nWidth, room.nHeight, 16)) {
        const auto& f = room.frustum;
        m_renderer.SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
        m_renderer.SetTarget(m_hDIB.Lock(), DIBBits(m_hDIB.Lock()), 16);
        m_renderer.SetViewMatrix(room.camera.data());
    }
    bool Ready() const { return m_renderer.HasTarget(); }
    // A full redraw: the whole depth buffer cleared, then the faces in their order.
    void DrawFlatFrame(const std::vector<benchroom::CFace>& faces) {
        m_renderer.ClearDepthRect({0, 0, m_room.nWidth, m_room.nHeight});
        for (const benchroom::CFace& f : faces) {
            bool bDepth = f.ePass != benchroom::EPass::Back;
            const uint32_t* pPattern =
                bDepth && f.nOpacity < 100 ? OpacityPatterns[f.nOpacity - 1] : nullptr;
            m_renderer.DrawFlatPolygon(f.nCount, f.corners[0].data(), f.crColor, bDepth, pPattern);
        }
    }
    void ClearColour() {
        std::memset(DIBBits(m_hDIB.Lock()), 0, size_t(m_renderer.m_nStride) * size_t(m_room.nHeight));
    }
    // The pixel as 0x00RRGGBB, memory row y from the bottom.
    uint32_t Pixel(int x, int y) {
        uint16_t v;
        std::memcpy(&v, DIBBits(m_hDIB.Lock()) + size_t(y) * m_renderer.m_nStride + 2 * size_t(x), 2);
        return benchroom::Rgb565ToRgb(v);
    }

private:
    const benchroom::CRoom& m_room;
    DIBHandle m_hDIB;
    CSoftRenderer m_renderer;
};

// Of the pixels that either drew over black, the share in which ours and Mesa show the same
// face: colours within one step of 5-6-5 (Mesa rounds where we truncate), so that a ratio is
// known to compare the same work.
std::string Agreement(COurs& ours, CMesaReference* pMesa, const std::vector<benchroom::CFace>& faces) {
    if (!pMesa) return "";
    const benchroom::CRoom& room = benchroom::ReferenceRoom();
    ours.ClearColour();
    ours.DrawFlatFrame(faces);
    pMesa->Load(faces);
    pMesa->ClearColour();
    pMesa->DrawFlatFrame();
    return benchroom::AgreementLabel(room.nWidth, room.nHeight,
                                     [&](int x, int y) { return ours.Pixel(x, y); },
                                     [&](int x, int y) { return pMesa->Pixel(x, y); });
}

void BM_FlatFrameRoutine(benchmark::State& state) {
    const benchroom::CRoom& room = benchroom::ReferenceRoom();
    COurs ours(room);
    if (!ours.Ready()) return state.SkipWithError("no depth buffer");
    state.SetLabel(Agreement(ours, TheMesa(), room.faces));
    TimeFrames(state, [&] { ours.DrawFlatFrame(room.faces); });
}
BENCHMARK(BM_FlatFrameRoutine)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_SmallFacesRoutine(benchmark::State& state) {
    const benchroom::CRoom& room = benchroom::ReferenceRoom();
    COurs ours(room);
    if (!ours.Ready()) return state.SkipWithError("no depth buffer");
    std::vector<benchroom::CFace> faces = benchroom::SmallFaces(room, kSmallFaces);
    state.SetLabel(Agreement(ours, TheMesa(), faces));
    TimeFrames(state, [&] { ours.DrawFlatFrame(faces); });
    state.SetItemsProcessed(state.iterations() * kSmallFaces);
}
BENCHMARK(BM_SmallFacesRoutine)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_FlatFrameReference(benchmark::State& state) {
    CMesaReference* pMesa = Mesa(state);
    if (!pMesa) return;
    pMesa->Load(benchroom::ReferenceRoom().faces);
    pMesa->DrawFlatFrame();
    TimeFrames(state, [&] { pMesa->DrawFlatFrame(); });
}
BENCHMARK(BM_FlatFrameReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_FlatFrameFloor(benchmark::State& state) {
    const benchroom::CRoom& room = benchroom::ReferenceRoom();
    size_t nPixels = size_t(room.nWidth) * size_t(room.nHeight);
    std::vector<uint16_t> image(nPixels), depth(nPixels);
    uint16_t n = 0;
    TimeFrames(state, [&] {
        ++n;
        std::memset(image.data(), n & 0xFF, nPixels * 2);
        std::memset(depth.data(), 0, nPixels * 2);
        benchmark::ClobberMemory();
        std::fill(depth.begin(), depth.end(), n);
        benchmark::DoNotOptimize(image.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_FlatFrameFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_SmallFacesReference(benchmark::State& state) {
    CMesaReference* pMesa = Mesa(state);
    if (!pMesa) return;
    pMesa->Load(benchroom::SmallFaces(benchroom::ReferenceRoom(), kSmallFaces));
    pMesa->DrawFlatFrame();
    TimeFrames(state, [&] { pMesa->DrawFlatFrame(); });
    state.SetItemsProcessed(state.iterations() * kSmallFaces);
}
BENCHMARK(BM_SmallFacesReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

}  // namespace
