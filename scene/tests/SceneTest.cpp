// The scene object: its client table, space flags, master tick, panorama, room builds and exit,
// and a room description built through the rooms library into the real buffers.
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors/ErrorReport.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/testing/SceneFake.h"
#include "base/ports/ScenePort.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TimerService.h"
#include "rooms/Room.h"
#include "rooms/tests/BuildTestUtil.h"
#include "scene/SceneEntries.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/testing/TexAgencyFake.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

// Exercises the scene's client table, master tick, frame clock, panorama and room builds while the
// actors and shell ports are recording fakes. Some tests use a local scene object, others the
// global one that exists between SceneInit and SceneExit. For the room build, a description file
// is loaded once into a recording scene and once into the real buffers. Both results are turned
// into text listings and compared, so pointer values that differ between the two builds do not
// matter. The expected call lists then pin the order in which a rebuild talks to the actors.
class SceneTest : public ::testing::Test {
protected:
    // Its constructor assigns a fresh scene state, and its destructor stops the master tick, so a
    // test that leaves the tick running does not pass a live timer on to the next one.
    scenetest::CSceneEnv m_env;
};

// An index must stay valid for as long as its holder keeps it. The table may therefore grow or
// reuse freed entries, but it may not move a live entry to another index.
TEST_F(SceneTest, ClientTableReusesFreeEntriesAndGrowsByTen) {
    CScene scene;
    // The addresses alone matter here: they serve as distinct owner identities, which is why the
    // values are left unset.
    int anOwner[12];
    for (int32_t i = 0; i < 10; ++i)
        ASSERT_EQ(scene.AddClient(&anOwner[i], 1, 1, int16_t(i)), i);
    EXPECT_EQ(scene.ClientsAllocated(), 10);
    // Gives one entry a value that differs from the default, so that the loop after the growth
    // shows the old contents were carried over and not initialised again.
    scene.Client(4)->left = 7;
    EXPECT_EQ(scene.AddClient(&anOwner[10], 2, 0, 99), 10);
    EXPECT_EQ(scene.ClientsAllocated(), 20);
    // Counts the entries handed out, 11 here, and not the 20 allocated.
    EXPECT_EQ(scene.ClientCount(), 11);
    for (int32_t i = 0; i < 10; ++i) {
        const SceneClient& c = *scene.Client(i);
        EXPECT_EQ(c.owner, &anOwner[i]);
        EXPECT_EQ(c.extra, i);
        EXPECT_EQ(c.left, i == 4 ? 7 : INT_MAX);
    }
    EXPECT_EQ(scene.Client(10)->kind, 2);
    EXPECT_EQ(scene.Client(10)->left, INT_MAX);

    // A removed entry is marked free by its null owner and keeps its place in the table.
    EXPECT_EQ(scene.RemoveClient(3), 1);
    EXPECT_EQ(scene.Client(3)->owner, nullptr);
    EXPECT_EQ(scene.RemoveClient(-1), 0);
    // Index 11 lies inside the 20 allocated entries, so the bound being tested is the number
    // handed out, not the allocation.
    EXPECT_EQ(scene.RemoveClient(11), 0) << "never handed out";
    // The hole at 3 is filled before index 11 is opened, so the count stays at 11.
    EXPECT_EQ(scene.AddClient(&anOwner[11], 8, 1, 0), 3);
    EXPECT_EQ(scene.ClientCount(), 11);

    // A holder with a negative index gets a new entry; one with an index gets the copy there.
    int32_t nHolder = -1;
    EXPECT_EQ(scene.CopyClient(10, &nHolder), 1);
    EXPECT_EQ(nHolder, 11);
    EXPECT_EQ(scene.Client(11)->owner, &anOwner[10]);
    EXPECT_EQ(scene.Client(11)->extra, 99);
    // Entry 11 gets a value of its own, so that the next copy has something to overwrite: owner,
    // kind and left must all come out as those of entry 0.
    scene.Client(11)->left = 5;
    EXPECT_EQ(scene.CopyClient(0, &nHolder), 1);
    EXPECT_EQ(scene.Client(11)->owner, &anOwner[0]);
    EXPECT_EQ(scene.Client(11)->kind, 1);
    EXPECT_EQ(scene.Client(11)->left, INT_MAX);
    // 40 is past the last entry handed out, which is 11. Such a holder is refused, unlike a
    // negative one, which asks for a new entry.
    int32_t nBad = 40;
    EXPECT_EQ(scene.CopyClient(0, &nBad), 0);
}

// The kind picks one flag: 1 gives 0x80000000, 2 gives 0x8, 3 gives 0x4 and 4 gives 0x1, while 5
// gives none. The caller's bits pass through a mask, so 0xFFFF leaves 0x1FF0 and 0xF leaves
// nothing. The maximum is stored from bit 16 upwards.
TEST_F(SceneTest, SpaceFlags) {
    // Fixes the upper limit of the stored maximum: the 300 of the first case comes out as 64,
    // while 10 and 1 are below the limit and stay as they are.
    m_env.m_pActors->m_fnPuppetSlotCount = [] { return 64; };
    struct Case {
        int32_t nKind;
        uint32_t nBits;
        int32_t nMax;
        uint32_t nFlags;
    };
    for (const Case& c : {Case{3, 0xFFFF, 300, 0x1FF0u | 0x4u | (64u << 16)}, Case{5, 0, 0, 0},
                          Case{1, 0, 10, 0x80000000u | (10u << 16)}, Case{2, 0xF, 0, 0x8},
                          Case{4, 0x10, 1, 0x10 | 0x1 | (1u << 16)}})
        EXPECT_EQ(MakeSpaceFlags(c.nKind, c.nBits, c.nMax), c.nFlags) << c.nKind;
}

// The return value tells whether the call changed anything. A start gives the timer's id, or 0
// when the tick already runs; a stop gives 1, or 0 when there was nothing to stop.
TEST_F(SceneTest, MasterTickRunsOneTimerAtTheProgramInterval) {
    m_env.m_pActors->m_fnMainTickInterval = [] { return 200u; };
    platform::CTimerService& timers = platform::MainTimers();
    // The timer service is shared by the whole program, so the test compares against the count it
    // found instead of expecting exactly one timer.
    size_t nBefore = timers.Count();
    EXPECT_EQ(SetMainTick(0), 0) << "nothing to stop";
    EXPECT_FALSE(MainTickRunning());
    EXPECT_EQ(SetMainTick(1), int(kMasterTickTimer));
    EXPECT_EQ(SetMainTick(1), 0);
    EXPECT_TRUE(MainTickRunning());
    EXPECT_TRUE(timers.HasTimer(kViewTimerKind, kMasterTickTimer));
    EXPECT_EQ(timers.Count(), nBefore + 1);
    EXPECT_EQ(SetMainTick(0), 1);
    EXPECT_EQ(SetMainTick(0), 0);
    EXPECT_FALSE(timers.HasTimer(kViewTimerKind, kMasterTickTimer));
}

// Each step over the actors takes the frame clock and clears the flagged state; the port reads
// and sets the same clock.
TEST_F(SceneTest, ActorsStepTakesTheFrameClockAndClearsTheFlaggedState) {
    SetFrameClock(0);
    SceneInit();
    m_env.m_pActors->m_bActorsFlagged = true;
    // One reading before the step and one after it bracket the value the step stored, since the
    // exact tick cannot be known in advance.
    const uint32_t dwBefore = platform::TickCount();
    BeginActorsStep();
    EXPECT_FALSE(m_env.m_pActors->m_bActorsFlagged);
    EXPECT_GE(FrameClock(), dwBefore);
    EXPECT_LE(FrameClock(), platform::TickCount());
    EXPECT_EQ(ScenePort()->FrameClock(), FrameClock());
    ScenePort()->SetFrameClock(1234);
    EXPECT_EQ(FrameClock(), 1234u);
    SetFrameClock(0);
    SceneExit();
}

// The panorama takes a reference on the real manager's slot and gives it back.
TEST_F(SceneTest, PanoramaReferencesAndTheMissingTexture) {
    // Declared ahead of SceneInit, so both fakes are still alive when SceneExit runs at the end of
    // the test.
    scenetest::CTexAgencyFake agency;
    toolkittest::CProblemDlgFake problems;
    agency.Add("sky", 8, 4, 16);
    SceneInit();
    CScene& scene = *TheScene();
    CTexMan& tm = *TheTexMan();
    scene.SetBackground("sky", 12);
    int32_t nSky = scene.GetBackgroundTex();
    ASSERT_GE(nSky, 0);
    EXPECT_EQ(tm.RefCount(nSky), 1);
    // A null name clears the panorama. The index then reads -1, and the reference goes back, so
    // the slot's count falls from 1 to 0.
    scene.SetBackground(nullptr, 0);
    EXPECT_EQ(scene.GetBackgroundTex(), -1);
    EXPECT_EQ(tm.RefCount(nSky), 0);

    // No such texture and no placeholder: one message 201 with the name, no image.
    m_env.TakeReports();
    scene.SetBackground("nowhere", 0);
    EXPECT_EQ(scene.GetBackgroundTex(), -1);
    std::string strTrace = m_env.m_trace.Text();
    size_t nFirst = strTrace.find("ErrorStr nowhere 201\n");
    EXPECT_NE(nFirst, std::string::npos) << strTrace;
    // Searches again from just behind the first hit, so a second report of the same name would be
    // found.
    EXPECT_EQ(strTrace.find("ErrorStr nowhere 201\n", nFirst + 1), std::string::npos);
    // Through the port, as the room sets it.
    ScenePort()->SetBackground("sky", 3.0);
    // The texture comes back under the same slot number, although its count had fallen to 0 in
    // between.
    EXPECT_EQ(TheScene()->GetBackgroundTex(), nSky);
    EXPECT_EQ(tm.RefCount(nSky), 1);
    SceneExit();
    EXPECT_EQ(SceneState().nRenderGuard, 1) << "the guard stays set after the exit";
}

// The spaces fake gets no room loader here, so the load inside BuildRoom cannot deliver a room.
// Everything that names the current room must then read as empty.
TEST_F(SceneTest, AFailedBuildLeavesNoRoomAndARebuildWithoutOneDoesNothing) {
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    toolkittest::CProblemDlgFake problems;
    CScene scene;
    // Puts one record in the buffer beforehand; without it, the count of 0 after the build would
    // prove nothing.
    scene.AddBPolygon(3, nullptr, false, false, false, 0, nullptr, 31, 100, false);
    EXPECT_EQ(scene.BuildRoom("Nowhere"), 0);
    EXPECT_EQ(scene.Room(), nullptr);
    EXPECT_EQ(g_pCurrentRoom, nullptr);
    EXPECT_EQ(GetCurrentRoomName(), nullptr);
    EXPECT_EQ(scene.PolyCount(kBackBuffer), 0) << "the build empties the back buffer first";
    // The owner's link is cleared before the load is known to have failed. Placing the owner at
    // the entry and asking for the tick interval belong to a successful rebuild and must not
    // appear.
    EXPECT_EQ(m_env.m_pActors->m_rec.TakeCalls(),
              std::vector<std::string>{"OwnerClearGroupLink"});

    // Without a room the tick stays as it was, running or not.
    for (int nTick : {0, 1}) {
        // Tries both states, because a rebuild without a room must neither start a stopped tick
        // nor stop a running one.
        SetMainTick(nTick);
        scene.RebuildRoom();
        EXPECT_EQ(MainTickRunning(), nTick == 1);
    }
    SetMainTick(0);
    scene.Exit();
    EXPECT_EQ(SceneState().nRenderGuard, 1);
}

// A room description, loaded through the rooms library as the spaces load a room, fills the
// real buffers with the records a recording scene gets from the same description.
class SceneRoomTest : public SceneTest {
protected:
    // A box 400 wide, 250 high and 400 deep with one region that sees itself. The door leads back
    // into that same region, so no second room is needed. The wall marked ZBUF sends its records
    // to the fore buffer, which gives both buffers something to compare.
    static constexpr const char* kDescription =
        "ROOM 1, Box\n"
        "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
        "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\nVERTEX C2, 400, 250, 400\n"
        "VERTEX D2, 0, 250, 400\n"
        "MATERIAL Stone PALIDX 7\nMATERIAL Wood PALIDX 9\n"
        "WALKAREA A, B, C, D\n"
        "REGION R1, A, B, C, D SEES R1\n"
        "WALL A2, B2 PAINT Stone NOSMAP\n"
        "  DOOR 1 AT 10, 0 SIZE 80, 200 TO REG R1, 100, 200, 90\n"
        "  WINDOW AT 150, 100 SIZE 50, 40\n"
        "WALL B2, C2 ZBUF PAINT Stone NOSMAP\n"
        "WALL C2, D2 PAINT Wood NOSMAP\n"
        "WALL D2, A2 PAINT Wood NOSMAP\n"
        "FLOOR A, B, C, D PAINT Wood NOSMAP\n"
        "CEILING A2, B2, C2, D2 PAINT Stone NOSMAP\n";

    // The loader ignores the requested name and reads this one file for every room. The members
    // are already constructed when this body runs, so the folder and the spaces fake can be used
    // here.
    SceneRoomTest() {
        m_strPath = m_folder.Write("box.rd", kDescription).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
    }

    // One line per entry; objects named by their order of appearance, so that two builds of
    // the same room compare.
    static std::vector<std::string> Listing(const std::vector<CSceneEntry>& entries) {
        // Maps each address to its order of appearance. The addresses are used as keys and are not
        // followed, so they may belong to objects that no longer exist.
        std::map<const void*, int> names;
        auto name = [&](const void* p) {
            // The size is read before the insertion: the first pointer becomes #0, the next new
            // one #1, and a pointer seen before keeps its number.
            auto [it, bNew] = names.emplace(p, int(names.size()));
            return "#" + std::to_string(it->second);
        };
        std::vector<std::string> out;
        for (const CSceneEntry& e : entries) {
            std::string s = std::to_string(int(e.m_nKind)) + (e.m_bBegin ? " begin" : " end");
            switch (e.m_nKind) {
            case ESceneEntry::PropMarker: s += " " + name(e.m_pProp); break;
            case ESceneEntry::SectionMarker:
            case ESceneEntry::CustomPolygon: s += " " + name(e.m_pClient); break;
            case ESceneEntry::CullMarker: s += e.m_bCull ? " cull" : " no cull"; break;
            case ESceneEntry::RegionMarker:
                for (int32_t n : e.m_anRegion) s += " " + std::to_string(n);
                break;
            case ESceneEntry::BoundMarker:
            case ESceneEntry::Polygon: break;
            }
            const CScenePolygon& p = e.m_poly;
            // Restricts the corner points to the entries listed here; for a bound marker that is
            // the begin record and not the end.
            if (e.m_nKind == ESceneEntry::Polygon || e.m_nKind == ESceneEntry::CustomPolygon ||
                (e.m_nKind == ESceneEntry::BoundMarker && e.m_bBegin)) {
                s += " n " + std::to_string(p.m_nVertices);
                for (int32_t i = 0; i < p.m_nVertices && i < 4; ++i)
                    s += " " + roomstest::Num(p.m_points[size_t(i)].x) + "," +
                         roomstest::Num(p.m_points[size_t(i)].y) + "," +
                         roomstest::Num(p.m_points[size_t(i)].z);
            }
            if (e.m_nKind == ESceneEntry::Polygon) {
                // Written for a polygon without texture coordinates of its own, so that it
                // compares equal to one that carries the same unit square explicitly.
                static constexpr float kDefault[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                s += " flags " + std::to_string(p.m_nFlags) + " tc " +
                     std::to_string(p.m_nTexOrColor) + " b " + std::to_string(p.m_nBrightness) +
                     " o " + std::to_string(p.m_nOpacity) + (e.m_bHidden ? " hidden" : "");
                for (int32_t i = 0; i < p.m_nVertices && i < 4; ++i)
                    for (int k = 0; k < 2; ++k)
                        s += " " + roomstest::Num(p.m_bHasUV ? p.m_uv[size_t(i)][size_t(k)]
                                                             : kDefault[i][k]);
            }
            out.push_back(s);
        }
        return out;
    }

    // Has to last as long as the fixture, because the loader reads the description from disk again
    // at every build.
    testsupport::CTempFolder m_folder{"scene-room"};
    std::string m_strPath;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    toolkittest::CProblemDlgFake m_problems;
};

TEST_F(SceneRoomTest, ARealRoomFillsTheRealBuffersAsTheRecordingSceneExpects) {
    // What the rooms tests see: the same description built into the recording scene.
    std::map<ESceneBuffer, std::vector<CSceneEntry>> expected;
    {
        // The block ends the life of the recording scene and its room before SceneInit brings in
        // the real one. The copied entries still hold pointers into that room, which Listing uses
        // merely as identities.
        geometrytest::CSceneFake fake;
        CRoom room;
        // Makes the room the current one during the load, and the pointer is cleared again before
        // the room goes out of scope.
        g_pCurrentRoom = &room;
        ASSERT_EQ(room.LoadRoom("Box"), 1) << m_env.m_trace.Text();
        g_pCurrentRoom = nullptr;
        for (ESceneBuffer n : {ESceneBuffer::Back, ESceneBuffer::Fore})
            for (const CSceneEntry& e : fake.Buffer(n))
                // The real buffers close a region group by its length, with no record.
                if (!(e.m_nKind == ESceneEntry::RegionMarker && !e.m_bBegin))
                    expected[n].push_back(e);
    }
    // Guards against two empty listings that would compare equal.
    ASSERT_GT(expected[ESceneBuffer::Back].size(), 10u);

    SceneInit();
    CScene& scene = *TheScene();
    ASSERT_EQ(scene.BuildRoom("Box"), 1);
    EXPECT_EQ(scene.Room(), g_pCurrentRoom);
    EXPECT_STREQ(GetCurrentRoomName(), "BOX") << "the name the description gives";
    for (auto [n, nBuffer] : {std::pair{ESceneBuffer::Back, kBackBuffer},
                              std::pair{ESceneBuffer::Fore, kForeBuffer}}) {
        SCOPED_TRACE(nBuffer);
        std::vector<CSceneEntry> got;
        const ScenePolygon* pRec = scene.Polygons(nBuffer);
        for (int32_t i = 0; i < scene.PolyCount(nBuffer); ++i) {
            got.push_back(RecordEntry(pRec[i]));
            // Every group's length leads to its end: a portal group's to its end marker.
            if (pRec[i].nVertices == kMarkPortalBegin) {
                // A group's begin marker keeps the number of enclosed records in nTexOrColor. With
                // a begin at i and a length of 3, the contents are i + 1 to i + 3 and the end
                // marker is at i + 4.
                ASSERT_LT(i + pRec[i].nTexOrColor + 1, scene.PolyCount(nBuffer));
                EXPECT_EQ(pRec[i + pRec[i].nTexOrColor + 1].nVertices, kMarkPortalEnd);
            }
            if (pRec[i].nVertices == kMarkRegionBegin) {
                // A region group has no end marker, so its last record, at i plus the length, must
                // itself lie inside the buffer.
                EXPECT_LE(i + pRec[i].nTexOrColor, scene.PolyCount(nBuffer) - 1);
            }
        }
        EXPECT_EQ(Listing(got), Listing(expected[n]));
    }
    // The sections' ranges point at their own records in the real buffers.
    for (const auto& pWall : scene.Room()->m_pWalls) {
        // A wall's polygon range counts within the buffer the wall was drawn to, so the right
        // buffer has to be chosen before the range is checked.
        int32_t nBuffer = pWall->m_bZBuf ? kForeBuffer : kBackBuffer;
        ASSERT_GE(pWall->m_nFirstPoly, 0);
        ASSERT_LT(pWall->m_nLastPoly, scene.PolyCount(nBuffer));
    }

    // A rebuild empties and fills the buffers again, puts the owner at the entry and restarts
    // the tick.
    int32_t nBack = scene.PolyCount(kBackBuffer);
    // Drops the calls made by the first build, so the list below holds those of the rebuild alone.
    m_env.m_pActors->m_rec.TakeCalls();
    ScenePort()->RebuildCurrentRoom("Box");
    EXPECT_EQ(scene.PolyCount(kBackBuffer), nBack);
    EXPECT_EQ(m_env.m_pActors->m_rec.TakeCalls(),
              (std::vector<std::string>{"OwnerClearGroupLink",
                                        "OwnerGoToEntry", "OwnerFindRegion 1",
                                        "MainTickInterval"}));
    EXPECT_TRUE(MainTickRunning());
    EXPECT_EQ(m_env.m_pShell->m_rec.Calls().back(), "UpdateMainCaption");

    // A rebuild that throws is caught, traced, and still restarts the tick.
    m_spaces->m_fnLoadRoom = [](CRoom*, const std::string&, bool) -> ERoomLoad {
        throw std::runtime_error("store gone");
    };
    // Stopped first, so that a running tick afterwards can only come from the rebuild, even though
    // the load threw.
    SetMainTick(0);
    scene.RebuildRoom();
    EXPECT_TRUE(m_env.m_trace.Has("C ScRB\n"));
    EXPECT_TRUE(MainTickRunning());
    EXPECT_EQ(scene.Room(), g_pCurrentRoom) << "the room stays the current one";
    SceneExit();
    EXPECT_EQ(g_pCurrentRoom, nullptr);
}

}  // namespace
