// The owner's walks, postures, expressions, joints, interactions and scale record as the peers
// receive them: the walk throttle on a manual clock, posture files, the interaction rules with
// compiled souls and hooks, and every message's bytes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "actors/model/studio/ActorStudio.h"
#include "actors/model/Expression.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/ports/ActorsPort.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/threads/Clock.h"
#include "rooms/PolyGroup.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test calls an owner function, then checks the state left in the actor and the messages the
// fakes took down. A message takes two steps, a buffer asked for by kind and then a send, to the
// host or to the space's visitors, and Take hands over what came since its last call. These
// readers pick fields, lowest byte first, out of such a message without checking its length; the
// fields behind the header begin at offset 14. Scripts loaded by a test supply souls, hooks and a
// posture and leave a trail of who was asked, in order.
uint32_t U32(const Bytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
int32_t I32(const Bytes& b, size_t at) { return int32_t(U32(b, at)); }
float F32(const Bytes& b, size_t at) {
    const uint32_t n = U32(b, at);
    float f;
    std::memcpy(&f, &n, 4);
    return f;
}
// from may equal the size, which gives an empty result, but must not lie beyond it.
Bytes Tail(const Bytes& b, size_t from) { return Bytes(b.begin() + long(from), b.end()); }

struct CSent {
    int32_t nKind;
    Bytes bytes;
};

// Souls and hooks: the trail records who ran what.
constexpr const char* kOwnerActionsScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "CLASS SoulMe\nEXPORTED\nr\n"
    "ON SoulMe Wave(a, b)\nNote(\"me wave\")\nRETURN SELF.r\n"
    "ON SoulMe Sit(a, b)\nNote(\"me sit\")\nRETURN SELF.r\n"
    "CLASS SoulYou\nEXPORTED\nr\n"
    "ON SoulYou Wave(a, b)\nNote(\"you wave\")\nRETURN TRUE\n"
    "FUNCTION HookNil(i, t)\nNote(\"hook\")\nRETURN NIL\n"
    "FUNCTION HookFalse(i, t)\nNote(\"hook\")\nRETURN FALSE\n"
    "FUNCTION HookArgs(i, t)\nNote(AsString(i) + \" \" + AsString(t))\nRETURN NIL\n"
    "FUNCTION AsString(x)\nRETURN SPrintF(\"%s\", x)\n"
    "FUNCTION SetAnswer(a)\nDictGlobalPut(#answer, a)\nRETURN 0\n"
    "FUNCTION __OwnerSPFF(p)\nNote(p)\nRETURN DictGlobalGet(#answer)\n"
    "POSTURE Wave\n10 20 30 J1\n0 0 0 J2\n40 50 60 NOSUCH\n";

class OwnerActions : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
        // Templates and postures cached by an earlier test must not answer for those of this one.
        TemplateCache::DropAll();
        PostureCache::DropAll();
        OwnerModuleInit();
        m_peer->m_fnCreateMGBuf = [this](int32_t nKind) {
            m_kinds.push_back(nKind);
            std::fill(m_buf.begin(), m_buf.end(), uint8_t(0xEE));
            return m_buf.data();
        };
        m_peer->m_fnVisSockSendMsg = [this](const uint8_t* p, size_t n) {
            // The kind is that of the newest buffer, so a send has to follow its own CreateMGBuf
            // call; back() on an empty list would be undefined.
            m_sent.push_back({m_kinds.back(), Bytes(p, p + n)});
        };
        m_spaces->m_fnSendToSpaceVisitors = [this](const uint8_t* p, size_t n) {
            m_sent.push_back({m_kinds.back(), Bytes(p, p + n)});
        };
        m_spaces->m_fnGetNrVisitor = [this](const CSpaceRecord*) { return m_nVisitors; };
    }
    // The owner, the hook and the studio flag are global and are put back here. Actors leave the
    // live list and are freed before the modules close, and the base fixture goes last.
    void TearDown() override {
        SetOwnerActor(nullptr);
        for (const std::shared_ptr<CActor>& p : m_actors) UnregisterLiveActor(p.get());
        m_actors.clear();
        SetOwnerInteractHook(0);
        StudioState().bInStudio = false;
        OwnerModuleExit();
        ActorsWorldExit();
        CScriptSystemTest::TearDown();
    }
    CActor& MakeOwner(size_t nJoints = 3) {
        CActor& owner = MakeActor(nJoints, EActorHolder::Owner);
        SetOwnerActor(&owner);
        return owner;
    }
    CActor& MakeActor(size_t nJoints, EActorHolder holder) {
        std::shared_ptr<CActor> p = NewActorObject();
        p->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(nJoints));
        // The owner is known through SetOwnerActor alone and does not enter the live list, yet
        // TearDown unregisters it with the rest, so that call has to accept an actor that was not
        // registered.
        if (holder != EActorHolder::Owner) RegisterLiveActor(p.get(), holder, int32_t(m_actors.size()));
        m_actors.push_back(p);
        return *p;
    }
    // The class must have been loaded before. The instance goes into m_aCall[0], which Soul() then
    // returns, and r becomes the answer of the methods that end with RETURN SELF.r. A failed
    // ASSERT leaves only this helper, not the calling test.
    void GiveSoul(CActor& actor, const char* pszClass, CPoly result) {
        CScriptClass* pClass = ClassTable.GetClass(Symbols.Add(pszClass));
        ASSERT_NE(pClass, nullptr) << pszClass;
        actor.m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
        MemberSet(CurrentRuntimeThread(), actor.Soul(), Symbols.Add("r"), result);
    }
    // Empties the list in the same step, so each check sees just the messages since the previous
    // one.
    std::vector<CSent> Take() { return std::exchange(m_sent, {}); }

    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    Bytes m_buf = Bytes(kPeerSendBuffer);
    // Grows with every buffer asked for, sent or not, so an empty list proves that nothing was
    // even built.
    std::vector<int32_t> m_kinds;
    std::vector<CSent> m_sent;
    int32_t m_nVisitors = 1;
    std::vector<std::shared_ptr<CActor>> m_actors;
};

// ---- walking ----

TEST_F(OwnerActions, WalkAnnouncementsAreThrottledToOnePerInterval) {
    platform::CManualClock clock(100000);
    platform::CScopedClock scoped(clock);
    const uint32_t t0 = platform::TickCount();
    CActor& owner = MakeOwner();
    // Moves the clock to t milliseconds after the start. The difference is unsigned, so the times
    // given must not go backwards.
    auto at = [&](uint32_t t) { clock.Advance(t0 + t - platform::TickCount()); };

    OwnerStartWalkTo(100, 0, 100, 1.0f, 0, false);
    ASSERT_EQ(Take().size(), 1u) << "the first walk goes at once";
    at(200);
    OwnerStartWalkTo(200, 0, 200, 2.0f, 0, true);
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(OwnerWalkPending());
    at(900);
    OwnerResendWalk();
    EXPECT_TRUE(Take().empty()) << "within the interval the tick sends nothing";
    at(950);
    OwnerStartWalkTo(300, 0, 300, 3.0f, 0, false);
    EXPECT_TRUE(Take().empty());
    // 1001 ms after the first send the pending walk may go. Just one is held, so the second is
    // forgotten: x is 300, and the flag at offset 30 is 0 although the second walk had passed
    // true.
    at(1001);
    OwnerResendWalk();
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, wire::MG_WALKTO);
    EXPECT_EQ(F32(sent[0].bytes, 14), 300.0f) << "the third walk replaced the second";
    EXPECT_EQ(F32(sent[0].bytes, 26), 3.0f);
    EXPECT_EQ(I32(sent[0].bytes, 30), 0);
    EXPECT_FALSE(OwnerWalkPending());
    OwnerResendWalk();
    EXPECT_TRUE(Take().empty());

    // At home alone nothing is built, but the owner walks.
    m_nVisitors = 0;
    m_kinds.clear();
    // Far past the interval, so the silence comes from being alone and not from the throttle.
    at(5000);
    OwnerStartWalkTo(40, 0, 50, 1.5f, 0, false);
    EXPECT_TRUE(m_kinds.empty());
    EXPECT_EQ(owner.m_vTarget.x, 40.0f);
    EXPECT_EQ(owner.m_vTarget.z, 50.0f);
}

TEST_F(OwnerActions, WalkNeedsTenUnitsWithoutDirectionAndClampsAGivenOne) {
    CActor& owner = MakeOwner();
    // FLT_MAX means that no direction is given. 9 on both axes is too little to walk, 10 is
    // enough, and the heading is then worked out from the point.
    OwnerStartWalkTo(9, 0, 9, FLT_MAX, 0, false);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(owner.m_vTarget.x, kNoTarget) << "nothing at all";

    OwnerStartWalkTo(10, 0, 10, FLT_MAX, 0, false);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(owner.m_vTarget.x, 10.0f);
    EXPECT_NEAR(F32(sent[0].bytes, 26), owner.CalcYRotateTo(10, 10), 1e-6)
        << "the heading towards the point";

    struct Case {
        float fGiven;
        float fSent;
    };
    for (auto [fGiven, fSent] : std::initializer_list<Case>{{60, 50}, {-60, -50}, {7, 7}}) {
        SCOPED_TRACE(fGiven);
        // Without the reset the throttle would hold the later walks back, since hardly any time
        // passes between them.
        OwnerResetWalkState();
        OwnerStartWalkTo(200, 0, 200, fGiven, 0, false);
        sent = Take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(F32(sent[0].bytes, 26), fSent) << "not reduced to one turn";
        // The actor may keep the heading reduced to one turn while the message carries the clamped
        // value. remainder compares them as directions: 50 less eight turns of 6.2832 is about
        // -0.265, so 50 and -0.265 count as equal.
        EXPECT_NEAR(std::remainder(owner.m_fHeadingTarget - fSent, 2 * std::numbers::pi), 0,
                    1e-4)
            << "the walk turns to the clamped direction";
    }

    // In the studio the place and heading asked for are ignored: target and message both say 0.
    StudioState().bInStudio = true;
    OwnerResetWalkState();
    OwnerStartWalkTo(200, 5, 300, 1.0f, 0, true);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(owner.m_vTarget.x, 0.0f);
    EXPECT_EQ(owner.m_vTarget.z, 0.0f);
    EXPECT_EQ(owner.m_fHeadingTarget, 0.0f);
    EXPECT_EQ(F32(sent[0].bytes, 14), 0.0f);
    EXPECT_EQ(F32(sent[0].bytes, 26), 0.0f);

    SetOwnerActor(nullptr);
    EXPECT_EQ(OwnerStartWalkTo(1, 2, 3, 0, 0, false), 1) << "no owner: 1";
}

TEST_F(OwnerActions, WalkAndJointMessagesByteForByte) {
    MakeOwner(8);
    OwnerStartWalkTo(1, 2, 3, 0.5f, 0, true);
    OwnerSetJointFlex(4, -90);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].nKind, wire::MG_WALKTO);
    // Three coordinates, the heading and the flag, each in four bytes with the lowest first: 1.0f
    // is 0x3F800000 and goes out as 0, 0, 0x80, 0x3F.
    EXPECT_EQ(Tail(sent[0].bytes, 14),
              (Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0, 0x3F, 1, 0, 0, 0}));
    EXPECT_EQ(sent[1].nKind, wire::MG_JNTNOTIFY);
    // Axis 0 for flex, joint 4, then -90 as 0xFFFFFFA6.
    EXPECT_EQ(Tail(sent[1].bytes, 14), (Bytes{0, 0, 0, 0, 4, 0, 0, 0, 0xA6, 0xFF, 0xFF, 0xFF}));
}

// ---- postures and expressions ----

TEST_F(OwnerActions, PostureFileTable) {
    const std::string strFace =
        "POSTURE \"Smile\"\r\n1 2 3 _eye_l\r\n4 5 6 _eye_r\r\n\tbrowlup 0.50\r\n"
        "\tjawopen 1.25\r\n";
    const std::string strBig(32000, ' ');
    std::string strLimit = "POSTURE Big\r\n10 0 0 J1\r\n";
    // Padded with blanks to one byte below the refused size, after a complete posture, so that the
    // file still compiles.
    strLimit.resize(31999, ' ');
    ASSERT_EQ(strLimit.size(), 31999u);
    Load(kOwnerActionsScripts);
    CActor& owner = MakeOwner(3);
    const std::string strFacePath = m_folder.Write("Smile.pst", strFace).string();
    const std::string strThree = m_folder.Write("three.pst", "3\r\n").string();
    const std::string strBigPath = m_folder.Write("big.pst", strBig).string();
    const std::string strLimitPath = m_folder.Write("limit.pst", strLimit).string();

    // The hook answers in turn: FALSE and NIL take the file over.
    struct HookCase {
        const char* name;
        CPoly answer;
        bool bApplied;
    };
    // The result is 1 whatever the hook says, but only a real TRUE lets the file be applied; INT 1
    // does not. A file that holds just a number sets that expression, here 3.
    for (auto [name, answer, bApplied] : std::initializer_list<HookCase>{
             {"FALSE", CPoly::Bool(0), false},
             {"NIL", CPoly::Nil(), false},
             {"INT 1", CPoly::Int(1), false},
             {"TRUE", CPoly::Bool(1), true}}) {
        SCOPED_TRACE(name);
        Call("SetAnswer", {answer});
        Call("Reset");
        // A known starting expression, so that 1 afterwards means untouched and 3 means applied.
        owner.SetExpression(1, false);
        EXPECT_EQ(OwnerApplyPostureFile(strThree), 1);
        EXPECT_EQ(Call("Trail"), strThree + ";");
        EXPECT_EQ(owner.GetExpression(), bApplied ? 3 : 1);
        Take();
    }

    // The answer set last, TRUE, stays in force, so the hook lets the later files through.
    EXPECT_EQ(OwnerApplyPostureFile(strBigPath), 0) << "32000 bytes are refused";
    EXPECT_EQ(OwnerApplyPostureFile(m_folder.Path().string() + "/missing.pst"), 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(OwnerApplyPostureFile(strLimitPath), 1) << "31999 bytes are read";
    ASSERT_NE(owner.m_pPostureCurrent, nullptr);
    EXPECT_EQ(owner.m_pTarget[1].m_angles[0], 10);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, wire::MG_PSTNOTIFY);

    EXPECT_EQ(OwnerApplyPostureFile(strThree), 1);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, wire::MG_EXPNOTIFY);
    EXPECT_EQ(sent[0].bytes.size(), 18u);
    EXPECT_EQ(I32(sent[0].bytes, 14), 3);

    // A face posture alone at home: applied, nothing built.
    m_nVisitors = 0;
    m_kinds.clear();
    // Cleared so that a posture found afterwards must come from this call.
    owner.m_pPostureCurrent.reset();
    EXPECT_EQ(OwnerApplyPostureFile(strFacePath), 1);
    ASSERT_NE(owner.m_pPostureCurrent, nullptr);
    EXPECT_TRUE(m_kinds.empty());

    // With a visitor: applied quietly, sent packed.
    m_nVisitors = 1;
    owner.m_pPostureCurrent.reset();
    EXPECT_EQ(OwnerApplyPostureFile(strFacePath), 1);
    ASSERT_NE(owner.m_pPostureCurrent, nullptr);
    sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, wire::MG_EXPNOTIFY) << "no MG_PSTNOTIFY";
    // -1 in place of an expression number goes with the packed form that follows at offset 18.
    EXPECT_EQ(I32(sent[0].bytes, 14), -1);
    Bytes packed(kExpressionPackMax);
    // The expected bytes come from the same packer run on the same text, so the test pins down the
    // message around them, not the packing itself.
    const int32_t k = E2B("Smile", strFace.c_str(), packed.data(), packed.size());
    ASSERT_GT(k, 0);
    packed.resize(size_t(k));
    EXPECT_EQ(sent[0].bytes.size(), 18u + size_t(k));
    EXPECT_EQ(Tail(sent[0].bytes, 18), packed);
}

TEST_F(OwnerActions, PostureFromTheCacheAndFromTextBecomesCurrent) {
    Load(kOwnerActionsScripts);
    CActor& owner = MakeOwner(3);
    EXPECT_EQ(OwnerApplyPosture(Symbols.Add("NoSuchPosture")), 0);
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(OwnerApplyPosture(Symbols.Add("Wave")), 1);
    ASSERT_NE(owner.m_pPostureCurrent, nullptr);
    EXPECT_EQ(owner.m_pPostureCurrent->m_nName, Symbols.Add("Wave"));
    EXPECT_EQ(owner.m_pTarget[1].m_angles, (CAngles{10, 20, 30}));
    EXPECT_TRUE(owner.m_bFlagged);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    // The joints the template knows, in the posture's order; NOSUCH is left out.
    EXPECT_EQ(sent[0].nKind, wire::MG_PSTNOTIFY);
    // The three angles make 0x28281E, sent after the joint number as 1E 28 28 00. A joint at rest
    // takes a single byte, its number with the top bit set: 0x80 | 2 = 0x82.
    EXPECT_EQ(Tail(sent[0].bytes, 14),
              (Bytes{1, 30, 0x28, 0x28, 0, 0x82}))
        << "joint 1: 10 << 18 | 20 << 9 | 30; joint 2 at rest";

    // The text form: the previous current posture becomes the last one.
    const Posture* pWave = owner.m_pPostureCurrent.get();
    // The last argument asks for quiet: the posture is applied but not announced.
    EXPECT_EQ(OwnerApplyPostureText("POSTURE Bow\r\n5 0 0 J0\r\n", true), 1);
    EXPECT_EQ(owner.m_pPostureLast.get(), pWave);
    EXPECT_EQ(owner.m_pTarget[0].m_angles[0], 5);
    EXPECT_TRUE(Take().empty()) << "quiet";
    EXPECT_EQ(OwnerApplyPostureText("POSTURE Bad\r\nx y z\r\n", false), 0);
    EXPECT_EQ(owner.m_pTarget[0].m_angles[0], 5) << "a text that does not compile changes nothing";
    EXPECT_TRUE(Take().empty());
}

TEST_F(OwnerActions, ExpressionsLogFromTwoAndJointsGoOutAsTheirAxis) {
    Load(kOwnerActionsScripts);
    CActor& owner = MakeOwner(24);
    struct Case {
        int32_t n;
        size_t nLogged;
    };
    for (auto [n, nLogged] : std::initializer_list<Case>{{1, 0}, {2, 1}}) {
        SCOPED_TRACE(n);
        // Clears the calls of the round before. Calls() below only looks, so those of the last
        // round remain for the check after the loop.
        m_shell->m_rec.TakeCalls();
        EXPECT_EQ(OwnerApplyExpression(n), 1);
        EXPECT_EQ(m_shell->m_rec.Calls().size(), nLogged);
        std::vector<CSent> sent = Take();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].bytes.size(), 18u);
        EXPECT_EQ(I32(sent[0].bytes, 14), n);
        EXPECT_EQ(owner.GetExpression(), n);
    }
    EXPECT_EQ(m_shell->m_rec.Calls(), (std::vector<std::string>{"LogViewAddAtomEntry 2"}));

    // The axis sent is also the index into the joint's angles: flex 0, twist 1, pivot 2. The
    // message holds axis, joint and angle in that order from offset 14.
    EXPECT_EQ(OwnerSetJointTwist(4, 90), 1);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, wire::MG_JNTNOTIFY);
    ASSERT_EQ(sent[0].bytes.size(), 26u);
    EXPECT_EQ(I32(sent[0].bytes, 14), 1);
    EXPECT_EQ(I32(sent[0].bytes, 18), 4);
    EXPECT_EQ(I32(sent[0].bytes, 22), 90);
    EXPECT_EQ(owner.m_pTarget[4].m_angles[1], 90);

    OwnerSetJointFlex(5, 33);
    OwnerSetJointPivot(6, 44);
    EXPECT_EQ(owner.m_pTarget[5].m_angles[0], 33);
    EXPECT_EQ(owner.m_pTarget[6].m_angles[2], 44);
    sent = Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(I32(sent[0].bytes, 14), 0);
    EXPECT_EQ(I32(sent[1].bytes, 14), 2);

    SetOwnerActor(nullptr);
    // Without an owner these report 0, unlike OwnerStartWalkTo, which reports 1.
    EXPECT_EQ(OwnerApplyExpression(3), 0);
    EXPECT_EQ(OwnerSetJointFlex(1, 1), 0);
    EXPECT_TRUE(Take().empty());
}

TEST_F(OwnerActions, SetJointPivotMarksSetAndChangesOnlyANewAngle) {
    CActor& actor = MakeActor(24, EActorHolder::Puppet);
    const std::vector<CJointTarget> before = actor.m_pTarget;
    const std::vector<int32_t> setBefore = actor.m_pbJointSet;
    actor.SetJointPivot(40, 90);
    // 24 is the first number past joints 0 to 23, the edge where a wrong comparison would show.
    actor.SetJointPivot(24, 90);
    actor.SetJointPivot(-1, 90);
    EXPECT_EQ(actor.m_pbJointSet, setBefore) << "beyond the joints nothing changes";
    for (size_t n = 0; n < before.size(); ++n) {
        EXPECT_EQ(actor.m_pTarget[n].m_angles, before[n].m_angles);
        EXPECT_EQ(actor.m_pTarget[n].m_nState, before[n].m_nState);
    }

    // With the state cleared, a bit found later can only come from SetJointPivot. Repeating the
    // present angle still marks the joint as set.
    actor.m_pTarget[3].m_nState = 0;
    actor.SetJointPivot(3, actor.m_pTarget[3].m_angles[2]);
    EXPECT_EQ(actor.m_pbJointSet[3], 1);
    EXPECT_EQ(actor.m_pTarget[3].m_nState, 0u) << "the same pivot leaves the target";
    actor.SetJointPivot(3, 77);
    EXPECT_EQ(actor.m_pTarget[3].m_angles[2], 77);
    EXPECT_EQ(actor.m_pTarget[3].m_nState & kTargetChanged, kTargetChanged);
}

// ---- interactions ----

TEST_F(OwnerActions, InteractionTable) {
    Load(kOwnerActionsScripts);
    CActor& owner = MakeOwner();
    CActor& servant = MakeActor(3, EActorHolder::Servant);
    servant.m_bServant = 1;
    CActor& puppet = MakeActor(3, EActorHolder::Puppet);
    puppet.m_dwIPAddr = 0x0A000002;
    GiveSoul(servant, "SoulYou", CPoly::Nil());
    // The puppet gets a soul too, so a trail without "you wave" shows that its method is not run
    // here.
    GiveSoul(puppet, "SoulYou", CPoly::Nil());
    servant.m_dwIPAddr = 0x0A000003;
    const uint32_t nWave = Symbols.Add("Wave");
    const uint32_t nJump = Symbols.Add("Jump");
    struct Case {
        const char* name;
        const char* pszHook;
        CPoly ownerAnswer;
        CActor* pTarget;
        uint32_t nInteraction;
        int nResult;  // when nothing is sent
        std::string strTrail;
        bool bSent;
        uint32_t dwAddress;
    };
    // The rules in the order they apply: a hook answering FALSE stops everything, NIL goes on. The
    // own soul is asked next. If it accepts, a servant's method is called as well and no message
    // goes out; a refused servant and a puppet are announced. With no target an answer of 0 ends
    // it, while a missing method still sends, to address 0xFFFFFFFF.
    const Case cases[] = {
        {"hook NIL goes on", "HookNil", CPoly::Bool(1), &puppet, nWave, 0, "hook;me wave;", true,
         0x0A000002},
        {"hook FALSE stops", "HookFalse", CPoly::Bool(1), &puppet, nWave, 0, "hook;", false, 0},
        {"servant that accepts: both sides, no message", nullptr, CPoly::Bool(1), &servant,
         nWave, 1, "me wave;you wave;", false, 0},
        {"servant refused by the own soul: announced", nullptr, CPoly::Bool(0), &servant, nWave,
         0, "me wave;", true, 0x0A000003},
        {"a puppet whatever the soul answered", nullptr, CPoly::Bool(0), &puppet, nWave, 0,
         "me wave;", true, 0x0A000002},
        {"self with a missing method", "HookArgs", CPoly::Bool(1), nullptr, nJump, 0,
         "Jump NIL;", true, 0xFFFFFFFFu},
        {"self answering 0", nullptr, CPoly::Int(0), nullptr, nWave, 0, "me wave;", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetOwnerInteractHook(c.pszHook ? Symbols.Add(c.pszHook) : 0);
        // A fresh soul each round, since the answer is kept in the instance.
        GiveSoul(owner, "SoulMe", c.ownerAnswer);
        Call("Reset");
        const int nResult = OwnerRunInteraction(c.nInteraction, c.pTarget);
        EXPECT_EQ(Call("Trail"), c.strTrail);
        std::vector<CSent> sent = Take();
        if (!c.bSent) {
            EXPECT_EQ(nResult, c.nResult);
            EXPECT_TRUE(sent.empty());
            continue;
        }
        EXPECT_EQ(nResult, 1) << "the send result";
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].nKind, wire::MG_INTERACT);
        EXPECT_EQ(U32(sent[0].bytes, 14), c.dwAddress);
        const std::string strName = Symbols.Text(c.nInteraction);
        // The address takes offsets 14 to 17; the name follows with its closing zero.
        EXPECT_EQ(Tail(sent[0].bytes, 18),
                  Bytes(strName.c_str(), strName.c_str() + strName.size() + 1));
    }

    // An atom beyond the table travels as "#".
    SetOwnerInteractHook(0);
    GiveSoul(owner, "SoulMe", CPoly::Bool(1));
    // No atom has this number, so there is no name to send, yet the interaction still goes out, to
    // 0x0A000002 with the lowest byte first.
    EXPECT_EQ(OwnerRunInteraction(Symbols.Count() + 5, &puppet), 1);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Tail(sent[0].bytes, 14), (Bytes{2, 0, 0, 10, '#', 0}));
}

// A furniture group that the souls can be handed; its name is what peers read.
class CNamedGroup : public CPolyGroup {
public:
    std::string GetName() override { return "Chair"; }
};

TEST_F(OwnerActions, FurnitureInteractionStopsOnZeroAndSendsAtomAndGroup) {
    Load(std::string(kOwnerActionsScripts) +
         "CLASS SoulSitter\nEXPORTED\nr\n"
         "ON SoulSitter Sit(a, b)\nNote(\"sit\")\nRETURN SELF.r\n");
    CActor& owner = MakeOwner();
    CNamedGroup chair;
    const uint32_t nSit = Symbols.Add("Sit");
    GiveSoul(owner, "SoulSitter", CPoly::Bool(0));
    SetOwnerInteractHook(Symbols.Add("HookNil"));
    Call("Reset");
    // The hook lets it pass and the soul answers FALSE: 0 comes back and nothing is sent. In the
    // next step the hook itself stops it, before the soul is asked.
    EXPECT_EQ(OwnerRunFurnInteraction(nSit, &chair), 0);
    EXPECT_EQ(Call("Trail"), "hook;sit;");
    EXPECT_TRUE(Take().empty());

    SetOwnerInteractHook(Symbols.Add("HookFalse"));
    GiveSoul(owner, "SoulSitter", CPoly::Bool(1));
    Call("Reset");
    EXPECT_EQ(OwnerRunFurnInteraction(nSit, &chair), 0);
    EXPECT_EQ(Call("Trail"), "hook;");
    EXPECT_TRUE(Take().empty());

    // Through the actors' port, as the furniture menu calls it.
    SetOwnerInteractHook(0);
    // The soul set above still answers TRUE. The result is not looked at here, so the message is
    // the evidence.
    ActorsPort()->OwnerRunFurnInteraction(nSit, &chair);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, wire::MG_FINTERACT);
    // The first four bytes hold 3, which matches the length of Sit without its zero; both names
    // are closed by one.
    EXPECT_EQ(Tail(sent[0].bytes, 14),
              (Bytes{3, 0, 0, 0, 'S', 'i', 't', 0, 'C', 'h', 'a', 'i', 'r', 0}));
}

// ---- the body ----

TEST_F(OwnerActions, ScaleRecordGoesOutWithItsLength) {
    CActor& owner = MakeOwner(3);
    Bytes expected(kMgMaxLength);
    // One part is stretched first, so that there is a scale to encode.
    owner.ScalePart(1, 1.5f, 1.0f, 1.0f);
    // Encoding it here gives the expected bytes; in the message they follow a header of 14 and a
    // length of 4, which makes 18 + n.
    const size_t n = owner.EncodeScales(expected);
    ASSERT_GT(n, 0u) << "a part scaled gives a record";
    expected.resize(n);
    EXPECT_EQ(OwnerSendTplInfo(), 1);
    std::vector<CSent> sent = Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].nKind, wire::MG_TPLINFOCHG);
    EXPECT_EQ(sent[0].bytes.size(), 18 + n);
    EXPECT_EQ(U32(sent[0].bytes, 14), n);
    EXPECT_EQ(Tail(sent[0].bytes, 18), expected);

    m_nVisitors = 0;
    EXPECT_EQ(OwnerSendTplInfo(), 0) << "alone: nothing sent";
}

TEST_F(OwnerActions, PostureEditorSetsTheCurrentPostureThroughThePort) {
    CActor& owner = MakeOwner(3);
    Posture posture;
    posture.SetJoints(std::vector<PostureJointEntry>{{actorworldtest::JointAtom(2), {7, 8, 9}}});
    ActorsPort()->ActorSetCurrentPosture(&owner, &posture.Joints());
    ASSERT_NE(owner.m_pPostureCurrent, nullptr);
    EXPECT_EQ(owner.m_pTarget[2].m_angles, (CAngles{7, 8, 9}));
    const Posture* pFirst = owner.m_pPostureCurrent.get();
    // The same joints again still make a new posture object, and the one before becomes the last.
    ActorsPort()->ActorSetCurrentPosture(&owner, &posture.Joints());
    EXPECT_EQ(owner.m_pPostureLast.get(), pFirst);
}

}  // namespace
