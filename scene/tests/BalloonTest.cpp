// Speech balloons drawn with the installed Liberation faces: their layout, their picture, their
// copy into the rasteriser's target, the module's fonts and count, and the furniture's balloons
// through the real scene port.
#include "scene/Balloons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/image/TextRenderer.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/raster/Blit16.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "testsupport/TempFolder.h"

namespace {

// DIBCreate takes the size from these two. A row of 640 pixels is 1280 bytes, a multiple of 4, so
// frame rows carry no padding and a test may treat the frame as 640 × 480 consecutive words.
constexpr int32_t kFrameWidth = 640;
constexpr int32_t kFrameHeight = 480;

// Matches a recorded call as a whole string, arguments included, so "RenderActorBalloons 0 1 1" is
// not found by its name alone.
bool Has(const std::vector<std::string>& calls, const std::string& strCall) {
    return std::find(calls.begin(), calls.end(), strCall) != calls.end();
}

// The started scene with a 640 × 480 frame bound to the rasteriser.
class BalloonTest : public ::testing::Test {
protected:
    // The scene starts once m_env has put the settings in place. GoogleTest's fatal assertions
    // cannot be used in a constructor, so the result is kept and the tests open with
    // ASSERT_TRUE(m_bStarted).
    explicit BalloonTest(scenetest::Settings settings = {}) : m_env(std::move(settings)) {
        m_bStarted = SceneInit();
        m_hFrame = DIBCreate(kFrameWidth, kFrameHeight, 16);
        uint8_t* pHeader = m_hFrame.Lock();
        TheSoftRenderer()->SetTarget(pHeader, DIBBits(pHeader), 16);
    }
    ~BalloonTest() override {
        // The rasteriser holds raw pointers into m_hFrame, which is destroyed after this body. The
        // target is unbound first, and SceneExit then runs while m_env still exists.
        TheSoftRenderer()->SetTarget(nullptr, nullptr, 16);
        SceneExit();
    }

    uint16_t* Frame() { return reinterpret_cast<uint16_t*>(DIBBits(m_hFrame.Lock())); }
    // The balloon's pixel at column x of row y counted from its top.
    static uint16_t At(const CSceneBalloon& b, int32_t x, int32_t y) {
        // Pictures are stored bottom row first: in a picture 50 rows high, y = 0 reads memory row
        // 49. Stride16 counts bytes, so it is halved to step in 16-bit words.
        return b.Pixels()[(b.Height() - 1 - y) * (Stride16(b.Width()) / 2) + x];
    }
    // Measures with font slot 1, the slot whose metrics the size checks below expect a balloon to
    // use.
    static int32_t LineHeight(std::string_view text) {
        return TexTextExtent(BalloonFont(1).get(), text).nHeight;
    }

    // Declared first, so it is built before the frame handle and destroyed after it.
    scenetest::CSceneEnv m_env;
    bool m_bStarted = false;
    DIBHandle m_hFrame;
};

TEST_F(BalloonTest, BoxGrowsWithLinesAndWidthUpToItsLimits) {
    ASSERT_TRUE(m_bStarted);
    CSceneBalloon b;
    b.SetText("a\nbb\nccc");
    ASSERT_EQ(b.BuildBitmap(), 1);
    int32_t h = LineHeight("ccc");
    // A font that measured as almost nothing would make the size formulas below meaningless, so
    // the test stops here.
    ASSERT_GT(h, 8);
    // Each line takes its height plus 2, and 32 rows are added below the text for the tail. With h
    // = 18, three lines give 20 × 3 + 32 = 92. The width is that of the widest line plus 10
    // columns at each end.
    EXPECT_EQ(b.Height(), (h + 2) * 3 + 32);
    EXPECT_EQ(b.Width(), TexTextExtent(BalloonFont(1).get(), "ccc").nWidth + 20);

    // The text is cut to kSceneBalloonTextMax, and even the cut line is too wide for 640 columns.
    // The height must still be that of one line: a long line is limited in width, not wrapped.
    b.SetText(std::string(2000, 'W'));
    EXPECT_EQ(b.Text().size(), kSceneBalloonTextMax);
    ASSERT_EQ(b.BuildBitmap(), 1);
    EXPECT_EQ(b.Width(), 640);
    EXPECT_EQ(b.Height(), (h + 2) + 32);

    std::string strLines;
    // With h = 18, forty lines would ask for 40 × 20 + 32 = 832 rows, so the height has to stop at
    // 480.
    for (int i = 0; i < 40; ++i) strLines += "line\n";
    b.SetText(strLines);
    ASSERT_EQ(b.BuildBitmap(), 1);
    EXPECT_EQ(b.Height(), 480);
}

// Transparent (0) everywhere but the box, its rounded ends and the tail; no hole in the box.
TEST_F(BalloonTest, PictureIsTheBoxAndTailOnTransparentZero) {
    ASSERT_TRUE(m_bStarted);
    for (int32_t nScheme : {0, 1, 6, 15}) {
        SCOPED_TRACE(nScheme);
        CSceneBalloon b;
        b.m_nColor = nScheme;
        b.SetText("Hello there\nsecond line");
        ASSERT_EQ(b.BuildBitmap(), 1);
        // nBottom is the first row below the box, where the 32 tail rows begin, and r is the
        // column where the right rounded end begins. For W = 110, r is 100 and the tail's middle
        // column c is 90 / 2 + 10 = 55.
        const int32_t W = b.Width(), H = b.Height(), nBottom = H - 32, r = W - 10;
        const int32_t c = (r - 10) / 2 + 10;
        uint16_t nBox = TexPixelValue(BalloonBoxColor(nScheme), 16);
        uint16_t nText = TexPixelValue(BalloonTextColor(nScheme), 16);
        int nTextPixels = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                uint16_t v = At(b, x, y);
                // Takes in just the part that must be solid: the 10 rounded columns at each end
                // are left out, as are the last column and row of the box. For W = 110 that leaves
                // columns 10 to 98.
                bool bInBox = x >= 10 && x < r - 1 && y < nBottom - 1;
                if (bInBox) {
                    // The copy into the frame skips pixels of value 0, so a 0 here would let the
                    // scene show through the balloon.
                    ASSERT_NE(v, 0) << x << "," << y;
                }
                // Below the box only the tail may be drawn, no further than 3 columns to either
                // side of c.
                if (y >= nBottom && v != 0) {
                    ASSERT_GE(x, c - 3) << y;
                    ASSERT_LE(x, c + 3) << y;
                }
                // Exactly three values may occur. Smoothed text would add blends of the box and
                // text colours and fail here.
                ASSERT_TRUE(v == 0 || v == nBox || v == nText) << x << "," << y << " " << v;
                nTextPixels += v == nText ? 1 : 0;
            }
        EXPECT_GT(nTextPixels, 20) << "the text is drawn";
        // The corners of the box row by row, then the two ends of the picture's last row: the
        // first four prove that the ends are rounded, the last two that nothing but the tail lies
        // below the box.
        for (auto [x, y] : {std::pair{0, 0}, {W - 1, 0}, {0, nBottom - 1}, {W - 1, nBottom - 1},
                            {0, H - 1}, {W - 1, H - 1}})
            EXPECT_EQ(At(b, x, y), 0) << x << "," << y;
        EXPECT_NE(At(b, c, nBottom + 10), 0) << "the tail";
    }
}

TEST_F(BalloonTest, ShorterTextKeepsThePictureAndClearsItFirst) {
    ASSERT_TRUE(m_bStarted);
    CSceneBalloon b;
    b.m_nColor = 5;
    b.SetText("WWWW");
    ASSERT_EQ(b.BuildBitmap(), 1);
    // Kept to tell a reused picture from a new one: the rebuild with a slightly narrower text must
    // return the same address.
    const uint16_t* pFirst = b.Pixels();
    int32_t nWidth = b.Width(), nHeight = b.Height();
    // Marks where the picture is transparent, which the rebuild must clear.
    auto* pMarks = const_cast<uint16_t*>(b.Pixels());
    // Fills the first row in memory, which is the bottom row of the picture. It is transparent
    // except where the tail may reach, so drawing the new box alone would not remove the marks.
    std::fill_n(pMarks, Stride16(nWidth) / 2, uint16_t(0x1234));
    b.m_nColor = 2;
    b.SetText("WWW");
    ASSERT_EQ(b.BuildBitmap(), 1);
    // "WWW" would fit a narrower picture, but the old one is kept along with its size, so Width()
    // may be larger than the current text needs.
    EXPECT_EQ(b.Pixels(), pFirst);
    EXPECT_EQ(b.Width(), nWidth);
    EXPECT_EQ(b.Height(), nHeight);
    uint16_t nBox = TexPixelValue(BalloonBoxColor(2), 16);
    uint16_t nText = TexPixelValue(BalloonTextColor(2), 16);
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            uint16_t v = At(b, x, y);
            // The mark 0x1234 and the colours of scheme 5 both count as leftovers unless they
            // equal a colour of scheme 2.
            ASSERT_TRUE(v == 0 || v == nBox || v == nText) << "old scheme left at " << x << "," << y;
        }
    EXPECT_EQ(At(b, 0, b.Height() - 1), 0);
    // Much smaller: a new picture of the new size.
    b.SetText("W");
    ASSERT_EQ(b.BuildBitmap(), 1);
    // Losing three of the four letters is enough for the old picture to be given up, where losing
    // one was not.
    EXPECT_LT(b.Width(), nWidth - 20);
}

TEST_F(BalloonTest, UpdateDisplayCopiesAtTheSpeakerAndSetsTheClientRectangle) {
    ASSERT_TRUE(m_bStarted);
    CScene& scene = *TheScene();
    CSceneBalloon b;
    b.SetText("Hi");
    ASSERT_EQ(b.BuildBitmap(), 1);
    // Building also enters the balloon among the scene's clients, marks that entry dirty and asks
    // for a balloon redraw. The dirty mark is what lets the unforced update below draw.
    ASSERT_GE(b.m_nClient, 0);
    EXPECT_EQ(scene.Client(b.m_nClient)->kind, kBalloonClientKind);
    EXPECT_EQ(scene.Client(b.m_nClient)->dirty, 1);
    EXPECT_TRUE(SceneState().bBalloonRedraw);
    b.m_x = 300;
    b.m_y = 40;
    ASSERT_EQ(b.UpdateDisplay(0, 1), 1);
    const SceneClient& c = *scene.Client(b.m_nClient);
    // m_x is the middle of the balloon and the half width is rounded down: a width of 61 gives 300
    // - 30 = 270.
    int32_t nLeft = 300 - b.Width() / 2;
    EXPECT_EQ(c.left, nLeft);
    // m_y counts up from the bottom of the frame, while the client rectangle counts down from the
    // top. A balloon 52 rows high gets top 388 and bottom 440.
    EXPECT_EQ(c.top, 480 - 40 - b.Height());
    EXPECT_EQ(c.right, nLeft + b.Width());
    EXPECT_EQ(c.bottom, 440);
    EXPECT_EQ(c.dirty, 0);
    // The picture's bottom row lands 40 rows above the frame's bottom.
    const uint16_t* pFrame = Frame();
    int32_t nRow = int32_t(Stride16(kFrameWidth) / 2);
    int nDiffer = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            uint16_t v = At(b, x, b.Height() - 1 - y);
            // Frame memory also starts with the bottom row, so y runs upwards here and the At call
            // above turns its own row count round to match.
            uint16_t f = pFrame[(40 + y) * nRow + nLeft + x];
            // Counts both kinds of error: a drawn pixel that did not arrive, and a transparent one
            // that changed the frame, which is expected to hold 0 beforehand.
            nDiffer += (v != 0 && f != v) || (v == 0 && f != 0);
        }
    EXPECT_EQ(nDiffer, 0);
    // The first update cleared the dirty mark, so an unforced second one has nothing to do and
    // returns 0.
    EXPECT_EQ(b.UpdateDisplay(0, 1), 0) << "clean and not forced";
    // Positions at the ends of the 32-bit range would overflow in a plain sum with the balloon's
    // size and could wrap back on screen. The update is forced, so its 0 comes from the position
    // and not from a clean entry.
    for (auto [x, y] : {std::pair{-5000, 40}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX},
                        {300, INT32_MIN}}) {
        SCOPED_TRACE(::testing::Message() << x << "," << y);
        b.m_x = x;
        b.m_y = y;
        EXPECT_EQ(b.UpdateDisplay(1, 1), 0) << "off screen";
        // The rectangle of the earlier successful update must not survive, or the scene would
        // still take the balloon to be there.
        EXPECT_EQ(scene.Client(b.m_nClient)->left, kEmptyRectMark);
    }
}

// Gives a depth of 0x4000, between the two values the test fills the depth buffer with. A larger
// value is nearer.
struct CDepth : IBalloonDepthSource {
    uint16_t nDepth = 0x4000;
    uint16_t BalloonDepth() const override { return nDepth; }
};

TEST_F(BalloonTest, DepthSourceHidesTheBalloonBehindNearerPixels) {
    ASSERT_TRUE(m_bStarted);
    CSoftRenderer& target = *TheSoftRenderer();
    ASSERT_NE(target.m_pDepth, nullptr);
    CDepth depth;
    CSceneBalloon b;
    b.m_pDepthSource = &depth;
    b.SetText("behind");
    ASSERT_EQ(b.BuildBitmap(), 1);
    b.m_x = 320;
    b.m_y = 100;
    // Each stored 0x5000 is nearer than the balloon's 0x4000, so no pixel may be drawn. The later
    // fill with 0x1000 is farther away and lets the same balloon through, which shows that depth
    // alone hid it.
    std::fill_n(target.m_pDepth, target.m_nDepthCapacity, uint16_t(0x5000));
    b.UpdateDisplay(1, 0);
    const uint16_t* pFrame = Frame();
    size_t nPixels = size_t(Stride16(kFrameWidth) / 2) * kFrameHeight;
    EXPECT_TRUE(std::all_of(pFrame, pFrame + nPixels, [](uint16_t v) { return v == 0; }));
    std::fill_n(target.m_pDepth, target.m_nDepthCapacity, uint16_t(0x1000));
    b.UpdateDisplay(1, 0);
    EXPECT_FALSE(std::all_of(pFrame, pFrame + nPixels, [](uint16_t v) { return v == 0; }));
}

TEST_F(BalloonTest, DestroyingMoreThanWereCountedStopsAtZero) {
    ASSERT_TRUE(m_bStarted);
    int32_t nBefore = LiveBalloonCount();
    {
        // A balloon built with true stays outside the module's bookkeeping: it neither raises the
        // live count nor takes a client entry, even after a build.
        CSceneBalloon detached(true);
        EXPECT_EQ(LiveBalloonCount(), nBefore);
        detached.SetText("x");
        detached.BuildBitmap();
        EXPECT_EQ(detached.m_nClient, -1);
    }
    // Declared outside the block because the entry is looked up after the balloon is gone.
    int32_t nClient;
    {
        auto pOld = std::make_unique<CSceneBalloon>();
        pOld->BuildBitmap();
        nClient = pOld->m_nClient;
        EXPECT_EQ(LiveBalloonCount(), nBefore + 1);
        // The module starts again under the balloon.
        BalloonExit();
        // The restart sets the count to 0 while pOld still lives, so its destructor would take the
        // count to -1. It must stop at 0 and write the trace line instead.
        ASSERT_EQ(BalloonInit(), 1);
        EXPECT_EQ(LiveBalloonCount(), 0);
        // Checked before the block ends, so the message found afterwards must come from pOld's
        // destruction.
        EXPECT_FALSE(m_env.m_trace.Has("NegBal!"));
    }
    EXPECT_EQ(LiveBalloonCount(), 0);
    EXPECT_TRUE(m_env.m_trace.Has("NegBal!\n"));
    EXPECT_EQ(TheScene()->Client(nClient)->owner, nullptr) << "the client entry is given back";
}

// A balloon picture that cannot be had is reported and the balloon stays blank; nothing ends.
TEST_F(BalloonTest, PictureThatCannotBeHadIsReportedNotFatal) {
    ASSERT_TRUE(m_bStarted);
    BalloonImageAllocator previous =
        SetBalloonImageAllocator([](int32_t, int32_t) { return DIBHandle(); });
    CSceneBalloon b;
    b.SetText("a peer's words");
    EXPECT_EQ(b.BuildBitmap(), 0);
    // The allocator outlives this test's objects, so it is put back before the checks. The build
    // above uses a non-fatal EXPECT, which cannot leave the test early and skip this line.
    SetBalloonImageAllocator(previous);
    EXPECT_EQ(b.Pixels(), nullptr);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(m_env.TakeReports().size(), 1u);
    EXPECT_TRUE(m_env.m_trace.Has("109"));
    b.m_x = 320;
    // The update is forced, so the 0 comes from the absent picture and not from a clean entry.
    EXPECT_EQ(b.UpdateDisplay(1, 1), 0);
    const uint16_t* pFrame = Frame();
    EXPECT_TRUE(std::all_of(pFrame, pFrame + kFrameWidth * kFrameHeight,
                            [](uint16_t v) { return v == 0; }));
    // The next text gets its picture.
    EXPECT_EQ(b.BuildBitmap(), 1);
    // No new text was set: the failed build kept the old one, and building again with the former
    // allocator is enough.
    EXPECT_NE(b.Pixels(), nullptr);
}

class BalloonsOffTest : public BalloonTest {
protected:
    // The base constructor starts the scene, so the setting has to be handed to it; set in this
    // body it would come after SceneInit.
    BalloonsOffTest() : BalloonTest(scenetest::Settings{{"UseBalloons", "0"}}) {}
};

TEST_F(BalloonsOffTest, NothingIsBuiltAndNoClientEntryMade) {
    ASSERT_TRUE(m_bStarted);
    EXPECT_FALSE(UseBalloons());
    CSceneBalloon b;
    b.SetText("quiet");
    // Switched off counts as success: the build returns 1, unlike the 0 of a failed allocation,
    // though there is no picture.
    EXPECT_EQ(b.BuildBitmap(), 1);
    EXPECT_EQ(b.m_nClient, -1);
    EXPECT_EQ(b.Pixels(), nullptr);
    EXPECT_EQ(TheScene()->ClientCount(), 0);
}

TEST(BalloonFonts, SettingsGiveTheSlotsAndAFontWithoutCommaFails) {
    {
        // Uses no fixture, since each block needs its own settings and calls BalloonInit itself
        // without starting the scene.
        scenetest::CSceneEnv env(scenetest::Settings{{"BalloonLarge", "Arial,0"}});
        ASSERT_EQ(BalloonInit(), 1);
        const platform::CFontRequest& small = BalloonFont(0)->pFont->Request();
        EXPECT_EQ(small.strFace, "Times New Roman");
        EXPECT_EQ(small.nHeight, -8);
        // No "BalloonMedium": Arial at 12 points.
        const platform::CFontRequest& medium = BalloonFont(1)->pFont->Request();
        EXPECT_EQ(medium.strFace, "Arial");
        // Points become pixels at 72 points to the inch: at 96 dots per inch, 12 points are 16
        // pixels.
        EXPECT_EQ(BalloonFont(1)->pFont->EmPixels(), 12 * platform::DisplayDpiY() / 72);
        EXPECT_EQ(BalloonFont(2)->pFont->Request().nHeight, -20) << "size 0 takes the default";
        // The slots are 0 to 2, so slot 3 is refused although its font text is well formed.
        EXPECT_EQ(SetBalloonFont(3, "Arial,12"), 0);
        // A face nobody has falls back to the default face, as fontconfig answers.
        EXPECT_EQ(SetBalloonFont(0, "No Such Face Anywhere,9"), 1);
        EXPECT_NE(BalloonFont(0), nullptr);
        BalloonExit();
        EXPECT_EQ(BalloonFont(1), nullptr);
    }
    // Spoils one setting at a time while the others keep their defaults, so each of the three must
    // be able to fail BalloonInit by itself. BalloonExit follows the failed start too, before env
    // goes away.
    for (const char* pszSetting : {"BalloonSmall", "BalloonMedium", "BalloonLarge"}) {
        SCOPED_TRACE(pszSetting);
        scenetest::CSceneEnv env(scenetest::Settings{{pszSetting, "Arial12"}});
        EXPECT_EQ(BalloonInit(), 0);
        BalloonExit();
    }
}

// A furniture group of a real room: its balloon through the scene port, rebuilt by a font
// change, drawn by the scene's pass, and deleted with the others.
class FurnitureBalloonTest : public BalloonTest {
protected:
    // The base constructor has already started the scene when this body runs. The loader and the
    // group list only have to be in place before a test calls BuildRoom.
    FurnitureBalloonTest() {
        m_strPath = m_folder.Write("box.rd", scenetest::kFloorOnlyRoom).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        m_spaces->m_fnSpaceGroups = [this](CSpaceRecord*) {
            return std::vector<CPRGroup*>{&m_group};
        };
    }

    // These members are destroyed before the base destructor calls SceneExit, so the group and the
    // fake port are already gone when the scene shuts down.
    testsupport::CTempFolder m_folder{"scene-balloons"};
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    CPRGroup m_group;
};

// The shell's miniature of the room shows the room that was: each build drops it, once, and a
// failed build too (the old room is gone either way).
TEST_F(FurnitureBalloonTest, BuildingARoomDropsTheScopePicture) {
    ASSERT_TRUE(m_bStarted);
    basetest::CPortFake<basetest::CShellPortFake> shell;
    // Taking the calls empties the record, so each use counts only the drops since the last one.
    auto Drops = [&] {
        std::vector<std::string> calls = shell->m_rec.TakeCalls();
        return std::count(calls.begin(), calls.end(), "DiscardScopePicture");
    };
    ASSERT_EQ(TheScene()->BuildRoom("Box"), 1);
    EXPECT_EQ(Drops(), 1);
    // Without a loader the fake has no room to give. The result of the build is not checked,
    // because the drop must happen whichever way it ends.
    m_spaces->m_fnLoadRoom = nullptr;
    TheScene()->BuildRoom("Missing");
    EXPECT_EQ(Drops(), 1);
}

TEST_F(FurnitureBalloonTest, FontChangeRebuildsTheGroupsBalloon) {
    ASSERT_TRUE(m_bStarted);
    ASSERT_EQ(TheScene()->BuildRoom("Box"), 1);
    m_group.SetBalloonColor(3, 0);
    // The leading ~ is a mark and not part of the text: the balloon shows "Welcome!". The last
    // argument 1 has the picture made at once.
    ASSERT_EQ(m_group.Say("~Welcome!", 0, 1), 1);
    ASSERT_TRUE(m_group.m_pBalloon);
    // With false, DrawnBalloon only looks up an existing balloon and returns null when none was
    // made, so the check cannot create what it looks for.
    CSceneBalloon* pDrawn = DrawnBalloon(*m_group.m_pBalloon, false);
    ASSERT_NE(pDrawn, nullptr);
    EXPECT_EQ(pDrawn->Text(), "Welcome!");
    EXPECT_EQ(pDrawn->m_nColor, 3);
    EXPECT_EQ(LiveBalloonCount(), 1);
    EXPECT_EQ(TheScene()->m_nFurnBalloons, 1);
    int32_t nWidth = pDrawn->Width();
    // The change from the default 12 points to 30 rebuilds the balloon in place: pDrawn stays
    // valid and only its picture grows.
    ASSERT_EQ(SetBalloonFont(1, "Arial,30"), 1);
    EXPECT_GT(pDrawn->Width(), nWidth + 20);
    EXPECT_TRUE(Has(m_spaces->m_rec.Calls(), "TryLockBusy"));
    EXPECT_TRUE(Has(m_spaces->m_rec.Calls(), "UnlockBusy"));

    // While another thread holds the busy lock the furniture is left alone.
    m_spaces->m_fnTryLockBusy = [] { return false; };
    // The font change itself still succeeds, but the balloon keeps its 30-point picture, so its
    // width stays above the first one although 12 points are set again.
    ASSERT_EQ(SetBalloonFont(1, "Arial,12"), 1);
    EXPECT_GT(pDrawn->Width(), nWidth + 20);
    m_spaces->m_fnTryLockBusy = nullptr;

    // Placed by the group, copied at its screen point.
    m_group.m_pBalloon->m_ptScreen = {320, 60};
    ScenePort()->ShowBalloon(*m_group.m_pBalloon, 1, 1);
    const SceneClient& client = *TheScene()->Client(pDrawn->m_nClient);
    // The y of m_ptScreen counts from the bottom of the frame, so 60 gives a rectangle bottom of
    // 420.
    EXPECT_EQ(client.bottom, 480 - 60);
    EXPECT_EQ(client.left, 320 - pDrawn->Width() / 2);

    TheScene()->RenderBalloons(1, 1);
    EXPECT_TRUE(Has(m_env.m_pActors->m_rec.Calls(), "RenderActorBalloons 0 1 1"));
    // Read before the deletion, after which pDrawn no longer points to a balloon.
    int32_t nClient = pDrawn->m_nClient;
    DelAllBalloons(true);
    EXPECT_FALSE(m_group.m_pBalloon);
    EXPECT_EQ(TheScene()->Client(nClient)->owner, nullptr) << "the client entry is given back";

    // Said without a redraw: the picture is made when the balloon is first shown.
    ASSERT_EQ(m_group.Say("later", 0, 0), 1);
    // The group holds its balloon already, but the drawn one does not exist until ShowBalloon
    // below makes it.
    EXPECT_EQ(DrawnBalloon(*m_group.m_pBalloon, false), nullptr);
    m_group.m_pBalloon->m_ptScreen = {100, 100};
    ScenePort()->ShowBalloon(*m_group.m_pBalloon, 1, 1);
    ASSERT_NE(DrawnBalloon(*m_group.m_pBalloon, false), nullptr);
    EXPECT_EQ(DrawnBalloon(*m_group.m_pBalloon, false)->Text(), "later");
    EXPECT_GT(DrawnBalloon(*m_group.m_pBalloon, false)->Width(), 0);
    m_group.RemoveBalloon();
    // Removing the balloon has to bring down both counts, the module's and the scene's own count
    // of furniture balloons.
    EXPECT_EQ(LiveBalloonCount(), 0);
    EXPECT_EQ(TheScene()->m_nFurnBalloons, 0);
    EXPECT_TRUE(SceneState().bFullFramePending);
}

}  // namespace
