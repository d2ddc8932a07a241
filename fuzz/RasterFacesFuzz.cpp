// Faces and lines reach the rasteriser from rooms, things and peers: any corners (NaN, infinite,
// far away, behind the eye), texture coordinates far outside, any texture size, mode and
// pattern, either clip and cull switch. Nothing may be read or written outside the 64 × 48
// target, its depth buffer or the texture.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/image/Dib.h"
#include "scene/raster/SoftRenderer.h"
#include "fuzz/FuzzBytes.h"

namespace {

struct CInput : CFuzzBytes {
    // Mostly a few units around the view, sometimes any float at all.
    float Number(float fScale) {
        uint8_t nKind = Byte();
        if (nKind >= 0xF0) {
            uint32_t v = Word();
            float f;
            std::memcpy(&f, &v, 4);
            return f;
        }
        return (float(nKind) - 120.0f) * fScale;
    }
};

constexpr int32_t kWidth = 64, kHeight = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInput in{{data, size}};
    static DIBHandle hDIB = DIBCreate(kWidth, kHeight, 16);
    // The pixels in a buffer of exactly the target's rows, so a write beyond them is caught.
    std::vector<uint8_t> bits(size_t(DIBRowBytes(kWidth, 16)) * kHeight);
    CSoftRenderer r;
    const auto& f = g_adDefaultFrustum;
    r.SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    r.SetTarget(hDIB.Lock(), bits.data(), 16);
    if (in.Byte() & 1) {
        float afCamera[12];
        for (float& c : afCamera) c = in.Number(0.02f);
        r.SetViewMatrix(afCamera);
    }
    const int32_t nTexWidth = 1 + in.Byte() % 40, nTexHeight = 1 + in.Byte() % 40;
    const int32_t nTexStride = in.Byte() & 1 ? 2 * nTexWidth : (2 * nTexWidth + 3) & ~3;
    std::vector<uint8_t> texture(size_t(nTexStride) * size_t(nTexHeight));
    for (size_t i = 0; i < texture.size(); ++i) texture[i] = uint8_t(i * 37 + (i >> 3));
    uint32_t anPattern[32];
    for (uint32_t& w : anPattern) w = in.Word();

    for (int nOps = 0; in.n > 0 && nOps < 24; ++nOps) {
        uint8_t nOp = in.Byte();
        r.m_nClip = nOp >> 4 & 1;
        r.m_nCull = nOp >> 5 & 1;
        int32_t nCount = 2 + in.Byte() % 4;
        float afCorners[5 * 3], afUV[5 * 2];
        for (int i = 0; i < nCount; ++i) {
            afCorners[3 * i] = in.Number(0.25f);
            afCorners[3 * i + 1] = in.Number(0.25f);
            afCorners[3 * i + 2] = in.Number(1.0f) - 100.0f;
            afUV[2 * i] = in.Number(0.02f);
            afUV[2 * i + 1] = in.Number(0.02f);
        }
        static constexpr int32_t kModes[] = {kTexOpaque, kTexKeyed, kTexKeyedDepthShade,
                                             kTexKeyedSecond, TexModeShadeRow(3), 7};
        int32_t nMode = kModes[in.Byte() % 6];
        int nDepth = in.Byte() & 1;
        const uint32_t* pPattern = in.Byte() & 1 ? anPattern : nullptr;
        r.m_pTexBits = texture.data();
        r.m_nTexStride = nTexStride;
        r.m_nTexWidth = nTexWidth;
        r.m_nTexHeight = nTexHeight;
        uint32_t nColour = in.Word();
        switch (nOp % 7) {
            case 0: r.DrawFlatPolygon(nCount, afCorners, nColour, nDepth, pPattern); break;
            case 1:
                r.DrawTexturedPolygon(nCount, afCorners, afUV, nMode, nDepth, pPattern);
                break;
            case 2:
                r.DrawPerspectivePolygon(nCount, afCorners, afUV, nMode, nDepth, pPattern);
                break;
            case 3: r.DrawPolyline(nCount, afCorners, nColour, nDepth); break;
            case 4: r.DrawClosedPolyline(nCount, afCorners, nColour, nDepth); break;
            case 5:
                r.DrawTexturedPolygon(nCount, afCorners, afUV, nMode, 1, pPattern);
                r.DrawPolygonOutline(nCount, afCorners, nColour);
                break;
            default:
                r.DrawFlatPolygon(nCount, afCorners, nColour, 1, nullptr);
                r.DrawPolygonOutline(nCount, afCorners, nColour);
        }
    }
    r.FreeDepthBuffer();
    return 0;
}
