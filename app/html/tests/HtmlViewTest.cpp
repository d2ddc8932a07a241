// The main view's logic without a display: the mode switch over recording windows and the real
// settings, style and renderer binding; the caption over the real user module and space manager;
// which pages may use the external object; the HTML view's navigation and page operations over a
// recording browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/html/ExternalDispatch.h"
#include "app/html/HtmlView.h"
#include "app/html/MainCaption.h"
#include "app/html/MainView.h"
#include "base/image/Jpeg.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "rooms/Room.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/User.h"
#include "spaces/testing/SpacesStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

// What the switch did to the windows, in order.
class CRecordingWindows : public IMainViewWindows {
public:
    // 400 by 300 is the base of the numbers expected below. The room view goes 2 pixels over each
    // edge (-2,-2,402,302), and in browser mode it shrinks to an eighth with the fraction dropped:
    // 400 / 8 = 50, 300 / 8 = 37.
    CViewRect ClientRect() override { return {0, 0, 400, 300}; }
    void PlaceRoomView(const CViewRect& r) override {
        Note("room at " + Rect(r));
    }
    void SizeRoomView(int32_t cx, int32_t cy) override {
        Note("room size " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void ShowRoomView(bool b) override { Note(b ? "room shown" : "room hidden"); }
    void RoomViewSized(int32_t cx, int32_t cy) override {
        Note("room sized " + std::to_string(cx) + "x" + std::to_string(cy));
    }
    void HideRoomScrollBars() override { Note("no scroll bars"); }
    // Reading the flag leaves no entry in the log, so the expected lists show just the writes.
    bool RoomNoPaint() override { return m_bNoPaint; }
    // Stores the flag besides logging it, because the switch reads the old value before it
    // suppresses painting and writes that value back at its end.
    void SetRoomNoPaint(bool b) override {
        m_bNoPaint = b;
        Note(b ? "no paint" : "paint");
    }
    void SetRoomFixedMode(bool b) override { Note(b ? "fixed" : "free"); }
    void PlaceHtmlView(const CViewRect& r) override { Note("html at " + Rect(r)); }
    void ShowHtmlView(bool b) override { Note(b ? "html shown" : "html hidden"); }
    void ShowScope(bool b) override { Note(b ? "scope shown" : "scope hidden"); }

    // Prints the four edges, not a width and height: "-2,-2,402,302" is 404 by 304.
    static std::string Rect(const CViewRect& r) {
        return std::to_string(r.nLeft) + "," + std::to_string(r.nTop) + "," +
               std::to_string(r.nRight) + "," + std::to_string(r.nBottom);
    }
    void Note(const std::string& s) { m_log.push_back(s); }
    std::vector<std::string> m_log;
    bool m_bNoPaint = false;
};

class MainViewTest : public ::testing::Test {
protected:
    testsupport::CRegistryScope m_registry;
    CRecordingWindows m_windows;
    // The real services, so the tests read the fixed mode from the settings. Declared after the
    // registry scope, they are destroyed before it.
    std::unique_ptr<IMainViewServices> m_pServices = MakeMainViewServices();
};

TEST_F(MainViewTest, TheSwitchMovesTheViewsInItsOrderAndKeepsPaintSuppression) {
    CMainView view(m_windows, *m_pServices);
    // Constructing a view is enough to make it the one that Get() returns; OnCreate has not run
    // yet.
    EXPECT_EQ(CMainView::Get(), &view);
    view.OnCreate();
    EXPECT_EQ(m_windows.m_log,
              (std::vector<std::string>{"room at -2,-2,402,302", "room shown", "html hidden"}));
    m_windows.m_log.clear();
    m_windows.m_bNoPaint = true;  // kept as it was, whatever the switch does
    // The order matters as much as the content. Painting stops first, the room view gets its small
    // size before it is hidden, the page is placed before it is shown, and the paint flag comes
    // back last. It was set beforehand, so the last entry is "no paint" again.
    EXPECT_EQ(view.SetMode(kViewModeBrowser), 1);
    EXPECT_EQ(view.Mode(), kViewModeBrowser);
    EXPECT_EQ(m_windows.m_log,
              (std::vector<std::string>{"no paint", "scope hidden", "free", "no scroll bars",
                                        "room size 50x37", "room hidden", "html at 0,0,400,300",
                                        "html shown", "scope shown", "room sized 50x37",
                                        "no paint"}));
    m_windows.m_log.clear();
    // In browser mode a size change places the page and reports the room view's small size again.
    // A move places just the page, which is the third entry.
    view.OnSize();
    view.OnMove();
    EXPECT_EQ(m_windows.m_log,
              (std::vector<std::string>{"html at 0,0,400,300", "room sized 50x37",
                                        "html at 0,0,400,300"}));
    m_windows.m_log.clear();
    // With the flag clear before the switch, the same restoring step now ends in "paint".
    m_windows.m_bNoPaint = false;
    // The way back hides the page before the room view is placed and shown. The room takes its
    // full rectangle again, so no eighth size appears, and "fixed" comes from the setting, which
    // this test has not written.
    EXPECT_EQ(view.SetMode(kViewModeRoom), 1);
    EXPECT_EQ(m_windows.m_log,
              (std::vector<std::string>{"no paint", "scope hidden", "fixed", "html hidden",
                                        "room at -2,-2,402,302", "room shown", "scope shown",
                                        "paint"}));
}

// Without a bound plug-in and a room there is no miniature to make.
TEST_F(MainViewTest, RoomModeFollowsTheFixedModeSettingWithoutSavingIt) {
    CMainView view(m_windows, *m_pServices);
    // "0" turns the fixed mode off, so the switch to room mode must say "free" where the test
    // above got "fixed".
    RegPutString("Selections", "FixedMode", "0");
    view.SetMode(kViewModeRoom);
    // Searched before the switch to browser mode, which logs "free" whatever the setting is and
    // would make this check pass for the wrong reason.
    EXPECT_NE(std::find(m_windows.m_log.begin(), m_windows.m_log.end(), "free"),
              m_windows.m_log.end());
    // The view applies the mode to the room window without writing it back, so the user's choice
    // outlives the switches.
    EXPECT_EQ(RegGetString("Selections", "FixedMode", ""), "0");
    view.SetMode(kViewModeBrowser);
    EXPECT_FALSE(ScopePicture());
}

// A scope picture is made once and kept until a room build drops it.
class CScopeServices : public IMainViewServices {
public:
    bool FixedModeSetting() override { return true; }
    void DeleteAllBalloons() override { ++m_nBalloons; }
    // Gives the picture a width other than the 50 of the small room view, so a mix-up of the two
    // would show in RenderScope.
    int32_t ScopeWidth() override { return 41; }
    bool CanRenderScope() override { return true; }
    // Counts the call even when it refuses the bitmap. It accepts just a 16-bit bitmap of 41 by
    // 30, which keeps the client's shape: 41 * 300 / 400 = 30.75, cut to 30.
    bool RenderScope(DIBHandle& hDIB) override {
        ++m_nRenders;
        return hDIB && DIBWidth(hDIB.Lock()) == 41 && DIBHeight(hDIB.Lock()) == 30 &&
               DIBBitCount(hDIB.Lock()) == 16;
    }
    int m_nBalloons = 0;
    int m_nRenders = 0;
};

TEST_F(MainViewTest, TheScopePictureIsRenderedOnceUntilARoomDropsIt) {
    // Declared before the view, which works on it by reference and so must be destroyed first.
    CScopeServices services;
    CMainView view(m_windows, services);
    view.SetMode(kViewModeBrowser);
    view.SetMode(kViewModeRoom);
    view.SetMode(kViewModeBrowser);
    // The second entry into browser mode finds the picture of the first and does not render again.
    EXPECT_EQ(services.m_nRenders, 1);
    // Three switches give two deletions, as many as there were switches to browser mode.
    EXPECT_EQ(services.m_nBalloons, 2);
    ASSERT_TRUE(ScopePicture());
    DiscardScopePicture();
    EXPECT_FALSE(ScopePicture());
    // The view is in browser mode already. Setting the same mode again still runs the switch, and
    // with the picture gone it renders a second one.
    view.SetMode(kViewModeBrowser);
    EXPECT_EQ(services.m_nRenders, 2);
    // The picture is reached through free functions and is not held by the view, so it would stay
    // for later tests, one of which expects none.
    DiscardScopePicture();
}

// ---- the caption ----

class CaptionTest : public reporttest::ReportTest {
protected:
    // The order follows the dependencies: texts and symbols first, then the spaces, then the user,
    // and last the place the user is in. A failed ASSERT ends the set-up here and the test body
    // does not run, but TearDown still does.
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        ASSERT_EQ(SpaceManInit(), 1);
        ASSERT_EQ(ActivateUser(0, "_Ann", "Hut", 0x0100007F, "01", 0x0100007F, nullptr), 1);
        // The space manager's entry for a space is keyed by its GUID. The same GUID becomes the
        // current location below, which is how the caption finds "_Hall".
        const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(m_guid);
        RegPutStringKey(strKey, "PATH", m_base.Path().string() + "/hall\\");
        RegPutStringKey(strKey, "NAME", "_Hall");
        SceneLocation().current = m_guid;
        // The first function receives each caption, and the border flag is made visible as a
        // suffix. The second names the place being visited.
        SetMainCaptionSink({[this](const std::string& s, bool bBorder) {
                                m_captions.push_back(s + (bBorder ? " [border]" : ""));
                            },
                            [] { return std::string("Bob's house"); }});
        // Drops a name kept from an earlier test, so the first caption has to look "_Hall" up.
        ClearSpaceCaption();
    }
    void TearDown() override {
        // The sink goes first because its function captures this fixture, which is about to be
        // destroyed.
        SetMainCaptionSink({});
        ClearSpaceCaption();
        // The test points this global at m_room, a member that dies with the fixture.
        g_pCurrentRoom = nullptr;
        SceneLocation() = CSceneLocation{};
        // From here on the set-up is undone in reverse: spaces, symbols, then the texts.
        spacestest::StopSpaces();
        SymbolsExit();
        platform::UnloadResourcePack();
        ReportTest::TearDown();
    }
    // Returns what one update sends to the sink. "(none)" means the sink was not called, which
    // differs from the empty caption that browser mode sends.
    std::string Caption() {
        m_captions.clear();
        UpdateMainCaption();
        return m_captions.empty() ? "(none)" : m_captions.back();
    }

    testsupport::CTempFolder m_base{"caption"};
    platform::GUID m_guid = platform::GUID{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    std::vector<std::string> m_captions;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    CRoom m_room;
};

TEST_F(CaptionTest, TheCaptionFollowsThePlaceOfTheUser) {
    bool bVisiting = false, bStudio = false;
    int32_t nMode = kViewModeRoom;
    // The three fakes capture the locals by reference, so assigning to one changes what the next
    // Caption() sees.
    m_shell.Set(&basetest::CShellPortFake::m_fnViewMode, [&] { return nMode; });
    m_peer.Set(&basetest::CPeerPortFake::m_fnVisiting, [&] { return bVisiting; });
    m_actors.Set(&basetest::CActorsPortFake::m_fnStudioOpen, [&] { return bStudio; });
    // Without a room just the program's name is shown, and this is the one caption here that comes
    // with the border flag.
    EXPECT_EQ(Caption(), "Tessarand [border]");  // no room
    g_pCurrentRoom = &m_room;
    EXPECT_EQ(Caption(), "Tessarand - Ann at home: Hall");
    // The studio takes the place of the space's name; the user is still at home.
    bStudio = true;
    EXPECT_EQ(Caption(), "Tessarand - Ann at home: Actor studio");
    // The studio is still open here, so this also shows that visiting wins over it.
    bVisiting = true;
    EXPECT_EQ(Caption(), "Tessarand - Ann visiting Bob's house");
    // The name is looked up once and kept; entering a space sets it.
    bVisiting = bStudio = false;
    // Changes the stored name behind the caption's back. "Hall" must stay, since nothing has told
    // the caption to look again.
    RegPutStringKey(RegBasePath() + "\\SPID\\" + platform::GuidToText(m_guid), "NAME", "Other");
    EXPECT_EQ(Caption(), "Tessarand - Ann at home: Hall");
    SetSpaceCaption("_Garden");
    // Read straight from the record, without Caption(): setting the name sends a new caption by
    // itself.
    EXPECT_EQ(m_captions.back(), "Tessarand - Ann at home: Garden");
    // The browser shows the page's title: no page, no title.
    nMode = kViewModeBrowser;
    EXPECT_EQ(Caption(), "");
    nMode = kViewModeRoom;
    // Without a frame nothing is shown at all.
    SetMainCaptionSink({});
    EXPECT_EQ(Caption(), "(none)");
}

TEST(MainCaption, TextsAreCutAndNamesLoseOneLeadingUnderscore) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    CCaptionFacts facts;
    facts.bRoom = true;
    // Two underscores in, one out: "__Ann" becomes "_Ann". The space name of 70 characters is cut
    // to 64.
    facts.strUserName = "__Ann";
    facts.strSpaceName = std::string(70, 'x');
    EXPECT_EQ(BuildMainCaption(facts), "Tessarand - _Ann at home: " + std::string(64, 'x'));
    // Resets all the facts, so the room and names set above play no part in the browser caption.
    facts = {};
    facts.bBrowser = true;
    // Far longer than the limit, so the result must have exactly kCaptionMax characters.
    facts.strPageTitle = std::string(40000, 't');
    EXPECT_EQ(BuildMainCaption(facts).size(), kCaptionMax);
    platform::UnloadResourcePack();
}

// ---- the external object's gate ----

TEST(ExternalObject, OnlyLocalPagesAndTheCommunityServerMayCallIt) {
    testsupport::CTempFolder base("external");
    std::filesystem::create_directories(base.Path() / "HTML");
    // A real folder beside the base folder, so the path that climbs out with ".." leads to
    // something that exists.
    std::filesystem::create_directories(base.Path().parent_path() / "outside-external");
    platform::SetBaseFolder(base.Path());
    SetCommunityHost("127.0.0.1:8123");
    const std::string strBase = "file://" + base.Path().string();
    struct Case {
        std::string strUrl;
        bool bAllowed;
    };
    for (const Case& c : std::initializer_list<Case>{
             {strBase + "/HTML/page.htm", true},
             {strBase + "/HTML/a%20b.htm?x#y", true},
             {strBase + "/HTML/../../outside-external/x.htm", false},
             {strBase + "%2F..%2F..%2Fetc/passwd", false},
             {"file:///etc/passwd", false},
             {"http://127.0.0.1:8123/d/page.htm", true},
             {"http://127.0.0.1:8124/d/page.htm", false},
             {"http://localhost:8123/d/page.htm", false},
             {"https://127.0.0.1:8123/", false},
             {"about:blank", false}}) {
        SCOPED_TRACE(c.strUrl);
        EXPECT_EQ(ExternalAllowedFor(c.strUrl), c.bAllowed);
    }
    // Host and base folder are global settings; later tests must not inherit them.
    SetCommunityHost("");
    platform::SetBaseFolder({});
}

// ---- the HTML view over a recording browser ----

class CRecordingBrowser : public IHtmlBrowser {
public:
    bool HasDocument() override { return m_bDocument; }
    bool Snapshot(std::vector<uint8_t>& rows, int32_t& w, int32_t& h) override {
        // 18 × 16, the top half red, the bottom half blue (blue, green, red).
        w = 18;
        h = 16;
        // Three bytes a pixel with no padding: a row is 18 * 3 = 54 bytes, which is not a multiple
        // of 4. A bitmap pads it to 56, so the conversion cannot copy the block as a whole.
        rows.assign(size_t(w) * size_t(h) * 3, 0);
        // The buffer holds 864 bytes, top row first. Pixels before byte 432, the first 8 rows, get
        // 255 in their third byte (red), the rest in their first (blue).
        for (size_t i = 0; i < rows.size(); i += 3) rows[i + (i < rows.size() / 2 ? 2 : 0)] = 255;
        return true;
    }
    // Answers 2 to any script. The recorded text, not the answer, shows what reached the browser.
    std::optional<CHtmlScriptValue> RunScript(const std::string& s) override {
        m_scripts.push_back(s);
        return CHtmlScriptValue(2.0);
    }
    void SetTextZoom(double d) override { m_zooms.push_back(d); }
    bool SaveAs() override { return true; }
    bool Print() override { return true; }
    std::string Title() override { return m_strTitle; }
    void GoBack() override {}
    void GoForward() override {}
    void Navigate(const std::string&) override {}
    void Stop() override {}
    void Reload() override {}
    std::string Url() override { return {}; }
    void RefreshHeaders() override {}

    bool m_bDocument = true;
    std::string m_strTitle;
    std::vector<std::string> m_scripts;
    std::vector<double> m_zooms;
};

class CRecordingViewServices : public IHtmlViewServices {
public:
    void Trace(const std::string& s) override { m_log.push_back("trace " + s); }
    void SetAddressBox(const std::string& s) override { m_log.push_back("address " + s); }
    void AddVisit(const std::string& s) override { m_log.push_back("visit " + s); }
    void ChgLastVisitTitle(const std::string& u, const std::string& t) override {
        m_log.push_back("title " + u + " " + t);
    }
    void SetStatusText(const std::string& s) override { m_log.push_back("status " + s); }
    // A question, not an action, so it is not logged; tests set the flag to take the frame's bar
    // away.
    bool HasFrameBar() override { return m_bFrameBar; }
    void ShowProgress(bool b) override { m_log.push_back(b ? "progress shown" : "progress hidden"); }
    void SetProgress(int32_t n, int32_t m) override {
        m_log.push_back("progress " + std::to_string(n) + "/" + std::to_string(m));
    }
    void ShowBusyAnimation(bool b) override { m_log.push_back(b ? "busy" : "idle"); }
    void UpdateMainCaption() override { m_log.push_back("caption"); }
    std::vector<std::string> m_log;
    bool m_bFrameBar = true;
};

class HtmlViewTest : public ::testing::Test {
protected:
    // The switch is global. Tests turn it off, and the next one must find it on.
    void TearDown() override { SetFirstPageSwitch(true); }
    CRecordingBrowser m_browser;
    CRecordingViewServices m_services;
    // The view takes references to the two members above, so it has to stay declared after them.
    CMHtmlView m_view{m_browser, m_services};
};

TEST_F(HtmlViewTest, BeforeTheFirstPageNavigationsAreOnlyTraced) {
    SetFirstPageSwitch(true);
    // While the switch is on, a navigation leaves one trace line when it starts and nothing when
    // it completes: no address, no visit.
    m_view.OnBeforeNavigate2("http://a/");
    m_view.OnNavigateComplete2("http://a/");
    m_view.OnBeforeNavigate2("http://b/");
    EXPECT_EQ(m_services.m_log,
              (std::vector<std::string>{"trace Ref http://a/\n", "trace Ref http://b/\n"}));
    SetFirstPageSwitch(false);
    m_services.m_log.clear();
    m_view.OnBeforeNavigate2("http://a/");
    m_view.OnNavigateComplete2("http://a/");
    m_view.OnBeforeNavigate2("http://b/");
    EXPECT_EQ(m_services.m_log, (std::vector<std::string>{"address http://a/", "visit http://a/",
                                                          "address http://b/"}));
}

TEST_F(HtmlViewTest, EventsReachTheFrameAndTheHistory) {
    m_browser.m_strTitle = "Welcome";
    m_view.OnProgressChange(30, 100);
    // A negative position means the progress is over: the bar is hidden and no position is set.
    m_view.OnProgressChange(-1, 100);
    m_view.OnDownloadBegin();
    m_view.OnStatusTextChange("http://link/");
    m_view.OnDownloadComplete();
    m_view.OnDocumentComplete("http://a/");
    // With an empty title a completed document still updates the caption and stops the animation,
    // but it leaves the history entry's title alone. The empty title change that follows does
    // nothing at all; "Late" then names the entry.
    m_browser.m_strTitle.clear();
    m_view.OnDocumentComplete("http://b/");
    m_view.OnTitleChange("http://b/", "");
    m_view.OnTitleChange("http://b/", "Late");
    EXPECT_EQ(m_services.m_log,
              (std::vector<std::string>{"progress shown", "progress 30/100", "progress hidden",
                                        "busy", "status http://link/", "idle",
                                        "title http://a/ Welcome", "caption", "idle", "caption",
                                        "idle", "title http://b/ Late", "caption"}));
    m_services.m_log.clear();
    // Without a bar even the call that shows it is left out.
    m_services.m_bFrameBar = false;
    m_view.OnProgressChange(50, 100);
    EXPECT_TRUE(m_services.m_log.empty());
}

TEST_F(HtmlViewTest, PageOperationsNeedADocument) {
    testsupport::CTempFolder folder("html-view");
    const std::string strJpeg = (folder.Path() / "page.jpg").string();
    // Nonzero means the file was written. It is read back below to check both size and row order.
    EXPECT_NE(m_view.DocToJpgFile(strJpeg), 0);
    DIBHandle hDIB = JpegToDIB24(strJpeg.c_str());
    ASSERT_TRUE(hDIB);
    EXPECT_EQ(DIBWidth(hDIB.Lock()), 18);
    EXPECT_EQ(DIBHeight(hDIB.Lock()), 16);
    // The first stored row is the bottom one: blue (stored blue, green, red).
    const uint8_t* pBits = DIBBits(hDIB.Lock());
    // JPEG loses some precision, so the colours are compared with wide limits instead of 255 and
    // 0.
    EXPECT_GT(pBits[0], 200);
    EXPECT_LT(pBits[2], 60);
    // Always JavaScript, whatever language was asked.
    EXPECT_EQ(m_view.ExecScript("1+1", "VBScript"), std::optional<CHtmlScriptValue>(2.0));
    // The font size reaches the browser as a zoom factor: 9 gives 1.45 and 0 gives 0.7.
    m_view.SetFont(9);
    m_view.SetFont(0);
    EXPECT_EQ(m_browser.m_zooms, (std::vector<double>{1.45, 0.7}));
    EXPECT_EQ(m_view.SaveAs(), 1);

    // The fake would still answer every call with success, so the failures below come from the
    // view's own check for a document.
    m_browser.m_bDocument = false;
    EXPECT_EQ(m_view.DocToJpgFile((folder.Path() / "none.jpg").string()), 0);
    // The check comes before the file is opened, so no empty file is left behind.
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "none.jpg"));
    EXPECT_FALSE(m_view.ExecScript("1+1", "JScript").has_value());
    m_view.SetFont(2);
    // Still the two zooms from above: the third size was dropped, not kept for a later page.
    EXPECT_EQ(m_browser.m_zooms.size(), 2u);
    EXPECT_EQ(m_view.SaveAs(), 0);
    EXPECT_EQ(m_view.Print(), 0);
    // One script in all. The call without a document did not get as far as the browser.
    EXPECT_EQ(m_browser.m_scripts, (std::vector<std::string>{"1+1"}));
}

}  // namespace
