// The main frame's commands over a recording window and browser, with the frame's own shell port
// and the real user, log-in and visit-history modules: the pages it opens, the offline switch,
// the browser commands, the update rules and the routes that reach the handler.
#include "app/frame/FrameCommands.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/CommunityLogIn.h"
#include "app/frame/FrameAddress.h"
#include "app/frame/VisitHandlers.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "scene/Scene.h"
#include "spaces/User.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhHooks.h"
#include "app/TessarandDoc.h"
#include "app/frame/FrameKeys.h"
#include "app/frame/FrameMessages.h"
#include "app/frame/FrameShellPort.h"
#include "app/frame/MainFrame.h"
#include "app/frame/tests/IdleFrameWindow.h"
#include "app/html/HtmlView.h"
#include "app/view/tests/ViewFakes.h"
#include "app/chat/UserSelDlg.h"
#include "base/ports/Port.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/WindowsPortFake.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/mime/MimeFile.h"
#include "net/wire/VisitPayloads.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "scene/SceneEnter.h"
#include "spaces/VisitHistory.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using toolkittest::CDlgStep;
using toolkittest::CScriptedDialogRunner;

class CFrameWindowStub : public CIdleFrameWindow {
public:
    void LayoutChatPane(bool bShow) override { m_notes.push_back(bShow ? "ChatShown" : "ChatHidden"); }
    void ShowViewMode(int32_t nMode) override { m_nMode = nMode; }
    void RequestClose() override { m_notes.push_back("Close"); }

    int32_t m_nMode = -1;
    std::vector<std::string> m_notes;
};

class CBrowserStub : public IHtmlBrowser {
public:
    bool HasDocument() override { return true; }
    bool Snapshot(std::vector<uint8_t>&, int32_t&, int32_t&) override { return false; }
    std::optional<CHtmlScriptValue> RunScript(const std::string&) override { return {}; }
    void SetTextZoom(double d) override { m_calls.push_back("Zoom " + std::to_string(d)); }
    bool SaveAs() override {
        m_calls.push_back("SaveAs");
        return true;
    }
    bool Print() override {
        m_calls.push_back("Print");
        return true;
    }
    std::string Title() override { return {}; }
    void Copy() override { m_calls.push_back("Copy"); }
    bool PageSetup() override {
        m_calls.push_back("PageSetup");
        return true;
    }
    void GoBack() override { m_calls.push_back("Back"); }
    void GoForward() override { m_calls.push_back("Forward"); }
    void Navigate(const std::string& strUrl) override { m_calls.push_back("Go " + strUrl); }
    void Stop() override { m_calls.push_back("Stop"); }
    void Reload() override { m_calls.push_back("Reload"); }
    std::string Url() override { return m_strUrl; }
    void RefreshHeaders() override {}

    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }
    std::string m_strUrl;
    std::vector<std::string> m_calls;
};

class CViewServicesStub : public IHtmlViewServices {
public:
    void Trace(const std::string&) override {}
    void SetAddressBox(const std::string&) override {}
    void AddVisit(const std::string&) override {}
    void ChgLastVisitTitle(const std::string&, const std::string&) override {}
    void SetStatusText(const std::string&) override {}
    bool HasFrameBar() override { return false; }
    void ShowProgress(bool) override {}
    void SetProgress(int32_t, int32_t) override {}
    void ShowBusyAnimation(bool) override {}
    void UpdateMainCaption() override {}
};

class FrameCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryInit();
        platform::SetBaseFolder(m_base.Path());
        m_pPrevious = SetModalRunner(m_pDialogs);
        SetWorksOffline(false);
        SetClientOnline(false);
        SetFirstPageSwitch(true);
        VisitHistory().Clear();
    }
    void TearDown() override {
        platform::MainQueue().RunPending();
        SetModalRunner(m_pPrevious);
        SetWorksOffline(false);
        SetClientOnline(false);
        SetFirstPageSwitch(true);
        SceneLocation().previous = {};
        SetCommunityHost("");
        VisitHistory().Clear();
        platform::SetBaseFolder({});
        RegistryExit();
    }
    std::vector<std::string> Navigations() { return m_browser.Take(); }
    std::string FileUrl(const std::string& strRelative) {
        return "Go file://" + (m_base.Path() / strRelative).string();
    }
    uint32_t Flags(uint32_t nCmd) {
        CCmdUIProbe probe;
        ShellPort()->UpdateCommand(nCmd, probe);
        return probe.Flags();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"frame-commands"};
    CScopedPort<IShellPort> m_shell{InstallShellPort,
                                    std::make_shared<CFrameShellPort>(FrameMessages())};
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    std::shared_ptr<CScriptedDialogRunner> m_pDialogs = std::make_shared<CScriptedDialogRunner>();
    std::shared_ptr<IModalRunner> m_pPrevious;
    CFrameWindowStub m_window;
    CMainFrame m_frame{m_window};
    CBrowserStub m_browser;
    CViewServicesStub m_viewServices;
    CMHtmlView m_view{m_browser, m_viewServices};
};

// Without the page in the base folder the program's own copy opens, as a data address that holds
// the shipped page; with it (in any case of its name) the file opens. Either way in browser mode,
// and the view's navigations are its own from then on.
TEST_F(FrameCommandsTest, TheStartPageIsTheBaseFoldersElseTheProgramsOwn) {
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdOpenStartPage));
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
    EXPECT_FALSE(FirstPageSwitch());
    const std::vector<std::string> calls = Navigations();
    ASSERT_EQ(calls.size(), 1u);
    const std::string strPrefix = "Go data:text/html;charset=windows-1252;base64,";
    ASSERT_EQ(calls[0].substr(0, strPrefix.size()), strPrefix);
    const std::string& strPage = BuiltInStartPage();
    EXPECT_EQ(calls[0].substr(strPrefix.size()),
              Base64Encode(std::span(reinterpret_cast<const uint8_t*>(strPage.data()),
                                     strPage.size())));
    EXPECT_NE(strPage.find("Work offline"), std::string::npos);
    EXPECT_EQ(strPage.find("http"), std::string::npos) << "the page loads nothing from outside";

    m_base.Write("html/CSContact2.htm", "<html></html>");
    ShellPort()->SetViewMode(kViewModeRoom);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdOpenStartPage));
    EXPECT_EQ(Navigations(), std::vector<std::string>{FileUrl("html/CSContact2.htm")});
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);

    // The browser's home is the start page.
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdBrowserHome));
    EXPECT_EQ(Navigations(), std::vector<std::string>{FileUrl("html/CSContact2.htm")});
}

// Offline the home page is the offline page; online without a logged-in user it is the
// community's log-in page.
TEST_F(FrameCommandsTest, TheHomePageIsTheOfflinePageOrTheLogIn) {
    m_base.Write("HTML/OFFLINE.HTM", "<html></html>");
    SetWorksOffline(true);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdHomePage));
    EXPECT_EQ(Navigations(), std::vector<std::string>{FileUrl("HTML/OFFLINE.HTM")});
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
    EXPECT_FALSE(FirstPageSwitch());

    SetWorksOffline(false);
    RegPutString("Communication", "ServerURL1", "http://community.test/");
    ShellPort()->SetViewMode(kViewModeRoom);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdHomePage));
    const std::vector<std::string> calls = Navigations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("Go http://community.test/", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find("eclg2"), std::string::npos) << calls[0];
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
}

// The base folder's path is escaped: a "#" in it does not end the address.
TEST(FrameCommandPages, FileAddressesEscapeTheBaseFolder) {
    testsupport::CTempFolder base("base");
    const std::filesystem::path folder = base.Path() / "my #1 home%";
    std::filesystem::create_directories(folder / "HTML");
    platform::SetBaseFolder(folder);
    const std::string strUrl = BaseFileURL(kOfflinePageFile);
    platform::SetBaseFolder({});
    EXPECT_EQ(strUrl, "file://" + base.Path().string() + "/my%20%231%20home%25/HTML/OFFLINE.HTM");
}

TEST(FrameCommandPages, CommunityAddresses) {
    testsupport::CRegistryScope registry;
    RegistryInit();
    RegPutString("Communication", "ServerURL1", "http://community.test");
    std::string strHome = CommunityHomeURL();
    EXPECT_EQ(strHome.rfind("http://community.test/as.dll?ecmain&r=", 0), 0u) << strHome;
    RegPutString("Communication", "ASMain2", "/main?x=1");
    strHome = CommunityHomeURL();
    EXPECT_EQ(strHome.rfind("http://community.test/main?x=1&r=", 0), 0u) << strHome;

    struct Case {
        const char* pszUrl;
        const char* pszExpect;
    };
    for (auto [pszUrl, pszExpect] : std::initializer_list<Case>{
             {"http://h/as.dll?ecmain", "http://h/as.dll?ecmain&x=ambrix"},
             {"http://h/as.dll?ecmain&x=ambrix", "http://h/as.dll?ecmain&x=ambrix"},
             {"http://h/page.htm", ""},
             {"", ""}}) {
        SCOPED_TRACE(pszUrl);
        EXPECT_EQ(CommunityRefreshURL(pszUrl), pszExpect);
    }
    RegistryExit();
}

// Going offline while online asks first; a No leaves everything as it was, in room mode.
TEST_F(FrameCommandsTest, GoingOfflineWhileOnlineAsksFirst) {
    SetClientOnline(true);
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    ShellPort()->SetViewMode(kViewModeBrowser);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdWorkOffline));
    ASSERT_EQ(m_pDialogs->RunCount(), 1u);
    const toolkittest::CDlgRun run = m_pDialogs->LastRun();
    EXPECT_EQ(run.m_nTemplate, kInfoDlgTemplate);
    EXPECT_NE(run.m_afterInit.Control(kIdInfoText).m_strText.find("offline"), std::string::npos);
    EXPECT_TRUE(run.m_afterInit.Control(kIdNoWarnBox).m_bShown) << "the question can be silenced";
    EXPECT_FALSE(WorksOffline());
    EXPECT_EQ(m_window.m_nMode, kViewModeRoom);
    EXPECT_TRUE(Navigations().empty());
    EXPECT_TRUE(m_spaces->m_rec.TakeCalls().empty()) << "no log-out notice";

    // Yes: the notice goes to the server, the flag is set, the offline page opens and the user
    // is offered the local users (here none, so no choice).
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdWorkOffline));
    EXPECT_TRUE(WorksOffline());
    EXPECT_EQ(Navigations(), std::vector<std::string>{FileUrl("HTML/OFFLINE.HTM")});
    const std::vector<std::string> calls = m_spaces->m_rec.TakeCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& s) { return s.starts_with("NotifyVisitServer"); }),
              1);
    EXPECT_EQ(Flags(kCmdWorkOffline), 0x8u);
}

// Offline from the start nothing is asked; the local users are offered, and going online again
// turns the flag back and opens the log-in without offering them.
TEST_F(FrameCommandsTest, TheOfflineSwitchOffersTheLocalUsersAndTurnsBack) {
    std::filesystem::create_directories(platform::HostPath("User\\_Guest"));
    std::filesystem::create_directories(platform::HostPath("User\\Online"));
    m_pDialogs->AddScript({CDlgStep::Close()});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdWorkOffline));
    EXPECT_TRUE(WorksOffline());
    EXPECT_TRUE(ShellPort()->WorksOffline());
    EXPECT_TRUE(ShellPort()->VisitNoticesSuppressed()) << "no server to tell while offline";
    ASSERT_EQ(m_pDialogs->RunCount(), 1u) << "no question, only the user choice";
    const toolkittest::CDlgRun run = m_pDialogs->LastRun();
    EXPECT_EQ(run.m_nTemplate, kUserSelTemplate);
    ASSERT_TRUE(run.m_afterInit.m_lists.count(kUserSelListId));
    EXPECT_EQ(run.m_afterInit.m_lists.at(kUserSelListId).m_entries,
              std::vector<std::string>{"Guest"});
    EXPECT_EQ(Navigations(), std::vector<std::string>{FileUrl("HTML/OFFLINE.HTM")});

    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdWorkOffline));
    EXPECT_FALSE(WorksOffline());
    EXPECT_FALSE(ShellPort()->VisitNoticesSuppressed());
    EXPECT_EQ(m_pDialogs->RunCount(), 1u);
    EXPECT_EQ(Flags(kCmdWorkOffline), 0u);
    const std::vector<std::string> calls = Navigations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("eclg2"), std::string::npos) << "the log-in: " << calls[0];
}

// Back and forward walk the visit history, enabled only where it has an entry; back in room
// mode leaves the history alone.
TEST_F(FrameCommandsTest, BackAndForwardFollowTheVisitHistory) {
    EXPECT_EQ(Flags(kCmdBack), 0x1u);
    EXPECT_EQ(Flags(kCmdForward), 0x1u);
    AddVisit("http://a/", "A");
    AddVisit("http://b/", "B");
    EXPECT_EQ(Flags(kCmdBack), 0u);
    EXPECT_EQ(Flags(kCmdForward), 0x1u);

    ShellPort()->SetViewMode(kViewModeRoom);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdBack));
    EXPECT_EQ(Flags(kCmdForward), 0x1u) << "room mode without a previous space does nothing";

    ShellPort()->SetViewMode(kViewModeBrowser);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdBack));
    EXPECT_EQ(Flags(kCmdForward), 0u);
    EXPECT_EQ(Flags(kCmdBack), 0x1u);
    ShellPort()->SetViewMode(kViewModeRoom);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdForward));
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
    EXPECT_EQ(Flags(kCmdBack), 0u);
    EXPECT_EQ(Flags(kCmdForward), 0x1u);
}

// Refresh reloads a page, but a community page once more with its marker; stop stops the page
// and, in room mode, hands the view an Escape.
TEST_F(FrameCommandsTest, RefreshAndStop) {
    m_browser.m_strUrl = "http://h/page.htm";
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdRefresh));
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Reload"});
    m_browser.m_strUrl = "http://h/as.dll?ecmain";
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdRefresh));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://h/as.dll?ecmain&x=ambrix"});

    std::vector<bool> busy;
    SetHtmlFrameHooks({{}, {}, [&](bool bOn) { busy.push_back(bOn); }, {}});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdStop));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Stop"});
    EXPECT_EQ(busy, std::vector<bool>{false});
    SetHtmlFrameHooks({});

    basetest::CPortFake<basetest::CShellPortFake> fake;
    platform::MainQueue().RunPending();
    EXPECT_TRUE(fake->m_rec.TakeCalls().empty()) << "browser mode: no Escape";
    EXPECT_EQ(PendingFrameKeys(), 0u);
    m_frame.SetViewMode(kViewModeRoom);
    fake->m_rec.TakeCalls();
    m_frame.OnCommand(kCmdStop);
    // A connection attempt waiting on the main thread takes the frame's Escape and ends.
    EXPECT_EQ(TakePendingFrameEsc(), EPendingKey::Esc);
    platform::MainQueue().RunPending();
    EXPECT_EQ(fake->m_rec.TakeCalls(), std::vector<std::string>{"ViewKeyDown 27 1 0"});
}

// The toggles and their ticks: the chat pane, the button titles and the browser's text sizes.
TEST_F(FrameCommandsTest, TogglesAndTheirTicks) {
    EXPECT_EQ(Flags(kCmdChatPane), 0x8u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdChatPane));
    EXPECT_EQ(m_window.m_notes, std::vector<std::string>{"ChatHidden"});
    EXPECT_EQ(RegGetString("Settings", "ChatPaneQ7", ""), "0");
    EXPECT_EQ(Flags(kCmdChatPane), 0u);

    EXPECT_EQ(Flags(kCmdButtonTitles), 0x8u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdButtonTitles));
    EXPECT_EQ(RegGetString("Selections", "TBTitles", ""), "0");
    EXPECT_EQ(Flags(kCmdButtonTitles), 0u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdButtonTitles));
    EXPECT_EQ(RegGetString("Selections", "TBTitles", ""), "1");

    // The default size is 2: 32929 ticked.
    for (uint32_t nCmd = kCmdBrowserFont4; nCmd <= kCmdBrowserFont0; ++nCmd)
        EXPECT_EQ(Flags(nCmd), nCmd == 32929 ? 0x8u : 0u) << nCmd;
    struct Case {
        uint32_t nCmd;
        const char* pszSize;
    };
    for (auto [nCmd, pszSize] : std::initializer_list<Case>{{32927, "4"}, {32931, "0"}, {32930, "1"}}) {
        SCOPED_TRACE(nCmd);
        ASSERT_TRUE(ShellPort()->ExecCommand(nCmd));
        EXPECT_EQ(RegGetString("Selections", "BrowserFontSize", ""), pszSize);
        EXPECT_EQ(Flags(nCmd), 0x8u);
        EXPECT_EQ(Flags(nCmd == kCmdBrowserFont0 ? kCmdBrowserFont4 : kCmdBrowserFont0), 0u);
    }
    EXPECT_EQ(m_browser.Take().size(), 3u) << "each size reaches the page";
    // The frame's creation reads the setting, kept within 0 to 4.
    for (auto [pszSetting, nSize] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"3", 3}, {"9", 4}, {"-2", 0}}) {
        RegPutString("Selections", "BrowserFontSize", pszSetting);
        ReadBrowserFontSize();
        EXPECT_EQ(BrowserFontSize(), nSize) << pszSetting;
    }
    RegPutString("Selections", "BrowserFontSize", "2");
    ReadBrowserFontSize();
}

// The fixed render sizes act only for an active user while no remote entry runs, and tick the
// view's width; "off" switches the fixed mode off and stores it.
TEST_F(FrameCommandsTest, FixedRenderSizes) {
    viewtest::CWindowFake window;
    window.client = {0, 0, 1000, 700};
    viewtest::CServicesFake services;
    CTessarandView view(window, services);
    const bool bUser = UserProfileActive.exchange(false);
    ASSERT_TRUE(ShellPort()->ExecCommand(32911));
    EXPECT_FALSE(view.FixedMode()) << "no user";
    UserProfileActive = true;
    SceneLocation().bRemoteEntry = true;
    ASSERT_TRUE(ShellPort()->ExecCommand(32911));
    EXPECT_FALSE(view.FixedMode()) << "a remote entry runs";
    EXPECT_EQ(Flags(32911), 0x1u);
    EXPECT_EQ(Flags(kCmdFixedOff), 0x1u | 0x8u);
    SceneLocation().bRemoteEntry = false;

    for (const CFixedSizeCommand& command : kFixedSizeCommands) {
        SCOPED_TRACE(command.nWidth);
        ASSERT_TRUE(ShellPort()->ExecCommand(command.nCmd));
        EXPECT_TRUE(view.FixedMode());
        EXPECT_EQ(view.FixedWidth(), command.nWidth);
        for (const CFixedSizeCommand& other : kFixedSizeCommands)
            EXPECT_EQ(Flags(other.nCmd), other.nCmd == command.nCmd ? 0x8u : 0u);
        EXPECT_EQ(Flags(kCmdFixedOff), 0u);
    }
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdFixedOff));
    EXPECT_FALSE(view.FixedMode());
    EXPECT_EQ(Flags(kCmdFixedOff), 0x8u);
    UserProfileActive = bUser;
    FreeBackBuffer();
    ViewFrame() = {};
}

// The options command runs the dialog through the windows port, offered while no remote entry
// runs.
TEST_F(FrameCommandsTest, TheOptionsCommandRunsTheDialog) {
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    EXPECT_EQ(Flags(kCmdOptions), 0u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdOptions));
    EXPECT_EQ(windows->m_rec.Calls(), std::vector<std::string>{"OptionsDlg"});
    SceneLocation().bRemoteEntry = true;
    EXPECT_EQ(Flags(kCmdOptions), 0x1u);
    SceneLocation().bRemoteEntry = false;
}

// Saving, the page set-up and printing go to the page; the save command's rule leaves the item
// as it is.
TEST_F(FrameCommandsTest, SaveAndPrintThePage) {
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdFileSaveAs));
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdPrintSetup));
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdFilePrint));
    EXPECT_EQ(Navigations(), (std::vector<std::string>{"SaveAs", "PageSetup", "Print"}));
    EXPECT_EQ(Flags(kCmdFileSaveAs), 0u);
}

// The pages of the help commands, in browser mode.
TEST_F(FrameCommandsTest, HelpPages) {
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdHelpPage));
    EXPECT_EQ(Navigations(), std::vector<std::string>{FileUrl("HELP/HELP.HTM")});
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdProductPage));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://www.tessarand.net/"});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdCommunityHelp));
    EXPECT_EQ(Navigations(), std::vector<std::string>{std::string("Go ") + kDefaultHelpPage});
    RegPutString("Communication", "HelpPage", "http://community.test/help");
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdCommunityHelp));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://community.test/help"});
}

// The rows that do nothing are taken; an unknown command is not; what the frame does not take
// the document may (its close posts the frame's close). Posted commands run on the main
// thread's next turn, and a navigation through the port reaches the view.
TEST_F(FrameCommandsTest, RoutesToTheHandler) {
    for (uint32_t nCmd : {1u, 32772u, 32856u, 32860u, 32867u, 32890u}) {
        SCOPED_TRACE(nCmd);
        EXPECT_TRUE(ShellPort()->ExecCommand(nCmd));
    }
    EXPECT_TRUE(Navigations().empty());
    EXPECT_EQ(m_window.m_nMode, -1);
    EXPECT_FALSE(ShellPort()->ExecCommand(32768));
    EXPECT_EQ(Flags(32772), 0u);

    {
        CTessarandDoc doc;
        EXPECT_TRUE(ShellPort()->ExecCommand(kCmdFileClose));
        platform::MainQueue().RunPending();
        EXPECT_EQ(m_window.m_notes, std::vector<std::string>{"Close"});
    }

    ShellPort()->PostCommand(kCmdOpenStartPage);
    EXPECT_TRUE(Navigations().empty()) << "posted, not run";
    platform::MainQueue().RunPending();
    EXPECT_EQ(Navigations().size(), 1u);

    ShellPort()->MainFrameNavigate("http://h/x", false);
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://h/x"});
}

// ---- the address box and the community pages ----

class FrameAddressTest : public FrameCommandsTest {
protected:
    void SetUp() override {
        FrameCommandsTest::SetUp();
        RegPutString("Communication", "ServerURL1", "http://community.test");
        SetLastVisitedUser("");
        SetHttpRoute("", kProbeDefaultPort, false);
        ClearLocalAddrText();
        ASSERT_EQ(ActivateUser(0, "Ann Lee", "Home", 0, "02", 0, "T1"), 1);
    }
    void TearDown() override {
        LogoutUser();
        SetHttpRoute("", kProbeDefaultPort, false);
        ClearLocalAddrText();
        SetLastVisitedUser("");
        FrameCommandsTest::TearDown();
    }
};

// Web addresses and anything with a dot, slash or backslash open as they are; "ROOM://" and a
// bare word search the community, remembered as the last visited user unless they begin with
// "?", "-" or "=". The last address is stored either way.
TEST_F(FrameAddressTest, GoToAddressNavigatesOrSearches) {
    struct Case {
        const char* pszAddress;
        bool bSearch;
        const char* pszRemembered;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"HTTP://x", false, ""},
             {"a.b", false, ""},
             {"dir/page", false, ""},
             {"/home/u/my.htm", false, ""},
             {"ROOM://a.b", true, "ROOM://a.b"},
             {"bob", true, "bob"},
             {"?x", true, ""},
             {"-x", true, ""},
             {"=x", true, ""}}) {
        SCOPED_TRACE(c.pszAddress);
        SetLastVisitedUser("");
        m_window.m_nMode = kViewModeRoom;
        ASSERT_TRUE(m_frame.GoToAddress(c.pszAddress));
        EXPECT_EQ(LastAddress(), c.pszAddress);
        EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
        const std::vector<std::string> calls = Navigations();
        ASSERT_EQ(calls.size(), 1u);
        if (c.pszAddress[0] == '/')
            EXPECT_EQ(calls[0], std::string("Go file://") + c.pszAddress) << "a path is a file";
        else if (c.bSearch)
            EXPECT_EQ(calls[0].rfind("Go http://community.test/as.dll?ecvisit&un=", 0), 0u)
                << calls[0];
        else
            EXPECT_EQ(calls[0], std::string("Go ") + c.pszAddress);
        EXPECT_EQ(LastVisitedUser(), c.pszRemembered);
    }
}

// The search URL: the own name and the address form-encoded (a blank as "+"), the language,
// and "&in=" only when the local address is known. The path is read when the frame is made.
TEST_F(FrameAddressTest, TheVisitSearchURL) {
    EXPECT_EQ(VisitSearchURL(kDefaultVisitPath, "ROOM://Bob Smith&x"),
              "http://community.test/as.dll?ecvisit&un=Ann+Lee&ud=ROOM%3A%2F%2FBob+Smith%26x"
              "&ln=02");
    platformtest::CLoopbackHttpServer server(
        std::vector<platformtest::CLoopbackHttpServer::CAnswer>(1));
    SetHttpRoute("127.0.0.1", uint16_t(server.Port()), true);
    EXPECT_EQ(VisitSearchURL("/v?s", "bob"),
              "http://community.test/v?s&un=Ann+Lee&ud=bob&ln=02&in=g003v");
    SetHttpRoute("", kProbeDefaultPort, false);
    ClearLocalAddrText();

    RegPutString("Communication", "ASVisit", "/find?q");
    // The path is the frame's from its construction on.
    m_frame.~CMainFrame();
    new (&m_frame) CMainFrame(m_window);
    m_frame.GoToAddress("bob");
    const std::vector<std::string> calls = Navigations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("Go http://community.test/find?q&un=Ann+Lee&ud=bob&ln=02", 0), 0u) << calls[0];
}

// The address box's chosen entry heads its list and is gone to; another notification of the
// box, or none, does nothing. A script's address and a thing's link go the same way.
TEST_F(FrameAddressTest, TheAddressBoxScriptsAndLinksGoThroughGoToAddress) {
    struct CBox : IAddressBox {
        std::string Text() const override { return m_strText; }
        void InsertFirst(const std::string& s) override { m_list.insert(m_list.begin(), s); }
        std::string m_strText;
        std::vector<std::string> m_list;
    } box;
    EXPECT_FALSE(m_frame.OnCommand(kCmdAddressBox, kNotifyAddressChosen)) << "no box";
    m_frame.SetAddressBox(&box);
    box.m_strText = "http://a/";
    EXPECT_FALSE(m_frame.OnCommand(kCmdAddressBox, 1));
    EXPECT_TRUE(Navigations().empty());
    ASSERT_TRUE(m_frame.OnCommand(kCmdAddressBox, kNotifyAddressChosen));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://a/"});
    EXPECT_EQ(box.m_list, std::vector<std::string>{"http://a/"});

    EXPECT_TRUE(ShellPort()->TypeAddress("http://b/"));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://b/"});
    EXPECT_EQ(box.m_list, (std::vector<std::string>{"http://b/", "http://a/"}));
    ShellPort()->OpenURL("ROOM://Carl");
    const std::vector<std::string> calls = Navigations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("&ud=ROOM%3A%2F%2FCarl"), std::string::npos) << calls[0];
    EXPECT_EQ(box.m_list.size(), 2u) << "a link is not typed";
    EXPECT_EQ(LastVisitedUser(), "ROOM://Carl");

    // Enter in the box arrives as the OK command: its text is gone to and heads the list; an
    // empty box goes nowhere.
    box.m_strText = "http://c/";
    ASSERT_TRUE(m_frame.OnCommand(kCmdIdOK));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://c/"});
    EXPECT_EQ(box.m_list.front(), "http://c/");
    box.m_strText.clear();
    ASSERT_TRUE(m_frame.OnCommand(kCmdIdOK));
    EXPECT_TRUE(Navigations().empty());
    EXPECT_EQ(box.m_list.size(), 3u);
    m_frame.SetAddressBox(nullptr);
}

// The visit feedback page with and without the room's name; the message opens it in browser
// mode and answers its lParam.
TEST_F(FrameAddressTest, TheVisitFeedbackPage) {
    const platform::GUID guid = platform::GuidFromText("{01234567-89AB-CDEF-0123-456789ABCDEF}").value();
    RegPutString("Communication", "ASVFB", "/fb?x");
    std::string strUrl = VisitFeedbackURL("Bob Smith", guid, "");
    EXPECT_EQ(strUrl.rfind("http://community.test/fb?x&un=Ann+Lee&ud=Bob+Smith"
                           "&si={01234567-89AB-CDEF-0123-456789ABCDEF}&r=",
                           0),
              0u)
        << strUrl;
    RegPutString("Communication", "ASVFB", kDefaultVisitFeedbackPath);
    strUrl = VisitFeedbackURL("bob", guid, "Red Room");
    EXPECT_EQ(strUrl.rfind("http://community.test/as.dll?ecvfb&un=Ann+Lee&ud=bob"
                           "&si={01234567-89AB-CDEF-0123-456789ABCDEF}&rn=Red+Room&r=",
                           0),
              0u)
        << strUrl;

    RegisterAddressHandlers(FrameMessages());
    CVisitFeedback feedback;
    feedback.m_strUserName = "bob";
    feedback.m_guid = guid;
    ShellPort()->VisitFeedback(feedback);
    const std::vector<std::string> calls = Navigations();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find("&ud=bob&si="), std::string::npos) << calls[0];
    EXPECT_EQ(m_window.m_nMode, kViewModeBrowser);
    UnregisterAddressHandlers(FrameMessages());
}

// ---- the page into the room, the page to the peers ----

TEST(FrameRoomCommandRules, WhatThePageIntoTheRoomIs) {
    struct Case {
        const char* pszUrl;
        EFileToRoom kind;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"a.b", EFileToRoom::LocalFile},
             {"/h/x.TXT", EFileToRoom::LocalFile},
             {"/h/x.jpeg", EFileToRoom::LocalFile},
             {"file:///home/u/x.jpg", EFileToRoom::LocalFile},
             {"HTTP://h/x.jpg", EFileToRoom::WebPage},
             {"http://h/page", EFileToRoom::WebPage},
             {"https://h/page", EFileToRoom::None},
             {"file:///home/u/x.png", EFileToRoom::None},
             {"file:///home/u/page", EFileToRoom::None}}) {
        SCOPED_TRACE(c.pszUrl);
        EXPECT_EQ(FileToRoomKind(c.pszUrl), c.kind);
    }
    // The address becomes its absolute path, escapes decoded; another host's file is none.
    EXPECT_EQ(LocalPathOfUrl("file:///home/u/x.jpg"), std::filesystem::path("/home/u/x.jpg"));
    EXPECT_EQ(LocalPathOfUrl("FILE://localhost/home/u/my%20x.jpg"),
              std::filesystem::path("/home/u/my x.jpg"));
    EXPECT_EQ(LocalPathOfUrl("file://other/home/u/x.jpg"), std::nullopt);
    EXPECT_EQ(LocalPathOfUrl("x.jpg"), std::nullopt);
}

// The centre first, then the twenty points in their order; the first wall wins, none leaves
// nothing.
TEST(FrameRoomCommandRules, TheWallIsSoughtInTheProbeOrder) {
    std::vector<std::pair<int32_t, int32_t>> tried;
    auto pickNone = [&](int32_t x, int32_t y, CScenePickResult& pick) {
        tried.emplace_back(x, y);
        pick.nKind = 4;
        return true;
    };
    EXPECT_FALSE(FindWallPick(600, 300, pickNone));
    ASSERT_EQ(tried.size(), 21u);
    EXPECT_EQ(tried[0], std::make_pair(300, 150));
    EXPECT_EQ(tried[1], std::make_pair(300, 50));
    EXPECT_EQ(tried[2], std::make_pair(400, 50));
    EXPECT_EQ(tried[20], std::make_pair(0, 250));

    tried.clear();
    auto pickWallAt = [&](int32_t x, int32_t y, CScenePickResult& pick) {
        tried.emplace_back(x, y);
        pick.nKind = x == 500 && y == 150 ? kPickWall : 4;
        pick.point.x = float(x);
        return true;
    };
    const std::optional<CScenePickResult> pick = FindWallPick(600, 300, pickWallAt);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->point.x, 500.0f);
    EXPECT_EQ(tried.size(), 11u) << "(2, 0) is the tenth point";
}

TEST(FrameRoomCommandRules, ThePageAddressSent) {
    testsupport::CRegistryScope registry;
    RegistryInit();
    EXPECT_EQ(PageAddressToSend("http://a/b?x=1&y=2"), "http://a/b?x=1");
    EXPECT_EQ(PageAddressToSend("&a&b"), "&a");
    EXPECT_EQ(PageAddressToSend("http://a/b"), "http://a/b");
    RegPutString("Communication", "URLParamStrip", "0");
    EXPECT_EQ(PageAddressToSend("http://a/b?x=1&y=2"), "http://a/b?x=1&y=2");
    RegistryExit();
    // Only web and about: pages reach the desktop's browser.
    for (auto [pszUrl, bOpen] : std::initializer_list<std::pair<const char*, bool>>{
             {"http://a/", true}, {"HTTPS://a/", true}, {"about:blank", true},
             {"file:///etc/passwd", false}, {"/usr/bin/xterm", false}, {"javascript:x", false}})
        EXPECT_EQ(DesktopBrowserMayOpen(pszUrl), bOpen) << pszUrl;
}

// The new rows' rules over the states that decide them: a user active or not, a remote entry
// running, visiting without and with the host's address right.
TEST_F(FrameCommandsTest, TheRoomRowsFollowTheStates) {
    basetest::CPortFake<basetest::CPeerPortFake> peer;
    bool bVisiting = false;
    uint32_t nRights = 0;
    peer->m_fnVisiting = [&] { return bVisiting; };
    peer->m_fnHostRights = [&] { return nRights; };
    m_spaces->m_fnSpaceFolder = [&] { return m_base.Path() / "House"; };
    const bool bUser = UserProfileActive.load();
    struct CState {
        bool bUser, bEntry, bVisiting;
        uint32_t nRights;
    };
    const CState states[] = {{true, false, false, 0},
                             {false, false, false, 0},
                             {true, true, false, 0},
                             {true, false, true, 0},
                             {true, false, true, 0x400}};
    struct Case {
        uint32_t nCmd;
        std::array<uint32_t, 5> flags;  // by state
    };
    for (const Case& c : std::initializer_list<Case>{
             {kCmdStageToggle, {0, 1, 1, 0, 0}},
             {32774, {0, 1, 1, 0, 0}},
             {32799, {0, 0, 0, 1, 1}},
             {32813, {0, 0, 0, 1, 1}},
             {32870, {0, 0, 0, 1, 1}},
             {32846, {0, 0, 0, 0, 0}},
             {32796, {0, 0, 0, 0, 0}},
             {kCmdFileToRoom, {0, 1, 1, 0, 0}},
             {kCmdChooseOwnerActor, {0, 1, 1, 0, 0}},
             {kCmdRoomCleanup, {0, 1, 1, 1, 1}},
             {kCmdHouseFolder, {0, 0, 0, 1, 1}},
             {kCmdSendPageAddress, {1, 1, 1, 1, 0}},
             {kCmdInternetOptions, {1, 1, 1, 1, 1}},
             {kCmdAddFavourite, {1, 1, 1, 1, 1}},
             {kCmdOrganizeFavourites, {1, 1, 1, 1, 1}},
             {kCmdPrintSetup, {0, 0, 0, 0, 0}},
             {kCmdStageOff, {0, 0, 0, 0, 0}},
             {kCmdOwnerZombie, {0, 0, 0, 0, 0}}}) {
        for (size_t n = 0; n < std::size(states); ++n) {
            SCOPED_TRACE(std::to_string(c.nCmd) + " state " + std::to_string(n));
            UserProfileActive = states[n].bUser;
            SceneLocation().bRemoteEntry = states[n].bEntry;
            bVisiting = states[n].bVisiting;
            nRights = states[n].nRights;
            EXPECT_EQ(Flags(c.nCmd), c.flags[n]);
        }
    }
    UserProfileActive = bUser;
    SceneLocation().bRemoteEntry = false;
    bVisiting = false;
    // Without a house folder there is nothing to open.
    m_spaces->m_fnSpaceFolder = [] { return std::filesystem::path(); };
    EXPECT_EQ(Flags(kCmdHouseFolder), 0x1u);
    // The furniture switch ticks its row.
    VhSwitches().m_nNoFurnAdd = 1;
    EXPECT_EQ(Flags(32799), 0x8u);
    VhSwitches().m_nNoFurnAdd = 0;
}

// The open-page dialog's address goes where the address box's would; Cancel goes nowhere. The
// about command without its page shows the program's own dialog.
TEST_F(FrameCommandsTest, TheOpenPageAndAboutDialogs) {
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdFileOpen));
    EXPECT_TRUE(Navigations().empty());
    m_pDialogs->AddScript({CDlgStep::Type(kIdOpenPageEdit, "http://h/p"), CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdFileOpen));
    EXPECT_EQ(Navigations(), std::vector<std::string>{"Go http://h/p"});
    EXPECT_EQ(LastAddress(), "http://h/p");

    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdAboutPage));
    ASSERT_EQ(m_pDialogs->RunCount(), 3u);
    EXPECT_EQ(m_pDialogs->LastRun().m_nTemplate, kAppAboutTemplate);
    EXPECT_EQ(m_pDialogs->LastRun().m_afterInit.Control(kIdAboutText).m_strText, "");

    // With the page the HTML dialog shows it; when that fails, the program's own dialog.
    m_base.Write("HTML/about2.HTM", "<html></html>");
    std::vector<std::string> pages;
    bool bShows = true;
    SetHtmlDialogRunner([&](const std::string& strUrl, bool bOwned) {
        pages.push_back(strUrl + (bOwned ? " owned" : ""));
        return bShows;
    });
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdAboutPage));
    EXPECT_EQ(pages, std::vector<std::string>{FileUrl("HTML/about2.HTM").substr(3) + " owned"});
    EXPECT_EQ(m_pDialogs->RunCount(), 3u);
    bShows = false;
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdAboutPage));
    EXPECT_EQ(pages.size(), 2u);
    ASSERT_EQ(m_pDialogs->RunCount(), 4u);
    EXPECT_EQ(m_pDialogs->LastRun().m_nTemplate, kAppAboutTemplate);
    SetHtmlDialogRunner(nullptr);
    // The application's own about command is always its dialog.
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdAppAbout));
    EXPECT_EQ(m_pDialogs->LastRun().m_nTemplate, kAppAboutTemplate);
}

// "EmailClient" is split into an argument vector and started as it is: no shell reads it. The
// message of a script's ExecApp goes the same way through the port.
TEST_F(FrameCommandsTest, TheEmailProgramStartsWithItsArguments) {
    EXPECT_EQ(EmailClientCommand(), std::vector<std::string>{"xdg-email"}) << "the mail composer";
    const std::filesystem::path out = m_base.Path() / "args.txt";
    const std::filesystem::path program = m_base.Write(
        "mailer.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + out.string() + ".tmp\"\nmv \"" +
                         out.string() + ".tmp\" \"" + out.string() + "\"\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    RegPutString("Settings", "EmailClient", "\"" + program.string() + "\" -s 'a b'");
    EXPECT_EQ(EmailClientCommand(), (std::vector<std::string>{program.string(), "-s", "'a", "b'"}));
    RegisterRoomCommandHandlers(FrameMessages());
    auto readArgs = [&] {
        for (int n = 0; n < 500 && !std::filesystem::exists(out); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream file(out);
        std::vector<std::string> lines;
        for (std::string strLine; std::getline(file, strLine);) lines.push_back(strLine);
        std::filesystem::remove(out);
        return lines;
    };
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdEmail));
    EXPECT_EQ(readArgs(), (std::vector<std::string>{"-s", "'a", "b'"}));
    EXPECT_TRUE(ShellPort()->StartEmailClient(""));
    EXPECT_EQ(readArgs(), (std::vector<std::string>{"-s", "'a", "b'"}));
    UnregisterRoomCommandHandlers(FrameMessages());
}

// The editing commands go to the focused one-line entry; copy in the page goes to the page; undo
// only in the chat entry. Each is enabled only where it can act.
TEST_F(FrameCommandsTest, EditingFollowsTheFocus) {
    struct CFocus : IFrameEditFocus {
        EEditFocus Focus() override { return m_focus; }
        void EditEntry(uint32_t nCmd) override { m_edits.push_back(nCmd); }
        EEditFocus m_focus = EEditFocus::None;
        std::vector<uint32_t> m_edits;
    } focus;
    const uint32_t kEdits[] = {kCmdEditCopy, kCmdEditCut, kCmdEditPaste, kCmdEditUndo};
    for (uint32_t nCmd : kEdits) EXPECT_EQ(Flags(nCmd), 0x1u) << "no focus object: " << nCmd;
    m_frame.SetEditFocus(&focus);
    struct Case {
        EEditFocus focus;
        std::array<uint32_t, 4> flags;  // copy, cut, paste, undo
    };
    for (const Case& c : std::initializer_list<Case>{
             {EEditFocus::None, {1, 1, 1, 1}},
             {EEditFocus::ChatEntry, {0, 0, 0, 0}},
             {EEditFocus::AddressBox, {0, 0, 0, 1}},
             {EEditFocus::HtmlView, {0, 1, 1, 1}}}) {
        focus.m_focus = c.focus;
        for (size_t n = 0; n < 4; ++n) {
            SCOPED_TRACE(std::to_string(int(c.focus)) + " " + std::to_string(kEdits[n]));
            EXPECT_EQ(Flags(kEdits[n]), c.flags[n]);
            focus.m_edits.clear();
            ASSERT_TRUE(ShellPort()->ExecCommand(kEdits[n]));
            const bool bToEntry = c.flags[n] == 0 && c.focus != EEditFocus::HtmlView;
            EXPECT_EQ(focus.m_edits.size(), bToEntry ? 1u : 0u);
        }
    }
    EXPECT_EQ(m_browser.Take(), std::vector<std::string>{"Copy"}) << "copy in the page";
    m_frame.SetEditFocus(nullptr);
}

// The decoration question offers its first option only with the scripts' routine; it answers
// 1 whatever the user chose. The render message without a room draws nothing and answers 0.
TEST_F(FrameCommandsTest, TheDecorationQuestionAndTheRenderMessage) {
    RegisterRoomCommandHandlers(FrameMessages());
    for (uint32_t nRoutine : {0u, 77u}) {
        SCOPED_TRACE(nRoutine);
        const uint32_t nPrevious = SetVhHookRoutine(EVhHook::ArtDeco, nRoutine);
        m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
        EXPECT_EQ(SendFrameMessage<int>(EFrameMsg::DecorateQuestion, 0), 1);
        ASSERT_EQ(m_pDialogs->LastRun().m_nTemplate, 407u);
        EXPECT_EQ(m_pDialogs->LastRun().m_afterInit.Control(1053).m_bEnabled, nRoutine != 0);
        SetVhHookRoutine(EVhHook::ArtDeco, nPrevious);
    }
    SceneView view;
    EXPECT_EQ(SendFrameMessage(EFrameMsg::RenderView, 0, &view), 0);
    UnregisterRoomCommandHandlers(FrameMessages());
}

// The house folder and the desktop's browser get one argument each through the shell's opener;
// only web and about: pages reach the browser, and a community page opens an empty window.
TEST_F(FrameCommandsTest, TheDesktopOpensFoldersAndOnlyWebPages) {
    basetest::CPortFake<basetest::CPeerPortFake> peer;
    m_spaces->m_fnSpaceFolder = [&] { return m_base.Path() / "my house; rm -rf x"; };
    basetest::CPortFake<basetest::CShellPortFake> shell;
    shell->m_fnShellOpenFile = [](const std::string&) { return 1; };
    auto opened = [&] {
        std::vector<std::string> calls;
        for (const std::string& s : shell->m_rec.TakeCalls())
            if (s.starts_with("ShellOpenFile")) calls.push_back(s);
        return calls;
    };
    ASSERT_TRUE(m_frame.OnCommand(kCmdHouseFolder));
    EXPECT_EQ(opened(), std::vector<std::string>{"ShellOpenFile " +
                                                 (m_base.Path() / "my house; rm -rf x").string()});
    peer->m_fnVisiting = [] { return true; };
    ASSERT_TRUE(m_frame.OnCommand(kCmdHouseFolder));
    EXPECT_TRUE(opened().empty()) << "not while visiting";
    peer->m_fnVisiting = [] { return false; };

    ASSERT_TRUE(m_frame.OnCommand(kCmdProductPageShell));
    EXPECT_EQ(opened(), std::vector<std::string>{"ShellOpenFile http://www.tessarand.net/"});
    for (auto [pszUrl, pszOpened] : std::initializer_list<std::pair<const char*, const char*>>{
             {"http://h/page", "http://h/page"},
             {"http://h/as.dll?ecmain&t=1", "about:blank"},
             {"file:///usr/bin/xterm", nullptr},
             {"/usr/bin/xterm", nullptr}}) {
        SCOPED_TRACE(pszUrl);
        m_browser.m_strUrl = pszUrl;
        ASSERT_TRUE(m_frame.OnCommand(kCmdNewWindow));
        EXPECT_EQ(opened(), pszOpened ? std::vector<std::string>{std::string("ShellOpenFile ") +
                                                                  pszOpened}
                                      : std::vector<std::string>{});
    }
}

// While visiting the page address goes to the host, only with the host's right; a script that
// runs the greyed command sends nothing without it.
TEST_F(FrameCommandsTest, AVisitorSendsThePageAddressOnlyWithTheHostsRight) {
    ASSERT_EQ(ReadSocketDelays(), 1);
    SetOwnAddress(platform::MakeAddress(127, 0, 0, 2));
    basetest::CPortFake<basetest::CPeerPortFake> peer;
    uint32_t nRights = 0;
    std::vector<std::string> sent;
    peer->m_fnVisiting = [] { return true; };
    peer->m_fnHostRights = [&] { return nRights; };
    peer->m_fnVisSockSendMsg = [&](const uint8_t* pMessage, size_t nLength) {
        wire::CUrlOpen url;
        if (wire::Read(std::span<const uint8_t>(pMessage, nLength), url)) sent.push_back(url.strUrl);
    };
    m_browser.m_strUrl = "http://a/b?x=1&y=2";
    EXPECT_EQ(Flags(kCmdSendPageAddress), 0x1u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdSendPageAddress));
    EXPECT_TRUE(sent.empty());
    nRights = kVisitRightUrlBroadcast;
    EXPECT_EQ(Flags(kCmdSendPageAddress), 0u);
    ASSERT_TRUE(ShellPort()->ExecCommand(kCmdSendPageAddress));
    EXPECT_EQ(sent, std::vector<std::string>{"http://a/b?x=1"});
    SetOwnAddress(LoopbackAddress());
    FreeMGBuffer();
}

}  // namespace
