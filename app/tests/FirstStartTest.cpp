// A first start on an empty base folder through the real modules: the shipped content is copied
// in, the local guest is activated and stands in the entry hall, which the software renderer
// draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "app/Startup.h"
#include "app/tests/FirstStartFixture.h"
#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/image/Dib.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/raster/SoftRenderer.h"
#include "spaces/User.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class FirstStart : public apptest::CFirstStartTest {
protected:
    // A full frame as the view's next tick draws it; the view scales the scene's frustum to its
    // frame, whose width 640 is the unit.
    void RenderFrame() {
        const std::array<double, 6>& f = TheScene()->m_adCurProjection;
        TheSoftRenderer()->SetFrustum(f[0] * 640 / kW, f[1] * 640 / kW, f[2] * 480 / kH,
                                      f[3] * 480 / kH, f[4], f[5]);
        SceneState().bBackgroundSaved = false;
        ASSERT_EQ(TheScene()->Render(0), 1);
    }
    // The colours of the frame, as 16-bit pixels.
    std::set<uint16_t> Colours() const {
        std::set<uint16_t> colours;
        const uint8_t* p = DIBBits(m_hDIB.Lock());
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                colours.insert(dib::Get16(p + DIBRowBytes(kW, 16) * size_t(y) + 2 * size_t(x)));
        return colours;
    }
};

TEST_F(FirstStart, TheGuestStandsInTheDrawnEntryHall) {
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "User/_Guest"));
    EXPECT_TRUE(fs::is_regular_file(m_base.Path() / "VELTO.ART/TSX/AmbEntry.ROM"));
    ActivateGuest();
    ASSERT_NE(TheScene(), nullptr);
    const CRoom* pRoom = TheScene()->Room();
    ASSERT_NE(pRoom, nullptr) << "no room was built";
    EXPECT_EQ(pRoom->m_strName, "AmbEntry");
    EXPECT_EQ(RegGetString("Selections", "LastLocGUIDQ7"),
              "{BE008BF1-4257-4E40-96A4-ED66F138A2FC}");
    // The entry only asks for a full frame; the view's next tick draws it.
    RenderFrame();
    // Walls, floor and ceiling in colours of their own.
    EXPECT_GE(Colours().size(), 3u);
}

// Each default space's room is built from its shipped item, and each of its cameras sees a
// closed room (no pixel left undrawn) in several colours.
TEST_F(FirstStart, EveryDefaultRoomIsSeenFromItsCameras) {
    ActivateGuest();
    // The cameras jump to their places.
    SceneState().dCamMove = 0.0;
    for (const CDefaultSpace& space : kDefaultSpaces) {
        SCOPED_TRACE(space.m_pszRoom);
        ASSERT_EQ(TheScene()->EnterRoom(space.m_pszRoom, nullptr), 1);
        const CRoom* pRoom = TheScene()->Room();
        ASSERT_NE(pRoom, nullptr);
        EXPECT_EQ(pRoom->m_strName, space.m_pszRoom);
        ASSERT_GE(pRoom->m_nCameras, 1);
        for (int32_t n = 0; n < pRoom->m_nCameras; ++n) {
            SCOPED_TRACE(n);
            TheScene()->SetCamera(n, true, false);
            ASSERT_EQ(TheScene()->m_nCurCamera, n);
            // The frame is left as it was where no face is drawn.
            TheScene()->m_nPlainColour = -1;
            std::memset(DIBBits(m_hDIB.Lock()), 0xFF, DIBRowBytes(kW, 16) * kH);
            RenderFrame();
            EXPECT_EQ(Colours().count(0xFFFF), 0u) << "a gap in the room";
            EXPECT_GE(Colours().size(), 3u);
        }
    }
}

}  // namespace
