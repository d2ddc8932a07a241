// The label texts the view paints over its frame and the shooting event of scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "base/image/Dib.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "scene/ViewCalls.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"

namespace {

constexpr int32_t kW = 120;
constexpr int32_t kH = 40;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0xFF0000;  // 0x00BBGGRR
constexpr uint32_t kGreen = 0x00FF00;

// The 16-bit frame image, or the 32-bit one the view presents (bytes blue, green, red, 0).
struct CLabelCanvas {
    int32_t nBits = 16;
    std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kW * nBits / 8 * kH), 0);
    CTexPixels Pixels() { return {bits.data(), kW * nBits / 8, kW, kH, nBits, false}; }
    uint32_t At(int32_t x, int32_t y) const {
        const uint8_t* p = &bits[size_t((y * kW + x) * nBits / 8)];
        return nBits == 32 ? dib::Get32(p) : dib::Get16(p);
    }
    int32_t Count(uint32_t n) const {
        int32_t c = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) c += At(x, y) == n;
        return c;
    }
};

class LabelTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pFont = CreateTexFont(platform::CFontRequest{"DejaVu Sans", 16, 0, 700});
        ASSERT_TRUE(m_pFont);
        m_dc.Select(m_pFont);
    }
    std::shared_ptr<CGdiObject> m_pFont;
    CTexDrawState m_dc;
    CLabelCanvas m_canvas;
};

TEST_F(LabelTextTest, TheShadowLiesOnePixelDownRightOfTheText) {
    // In the 32-bit image white is 0x00FFFFFF and the blue shadow's first byte is its blue.
    for (auto [nBits, nText, nShadow] :
         {std::tuple<int32_t, uint32_t, uint32_t>{16, TexPixelValue(kWhite, 16),
                                                  TexPixelValue(kBlue, 16)},
          {32, 0x00FFFFFF, 0x000000FF}}) {
        SCOPED_TRACE(nBits);
        CLabelCanvas canvas{nBits};
        CTexPixels px = canvas.Pixels();
        EXPECT_EQ(DrawLabelText(m_dc, px, 10, 5, "Hall", kWhite, kBlue, -1, nullptr), 1);
        ASSERT_GT(canvas.Count(nText), 0);
        ASSERT_GT(canvas.Count(nShadow), 0);
        // Every ink pixel of the text has the shadow or more text one pixel down and right,
        // and the shadow lies nowhere the text could not cast it.
        for (int32_t y = 0; y + 1 < kH; ++y)
            for (int32_t x = 0; x + 1 < kW; ++x) {
                if (canvas.At(x, y) == nText) {
                    const uint32_t n = canvas.At(x + 1, y + 1);
                    EXPECT_TRUE(n == nText || n == nShadow) << x << "," << y;
                }
            }
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (canvas.At(x, y) == nShadow) {
                    EXPECT_GE(x, 11);
                    EXPECT_GE(y, 6);
                }
    }
}

TEST_F(LabelTextTest, InARectangleTheTextIsCentredAndTheBackgroundOptional) {
    const uint32_t nText = TexPixelValue(kWhite, 16), nBack = TexPixelValue(kGreen, 16);
    const CViewRect rc{0, 0, kW, kH};
    CTexPixels px = m_canvas.Pixels();
    const CTexTextSize size = TexTextExtent(m_pFont.get(), "Hall");
    // -1: transparent, only glyph pixels change.
    EXPECT_EQ(DrawLabelText(m_dc, px, 0, 0, "Hall", kWhite, kBlue, -1, &rc), size.nHeight);
    EXPECT_EQ(m_canvas.Count(nBack), 0);
    int32_t nLeft = kW, nRight = -1;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (m_canvas.At(x, y) == nText) nLeft = std::min(nLeft, x), nRight = std::max(nRight, x);
    ASSERT_LE(nLeft, nRight);
    // Centred: the ink's margins on both sides differ by little more than the shadow's pixel.
    EXPECT_LE(std::abs(nLeft - (kW - 1 - nRight)), size.nWidth / 4 + 2);
    // A background colour paints the text's cell behind the shadow, and the drawing context
    // keeps its own state.
    CLabelCanvas opaque;
    CTexPixels px2 = opaque.Pixels();
    DrawLabelText(m_dc, px2, 0, 0, "Hall", kWhite, kBlue, kGreen, &rc);
    EXPECT_GT(opaque.Count(nBack), size.nWidth);
    EXPECT_EQ(opaque.At(0, 0), 0);
    // The 32-bit image the view presents gets the same pixels in its own format.
    CLabelCanvas presented{32};
    CTexPixels px4 = presented.Pixels();
    DrawLabelText(m_dc, px4, 0, 0, "Hall", kWhite, kBlue, kGreen, &rc);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t n = presented.At(x, y), nSame = opaque.At(x, y);
            const uint32_t nExpected = nSame == nText   ? 0x00FFFFFF
                                       : nSame == nBack ? 0x0000FF00
                                       : nSame == 0     ? 0
                                                        : 0x000000FF;
            ASSERT_EQ(n, nExpected) << x << "," << y;
        }
    CLabelCanvas after;
    CTexPixels px3 = after.Pixels();
    m_dc.TextOut(px3, 0, 0, "Hall");
    EXPECT_EQ(after.Count(nBack), 0);
}

TEST(ShotAt, CallsTheBoundRoutineWithItsFourValues) {
    ASSERT_TRUE(SymbolsInit());
    basetest::CPortFake<basetest::CScriptPortFake> script;
    const CPoly target = CPoly::Pointer(77, 0);
    const uint32_t nAtom = Symbols.Add("__ShotAt");
    std::vector<CPoly> got;
    script->m_fnCallFunction = [&](uint32_t n, CPoly&, uint32_t nArgs, const CPoly* pArgs) {
        EXPECT_EQ(n, nAtom);
        got.assign(pArgs, pArgs + nArgs);
        return 1;
    };
    // Nothing is bound while no FUNCTION "__ShotAt" is loaded.
    BindShotAtRoutine();
    EXPECT_EQ(FireShotAt(1, 2, 3, target), 0);
    EXPECT_TRUE(got.empty());

    script->m_fnIsSource = [nAtom](uint32_t, uint32_t n, const char*) { return n == nAtom; };
    BindShotAtRoutine();
    EXPECT_EQ(FireShotAt(320, -4, 2, target), 1);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].Tag(), kPolyInt);
    EXPECT_EQ(got[0].IntValue(), 320);
    EXPECT_EQ(got[1].IntValue(), -4);
    EXPECT_EQ(got[2].IntValue(), 2);
    EXPECT_EQ(got[3].Tag(), kPolyPointer);
    EXPECT_EQ(got[3].PtrValue(), 77u);
    // Unbound again when the routine is gone.
    script->m_fnIsSource = nullptr;
    BindShotAtRoutine();
    got.clear();
    EXPECT_EQ(FireShotAt(1, 2, 3, target), 0);
    EXPECT_TRUE(got.empty());
    SymbolsExit();
}

}  // namespace
