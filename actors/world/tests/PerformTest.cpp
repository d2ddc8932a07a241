// The Perform player with real actors on the real scene (a flat test room) and real scripts: the
// step's wait, camera, moves and the pending move, postures, the script line with its actor
// groups, the step message, the navigation of the toolbar, and the Perform row's arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/Perform.h"
#include "actors/world/testing/PerformFixture.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/SpacesPortFake.h"
#include "base/image/Dib.h"
#include "base/ports/ShellPort.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/TempFolder.h"

namespace {

using actorworldtest::CStepSpec;
using actorworldtest::PerformImage;

// The fixture builds a flat room with two registered actors, and Play writes steps to a file and
// opens a player on it, which already runs the first step. From there a test drives the player by
// hand through OnCommand, OnTimer and OnCancel, so no real time passes. Effects are read from the
// actors, from the fake view and from the text that these script functions gather under #trail.
// Reset must run before Note, because Note appends to the text already stored.
constexpr const char* kScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n";

// The dialog as the player sees it: what it was asked, and the answer to the stop question.
class CPerformViewFake : public IPerformView {
public:
    // Starting a timer is merely recorded, and it does not fire by itself: a test calls OnTimer
    // when it wants the wait to be over.
    void StartTimer(uint32_t nId, uint32_t nMs) override {
        m_calls.push_back("StartTimer " + std::to_string(nId) + " " + std::to_string(nMs));
        m_nTimerMs = nMs;
    }
    void StopTimer(uint32_t nId) override {
        m_calls.push_back("StopTimer " + std::to_string(nId));
        m_nTimerMs = 0;
    }
    void EnableButton(int nId, bool bEnable) override { m_enabled[nId] = bEnable; }
    // The code is stored and nothing closes, so a test can go on using the player after its end.
    void End(int nCode) override { m_nEnd = nCode; }
    bool AskStop() override {
        m_calls.push_back("AskStop");
        return m_bStop;
    }
    // Looking up a button the player has not set yet adds it as false, so "not enabled" and "not
    // touched" read the same here.
    bool Enabled(int nId) { return m_enabled[nId]; }

    std::vector<std::string> m_calls;
    std::map<int, bool> m_enabled;
    // 0 means that no timer runs, either because none was started or because it was stopped.
    uint32_t m_nTimerMs = 0;
    std::optional<int> m_nEnd;
    bool m_bStop = false;
};

class Perform : public sysfunctest::CScriptSystemTest {
protected:
    // The order matters: the scripts are loaded before Reset is called, the renderer has its frame
    // before the room is built, and the frame clock is set before MakeActor stamps the actors with
    // it.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
        PostureCache::DropAll();
        Load(kScripts);
        // The posture turns J1 by 40 about the first angle; the posture test looks for exactly
        // these angles on the actor.
        Store(kSourcePosture, "Lift", nullptr, "POSTURE Lift\r\n 40   0   0 J1\r\n");
        m_env.emplace();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(
            m_folder.Write("flat.rd", scenetest::kFloorOnlyRoom).string());
        m_env->m_pShell->m_fnViewMode = [] { return kViewModeRoom; };
        SceneInit();
        ASSERT_EQ(BalloonInit(), 1);
        m_hFrame = DIBCreate(640, 480, 16);
        // The 16 matches the depth the bitmap was created with. TearDown takes the target away
        // again before the scene goes.
        TheSoftRenderer()->SetTarget(m_hFrame.Lock(), DIBBits(m_hFrame.Lock()), 16);
        ASSERT_EQ(TheScene()->BuildRoom("Flat"), 1) << m_env->m_trace.Text();
        SetFrameClock(1000);
        m_pFirst = MakeActor({100, 0, 100}, 1);
        m_pSecond = MakeActor({300, 0, 300}, 2);
        Call("Reset");
    }
    // Registration holds on to a raw pointer, so each actor is unregistered while it still exists
    // and released afterwards.
    void TearDown() override {
        for (auto* p : {&m_pFirst, &m_pSecond}) {
            UnregisterLiveActor(p->get());
            p->reset();
        }
        TheSoftRenderer()->SetTarget(nullptr, nullptr, 16);
        BalloonExit();
        SceneExit();
        m_env.reset();
        ActorsWorldExit();
        PostureCache::DropAll();
        CScriptSystemTest::TearDown();
    }
    std::shared_ptr<CActor> MakeActor(const CVector& pos, int32_t nSlot) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(3));
        pActor->m_vSize = {10, 60, 30};
        pActor->m_vPos = pos;
        // The time stamp is set before the first Tick, so that the actor starts from the current
        // frame clock and not from an older time.
        pActor->m_dwLastUpdate = FrameClock();
        pActor->Tick();
        // The slot numbers 1 and 2 given here belong to the registration. In the performance the
        // same two actors sit in slots 0 and 1, as Slots() orders them.
        RegisterLiveActor(pActor.get(), EActorHolder::Servant, nSlot);
        return pActor;
    }
    // Two slots are filled; the other seven hold default-constructed values and stand for actors
    // not given.
    std::array<CPoly, kPerformSlots> Slots() const {
        return {m_pFirst->SelfValue(), m_pSecond->SelfValue()};
    }
    // A player of the steps, opened: the first step has run.
    CPerformPlayer& Play(const std::vector<CStepSpec>& steps) {
        const std::string strPath = m_folder.Write("show.prf", PerformImage(steps)).string();
        // A second Play in one test replaces the player, while the actors and m_view keep the
        // state the earlier one left.
        m_player.emplace(strPath, Slots());
        m_player->Open(m_view);
        return *m_player;
    }
    static float Ground(const CActor& actor) { return actor.m_vPos.y; }

    testsupport::CTempFolder m_folder;
    DIBHandle m_hFrame;
    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    std::shared_ptr<CActor> m_pFirst, m_pSecond;
    CPerformViewFake m_view;
    std::optional<CPerformPlayer> m_player;
};

TEST_F(Perform, StepWaitsAndTheCameraLeftAlone) {
    // The wait is the duration times 100 ms, with 100 ms as the least: 25 gives 2500, while 0, 1
    // and -3 give 100. The largest int32_t times 100 does not fit 32 bits and stops at UINT32_MAX.
    EXPECT_EQ(PerformStepWait(0), 100u);
    EXPECT_EQ(PerformStepWait(1), 100u);
    EXPECT_EQ(PerformStepWait(25), 2500u);
    EXPECT_EQ(PerformStepWait(-3), 100u);
    EXPECT_EQ(PerformStepWait(2147483647), UINT32_MAX);

    const int32_t nCamera = TheScene()->m_nCurCamera;
    Play({{.nDuration = 25, .nCamera = -1}, {.nDuration = 1}, {.nDuration = 0}});
    EXPECT_EQ(m_view.m_nTimerMs, 2500u);
    // Checked while the first step is current, because that is the step with camera -1.
    EXPECT_EQ(TheScene()->m_nCurCamera, nCamera);
    m_player->OnTimer(kPerformStepTimer, m_view);
    EXPECT_EQ(m_view.m_nTimerMs, 100u);
    m_player->OnTimer(kPerformStepTimer, m_view);
    EXPECT_EQ(m_view.m_nTimerMs, 100u);
    // Two timer calls lead from the first step to the third. The end would need one more, so no
    // end code may be set yet.
    EXPECT_FALSE(m_view.m_nEnd);
}

TEST_F(Perform, AWalkUnderWayEndsAtOnceOnItsOwnActor) {
    const double kQuarter = std::numbers::pi / 2;
    // Step 2 belongs to the same actor: the walk of step 1 ends at its target and heading.
    Play({{.nSlot = 0, .nMoveKind = 4, .dX = 200, .dZ = 300, .dAngle = 90}, {.nSlot = 0}});
    // kNoTarget in the target's x marks an actor that is not walking.
    EXPECT_NE(m_pFirst->m_vTarget.x, kNoTarget) << "walking";
    // The frame clock has not moved since the walk began, so reaching the target here can only
    // come from the player finishing the pending move.
    m_player->OnCommand(kIdPerformNext, m_view);
    EXPECT_FLOAT_EQ(m_pFirst->m_vPos.x, 200.0f);
    EXPECT_FLOAT_EQ(m_pFirst->m_vPos.z, 300.0f);
    // The heading is stored as a float, hence the tolerance around pi / 2.
    EXPECT_NEAR(m_pFirst->m_fRotY, kQuarter, 1e-5);
    EXPECT_EQ(m_pFirst->m_vTarget.x, kNoTarget);
    EXPECT_EQ(m_pFirst->m_bFalling, 0);

    // Step 2 belongs to the other actor: the first still ends its walk, the second stays put.
    Play({{.nSlot = 0, .nMoveKind = 6, .dX = 150, .dZ = 50, .dAngle = 180}, {.nSlot = 1}});
    m_player->OnCommand(kIdPerformNext, m_view);
    EXPECT_FLOAT_EQ(m_pFirst->m_vPos.x, 150.0f);
    EXPECT_FLOAT_EQ(m_pFirst->m_vPos.z, 50.0f);
    EXPECT_NEAR(m_pFirst->m_fRotY, std::numbers::pi, 1e-5);
    // The second actor must still stand where MakeActor put it, at 300, 300: the pending move
    // belongs to slot 0 although the new step names slot 1.
    EXPECT_FLOAT_EQ(m_pSecond->m_vPos.x, 300.0f);
    EXPECT_FLOAT_EQ(m_pSecond->m_vPos.z, 300.0f);
}

TEST_F(Perform, PutOnTheGroundAndTurnedOnTheSpot) {
    // Move kind 2 takes effect within the step itself, so the place is checked without a further
    // command, unlike the walks of kinds 4 and 6.
    Play({{.nSlot = 1, .nMoveKind = 2, .dX = 50, .dZ = 60, .dAngle = 90}});
    EXPECT_FLOAT_EQ(m_pSecond->m_vPos.x, 50.0f);
    EXPECT_FLOAT_EQ(m_pSecond->m_vPos.z, 60.0f);
    EXPECT_EQ(m_pSecond->m_fGroundY, 0.0f);
    EXPECT_NEAR(m_pSecond->m_fRotY, std::numbers::pi / 2, 1e-5);
    // The height of the position lies above the feet by GetFootOffset(). Taking that off must give
    // the floor's height, 0.
    const float fY = m_pSecond->m_vPos.y;
    EXPECT_NEAR(fY - m_pSecond->GetFootOffset(), 0.0f, 1e-3) << "standing on the floor";

    // A turn leaves the place and ends at its heading with the next step.
    Play({{.nSlot = 1, .nMoveKind = 7, .dAngle = 270}, {.nSlot = 0}});
    m_player->OnCommand(kIdPerformNext, m_view);
    EXPECT_FLOAT_EQ(m_pSecond->m_vPos.x, 50.0f);
    // 270 degrees arrives as 3 pi / 2 and is not folded to -pi / 2.
    EXPECT_NEAR(m_pSecond->m_fRotY, 3 * std::numbers::pi / 2, 1e-5);
}

TEST_F(Perform, PostureSayAndScriptLineWithActorGroups) {
    // Set before Play, because Play already runs the first step and its message.
    RegPutString("Settings", "ShowInternal", "1");
    const std::string strLong = "one two three four five six seven eight nine ten eleven";
    Play({{.nStep = 7, .nSlot = 0, .strPosture = "Lift", .strSay = strLong,
           .strScript = "Note(\"<1>|<x>|<9>|<0\")"},
          {.nStep = 8, .nSlot = 12, .strPosture = "Lift", .strSay = "Nobody",
           .strScript = "Note(\"<2>\")"}});
    // Joint index 1 gets the angles that the Lift text gives for J1.
    EXPECT_EQ(m_pFirst->m_pTarget[1].m_angles, (CAngles{40, 0, 0}));
    // A speech balloon, its line broken after the 46th character.
    ASSERT_TRUE(m_pFirst->m_pBalloon);
    EXPECT_EQ(m_pFirst->m_pBalloon->m_nStyle, 1);
    // The 46th character is the "t" of "ten". The word is completed, and the space after it
    // becomes the line break, so the first line has 48 characters.
    EXPECT_EQ(m_pFirst->m_pBalloon->Text(),
              "one two three four five six seven eight nine ten\neleven");
    EXPECT_FALSE(m_pSecond->m_pBalloon);
    // The script sees an actor as its pointer value in decimal, so the expected text has to be
    // built at run time.
    const std::string strSecond = std::to_string(m_pSecond->SelfValue().PtrValue());
    // "<1>" names the second actor although the step itself plays on slot 0. "<x>", "<9>" and the
    // unclosed "<0" are no valid groups and pass through unchanged; the ";" comes from Note.
    EXPECT_EQ(Call("Trail"), "Ptr(" + strSecond + ", #Actor)|<x>|<9>|<0;");
    const std::vector<std::string> shell = m_env->m_pShell->m_rec.Calls();
    EXPECT_NE(std::find(shell.begin(), shell.end(), "SetViewMessage Step 7\n 225"), shell.end());

    // A slot outside the nine: no actor is touched, the script and the timer still run.
    m_player->OnCommand(kIdPerformNext, m_view);
    // The trail has not been reset, so the second note follows the first. "<2>" is a valid group
    // for a slot without an actor and becomes pointer 0.
    EXPECT_EQ(Call("Trail"), "Ptr(" + strSecond + ", #Actor)|<x>|<9>|<0;Ptr(0, #Actor);");
    EXPECT_EQ(m_view.m_nTimerMs, 100u);
    EXPECT_FALSE(m_pSecond->m_pBalloon);
    RegPutString("Settings", "ShowInternal", "0");
}

TEST_F(Perform, ScriptLineGroupsByTable) {
    // Nine handles make 0 to 8 the valid groups; the 99 at the end proves that the last index is
    // reached.
    const std::array<uint32_t, kPerformSlots> handles = {11, 22, 0, 0, 0, 0, 0, 0, 99};
    struct Case {
        const char* pszIn;
        const char* pszOut;
    };
    // In "<<0>>" the inner group alone is replaced and the outer brackets stay as text, and "<9>"
    // is one past the last slot.
    for (auto [pszIn, pszOut] : std::initializer_list<Case>{
             {"<0>", "Ptr(11, #Actor)"},
             {"a<1>b<8>", "aPtr(22, #Actor)bPtr(99, #Actor)"},
             {"<2>", "Ptr(0, #Actor)"},
             {"<9> <x> <1 <>", "<9> <x> <1 <>"},
             {"<<0>>", "<Ptr(11, #Actor)>"},
         }) {
        SCOPED_TRACE(pszIn);
        EXPECT_EQ(PerformScriptLine(pszIn, handles), pszOut);
    }
    // The work buffer holds 32000 bytes with its end.
    std::string strMany;
    // Each "<0>" grows to the 15 characters of "Ptr(11, #Actor)", so 3000 of them would need
    // 45000. The result is cut at 31999, which leaves one byte for the end.
    for (int i = 0; i < 3000; ++i) strMany += "<0>";
    EXPECT_EQ(PerformScriptLine(strMany, handles).size(), kPerformScriptBuffer - 1);
}

TEST_F(Perform, NavigationOfTheToolbar) {
    Play({{.nStep = 1}, {.nStep = 2}, {.nStep = 3}});
    EXPECT_TRUE(m_player->Playing());
    EXPECT_FALSE(m_view.Enabled(kIdPerformPlay));
    EXPECT_TRUE(m_view.Enabled(kIdPerformPause));
    EXPECT_FALSE(m_view.Enabled(kIdPerformPrevious)) << "the first step has none before it";

    m_player->OnCommand(kIdPerformPause, m_view);
    EXPECT_FALSE(m_player->Playing());
    // Pausing stops the timer, which the fake view shows as 0.
    EXPECT_EQ(m_view.m_nTimerMs, 0u);
    EXPECT_TRUE(m_view.Enabled(kIdPerformPlay));

    // Next while paused: no timer.
    m_player->OnCommand(kIdPerformNext, m_view);
    EXPECT_EQ(m_player->Step().m_nStep, 2);
    EXPECT_EQ(m_view.m_nTimerMs, 0u);
    EXPECT_TRUE(m_view.Enabled(kIdPerformPrevious));
    EXPECT_TRUE(m_view.Enabled(kIdPerformRestart));
    m_player->OnCommand(kIdPerformPrevious, m_view);
    EXPECT_EQ(m_player->Step().m_nStep, 1);

    // Play goes on with the next step, not the current one again.
    m_player->OnCommand(kIdPerformPlay, m_view);
    // Step 1 was current when Play was pressed, so step 2 runs at once and the timer starts with
    // it.
    EXPECT_EQ(m_player->Step().m_nStep, 2);
    EXPECT_EQ(m_view.m_nTimerMs, 100u);
    m_player->OnTimer(kPerformStepTimer, m_view);
    EXPECT_EQ(m_player->Step().m_nStep, 3);
    // Play on the last step does nothing and leaves the dialog open.
    m_player->OnCommand(kIdPerformPlay, m_view);
    EXPECT_EQ(m_player->Step().m_nStep, 3);
    EXPECT_FALSE(m_view.m_nEnd);
    // Another timer is not the step's.
    m_player->OnTimer(1234, m_view);
    EXPECT_FALSE(m_view.m_nEnd);
    // Esc declined stays open; the last step's timer ends with 2.
    m_player->OnCancel(m_view);
    EXPECT_FALSE(m_view.m_nEnd);
    // With no next step to read, the step timer ends the performance instead of moving on.
    m_player->OnTimer(kPerformStepTimer, m_view);
    EXPECT_EQ(m_view.m_nEnd, kPerformEnded);

    // Cleared so that the later check sees the code set by the accepted cancel, not the one left
    // by the timer.
    m_view.m_nEnd.reset();
    m_player->OnCommand(kIdPerformRestart, m_view);
    EXPECT_EQ(m_player->Step().m_nStep, 1);
    // AskStop now answers yes, and the cancel ends with the same code as running out of steps.
    m_view.m_bStop = true;
    m_player->OnCancel(m_view);
    EXPECT_EQ(m_view.m_nEnd, kPerformEnded);
}

TEST_F(Perform, AFileThatDoesNotOpenLeavesAnEmptyDialog) {
    m_player.emplace((m_folder.Path() / "missing.prf").string(), Slots());
    m_player->Open(m_view);
    EXPECT_FALSE(m_player->FileOpen());
    EXPECT_FALSE(m_player->Playing());
    // Button changes are not logged in m_calls, so an empty list means that no timer was touched
    // and no question asked.
    EXPECT_TRUE(m_view.m_calls.empty());
    m_player->OnCommand(kIdPerformNext, m_view);
    // Next finds no step to read and ends the dialog, just as it would run out of steps.
    EXPECT_EQ(m_view.m_nEnd, kPerformEnded);
}

TEST_F(Perform, TheRowFillsTheSlotsItIsGiven) {
    std::optional<CPoly> slot0, slot1;
    // The runner stands in for the dialog: it copies the first two slots and returns a code at
    // once. It captures locals of this test by reference, so it must be replaced before the test
    // returns.
    PerformRunner previous = SetPerformRunner([&](CPerformPlayer& player) {
        slot0 = player.Slot(0);
        slot1 = player.Slot(1);
        return kPerformEnter;
    });
    // Reports go on with the call, as on a machine that shows internal errors.
    ShowInternal = 1;
    std::vector<std::string> boxes;
    AppReportHook previousHook = SetAppReportHook(
        [&](const std::string&, const std::string& strText) { boxes.push_back(strText); });
    const SysfuncRecord* pRecord = SysfuncLookupName("Perform");
    ASSERT_NE(pRecord, nullptr);
    const std::string strName = "show.prf";
    auto call = [&](std::vector<CPoly> args) {
        args.insert(args.begin(), CPoly::String(strName.data(), uint32_t(strName.size())));
        // The name takes argument 0, so the actors move to arguments 1 to 9. Filling up to 10
        // gives the missing ones default values, matching the count passed to SimCallSysfunc.
        args.resize(10);
        CPoly result;
        SimCallSysfunc(*pRecord, result, 10, args.data());
        return result;
    };
    EXPECT_EQ(call({m_pFirst->SelfValue(), m_pSecond->SelfValue()}), CPoly::Bool(uint32_t(kPerformEnter)));
    EXPECT_EQ(*slot0, m_pFirst->SelfValue());
    EXPECT_EQ(*slot1, m_pSecond->SelfValue());
    EXPECT_TRUE(m_env->TakeReports().empty());

    // A wrong second argument is reported and leaves slot 0 empty; a missing third is no fault.
    EXPECT_EQ(call({CPoly::Int(5)}), CPoly::Bool(uint32_t(kPerformEnter)));
    EXPECT_TRUE(slot0->IsNil());
    EXPECT_TRUE(slot1->IsNil());
    // Exactly one report: the wrong type is named once, and the eight arguments left at their
    // defaults add none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "CPoly has type 'INT' instead of POINTER 'ACTOR', value is: 5");

    SetPerformRunner(nullptr);
    // Without a runner the call gives kPerformNotShown as its result.
    EXPECT_EQ(call({m_pFirst->SelfValue()}), CPoly::Bool(uint32_t(kPerformNotShown)));
    SetPerformRunner(std::move(previous));
    SetAppReportHook(std::move(previousHook));
}

TEST(PerformDialog, GoesToTheLowerRightOfTheMainFrame) {
    // Frame at (100, 50), its client 800 by 600, the dialog 150 by 60.
    EXPECT_EQ(PerformDialogPosition({100, 50, 920, 700}, 800, 600, 150, 60),
              (std::pair<int32_t, int32_t>{750, 530}));
}

}  // namespace
