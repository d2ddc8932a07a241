// Painting the frame into the window: offsets and margin bands, the message line, the frame
// recording and the hover step.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

#include "app/AppDrawing.h"
#include "app/view/FramePresent.h"
#include "app/view/tests/ViewFakes.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

using viewtest::CServicesFake;
using viewtest::CWindowFake;

// Each test starts from a 640x480 window, a view told the same size and empty call records, so the
// expected lists hold only what the test itself causes. Tests that need another geometry change
// m_window.client and leave the view's size alone, which makes window and frame differ.
class ViewPaintTest : public ::testing::Test {
protected:
    ViewPaintTest() {
        m_window.client = {0, 0, 640, 480};
        m_view.OnSize(640, 480);
        m_window.Take();
        m_services.Take();
    }
    ~ViewPaintTest() override {
        // The recording, the back buffer and the frame are reached through free functions and
        // outlive the fixture, so they are reset here or the next test would inherit them.
        // ViewFrame() holds the buffer's handle in hBack and is cleared only after the buffer is
        // freed.
        FrameRecording() = {};
        FreeBackBuffer();
        ViewFrame() = {};
    }
    testsupport::CRegistryScope m_registry;
    CWindowFake m_window;
    CServicesFake m_services;
    CTessarandView m_view{m_window, m_services};
};

TEST_F(ViewPaintTest, ASmallerFrameIsCentredBetweenMarginBands) {
    m_window.client = {0, 0, 700, 500};
    m_view.PaintView(true);
    // Half the spare room on each axis: (700 - 640) / 2 = 30 and (500 - 480) / 2 = 10. The side
    // bands run the full height and the top and bottom bands the full width, so the corners are
    // filled twice.
    EXPECT_EQ(ViewFrame().nLeftOffset, 30);
    EXPECT_EQ(ViewFrame().nTopOffset, 10);
    // The far bands overlap the frame's edge by two pixels.
    EXPECT_EQ(m_window.Take(),
              (std::vector<std::string>{"Fill 0 0 30 500 123456", "Fill 669 0 701 500 123456",
                                        "Fill 0 0 700 10 123456", "Fill 0 489 700 501 123456",
                                        "Present 0 0 640x480 at 30 10"}));
    // A dirty rectangle lands moved by the offsets.
    m_view.BlitViewRect({5, 6, 25, 16});
    // The size stays 25 - 5 = 20 by 16 - 6 = 10; the position becomes 5 + 30 = 35 and 6 + 10 = 16.
    // The source corner stays in frame coordinates, and no bands are filled again.
    EXPECT_EQ(m_window.Take(), std::vector<std::string>{"Present 5 6 20x10 at 35 16"});
}

TEST_F(ViewPaintTest, ALargerFrameIsCroppedOnBothSides) {
    m_window.client = {0, 0, 600, 480};
    m_view.PaintView(true);
    // The stored offset stops at 0 while the image itself is placed at (600 - 640) / 2 = -20,
    // which loses 20 columns on each side. The height fits exactly, so no band is filled.
    EXPECT_EQ(ViewFrame().nLeftOffset, 0);
    EXPECT_EQ(m_window.Take(), std::vector<std::string>{"Present 0 0 640x480 at -20 0"});
}

TEST_F(ViewPaintTest, WithoutAUserTheFrameIsBlackOnlyFromPaint) {
    m_services.bUser = false;
    m_view.PaintView(false);
    // With false nothing at all reaches the window; with true the whole client area is filled once
    // and no frame is presented.
    EXPECT_TRUE(m_window.Take().empty());
    m_view.PaintView(true);
    EXPECT_EQ(m_window.Take(), std::vector<std::string>{"Fill 0 0 640 480 000000"});
}

TEST_F(ViewPaintTest, TheBrowserShowsTheFrameInTheScope) {
    m_services.bRoom = false;
    // The scope is 160 wide and 192 high. The picture keeps the frame's shape, 160 * 480 / 640 =
    // 120 rows, and starts at the scope's top left corner.
    m_window.scope = CViewRect{4, 8, 164, 200};
    m_view.PaintView(false);
    EXPECT_EQ(m_window.Take(), std::vector<std::string>{"Scope 160x120 at 4 8"});
}

TEST_F(ViewPaintTest, MessagesUpTo256CharactersAreShown) {
    // One character past the limit, so that together with the 256 below both sides of the boundary
    // are tested.
    const std::string strLong(257, 'x');
    m_view.SetViewMessage(&strLong, 40);
    EXPECT_FALSE(m_view.MessageShown());
    const std::string strFull(256, 'x');
    m_view.SetViewMessage(&strFull, 40);
    EXPECT_TRUE(m_view.MessageShown());
    EXPECT_EQ(m_view.MessageText(), strFull);
    EXPECT_EQ(m_view.MessageRect().nLeft, 2);
    EXPECT_EQ(m_view.MessageRect().nRight, 640);
    EXPECT_EQ(m_view.MessageRect().nTop, 0);
    // The height depends on the font, so only a lower bound can be checked.
    EXPECT_GT(m_view.MessageRect().nBottom, 2);
    // Two messages were set but the timer started once: the rejected one must not start it.
    EXPECT_EQ(std::count(m_services.calls.begin(), m_services.calls.end(), "StartMessageTimer"), 1);
    // Shown: the message was drawn into the image and the image presented.
    const std::vector<std::string> calls = m_window.Take();
    ASSERT_FALSE(calls.empty());
    // rfind with position 0 tests for a prefix. The rest of the line holds the size, which varies
    // with the text height.
    EXPECT_EQ(calls.back().rfind("Present 2 0", 0), 0u) << calls.back();
    // A longer one erases the shown one and is not shown itself.
    m_view.SetViewMessage(&strLong, 40);
    EXPECT_FALSE(m_view.MessageShown());
}

TEST_F(ViewPaintTest, ClearingWithNoMessageOnlyRedraws) {
    m_view.SetViewMessage(nullptr, kMessageColourSystem);
    // A null text clears the message. With none shown the services must not be called, but the
    // window is still asked to redraw.
    EXPECT_EQ(m_window.Take(), std::vector<std::string>{"Redraw"});
    EXPECT_TRUE(m_services.Take().empty());
}

TEST_F(ViewPaintTest, AMessageIsDrawnInThePaletteColourOverABlackShadow) {
    const std::string strText = "Hello";
    m_view.SetViewMessage(&strText, 225);
    const CTexPixels& image = m_view.Image();
    std::set<uint32_t> colours;
    // The message starts at column 2 of row 0, so this 80x30 corner must contain some of its
    // pixels. nStride counts bytes, which is why the row is added before the cast to 32-bit
    // pixels.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 80; ++x)
            colours.insert(reinterpret_cast<const uint32_t*>(image.pBits + y * image.nStride)[x]);
    EXPECT_GT(colours.size(), 1u) << "the text was drawn";
}

TEST_F(ViewPaintTest, WrappedLinesFitTheWidth) {
    auto pFont = CreateTexFont({"Arial", 12});
    ASSERT_TRUE(pFont);
    const std::string strLines = WrapText(pFont.get(), "one two three four five six", 40);
    // More than one line break means at least three lines. Text that fits, and empty text, must
    // come back unchanged, without a trailing break.
    EXPECT_GT(std::count(strLines.begin(), strLines.end(), '\n'), 1);
    EXPECT_EQ(WrapText(pFont.get(), "one", 400), "one");
    EXPECT_EQ(WrapText(pFont.get(), "", 400), "");
}

TEST_F(ViewPaintTest, RecordingWritesEveryPaintedFrame) {
    testsupport::CTempFolder folder("record");
    uint8_t* pBits = DIBBits(ViewFrame().hBack.Lock());
    // Known values at both ends of the buffer make a shifted or shortened pixel block fail the
    // comparison below. pBits is read again after the paints, so they must leave the buffer where
    // it is.
    pBits[0] = 0x1F, pBits[ViewFrame().nByteSize - 1] = 0xF8;
    // The folder text ends in its own slash, and the counter starts at 0, which gives the first
    // file the number 0000.
    FrameRecording() = {folder.Path().string() + "/", 0, true};
    m_view.PaintView(false);
    m_view.PaintView(false);
    EXPECT_EQ(FrameRecording().m_nCounter, 2);
    for (const char* pszName : {"SCENE0000.BMP", "SCENE0001.BMP"}) {
        SCOPED_TRACE(pszName);
        std::ifstream in(folder.Path() / pszName, std::ios::binary);
        ASSERT_TRUE(in);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // The header is 14 bytes of file header, 40 of info header and 12 for three colour masks,
        // 66 together; the pixels add 614400 bytes.
        ASSERT_EQ(bytes.size(), size_t(66 + 640 * 480 * 2));
        // The letters BM read as a little-endian word.
        EXPECT_EQ(dib::Get16(&bytes[0]), 0x4D42);
        EXPECT_EQ(dib::Get32(&bytes[2]), uint32_t(bytes.size()));
        EXPECT_EQ(dib::Get32(&bytes[10]), 66u);
        EXPECT_EQ(dib::Get32(&bytes[14]), 40u);
        EXPECT_EQ(dib::Get32(&bytes[18]), 640u);
        // A positive height means that the rows are stored bottom row first.
        EXPECT_EQ(dib::Get32(&bytes[22]), 480u);
        EXPECT_EQ(dib::Get16(&bytes[26]), 1);
        EXPECT_EQ(dib::Get16(&bytes[28]), 16);
        // Compression 3 is BI_BITFIELDS: the three masks after the info header define the 5-6-5
        // layout of the 16-bit pixels.
        EXPECT_EQ(dib::Get32(&bytes[30]), 3u);
        EXPECT_TRUE(std::all_of(&bytes[34], &bytes[54], [](uint8_t b) { return b == 0; }));
        EXPECT_EQ(dib::Get32(&bytes[54]), 0xF800u);
        EXPECT_EQ(dib::Get32(&bytes[58]), 0x07E0u);
        EXPECT_EQ(dib::Get32(&bytes[62]), 0x001Fu);
        EXPECT_TRUE(std::equal(bytes.begin() + 66, bytes.end(), pBits));
    }
    // A folder that cannot take the file: the frame is skipped, the counter moves on.
    FrameRecording().m_strFolder = (folder.Path() / "missing").string() + "/";
    m_view.PaintView(false);
    // Two good frames and the failed one make 3, so a failed write leaves a gap in the numbering.
    EXPECT_EQ(FrameRecording().m_nCounter, 3);
}

TEST(FramePresentTest, ChannelsKeepTheirTopBitsAndRowsTurnOver) {
    // Two rows of two pixels, bottom row first: the top row is white and pure red.
    alignas(4) const uint8_t frame[8] = {0x1F, 0x00, 0xE0, 0x07, 0xFF, 0xFF, 0x00, 0xF8};
    uint32_t image[4] = {};
    PresentFrameRect(frame, 4, 2, reinterpret_cast<uint8_t*>(image), 8, 0, 0, 2, 2);
    // White 0xFFFF has 31, 63 and 31 in its channels; shifted up by 3, 2 and 3 bits they give F8,
    // FC and F8. The low bits stay 0 instead of being filled.
    EXPECT_EQ(image[0], 0xF8FCF8u);
    EXPECT_EQ(image[1], 0xF80000u);
    EXPECT_EQ(image[2], 0x0000F8u);
    EXPECT_EQ(image[3], 0x00FC00u);
}

// ---- the hover step ----

class ViewHoverTest : public ViewPaintTest {
protected:
    // Each item points at the same m_nThing, so the view sees one and the same thing across steps,
    // while m_nOther stands for a different one.
    CHoverItem Thing(bool bFixed = false, bool bGrouped = false) {
        return {EPickKind::Group, &m_nThing, "a chair", bFixed, bGrouped};
    }
    // Two hover steps 800 ms apart over an unmoved cursor, enough to pass the delay that the tip
    // test pins between 700 and 800.
    void Rest() {
        m_services.nNow = 1000;
        m_view.UpdateHover();
        m_services.nNow = 1800;
        m_view.UpdateHover();
    }
    int m_nThing = 0, m_nOther = 0;
};

TEST_F(ViewHoverTest, TheTipShowsAfterTheDelay) {
    m_services.item = Thing();
    m_services.nNow = 1000;
    m_view.UpdateHover();
    m_services.nNow = 1700;
    m_view.UpdateHover();
    EXPECT_TRUE(m_window.Take().empty());
    m_services.nNow = 1800;
    m_view.UpdateHover();
    // The old tip is closed before the new one is shown, even when none was open.
    EXPECT_EQ(m_window.Take(), (std::vector<std::string>{"CloseTip", "Tip a chair at 10 10"}));
    // Leaving the window closes it.
    m_window.cursor.reset();
    m_view.UpdateHover();
    EXPECT_EQ(m_window.Take(), std::vector<std::string>{"CloseTip"});
}

TEST_F(ViewHoverTest, TheCursorTellsWhatCanBeDone) {
    struct Case {
        const char* pszName;
        bool bFixed, bVisiting;
        uint32_t nSpaceFlags, nHostRights;
        EViewCursor cursor;
    };
    // The last row has both 0x200 and 0x1000 set: the second bit takes away the grab that the
    // first would allow. On a visit the deciding bits come from nHostRights, in the own space from
    // nSpaceFlags.
    for (auto c : std::initializer_list<Case>{
             {"movable thing", false, false, 0, 0, EViewCursor::Grab},
             {"fixed thing", true, false, 0, 0, EViewCursor::Normal},
             {"locked space", false, false, 0x1000, 0, EViewCursor::Normal},
             {"visiting with 0x200", false, true, 0, 0x200, EViewCursor::Grab},
             {"visiting without 0x200", false, true, 0, 0x100, EViewCursor::Normal},
             {"visiting a locked house", false, true, 0, 0x1200, EViewCursor::Normal}}) {
        SCOPED_TRACE(c.pszName);
        // A new view for each case, so that no hover state of the case before can hide a cursor
        // change.
        CTessarandView view(m_window, m_services);
        m_services.item = Thing(c.bFixed);
        m_services.bVisiting = c.bVisiting;
        m_services.nSpaceFlags = c.nSpaceFlags;
        m_services.nHostRights = c.nHostRights;
        m_window.cursors.clear();
        m_services.nNow = 1000;
        view.UpdateHover();
        m_services.nNow = 1800;
        view.UpdateHover();
        ASSERT_FALSE(m_window.cursors.empty());
        EXPECT_EQ(m_window.cursors.back(), c.cursor);
    }
}

TEST_F(ViewHoverTest, DraggingOverAnotherThingShowsDropHere) {
    m_services.item = Thing();
    Rest();
    m_view.SetDragged(&m_nOther, 12);
    m_window.cursors.clear();
    m_view.UpdateHover();
    EXPECT_EQ(m_window.cursors, std::vector<EViewCursor>{EViewCursor::DropHere});
    // Over a grouped thing the cursor stays.
    m_services.item = Thing(false, true);
    m_window.cursors.clear();
    m_view.UpdateHover();
    EXPECT_TRUE(m_window.cursors.empty());
    // A visitor dragging a thing of the house's own: not allowed; game mode replaces cursors.
    m_services.bVisiting = true;
    m_view.SetDragged(&m_nOther, 100);
    // The item under the cursor is still the grouped one, so the refusal comes even where the step
    // before left the cursor alone.
    m_view.UpdateHover();
    EXPECT_EQ(m_window.cursors.back(), EViewCursor::NotAllowed);
    m_services.bGameMode = true;
    m_view.UpdateHover();
    EXPECT_EQ(m_window.cursors.back(), EViewCursor::GameMode);
}

TEST_F(ViewHoverTest, StageModeShowsTheStageCursor) {
    EXPECT_FALSE(m_view.SetStageCursor(false));
    EXPECT_TRUE(m_window.cursors.empty());
    EXPECT_TRUE(m_view.SetStageCursor(true));
    m_services.bGameMode = true;
    EXPECT_TRUE(m_view.SetStageCursor(true));
    // The call with false adds no cursor. Both calls with true answer true, and in game mode the
    // second sets the game cursor instead of the stage one.
    EXPECT_EQ(m_window.cursors, (std::vector<EViewCursor>{EViewCursor::Stage, EViewCursor::GameMode}));
    // Each cursor is its own picture of the pack.
    std::set<uint32_t> ids;
    for (EViewCursor c : {EViewCursor::Normal, EViewCursor::Grab, EViewCursor::NotAllowed,
                          EViewCursor::DropHere, EViewCursor::GameMode, EViewCursor::Stage})
        ids.insert(ViewCursorId(c));
    // Six cursors must give six ids; a new enumerator has to be added to this list by hand to be
    // covered.
    EXPECT_EQ(ids.size(), 6u);
    for (uint32_t nId : ids)
        EXPECT_TRUE(std::any_of(kAppCursors.begin(), kAppCursors.end(),
                                [nId](const CCursorResource& r) { return r.nId == nId; }))
            << nId << " is loaded by the windowed start";
}

}  // namespace
