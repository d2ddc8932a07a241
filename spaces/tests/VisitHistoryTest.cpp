// The visit history over the real space options and settings store, the visit notice against a
// loopback HTTP server, and the open-page dialog through the scripted dialog runner, with the
// shell port faked.
#include "spaces/VisitHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/program/AppConstants.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/ResourcePack.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "spaces/FolderChoice.h"
#include "spaces/QfSpace.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using basetest::CPortFake;
using basetest::CShellPortFake;
using basetest::CToolkitPortFake;
using platformtest::CLoopbackHttpServer;
using toolkittest::CDlgStep;
using Lines = std::vector<std::string>;

// The number after the last slash is what Layout shows, so each page can be recognised by its
// number alone.
std::string Page(int n) { return "http://pages/" + std::to_string(n); }

// The history is shared by the whole program, so each test fills it through AddVisit, moves
// through it and checks it with Layout, while Navigation tells what was asked of the view.
class VisitHistoryTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        // The limit has to be in the settings before ReadSpaceOptions runs, because the history
        // uses the value read there.
        RegPutString("Settings", "MaxNumVisit", "20");
        ASSERT_EQ(ReadSpaceOptions(), 1);
    }
    void TearDown() override {
        // This also empties the history, so the next test does not start with the pages of this
        // one.
        SpaceOptionsExit();
        ReportTest::TearDown();
    }

    // The locations in order, the current one in brackets.
    static std::string Layout() {
        const CVisitHistory& history = VisitHistory();
        std::string strOut;
        size_t n = 0;
        for (const CVisitEntry& entry : history.Entries()) {
            // The index is compared before it is raised, so n is the position of this entry. The
            // count runs along for entries that are not current as well.
            const bool bCurrent = history.CurrentIndex() == n++;
            if (!strOut.empty()) strOut += ' ';
            const std::string strPage =
                entry.m_strLocation.substr(entry.m_strLocation.rfind('/') + 1);
            strOut += bCurrent ? "[" + strPage + "]" : strPage;
        }
        return strOut;
    }
    // Visits pages 1..n.
    static void Visit(int nFirst, int nLast) {
        // Both ends are included, so Visit(21, 21) adds one page. The result must be 1, a newly
        // recorded visit; a report that the history skips gives 0 and fails here.
        for (int n = nFirst; n <= nLast; ++n) ASSERT_EQ(AddVisit(Page(n), Page(n)), 1);
    }
    // Taking the calls empties the recorder, so each use returns only the navigation since the
    // last one. Other shell calls are dropped along the way.
    Lines Navigation() {
        Lines out;
        for (const std::string& s : m_shell->m_rec.TakeCalls())
            if (s.rfind("HtmlView", 0) == 0 || s.rfind("MainFrameNavigate", 0) == 0)
                out.push_back(s);
        return out;
    }

    // Declared ahead of the ports, so the settings scope is in place before they are made and is
    // undone after they are gone.
    testsupport::CRegistryScope m_registry;
    CPortFake<CShellPortFake> m_shell;
    CPortFake<CToolkitPortFake> m_toolkit;
};

TEST_F(VisitHistoryTest, TheLimitDropsTheOldestEntry) {
    Visit(1, 20);
    EXPECT_EQ(VisitHistory().Entries().size(), 20u);
    // The history is full with 20 pages, so the 21st pushes out page 1. The size stays at 20 and
    // the current entry is the last, index 19.
    Visit(21, 21);
    ASSERT_EQ(VisitHistory().Entries().size(), 20u);
    EXPECT_EQ(VisitHistory().Entries().front().m_strLocation, Page(2));
    EXPECT_EQ(VisitHistory().CurrentIndex(), 19u);

    // A smaller limit from the settings applies to the next visit.
    RegPutString("Settings", "MaxNumVisit", "3");
    ReadSpaceOptions();
    // The smaller limit removes as many entries as it takes, not just one: pages 2 to 21 and the
    // new 22 make 21 entries, of which the oldest 18 go.
    Visit(22, 22);
    EXPECT_EQ(Layout(), "20 21 [22]");
}

TEST_F(VisitHistoryTest, BackAndForwardMoveThroughThePagesWithoutRecordingThemAgain) {
    Visit(1, 4);
    // The argument 0 asks about going forward and 1 about going back. On the newest of four pages
    // only back is possible.
    EXPECT_EQ(CanNavigateVisitHistory(0), 0);
    EXPECT_EQ(CanNavigateVisitHistory(1), 1);

    // The history moves its current entry at once and sets a mark to skip the next report, since
    // the view will announce the page it was told to open.
    EXPECT_EQ(NavigateVisitHistory(kVisitBack), 1);
    EXPECT_EQ(Navigation(), Lines{"HtmlViewGoBack"});
    // The view reports the page the history opened: not a new visit.
    EXPECT_EQ(AddVisit(Page(3), "again"), 0);
    EXPECT_EQ(Layout(), "1 2 [3] 4");
    // The skipped report added nothing at the end: the last entry is still page 4.
    EXPECT_EQ(VisitHistory().Entries().back().m_strTitle, Page(4));
    EXPECT_EQ(CanNavigateVisitHistory(0), 1);

    EXPECT_EQ(NavigateVisitHistory(kVisitBack), 1);
    // Each move needs this report to use up its skip mark, or the next real visit would be
    // ignored.
    AddVisit(Page(2), Page(2));
    EXPECT_EQ(Layout(), "1 [2] 3 4");

    // A new page drops the two pages ahead of it.
    Visit(5, 5);
    // The current page was 2 when page 5 came, so 3 and 4 are gone and there is nothing ahead any
    // more.
    EXPECT_EQ(Layout(), "1 2 [5]");
    EXPECT_EQ(CanNavigateVisitHistory(0), 0);

    EXPECT_EQ(NavigateVisitHistory(kVisitBack), 1);
    AddVisit(Page(2), "");
    EXPECT_EQ(NavigateVisitHistory(kVisitForward), 1);
    AddVisit(Page(5), "");
    EXPECT_EQ(Layout(), "1 2 [5]");
    // Any other direction opens the current page again through the main window.
    EXPECT_EQ(NavigateVisitHistory(0), 1);
    // No report has followed the last navigation, so the mark is still set.
    EXPECT_TRUE(VisitHistory().SkipNext());
    EXPECT_EQ(Navigation(), (Lines{"HtmlViewGoBack", "HtmlViewGoBack", "HtmlViewGoForward",
                                   "MainFrameNavigate " + Page(5) + " 1"}));
}

TEST_F(VisitHistoryTest, OneEntryAllowsNoMoveAndAnEmptyHistoryNoNavigation) {
    // An empty history answers 0, unlike the single entry below, where the same call answers 1
    // without opening a page.
    EXPECT_EQ(NavigateVisitHistory(kVisitBack), 0);
    EXPECT_EQ(CanNavigateVisitHistory(1), 0);
    EXPECT_EQ(CanNavigateVisitHistory(0), 0);
    Visit(1, 1);
    EXPECT_EQ(CanNavigateVisitHistory(1), 0);
    EXPECT_EQ(CanNavigateVisitHistory(0), 0);
    // Back from the first entry leaves no page to open: nothing is asked of the view.
    EXPECT_EQ(NavigateVisitHistory(kVisitBack), 1);
    EXPECT_TRUE(Navigation().empty());
    // The mark must stay off when no page was opened, or the next page the user visits would be
    // missing from the history.
    EXPECT_FALSE(VisitHistory().SkipNext());
    // The release at exit empties it.
    SpaceOptionsExit();
    EXPECT_TRUE(VisitHistory().Entries().empty());
}

TEST_F(VisitHistoryTest, LongTitlesAreCutUnlessTheViewReportsThemLater) {
    const std::string strLong(70, 't');
    Visit(1, 1);
    ASSERT_EQ(AddVisit(Page(2), strLong), 1);
    // Of the 70 characters the first 64 stay and three dots follow. A title of exactly 64, as in
    // the next visit, is kept as it is.
    EXPECT_EQ(VisitHistory().Entries().back().m_strTitle, std::string(64, 't') + "...");
    ASSERT_EQ(AddVisit(Page(3), std::string(64, 's')), 1);
    EXPECT_EQ(VisitHistory().Entries().back().m_strTitle, std::string(64, 's'));

    // Only the last added entry, and only when the location is the same.
    EXPECT_EQ(ChgLastVisitTitle(Page(2), "other"), 1);
    EXPECT_EQ(VisitHistory().LastAdded()->m_strTitle, std::string(64, 's'));
    // The same 70 characters that AddVisit would cut are stored in full here.
    EXPECT_EQ(ChgLastVisitTitle(Page(3), strLong), 1);
    EXPECT_EQ(VisitHistory().LastAdded()->m_strTitle, strLong);
    // After moving back the last added entry is still the one the view reports about.
    NavigateVisitHistory(kVisitBack);
    // Page 2 is current now, but the title goes to page 3: the last added entry is tracked apart
    // from the current one.
    EXPECT_EQ(ChgLastVisitTitle(Page(3), "Three"), 1);
    EXPECT_EQ(VisitHistory().Entries().back().m_strTitle, "Three");
}

class VisitNoticeTest : public VisitHistoryTest {
protected:
    // The notice against a server with one answer; the request it received, if any.
    int Notify(const std::string& strBody, std::string* pstrRequest = nullptr) {
        // The server lives as long as this function, so the notice must be sent and the request
        // read before it returns.
        CLoopbackHttpServer server({CLoopbackHttpServer::CAnswer{200, strBody}});
        // The address changes with each server, so the setting is written anew for each notice.
        // The path setting is left alone, which lets a test choose its own.
        SetSetting("Communication\\ServerURL1", server.Url(""));
        const int nResult = NotifyVisitServer("&u=Ann%20B&x=1");
        if (pstrRequest) {
            const Lines requests = server.Requests();
            *pstrRequest = requests.empty() ? "" : requests.front();
        }
        return nResult;
    }
};

TEST_F(VisitNoticeTest, OnlyAReplyEndingInAnAsteriskConfirms) {
    struct Case {
        const char* pszBody;
        int nExpected;
    };
    for (const Case& c :
         std::initializer_list<Case>{{"ok*", 1}, {"*", 1}, {"ok", 0}, {"", 0}, {"*ok", 0}}) {
        SCOPED_TRACE(c.pszBody);
        EXPECT_EQ(Notify(c.pszBody), c.nExpected);
    }
    // Only the last of the bytes read counts: an asterisk past the 3999th byte is not read.
    EXPECT_EQ(Notify(std::string(3998, 'x') + "*"), 1);
    EXPECT_EQ(Notify(std::string(3999, 'x') + "*"), 0);
}

TEST_F(VisitNoticeTest, TheRequestCarriesThePathTheQueryAndTheClientHeader) {
    std::string strRequest;
    ASSERT_EQ(Notify("*", &strRequest), 1);
    const std::string strLine = strRequest.substr(0, strRequest.find("\r\n"));
    // The caller's text starts with an ampersand and is appended unchanged, so the path must
    // already contain a question mark, as this default and the /n?k=2 below do.
    EXPECT_EQ(strLine, "GET /as.dll?vnotify2&u=Ann%20B&x=1 HTTP/1.1");
    // The line break in front makes sure that the header starts a line of its own.
    EXPECT_NE(strRequest.find(std::string("\r\n") + kClientRequestHeader), std::string::npos);

    SetSetting("Communication\\ASNotify", "/n?k=2");
    ASSERT_EQ(Notify("*", &strRequest), 1);
    EXPECT_EQ(strRequest.rfind("GET /n?k=2&u=Ann%20B&x=1 HTTP/1.1\r\n", 0), 0u);
    // The wait cursor came and went for each.
    const Lines toolkit = m_toolkit->m_rec.TakeCalls();
    // Two notices were sent, so the cursor is shown twice and removed twice. Counting does not
    // check the order of the calls.
    EXPECT_EQ(std::count(toolkit.begin(), toolkit.end(), "ShowBusyCursor 1"), 2);
    EXPECT_EQ(std::count(toolkit.begin(), toolkit.end(), "ShowBusyCursor 0"), 2);
}

TEST_F(VisitNoticeTest, SuppressedOrNotHttpSendsNothing) {
    {
        // This server would confirm any notice with its asterisk, so each 0 below has to come from
        // a notice that was not sent.
        CLoopbackHttpServer server({CLoopbackHttpServer::CAnswer{200, "*"}});
        SetSetting("Communication\\ServerURL1", server.Url(""));
        m_shell.Set(&CShellPortFake::m_fnVisitNoticesSuppressed, [] { return true; });
        EXPECT_EQ(NotifyVisitServer("&a=1"), 0);
        m_shell.Set(&CShellPortFake::m_fnVisitNoticesSuppressed, [] { return false; });
        for (const char* pszPath : {"ftp://h/x", "//h/x"}) {
            SCOPED_TRACE(pszPath);
            // With the server setting empty, the path setting has to be the whole address: one has
            // a scheme other than http and the other has none.
            SetSetting("Communication\\ServerURL1", "");
            SetSetting("Communication\\ASNotify", pszPath);
            EXPECT_EQ(NotifyVisitServer("&a=1"), 0);
        }
        // Waits a while for a connection and expects none. Coming last, it covers the suppressed
        // notice and both addresses.
        EXPECT_EQ(server.WaitForConnections(1, 300), 0u);
    }
    // No server at all: a failed notice, and the caller goes on.
    uint16_t nClosed = 0;
    {
        // The inner block ends the server before the notice is sent, which leaves a port number
        // where nothing listens any more.
        CLoopbackHttpServer server(std::vector<CLoopbackHttpServer::CAnswer>{});
        nClosed = uint16_t(server.Port());
    }
    SetSetting("Communication\\ServerURL1", "http://127.0.0.1:" + std::to_string(nClosed));
    SetSetting("Communication\\ASNotify", "/x");
    EXPECT_EQ(NotifyVisitServer("&a=1"), 0);
}

TEST_F(VisitHistoryTest, TheOpenPageDialogBrowsesStoresTheFolderAndOpensThePage) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    toolkittest::CScriptedRunnerScope runner;
    RegPutString("Directories", "QFOpen", "/pages/old/");
    COpenFileRequest asked;
    // The chooser is shared by the whole program, so the one before is kept and put back at the
    // end. This one notes the request, which shows what the dialog asked for.
    OpenFileChooser prev = SetOpenFileChooser([&](const COpenFileRequest& request) {
        asked = request;
        return std::string("/pages/new/start.htm");
    });
    // The steps must be queued before DoModal, which plays them as the user's input.
    runner->AddScript({CDlgStep::Press(kIdOpenPageBrowse), CDlgStep::Press(kIdOK)});
    COpenPageDlg dlg;
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(asked.m_strFolder, "/pages/old/");
    EXPECT_EQ(asked.m_strPattern, "*.HTM");
    EXPECT_EQ(asked.m_strDefaultExt, ".HTM");
    EXPECT_FALSE(asked.m_strTitle.empty());
    // Only the folder of the chosen file is stored, with its final slash, and the next dialog
    // starts there.
    EXPECT_EQ(RegGetString("Directories", "QFOpen"), "/pages/new/");
    EXPECT_EQ(dlg.m_strPage, "/pages/new/start.htm");
    EXPECT_EQ(Navigation(), Lines{"MainFrameNavigate /pages/new/start.htm 1"});

    // A cancelled choice changes nothing; Cancel opens nothing.
    SetOpenFileChooser([](const COpenFileRequest&) { return std::string(); });
    runner->AddScript({CDlgStep::Type(kIdOpenPageEdit, "typed.htm"),
                       CDlgStep::Press(kIdOpenPageBrowse), CDlgStep::Press(kIdCancel)});
    COpenPageDlg cancelled;
    EXPECT_EQ(cancelled.DoModal(), kDlgCancel);
    // The text typed before browsing is still in the field, so the cancelled choice did not
    // overwrite it.
    EXPECT_EQ(runner->LastRun().m_atEnd.Control(kIdOpenPageEdit).m_strText, "typed.htm");
    EXPECT_EQ(RegGetString("Directories", "QFOpen"), "/pages/new/");
    EXPECT_TRUE(Navigation().empty());
    SetOpenFileChooser(std::move(prev));
}

TEST(FolderChoice, BrowseForFolderCutsAndTerminatesTheChosenPath) {
    CFolderRequest asked;
    FolderChooser prev = SetFolderChooser([&](const CFolderRequest& request) {
        asked = request;
        return std::string("/home/ann/target");
    });
    char szOut[8];
    // Filled with letters so that a missing terminator would show in the comparison below.
    std::fill(std::begin(szOut), std::end(szOut), 'x');
    EXPECT_TRUE(BrowseForFolder("Where to", szOut, sizeof szOut, "/start"));
    // The buffer has eight bytes: seven characters of the path and the terminator.
    EXPECT_STREQ(szOut, "/home/a");
    EXPECT_EQ(asked.m_strTitle, "Where to");
    EXPECT_EQ(asked.m_strStart, "/start");
    EXPECT_EQ(asked.m_nFlags, 9u);

    SetFolderChooser([](const CFolderRequest&) { return std::string(); });
    char szAll[64] = "old";
    EXPECT_FALSE(BrowseForFolder("t", szAll, sizeof szAll));
    // A cancelled choice clears the buffer, so the old text is lost and callers have to go by the
    // result.
    EXPECT_STREQ(szAll, "");
    SetFolderChooser(std::move(prev));
    // Without a chooser (no user interface) nothing is chosen.
    EXPECT_FALSE(BrowseForFolder("t", szAll, sizeof szAll));
}

}  // namespace
