// The software rasteriser's textured frame of the reference room (256 × 256 texels on the room's
// faces, 64 × 64 on the furniture; the floor perspective, the rest affine, keyed and patterned
// faces as the room has them) against Mesa's software rasteriser drawing the same textured
// triangles with nearest filtering, and against the memory floor of a frame. Then the textured
// span fillers alone in Mpixel/s, and the key and depth blits against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "bench/FrameTiming.h"
#include "bench/MesaReference.h"
#include "bench/RefRoom.h"
#include "scene/raster/Blit16.h"
#include "scene/raster/BlitRows.h"
#include "scene/raster/ShadeTables.h"
#include "scene/raster/SoftRenderer.h"

namespace {

using benchroom::TimeFrames;

constexpr int kRepetitions = 5;

// The room's two textures: a 256 × 256 one for the walls, floor and ceiling, and a 64 × 64 one
// for the furniture whose texels 0 are the holes of keyed faces.
const std::vector<CMesaReference::CTexture>& Textures() {
    static const std::vector<CMesaReference::CTexture> textures = [] {
        std::vector<CMesaReference::CTexture> v(2);
        for (int i = 0; i < 2; ++i) {
            CMesaReference::CTexture& t = v[size_t(i)];
            t.nWidth = t.nHeight = i == 0 ? 256 : 64;
            for (int y = 0; y < t.nHeight; ++y)
                for (int x = 0; x < t.nWidth; ++x) {
                    // Blocks of one colour, so that the agreement with Mesa counts faces, not
                    // the texel edges where affine and perspective-correct mappings part.
                    int nBlock = i == 0 ? 16 : 8;
                    uint32_t h = uint32_t((x / nBlock) * 73856093 ^ (y / nBlock) * 19349663) *
                                 2654435761u;
                    auto texel = uint16_t((h >> 16) | 0x0821);
                    if (i == 1 && (x / 8 + y / 8) % 4 == 0) texel = 0;
                    t.texels.push_back(texel);
                }
        }
        return v;
    }();
    return textures;
}

CMesaReference* TheMesa() {
    static CMesaReference mesa;
    static const bool bOpen = [] {
        if (!mesa.Open(benchroom::ReferenceRoom())) return false;
        mesa.LoadTextures(Textures());
        mesa.LoadTextured(benchroom::ReferenceRoom().faces);
        return true;
    }();
    return bOpen ? &mesa : nullptr;
}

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
    void DrawTexturedFrame(const std::vector<benchroom::CFace>& faces) {
        const auto& textures = Textures();
        m_renderer.ClearDepthRect({0, 0, m_room.nWidth, m_room.nHeight});
        for (const benchroom::CFace& f : faces) {
            const CMesaReference::CTexture& t = textures[size_t(f.nTexture)];
            m_renderer.m_pTexBits = reinterpret_cast<const uint8_t*>(t.texels.data());
            m_renderer.m_nTexStride = 2 * t.nWidth;
            m_renderer.m_nTexWidth = t.nWidth;
            m_renderer.m_nTexHeight = t.nHeight;
            bool bDepth = f.ePass != benchroom::EPass::Back;
            const uint32_t* pPattern =
                bDepth && f.nOpacity < 100 ? OpacityPatterns[f.nOpacity - 1] : nullptr;
            int32_t nMode = f.bKeyed ? kTexKeyed : kTexOpaque;
            float afUV[8];
            for (int k = 0; k < 4; ++k) afUV[2 * k] = f.uvs[k][0], afUV[2 * k + 1] = f.uvs[k][1];
            if (f.bPerspective)
                m_renderer.DrawPerspectivePolygon(f.nCount, f.corners[0].data(), afUV, nMode,
                                                  bDepth, pPattern);
            else
                m_renderer.DrawTexturedPolygon(f.nCount, f.corners[0].data(), afUV, nMode,
                                               bDepth, pPattern);
        }
    }
    void ClearColour() {
        std::memset(DIBBits(m_hDIB.Lock()), 0, size_t(m_renderer.m_nStride) * size_t(m_room.nHeight));
    }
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

// The share of drawn pixels in which ours and Mesa show the same texel (within one 5-6-5
// step), so that the ratio is known to compare the same work; texel edges fall differently
// where we truncate and Mesa samples at the centre.
std::string Agreement(COurs& ours, CMesaReference* pMesa) {
    if (!pMesa) return "";
    const benchroom::CRoom& room = benchroom::ReferenceRoom();
    ours.ClearColour();
    ours.DrawTexturedFrame(room.faces);
    pMesa->ClearColour();
    pMesa->DrawTexturedFrame();
    return benchroom::AgreementLabel(room.nWidth, room.nHeight,
                                     [&](int x, int y) { return ours.Pixel(x, y); },
                                     [&](int x, int y) { return pMesa->Pixel(x, y); });
}

void BM_TexturedFrameRoutine(benchmark::State& state) {
    const benchroom::CRoom& room = benchroom::ReferenceRoom();
    COurs ours(room);
    if (!ours.Ready()) return state.SkipWithError("no depth buffer");
    state.SetLabel(Agreement(ours, TheMesa()));
    TimeFrames(state, [&] { ours.DrawTexturedFrame(room.faces); });
}
BENCHMARK(BM_TexturedFrameRoutine)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

void BM_TexturedFrameReference(benchmark::State& state) {
    CMesaReference* pMesa = TheMesa();
    if (!pMesa)
        return state.SkipWithError(MesaReferenceBuilt() ? "Mesa reference: no OSMesa context"
                                                        : "Mesa reference skipped: OSMesa not found when configured");
    state.SetLabel(pMesa->Format());
    pMesa->DrawTexturedFrame();
    TimeFrames(state, [&] { pMesa->DrawTexturedFrame(); });
}
BENCHMARK(BM_TexturedFrameReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// One write of the image, one clear and one write of the depth buffer, and one read of a texel
// per pixel from a texture that stays in the cache.
void BM_TexturedFrameFloor(benchmark::State& state) {
    const benchroom::CRoom& room = benchroom::ReferenceRoom();
    size_t nPixels = size_t(room.nWidth) * size_t(room.nHeight);
    std::vector<uint16_t> image(nPixels), depth(nPixels);
    const std::vector<uint16_t>& texels = Textures()[1].texels;
    uint16_t n = 0;
    TimeFrames(state, [&] {
        ++n;
        std::memset(depth.data(), 0, nPixels * 2);
        benchmark::ClobberMemory();
        for (size_t i = 0; i < nPixels; ++i) image[i] = texels[(i + n) & 4095];
        std::fill(depth.begin(), depth.end(), n);
        benchmark::DoNotOptimize(image.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_TexturedFrameFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);

// ---- the fillers alone ----

using Filler = void (CSoftRenderer::*)(int32_t, int32_t, RasterEdge&, RasterEdge&, const uint32_t*);
struct CFillerCase {
    const char* pName;
    Filler fill;
};
constexpr CFillerCase kFillers[] = {
    {"Affine", &CSoftRenderer::FillAffineSpans},
    {"AffineKey", &CSoftRenderer::FillAffineSpansKey},
    {"AffineDepth", &CSoftRenderer::FillAffineSpansDepth},
    {"AffineDepthPattern", &CSoftRenderer::FillAffineSpansDepthPattern},
    {"AffineDepthKey", &CSoftRenderer::FillAffineSpansDepthKey},
    {"AffineDepthKeyPattern", &CSoftRenderer::FillAffineSpansDepthKeyPattern},
    {"Perspective", &CSoftRenderer::FillPerspectiveSpans},
    {"PerspectiveDepth", &CSoftRenderer::FillPerspectiveSpansDepth},
};

// Spans of the given length over 64 rows of an 800 × 600 target, the 64 × 64 texture across
// each span. Depth "cleared": every pixel passes (each run nearer than the last); "filled":
// every stored entry is nearer and every pixel is passed over.
void BM_Filler(benchmark::State& state) {
    const CFillerCase& c = kFillers[state.range(0)];
    const int32_t nLength = int32_t(state.range(1));
    const bool bFilled = state.range(2) != 0;
    const bool bPlain = state.range(3) != 0;
    constexpr int32_t kRows = 64;
    DIBHandle hDIB = DIBCreate(800, 600, 16);
    CSoftRenderer r;
    r.SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
    if (!r.HasTarget()) return state.SkipWithError("no depth buffer");
    const CMesaReference::CTexture& t = Textures()[1];
    r.m_pTexBits = reinterpret_cast<const uint8_t*>(t.texels.data());
    r.m_nTexStride = 2 * t.nWidth;
    r.m_nTexWidth = t.nWidth;
    r.m_nTexHeight = t.nHeight;
    // Through a polygon call once, so that the per-polygon constants are those of this texture
    // (its sides powers of two, as the room's are): a triangle inside the default frustum.
    const auto& f = g_adDefaultFrustum;
    r.SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    r.m_nCull = 0;
    float afCorners[9] = {-1, -1, -100, 1, -1, -100, 0, 1, -100}, afUV[6] = {0, 0, 1, 0, 0, 1};
    r.DrawTexturedPolygon(3, afCorners, afUV, kTexOpaque, 0, nullptr);
    r.m_bPlainSpans = bPlain;
    if (r.m_report.nMinX == kRasterNothingDrawn) return state.SkipWithError("no set-up polygon");
    const size_t nEntries = size_t(r.m_nDepthCapacity);
    std::fill(r.m_pDepth, r.m_pDepth + nEntries, bFilled ? 65535 : 0);
    const uint32_t* pPattern = OpacityPatterns[49];
    uint32_t nPass = 0;
    for (auto _ : state) {
        if (!bFilled && ++nPass == 60000) {
            std::fill(r.m_pDepth, r.m_pDepth + nEntries, 0);
            nPass = 1;
        }
        RasterEdge left{}, right{};
        left.value.a[kSlotX] = -nLength / 2.0;
        right.value.a[kSlotX] = nLength / 2.0;
        left.value.a[kSlotZ] = right.value.a[kSlotZ] = double(bFilled ? 1000 : nPass) * 65536.0;
        right.value.a[kSlotU] = 2.0 * 64 * 2048;  // across the texture, affine
        left.value.a[kSlotQ] = right.value.a[kSlotQ] = 1.0;
        right.value.a[kSlotV] = 60.0 * 128 * 2048;
        if (c.fill == &CSoftRenderer::FillPerspectiveSpans ||
            c.fill == &CSoftRenderer::FillPerspectiveSpansDepth) {
            right.value.a[kSlotU] = 64.0;
            right.value.a[kSlotV] = 60.0;
        }
        (r.*c.fill)(-kRows / 2, kRows, left, right, pPattern);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(nLength) * kRows);
    state.SetLabel(std::string(c.pName) + (bFilled ? " filled" : " cleared") +
                   (bPlain ? ", plain loops" : "") + " (items: pixels)");
}
BENCHMARK(BM_Filler)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {4, 16, 64, 512}, {0, 1}, {0}});
// The plain loops (fourth argument 1) on spans of 64 pixels, beside the cases above.
BENCHMARK(BM_Filler)->ArgsProduct({{0, 2, 3, 5, 6, 7}, {64}, {0}, {1}});

// ---- blits against memcpy of the same bytes ----

struct CBlitSetUp {
    static constexpr int32_t kSide = 128;
    std::vector<uint16_t> sprite = std::vector<uint16_t>(kSide * kSide);
    std::vector<uint16_t> target = std::vector<uint16_t>(800 * 600);
    std::vector<uint16_t> depth = std::vector<uint16_t>(800 * 600);
    CBlitSetUp() {
        for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = i % 10 == 3 ? 0 : uint16_t(i | 1);
    }
};

void BM_BlitKeyRoutine(benchmark::State& state) {
    CBlitSetUp s;
    for (auto _ : state) {
        BlitKey16(s.sprite.data(), s.kSide, s.kSide, 300, 200, s.target.data(), 800, 600);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.kSide * s.kSide * 2);
}
BENCHMARK(BM_BlitKeyRoutine);

void BM_BlitKeyDepthRoutine(benchmark::State& state) {
    CBlitSetUp s;
    uint16_t nDepth = 0;
    for (auto _ : state) {
        if (++nDepth == 0) std::fill(s.depth.begin(), s.depth.end(), 0), nDepth = 1;
        BlitKeyDepth16(s.sprite.data(), s.kSide, s.kSide, 300, 200, s.target.data(), 800, 600,
                       s.depth.data(), nDepth);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.kSide * s.kSide * 2);
}
BENCHMARK(BM_BlitKeyDepthRoutine);

// The row loops of each form this processor runs (the first is the one the blits use), on the
// rows of the blits above: whether the wider vectors pay.
void BM_BlitKeyForm(benchmark::State& state) {
    const blitrows::CForms* pForms;
    if (state.range(0) >= blitrows::AvailableForms(&pForms))
        return state.SkipWithError("form not available here");
    const blitrows::CForms& form = pForms[state.range(0)];
    const bool bDepth = state.range(1) != 0;
    CBlitSetUp s;
    uint16_t nDepth = 0;
    for (auto _ : state) {
        if (++nDepth == 0) std::fill(s.depth.begin(), s.depth.end(), 0), nDepth = 1;
        for (int32_t y = 0; y < s.kSide; ++y) {
            const size_t nAt = size_t(200 + y) * 800 + 300;
            const uint16_t* pSrc = s.sprite.data() + size_t(y) * s.kSide;
            if (bDepth)
                form.keyDepth(pSrc, s.target.data() + nAt, s.depth.data() + nAt, s.kSide, nDepth);
            else
                form.key(pSrc, s.target.data() + nAt, s.kSide);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.kSide * s.kSide * 2);
    state.SetLabel(std::string(form.pName) + (bDepth ? " key and depth" : " key"));
}
BENCHMARK(BM_BlitKeyForm)->ArgsProduct({{0, 1, 2}, {0, 1}});

// The same rows copied with memcpy: the reference of both blits.
void BlitRowsByMemcpy(benchmark::State& state) {
    CBlitSetUp s;
    for (auto _ : state) {
        for (int32_t y = 0; y < s.kSide; ++y)
            std::memcpy(s.target.data() + size_t(200 + y) * 800 + 300,
                        s.sprite.data() + size_t(y) * s.kSide, size_t(s.kSide) * 2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.kSide * s.kSide * 2);
}
void BM_BlitKeyReference(benchmark::State& state) { BlitRowsByMemcpy(state); }
BENCHMARK(BM_BlitKeyReference);
void BM_BlitKeyDepthReference(benchmark::State& state) { BlitRowsByMemcpy(state); }
BENCHMARK(BM_BlitKeyDepthReference);

}  // namespace
