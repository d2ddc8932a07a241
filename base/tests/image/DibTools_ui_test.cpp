// The tool library's drawing on device contexts, on the display of the test run (Xvfb).
#include "base/image/DibTools_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/wfstream.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/image/DibTools.h"
#include "base/image/Dib_ui.h"
#include "base/errors/LogFile.h"
#include "base/testing/DrawValuesFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/TempFolder.h"

namespace {

// Colours here are 0x00BBGGRR. Magenta and green read the same with red and blue exchanged, so
// tests that must notice such an exchange use other colours as well.
constexpr uint32_t kKey = 0xFF00FF;  // magenta
constexpr uint32_t kGreen = 0x00FF00;

// Packs a pixel into the same 0x00BBGGRR form as the constants, so that drawn results can be
// compared with them directly.
uint32_t At(const wxImage& image, int x, int y) {
    return uint32_t(image.GetRed(x, y)) | uint32_t(image.GetGreen(x, y)) << 8 |
           uint32_t(image.GetBlue(x, y)) << 16;
}

// A 24-bit DIB whose picture pixel (x, y) (y downwards) is fnColour(x, y) (0x00BBGGRR).
DIBHandle Picture(int nWidth, int nHeight, const std::function<uint32_t(int, int)>& fnColour) {
    DIBHandle h = DIBCreate(nWidth, nHeight, 24);
    uint8_t* pBits = DIBBits(h.Lock());
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            uint32_t cr = fnColour(x, y);
            // The low byte of the colour is red and Put24 takes red first, though the DIB stores
            // blue first. The row is counted from the bottom, as DIB rows are.
            Put24(pBits + DIBRowBytes(nWidth, 24) * (nHeight - 1 - y) + 3 * x, uint8_t(cr),
                  uint8_t(cr >> 8), uint8_t(cr >> 16));
        }
    return h;
}

// Draws into a 24-bit bitmap of the size cleared to the colour.
wxImage DrawInto(int nWidth, int nHeight, uint32_t crBackground,
                 const std::function<void(wxDC&)>& fnDraw) {
    wxBitmap bmp(nWidth, nHeight, 24);
    {
        // The inner block ends the life of the memory DC, which releases the bitmap, before the
        // bitmap is converted; while selected into a DC its pixels should not be read.
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(wxColour(uint8_t(crBackground), uint8_t(crBackground >> 8),
                                          uint8_t(crBackground >> 16))));
        dc.Clear();
        fnDraw(dc);
    }
    return bmp.ConvertToImage();
}

TEST(RegionFromDIB, CoversExactlyThePixelsOutsideTheKey) {
    wxRect rc;
    // With nothing but key pixels the region is empty, yet rc still reports the full size of the
    // picture.
    wxRegion empty = RegionFromDIB(Picture(8, 6, [](int, int) { return kKey; }), kKey, 0, rc);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(rc, wxRect(0, 0, 8, 6));

    // One 3 × 2 block at (2, 1).
    wxRect block(2, 1, 3, 2);
    wxRegion region =
        RegionFromDIB(Picture(8, 6, [&](int x, int y) { return block.Contains(x, y) ? kGreen : kKey; }),
                      kKey, 0, rc);
    // The box alone would also fit a region with holes, so each pixel is tested below and the 3 ×
    // 2 = 6 hits are counted.
    EXPECT_EQ(region.GetBox(), block);
    int nInside = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            bool bIn = region.Contains(x, y) == wxInRegion;
            EXPECT_EQ(bIn, block.Contains(x, y)) << x << "," << y;
            nInside += bIn;
        }
    EXPECT_EQ(nInside, 6);

    // A checkerboard of 100 × 50 has 2,500 one-pixel runs: more than one batch.
    auto checker = [](int x, int y) { return (x + y) % 2 ? kGreen : kKey; };
    // ASSERT instead of EXPECT in the loop: a lost batch would otherwise report up to 2,500 pixels
    // one by one.
    region = RegionFromDIB(Picture(100, 50, checker), kKey, 0, rc);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(region.Contains(x, y) == wxInRegion, checker(x, y) == kGreen) << x << "," << y;

    EXPECT_TRUE(RegionFromDIB(DIBHandle(), kKey, 0, rc).IsEmpty());
}

// Both ways of a transparent copy leave the target under the key and copy the rest.
TEST(PaintDIBTransparent, KeepsTheTargetUnderTheKeyByEitherPath) {
    // 4 × 3, key pixels where x == y; others are a colour of their place.
    auto colour = [](int x, int y) { return x == y ? kKey : uint32_t(0x102030 + 0x20 * x + 0x2000 * y); };
    // The steps never carry into the next channel: (3, 2) is 0x106090. Each pixel off the diagonal
    // therefore has its own colour, and a shifted copy cannot pass.
    DIBHandle h = Picture(4, 3, colour);
    for (bool bHostBlit : {true, false}) {
        SCOPED_TRACE(bHostBlit ? "masked blit" : "mask method");
        CDrawValues values;
        // This flag chooses between the two ways of drawing; the expected pixels are the same for
        // both.
        values.m_bTransparentBlit = bHostBlit;
        basetest::CDrawValuesFake fake(values);
        // The part (1, 0, 3, 3) at (2, 1) of a green target.
        wxImage image = DrawInto(6, 5, kGreen, [&](wxDC& dc) {
            PaintDIBTransparent(dc, 2, 1, 3, 3, h, 1, 0, kKey);
        });
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                // Goes back from the target to the picture: the part starts at picture (1, 0) and
                // is drawn at (2, 1), so target (2, 1) shows (1, 0), and target (2, 2) falls on
                // the key at (1, 1).
                int u = x - 2 + 1, v = y - 1;
                bool bPart = x >= 2 && x < 5 && y >= 1 && y < 4;
                uint32_t nExpect = bPart && colour(u, v) != kKey ? colour(u, v) : kGreen;
                EXPECT_EQ(At(image, x, y), nExpect) << x << "," << y;
            }
        // A part reaching past the picture's right edge leaves the target there as it was.
        image = DrawInto(4, 3, kGreen, [&](wxDC& dc) {
            PaintDIBTransparent(dc, 0, 0, 4, 3, h, 2, 0, kKey);
        });
        // Starting at picture column 2, just two of the four columns asked for exist. Target
        // columns 0 and 1 get them, and columns 2 and 3 must stay green.
        EXPECT_EQ(At(image, 0, 0), colour(2, 0));
        EXPECT_EQ(At(image, 0, 2), kGreen);  // the key at (2, 2)
        for (int y = 0; y < 3; ++y) {
            EXPECT_EQ(At(image, 2, y), kGreen) << y;
            EXPECT_EQ(At(image, 3, y), kGreen) << y;
        }
    }

    // Without the flag the key is painted as it is.
    wxImage image = DrawInto(4, 3, kGreen, [&](wxDC& dc) {
        PaintDIBMaybeTransp(dc, 0, 0, 4, 3, h, 0, 0, kKey, false);
    });
    EXPECT_EQ(At(image, 1, 1), kKey);
    image = DrawInto(4, 3, kGreen, [&](wxDC& dc) {
        PaintDIBMaybeTransp(dc, 0, 0, 4, 3, h, 0, 0, kKey, true);
    });
    // Only the last argument differs between the two calls: false paints the key as a colour, true
    // leaves the target's green there.
    EXPECT_EQ(At(image, 1, 1), kGreen);
    EXPECT_EQ(At(image, 1, 0), colour(1, 0));
}

// A 16-bit picture holds the key (255, 0, 255) as (248, 0, 248); it must still leave the target.
TEST(PaintDIBTransparent, FindsTheKeyInA16BitPicture) {
    DIBHandle h = DIBCreate(3, 1, 16);
    uint8_t* pBits = DIBBits(h.Lock());
    // Key, blue, key: the outer two must leave the target, the middle one must be painted.
    dib::Put16(pBits, Pack565(255, 0, 255));
    dib::Put16(pBits + 2, Pack565(0, 0, 255));
    dib::Put16(pBits + 4, Pack565(255, 0, 255));
    for (bool bHostBlit : {true, false}) {
        SCOPED_TRACE(bHostBlit ? "masked blit" : "mask method");
        CDrawValues values;
        values.m_bTransparentBlit = bHostBlit;
        basetest::CDrawValuesFake fake(values);
        // One column more than the picture: what lies outside it stays too.
        wxImage image = DrawInto(4, 1, kGreen, [&](wxDC& dc) {
            PaintDIBTransparent(dc, 0, 0, 4, 1, h, 0, 0, kKey);
        });
        EXPECT_EQ(At(image, 0, 0), kGreen);
        // Blue 255 is kept in five bits as 31 and widens to 31 << 3 = 0xF8, so the painted colour
        // is 0xF80000 and not 0xFF0000.
        EXPECT_EQ(At(image, 1, 0), 0xF80000u);
        EXPECT_EQ(At(image, 2, 0), kGreen);
        EXPECT_EQ(At(image, 3, 0), kGreen);
    }
    // Gives a colour as the DIB's depth would hold it, which is what a key must be compared with:
    // at 16 bits 0xFF becomes 0xF8 in red and blue. At 24 bits the colour comes back unchanged.
    EXPECT_EQ(DIBStoredColour(h, kKey), 0xF800F8u);
    EXPECT_EQ(DIBStoredColour(h, 0x07FF03), 0x00FC00u);   // green keeps six bits
    EXPECT_EQ(DIBStoredColour(Picture(1, 1, [](int, int) { return 0u; }), kKey), kKey);
}

TEST(DrawBitmapMasked, CopiesTheRectangleWithoutTheKey) {
    // Columns 1 and 3 are the key. The rectangle drawn starts at column 1, so the target sees key,
    // grey, key.
    wxBitmap bmp(DIBToDDB(Picture(4, 2, [](int x, int) { return x % 2 ? kKey : 0x404040u; }), nullptr));
    wxImage image = DrawInto(3, 2, kGreen, [&](wxDC& dc) {
        DrawBitmapMasked(dc, bmp, wxRect(1, 0, 3, 2), 0, 0, kKey);
    });
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(At(image, 0, y), kGreen);  // source column 1 is the key
        EXPECT_EQ(At(image, 1, y), 0x404040u);
        EXPECT_EQ(At(image, 2, y), kGreen);
    }
    // Drawing must not alter the bitmap it was given: the key pixel at (1, 0) still has its full
    // red.
    EXPECT_TRUE(bmp.ConvertToImage().GetRed(1, 0) == 0xFF);  // the source keeps its pixels
}

TEST(MirrorDIB, SwapsTheColumns) {
    // Red tells the columns apart and blue the rows, so a picture turned upside down would fail as
    // well. With an odd width the middle column 2 has to stay in place.
    DIBHandle h = Picture(5, 2, [](int x, int y) { return uint32_t(0x10 * x + 0x100000 * y); });
    DIBHandle hMirror = MirrorDIB(h);
    ASSERT_TRUE(hMirror);
    wxImage in = DIBImage(h), out = DIBImage(hMirror);
    ASSERT_EQ(out.GetWidth(), 5);
    ASSERT_EQ(out.GetHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(At(out, x, y), At(in, 4 - x, y)) << x << "," << y;
    EXPECT_FALSE(MirrorDIB(DIBHandle()));
}

TEST(TileDIB, RepeatsFromTheCornerAndOverhangs) {
    // Nine greys from 0x101010 to 0x909090, one for each pixel of the tile, so that any wrong
    // offset shows.
    DIBHandle h = Picture(3, 3, [](int x, int y) { return uint32_t(0x101010 * (1 + x + 3 * y)); });
    wxImage tile = DIBImage(h);
    for (bool bSecond : {false, true}) {
        SCOPED_TRACE(bSecond);
        // A 7 × 7 rectangle at (1, 1): tiles at 1, 4 and 7, the last reaching column 9.
        wxImage image = DrawInto(11, 11, 0, [&](wxDC& dc) {
            // Both forms of the call must paint the same pixels here; the two extra arguments
            // leave no mark on the result.
            if (bSecond)
                TileDIB(dc, wxRect(1, 1, 7, 7), h, 3, 3, 99, 99);
            else
                TileDIB(dc, wxRect(1, 1, 7, 7), h, 3, 3);
        });
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 11; ++x) {
                // Three tiles of 3 from column 1 reach column 9, though the rectangle ends at 7.
                // Tiles are drawn whole and not clipped, so a caller that needs a hard edge has to
                // clip the DC itself.
                bool bPainted = x >= 1 && x < 10 && y >= 1 && y < 10;
                EXPECT_EQ(At(image, x, y), bPainted ? At(tile, (x - 1) % 3, (y - 1) % 3) : 0u)
                    << x << "," << y;
            }
    }
}

TEST(Frames, ThreeDFrameAndSplitterBarUseTheStyleValues) {
    CDrawValues values;
    values.m_crLight = 0x0000FF;
    values.m_crShadow = 0xFF0000;
    values.m_crBarFrame = 0x00FF00;
    // The bar picture's thirds are red, white and blue columns.
    values.m_pBarPicture = std::make_shared<const DIBHandle>(
        Picture(6, 2, [](int x, int) { return x < 2 ? 0x0000FFu : x < 4 ? 0xFFFFFFu : 0xFF0000u; }));
    // These match the 6 × 2 picture made above, so each third is two columns wide.
    values.m_nBarWidth = 6;
    values.m_nBarHeight = 2;
    basetest::CDrawValuesFake fake(values);
    for (bool bRaised : {true, false}) {
        SCOPED_TRACE(bRaised);
        wxImage image = DrawInto(6, 5, 0, [&](wxDC& dc) { Draw3DFrame(dc, wxRect(1, 1, 4, 3), bRaised); });
        // A raised frame has the light colour at the top and left and the shadow at the bottom and
        // right; a sunken one exchanges them. The two corners where the sides meet belong to the
        // bottom and right colour.
        uint32_t crTopLeft = bRaised ? 0x0000FFu : 0xFF0000u, crBottomRight = bRaised ? 0xFF0000u : 0x0000FFu;
        EXPECT_EQ(At(image, 1, 1), crTopLeft);
        EXPECT_EQ(At(image, 3, 1), crTopLeft);
        EXPECT_EQ(At(image, 1, 2), crTopLeft);
        EXPECT_EQ(At(image, 4, 1), crBottomRight);  // top-right corner
        EXPECT_EQ(At(image, 1, 3), crBottomRight);  // bottom-left corner
        EXPECT_EQ(At(image, 4, 3), crBottomRight);
        // Just the outline is drawn: the inside and the pixels around the rectangle keep the
        // background.
        EXPECT_EQ(At(image, 2, 2), 0u);
        EXPECT_EQ(At(image, 5, 4), 0u);
        EXPECT_EQ(At(image, 0, 0), 0u);
    }

    // Kind 3 draws a frame two pixels thick in the bar's frame colour: (1, 1) is still green,
    // while (2, 2) is left as it was.
    wxImage image = DrawInto(7, 7, 0, [&](wxDC& dc) { DrawSplitterBar(dc, 3, wxRect(0, 0, 7, 7)); });
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(At(image, i, 0), 0x00FF00u) << i;
        EXPECT_EQ(At(image, 6, i), 0x00FF00u) << i;
    }
    EXPECT_EQ(At(image, 1, 1), 0x00FF00u);
    EXPECT_EQ(At(image, 5, 5), 0x00FF00u);
    EXPECT_EQ(At(image, 2, 2), 0u);

    // Kind 1: the white middle third tiled from x 0 along the rectangle's top, overhanging.
    image = DrawInto(5, 4, 0, [&](wxDC& dc) { DrawSplitterBar(dc, 1, wxRect(3, 1, 5, 3)); });
    // The rectangle starts at x 3 and is 3 high, but the tiles begin at x 0 and cover just the
    // picture's two rows, 1 and 2. Row 3 stays black.
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(At(image, x, 1), 0xFFFFFFu) << x;
        EXPECT_EQ(At(image, x, 2), 0xFFFFFFu) << x;
        EXPECT_EQ(At(image, x, 0), 0u) << x;
        EXPECT_EQ(At(image, x, 3), 0u) << x;
    }
    image = DrawInto(5, 4, 0, [&](wxDC& dc) { DrawSplitterBar(dc, 2, wxRect(0, 0, 5, 4)); });
    EXPECT_EQ(At(image, 0, 0), 0u);
}

TEST(FillGradientLines, OneLinePerRowInTheGradientsColours) {
    wxImage image = DrawInto(5, 4, 0x123456, [&](wxDC& dc) { FillGradientLines(dc, 5, 4, 0x000000, 0x0000FF); });
    // The step is a quarter of 255: 63.75, 127.5 and 191.25 are rounded, and 255 itself is not
    // reached. The background colour has to vanish from every pixel.
    const uint32_t reds[4] = {0, 64, 128, 191};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(At(image, x, y), reds[y]) << x << "," << y;
}

TEST(DIBTo16Resource, ReadsAPictureOfThePack) {
    testsupport::CTempFolder base("dibres");
    // The base folder is set before the pack is loaded further down, because the pack's files are
    // written beneath it.
    platform::SetBaseFolder(base.Path());
    base.Write("res/en/strings.txt", "1017\tENGLISH\n");
    wxImage png(2, 1);
    png.SetRGB(0, 0, 0x00, 0x80, 0xFF);
    png.SetRGB(1, 0, 0xFF, 0xFF, 0xFF);
    std::filesystem::create_directories(base.Path() / "res/en/bin/BITMAP");
    {
        // The stream lives in its own block so that the file is closed before it is read. Its name
        // has no extension, so SaveFile must be told the type.
        wxFileOutputStream out((base.Path() / "res/en/bin/BITMAP/310").string());
        // Handlers belong to the whole process, so the PNG one is added just when no earlier code
        // has done it; wxImage takes ownership of it.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        ASSERT_TRUE(png.SaveFile(out, wxBITMAP_TYPE_PNG));
    }
    base.Write("res/en/bin/BITMAP/311", "not a picture");
    ASSERT_TRUE(platform::LoadResourcePack("en"));

    DIBHandle h = DIBTo16Resource("310");
    ASSERT_TRUE(h);
    const uint8_t* p = h.Lock();
    EXPECT_EQ(DIBBitCount(p), 16);
    EXPECT_EQ(DIBWidth(p), 2);
    // Red 0, green 0x80 and blue 0xFF pack to 0x041F. With a single row the first stored pixel is
    // also the picture's first.
    EXPECT_EQ(dib::Get16(DIBBits(p)), 0x041F);
    EXPECT_EQ(dib::Get16(DIBBits(p) + 2), 0xFFFF);
    // A name without a file and a file that is no picture both give a null handle.
    EXPECT_FALSE(DIBTo16Resource("312"));
    wxLogNull quiet;  // the PNG reader's own complaint
    EXPECT_FALSE(DIBTo16Resource("311"));
    // Base folder and pack are shared by the whole process and are put back before the temporary
    // folder goes away, so that later tests do not look into it.
    platform::SetBaseFolder({});
    platform::UnloadResourcePack();
}

TEST(TestWindow, ClosesTheFrameItOpened) {
    // The count is compared with its earlier value and not with zero, since other windows may
    // exist already.
    size_t nWindows = wxTopLevelWindows.GetCount();
    EXPECT_GE(TestWindow(nullptr, 64, 48, nullptr), 0);
    wxTheApp->ProcessIdle();  // the frame is deleted when the loop is idle
    EXPECT_EQ(wxTopLevelWindows.GetCount(), nWindows);
}

TEST(DIBFromDDB, TablesComeFromTheProgramPalette) {
    CDrawValues values;
    values.m_palette[0] = {0x30, 0x20, 0x10, 0};  // blue, green, red
    values.m_palette[1] = {0x60, 0x50, 0x40, 0};
    basetest::CDrawValuesFake fake(values);
    wxBitmap mono(8, 1, 1);
    DIBHandle h = DIBFromDDB(mono);
    ASSERT_TRUE(h);
    const uint8_t* p = h.Lock();
    EXPECT_EQ(DIBBitCount(p), 1);
    // Only blue, green and red are compared, entry by entry; the fourth byte of each entry is left
    // out.
    EXPECT_EQ(std::memcmp(p + kDIBHeaderSize, values.m_palette[0].data(), 3), 0);
    EXPECT_EQ(std::memcmp(p + kDIBHeaderSize + 4, values.m_palette[1].data(), 3), 0);

    wxImage red(2, 1);
    red.SetRGB(1, 0, 0xFF, 0, 0);
    DIBHandle h24 = DIBFromDDB(wxBitmap(red, 24));
    ASSERT_TRUE(h24);
    EXPECT_EQ(DIBBitCount(h24.Lock()), 24);
    // Pixel 1 starts at byte 3 and is stored blue, green, red, so its red is byte 5.
    EXPECT_EQ(DIBBits(h24.Lock())[5], 0xFF);  // pixel 1's red byte
}

}  // namespace
