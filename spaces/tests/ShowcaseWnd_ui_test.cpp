// A showcase window under Xvfb, opened by UIShowcase, with the shipped resource pack and
// style: a script type's folder with a script and a posture whose thumbnail is magenta around a
// red square. The back buffer holds the script's framed box and the posture's picture with its
// magenta left out; the hover border comes and goes; keys go to the 3-D view; the folder is
// followed.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/image/Dib.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/Agency.h"
#include "spaces/ShowcaseFolders.h"
#include "spaces/SpacesInit.h"
#include "spaces/SpacesUIInit_ui.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "spaces/ui/ShowcaseWnd_ui.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace fs = std::filesystem;

namespace {

// A 16 × 16 thumbnail: magenta with a red 4 × 4 square in its middle.
void WriteThumb(const fs::path& path) {
    DIBHandle hDIB = DIBCreate(16, 16, 16);
    uint8_t* pBits = const_cast<uint8_t*>(DIBBits(hDIB.Lock()));
    const size_t nStride = 32;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool bRed = x >= 6 && x < 10 && y >= 6 && y < 10;
            dib::Put16(pBits + size_t(y) * nStride + 2 * size_t(x),
                       bRed ? Pack565(255, 0, 0) : Pack565(255, 0, 255));
        }
    ASSERT_NE(DIBSave(hDIB, path.c_str()), 0);
}

uint16_t Pixel(const DIBHandle& hDIB, int32_t x, int32_t y) {
    const uint8_t* pHeader = hDIB.Lock();
    const int32_t w = DIBWidth(pHeader), h = DIBHeight(pHeader);
    const size_t nStride = size_t((16 * w + 31) / 32 * 4);
    return dib::Get16(DIBBits(pHeader) + size_t(h - 1 - y) * nStride + 2 * size_t(x));
}

class ShowcaseWndUi : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        platform::SetMainThreadId(platform::CurrentThreadId());
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        spacestest::StartSpacesOnShippedStyle(m_folder.Path());
        SpacesUIInit();
        const SysfuncRecord* pRecord = SysfuncLookupName("UIAddShowcaseType");
        ASSERT_NE(pRecord, nullptr);
        const CPoly args[2] = {CPoly::String("Scripts", 7), CPoly::String("Scripts\\", 8)};
        CPoly result;
        SimCallSysfunc(*pRecord, result, 2, args);
        m_nType = result.IntValue();
    }
    void TearDown() override {
        SaveAndCloseShowcases();
        for (int i = 0; i < 5; ++i) wxYield();
        SpacesUIExit();
        ToolkitUIExit();
        ToolkitExit();
        ResetUIStyleDefaults();
        SpacesExit();
        AgencyDelete();
        platform::UnloadResourcePack();
        CBaseFolderScriptTest::TearDown();
    }
    // Runs the event loop until the condition holds; a deadline only so that a broken window
    // fails instead of hanging the run.
    template <class F>
    static bool RunUntil(F&& fnDone) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fnDone()) {
            if (std::chrono::steady_clock::now() > end) return false;
            wxYield();
            platform::MainQueue().RunPending();
            wxMilliSleep(5);
        }
        return true;
    }

    testsupport::CRegistryScope m_registry;
    int32_t m_nType = 0;
};

TEST_F(ShowcaseWndUi, DrawsItemsAndFollowsTheFolder) {
    const fs::path folder = fs::path(ShowcaseFolder(false, m_nType));
    ASSERT_FALSE(folder.empty()) << m_nType;
    std::ofstream(folder / "a.uni") << "";
    std::ofstream(folder / "p.post") << "";
    WriteThumb(folder / "p.thumb");
    // Opened by the script function, through the spaces port.
    const SysfuncRecord* pRecord = SysfuncLookupName("UIShowcase");
    ASSERT_NE(pRecord, nullptr);
    const CPoly args[4] = {CPoly::Int(m_nType), CPoly(), CPoly(), CPoly()};
    CPoly result;
    SimCallSysfunc(*pRecord, result, 4, args);
    ASSERT_EQ(OpenShowcases().size(), 1u);
    std::shared_ptr<CShowcase> pShowcase = OpenShowcases().front();
    auto* pFrame = dynamic_cast<CShowcaseFrame*>(pShowcase->Window());
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetTitle(), "Scripts");
    CShowcaseView* pView = pFrame->View();
    ASSERT_TRUE(RunUntil([&] { return pView->Drawn() && pView->BackBuffer(); }));
    pView->Redraw();

    CShowcaseItems& items = pShowcase->Items();
    EXPECT_EQ(items.ShownOrder(), (std::vector<std::string>{"a", "p"}));
    const CShowcaseItem* pScript = items.FindByFile("a.uni");
    const CShowcaseItem* pPosture = items.FindByFile("p.post");
    ASSERT_TRUE(pScript && pPosture);
    const uint16_t wBack = Pack565(0xCE, 0xCE, 0xCE);
    const DIBHandle& hBack = pView->BackBuffer();
    // The box's frame: dark along the top and left, light along the bottom and right.
    EXPECT_EQ(Pixel(hBack, pScript->m_rc.nLeft, pScript->m_rc.nTop), Pack565(0x40, 0x40, 0x40));
    EXPECT_EQ(Pixel(hBack, pScript->m_rc.nLeft + 5, pScript->m_rc.nBottom - 1), wBack);
    // The posture's picture: the magenta shows the background, the square is red.
    const CRectL& rcPic = pPosture->m_rcPicture;
    ASSERT_NE(rcPic.nLeft, -1);
    EXPECT_EQ(rcPic.nRight - rcPic.nLeft, 16);
    EXPECT_EQ(Pixel(hBack, rcPic.nLeft + 1, rcPic.nTop + 1), wBack);
    EXPECT_EQ(Pixel(hBack, rcPic.nLeft + 7, rcPic.nTop + 7), Pack565(255, 0, 0));

    // Hover: a red border over the script's cell, gone when the pointer leaves it.
    pView->MouseMove(pScript->m_rc.nLeft + 5, pScript->m_rc.nTop + 5);
    EXPECT_EQ(pView->HoverItem(), pScript);
    EXPECT_FALSE(pView->Highlight().IsEmpty());
    pView->MouseMove(pView->GetClientSize().x - 2, pView->GetClientSize().y - 2);
    EXPECT_EQ(pView->HoverItem(), nullptr);
    EXPECT_TRUE(pView->Highlight().IsEmpty());
    // The back buffer never held the border.
    EXPECT_EQ(Pixel(hBack, pScript->m_rc.nLeft, pScript->m_rc.nTop), Pack565(0x40, 0x40, 0x40));

    // Keys typed in the view go to the 3-D view's handlers; Alt keys to its Alt-key handling.
    basetest::CPortFake<basetest::CShellPortFake> shell;
    for (wxEventType type : {wxEVT_KEY_DOWN, wxEVT_CHAR, wxEVT_KEY_UP}) {
        wxKeyEvent key(type);
        key.m_keyCode = 'W';
        pView->GetEventHandler()->ProcessEvent(key);
    }
    wxKeyEvent alt(wxEVT_KEY_DOWN);
    alt.m_keyCode = 'X';
    alt.SetAltDown(true);
    pView->GetEventHandler()->ProcessEvent(alt);
    EXPECT_EQ(shell->m_rec.Calls(),
              (std::vector<std::string>{"ViewKeyDown 87 1 0", "ViewChar 87 1 0", "ViewKeyUp 87 1 0",
                                        "HandleAltKey 88 0"}));

    // A new file in the folder shows up through the watcher.
    std::ofstream(folder / "b.uni") << "";
    ASSERT_TRUE(RunUntil([&] { return items.Count() == 3; }));
    EXPECT_EQ(items.ShownOrder(), (std::vector<std::string>{"a", "b", "p"}));

    // Closing saves the list at log-out and the window goes.
    SaveAndCloseShowcases();
    EXPECT_TRUE(OpenShowcases().empty());
    EXPECT_EQ(RegGetString("Selections", "Showcases", ""),
              "Scripts;0;" + std::to_string(m_nType) + ";.;");
}

}  // namespace
