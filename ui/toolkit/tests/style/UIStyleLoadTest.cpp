/*
 * Runs whole style loads through LoadUIStyle() and checks what each leaves in the shared style
 * state. Most tests fill a CStyleFixture with streams and storages, Store() writes it as a .style
 * file into a temporary folder, and the loader finds it through the path the space manager's fake
 * gives. Results are read back from the style accessors, the calls recorded by the fakes, the
 * registry and the trace. That state outlives a test, so the fixture resets it before and after
 * each one. Time comes from a manual clock, which makes waits and durations exact. The last test
 * loads the shipped style from its own folder instead.
 */
#include <gtest/gtest.h>

#include "base/testing/ShellPortFake.h"
#include "base/program/AppHooks.h"
#include "base/image/DrawValues.h"
#include "base/settings/Registry.h"
#include "base/testing/DrawValuesFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/threads/Clock.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/tests/UIStyleTestUtil.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"
#include "ui/toolkit/testing/StyleObjectsFake.h"

namespace {

namespace fs = std::filesystem;
using toolkittest::CStyleFixture;
using toolkittest::CStyleObjectsFake;

// The text the slot's font was made from, as the fake remembers it; a slot without a font gives an
// empty text.
std::string Font(EStyleFont n) { return CStyleObjectsFake::TextOf(StyleFont(n)); }

// The load's clock: it moves when told to, and each wait is recorded and may change the files.
class CStyleLoadClock : public platform::CManualClock {
public:
    // The hook runs before the wait returns, so a loader that tries again after waiting finds the
    // files as the hook left them. The base class then moves the clock on by nMs without really
    // waiting.
    void Sleep(uint32_t nMs) override {
        m_sleeps.push_back(int32_t(nMs));
        if (m_fnOnSleep) m_fnOnSleep();
        CManualClock::Sleep(nMs);
    }
    std::vector<int32_t> m_sleeps;
    std::function<void()> m_fnOnSleep;
};

class UIStyleLoadTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ResetUIStyleDefaults();
        // Paths are made by plain joining, here and in StylePath(), so the folder needs its
        // closing slash.
        m_spaces.m_strFolder = m_styles.Path().string() + "/";
        platform::SetBaseFolder(m_base.Path());
        // Temporary files go to a folder of the test's own, so that other programs' files
        // never count.
        const char* pszTmp = getenv("TMPDIR");
        // Copied into a string because the setenv() below may invalidate the pointer getenv()
        // gave.
        m_strSavedTmp = pszTmp ? pszTmp : "";
        setenv("TMPDIR", m_tmp.Path().c_str(), 1);
        // Counted after TMPDIR has changed, so that this count and the one in TearDown() look at
        // the same folder.
        m_nTempFiles = TempFileCount();
    }
    void TearDown() override {
        ResetUIStyleDefaults();
        platform::SetBaseFolder({});
        // One test turns a user profile on. The flag and the name are cleared before
        // RegSetBasePath(), so that the base path is worked out without the profile.
        UserProfileActive = false;
        SetUserProfileName("");
        RegSetBasePath();
        // No load leaves its inflated file behind.
        EXPECT_EQ(TempFileCount(), m_nTempFiles);
        if (m_strSavedTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", m_strSavedTmp.c_str(), 1);
        ReportTest::TearDown();
    }

    // Counts the files whose names begin with "Q7", the start of the loader's temporary names. A
    // folder that cannot be opened sets ec and gives an empty range, hence 0 and no exception.
    static size_t TempFileCount() {
        size_t n = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(platform::TempFolder(), ec))
            n += entry.path().filename().string().starts_with("Q7");
        return n;
    }
    // Writes the style under strName, where LoadUIStyle(strName) will look. The container is put
    // together in m_work, so its by-products stay out of the folders that the tests inspect.
    void Store(const std::string& strName, const CStyleFixture& style) {
        toolkittest::WriteBytes(m_styles.Path() / (strName + ".style"), style.StyleBytes(m_work.Path()));
    }
    std::string Bmp(const DIBHandle& h) { return toolkittest::BmpBytes(h, m_work.Path()); }
    std::string StylePath(const std::string& strName) const {
        return m_spaces.m_strFolder + strName + ".style";
    }
    // The number of loads that got as far as announcing themselves to the shell. Failed ones count
    // too, while a refused name or a style already loaded does not.
    int Loads() {
        int n = 0;
        for (const std::string& strCall : m_shell.Calls()) n += strCall == "BeforeStyleLoad";
        return n;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_styles{"styles"};
    testsupport::CTempFolder m_base{"base"};
    testsupport::CTempFolder m_work{"work"};
    testsupport::CTempFolder m_tmp{"tmp"};
    std::string m_strSavedTmp;
    toolkittest::CSpaceManHooksFake m_spaces;
    toolkittest::CShellHooksFake m_shell;
    CStyleObjectsFake m_objects;
    basetest::CDrawValuesFake m_drawValues;
    // Declared before m_clockScope, which installs it, so the scope ends while the clock still
    // exists. The two references further down are shorthands into this same object.
    CStyleLoadClock m_clock;
    platform::CScopedClock m_clockScope{m_clock};
    std::vector<int32_t>& m_sleeps = m_clock.m_sleeps;
    std::function<void()>& m_fnOnSleep = m_clock.m_fnOnSleep;
    size_t m_nTempFiles = 0;
};

TEST_F(UIStyleLoadTest, TextLinesSetEveryNameTheyBeginWith) {
    CStyleFixture style;
    // A name need only begin the line, so DIALOGBKXYZ sets DIALOGBK. Values keep their low byte:
    // 256, 257, 258 become 0, 1, 2. In the panelbk line the blank before the second comma stops
    // the parse after two numbers, so that colour keeps its reset value.
    style.m_streams["Colors"] =
        "DIALOGBKXYZ:1,2,3\n"
        "STANDARDBK:256,257,258\n"
        "EDITBK 4,5,6\n"         // no colon
        "editText:7,8\n"         // not all three: kept
        "panelbk: 9, 10 ,11\n"   // "%d" skips blanks before a number only
        "VIDEOBK:9,10,11";       // no line feed: not used
    // The SMALLBOLD line also begins with SMALL and so replaces Tahoma there. The CAPTIONINFO line
    // sets CAPTION as well, but the CAPTION line after it takes that one back and leaves
    // CAPTIONINFO alone. A carriage return stays part of the font text, and a line without a colon
    // sets nothing.
    style.m_streams["Fonts"] =
        "SMALL:Tahoma,8\n"
        "SMALLBOLD:Arial,*9B\n"
        "CAPTIONINFO:Arial,12\n"
        "CAPTION:Verdana,10\r\n"
        "TOOLTIP Arial,7\n";
    // MENUBORDER has no colon and keeps its 2; the blank before −4 is skipped.
    style.m_streams["Metrics"] =
        "PANELGAP:7\n"
        "MENUBORDER\n"
        "NCBUTTOP:x\n"
        "SHOWCASEBORDER: -4\n";
    // "1" still counts as on with a carriage return behind it, while "yes" is not a number and
    // leaves the switch off.
    style.m_streams["Settings"] =
        "tiledialogs:1\n"
        "TILEXFERMON:0\n"
        "TILEMENUS\n"
        "TranspPanelBut:1\r\n"
        "TILEPANEL:yes\n";
    Store("Lines", style);
    ASSERT_EQ(LoadUIStyle("Lines"), 1);

    struct Color {
        EStyleColor n;
        uint32_t cr;
    };
    // Colours that were not read keep their reset values, some of which carry a 2 in the top byte;
    // a colour read from the file has 0 there.
    for (auto [n, cr] : std::initializer_list<Color>{{SC_DIALOGBK, StyleRGB(1, 2, 3)},
                                                    {SC_STANDARDBK, StyleRGB(0, 1, 2)},
                                                    {SC_EDITBK, 0x02FFFFFF},
                                                    {SC_EDITTEXT, 0x02000000},
                                                    {SC_PANELBK, 0xCECECE},
                                                    {SC_VIDEOBK, StyleRGB(64, 64, 64)}}) {
        SCOPED_TRACE(StyleColorName(n));
        EXPECT_EQ(StyleColor(n), cr);
    }
    // Each font line sets every name that is a prefix of it; the later line decides.
    EXPECT_EQ(Font(SF_SMALL), "Arial,*9B");
    EXPECT_EQ(Font(SF_SMALLBOLD), "Arial,*9B");
    EXPECT_EQ(Font(SF_CAPTION), "Verdana,10\r");
    EXPECT_EQ(Font(SF_CAPTIONINFO), "Arial,12");
    EXPECT_EQ(Font(SF_TOOLTIP), "");
    EXPECT_EQ(StyleMetric(SM_PANELGAP), 7);
    EXPECT_EQ(StyleMetric(SM_MENUBORDER), 2);
    EXPECT_EQ(StyleMetric(SM_NCBUTTOP), 0);
    EXPECT_EQ(StyleMetric(SM_SHOWCASEBORDER), -4);
    EXPECT_TRUE(StyleSwitch(SS_TILEDIALOGS));
    EXPECT_FALSE(StyleSwitch(SS_TILEXFERMON));
    EXPECT_FALSE(StyleSwitch(SS_TILEMENUS));
    EXPECT_TRUE(StyleSwitch(SS_TRANSPPANELBUT));
    EXPECT_FALSE(StyleSwitch(SS_TILEPANEL));
    EXPECT_EQ(LoadedStylePath(), StylePath("Lines"));
}

TEST_F(UIStyleLoadTest, ALineTooLongStopsItsStream) {
    struct Case {
        size_t nLength;  // of the line before the line feed
        bool bApplied;   // the line itself and the one after it
    };
    // The limit lies between these two lengths: 1023 characters before the line feed are read,
    // 1024 are not. The load succeeds either way, and the stream's remaining lines are simply left
    // unread.
    for (auto [nLength, bApplied] : std::initializer_list<Case>{{1023, true}, {1024, false}}) {
        SCOPED_TRACE(nLength);
        // Without this the colours of the first case would still be set in the second and hide the
        // lines that were dropped.
        ResetUIStyleDefaults();
        std::string strLong = "STANDARDTEXT:1,2,3";
        // Padding with blanks after the numbers leaves the values readable, so length alone
        // decides.
        strLong.resize(nLength, ' ');
        CStyleFixture style;
        style.m_streams["Colors"] = strLong + "\nXMLINES:4,5,6\n";
        // Each length gets a name of its own, so the second load cannot be taken for a repeat of
        // the first.
        Store("Long" + std::to_string(nLength), style);
        ASSERT_EQ(LoadUIStyle(("Long" + std::to_string(nLength)).c_str()), 1);
        EXPECT_EQ(StyleColor(SC_STANDARDTEXT), bApplied ? StyleRGB(1, 2, 3) : 0u);
        EXPECT_EQ(StyleColor(SC_XMLINES), bApplied ? StyleRGB(4, 5, 6) : 0u);
    }
}

TEST_F(UIStyleLoadTest, FontsStartFromNoneAndRoomDialogSharesDialog) {
    CStyleFixture plain;  // no "Fonts" at all
    Store("Plain", plain);
    CStyleFixture shared;
    shared.m_streams["Fonts"] = "DIALOG:Arial,9\nHUGE:Impact,30\n";
    Store("Shared", shared);

    ASSERT_EQ(LoadUIStyle("Shared"), 1);
    // The pointers are equal: a style that names DIALOG but no room dialog font gets one font in
    // two slots.
    EXPECT_EQ(StyleFont(SF_ROOMDIALOG), StyleFont(SF_DIALOG));
    EXPECT_EQ(Font(SF_HUGE), "Impact,30");
    // Empties the record, so that the calls read further down belong to the next load.
    m_objects.TakeCalls();

    // Fonts do not carry over from the style before: without a "Fonts" stream each slot ends
    // empty, apart from HUGE, which has a default text.
    ASSERT_EQ(LoadUIStyle("Plain"), 1);
    for (int n = 0; n < kStyleFontCount; ++n)
        if (n != SF_HUGE) {
            EXPECT_EQ(StyleFont(EStyleFont(n)), nullptr) << StyleFontName(EStyleFont(n));
        }
    EXPECT_EQ(Font(SF_HUGE), "Arial,*24HI");
    // The shared font went once, with the other fonts of the style, before the new ones came.
    std::vector<std::string> calls = m_objects.TakeCalls();
    ASSERT_GE(calls.size(), 3u);
    // Arial was held by two slots but is deleted once. Both deletions come ahead of the first
    // creation, so fonts of two styles do not exist side by side.
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"DeleteFont Arial,9", "DeleteFont Impact,30",
                                        "CreateFont Arial,*24HI"}));
    // Releasing the style lets go of the one font left, the default for HUGE.
    ReleaseUIStyle();
    EXPECT_EQ(m_objects.TakeCalls(), std::vector<std::string>{"DeleteFont Arial,*24HI"});
}

TEST_F(UIStyleLoadTest, PicturesAreCutClippedAndCounted) {
    CStyleFixture style;
    // The sheet is made small on purpose, 250 × 150, so that some of the fixed sub-picture
    // rectangles cross its edges or miss it.
    style.m_streams["Bitmap"] = Bmp(toolkittest::PatternPicture(250, 150, 24));
    // Three rows share the 31 lines: 31 / 3 = 10 each, and the odd line is left over.
    style.m_streams["Toolbars"] = Bmp(toolkittest::PatternPicture(100, 31, 16));
    style.m_streams["ItemPics"] = Bmp(toolkittest::PatternPicture(170, 20, 24));
    style.m_streams["MenuPics"] = Bmp(toolkittest::PatternPicture(64, 16, 16));
    style.m_streams["Metrics"] = "MENUPICWIDTH:0\n";
    Store("Sheets", style);
    ASSERT_EQ(LoadUIStyle("Sheets"), 1);

    struct Pic {
        int32_t n, nWidth, nHeight;
    };
    // Clipping keeps what lies on the sheet: a corner at y 132 leaves 150 − 132 = 18 rows, and one
    // at x 180 leaves 250 − 180 = 70 columns. A corner beyond either edge gives size 0 and no
    // picture, and the load still succeeds.
    for (auto [n, nWidth, nHeight] : std::initializer_list<Pic>{
             {24, 16, 16},   // inside
             {0, 180, 18},   // reaches below the sheet
             {2, 70, 18},    // and past its right edge
             {58, 0, 0},     // corner outside: no picture
             {5, 0, 0}}) {   // corner below the sheet
        SCOPED_TRACE(n);
        const CStyleSubPicture& pic = StylePicture(n);
        EXPECT_EQ(pic.m_nWidth, nWidth);
        EXPECT_EQ(pic.m_nHeight, nHeight);
        ASSERT_EQ(bool(pic.m_pDIB), nWidth > 0);
        if (!pic.m_pDIB) continue;
        // The sheet has 24 bits per pixel, the pieces cut from it 16.
        EXPECT_EQ(DIBBitCount(pic.m_pDIB->Lock()), 16);
        EXPECT_EQ(DIBWidth(pic.m_pDIB->Lock()), nWidth);
        // The top-left pixel is the sheet's at the rectangle's corner.
        EXPECT_EQ(toolkittest::Pixel16(*pic.m_pDIB, 0, 0),
                  Pack565(uint8_t(pic.x), uint8_t(pic.y), 100));
    }
    const CStyleToolbars& bars = StyleToolbars();
    EXPECT_EQ(bars.m_nWidth, 100);
    EXPECT_EQ(bars.m_nHeight, 10);
    EXPECT_EQ(bars.m_nButtons, 4);
    for (int nRow = 0; nRow < 3; ++nRow) {
        ASSERT_TRUE(bars.m_rows[nRow]);
        EXPECT_EQ(toolkittest::Pixel16(*bars.m_rows[nRow], 3, 0), Pack565(3, uint8_t(10 * nRow), 100));
    }
    EXPECT_EQ(StyleItemPictures().m_nCount, 2);
    EXPECT_EQ(StyleItemPictures().m_nHeight, 20);
    EXPECT_EQ(DIBBitCount(StyleItemPictures().m_pDIB->Lock()), 16);
    // A picture width of 0 gives no pictures, not a division fault.
    EXPECT_EQ(StyleMenuPictures().m_nCount, 0);
    EXPECT_EQ(StyleMenuPictures().m_nHeight, 16);
}

TEST_F(UIStyleLoadTest, PinInfoKeepsResetValuesWhereItDoesNotParse) {
    DIBHandle hPins = DIBCreate(8, 4, 1);
    CStyleFixture style;
    // Two of the six numbers are given, so the other four stay at their reset values 1, 75, 5, 5.
    style.m_storages["ROOM"] = {{"Bitmap", Bmp(hPins)}, {"Info", "5,2\n"}};
    // Nothing here parses as a number, so the record keeps all its reset values.
    style.m_storages["NETGET"] = {{"Info", "a,b,c,d,e,f\n"}};
    style.m_storages["TRAVEL"] = {{"Info", "1,2,3,4,5,6"}};  // a first line needs no line feed
    // Bytes that are no bitmap leave this pin without a picture; the rest of the style loads as
    // usual.
    style.m_storages["WARN"] = {{"Bitmap", "not a bitmap"}};
    Store("Pins", style);
    ASSERT_EQ(LoadUIStyle("Pins"), 1);

    struct Pin {
        const char* pszName;
        std::array<int32_t, 6> values;
        int nBits;  // 0: no picture
    };
    // WIZARD has no storage in the style at all, yet its record is there with the reset values.
    for (const auto& [pszName, values, nBits] : std::initializer_list<Pin>{
             {"ROOM", {5, 2, 1, 75, 5, 5}, 1},
             {"NETGET", {17, 1, 1, 75, 5, 5}, 0},
             {"TRAVEL", {1, 2, 3, 4, 5, 6}, 0},
             {"WARN", {17, 1, 1, 75, 5, 5}, 0},
             {"WIZARD", {17, 1, 1, 75, 5, 5}, 0}}) {
        SCOPED_TRACE(pszName);
        const CPinPicture* pPin = FindPinPicture(pszName);
        ASSERT_NE(pPin, nullptr);
        EXPECT_EQ((std::array<int32_t, 6>{pPin->m_nFlags, pPin->m_nStepX, pPin->m_nStepY,
                                          pPin->m_nInterval, pPin->m_nCellWidth,
                                          pPin->m_nCellHeight}),
                  values);
        ASSERT_EQ(bool(pPin->m_pDIB), nBits != 0);
        if (nBits) {
            // Unlike the sheet pieces, which become 16-bit, a pin picture stays at 1 bit.
            EXPECT_EQ(DIBBitCount(pPin->m_pDIB->Lock()), nBits);  // kept at its depth
        }
    }
    for (const char* pszName : kPinPictureNames) EXPECT_NE(FindPinPicture(pszName), nullptr);

    // The next style resets the record in place; a holder of the old picture keeps it.
    const CPinPicture* pRoom = FindPinPicture("ROOM");
    // Takes a share in the picture, as a window that is still drawing with it would.
    StyleDIB pHeld = pRoom->m_pDIB;
    Store("NoPins", CStyleFixture{});
    ASSERT_EQ(LoadUIStyle("NoPins"), 1);
    // The record's address must survive a load, because callers may hold the pointer; what it
    // points to is reset. The picture is shared, so the copy held above stays readable after the
    // record has let go of it.
    EXPECT_EQ(FindPinPicture("ROOM"), pRoom);
    EXPECT_FALSE(pRoom->m_pDIB);
    EXPECT_EQ(pRoom->m_nFlags, 17);
    EXPECT_EQ(DIBWidth(pHeld->Lock()), 8);
}

TEST_F(UIStyleLoadTest, AMissingFileStillWritesLastStyleAndResetsMenuColours) {
    // The name and the flag must be set before RegSetBasePath(), which moves the registry base to
    // the profile. The style's name can then be looked for both in the product's part and in the
    // profile's.
    SetUserProfileName("Anna");
    UserProfileActive = true;
    RegSetBasePath();
    // Values no reset would produce, so that the check below proves both were set again.
    SetStyleColor(SC_MENUBK, 1);
    SetStyleColor(SC_MENUGRAYTEXT, 2);

    EXPECT_EQ(LoadUIStyle("Gone"), 0);
    // The name is stored although no such file exists, once for the product and once under the
    // profile.
    EXPECT_EQ(RegGetProductString("Selections", "LastStyle"), "Gone");
    EXPECT_EQ(RegGetString("Selections", "LastStyle"), "Gone");
    // These four come from the system colours the fake hands out. The grey text has no such source
    // here and returns to its reset value.
    EXPECT_EQ(StyleColor(SC_MENUBK), 0x505050u);
    EXPECT_EQ(StyleColor(SC_MENUTEXT), 0x606060u);
    EXPECT_EQ(StyleColor(SC_MENUSELBK), 0x707070u);
    EXPECT_EQ(StyleColor(SC_MENUSELTEXT), 0x808080u);
    EXPECT_EQ(StyleColor(SC_MENUGRAYTEXT), 0x02FFFFFFu);
    // The load was announced, but "AfterStyleLoad" does not follow one that failed.
    EXPECT_EQ(m_shell.Calls(), std::vector<std::string>{"BeforeStyleLoad"});
    EXPECT_EQ(m_spaces.Calls(), std::vector<std::string>{"MakeItemPath 0 Gone 11"});
    EXPECT_EQ(LoadedStylePath(), "");
    // No path counts as loaded, while both animation paths are already set, in the base folder.
    EXPECT_EQ(StyleLargeAVIPath(), m_base.Path().string() + "/__lrg.avi");
    EXPECT_EQ(StyleSmallAVIPath(), m_base.Path().string() + "/__sml.avi");

    // No name writes nothing and means "STANDARD".
    m_spaces.TakeCalls();
    EXPECT_EQ(LoadUIStyle(nullptr), 0);
    EXPECT_EQ(LoadUIStyle(""), 0);
    // The nameless loads looked for "STANDARD" but left the stored name alone.
    EXPECT_EQ(RegGetString("Selections", "LastStyle"), "Gone");
    EXPECT_EQ(m_spaces.Calls(), (std::vector<std::string>{"MakeItemPath 0 STANDARD 11",
                                                          "MakeItemPath 0 STANDARD 11"}));
}

TEST_F(UIStyleLoadTest, NamesThatAreNoPlainFileNameAreRefused) {
    // Parent steps, either kind of slash, a leading dot and a wildcard. Each is turned away before
    // the registry is written, the shell is told or a path is built.
    for (const char* pszName : {"..\\..\\secret", "a/b", "x\\y", ".hidden", "*"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(LoadUIStyle(pszName), 0);
        EXPECT_EQ(RegGetProductString("Selections", "LastStyle"), "");
    }
    EXPECT_TRUE(m_shell.Calls().empty());
    EXPECT_TRUE(m_spaces.Calls().empty());
    EXPECT_NE(Trace().find("E UIStyle name '..\\..\\secret'\n"), std::string::npos);
}

TEST_F(UIStyleLoadTest, TheLoadedStyleIsNotLoadedAgain) {
    CStyleFixture style;
    style.m_streams["Colors"] = "DIALOGBK:1,1,1\n";
    Store("STANDARD", style);
    ASSERT_EQ(LoadUIStyle(nullptr), 1);
    // Serves as a marker: a real load would put 1,1,1 back, so the 7 surviving shows that the file
    // was not read again.
    SetStyleColor(SC_DIALOGBK, 7);
    // The name is compared without regard to case, and an empty one stands for "STANDARD". Each
    // call reports success though nothing is loaded.
    for (const char* pszName : {"STANDARD", "standard", ""}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(LoadUIStyle(pszName), 1);
    }
    EXPECT_EQ(Loads(), 1);
    EXPECT_EQ(StyleColor(SC_DIALOGBK), 7u);
    // The name is written all the same.
    EXPECT_EQ(RegGetProductString("Selections", "LastStyle"), "standard");
}

TEST_F(UIStyleLoadTest, AFileThatIsNoStyleKeepsThePreviousOne) {
    CStyleFixture good;
    good.m_streams["Bitmap"] = Bmp(toolkittest::PatternPicture(64, 64, 16));
    good.m_streams["Fonts"] = "DIALOG:Arial,9\n";
    good.m_streams["Colors"] = "DIALOGBK:1,1,1\n";
    Store("Good", good);
    // Two ways to fail: this file inflates properly but holds no style, and the next one does not
    // inflate at all.
    toolkittest::WriteBytes(m_styles.Path() / "Text.style", toolkittest::Deflate("just text"));
    toolkittest::WriteBytes(m_styles.Path() / "Raw.style", "not even zlib");

    int nRenewed = 0;
    int32_t nListener = AddStyleLoadListener([&] { ++nRenewed; });
    ASSERT_EQ(LoadUIStyle("Good"), 1);
    EXPECT_EQ(nRenewed, 1);
    // Changed after the good load, so that the failed loads show whether they refresh the menu
    // colours.
    m_objects.m_sysColors[ESysColor::Menu] = 0x515151;
    for (const char* pszName : {"Text", "Raw"}) {
        SCOPED_TRACE(pszName);
        // The container is opened before the old style is given up, so fonts, pictures and colours
        // stay. The menu colours are the exception: they are read from the system again even when
        // the load fails.
        EXPECT_EQ(LoadUIStyle(pszName), 0);
        EXPECT_EQ(Font(SF_DIALOG), "Arial,9");
        EXPECT_TRUE(StylePicture(24).m_pDIB);
        EXPECT_EQ(StyleColor(SC_DIALOGBK), StyleRGB(1, 1, 1));
        EXPECT_EQ(StyleColor(SC_MENUBK), 0x515151u);
    }
    // The loaded path was forgotten, so the good style loads again.
    EXPECT_EQ(LoadedStylePath(), "");
    EXPECT_EQ(LoadUIStyle("Good"), 1);
    // Good, Text, Raw and Good again: the failures are announced as well.
    EXPECT_EQ(Loads(), 4);
    EXPECT_EQ(m_shell.Calls().back(), "AfterStyleLoad");
    // Only the two loads that took renew the windows.
    EXPECT_EQ(nRenewed, 2);
    RemoveStyleLoadListener(nListener);
    // This failure forgets the loaded path once more, which is why the next call really loads Good
    // instead of finding it in place.
    EXPECT_EQ(LoadUIStyle("Text"), 0);
    EXPECT_EQ(LoadUIStyle("Good"), 1);
    EXPECT_EQ(Loads(), 6);
    // The listener was removed, so the successful load after that does not reach it.
    EXPECT_EQ(nRenewed, 2);
}

TEST_F(UIStyleLoadTest, AMissingTextStreamIsTracedAndKeepsItsValues) {
    CStyleFixture first;
    first.m_streams["Colors"] = "XMHOUSE:9,9,9\n";
    first.m_streams["Metrics"] = "XMCONSIZE:9\n";
    Store("First", first);
    CStyleFixture second;
    // Present but empty, so it counts as found and leaves no line in the trace. The other missing
    // text streams each leave one, in the order in which they are opened.
    second.m_streams["Fonts"] = "";
    Store("Second", second);
    ASSERT_EQ(LoadUIStyle("First"), 1);
    // Remembers where the trace ends, as the first load has already written lines about its own
    // missing streams.
    size_t nStart = Trace().size();
    ASSERT_EQ(LoadUIStyle("Second"), 1);
    EXPECT_EQ(StyleColor(SC_XMHOUSE), StyleRGB(9, 9, 9));
    EXPECT_EQ(StyleMetric(SM_XMCONSIZE), 9);
    EXPECT_EQ(Trace().substr(nStart),
              "E OpenStream x80030002 Colors\n"
              "E OpenStream x80030002 Metrics\n"
              "E OpenStream x80030002 Settings\n");
}

TEST_F(UIStyleLoadTest, AnimationsAreCopiedAndTheLargeOneRetriedOnce) {
    CStyleFixture style;
    style.m_streams["LargeAVI"] = "RIFF large";
    style.m_streams["SmallAVI"] = "RIFF small";
    Store("Busy", style);
    // A folder in the large file's place makes the first copy fail until the wait is over.
    fs::create_directory(m_base.Path() / "__lrg.avi");
    // Runs inside the loader's wait. The folder is empty, so remove() can take it away and the
    // second attempt finds the place free.
    m_fnOnSleep = [this] { fs::remove(m_base.Path() / "__lrg.avi"); };
    ASSERT_EQ(LoadUIStyle("Busy"), 1);
    // One wait of a second, for the large file; the small one is copied without any.
    EXPECT_EQ(m_sleeps, std::vector<int32_t>{1000});
    EXPECT_EQ(toolkittest::ReadFile(m_base.Path() / "__lrg.avi"), "RIFF large");
    EXPECT_EQ(toolkittest::ReadFile(m_base.Path() / "__sml.avi"), "RIFF small");
    EXPECT_NE(Trace().find("W LargeAVI\n"), std::string::npos);

    // A style without animations keeps the files and never waits.
    Store("Still", CStyleFixture{});
    ASSERT_EQ(LoadUIStyle("Still"), 1);
    // Still the wait from before: with no animation in the style there is nothing to copy and
    // nothing to retry.
    EXPECT_EQ(m_sleeps.size(), 1u);
    EXPECT_EQ(toolkittest::ReadFile(m_base.Path() / "__lrg.avi"), "RIFF large");
}

TEST_F(UIStyleLoadTest, ObjectsAndDrawingValuesFollowTheNewColours) {
    CStyleFixture style;
    // The numbers are red, green, blue, and red is the lowest byte, so 1,0,0 shows up in the
    // fake's calls as 000001.
    style.m_streams["Colors"] =
        "DIALOGBK:1,0,0\nDIALOGSHADOW:2,0,0\nDIALOGHIGHLIGHT:3,0,0\nSTANDARDBK:4,0,0\n";
    style.m_streams["Bitmap"] = Bmp(toolkittest::PatternPicture(64, 64, 16));
    Store("Colours", style);
    // Makes a set of objects from the reset colours, so that the load has old ones to delete.
    StyleInit(false);
    m_objects.TakeCalls();
    ASSERT_EQ(LoadUIStyle("Colours"), 1);
    std::vector<std::string> calls = m_objects.TakeCalls();
    // The position of the first such call, or the number of calls if it was not made.
    auto at = [&](const std::string& strCall) {
        return std::find(calls.begin(), calls.end(), strCall) - calls.begin();
    };
    // Each old object goes before the new ones are made.
    EXPECT_LT(at("DeletePen 404040"), at("CreateBrush 000001"));
    for (const char* psz : {"CreateBrush 000001", "CreatePen 000001", "CreatePen 000002",
                            "CreatePen 000003", "CreatePen 000004"})
        EXPECT_NE(at(psz), std::ssize(calls)) << psz;
    // One brush and four pens, plus the font. A higher count would mean that an old object was
    // left behind.
    EXPECT_EQ(m_objects.m_nLive, 6);  // five objects and the "HUGE" font

    std::shared_ptr<const CDrawValues> pValues = DrawValues();
    // Light comes from the highlight colour, shadow from the shadow colour and the bar's frame
    // from the dialog background, hence 3, 2 and 1.
    EXPECT_EQ(pValues->m_crLight, StyleRGB(3, 0, 0));
    EXPECT_EQ(pValues->m_crShadow, StyleRGB(2, 0, 0));
    EXPECT_EQ(pValues->m_crBarFrame, StyleRGB(1, 0, 0));
    // The same picture object is shared, not a copy. Piece 56 is 10 × 10 in full; this sheet is 64
    // high and the piece starts at y 58, which leaves 6 rows.
    EXPECT_EQ(pValues->m_pBarPicture, StylePicture(56).m_pDIB);
    EXPECT_EQ(pValues->m_nBarWidth, 10);
    EXPECT_EQ(pValues->m_nBarHeight, 6);
    StyleExit();
    EXPECT_EQ(m_objects.m_nLive, 0);
}

TEST_F(UIStyleLoadTest, TimeTakenIsTracedInWholeSeconds) {
    CStyleFixture style;
    // The four text streams are present, though empty, because each missing one would add a line
    // to the trace that is compared in full below.
    for (const char* pszStream : {"Colors", "Fonts", "Metrics", "Settings"})
        style.m_streams[pszStream] = "";
    Store("Slow", style);
    Store("Quick", style);
    struct Case {
        const char* pszName;
        int64_t nMs;
        const char* pszLine;
    };
    // The time is cut down, not rounded: 2500 ms gives 2 seconds, and 999 ms gives 0, for which no
    // line is written.
    for (auto [pszName, nMs, pszLine] : std::initializer_list<Case>{
             {"Slow", 2500, "T CUIF 2 sec\n"}, {"Quick", 999, ""}}) {
        SCOPED_TRACE(pszName);
        // The clock moves while the windows are refreshed.
        auto pShell = std::make_shared<basetest::CShellPortFake>();
        // The load's measured time includes this callback. The manual clock does not run by
        // itself, so the duration is exactly nMs.
        pShell->m_fnAfterStyleLoad = [this, nMs] { m_clock.Advance(uint64_t(nMs)); };
        std::optional<CScopedPort<IShellPort>> guard{std::in_place, &InstallShellPort, pShell};
        size_t nStart = Trace().size();
        ASSERT_EQ(LoadUIStyle(pszName), 1);
        EXPECT_EQ(Trace().substr(nStart), pszLine);
        guard.reset();
    }
}

TEST_F(UIStyleLoadTest, AStyleThatInflatesPastTheCapIsRefused) {
    CStyleFixture style;
    style.m_streams["Colors"] = "DIALOGBK:5,5,5\n";
    // One byte more than 64 MiB. Zeros deflate to very little, so the file on disk stays small and
    // the limit must act on the inflated size.
    style.m_streams["Bulk"] = std::string((64 << 20) + 1, '\0');
    Store("Huge", style);
    SetStyleColor(SC_DIALOGBK, 7);
    EXPECT_EQ(LoadUIStyle("Huge"), 0);
    // The refusal comes before any colour is read: 7 is still there, not the file's 5,5,5.
    EXPECT_EQ(StyleColor(SC_DIALOGBK), 7u);
}

TEST_F(UIStyleLoadTest, ATemporaryFileThatCannotBeDeletedIsTraced) {
    Store("Sticky", CStyleFixture{});
    // In its place a folder that holds a file cannot be removed.
    std::string strTemp;
    auto pShell = std::make_shared<basetest::CShellPortFake>();
    // Called while the load's temporary file still exists, the one moment when the test can swap
    // it for something that will not delete.
    pShell->m_fnAfterStyleLoad = [&] {
        for (const auto& entry : fs::directory_iterator(platform::TempFolder())) {
            std::string strName = entry.path().filename().string();
            if (!strName.starts_with("Q7") || !strName.ends_with(".TMP")) continue;
            strTemp = entry.path().string();
            fs::remove(entry.path());
            fs::create_directories(entry.path() / "inside");
        }
    };
    {
        // The scope ends before the checks, so the swapping callback is no longer installed once
        // this load is over.
        CScopedPort<IShellPort> guard(&InstallShellPort, pShell);
        ASSERT_EQ(LoadUIStyle("Sticky"), 1);
    }
    ASSERT_FALSE(strTemp.empty());
    // The load itself succeeds; the failed deletion is just traced. The code is in hexadecimal:
    // x27 is 39, Linux's error for a folder that is not empty.
    EXPECT_NE(Trace().find("F Del " + strTemp + " x27\n"), std::string::npos) << Trace();
    // The folder bears the temporary file's name, so TearDown() would count it as left behind.
    fs::remove_all(strTemp);
}

}  // namespace

// The default style as shipped, through the real loader: every piece the skinned windows,
// dialogs, menus, bars and tooltips draw is there, and the pieces fit the metrics that compose
// them.
TEST_F(UIStyleLoadTest, TheShippedStyleHasEveryPieceTheWindowsDraw) {
    // TESS_STYLE_DIR comes from the build and points at the shipped styles; from here on the
    // loader and StylePath() use it instead of the temporary folder.
    m_spaces.m_strFolder = std::string(TESS_STYLE_DIR) + "/";
    ASSERT_EQ(LoadUIStyle(nullptr), 1);
    EXPECT_EQ(LoadedStylePath(), StylePath("STANDARD"));

    struct Piece {
        int32_t n;
        int32_t cx, cy;  // as the sub-picture table cuts it: nothing may be clipped
    };
    // Sizes are compared in full, so a sheet that is too small shows up as a clipped piece. A
    // change to the sub-picture table needs the same change here.
    for (auto [n, cx, cy] : std::initializer_list<Piece>{
             {10, 62, 24}, {13, 64, 64}, {14, 72, 54}, {15, 72, 54}, {16, 64, 64},
             {18, 13, 12}, {19, 12, 15}, {22, 12, 15}, {23, 12, 15}, {26, 5, 5}, {27, 5, 5},
             {28, 5, 5}, {37, 10, 10}, {38, 10, 10}, {39, 10, 10}, {40, 10, 10}, {41, 10, 10},
             {42, 10, 10}, {43, 10, 10}, {44, 288, 24}, {45, 240, 48}, {46, 113, 30},
             {47, 240, 48}, {48, 113, 30}, {49, 83, 30}, {50, 24, 24}, {51, 24, 24},
             {53, 24, 24}, {55, 10, 10}, {56, 10, 10}, {57, 10, 10}, {58, 96, 24}}) {
        SCOPED_TRACE(n);
        const CStyleSubPicture& pic = StylePicture(n);
        EXPECT_NE(pic.m_pDIB, nullptr);
        EXPECT_EQ(pic.m_nWidth, cx);
        EXPECT_EQ(pic.m_nHeight, cy);
    }
    // The strip holds four states of three pieces; the caption buttons lie inside the right
    // piece of a full caption (96 pixels) and of a mini caption (35 pixels).
    EXPECT_EQ(StylePicture(44).m_nWidth, 12 * StyleMetric(SM_BUTSUBWIDTH));
    EXPECT_GE(StyleMetric(SM_MINBUTWIDTH), StyleMetric(SM_BUTSUBWIDTH));
    // The offsets are measured from the window's right edge, so one larger than the right piece
    // would put its button over the stretched middle.
    EXPECT_LE(StyleMetric(SM_NCMINOFF), 96);
    EXPECT_LE(StyleMetric(SM_NCCLSOFF), 35);
    // The close button is 24 wide: with a smaller offset it would run past the window's right
    // edge.
    EXPECT_GE(StyleMetric(SM_NCCLSOFF), StylePicture(53).m_nWidth);

    for (int n = 0; n < kStyleFontCount; ++n)
        EXPECT_NE(StyleFont(EStyleFont(n)), nullptr) << StyleFontName(EStyleFont(n));
    EXPECT_EQ(Font(SF_MENU), "Liberation Sans,*13");
    // Style colours without the palette marker: the file named them all.
    for (EStyleColor n : {SC_CAPTIONTEXT, SC_DIALOGBK, SC_DIALOGTEXT, SC_BUTTONTEXT, SC_EDITBK,
                          SC_POPUPMENUBK, SC_MENUBORDERL, SC_MENUBORDERD, SC_MAINMENUBORDERD})
        EXPECT_EQ(StyleColor(n) >> 24, 0u) << StyleColorName(n);
    EXPECT_TRUE(StyleSwitch(SS_TRANSPDIALOGBUT));

    EXPECT_EQ(StyleToolbars().m_nButtons, 8);
    // Toolbar buttons are square, so the height of a row must equal the button width.
    EXPECT_EQ(StyleToolbars().m_nHeight, StyleMetric(SM_PANELBUTWIDTH));
    EXPECT_EQ(StyleItemPictures().m_nCount, 2);
    EXPECT_EQ(StyleMenuPictures().m_nCount, 4);
    for (const char* pszPin : kPinPictureNames) {
        SCOPED_TRACE(pszPin);
        const CPinPicture* pPin = FindPinPicture(pszPin);
        ASSERT_NE(pPin, nullptr);
        ASSERT_NE(pPin->m_pDIB, nullptr);
        // Lock() gives the header that the two checks below read; the Unlock() after them pairs
        // with it, and the pointer is not used beyond that.
        const uint8_t* pHeader = pPin->m_pDIB->Lock();
        ASSERT_NE(pHeader, nullptr);
        EXPECT_EQ(DIBWidth(pHeader), 16);
        EXPECT_EQ(DIBBitCount(pHeader), 1);
        pPin->m_pDIB->Unlock();
        // The reset values are 17 and 75, so 12 and 60 prove that each pin's "Info" was really
        // read.
        EXPECT_EQ(pPin->m_nFlags, 12);
        EXPECT_EQ(pPin->m_nInterval, 60);
    }
}
