// The room lighting dialog's rules over the real start with the recording renderer plug-in bound:
// what the sliders, boxes and switch do to the lighting, and that every change and a Cancel
// reach the plug-in and the space on screen, whose visitor is told with MG_LIGHTING; the way in
// from the 3-D view's context menu.
#include "ui/windows/lighting/Lighting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Startup.h"
#include "app/view/ViewMenu.h"
#include "app/view/tests/ViewFakes.h"
#include "base/ports/WindowsPort.h"
#include "base/ports/SpacesPort.h"
#include "net/OwnAddress.h"
#include "net/wire/PeerWire.h"
#include "platform/crypto/Guid.h"
#include "scene/SceneEnter.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/WindowsPortImpl.h"

namespace lightingtest {

class LightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mockrenderer::AskFor("MockRaster.so");
        CStartupOptions options;
        options.m_rendererFolder = mockrenderer::Mock("complete");
        std::string strError;
        ASSERT_TRUE(AppInit(options, strError)) << strError;
        ASSERT_EQ(WindowsStartup(), 1);
        ASSERT_NE(RendererPlugin(), nullptr);
        m_pMock = std::make_unique<mockrenderer::CMockCalls>(mockrenderer::Mock("complete"));
        m_pMock->Lighting({0, -1, 0}, 0x11223344, 0x00556677, 2);
        m_pMock->Take();
        // The own house's space on screen with one visitor.
        CSpaceMan* pMan = TheSpaceMan();
        ASSERT_NE(pMan, nullptr);
        auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add("LightHall"), platform::NewGuid());
        pRecord->m_nRefCount = 2;
        m_pSpace = pMan->AddSpace(std::move(pRecord));
        m_pSock = std::make_shared<spacestest::CVisSockRecorder>(42, 0x0500000Au);
        m_pSock->m_pSpace = m_pSpace;
        ASSERT_EQ(pMan->AddVisitor(m_pSpace, m_pSock), 0);
        SceneLocation().pCurrentSpace = m_pSpace;
        SetOwnAddress(0x0100000Au);
        // The start keeps visitors out until the server listens; this space takes them.
        m_bNoVisitors = NoVisitorsFlag();
        SetNoVisitorsFlag(false);
    }
    void TearDown() override {
        SetLightingDialogRunner(nullptr);
        SetNoVisitorsFlag(m_bNoVisitors);
        SetOwnAddress(LoopbackAddress());
        SceneLocation() = CSceneLocation{};
        m_pMock.reset();
        WindowsExit();
        AppExit();
        ReleaseStartHooks();
    }
    // The lighting the plug-in was last given, as its record line says.
    static std::string Set(uint32_t nColor1, uint32_t nColor2, int32_t nFlags) {
        return "SetLighting (0,-1,0) " + std::to_string(int32_t(nColor1)) + " " +
               std::to_string(int32_t(nColor2)) + " " + std::to_string(nFlags);
    }
    std::string LastSet() {
        std::string strLast;
        for (const std::string& line : m_pMock->Take())
            if (line.rfind("SetLighting", 0) == 0) strLast = line;
        return strLast;
    }
    size_t LightingSends() const {
        return size_t(std::count_if(m_pSock->m_sent.begin(), m_pSock->m_sent.end(), [](auto& m) {
            return wire::GetU16(m, 8) == wire::MG_LIGHTING;
        }));
    }

    testsupport::CRegistryScope m_registry;
    std::unique_ptr<mockrenderer::CMockCalls> m_pMock;
    CSpaceRecord* m_pSpace = nullptr;
    bool m_bNoVisitors = false;
    std::shared_ptr<spacestest::CVisSockRecorder> m_pSock;
};

TEST_F(LightingTest, ChangesApplyAtOnceAndCancelPutsTheSavedLightingBack) {
    bool bRan = false;
    SetLightingDialogRunner([&](CLightingLogic& logic) {
        bRan = true;
        // The sliders and boxes show bits 16-23, 8-15 and 0-7 of both colours; the switch is on.
        for (int32_t i = 0; i < kLightingComponents; ++i)
            EXPECT_EQ(logic.Value(i), uint32_t(0x22 + 0x11 * i)) << i;
        EXPECT_TRUE(logic.SwitchOn());
        // A slider move composes both colours with 0xFF on top and applies them.
        logic.OnSlider(2, 0x40);
        EXPECT_EQ(uint32_t(logic.Lighting().m_nColor1), 0xFF223340u);
        EXPECT_EQ(uint32_t(logic.Lighting().m_nColor2), 0xFF556677u);
        EXPECT_EQ(LastSet(), Set(0xFF223340u, 0xFF556677u, 2));
        EXPECT_EQ(m_pSpace->m_lightValues,
                  (std::array<int32_t, 3>{int32_t(0xFF223340u), int32_t(0xFF556677u), 2}));
        EXPECT_EQ(LightingSends(), 1u);
        // Typing changes nothing until a slider moves; a number out of range is not taken.
        EXPECT_TRUE(logic.SetValue(0, 200));
        EXPECT_FALSE(logic.SetValue(1, 256));
        EXPECT_EQ(LastSet(), "");
        EXPECT_EQ(uint32_t(logic.Lighting().m_nColor1), 0xFF223340u);
        logic.OnSlider(4, 0x66);
        EXPECT_EQ(uint32_t(logic.Lighting().m_nColor1), 0xFFC83340u);
        // The switch: 2 -> 0 -> 3.
        logic.OnSwitch();
        EXPECT_EQ(logic.Lighting().m_nFlags, 0);
        logic.OnSwitch();
        EXPECT_EQ(logic.Lighting().m_nFlags, 3);
        logic.OnDirection(1, 0, 0);
        EXPECT_EQ(logic.Lighting().m_direction, (std::array<float, 3>{1, 0, 0}));
        m_pMock->Take();
        return 0;
    });
    const size_t nSendsBefore = LightingSends();
    EXPECT_EQ(WindowsPort()->LightingDlg(), 1);
    ASSERT_TRUE(bRan);
    // Cancel: the plug-in, the space and its visitor get the lighting read at the start.
    EXPECT_EQ(LastSet(), Set(0x11223344u, 0x00556677u, 2));
    EXPECT_EQ(m_pSpace->m_lightValues, (std::array<int32_t, 3>{0x11223344, 0x00556677, 2}));
    EXPECT_EQ(m_pSpace->m_light, (std::array<float, 3>{0, -1, 0}));
    EXPECT_EQ(LightingSends(), nSendsBefore + 6);
}

TEST_F(LightingTest, OkKeepsTheDialogsLightingAndTheSpacesPortReachesTheDialog) {
    SetLightingDialogRunner([&](CLightingLogic& logic) {
        logic.OnSwitch();
        return 1;
    });
    SpacesPort()->LightingDlg();
    EXPECT_EQ(LastSet(), Set(0x11223344u, 0x00556677u, 0));
    EXPECT_EQ(m_pSpace->m_lightValues[2], 0);
}

// The 3-D view's context-menu item 116 on the view's real menu services opens the dialog over
// the bound plug-in; its OK reaches the plug-in and the space.
TEST_F(LightingTest, TheViewsContextMenuItemOpensTheDialog) {
    int nRuns = 0;
    SetLightingDialogRunner([&](CLightingLogic& logic) {
        ++nRuns;
        EXPECT_EQ(logic.Lighting().m_nColor1, 0x11223344);
        logic.OnSlider(0, 0x99);
        return 1;
    });
    viewtest::CWindowFake window;
    std::unique_ptr<IViewMenuServices> pServices = MakeViewMenuServices(window);
    CViewMenu menu(*pServices);
    EXPECT_EQ(menu.OnMenuCommand(kCmdLighting), 1);
    EXPECT_EQ(nRuns, 1);
    EXPECT_EQ(m_pSpace->m_lightValues[0], int32_t(0xFF993344u));
    EXPECT_EQ(LastSet(), Set(0xFF993344u, 0xFF556677u, 2));
}

TEST_F(LightingTest, WithoutThePluginNoDialogOpens) {
    bool bRan = false;
    SetLightingDialogRunner([&](CLightingLogic&) {
        bRan = true;
        return 1;
    });
    UnbindRendererPlugin();
    EXPECT_EQ(ShowLightingDlg(), 0);
    EXPECT_FALSE(bRan);
    EXPECT_EQ(LightingExit(), 1);
}

}  // namespace lightingtest
