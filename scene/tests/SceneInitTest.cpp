// The scene's start and end, and lower modules' calls through the scene port reaching the one
// texture manager.
#include "scene/SceneInit.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/testing/ScenePortFake.h"
#include "geometry/Material.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/Balloons.h"
#include "scene/ScenePortImpl.h"
#include "scene/SignText.h"
#include "scene/TexMan.h"
#include "scene/raster/ShadeTables.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/testing/TexAgencyFake.h"
#include "scene/tests/SceneTestUtil.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

TEST(SceneInit, InstallsThePortOverTheOneManagerAndPutsBackThePrevious) {
    auto pBefore = std::make_shared<basetest::CScenePortFake>();
    CScopedPort<IScenePort> before(&InstallScenePort, pBefore);
    ASSERT_EQ(TheTexMan(), nullptr);
    SceneInit();
    ASSERT_NE(TheTexMan(), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CScenePortImpl>(ScenePort()), nullptr);
    // Without a plug-in the rasteriser draws, with its shade tables ready.
    EXPECT_NE(TheSoftRenderer(), nullptr);
    EXPECT_NE(ShadeTableA(), nullptr);
    CTexMan* pFirst = TheTexMan();
    SceneInit();
    EXPECT_EQ(TheTexMan(), pFirst) << "one manager";
    SceneExit();
    EXPECT_EQ(TheTexMan(), nullptr);
    EXPECT_EQ(TheSoftRenderer(), nullptr);
    EXPECT_EQ(ShadeTableA(), nullptr);
    EXPECT_EQ(ScenePort(), pBefore);
    SceneExit();
    EXPECT_EQ(ScenePort(), pBefore);
}

// The balloon fonts and the sign font live from the scene's start to its end; a balloon font
// setting without a comma fails the start, which still leaves everything to end.
TEST(SceneInit, StartsAndEndsTheBalloonsAndSignTexts) {
    {
        scenetest::CSceneEnv env;
        EXPECT_TRUE(SceneInit());
        EXPECT_NE(BalloonFont(0), nullptr);
        EXPECT_NE(BalloonFont(2), nullptr);
        EXPECT_EQ(SignFontSize(), kSignFontSize);
        SceneExit();
        EXPECT_EQ(BalloonFont(1), nullptr);
        EXPECT_EQ(SignFontSize(), 0);
    }
    scenetest::CSceneEnv env(scenetest::Settings{{"BalloonLarge", "Arial20"}});
    EXPECT_FALSE(SceneInit());
    EXPECT_NE(TheTexMan(), nullptr);
    EXPECT_TRUE(env.m_trace.Has("BalloonInit failed"));
    SceneExit();
    EXPECT_EQ(TheTexMan(), nullptr);
}

// The material of a surface and the walls of a room take and give back their references on the
// real manager.
TEST(SceneInit, RoomLevelCallsReachTheRealManager) {
    scenetest::CTexAgencyFake agency;
    toolkittest::CProblemDlgFake problems;
    agency.Add("brick", 8, 4, 24);
    agency.Add("paint", 4, 4, 16);
    SceneInit();
    CTexMan& tm = *TheTexMan();
    {
        CMaterial material;
        material.m_strTexture = "brick";
        material.LoadTexture();
        int32_t n = material.m_nTexture;
        ASSERT_GE(n, 0);
        EXPECT_EQ(tm.FindTex("brick"), n);
        EXPECT_EQ(tm.BitCount(n), 16) << "surfaces take 16 bits";
        EXPECT_EQ(tm.RefCount(n), 1);
        CTexSlot slot;
        ASSERT_TRUE(ScenePort()->TexSlot(n, slot));
        EXPECT_EQ(slot.m_pPixels, tm.BitsTable()[n]);
        EXPECT_EQ(slot.m_header.biBitCount, 16);
        EXPECT_TRUE(slot.m_bUsed);
        material.LoadTextureEx(0x000000FF);
        EXPECT_EQ(material.m_nTexture, n) << "keyed in place";
        EXPECT_STREQ(tm.Name(n), "brick||255|000|000");
        EXPECT_EQ(tm.RefCount(n), 1);
        material.SetTextureHandle(-1);
        EXPECT_EQ(tm.RefCount(n), 0);
    }
    int32_t nWall = ScenePort()->GetTex("brick", false);
    int32_t nPaint = ScenePort()->GetTex("paint", false);
    ScenePort()->AddTexRef(nWall);
    ScenePort()->AddTexRef(nPaint);
    {
        roomstest::CSectionLog log;
        roomstest::CRecordingWall wall(log);
        wall.m_nTexture = nWall;
        wall.m_Paint.m_nTexture = nPaint;
        ScenePort()->FreeUnusedTex();
        EXPECT_TRUE(tm.Occupied(nWall));
        EXPECT_TRUE(tm.Occupied(nPaint));
    }
    EXPECT_EQ(tm.RefCount(nWall), 0);
    EXPECT_EQ(tm.RefCount(nPaint), 0);
    ScenePort()->FreeUnusedTex();
    EXPECT_FALSE(tm.Occupied(nWall));
    EXPECT_EQ(ScenePort()->GetLitTex(nPaint, 0.5), nPaint);
    SceneExit();
    EXPECT_EQ(ScenePort()->TexSlotCount(), 0);
}

}  // namespace
