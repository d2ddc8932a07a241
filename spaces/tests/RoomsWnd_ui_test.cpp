// The rooms window under Xvfb with the shipped resource packs and style, over a user's settings
// root holding three spaces: the frame's size, its cards, a scroll by one cell, the house tool
// window's members and the close box.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>

#include <filesystem>
#include <string>

#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/WndPlacement.h"
#include "base/testing/ShellPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpacesInit.h"
#include "spaces/SpacesUIInit_ui.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "spaces/ui/RoomsWnd_ui.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

std::string GuidText(uint32_t n) {
    platform::GUID guid;
    guid.Data1 = n;
    return platform::GuidToText(guid);
}

// Lets the window system deliver what is pending (sizes, paints, destruction).
void Settle() {
    for (int i = 0; i < 5; ++i) {
        wxYield();
        if (wxTheApp) wxTheApp->ProcessIdle();
    }
}

class RoomsWndUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        SetUserProfileName("tester");
        UserProfileActive = true;
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        ASSERT_NE(StylePicture(kRoomPicCard).m_pDIB, nullptr);
        SpacesUIInit();
        for (uint32_t n : {1u, 2u, 3u}) {
            const std::string strKey = RegBasePath() + "\\SPID\\" + GuidText(n);
            RegPutStringKey(strKey, "PATH", "C:\\S" + std::to_string(n));
            RegPutStringKey(strKey, "NAME", "Space " + std::to_string(n));
            RegPutDWordKey(strKey, "FLAGS", n == 2 ? 0x80000000u : 0u);
        }
    }
    void TearDown() override {
        SpacesUIExit();
        Settle();
        HouseWndExit();
        spacestest::StopSpacesOnShippedStyle();
        UserProfileActive = false;
        SetUserProfileName("");
        ReportTest::TearDown();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base;
};

TEST_F(RoomsWndUi, TheFrameShowsTheSpacesScrollsByACellAndItsCloseBoxForgetsIt) {
    RegPutString("Settings", "HouseWnd", "1");
    EXPECT_FALSE(RoomsToolWndIsOpen());
    CRoomsFrame* pFrame = CreateRoomsWindow();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_TRUE(RoomsToolWndIsOpen());
    EXPECT_EQ(CreateRoomsWindow(), pFrame) << "one frame at most";
    Settle();
    EXPECT_EQ(pFrame->GetSize(), wxSize(555, 495));
    EXPECT_EQ(pFrame->GetTitle().utf8_string(), "My spaces");
    ASSERT_EQ(RoomsEntries().m_entries.size(), 3u);
    EXPECT_EQ(RoomsEntries().m_nRows, 1);
    EXPECT_EQ(RoomsEntries().m_nCols, 3);

    CRoomsWnd* pGrid = pFrame->Grid();
    pGrid->Refresh();
    pGrid->Update();
    Settle();
    for (const RoomsWndEntry& entry : RoomsEntries().m_entries) {
        SCOPED_TRACE(entry.m_strName);
        EXPECT_TRUE(entry.m_bPainted);
        EXPECT_NE(entry.m_rcHot[0].nRight, entry.m_rcHot[0].nLeft) << "the name was laid out";
    }
    // The visitor font's height sets the lines per page.
    EXPECT_GT(RoomsVisitorFontHeight(), 0);
    EXPECT_EQ(RoomsEntries().m_entries[0].m_nLinesPerPage,
              RoomsLinesPerPage(RoomsVisitorFontHeight()));

    // Narrower than the three cards: a horizontal bar, and a line step moves one cell.
    pFrame->SetSize(420, 495);
    Settle();
    // Positions 0 .. 360 (two cells), with a thumb of one cell.
    EXPECT_EQ(pGrid->GetScrollRange(wxHORIZONTAL), 3 * kRoomCellWidth);
    EXPECT_EQ(pGrid->GetScrollThumb(wxHORIZONTAL), kRoomCellWidth);
    wxScrollWinEvent line(wxEVT_SCROLLWIN_LINEDOWN, 0, wxHORIZONTAL);
    pGrid->GetEventHandler()->ProcessEvent(line);
    EXPECT_EQ(pGrid->ScrollX(), kRoomCellWidth);
    pGrid->Update();
    Settle();
    EXPECT_FALSE(RoomsEntries().m_entries[0].m_bPainted) << "scrolled out of view";
    EXPECT_TRUE(RoomsEntries().m_entries[1].m_bPainted);
    // A click at the left edge now reaches the second card's name, not the first.
    const RoomsWndEntry& second = RoomsEntries().m_entries[1];
    const CRoomHit hit =
        pGrid->HitTest(wxPoint(second.m_rcHot[0].nLeft + 1, second.m_rcHot[0].nTop + 1));
    EXPECT_EQ(hit.nEntry, 1);
    EXPECT_EQ(hit.nCode, kRoomHotName);
    // The move and the size were kept as the window's placement.
    EXPECT_TRUE(ReadWndPlacement("HouseWindowLayout"));

    // The close box: "HouseWnd" becomes "0" and the frame goes.
    pFrame->Close();
    Settle();
    EXPECT_EQ(RegGetString("Settings", "HouseWnd"), "0");
    EXPECT_FALSE(RoomsToolWndIsOpen());
    EXPECT_EQ(RoomsFrame(), nullptr);
}

TEST_F(RoomsWndUi, TheToolWindowMembersOpenActivateAndCloseIt) {
    RoomsToolWndOpenClose(true);
    ASSERT_TRUE(RoomsToolWndIsOpen());
    RoomsFrame()->Maximize(true);
    EXPECT_FALSE(RoomsFrame()->IsMaximized()) << "the window has no maximise box";
    RoomsFrame()->Iconize(true);
    RoomsToolWndActivate();
    EXPECT_FALSE(RoomsFrame()->IsIconized());
    // Closed by the shell: "HouseWnd" is the caller's to write.
    RegPutString("Settings", "HouseWnd", "1");
    RoomsToolWndOpenClose(false);
    Settle();
    EXPECT_FALSE(RoomsToolWndIsOpen());
    EXPECT_EQ(RegGetString("Settings", "HouseWnd"), "1");

    // Without an active user there is no window.
    UserProfileActive = false;
    EXPECT_EQ(CreateRoomsWindow(), nullptr);
    UserProfileActive = true;
}

// The shell's tool-window members reach the window through the functions it offers them, as
// the shell does for the house window.
TEST_F(RoomsWndUi, UIHouseOpensTheWindowWithTheUsersSpaces) {
    std::string strError;
    ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
    using basetest::CShellPortFake;
    m_shell.Set(&CShellPortFake::m_fnToolWndIsOpen,
                [](EUIToolWnd wnd) { return wnd == EUIToolWnd::House && RoomsToolWndIsOpen(); });
    m_shell.Set(&CShellPortFake::m_fnToolWndOpenClose, [](EUIToolWnd wnd, bool bOpen) {
        if (wnd == EUIToolWnd::House) RoomsToolWndOpenClose(bOpen);
    });
    m_shell.Set(&CShellPortFake::m_fnToolWndActivate, [](EUIToolWnd wnd) {
        if (wnd == EUIToolWnd::House) RoomsToolWndActivate();
    });
    const SysfuncRecord* pUIHouse = SysfuncLookupName("UIHouse");
    ASSERT_NE(pUIHouse, nullptr);
    CPoly result;
    const CPoly one = CPoly::Bool(1);
    SimCallSysfunc(*pUIHouse, result, 1, &one);
    ASSERT_TRUE(RoomsToolWndIsOpen());
    EXPECT_EQ(RegGetString("Settings", "HouseWnd"), "1");
    std::vector<std::string> names;
    for (const RoomsWndEntry& entry : RoomsEntries().m_entries) names.push_back(entry.m_strName);
    EXPECT_EQ(names, (std::vector<std::string>{"Space 1", "Space 2", "Space 3"}));
    const CPoly zero = CPoly::Bool(0);
    SimCallSysfunc(*pUIHouse, result, 1, &zero);
    Settle();
    EXPECT_FALSE(RoomsToolWndIsOpen());
    EXPECT_EQ(RegGetString("Settings", "HouseWnd"), "0");
    ScriptSystemExit();
}

}  // namespace
