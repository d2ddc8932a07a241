/*
 * Checks a field of 16 × 16 cells that shows a window of a one-bit picture, moving or growing step
 * by step. A field is set up from a named record of the shared style state and then laid out. Each
 * Step fills the cells from the current offset or scale and only then moves on, so the cells lag
 * one step behind what OffsetX and Scale report. Draw turns the cells into picture calls, which a
 * fake surface records as text. A test therefore writes the record first, then starts the field,
 * steps it and looks at cells, offsets or calls.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "base/errors/AppException.h"
#include "ui/toolkit/dialogs/PinField.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/PictureSurfaceFake.h"

namespace {

using toolkittest::CPictureSurfaceFake;

// A one-bit picture with the listed pins (x, y from the top-left) lit.
StyleDIB OneBit(int32_t nWidth, int32_t nHeight, std::initializer_list<std::pair<int, int>> pins) {
    DIBHandle h = DIBCreate(nWidth, nHeight, 1);
    uint8_t* pBits = DIBBits(h.Lock());
    size_t nStride = size_t(DIBRowBytes(nWidth, 1));
    // Rows are stored bottom-up and the leftmost pin is the highest bit of its byte. In a 40 × 16
    // picture a row takes 8 bytes, so pin (3, 0) is mask 0x10 in byte 15 * 8 = 120. The bit is
    // or-ed in because pins can share a byte.
    for (auto [x, y] : pins) pBits[size_t(nHeight - y - 1) * nStride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return std::make_shared<const DIBHandle>(std::move(h));
}

// The padding at the end of each row is filled as well. A picture 100 wide has 128 bits in a row,
// so pin 100 is set in memory and reads as unlit only if the width is checked.
StyleDIB AllLit(int32_t nWidth, int32_t nHeight) {
    DIBHandle h = DIBCreate(nWidth, nHeight, 1);
    std::fill_n(DIBBits(h.Lock()), DIBRowBytes(nWidth, 1) * uint64_t(nHeight), uint8_t(0xFF));
    return std::make_shared<const DIBHandle>(std::move(h));
}

StyleDIB Picture16(int32_t nWidth, int32_t nHeight) {
    return std::make_shared<const DIBHandle>(DIBCreate(nWidth, nHeight, 16));
}

class PinFieldTest : public ::testing::Test {
protected:
    void SetUp() override { ResetUIStyleDefaults(); }
    void TearDown() override {
        // The style state and ExitSystem are shared by all tests. Clearing the flag here matters
        // when a test stops early, since no field steps while it is set.
        ResetUIStyleDefaults();
        ExitSystem.store(0);
    }

    // A pin record named "TEST" with 5 × 5 cells and the given animation.
    static void Pin(StyleDIB pDIB, int32_t nFlags, int32_t nStepX, int32_t nStepY,
                    int32_t nInterval = 75) {
        CPinPicture& pin = UIStyleState().m_pins["TEST"];
        pin.m_pDIB = std::move(pDIB);
        pin.m_nFlags = nFlags;
        pin.m_nStepX = nStepX;
        pin.m_nStepY = nStepY;
        pin.m_nInterval = nInterval;
        pin.m_nCellWidth = 5;
        pin.m_nCellHeight = 5;
    }
    // Inits from "TEST" at (10, 20) and lays out.
    static void Start(CPinField& field) {
        int32_t nInterval = 0, nWidth = 0, nHeight = 0;
        // A failed ASSERT leaves only this helper, not the test that called it. Layout has to
        // follow the init, as a field without a record takes its picture only then.
        ASSERT_EQ(field.InitFromName(10, 20, "TEST", nInterval, nWidth, nHeight), 1);
        field.Layout();
    }
    // The lit pins of the style, so that draws can be told apart.
    static void StylePins(CPictureSurfaceFake& surface, bool bUnlit) {
        auto& pics = UIStyleState().m_pictures;
        pics[26].m_pDIB = Picture16(5, 5);
        pics[27].m_pDIB = Picture16(5, 5);
        pics[28].m_pDIB = bUnlit ? Picture16(5, 5) : nullptr;
        surface.Name(pics[26].m_pDIB, "lit");
        surface.Name(pics[27].m_pDIB, "glow");
        if (bUnlit) surface.Name(pics[28].m_pDIB, "unlit");
    }
};

TEST_F(PinFieldTest, OffsetSequencesOfTheMovingModes) {
    struct Case {
        const char* pszName;
        int32_t nFlags;
        std::vector<int32_t> expect;  // offset x read by each step
    };
    // The picture is 100 wide and the window 16, so 84 is the last offset that shows a full
    // window. Moving on from there gives 0 again, or 84 for good with flag 32. Paging goes by the
    // window's 16 whatever the record's step: after 80 comes 96, which is past 84, so it starts
    // over.
    std::vector<int32_t> wrap, stay;
    for (int32_t i = 0; i <= 84; ++i) wrap.push_back(i);
    stay = wrap;
    wrap.insert(wrap.end(), {0, 1});
    stay.insert(stay.end(), {84, 84});
    for (const Case& test : {Case{"move", 1, wrap}, Case{"move, stay at the end", 1 | 32, stay},
                             Case{"page", 2, {0, 16, 32, 48, 64, 80, 0, 16}}}) {
        SCOPED_TRACE(test.pszName);
        Pin(OneBit(100, 16, {}), test.nFlags, 1, 0);
        CPinField field;
        Start(field);
        std::vector<int32_t> got;
        for (size_t i = 0; i < test.expect.size(); ++i) {
            got.push_back(field.OffsetX());
            field.Step();
        }
        EXPECT_EQ(got, test.expect);
        EXPECT_EQ(field.OffsetY(), 0);
    }
}

// In the cells 2 is lit, 1 is glowing and 0 is unlit. Step n reads offset n - 1, so the pin at x 3
// lights column 3 first, then 2, 1 and 0, and the column it has just left holds 1 until the next
// step. After step 5 only the glow in column 0 remains.
TEST_F(PinFieldTest, APinThatGoesOutGlowsForExactlyOneStep) {
    // One pin at (3, 0); the window moves right, so the lit cell moves left.
    Pin(OneBit(40, 16, {{3, 0}}), 1 | 4, 1, 0);
    CPinField field;
    Start(field);
    using S = std::vector<uint8_t>;
    auto row0 = [&] { return S{field.Cell(0, 0), field.Cell(0, 1), field.Cell(0, 2), field.Cell(0, 3)}; };
    field.Step();
    EXPECT_EQ(row0(), (S{0, 0, 0, 2}));
    field.Step();
    EXPECT_EQ(row0(), (S{0, 0, 2, 1}));
    field.Step();
    EXPECT_EQ(row0(), (S{0, 2, 1, 0}));
    field.Step();
    EXPECT_EQ(row0(), (S{2, 1, 0, 0}));
    field.Step();
    EXPECT_EQ(row0(), (S{1, 0, 0, 0}));
    field.Step();
    EXPECT_EQ(row0(), (S{0, 0, 0, 0}));

    // Drawn: the glowing cell with the afterglow pin, everything else unlit.
    Pin(OneBit(40, 16, {{3, 0}}), 1 | 4, 1, 0);
    CPinField drawn;
    Start(drawn);
    drawn.Step();
    drawn.Step();
    CPictureSurfaceFake surface;
    StylePins(surface, true);
    drawn.Draw(surface);
    std::vector<std::string> calls = surface.TakeCalls();
    // There is one draw for each cell, row by row: cell (r, c) is call 16 * r + c at x 10 + 5 * c
    // and y 20 + 5 * r. Call 255 is cell (15, 15), at 85, 95.
    ASSERT_EQ(calls.size(), 256u);
    EXPECT_EQ(calls[0], "Draw 10 20 5 5 unlit 0 0");
    EXPECT_EQ(calls[2], "Draw 20 20 5 5 lit 0 0");
    EXPECT_EQ(calls[3], "Draw 25 20 5 5 glow 0 0");
    EXPECT_EQ(calls[255], "Draw 85 95 5 5 unlit 0 0");
}

TEST_F(PinFieldTest, DrawingChoosesThePinPictureTheStyleHas) {
    struct Case {
        const char* pszName;
        int32_t nFlags;
        bool bUnlit;
        // Names the pictures for the lit cell and then for the glowing one; a single entry means
        // that nothing is drawn for the glowing cell.
        std::vector<std::string> expect;
    };
    // After two steps cell (0, 2) is lit and (0, 3) glows; the rest are unlit.
    for (const Case& test : {
             Case{"glow without flag 4 is drawn unlit", 1, true, {"lit", "unlit"}},
             Case{"no unlit picture: nothing for unlit cells", 1 | 4, false, {"lit", "glow"}},
             Case{"neither", 1, false, {"lit"}}}) {
        SCOPED_TRACE(test.pszName);
        Pin(OneBit(40, 16, {{3, 0}}), test.nFlags, 1, 0);
        CPinField field;
        Start(field);
        field.Step();
        field.Step();
        CPictureSurfaceFake surface;
        StylePins(surface, test.bUnlit);
        field.Draw(surface);
        std::vector<std::string> calls = surface.TakeCalls();
        if (test.bUnlit) {
            ASSERT_EQ(calls.size(), 256u);
            EXPECT_EQ(calls[2], "Draw 20 20 5 5 lit 0 0");
            EXPECT_EQ(calls[3], "Draw 25 20 5 5 " + test.expect[1] + " 0 0");
        } else {
            std::vector<std::string> expect{"Draw 20 20 5 5 lit 0 0"};
            if (test.expect.size() > 1) expect.push_back("Draw 25 20 5 5 glow 0 0");
            EXPECT_EQ(calls, expect);
        }
    }
}

TEST_F(PinFieldTest, ZoomShowsTheWindowReducedAboutTheCentreAndGrowsToFullSize) {
    Pin(AllLit(16, 16), 8, 0, 0);
    CPinField field;
    Start(field);
    auto litCells = [&] {
        std::set<std::pair<int, int>> lit;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if (field.Cell(r, c) == CPinField::kLit) lit.insert({r, c});
        return lit;
    };
    // The scale is noted before each step because that is the one the step uses; the step then
    // raises it by a tenth. The fifth step, at the end of the next loop, thus draws at a half.
    std::vector<double> scales{field.Scale()};
    field.Step();
    // At a tenth the 16 × 16 window shrinks to the one centre cell.
    EXPECT_EQ(litCells(), (std::set<std::pair<int, int>>{{8, 8}}));
    for (int i = 0; i < 4; ++i) {
        scales.push_back(field.Scale());
        field.Step();
    }
    // At a half it fills the middle 8 × 8 cells.
    std::set<std::pair<int, int>> half;
    // The expected cells follow pin = 8 + (cell - 8) / scale. At a half, cell 4 gives pin 0 and
    // cell 11 gives pin 14, while cell 12 gives 16, which is outside the window. At a tenth, cells
    // 7 and 9 already give -2 and 18.
    for (int r = 4; r < 12; ++r)
        for (int c = 4; c < 12; ++c) half.insert({r, c});
    EXPECT_EQ(litCells(), half);
    for (int i = 0; i < 7; ++i) {
        scales.push_back(field.Scale());
        field.Step();
    }
    // Tenths have no exact binary form, so the growing scales are compared with a tolerance. Once
    // full size is reached the scale must be exactly 1 and stay there.
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(scales[size_t(i)], 0.1 * (i + 1), 1e-9) << i;
    EXPECT_EQ(scales[10], 1.0);
    EXPECT_EQ(field.Scale(), 1.0);
    EXPECT_EQ(litCells().size(), 256u);

    // The cells show the window's own pins, reduced: at a half, cell (4, 4) shows pin (0, 0).
    Pin(OneBit(16, 16, {{0, 0}}), 8, 0, 0);
    CPinField one;
    Start(one);
    for (int i = 0; i < 5; ++i) one.Step();
    EXPECT_EQ(one.Cell(4, 4), CPinField::kLit);
    EXPECT_EQ(one.Cell(0, 0), CPinField::kUnlit);
}

// A change is noted only when the direction differs from the one before. A new pick may repeat the
// old direction, so not every multiple of 21 has to appear, and the test asks for more than two
// changes in 210 steps. The same seed must give the same walk, which keeps the test repeatable.
TEST_F(PinFieldTest, WanderingChangesDirectionEvery21Steps) {
    auto run = [](uint32_t nSeed) {
        CPinField field;
        int32_t nInterval = 0, nWidth = 0, nHeight = 0;
        EXPECT_EQ(field.InitFromName(0, 0, "NO SUCH PIN", nInterval, nWidth, nHeight), 0);
        field.Layout();
        field.SeedWander(nSeed);
        std::vector<std::pair<int32_t, int32_t>> dirs;
        std::vector<int> changes;
        for (int nStep = 1; nStep <= 210; ++nStep) {
            std::pair<int32_t, int32_t> before{field.StepX(), field.StepY()};
            field.Step();
            std::pair<int32_t, int32_t> after{field.StepX(), field.StepY()};
            if (after != before) changes.push_back(nStep);
            dirs.push_back(after);
        }
        return std::make_pair(dirs, changes);
    };
    auto [dirs, changes] = run(7);
    // Step y starts at 0, so the first change is certain; later ones fall on multiples of 21.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front(), 21);
    for (int nStep : changes) EXPECT_EQ(nStep % 21, 0) << nStep;
    EXPECT_GT(changes.size(), 2u);
    for (size_t i = 20; i < dirs.size(); ++i) {
        EXPECT_EQ(std::abs(dirs[i].first), 1);
        EXPECT_EQ(std::abs(dirs[i].second), 1);
    }
    EXPECT_EQ(run(7).first, dirs);
    EXPECT_NE(run(8).first, dirs);
}

TEST_F(PinFieldTest, NegativeOffsetsAndPinsOutsideThePictureAreUnlit) {
    Pin(AllLit(100, 16), 1, -1, 0);
    CPinField field;
    Start(field);
    field.Step();
    EXPECT_EQ(field.Cell(0, 0), CPinField::kLit);
    EXPECT_EQ(field.OffsetX(), -1);
    field.Step();
    EXPECT_EQ(field.OffsetX(), -2);
    // The second step read offset -1, so column 0 looks at pin -1 and column 1 at pin 0. Column 0
    // was lit a step ago and may still glow, hence the check for not lit rather than for unlit.
    EXPECT_NE(field.Cell(0, 0), CPinField::kLit);
    EXPECT_EQ(field.Cell(0, 1), CPinField::kLit);
    EXPECT_FALSE(field.IsSet(-1, 0, 0, 0));
    EXPECT_FALSE(field.IsSet(0, -1, 0, 0));
    EXPECT_FALSE(field.IsSet(100, 0, 0, 0));
    EXPECT_FALSE(field.IsSet(0, 16, 0, 0));
    EXPECT_TRUE(field.IsSet(99, 15, 0, 0));

    // Steps of a damaged style drive the offset to its limit, never past it.
    Pin(AllLit(100, 16), 1, INT32_MIN, INT32_MIN);
    CPinField far;
    Start(far);
    // The first step reads offset 0 and lights the cells, the second reads INT32_MIN and puts them
    // out, and by the third any afterglow is over. Adding the step again would overflow, so the
    // offset has to hold at the limit.
    for (int i = 0; i < 3; ++i) far.Step();
    EXPECT_EQ(far.OffsetX(), INT32_MIN);
    EXPECT_EQ(far.Cell(0, 15), CPinField::kUnlit);
}

TEST_F(PinFieldTest, IsSetReadsBottomUpPaddedRows) {
    // 10 × 3, rows padded to 4 bytes, stored bottom-up:
    //   y 0  X........X
    //   y 1  ..X.X.....
    //   y 2  .......X..
    DIBHandle h = DIBCreate(10, 3, 1);
    const uint8_t rows[12] = {0x01, 0x00, 0, 0, 0x28, 0x00, 0, 0, 0x80, 0x40, 0, 0};
    std::copy(rows, rows + 12, DIBBits(h.Lock()));
    CPinField field;
    field.SetPicture(std::make_shared<const DIBHandle>(std::move(h)), true);
    EXPECT_TRUE(field.OwnsPicture());
    EXPECT_EQ(field.PictureWidth(), 10);
    EXPECT_EQ(field.PictureHeight(), 3);
    const std::set<std::pair<int, int>> lit{{0, 0}, {9, 0}, {2, 1}, {4, 1}, {7, 2}};
    for (int y = -1; y <= 3; ++y)
        for (int x = -1; x <= 16; ++x)
            EXPECT_EQ(field.IsSet(x, y, 0, 0), lit.count({x, y}) == 1) << x << "," << y;

    // No picture, and a picture whose block stops short of its rows: nothing lit.
    field.SetPicture(nullptr, false);
    EXPECT_FALSE(field.IsSet(0, 0, 0, 0));
    DIBHandle cut = DIBCreate(10, 3, 1);
    std::fill_n(DIBBits(cut.Lock()), 12, uint8_t(0xFF));
    // The four bytes cut off belong to the top row, y 0, which is stored last. Row y 2 is still
    // whole but must read as unlit too: a picture that is too short is refused altogether, not row
    // by row.
    ASSERT_TRUE(cut.Resize(cut.Size() - 4));
    field.SetPicture(std::make_shared<const DIBHandle>(std::move(cut)), true);
    EXPECT_FALSE(field.IsSet(0, 2, 0, 0));
    EXPECT_FALSE(field.IsSet(0, 0, 0, 0));
}

// InitFromName returns 0 here yet still fills in usable values, so a caller can go on without a
// record. The field's own picture stays until Layout swaps it for the shared built-in one, which
// the field does not own.
TEST_F(PinFieldTest, MissingNameGivesTheBuiltInWanderingField) {
    StyleDIB pMine = OneBit(30, 20, {});
    CPinField field;
    field.SetPicture(pMine, true);
    int32_t nInterval = 0, nWidth = 0, nHeight = 0;
    EXPECT_EQ(field.InitFromName(3, 4, "NOT THERE", nInterval, nWidth, nHeight), 0);
    EXPECT_EQ(nInterval, 100);
    EXPECT_EQ(nWidth, 80);
    EXPECT_EQ(nHeight, 80);
    EXPECT_EQ(field.Flags(), 17u);
    EXPECT_EQ(field.StepX(), 1);
    EXPECT_EQ(field.StepY(), 0);
    EXPECT_EQ(field.Picture(), pMine);  // kept until the layout
    field.Layout();
    EXPECT_EQ(field.Picture(), BuiltInPinPicture());
    EXPECT_FALSE(field.OwnsPicture());
    EXPECT_EQ(field.PictureWidth(), 1024);
    EXPECT_EQ(field.PictureHeight(), 64);
    // A noise pattern: neither empty nor full in any 16 × 16 window.
    int nLit = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 1024; ++x) nLit += field.IsSet(x, y, 0, 0);
    EXPECT_GT(nLit, 1024 * 64 / 5);
    EXPECT_LT(nLit, 1024 * 64 / 2);
}

TEST_F(PinFieldTest, FoundRecordGivesItsValuesAndWholePictureMode) {
    StyleDIB pPic = Picture16(40, 30);
    Pin(pPic, CPinField::kWholePicture | 32, 7, 4, 250);
    UIStyleState().m_pins["TEST"].m_nCellWidth = 24;
    UIStyleState().m_pins["TEST"].m_nCellHeight = 18;
    CPinField field;
    int32_t nInterval = 0, nWidth = 0, nHeight = 0;
    // The record was stored as "TEST", so this also shows that the case of the name does not
    // matter.
    ASSERT_EQ(field.InitFromName(2, 3, "test", nInterval, nWidth, nHeight), 1);
    EXPECT_EQ(nInterval, 250);
    EXPECT_EQ(nWidth, 24);
    EXPECT_EQ(nHeight, 18);
    EXPECT_EQ(field.Rows(), 1);
    EXPECT_EQ(field.Picture(), pPic);
    EXPECT_FALSE(field.OwnsPicture());
    field.Layout();
    std::vector<std::pair<int32_t, int32_t>> offsets;
    // Here the offset is the position within the picture and is read after each step. In step 6, x
    // would be 42 and is held at the width of 40. In step 8, y would be 32, past the height of 30,
    // and goes back to 0.
    for (int i = 0; i < 8; ++i) {
        field.Step();
        offsets.emplace_back(field.OffsetX(), field.OffsetY());
    }
    // x stops at the width (flag 32), y starts again once past the height.
    EXPECT_EQ(offsets, (std::vector<std::pair<int32_t, int32_t>>{
                           {7, 4}, {14, 8}, {21, 12}, {28, 16}, {35, 20}, {40, 24}, {40, 28}, {40, 0}}));
    EXPECT_EQ(field.StepCount(), 0);
    CPictureSurfaceFake surface;
    surface.Name(pPic, "pic");
    field.Draw(surface);
    EXPECT_EQ(surface.TakeCalls(), std::vector<std::string>{"Draw 2 3 24 18 pic 40 0"});

    // Damaged cell sizes from a style stay within a picture's largest side.
    UIStyleState().m_pins["TEST"].m_nCellWidth = 0x7FFFFFFF;
    UIStyleState().m_pins["TEST"].m_nCellHeight = -5;
    UIStyleState().m_pins["TEST"].m_nFlags = 8;
    // The width is limited before it is multiplied by the 16 columns, as the raw value times 16
    // would not fit in 32 bits. A negative height counts as 0. The field is used again here, and
    // its scale starts at a tenth.
    ASSERT_EQ(field.InitFromName(0, 0, "TEST", nInterval, nWidth, nHeight), 1);
    EXPECT_EQ(nWidth, 16 * kMaxImageSide);
    EXPECT_EQ(nHeight, 0);
    EXPECT_DOUBLE_EQ(field.Scale(), 0.1);
}

TEST_F(PinFieldTest, NothingStepsWhileTheProgramExits) {
    Pin(AllLit(100, 16), 1, 1, 0);
    CPinField field;
    Start(field);
    // While the flag is set a step must leave offset, cells and count alone. Once it is cleared
    // the same field goes on from offset 0 as if the step had not been asked for.
    ExitSystem.store(1);
    field.Step();
    EXPECT_EQ(field.OffsetX(), 0);
    EXPECT_EQ(field.Cell(0, 0), CPinField::kUnlit);
    EXPECT_EQ(field.StepCount(), 0);
    ExitSystem.store(0);
    field.Step();
    EXPECT_EQ(field.OffsetX(), 1);
    EXPECT_EQ(field.Cell(0, 0), CPinField::kLit);
}

}  // namespace
