// Drawing into textures through the script functions, over a fake texture manager with a 16-bit
// 64 × 32 slot, an 8-bit 32 × 32 slot and a free slot: pixels compared exactly, the failure
// report (problem dialog and script exception), handles that name no live object, and the
// records.
#include "script/sysfuncs/graphics/GDDrawSysfuncs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "base/errors/LogFile.h"
#include "base/testing/AppHooksFakes.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/TaskQueue.h"
#include "platform/files/Path.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/graphics/GDCall.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

// Drives the drawing functions by name through the sysfunc fixture and reads the results straight
// out of the fake texture manager's pixel memory. The usual path is a context from NewDC, objects
// put into it with Select, a drawing call, then Pixel16 or Pixel8 on the slot behind that context.
// Refusals take one of two routes: a problem dialog followed by a script exception, which Failure
// turns into a string, or an entry in Errors() with no exception. Contexts and object handles sit
// in process-wide tables, so context counts are compared with a number taken at the start of the
// test.
CPoly GDDrawI(int32_t n) { return CPoly::Int(n); }
CPoly GDDrawS(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
// Red goes into the low byte and blue into the third, so Rgb(255, 0, 0) is 0x0000FF. Palette
// colours in the comments here are written the other way round, red first.
CPoly Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return CPoly::Color(uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16);
}
constexpr CPoly kTrue = CPoly::Bool(1);
constexpr CPoly kFalse = CPoly::Bool(0);

// In 5-6-5 pixels red has the top five bits and blue the low five: 31 << 11 is 0xF800, and 31 is
// 0x001F.
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kWhite565 = 0xFFFF;
constexpr uint8_t kRed8 = 249;  // 0xFF0000 in the program palette

// The fakes are members, so they exist before SetUp registers slots and outlive TearDown. The
// three slots cover the cases the functions tell apart: 16-bit pixels, 8-bit palette indices, and
// an index that has no texture.
class GDDraw : public sysfunctest::CRegisteredSysfuncTest {
protected:
    // The base fixture comes up before GDCallInit, and TearDown undoes the two in reverse order.
    // The wide slot is filled with 0xFF bytes, so its pixels start as 0xFFFF, white; the small one
    // starts at palette index 0.
    void SetUp() override {
        CRegisteredSysfuncTest::SetUp();
        ASSERT_EQ(GDCallInit(), 1);
        m_nWide = m_tex.AddSlot("wall", 64, 32, 16, 0xFF);
        m_nSmall = m_tex.AddSlot("floor", 32, 32, 8, 0);
        m_nFree = m_tex.AddFreeSlot();
    }
    void TearDown() override {
        GDCallExit();
        CRegisteredSysfuncTest::TearDown();
    }

    // The pixel at (x, y), y down, of the bottom-up slots.
    uint16_t Pixel16(int x, int y) {
        const CTexSlot& slot = m_tex.Slot(m_nWide);
        // Row 0 of the picture is the last row in memory: in the 32-row slot, y = 0 reads memory
        // row 31 and y = 31 reads memory row 0. The two bytes of a pixel are stored low byte
        // first.
        const uint8_t* p = slot.m_pPixels + (slot.m_nHeight - 1 - y) * slot.m_nStride + 2 * x;
        return uint16_t(p[0] | p[1] << 8);
    }
    uint8_t Pixel8(int x, int y) {
        const CTexSlot& slot = m_tex.Slot(m_nSmall);
        return slot.m_pPixels[(slot.m_nHeight - 1 - y) * slot.m_nStride + x];
    }
    // The checks are EXPECT because gtest's ASSERT macros return without a value and so cannot
    // stand in a function that returns one. A bad handle is therefore still handed back to the
    // test.
    CPoly NewDC(int32_t nSlot) {
        CPoly dc = CallByName("TexCreateDC", {GDDrawI(nSlot)});
        EXPECT_EQ(dc.m_nTag, kPolyPointer);
        EXPECT_EQ(dc.PtrClass(), GDAtomHDC());
        return dc;
    }
    // Returns the object that was selected before, which is how the tests get hold of the stock
    // pen and brush.
    CPoly Select(const CPoly& dc, const CPoly& object) {
        return CallByName("SelectObject", {dc, object});
    }
    // The failure report of a call: the problem dialog's text, or "no dialog" when the call
    // raised without one; "not raised" when it returned.
    std::string Failure(const char* pszName, std::initializer_list<CPoly> args) {
        // The dialog count from before the call separates a report made by this call from older
        // ones. Without it, a call that raised silently would return the text of an earlier
        // failure.
        size_t nBefore = m_dialogs.Problems().size();
        try {
            CallByName(pszName, args);
        } catch (const CScriptException& e) {
            // An exception with another origin marks the test as failed, but the dialog text is
            // still returned for the caller to compare.
            EXPECT_STREQ(e.File(), "GD_Call");
            std::vector<std::string> problems = m_dialogs.Problems();
            return problems.size() == nBefore ? "no dialog" : problems.back();
        }
        return "not raised";
    }

    sysfunctest::CTexManHooksFake m_tex;
    basetest::CFileDialogHooksFake m_dialogs;
    int32_t m_nWide = 0, m_nSmall = 0, m_nFree = 0;
};

// With corners (2, 2) and (10, 6) the shape covers x 2 to 9 and y 2 to 5. The one-pixel outline
// takes x = 2, x = 9, y = 2 and y = 5, leaving x 3 to 8 and y 3 to 4 for the brush.
TEST_F(GDDraw, RectangleOutlinesWithThePenAndFillsWithTheBrushRightAndBottomExcluded) {
    CPoly dc = NewDC(m_nWide);
    Select(dc, CallByName("CreatePen", {GDDrawI(0), GDDrawI(1), Rgb(255, 0, 0)}));
    Select(dc, CallByName("CreateSolidBrush", {Rgb(0, 0, 255)}));
    CallByName("Rectangle", {dc, GDDrawI(2), GDDrawI(2), GDDrawI(10), GDDrawI(6)});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            bool bInside = x >= 2 && x <= 9 && y >= 2 && y <= 5;
            bool bEdge = x == 2 || x == 9 || y == 2 || y == 5;
            uint16_t nWant = !bInside ? kWhite565 : bEdge ? kRed565 : kBlue565;
            ASSERT_EQ(Pixel16(x, y), nWant) << x << "," << y;
        }
    // Corners given the other way round make the same rectangle.
    CPoly small = NewDC(m_nSmall);
    Select(small, CallByName("CreatePen", {GDDrawI(0), GDDrawI(1), Rgb(255, 0, 0)}));
    // An INT colour is a palette index, so the fill of the 8-bit slot is the byte 5 itself, with
    // no colour matching in between.
    Select(small, CallByName("CreateSolidBrush", {GDDrawI(5)}));
    CallByName("Rectangle", {small, GDDrawI(10), GDDrawI(6), GDDrawI(2), GDDrawI(2)});
    EXPECT_EQ(Pixel8(2, 2), kRed8);
    EXPECT_EQ(Pixel8(9, 5), kRed8);
    EXPECT_EQ(Pixel8(3, 3), 5);
    // Column 10 and row 6 stay at the initial 0: the excluded edges are the larger coordinates,
    // whichever corner was passed first.
    EXPECT_EQ(Pixel8(10, 3), 0);
    EXPECT_EQ(Pixel8(3, 6), 0);
    EXPECT_EQ(m_dialogs.Problems(), std::vector<std::string>{});
}

TEST_F(GDDraw, LineToLeavesOutTheEndPointAndMovesThePosition) {
    CPoly dc = NewDC(m_nWide);
    // The new context has had no pen selected, so these lines are drawn with its black stock pen,
    // which gives 0 in 16-bit pixels.
    CallByName("MoveTo", {dc, GDDrawI(0), GDDrawI(0)});
    CallByName("LineTo", {dc, GDDrawI(5), GDDrawI(0)});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(Pixel16(x, y), x < 5 && y == 0 ? 0 : kWhite565) << x << "," << y;
    // On from where the last line ended: (5, 0) .. (5, 2).
    CallByName("LineTo", {dc, GDDrawI(5), GDDrawI(3)});
    EXPECT_EQ(Pixel16(5, 0), 0);
    EXPECT_EQ(Pixel16(5, 2), 0);
    EXPECT_EQ(Pixel16(5, 3), kWhite565);
    // A diagonal, and coordinates that are no numbers count as 0.
    CallByName("MoveTo", {dc, GDDrawS("x"), CPoly::Nil()});
    CallByName("LineTo", {dc, GDDrawI(4), GDDrawI(4)});
    // Starts at 1 because (0, 0) is already black from the first line and would prove nothing
    // here.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Pixel16(i, i), 0) << i;
    EXPECT_EQ(Pixel16(4, 4), kWhite565);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Far-off coordinates are clipped without walking them, and nothing outside the pixels is
// touched.
TEST_F(GDDraw, LinesAndRectanglesFarOutsideAreClipped) {
    // A reference to the slot's own bytes, so the comparison at the end sees what was drawn. The
    // fill of 7 differs from both the pen's 0 and the brush's 255, which makes an untouched pixel
    // recognisable.
    std::vector<uint8_t>& pixels = m_tex.Pixels(m_nSmall);
    std::fill(pixels.begin(), pixels.end(), 7);
    CPoly dc = NewDC(m_nSmall);
    // The line spans 4,000,000,000 columns, more than a 32-bit signed difference can hold
    // (2,147,483,647), so the clipping has to cope with that width as well as with the far-off end
    // points.
    CallByName("MoveTo", {dc, GDDrawI(-2000000000), GDDrawI(3)});
    CallByName("LineTo", {dc, GDDrawI(2000000000), GDDrawI(3)});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Pixel8(x, y), y == 3 ? 0 : 7) << x << "," << y;  // the black stock pen
    // The edges lie outside: the white stock brush (entry 255) fills every pixel.
    CallByName("Rectangle", {dc, GDDrawI(-2147483647 - 1), GDDrawI(-5), GDDrawI(2147483647), GDDrawI(40)});
    EXPECT_EQ(pixels, std::vector<uint8_t>(32 * 32, 255));
}

// Styles apply to one-pixel pens; gaps take the background when it is opaque and keep the
// pixels when it is transparent.
TEST_F(GDDraw, PenStylesLeaveGaps) {
    struct Case {
        const char* pszWhat;
        CPoly style, width;
        const char* pszRow;  // x: red, -: background (white), .: untouched (blue)
    };
    const Case cases[] = {
        {"dash", GDDrawI(1), GDDrawI(1), "xxxxxxxxxxxxxxxxxx......xxxxxx"},
        {"dot", GDDrawI(2), GDDrawI(1), "xxx...xxx...xxx...xxx...xxx..."},
        {"dash-dot", GDDrawI(3), GDDrawI(1), "xxxxxxxxx......xxx......xxxxxx"},
        {"dash-dot-dot", GDDrawI(4), GDDrawI(1), "xxxxxxxxx...xxx...xxx...xxxxxx"},
        {"null", GDDrawI(5), GDDrawI(1), ".............................."},
        {"NIL style and width: solid 1", CPoly::Nil(), CPoly::Nil(), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"wide dash: solid", GDDrawI(1), GDDrawI(3), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (bool bOpaque : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.pszWhat) + (bOpaque ? " opaque" : " transparent"));
            std::vector<uint8_t>& pixels = m_tex.Pixels(m_nWide);
            // Back to blue before each case, low byte first. Blue differs from the red pen and
            // from the white background, so a pixel tells which of the three it is.
            for (size_t i = 0; i < pixels.size(); i += 2) {
                pixels[i] = uint8_t(kBlue565);
                pixels[i + 1] = uint8_t(kBlue565 >> 8);
            }
            // A context per case starts with default state, so neither the pen nor the background
            // mode of the previous case carries over.
            CPoly dc = NewDC(m_nWide);
            CallByName("SetBkMode", {dc, CPoly::Bool(bOpaque)});
            Select(dc, CallByName("CreatePen", {c.style, c.width, Rgb(255, 0, 0)}));
            CallByName("MoveTo", {dc, GDDrawI(0), GDDrawI(10)});
            CallByName("LineTo", {dc, GDDrawI(30), GDDrawI(10)});
            std::string strRow;
            for (int x = 0; x < 30; ++x) {
                uint16_t n = Pixel16(x, 10);
                strRow += n == kRed565 ? 'x' : n == kWhite565 ? '-' : n == kBlue565 ? '.' : '?';
            }
            std::string strWant = c.pszRow;
            // The table gives the transparent result; in opaque mode its gaps become background.
            // Style 5 is left out because the null pen paints nothing, not even the background.
            // The tag is tested first so that IntValue is not asked of a NIL style.
            for (char& ch : strWant)
                if (ch == '.' && bOpaque && c.style.m_nTag == kPolyInt && c.style.IntValue() != 5)
                    ch = '-';
            EXPECT_EQ(strRow, strWant);
            // A one-pixel pen stays on its row.
            if (c.width.m_nTag != kPolyInt || c.width.IntValue() == 1) {
                EXPECT_EQ(Pixel16(3, 9), kBlue565);
                EXPECT_EQ(Pixel16(3, 11), kBlue565);
            }
            CallByName("TexDeleteDC", {dc});
        }
    }
}

TEST_F(GDDraw, ColoursOnBothSlots) {
    const CColorEntry& entry5 = g_PaletteTable[5];
    // Palette entries hold blue first, then green, then red, so the indices are reversed to give
    // Pack565 its red, green, blue order.
    uint16_t n5In16 = Pack565(entry5[2], entry5[1], entry5[0]);
    struct Case {
        const char* pszWhat;
        CPoly colour;
        uint16_t n16;
        uint8_t n8;
    };
    // An INT is cut to its low 16 bits: 0x70005 & 0xFFFF is 5. An RGB colour on the 8-bit slot
    // goes to a palette entry close to it, so red 250 lands on 249, the entry for full red. In
    // 0x01FF0000 the third byte makes it blue, and the top byte does not turn it into a palette
    // index.
    const Case cases[] = {
        {"INT 5", GDDrawI(5), n5In16, 5},
        {"INT with low 16 bits 5", GDDrawI(0x70005), n5In16, 5},
        {"RGB (250, 0, 0)", Rgb(250, 0, 0), Pack565(250, 0, 0), kRed8},
        {"a COLOR's fourth byte is not read", CPoly::Color(0x01FF0000), kBlue565, 252},
    };
    EXPECT_EQ(g_PaletteTable[252][0], 0xFF);  // 0x0000FF
    EXPECT_EQ(g_PaletteTable[252][2], 0x00);
    CPoly wide = NewDC(m_nWide), small = NewDC(m_nSmall);
    int y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // One pen is selected into both contexts at once, so its colour must be worked out for the
        // format of the slot being drawn into rather than fixed when the pen is made.
        CPoly pen = CallByName("CreatePen", {GDDrawI(0), GDDrawI(1), c.colour});
        Select(wide, pen);
        Select(small, pen);
        for (const CPoly& dc : {wide, small}) {
            CallByName("MoveTo", {dc, GDDrawI(0), GDDrawI(y)});
            CallByName("LineTo", {dc, GDDrawI(3), GDDrawI(y)});
        }
        EXPECT_EQ(Pixel16(1, y), c.n16);
        EXPECT_EQ(Pixel8(1, y), c.n8);
        // The next case gets its own row, so a pixel left by an earlier case cannot satisfy a
        // later check.
        ++y;
    }
}

// Each setter returns what the previous call stored, so a value is checked one call after it was
// set. A palette index comes back as 0x01000000 plus its low 16 bits: 0x10005 is returned as
// 0x01000005. An RGB colour comes back unchanged.
TEST_F(GDDraw, ColourSettersAnswerThePreviousReference) {
    CPoly dc = NewDC(m_nWide);
    EXPECT_EQ(CallByName("SetTextColor", {dc, GDDrawI(0x10005)}), CPoly::Color(0));  // black at first
    EXPECT_EQ(CallByName("SetTextColor", {dc, Rgb(1, 2, 3)}), CPoly::Color(0x01000005));
    EXPECT_EQ(CallByName("SetTextColor", {dc, GDDrawI(0)}), Rgb(1, 2, 3));
    EXPECT_EQ(CallByName("SetBkColor", {dc, GDDrawI(7)}), CPoly::Color(0xFFFFFF));  // white at first
    EXPECT_EQ(CallByName("SetBkColor", {dc, GDDrawI(7)}), CPoly::Color(0x01000007));
    EXPECT_EQ(CallByName("SetBkMode", {dc, kFalse}), kTrue);  // opaque at first
    EXPECT_EQ(CallByName("SetBkMode", {dc, kTrue}), kFalse);
}

// The cell of "Hi" as the renderer lays it out with the font the DC has selected.
struct CCell {
    int x0, y0, x1, y1;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

TEST_F(GDDraw, TextOutKeepsToItsCell) {
    CPoly dc = NewDC(m_nWide);
    CPoly font = CallByName("CreateFont", {GDDrawI(12), GDDrawS("Arial")});
    std::shared_ptr<CGdiObject> pFont = GDObjectOf(font);
    ASSERT_NE(pFont, nullptr);
    // 12 points at 96 dots per inch: a 16-pixel character height, the rest defaulted.
    EXPECT_EQ(pFont->pFont->Request().nHeight, -16);
    EXPECT_EQ(pFont->pFont->Request().nWeight, 0);
    EXPECT_FALSE(pFont->pFont->Request().bItalic);
    EXPECT_EQ(pFont->pFont->EmPixels(), 16);
    Select(dc, font);
    // Renders the same text with the same font object the context uses, so the expected cell
    // follows whichever font the machine supplies instead of fixed measurements.
    platform::CTextRun run = pFont->pFont->Render("Hi");
    ASSERT_GT(run.nWidth, 0);
    CCell cell{5, 4, 5 + run.nWidth, 4 + run.nHeight};
    // The cell has to fit the 64 × 32 slot; glyph pixels clipped at its border would upset the
    // counts below.
    ASSERT_LE(cell.x1, 64);
    ASSERT_LE(cell.y1, 32);

    CallByName("SetTextColor", {dc, Rgb(255, 0, 0)});
    // Transparent first, on a white slot: a pixel that is not white must then be glyph ink. The
    // upper bound of half the cell catches a background that was filled in red.
    CallByName("SetBkMode", {dc, kFalse});
    CallByName("TextOut", {dc, GDDrawI(5), GDDrawI(4), GDDrawS("Hi")});
    int nInk = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint16_t n = Pixel16(x, y);
            if (n == kWhite565) continue;
            ASSERT_TRUE(cell.Holds(x, y)) << x << "," << y;
            ASSERT_EQ(n, kRed565);
            ++nInk;
        }
    EXPECT_GT(nInk, 10);
    EXPECT_LT(nInk, (cell.x1 - cell.x0) * (cell.y1 - cell.y0) / 2);

    // The same text again, now opaque. Every pixel of the cell must be red or blue, which shows
    // that the background covers the whole cell, and pixels outside must still be white.
    CallByName("SetBkMode", {dc, kTrue});
    CallByName("SetBkColor", {dc, Rgb(0, 0, 255)});
    CallByName("TextOut", {dc, GDDrawI(5), GDDrawI(4), GDDrawS("Hi")});
    int nRed = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            uint16_t n = Pixel16(x, y);
            if (!cell.Holds(x, y)) {
                ASSERT_EQ(n, kWhite565) << x << "," << y;
                continue;
            }
            ASSERT_TRUE(n == kBlue565 || n == kRed565) << x << "," << y;
            nRed += n == kRed565;
        }
    EXPECT_EQ(nRed, nInk);  // the same glyphs

    // No POINTER: nothing drawn, nothing reported.
    std::vector<uint8_t> before = m_tex.Pixels(m_nWide);
    // Three ways to miss a context: a value that is no pointer, a pointer of the right class whose
    // handle is not live, and a live handle of another class. TextOut answers NIL to each, where
    // the other drawing functions raise.
    for (const CPoly& notDC : {GDDrawI(5), CPoly::Pointer(7, GDAtomHDC()), font}) {
        EXPECT_EQ(CallByName("TextOut", {notDC, GDDrawI(0), GDDrawI(0), GDDrawS("Hi")}), CPoly::Nil());
    }
    EXPECT_EQ(m_tex.Pixels(m_nWide), before);
    EXPECT_EQ(m_dialogs.Problems(), std::vector<std::string>{});
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// An escapement of 90 degrees turns the cell anticlockwise about its top-left corner: the run's
// pixel (u, v) lands on (x + v, y - 1 - u).
TEST_F(GDDraw, EscapementTurnsTheText) {
    CPoly dc = NewDC(m_nWide);
    // The escapement is in tenths of a degree, so 900 is a quarter turn.
    CPoly font = CallByName("CreateFont", {GDDrawI(12), GDDrawS("Arial"), GDDrawI(0), GDDrawI(900)});
    ASSERT_NE(GDObjectOf(font), nullptr);
    platform::CTextRun run = GDObjectOf(font)->pFont->Render("Hi");
    Select(dc, font);
    CallByName("SetTextColor", {dc, Rgb(255, 0, 0)});
    CallByName("SetBkColor", {dc, Rgb(0, 0, 255)});
    const int x = 10, y = 30;
    // The text runs upwards from y, and its last column lands on row y - nWidth. A run wider than
    // 30 pixels would leave the slot at the top.
    ASSERT_LE(run.nWidth, y);
    CallByName("TextOut", {dc, GDDrawI(x), GDDrawI(y), GDDrawS("Hi")});
    for (int py = 0; py < 32; ++py)
        for (int px = 0; px < 64; ++px) {
            // The mapping solved for the run's pixel. With x = 10 and y = 30, slot pixel (12, 26)
            // gives u = 30 - 1 - 26 = 3 and v = 12 - 10 = 2, and the run's pixel (3, 2) does map
            // to (10 + 2, 30 - 1 - 3).
            int u = y - 1 - py, v = px - x;
            uint16_t nWant = kWhite565;
            if (u >= 0 && u < run.nWidth && v >= 0 && v < run.nHeight)
                nWant = run.coverage[size_t(v * run.nWidth + u)] >= 128 ? kRed565 : kBlue565;
            ASSERT_EQ(Pixel16(px, py), nWant) << px << "," << py;
        }
}

TEST_F(GDDraw, FailuresReportAndRaise) {
    // Makes the small slot fail at its pixel section although its index is good, which is the way
    // to the "Bad section" text. The live context is therefore made on the wide slot.
    m_tex.RefuseSection(m_nSmall);
    CPoly dc = NewDC(m_nWide);
    CPoly deleted = NewDC(m_nWide);
    CallByName("TexDeleteDC", {deleted});
    // Has the class of a context but a handle that names none, unlike the deleted one, whose
    // handle was live once.
    CPoly forged = CPoly::Pointer(7, GDAtomHDC());
    CPoly pen = CallByName("CreatePen", {GDDrawI(0), GDDrawI(1), GDDrawI(1)});
    // The opposite mismatch: the number of a live context under a foreign class. Its refusal shows
    // that the class is checked as well as the number.
    CPoly storage = CPoly::Pointer(dc.PtrValue(), kAtomStorage);
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        const char* pszText;
    };
    // The texts are compared whole, so their details count: the GetTexHeight ones end without a
    // line break, and SelectObject and SetBkMode say "bad dc" even when the second argument is the
    // wrong one.
    const Case cases[] = {
        {"TexCreateDC", {GDDrawI(-1)}, "Bad texture spec\n"},
        {"TexCreateDC", {GDDrawI(m_nFree)}, "Bad texture spec\n"},
        {"TexCreateDC", {GDDrawI(99)}, "Bad texture spec\n"},
        {"TexCreateDC", {GDDrawS("not loaded")}, "Bad texture spec\n"},
        {"TexCreateDC", {CPoly::Nil()}, "Bad texture spec\n"},
        {"TexCreateDC", {GDDrawI(m_nSmall)}, "Bad section\n"},
        {"GetTexWidth", {GDDrawI(m_nFree)}, "Bad texture spec\n"},
        {"GetTexHeight", {GDDrawI(-1)}, "Bad texture spec"},
        {"GetTexHeight", {GDDrawI(m_nFree)}, "Bad texture spec"},
        {"TexDeleteDC", {deleted}, "GD_SysDeleteTexDC failed\n"},
        {"TexDeleteDC", {forged}, "GD_SysDeleteTexDC failed\n"},
        {"TexDeleteDC", {storage}, "GD_SysDeleteTexDC failed\n"},
        {"SetTextColor", {GDDrawI(5), GDDrawI(1)}, "GD_SysSetTextColor: bad dc\n"},
        {"SetTextColor", {dc, GDDrawS("red")}, "GD_SysSetTextColor: bad color\n"},
        {"SetBkColor", {forged, GDDrawI(1)}, "GD_SysSetBkColor: bad dc\n"},
        {"SetBkColor", {dc, CPoly::Real(1.0)}, "GD_SysSetBkColor: bad color\n"},
        {"SetBkMode", {dc, GDDrawI(1)}, "GD_SysSetBkMode: bad dc\n"},
        {"SetBkMode", {deleted, kTrue}, "GD_SysSetBkMode: bad dc\n"},
        {"CreateFont", {CPoly::Real(12.5), GDDrawS("Arial")}, "GD_SysCreateFont: bad arg\n"},
        {"CreateFont", {GDDrawI(12), GDDrawI(1)}, "GD_SysCreateFont: bad arg\n"},
        {"SelectObject", {dc, GDDrawI(5)}, "GD_SysSelectObject: bad dc\n"},
        {"SelectObject", {forged, pen}, "GD_SysSelectObject: bad dc\n"},
        {"SelectObject", {dc, dc}, "GD_SysSelectObject: bad dc\n"},
        {"SelectObject", {pen, pen}, "GD_SysSelectObject: bad dc\n"},
        {"DeleteObject", {GDDrawI(5)}, "GD_SysDeleteObject: bad obj\n"},
        {"DeleteObject", {dc}, "GD_SysDeleteObject: bad obj\n"},
        {"CreatePen", {GDDrawI(0), GDDrawI(1), GDDrawS("red")}, "GD_SysCreatePen: bad col\n"},
        {"CreatePen", {GDDrawI(9), GDDrawI(1), GDDrawI(1)}, "GD_SysCreatePen: create failed\n"},
        {"CreateSolidBrush", {CPoly::Nil()}, "GD_SysCreateSolidBrush: bad col\n"},
        {"MoveTo", {forged, GDDrawI(0), GDDrawI(0)}, "GD_SysMoveTo: bad dc\n"},
        {"LineTo", {deleted, GDDrawI(0), GDDrawI(0)}, "GD_SysLineTo: bad dc\n"},
        {"Rectangle", {GDDrawI(0), GDDrawI(0), GDDrawI(0), GDDrawI(1), GDDrawI(1)}, "GD_SysRectangle: bad dc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + c.pszText);
        size_t nBefore = m_dialogs.Problems().size();
        bool bRaised = false;
        try {
            CallWith(c.pszName, c.args);
        } catch (const CScriptException& e) {
            bRaised = true;
            EXPECT_STREQ(e.File(), "GD_Call");
        }
        EXPECT_TRUE(bRaised);
        std::vector<std::string> problems = m_dialogs.Problems();
        // Exactly one more dialog per failure. This is an ASSERT because back() below needs a
        // non-empty list.
        ASSERT_EQ(problems.size(), nBefore + 1);
        EXPECT_EQ(problems.back(), std::string("GD API Error: ") + c.pszText);
    }
    // The DC that was not deleted still draws.
    CallByName("MoveTo", {dc, GDDrawI(0), GDDrawI(0)});
    CallByName("LineTo", {dc, GDDrawI(1), GDDrawI(0)});
    EXPECT_EQ(Pixel16(0, 0), 0);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// The failure text goes to the trace log after the dialog; a stock object's refused deletion
// writes nothing.
TEST_F(GDDraw, FailuresAreWrittenToTheTraceLog) {
    testsupport::CTempFolder folder{"gddraw"};
    // Set before the log is opened, so that the log file is created in the temporary folder.
    platform::SetBaseFolder(folder.Path());
    OpenProgramLog(EProgramLog::Error);
    // The path is copied while the log is open. The file itself is read after CloseProgramLog,
    // when nothing is still waiting to be written.
    std::string strPath = ErrorLogFile()->Path();
    EXPECT_EQ(Failure("SetBkMode", {GDDrawI(5), kTrue}), "GD API Error: GD_SysSetBkMode: bad dc\n");
    CPoly dc = NewDC(m_nWide);
    // Selecting a new brush is how a script comes by the stock one: the call returns the brush
    // that was there before.
    CPoly stock = Select(dc, CallByName("CreateSolidBrush", {GDDrawI(3)}));
    EXPECT_EQ(Failure("DeleteObject", {stock}), "no dialog");
    CloseProgramLog(EProgramLog::Error);
    platform::SetBaseFolder({});
    std::ifstream in(strPath);
    std::stringstream text;
    text << in.rdbuf();
    // The log gets the bare text; the "GD API Error: " prefix belongs to the dialog.
    EXPECT_NE(text.str().find("GD_SysSetBkMode: bad dc\n"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("GD API Error"), std::string::npos) << text.str();
}

// A value that is no POINTER is reported as a type error and the call returns. A POINTER that
// names no live context instead takes the dialog and exception route.
TEST_F(GDDraw, DeletingADCThatIsNoPointerIsATypeError) {
    CallByName("TexDeleteDC", {GDDrawI(5)});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("instead of 'HDC'"), std::string::npos) << Errors()[0];
    EXPECT_EQ(m_dialogs.Problems(), std::vector<std::string>{});
}

TEST_F(GDDraw, StockObjectsComeBackAndCannotBeDeleted) {
    CPoly dc = NewDC(m_nWide);
    CPoly pen = CallByName("CreatePen", {GDDrawI(0), GDDrawI(1), Rgb(255, 0, 0)});
    CPoly stock = Select(dc, pen);
    ASSERT_EQ(stock.m_nTag, kPolyPointer);
    EXPECT_EQ(stock.PtrClass(), GDAtomHGDIOBJ());
    ASSERT_NE(GDObjectOf(stock), nullptr);
    EXPECT_TRUE(GDObjectOf(stock)->bStock);
    // Selecting back and forth hands out the same handles.
    EXPECT_EQ(Select(dc, stock), pen);
    EXPECT_EQ(Select(dc, pen), stock);
    EXPECT_EQ(Failure("DeleteObject", {stock}), "no dialog");
    EXPECT_NE(GDObjectOf(stock), nullptr);
    // A deleted pen that is still selected goes on drawing; its handle is gone.
    CallByName("DeleteObject", {pen});
    // Deleting removes the handle from the table, while the context keeps the selected object in
    // use. Hence the line below is still red, and a second deletion finds no object and does show
    // a dialog.
    EXPECT_EQ(GDObjectOf(pen), nullptr);
    CallByName("MoveTo", {dc, GDDrawI(0), GDDrawI(0)});
    CallByName("LineTo", {dc, GDDrawI(2), GDDrawI(0)});
    EXPECT_EQ(Pixel16(1, 0), kRed565);
    EXPECT_EQ(Failure("DeleteObject", {pen}), "GD API Error: GD_SysDeleteObject: bad obj\n");
}

TEST_F(GDDraw, TexturesByNameAndIndex) {
    size_t nDCs = GDTexDCCount();  // contexts scripts forgot stay until the process ends
    CPoly dc = CallByName("TexCreateDC", {GDDrawS("floor")});
    EXPECT_EQ(dc.PtrClass(), GDAtomHDC());
    EXPECT_EQ(GDTexDCCount(), nDCs + 1);
    EXPECT_EQ(m_tex.TakeCalls(),
              (std::vector<std::string>{"FindTex floor", "EnsureDibSection 1"}));
    EXPECT_EQ(CallByName("TexFind", {GDDrawS("wall")}), GDDrawI(m_nWide));
    EXPECT_EQ(CallByName("TexFind", {GDDrawS("missing")}), GDDrawI(-1));
    // An INT is not a name: the answer is -1 even though slot 0 exists, and the manager is not
    // asked, as the call list below shows.
    EXPECT_EQ(CallByName("TexFind", {GDDrawI(0)}), GDDrawI(-1));
    EXPECT_EQ(m_tex.TakeCalls(), (std::vector<std::string>{"FindTex wall", "FindTex missing"}));
    EXPECT_EQ(CallByName("GetTexWidth", {GDDrawS("wall")}), GDDrawI(64));
    EXPECT_EQ(CallByName("GetTexHeight", {CPoly::Real(0.6)}), GDDrawI(32));  // a REAL, rounded
    EXPECT_EQ(CallByName("GetTexWidth", {GDDrawI(m_nSmall)}), GDDrawI(32));
    EXPECT_EQ(CallByName("TexCopy", {GDDrawI(m_nWide)}), GDDrawI(-1));
    EXPECT_EQ(CallByName("GdiFlush", {}), kTrue);
    EXPECT_EQ(CallByName("TexDeleteDC", {dc}), CPoly::Nil());
    EXPECT_EQ(GDTexDCCount(), nDCs);
}

TEST_F(GDDraw, TexFillWritesEveryByteOfAnIndexedSlot) {
    struct Case {
        CPoly index;
        CPoly result;
    };
    const Case refused[] = {
        {CPoly::Real(1.0), kFalse}, {GDDrawI(-1), kFalse}, {GDDrawI(m_nFree), kFalse}, {GDDrawI(99), kFalse},
        {GDDrawS("floor"), kFalse},
    };
    for (const Case& c : refused)
        EXPECT_EQ(CallByName("TexFill", {c.index, GDDrawI(3)}), c.result) << c.index.AsText();
    EXPECT_EQ(m_tex.Pixels(m_nSmall), std::vector<uint8_t>(32 * 32, 0));
    // The fill value is the low byte of the index: 257 is 0x101, so the bytes become 1.
    EXPECT_EQ(CallByName("TexFill", {GDDrawI(m_nSmall), GDDrawI(257)}), kTrue);
    EXPECT_EQ(m_tex.Pixels(m_nSmall), std::vector<uint8_t>(32 * 32, 1));
    EXPECT_EQ(m_dialogs.Problems(), std::vector<std::string>{});
}

// Script threads make and delete contexts at once, each waiting for the main thread, which runs
// its queue as the program's loop does; the table keeps every one of them.
TEST_F(GDDraw, ContextsMadeAndDeletedOnManyThreads) {
    const SysfuncRecord* pCreate = SysfuncLookupName("TexCreateDC");
    const SysfuncRecord* pDelete = SysfuncLookupName("TexDeleteDC");
    ASSERT_TRUE(pCreate && pDelete);
    // Taken on the main thread and passed to the handlers by all four workers, which call them
    // directly rather than through the fixture.
    RuntimeThread& thread = CurrentRuntimeThread();
    size_t nBefore = GDTexDCCount();
    std::mutex mutex;
    std::set<uint32_t> handles;
    std::vector<std::thread> threads;
    std::atomic<int> nDone{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<CPoly> made;
            for (int i = 0; i < 50; ++i) {
                CPoly spec = GDDrawI(t % 2 ? m_nWide : m_nSmall);
                made.push_back(pCreate->m_pHandler(thread, &spec, 1));
            }
            {
                // The set is shared by the workers, hence the lock. Each thread enters its handles
                // before deleting its contexts.
                std::lock_guard lock(mutex);
                for (const CPoly& dc : made) handles.insert(dc.PtrValue());
            }
            for (CPoly& dc : made) pDelete->m_pHandler(thread, &dc, 1);
            ++nDone;
        });
    // The workers wait for tasks that run here, so joining them straight away would block for
    // good. nDone goes up after a worker's last deletion, so when it reaches 4 none of them needs
    // the queue any more.
    while (nDone < 4) {
        platform::MainQueue().RunPending();
        std::this_thread::yield();
    }
    for (std::thread& t : threads) t.join();
    // 4 threads × 50 contexts. A handle given out twice, even after its first context was deleted,
    // would make the set smaller than 200.
    EXPECT_EQ(handles.size(), 200u);
    EXPECT_EQ(GDTexDCCount(), nBefore);
    EXPECT_EQ(m_dialogs.Problems(), std::vector<std::string>{});
}

// A slot the manager unloads under a live DC is no longer drawn into.
TEST_F(GDDraw, ADCOfAnUnloadedSlotDrawsNothing) {
    CPoly dc = NewDC(m_nSmall);
    std::vector<uint8_t> before = m_tex.Pixels(m_nSmall);
    // The context stays live and the calls below return without raising. The slot held zeros, so a
    // rectangle drawn with the stock brush would show up as bytes of 255.
    m_tex.Unload(m_nSmall);
    CallByName("Rectangle", {dc, GDDrawI(0), GDDrawI(0), GDDrawI(10), GDDrawI(10)});
    CallByName("TextOut", {dc, GDDrawI(0), GDDrawI(0), GDDrawS("Hi")});
    EXPECT_EQ(m_tex.Pixels(m_nSmall), before);
}

TEST_F(GDDraw, Records) {
    struct Case {
        const char* pszName;
        const char* pszSignature;
    };
    const Case cases[] = {
        {"TexCreateDC", "POINTER <- ( ANY )"},
        {"TexDeleteDC", "  <- ( POINTER )"},
        {"GdiFlush", "BOOL <- ()"},
        {"TexFind", "NUM <- ( STRING )"},
        {"TextOut", "  <- ( POINTER, INT, INT, STRING )"},
        {"SetTextColor", "COLOR <- ( POINTER, INT/COLOR )"},
        {"CreateFont", ""},
        {"GetTexHeight", "NUM <- ( ANY )"},
        {"Rectangle", "  <- ( POINTER, INT, INT, INT, INT )"},
        {"TexFill", "BOOL <- ( INT, INT )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(c.pszName);
        ASSERT_NE(pRecord, nullptr);
        // An empty signature marks a record whose help text is its own and is checked after the
        // loop.
        if (*c.pszSignature) {
            EXPECT_EQ(SysfuncHelpText(*pRecord), c.pszSignature);
        }
        EXPECT_EQ(pRecord->m_nClass, 0);
    }
    // Used without a null check because the loop has already asserted that this record exists. The
    // limits match the help text: height and face are required, and it names 14 arguments in
    // total.
    const SysfuncRecord* pFont = SysfuncLookupName("CreateFont");
    EXPECT_EQ(pFont->m_nMinArgs, 2);
    EXPECT_EQ(pFont->m_nMaxArgs, 14);
    EXPECT_STREQ(pFont->m_pszHelp,
                 "(nH, face, nW, nEsc, nOrient, nWgt,\nit, undrl, strk,\ncharset, outprec, "
                 "clipprec, qua, fam)\nsee the Win SDK func");
    EXPECT_STREQ(SysfuncLookupName("TexFill")->m_pszHelp,
                 "(nTexIdx, nPalIdx)\n fills texture with given palette index\nreturns success");
}

}  // namespace
