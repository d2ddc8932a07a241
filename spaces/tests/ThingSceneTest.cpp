// A thing made from a JPEG in a temporary space folder on the real scene and the real spaces
// port: its picture hung on a wall is drawn by the scene, and after its record text is written
// and read back the thing hangs and shows the same picture again.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpacesInit.h"
#include "spaces/Thing.h"
#include "spaces/ThingMenu.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A 64 x 48 target; the camera at (0, 0, 500) looks down -z, one unit one pixel at z = 0.
struct CDrawTarget {
    DIBHandle hDIB = DIBCreate(64, 48, 16);
    CDrawTarget() {
        TheSoftRenderer()->SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
        const float camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -500};
        TheScene()->ApplyView(camera);
        std::memset(DIBBits(hDIB.Lock()), 0, 64 * 48 * 2);
        TheSoftRenderer()->ClearDepthRect({0, 0, 64, 48});
    }
    uint16_t Pixel(int32_t x, int32_t y) {  // y up
        uint16_t v;
        std::memcpy(&v, DIBBits(hDIB.Lock()) + size_t(y + 24) * 128 + 2 * size_t(x + 32), 2);
        return v;
    }
};

// A red picture, 64 x 48.
void WriteRedJpeg(const fs::path& path) {
    size_t nRow = 64 * 3;
    std::vector<uint8_t> rows(nRow * 48);
    for (size_t i = 0; i < rows.size(); i += 3) {
        rows[i] = 0;         // blue
        rows[i + 1] = 0;     // green
        rows[i + 2] = 0xFF;  // red
    }
    ASSERT_NE(JpegEncode24(rows.data(), 64, 48, path.string().c_str(), 95), 0);
}

bool IsRed(uint16_t v) { return Red565(v) >= 0xE0 && Green565(v) < 0x20 && Blue565(v) < 0x20; }

TEST(ThingScene, AJpegThingHangsShowsItsPictureAndSurvivesItsRecordText) {
    scenetest::CSceneEnv env;
    SceneInit();
    SpacesInit();
    testsupport::CTempFolder folder{"thing-space"};
    BindSpaceFolder(folder.Path().string());
    WriteRedJpeg(folder.Path() / "red.jpg");

    CRoom room;
    auto pWall = std::make_unique<CWall>();
    pWall->m_nIndex = 0;
    pWall->m_vNormal = {0, 0, 1};
    pWall->m_vDir = {1, 0, 0};
    pWall->m_bZBuf = 1;
    CWall* pWallPtr = pWall.get();
    room.m_pWalls.push_back(std::move(pWall));
    room.m_nWalls = 1;
    g_pCurrentRoom = &room;

    auto drawn = [&](CThing& thing) {
        CDrawTarget t;
        TheScene()->Chunk(thing.m_nChunk)->SetFlags(0);
        TheScene()->DrawFPolyChunk(thing.m_nChunk, -1, nullptr);
        // The frame is 32 x 24 around (0, 12): its middle is red, outside nothing is drawn.
        return std::make_pair(IsRed(t.Pixel(0, 12)), t.Pixel(25, 12) == 0);
    };
    std::string strRecord;
    {
        CThingFindData find;
        ASSERT_TRUE(FindDataOfPath((folder.Path() / "red.jpg").string(), find));
        CThing thing(0, find, 0);
        thing.m_nWallSizeStep = 0;
        ASSERT_EQ(thing.CreatePrivateTex(1u), 1);
        ASSERT_EQ(thing.m_nPictureWidth, 64);
        ASSERT_EQ(thing.HangOnWall({0, 0, 0}, pWallPtr, 0, 0, 0), 1);
        EXPECT_EQ(drawn(thing), std::make_pair(true, true));
        strRecord = thing.GetRecordText();
    }
    CThing read;
    ASSERT_EQ(read.ParseRecordText(strRecord, folder.Path().string()), 1);
    EXPECT_EQ(read.m_Placement.m_bOnWall, 1);
    EXPECT_EQ(read.m_Placement.m_nWall, 0);
    ASSERT_EQ(read.CreatePrivateTex(1u), 1);
    read.m_Placement.m_bOnWall = 0;  // not hung in this scene yet
    ASSERT_EQ(read.HangOnWall(read.m_Placement.m_vPosition, pWallPtr, 0, 0, 0), 1);
    EXPECT_EQ(drawn(read), std::make_pair(true, true));

    g_pCurrentRoom = nullptr;
    read.ReleaseVisual();
    SpacesExit();
    SceneExit();
}

// Going to a thing applies the stage mode again on the real scene; the camera jumps meanwhile
// (the view-change routine sees no smooth move) and glides again afterwards.
TEST(ThingScene, GoingToAThingReappliesTheStageModeWithoutAGlide) {
    scenetest::CSceneEnv env;
    SceneInit();
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    basetest::CPortFake<basetest::CScriptPortFake> script;
    spaces.Set(&basetest::CSpacesPortFake::m_fnViewChangeRoutine, [] { return uint32_t(77); });
    std::vector<double> seen;
    script.Set(&basetest::CScriptPortFake::m_fnCallFunction,
               [&](uint32_t nAtom, CPoly&, uint32_t, const CPoly*) {
                   if (nAtom == 77) seen.push_back(SceneState().dCamMove);
                   return 1;
               });
    SceneState().dCamMove = 1.0;
    CThing thing;
    EXPECT_EQ(thing.OnMenuCommand(kThingCmdGoTo), 1);
    EXPECT_EQ(seen, std::vector<double>{0.0});
    EXPECT_EQ(SceneState().dCamMove, 1.0);
    SceneExit();
}

}  // namespace
