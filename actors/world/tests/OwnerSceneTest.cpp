// The owner on the real scene with a loaded room and its own settings: teleports by stage mode,
// the teleport message, the recovery of an owner out of region, the start position, and the
// owner actor's creation failing and succeeding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/text/TextTools.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

// The walk area lies outside the one region: its centre is in no region.
constexpr const char* kWalkOutsideRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\n"
    "VERTEX D, 0, 0, 400\n"
    "VERTEX E, 1000, 0, 1000\nVERTEX F, 1200, 0, 1000\nVERTEX G, 1200, 0, 1200\n"
    "VERTEX H, 1000, 0, 1200\n"
    "MATERIAL Wood PALIDX 9\n"
    "WALKAREA E, F, G, H\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "FLOOR A, B, C, D PAINT Wood NOSMAP\n";

// Has a region and a floor but no WALKAREA line, so a teleport finds its ground while no start
// position can be worked out.
constexpr const char* kNoWalkRoom =
    "ROOM 1, Box\n"
    "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\n"
    "VERTEX D, 0, 0, 400\n"
    "MATERIAL Wood PALIDX 9\n"
    "REGION R1, A, B, C, D SEES R1\n"
    "FLOOR A, B, C, D PAINT Wood NOSMAP\n";

// Copies the bytes because message fields start at offsets such as 14, which are not aligned for a
// float. The caller must make sure that four bytes follow the offset.
float F(const std::vector<uint8_t>& b, size_t at) {
    float f;
    std::memcpy(&f, b.data() + at, 4);
    return f;
}

// Compares whole strings, arguments included, and says nothing about the order or number of the
// calls.
bool Has(const std::vector<std::string>& calls, const std::string& strCall) {
    for (const std::string& c : calls)
        if (c == strCall) return true;
    return false;
}

// Tests take an owner in one of two ways: MakeOwner builds a posed actor that the fixture holds in
// m_pOwner, while PrepareCreation sets up the ports so that OwnerCreateActor can build one itself.
// Either way BuildRoom comes first.
class OwnerScene : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_env.emplace();
        // Hands out the same buffer for every message kind, so one message must be sent before the
        // next is begun. The send handler below copies the bytes, which keeps earlier messages
        // intact in m_sent.
        m_peer->m_fnCreateMGBuf = [this](int32_t) { return m_buf.data(); };
        m_peer->m_fnVisSockSendMsg = [this](const uint8_t* p, size_t n) {
            m_sent.emplace_back(p, p + n);
        };
        SceneInit();
        OwnerModuleInit();
    }
    // Undoes the set-up from the inside out. The owner pointer is cleared before its actor is
    // released, and the port put back by PrepareCreation goes before the model and before m_env,
    // whose actors fake it refers to.
    void TearDown() override {
        SetOwnerActor(nullptr);
        // Set only by MakeOwner; an owner made by OwnerCreateActor is not held here.
        if (m_pOwner) UnregisterLiveActor(m_pOwner.get());
        m_pOwner.reset();
        OwnerModuleExit();
        // A hook left set would name a script function of this test while the next one runs.
        SetOwnerChangedHook(0);
        m_actorsAgain.reset();
        if (m_bModel) ActorModelExit();
        SceneExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    // Writes the description to a temporary file and makes the spaces port load it, so the room
    // goes through the real parser. On failure the trace shows what the parser said.
    void BuildRoom(const char* pszText) {
        m_strPath = m_folder.Write("room.rd", pszText).string();
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        ASSERT_EQ(TheScene()->BuildRoom("Room"), 1) << m_env->m_trace.Text();
        SetMainTick(0);
    }
    // A posed actor made the owner the way the module's creation makes it.
    void MakeOwner() {
        m_pOwner = NewActorObject();
        m_pOwner->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(3));
        m_pOwner->m_vSize = {10, 60, 30};
        m_pOwner->m_bBuilding = 0;  // as after its graphics were built
        // The clock and the actor's last update are set to the same moment, so the first tick has
        // no elapsed time to move the actor by.
        SetFrameClock(1000);
        m_pOwner->m_dwLastUpdate = FrameClock();
        m_pOwner->Tick();
        // Passes a plain pointer; m_pOwner keeps the actor alive.
        SetOwnerActor(m_pOwner.get());
    }
    // Real actor objects and templates: the model's caches, with the scene's recording port
    // back over the port the model's start installs; part graphics count as built.
    void PrepareCreation() {
        // Must come before the scope below: the model's start installs its own actors port, which
        // would otherwise replace the fake again.
        ActorModelInit();
        m_bModel = true;
        m_actorsAgain.emplace(&InstallActorsPort, m_env->m_pActors);
        basetest::CActorsPortFake& actors = *m_env->m_pActors;
        actors.m_fnNewActor = [] { return NewActorObject(); };
        actors.m_fnActorSetTemplate = [](CActor* pActor, uint32_t nName,
                                         std::shared_ptr<const CTemplate> pTemplate) {
            // A missing template gives false instead of reaching the actor, so creation can fail
            // here as it would for an unknown name.
            return pTemplate && pActor->SetTemplate(nName, std::move(pTemplate)) != 0;
        };
        // Souls and part graphics only report success, so the tests need neither soul data nor
        // real drawing.
        actors.m_fnActorBindSoul = [](CActor*, uint32_t) { return true; };
        actors.m_fnActorBuildGraphics = [](CActor*, const std::string&) { return true; };
    }
    // Off means the first-person view, whatever the kind. The kind tells stage modes 1 to 3 apart.
    void SetStage(bool bOn, int32_t nType) {
        TheScene()->m_bRoomCamera = bOn;
        TheScene()->m_nCameraKind = nType;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_folder;
    std::string m_strPath;
    // Optional, so that SetUp and TearDown decide when it starts and ends, and not the order of
    // the members.
    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    std::vector<uint8_t> m_buf = std::vector<uint8_t>(kPeerSendBuffer);
    std::vector<std::vector<uint8_t>> m_sent;
    std::shared_ptr<CActor> m_pOwner;
    std::optional<CScopedPort<IActorsPort>> m_actorsAgain;
    // Tells TearDown whether the model was started and has to be shut down.
    bool m_bModel = false;
};

TEST_F(OwnerScene, TeleportSendsPositionAndRotations) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    MakeOwner();
    // Without a visit there are no peers to tell, and the teleport message would not be built.
    m_peer->m_fnVisiting = [] { return true; };
    OwnerTeleportTo(120, 80, 0.25f, 1.5f);
    ASSERT_EQ(m_sent.size(), 1u);
    const std::vector<uint8_t>& msg = m_sent[0];
    // Five floats of 4 bytes start at offset 14, which ends the message at 14 + 5 * 4 = 34: the
    // position x, y, z and then the two rotations in argument order.
    ASSERT_EQ(msg.size(), 34u);
    EXPECT_EQ(F(msg, 14), 120.0f);
    EXPECT_EQ(F(msg, 18), 0.0f) << "the floor's height";
    EXPECT_EQ(F(msg, 22), 80.0f);
    EXPECT_EQ(F(msg, 26), 0.25f);
    EXPECT_EQ(F(msg, 30), 1.5f);
    EXPECT_EQ(m_pOwner->m_vPos.x, 120.0f);
    EXPECT_EQ(m_pOwner->m_vPos.z, 80.0f);
    EXPECT_EQ(OwnerRegionIndex(), 0);

    // The same arguments as before, so the changed result can only come from the open studio.
    m_env->m_pActors->m_fnStudioOpen = [] { return true; };
    OwnerTeleportTo(120, 80, 0.25f, 1.5f);
    EXPECT_EQ(m_pOwner->m_vPos.x, 0.0f) << "the studio puts the owner at the origin";
    EXPECT_EQ(m_pOwner->m_vPos.z, 0.0f);
    EXPECT_EQ(m_pOwner->m_fRotX, 0.0f);
    EXPECT_EQ(m_pOwner->m_fRotY, 0.0f);
}

TEST_F(OwnerScene, TeleportFollowsWithTheEyeAndFindsTheRegionByStageMode) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    MakeOwner();
    struct Case {
        const char* name;
        bool bStage;
        int32_t nType;
        bool bRegion;
    };
    // Stage type 2 is the odd one out: the owner stays at -50 and the eye camera is left alone,
    // because no region is looked for.
    for (auto [name, bStage, nType, bRegion] :
         std::initializer_list<Case>{{"first person", false, 0, true},
                                     {"stage type 1", true, 1, true},
                                     {"stage type 2", true, 2, false},
                                     {"stage type 3", true, 3, true}}) {
        SCOPED_TRACE(name);
        SetStage(bStage, nType);
        // A marker far from any place the teleport would choose. If it is still there afterwards,
        // the eye camera did not follow.
        EyeCamera().m_vEye = {-500, 160, -500};
        // Outside the one region: where the region is looked for, the owner is taken back to
        // the walk area's centre.
        OwnerTeleportTo(-50, -50, 0, 0);
        EXPECT_EQ(EyeCamera().m_vEye.x != -500.0f, bRegion) << "the eye camera follows";
        EXPECT_EQ(m_pOwner->m_vPos.x, bRegion ? 200.0f : -50.0f);
    }
}

TEST_F(OwnerScene, OutOfRegionGoesBackToTheStartPosition) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    MakeOwner();
    // Two different values, so that finding {first} under LastLocSpace later proves that it was
    // copied over {last}.
    RegPutString("Selections", "FirstLocSpace", "{first}");
    RegPutString("Selections", "LastLocSpace", "{last}");
    const CVector outside{-50, 0, -50};
    // The result speaks of the point passed in, which is in no region. The recovery then moves the
    // owner and finds region 0 there, so -1 does not mean that the owner is left without a region.
    EXPECT_EQ(OwnerFindRegion(false, &outside, false), -1);
    EXPECT_NE(m_env->m_trace.Text().find("Owner out of region (-50.00 0.00 -50.00) in "),
              std::string::npos);
    EXPECT_TRUE(Has(m_env->m_pShell->m_rec.Calls(),
                    "SetViewMessage " + LoadResourceString(883).value_or("") + " 65"))
        << "string 883 in colour 65";
    EXPECT_EQ(RegGetString("Selections", "LastLocSpace"), "{first}");
    EXPECT_EQ(m_pOwner->m_vPos.x, 200.0f) << "the walk area's centre";
    EXPECT_EQ(m_pOwner->m_vPos.z, 200.0f);
    EXPECT_EQ(OwnerRegionIndex(), 0);
}

// The first search fails at {-50, -50} and sends the owner to the walk area's centre, (1000 +
// 1200) / 2 = 1100 on both axes. The region ends at 400, so the second search fails too, and the
// trace must name that second point.
TEST_F(OwnerScene, StartPositionInNoRegionEntersTheLastLocation) {
    BuildRoom(kWalkOutsideRoom);
    MakeOwner();
    const CVector outside{-50, 0, -50};
    OwnerFindRegion(false, &outside, false);
    EXPECT_NE(m_env->m_trace.Text().find("FindRegion failed (1100.00 0.00 1100.00)"),
              std::string::npos)
        << m_env->m_trace.Text();
}

TEST_F(OwnerScene, NoWalkAreaStartsAtTheOriginWithAMessage) {
    BuildRoom(kNoWalkRoom);
    MakeOwner();
    // Moves the owner away from the origin first, so that ending at 0, 0 is a real move.
    OwnerTeleportTo(100, 100, 0, 0);
    OwnerGoToStartPos();
    EXPECT_TRUE(Has(m_env->m_pShell->m_rec.Calls(),
                    "SetViewMessage Couldn't find start position! Starting at origin 225"));
    EXPECT_EQ(m_pOwner->m_vPos.x, 0.0f);
    EXPECT_EQ(m_pOwner->m_vPos.z, 0.0f);
    // Filled with other numbers beforehand, so the zeros must have been written by the call.
    CVector start{1, 2, 3};
    GetSpaceStartPos(start);
    EXPECT_EQ(start.x, 0.0f);
    EXPECT_EQ(start.z, 0.0f);
}

TEST_F(OwnerScene, FailedCreationStoresTheDefaultsAndReportsTwice) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    // Something other than the default, so that the reset of the soul shows.
    RegPutString("Owner", "OwnerSoul", "Bold");
    m_spaces->m_fnUserName = [] { return std::string("ann"); };
    // No template of this name can be found, which is what makes the creation fail.
    RegPutString("Owner", "OwnerTemplate", "NOSUCH");
    RegPutString("Owner", "OwnerOutfit", "NONE");
    EXPECT_EQ(OwnerCreateActor(nullptr, false, false), nullptr);
    EXPECT_EQ(RegGetString("Owner", "OwnerTemplate"), "MARK");
    EXPECT_EQ(RegGetString("Owner", "OwnerOutfit"), "RED");
    EXPECT_EQ(RegGetString("Owner", "OwnerSoul"), "");
    const std::string strTrace = m_env->m_trace.Text();
    // Both trace lines must be there, the inner failure first and the line of OwnerCreateActor
    // after it. The order shows that the error starts in the creation and is then caught by its
    // caller.
    const size_t nCrAc = strTrace.find("F CrAc: ");
    const size_t nCaught = strTrace.find("C OwnerCreateActor: ");
    EXPECT_NE(nCrAc, std::string::npos) << strTrace;
    EXPECT_NE(nCaught, std::string::npos) << strTrace;
    EXPECT_LT(nCrAc, nCaught);
    const std::vector<std::string> reports = m_env->TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("could not be created"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("No actor"), std::string::npos) << reports[1];
    // The tick has to be running again even on the failing path, or the scene would stand still
    // after a bad template name.
    EXPECT_TRUE(MainTickRunning()) << "the master tick restarted";
    EXPECT_EQ(OwnerActor(), nullptr);
}

TEST_F(OwnerScene, CreatedOwnerFacesTheCameraAndReplacesTheOldOne) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    // The script keeps a trail in a global: Changed adds "c;" on each run, so the text shows how
    // often the hook was called.
    Load(
        "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
        "FUNCTION Changed\nDictGlobalPut(#trail, DictGlobalGet(#trail) + \"c;\")\nRETURN 0\n"
        "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n");
    PrepareCreation();
    Call("Reset");
    SetOwnerChangedHook(Symbols.Add("CHANGED"));
    // Puts the look point 6 units from the eye at a heading of 1 radian, with the sine along x and
    // the cosine along z. The check below makes sure the heading is read back that way before
    // anything is built on it.
    EyeCamera().m_vLook = {EyeCamera().m_vEye.x + 6 * std::sin(1.0f), 160,
                           EyeCamera().m_vEye.z + 6 * std::cos(1.0f)};
    ASSERT_NEAR(GetOwnerCamHeading(), 1.0f, 1e-6f);
    SetStage(false, 0);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    ASSERT_TRUE(pStore);
    // BOX must be absent at first; only then does finding it later show that the creation stored
    // it.
    EXPECT_FALSE(pStore->IsSource(kSourceTemplate, Symbols.Add("BOX"), nullptr));
    CActor* pFirst = OwnerCreateActor(nullptr, false, true);
    ASSERT_NE(pFirst, nullptr) << m_env->m_trace.Text();
    uint32_t nLength = 0;
    const char* pszBox = pStore->RetrieveSource(kSourceTemplate, "BOX", nullptr, &nLength);
    ASSERT_NE(pszBox, nullptr) << "the missing BOX template is stored";
    // Takes exactly 109 characters and does not look for a terminator, so a change in the length
    // of kOwnerBoxTemplate has to be made here too.
    EXPECT_EQ(std::string(pszBox, 109), kOwnerBoxTemplate);
    EXPECT_EQ(OwnerActor(), pFirst);
    EXPECT_STREQ(OwnerDesc()->m_szTemplate, "BOX") << "no user: the box default";
    // The camera's heading of 1 radian is 57.30 degrees, and 360 - 57.30 = 302.70, cut to 302.
    // Rounding would give 303, which is far outside the tolerance.
    EXPECT_NEAR(pFirst->m_fRotY, 302.0 / 57.29577951308232, 1e-4) << "whole degrees, truncated";
    EXPECT_EQ(pFirst->m_bVisible, 0) << "hidden in the first-person view";
    // The same callback the arrival test further down calls directly.
    EXPECT_EQ(pFirst->m_pfnArrived, &OwnerMoveCallback);
    EXPECT_EQ(Call("Trail"), "c;") << "the changed hook ran once";
    EXPECT_TRUE(MainTickRunning());

    SetStage(true, 1);
    CActor* pSecond = OwnerCreateActor(nullptr, false, true);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->m_bVisible, 1) << "shown in stage mode";
    // The old actor is destroyed by now, so pFirst may be asked about as an address but must not
    // be dereferenced.
    EXPECT_FALSE(IsValidActorPtr(pFirst)) << "the old owner is gone";
    EXPECT_EQ(Call("Trail"), "c;c;");
}

TEST_F(OwnerScene, BodyChangeIsStoredRebuiltAndAnnouncedOnlyToPeers) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    Load("FUNCTION Nop\nRETURN 0\n");  // opens the store the BOX template goes into
    PrepareCreation();
    ASSERT_NE(OwnerCreateActor(nullptr, false, true), nullptr) << m_env->m_trace.Text();
    // Gives the old body a place of its own, which the rebuilt one has to take over.
    OwnerTeleportTo(150, 120, 0, 0.5f);
    std::vector<int32_t> kinds;
    // Replaces the fixture's handler: still the same buffer, but the kinds are noted in the order
    // in which messages are begun.
    m_peer->m_fnCreateMGBuf = [&](int32_t nKind) {
        kinds.push_back(nKind);
        return m_buf.data();
    };

    EXPECT_EQ(OwnerSetActorDesc("Ann", "BOX", "BOX", nullptr, 0), 1);
    EXPECT_TRUE(kinds.empty()) << "alone at home nothing is built";
    EXPECT_EQ(RegGetString("Owner", "OwnerNickName"), "Ann");
    EXPECT_EQ(RegGetString("Owner", "OwnerTemplate"), "BOX");
    EXPECT_EQ(RegGetString("Owner", "OwnerActorFile"), "");
    // Fetched anew, because the change builds another actor and earlier pointers are no longer
    // good.
    CActor* pOwner = OwnerActor();
    ASSERT_NE(pOwner, nullptr);
    EXPECT_EQ(pOwner->m_vPos.x, 150.0f) << "the new body stands where the old one stood";
    EXPECT_EQ(pOwner->m_vPos.z, 120.0f);
    EXPECT_STREQ(OwnerDesc()->m_szNickname, "Ann");

    m_peer->m_fnVisiting = [] { return true; };
    m_peer->m_fnOwnIPAddr = [] { return 0x0A000002u; };
    // A marker that storing the new description would overwrite.
    RegPutString("Owner", "OwnerNickName", "kept");
    // 3 sets both flags, 1 and 2, so the name Bob must reach neither the registry nor the
    // description, while the body is still rebuilt and sent.
    EXPECT_EQ(OwnerSetActorDesc("Bob", "BOX", "BOX", nullptr, 3), 1);
    EXPECT_EQ(kinds, (std::vector<int32_t>{17, 21})) << "the teleport, then the new body";
    EXPECT_EQ(RegGetString("Owner", "OwnerNickName"), "kept") << "flag 2 stores nothing";
    EXPECT_STREQ(OwnerDesc()->m_szNickname, "Ann") << "flag 1 keeps the nickname";
    EXPECT_EQ(OwnerActor()->m_dwIPAddr, 0x0A000002u);
    ASSERT_FALSE(m_sent.empty());
    // The body change is sent after the teleport, so it is the last message. The nickname starts
    // at byte 14 + 65 = 79 and is read up to its zero byte.
    const std::vector<uint8_t>& chg = m_sent.back();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chg.data()) + 14 + 65), "Ann");
}

TEST_F(OwnerScene, ArrivalAsksTheStoppedHookBeforeTheRegion) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    // Two hooks that differ only in their result, since FALSE and NIL must not be treated alike.
    Load("FUNCTION Halt\nRETURN FALSE\nFUNCTION Quiet\nRETURN NIL\n");
    MakeOwner();
    struct Case {
        const char* pszHook;
        float fExpectX;
    };
    for (auto [pszHook, fExpectX] : std::initializer_list<Case>{
             {"HALT", -50.0f},   // FALSE ends the arrival
             {"QUIET", 200.0f},  // NIL goes on: out of region, back to the start
             {nullptr, 200.0f}}) {
        SCOPED_TRACE(pszHook ? pszHook : "no hook");
        // Atom 0 stands for no hook, which must act like a hook that returns NIL.
        SetOwnerStoppedHook(pszHook ? Symbols.Add(pszHook) : 0);
        // Put outside again on each pass, because the recovery moves the owner to x 200.
        m_pOwner->m_vPos = {-50, 0, -50};
        OwnerMoveCallback(m_pOwner.get());
        EXPECT_EQ(m_pOwner->m_vPos.x, fExpectX);
    }
    // TearDown itself clears the changed hook but not this one.
    SetOwnerStoppedHook(0);
}

TEST_F(OwnerScene, JumpStandsNearThePointAndLooksAtIt) {
    BuildRoom(scenetest::kFloorOnlyRoom);
    MakeOwner();
    const CVector outside{-50, 0, -50};
    EXPECT_EQ(OwnerJumpToPoint(outside, 40, false), 0) << "no place outside every region";

    const CVector point{100, 40, 300};
    ASSERT_EQ(OwnerJumpToPoint(point, 40, false), 1);
    // A reference, so it also shows what the second jump does to the camera.
    const CEyeCamera& cam = EyeCamera();
    // d runs from the eye to the look point and p from the eye to the target. Their dot product
    // over both lengths is the cosine of the angle between them, and a value within 1e-4 of 1
    // allows less than one degree.
    const CVector d{cam.m_vLook.x - cam.m_vEye.x, cam.m_vLook.y - cam.m_vEye.y,
                    cam.m_vLook.z - cam.m_vEye.z};
    const CVector p{point.x - cam.m_vEye.x, point.y - cam.m_vEye.y, point.z - cam.m_vEye.z};
    const float fLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const float fToPoint = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    EXPECT_NEAR(fLength, 6.0f, 1e-3f) << "the look point 6 units from the eye";
    EXPECT_NEAR((d.x * p.x + d.y * p.y + d.z * p.z) / (fLength * fToPoint), 1.0f, 1e-4f)
        << "towards the point";

    SetStage(true, 2);
    // A copy and not a reference, or the comparison after the jump would test the camera against
    // itself.
    const CVector look = cam.m_vLook;
    ASSERT_EQ(OwnerJumpToPoint({300, 0, 100}, 40, true), 1);
    EXPECT_EQ(cam.m_vLook.x, look.x) << "stage mode leaves the owner camera";
    EXPECT_EQ(cam.m_vLook.z, look.z);
}

}  // namespace
