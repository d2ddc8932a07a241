// Drawing DIBs, device bitmaps and screen captures, on the display of the test run (Xvfb).
#include "base/image/Dib_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <string>

namespace {

using dib::Get16;
using dib::Put16;

// Six lower-case hex digits and the closing zero fit in the eight bytes; (200, 100, 50) becomes
// "c86432".
std::string Hex(uint8_t r, uint8_t g, uint8_t b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", r, g, b);
    return text;
}

std::string ImageHex(const wxImage& image, int x, int y) {
    return Hex(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// A 3 x 2 16-bit DIB; picture pixel (x, y) (y downwards) is Pack565 of kColours[y * 3 + x].
constexpr uint8_t kColours[6][3] = {{255, 0, 0},        {0, 255, 0}, {0, 0, 255},
                                    {0x87, 0x43, 0x21}, {8, 4, 8},   {255, 255, 255}};

// Three 16-bit pixels take 6 bytes, padded to 8, so stored rows start 8 bytes apart. Picture row 0
// is written at offset 8 and row 1 at offset 0, because the first stored row is the bottom one.
DIBHandle Sixteen() {
    DIBHandle h = DIBCreate(3, 2, 16);
    uint8_t* pBits = DIBBits(h.Lock());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint8_t* c = kColours[y * 3 + x];
            Put16(pBits + (1 - y) * 8 + 2 * x, Pack565(c[0], c[1], c[2]));  // bottom-up rows
        }
    return h;
}

// The expected text goes through the same 5-6-5 packing as the picture, since most of these
// colours lose low bits on the way; comparing with kColours directly would fail.
std::string Expanded(int x, int y) {
    const uint8_t* c = kColours[y * 3 + x];
    uint16_t w = Pack565(c[0], c[1], c[2]);
    return Hex(Red565(w), Green565(w), Blue565(w));
}

// Runs the given drawing on a black bitmap and hands back its pixels, so whatever the drawing
// leaves alone reads as 000000.
wxImage PaintInto(int nWidth, int nHeight, const std::function<void(wxDC&)>& paint) {
    wxBitmap bmp(nWidth, nHeight, 24);
    {
        // The inner block ends the device context before the bitmap is converted: a bitmap still
        // selected into a wxMemoryDC must not be read.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        paint(dc);
    }
    return bmp.ConvertToImage();
}

// Same size: a plain copy of the expanded colours; twice the size: each pixel repeated, never
// blended. Pixels outside the destination stay black.
TEST(DibPaint, CopiesAndStretchesSixteenBits) {
    DIBHandle h = Sixteen();
    struct Case {
        wxRect rcDst;
        int nScale;
    };
    // The first case leaves a black border around the 3 x 2 picture (row 0, row 3 and columns 0, 4
    // and 5); the second fills the whole 6 x 4 bitmap at double size.
    for (const Case& c : {Case{wxRect(1, 1, 3, 2), 1}, Case{wxRect(0, 0, 6, 4), 2}}) {
        SCOPED_TRACE(c.nScale);
        int nLines = 0;
        wxImage image = PaintInto(6, 4, [&](wxDC& dc) {
            nLines = DIBPaint(dc, c.rcDst, h, wxRect(0, 0, 3, 2), nullptr);
        });
        // The return value follows the height of the DIB, not that of the output: it is 2 for four
        // painted lines, and also 2 below, where a single source row is painted.
        EXPECT_EQ(nLines, 2);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // Position inside the destination. At double size, output pixel (5, 3) divides
                // down to picture pixel (2, 1).
                int u = x - c.rcDst.x, v = y - c.rcDst.y;
                bool bInside = c.rcDst.Contains(x, y);
                EXPECT_EQ(ImageHex(image, x, y),
                          bInside ? Expanded(u / c.nScale, v / c.nScale) : "000000")
                    << x << "," << y;
            }
    }
    EXPECT_EQ(Expanded(1, 1), "080408");  // the low bits stay zero

    // A source rectangle of one row: the picture's second row.
    wxImage image = PaintInto(3, 1, [&](wxDC& dc) {
        // The source rectangle counts rows from the top of the picture, so y = 1 means the lower
        // row even though that row is stored first.
        EXPECT_EQ(DIBPaint(dc, wxRect(0, 0, 3, 1), h, wxRect(0, 1, 3, 1), nullptr), 2);
    });
    EXPECT_EQ(ImageHex(image, 0, 0), Expanded(0, 1));
    EXPECT_EQ(ImageHex(image, 2, 0), Expanded(2, 1));

    // Shrinking drops columns: every output pixel is one of the picture's.
    image = PaintInto(
        2, 1, [&](wxDC& dc) { DIBPaint(dc, wxRect(0, 0, 2, 1), h, wxRect(0, 0, 3, 1), nullptr); });
    // Which of the three columns is dropped is left open; the check only rules out a colour mixed
    // from two of them.
    for (int x = 0; x < 2; ++x) {
        std::string got = ImageHex(image, x, 0);
        EXPECT_TRUE(got == Expanded(0, 0) || got == Expanded(1, 0) || got == Expanded(2, 0)) << got;
    }
}

TEST(DibPaint, TableColoursAndRefusals) {
    // Nine 1-bit pixels need a second byte, so pixel 8 shows that the painting goes on past the
    // first eight.
    DIBHandle h = DIBCreate(9, 1, 1);
    uint8_t* p = h.Lock();
    // The colour table starts after the 40-byte header with four bytes an entry: offset 40 is
    // entry 0, offset 44 entry 1.
    Put24(p + 40, 10, 20, 30);
    Put24(p + 44, 200, 100, 50);
    DIBBits(p)[0] = 0x80;  // pixel 0 is entry 1
    DIBBits(p)[1] = 0x80;  // pixel 8 is entry 1
    wxImage image = PaintInto(9, 1, [&](wxDC& dc) {
        EXPECT_EQ(DIBPaint(dc, wxRect(0, 0, 9, 1), h, wxRect(0, 0, 9, 1), nullptr), 1);
    });
    EXPECT_EQ(ImageHex(image, 0, 0), "c86432");
    EXPECT_EQ(ImageHex(image, 1, 0), "0a141e");
    EXPECT_EQ(ImageHex(image, 8, 0), "c86432");

    PaintInto(2, 2, [&](wxDC& dc) {
        EXPECT_EQ(DIBPaint(dc, wxRect(0, 0, 2, 2), DIBHandle(), wxRect(0, 0, 2, 2), nullptr), 0);
        DIBHandle cut = DIBCreate(4, 4, 24);
        // ASSERT_TRUE returns from the enclosing function, which works here because the lambda
        // returns nothing.
        ASSERT_TRUE(cut.Resize(cut.Size() - 2));  // the block is shorter than its header says
        EXPECT_EQ(DIBPaint(dc, wxRect(0, 0, 2, 2), cut, wxRect(0, 0, 2, 2), nullptr), 0);
        EXPECT_FALSE(DIBToDDB(cut, nullptr).IsOk());
    });
}

TEST(DibDevice, DIBToDDBAndBackKeepsThePixels) {
    // Five 24-bit pixels are 15 bytes, padded to 16; three such rows give the 48 bytes expected as
    // image size below.
    DIBHandle h = DIBCreate(5, 3, 24);
    uint8_t* pBits = DIBBits(h.Lock());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            Put24(pBits + y * 16 + 3 * x, uint8_t(40 * x), uint8_t(60 * y), uint8_t(x * y + 1));
    wxBitmap bmp = DIBToDDB(h, nullptr);
    ASSERT_TRUE(bmp.IsOk());
    EXPECT_EQ(bmp.GetWidth(), 5);
    EXPECT_EQ(bmp.GetHeight(), 3);
    DIBHandle back = DDBToDIB(bmp, nullptr);
    ASSERT_TRUE(back);
    const uint8_t* p = back.Lock();
    EXPECT_EQ(DIBBitCount(p), 24);
    EXPECT_EQ(DIBWidth(p), 5);
    EXPECT_EQ(DIBHeight(p), 3);
    EXPECT_EQ(CDIBInfoHeader::Read(p).biSizeImage, 48u);
    // Whole rows are compared, so the padding byte at the end of each must match as well as the
    // pixels.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(DIBBits(p)), 48),
              std::string(reinterpret_cast<const char*>(pBits), 48));
    EXPECT_FALSE(DDBToDIB(wxBitmap(), nullptr));
}

TEST(DibDevice, DeviceBitCounts) {
    wxBitmap mono(10, 2, 1);
    {
        // The context must be gone before DDBToDIB reads the bitmap, hence the block of its own.
        wxMemoryDC dc(mono);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
    DIBHandle h = DDBToDIB(mono, nullptr);
    ASSERT_TRUE(h);
    EXPECT_EQ(DIBBitCount(h.Lock()), 1);
    EXPECT_EQ(DIBNumColors(h.Lock()), 2u);
    EXPECT_EQ(DIBBits(h.Lock())[0], 0xFF);  // white is entry 1 of black and white
    // Ten white pixels fill the first byte and the top two bits of the second; the six bits left
    // over stay zero.
    EXPECT_EQ(DIBBits(h.Lock())[1], 0xC0);

    wxBitmap deep(3, 3, 32);
    DIBHandle h24 = DDBToDIB(deep, nullptr);
    ASSERT_TRUE(h24);
    EXPECT_EQ(DIBBitCount(h24.Lock()), 24);  // a 32-bit bitmap becomes 24-bit, not 4-bit
}

TEST(DibDevice, Palettes) {
    DIBHandle h = DIBCreate(2, 2, 8);
    uint8_t* p = h.Lock();
    // Offset 32 of the header is the number of colours in use. With 3 there, the palette gets
    // three entries instead of the 256 that 8 bits could address.
    dib::Put32(p + 32, 3);
    Put24(p + 40, 1, 2, 3);
    // Entry 2 lies at 40 + 2 * 4 = 48 and is the last of the three, so reading it back shows that
    // the count is not one short.
    Put24(p + 48, 250, 251, 252);
    wxPalette palette = DIBCreatePalette(h);
    ASSERT_TRUE(palette.IsOk());
    EXPECT_EQ(palette.GetColoursCount(), 3);
    unsigned char r, g, b;
    ASSERT_TRUE(palette.GetRGB(2, &r, &g, &b));
    EXPECT_EQ(Hex(r, g, b), "fafbfc");
    // 24-bit and 16-bit pictures carry their colours in the pixels and have no table to make a
    // palette from; an empty handle gives no palette either.
    EXPECT_FALSE(DIBCreatePalette(DIBCreate(2, 2, 24)).IsOk());
    EXPECT_FALSE(DIBCreatePalette(Sixteen()).IsOk());
    EXPECT_FALSE(DIBCreatePalette(DIBHandle()).IsOk());

    EXPECT_FALSE(SystemPaletteCreate().IsOk());
    wxBitmap bmp(2, 2, 24);
    wxMemoryDC dc(bmp);
    EXPECT_EQ(PaletteEntriesOnDevice(dc), -1);
}

TEST(DibDevice, DDBPaintCopiesAndStretches) {
    wxBitmap src = DIBToDDB(Sixteen(), nullptr);
    ASSERT_TRUE(src.IsOk());
    wxImage image = PaintInto(6, 4, [&](wxDC& dc) {
        EXPECT_TRUE(DDBPaint(dc, wxRect(0, 0, 6, 4), src, wxRect(0, 0, 3, 2), nullptr));
    });
    // The last output pixel, (5, 3), halves to picture pixel (2, 1), and (1, 0) to (0, 0).
    EXPECT_EQ(ImageHex(image, 5, 3), Expanded(2, 1));
    EXPECT_EQ(ImageHex(image, 1, 0), Expanded(0, 0));
    image = PaintInto(2, 1, [&](wxDC& dc) {
        // The source rectangle starts at column 1 of the lower row, so the two output pixels must
        // be picture pixels (1, 1) and (2, 1).
        EXPECT_TRUE(DDBPaint(dc, wxRect(0, 0, 2, 1), src, wxRect(1, 1, 2, 1), nullptr));
        EXPECT_FALSE(DDBPaint(dc, wxRect(0, 0, 2, 1), wxBitmap(), wxRect(0, 0, 2, 1), nullptr));
    });
    EXPECT_EQ(ImageHex(image, 0, 0), Expanded(1, 1));
    EXPECT_EQ(ImageHex(image, 1, 0), Expanded(2, 1));
}

// Lets the window system map and paint what was shown.
void Settle() {
    // Twenty rounds of 20 ms give the window system at least 400 ms; passing true makes a nested
    // Yield return quietly instead of raising an assertion.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxMilliSleep(20);
    }
}

TEST(DibCapture, WindowOfOneColour) {
    if (wxGetDisplayInfo().type == wxDisplayWayland) GTEST_SKIP() << "the screen cannot be read";
    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "capture", wxPoint(20, 30), wxSize(120, 90));
    auto* pPanel = new wxPanel(pFrame);
    pPanel->SetBackgroundColour(wxColour(30, 140, 220));
    pFrame->Show();
    pFrame->Raise();
    pFrame->Refresh();
    pFrame->Update();
    Settle();

    // A busy display server may paint the panel a little later: capture again until it has.
    DIBHandle h;
    // Points into the block held by h, so the two are replaced together on each try.
    const uint8_t* p = nullptr;
    // Any value but 0 starts the loop; afterwards it counts the pixels of the latest capture that
    // differ from the panel's colour.
    int nOther = -1;
    for (int nTry = 0; nTry < 50 && nOther != 0; ++nTry) {
        if (nTry > 0) Settle();
        h = CopyWindowToDIB(pPanel, PW_CLIENT);
        ASSERT_TRUE(h);
        p = h.Lock();
        ASSERT_EQ(DIBBitCount(p), 24);
        uint64_t nRow = DIBRowBytes(DIBWidth(p), 24);
        nOther = 0;
        for (int y = 0; y < DIBHeight(p); ++y)
            for (int x = 0; x < DIBWidth(p); ++x) {
                const uint8_t* px = DIBBits(p) + y * nRow + 3 * x;
                // Pixels are stored blue, green, red, so the bytes are turned round before
                // comparing; (30, 140, 220) is 1e8cdc.
                if (Hex(px[2], px[1], px[0]) != "1e8cdc") ++nOther;
            }
    }
    wxSize client = pPanel->GetClientSize();
    EXPECT_EQ(DIBWidth(p), client.x);
    EXPECT_EQ(DIBHeight(p), client.y);
    EXPECT_EQ(nOther, 0) << "first pixel " << Hex(DIBBits(p)[2], DIBBits(p)[1], DIBBits(p)[0]);

    EXPECT_TRUE(CopyWindowToDDB(pFrame, PW_WINDOW).IsOk());
    // Neither an unknown area kind nor a null window yields a picture.
    EXPECT_FALSE(CopyWindowToDIB(pPanel, 3));
    EXPECT_FALSE(CopyWindowToDIB(nullptr, PW_CLIENT));
    EXPECT_FALSE(CopyWindowToDDB(nullptr, PW_WINDOW).IsOk());
    // Destroy only queues a frame for deletion, and the panel goes with it as its child; the
    // events handled in Settle carry the deletion out.
    pFrame->Destroy();
    Settle();
}

TEST(DibCapture, ScreenRectanglesAreClipped) {
    if (wxGetDisplayInfo().type == wxDisplayWayland) GTEST_SKIP() << "the screen cannot be read";
    wxSize screen = wxGetDisplaySize();
    // The rectangle covers x from -10 to 9 and y from -5 to 14. Cutting off the negative part
    // leaves 10 x 15 pixels.
    wxBitmap corner = CopyScreenRectToDDB(wxRect(-10, -5, 20, 20));
    ASSERT_TRUE(corner.IsOk());
    EXPECT_EQ(corner.GetSize(), wxSize(10, 15));
    wxBitmap edge = CopyScreenRectToDDB(wxRect(screen.x - 4, screen.y - 3, 50, 50));
    ASSERT_TRUE(edge.IsOk());
    EXPECT_EQ(edge.GetSize(), wxSize(4, 3));
    // An empty rectangle, one starting just past the right edge and one ending left of column 0
    // have nothing on the screen, so no bitmap comes back.
    EXPECT_FALSE(CopyScreenRectToDDB(wxRect(5, 5, 0, 4)).IsOk());
    EXPECT_FALSE(CopyScreenRectToDDB(wxRect(screen.x, 0, 10, 10)).IsOk());
    EXPECT_FALSE(CopyScreenRectToDIB(wxRect(-20, 0, 10, 10)));
    DIBHandle h = CopyScreenRectToDIB(wxRect(0, 0, 7, 2));
    ASSERT_TRUE(h);
    EXPECT_EQ(DIBWidth(h.Lock()), 7);
    EXPECT_EQ(DIBHeight(h.Lock()), 2);
}

}  // namespace
