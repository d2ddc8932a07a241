/*
 * Checks trigger areas and sound sources against recording fakes for script, scene and media. An
 * area runs a script function on entering and on leaving, follows its link after the entering
 * function, takes its outline from four corners and registers itself with a room. A sound source
 * plays again when its position or volume changes and looks up its region in the current room.
 */
#include <gtest/gtest.h>

#include "geometry/testing/SceneFake.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"

namespace {

using Calls = std::vector<std::string>;

class TriggerSoundTest : public ::testing::Test {
protected:
    // The script calls and the scene's link following, in one order.
    Calls Both() {
        // Script calls are listed before scene calls whatever their real order, so the order
        // between the two needs a check of its own, with nFollowedBefore.
        Calls calls = m_script.TakeCalls();
        for (const std::string& call : m_scene.TakeCalls()) calls.push_back(call);
        return calls;
    }
    geometrytest::CSceneFake m_scene;
    toolkittest::CScriptHostHooksFake m_script;
    toolkittest::CMediaHooksFake m_media;
};

TEST_F(TriggerSoundTest, EnteringRunsTheFunctionThenFollowsTheLink) {
    CTriggerArea area;
    area.m_atomOnFunc = 12;
    area.m_atomOffFunc = 13;
    area.OnEnter();
    EXPECT_EQ(Both(), Calls{"RunFunction 12"}) << "no link, nothing followed";

    area.m_pLink = std::make_unique<CRoomLink>();
    area.OnEnter();
    EXPECT_EQ(Both(), (Calls{"RunFunction 12", "FollowLink"}));
    {
        // The function runs before the link is followed.
        size_t nFollowedBefore = 99;
        auto pScript = std::make_shared<basetest::CScriptPortFake>();
        pScript->m_fnRunFunction = [&](uint32_t, CPoly&) {
            nFollowedBefore = m_scene.Calls().size();
        };
        {
            CScopedPort<IScriptPort> guard(&InstallScriptPort, pScript);
            area.OnEnter();
        }
        EXPECT_EQ(nFollowedBefore, 0u);
        EXPECT_EQ(m_scene.TakeCalls(), Calls{"FollowLink"});
    }
    EXPECT_EQ(m_scene.m_pLastLink, area.m_pLink.get());

    area.OnLeave();
    EXPECT_EQ(Both(), Calls{"RunFunction 13"});

    CTriggerArea silent;
    silent.OnEnter();
    silent.OnLeave();
    EXPECT_TRUE(Both().empty()) << "no function atoms, nothing to run";
}

TEST_F(TriggerSoundTest, SetQuadTakesTheGroundCorners) {
    CTriggerArea area;
    // The height 9 plays no part in the check: corner 2, (5, 9, 6), is expected as x 5 and z 6.
    const CVector corners[4] = {{1, 9, 2}, {3, 9, 4}, {5, 9, 6}, {7, 9, 8}};
    area.SetQuad(corners);
    ASSERT_EQ(area.m_nPoints, 4);
    ASSERT_EQ(area.m_pPoints.size(), 4u);
    EXPECT_EQ(area.m_pPoints[2].x, 5.0);
    EXPECT_EQ(area.m_pPoints[2].z, 6.0);
}

TEST_F(TriggerSoundTest, RegisterPutsTheAreaOnTheRoomsList) {
    CRoom room;
    CTriggerArea a, b;
    EXPECT_EQ(a.Register(room), 1);
    EXPECT_EQ(b.Register(room), 1);
    ASSERT_EQ(room.m_nTriggerList, 2);
    EXPECT_EQ(room.m_ppTriggerList[0], &a);
    EXPECT_EQ(room.m_ppTriggerList[1], &b);
}

TEST_F(TriggerSoundTest, SoundSourcesPlayWhereTheyAre) {
    CRoom room;
    roomstest::AddRectRegion(room, 0, 0, 100, 100);
    {
        CSoundSource sound;
        sound.Play();
        EXPECT_TRUE(m_media.TakeCalls().empty()) << "no sound yet";
        sound.m_hSound = 7;
        sound.SetPosition(CVector{10, 2, 20});
        EXPECT_EQ(sound.m_nRegion, -1) << "no current room";
        g_pCurrentRoom = &room;
        // (30, 40) lies in the room's one region, 0..100 both ways, so the index is 0; x 300 below
        // lies outside and gives -1.
        sound.SetPosition(CVector{30, 2, 40});
        EXPECT_EQ(sound.m_nRegion, 0);
        sound.SetPosition(CVector{300, 2, 40});
        EXPECT_EQ(sound.m_nRegion, -1);
        g_pCurrentRoom = nullptr;
        // SetVolume returns the volume it replaces: first the initial 1, then 0.25.
        EXPECT_EQ(sound.SetVolume(0.25f), 1.0f);
        EXPECT_EQ(sound.SetVolume(0.5f), 0.25f);
        EXPECT_EQ(sound.m_fVolume, 0.5f);
    }
    // Three position changes and two volume changes make five plays, the last two at the unchanged
    // x 300; the deletion comes from the destructor at the end of the block.
    EXPECT_EQ(m_media.TakeCalls(),
              (Calls{"WavPlay 7 10 2 20", "WavPlay 7 30 2 40", "WavPlay 7 300 2 40",
                     "WavPlay 7 300 2 40", "WavPlay 7 300 2 40", "SoundFXDeleteSound 7"}));
}

}  // namespace
