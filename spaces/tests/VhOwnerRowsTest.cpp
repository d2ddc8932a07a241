// The owner functions of the house-and-visitor module over the real script system, space
// manager and records: the owner operations of the actors replaced by recording ones, the peer
// link, the shell and the visitors' connections recording what they are given.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "base/errors/AppException.h"
#include "base/settings/Registry.h"
#include "net/wire/VisitPayloads.h"
#include "platform/threads/Thread.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/SpaceMan.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhOwner.h"
#include "ui/toolkit/controls/ChatEntry.h"

namespace {

using spacestest::CVisSockRecorder;

// Scripts pass angles in degrees and the owner operations receive radians, so an angle of 90 in a
// call is expected back as this value.
constexpr float kHalfPi = 1.5707963267948966f;

// One recorded call of the walk operation. The members stand in the order of the operation's
// parameters, because the recording lambda and the table of expected walks both fill them by
// position.
struct CWalk {
    float x, y, z, fDirection;
    uint32_t dwStart;
    bool bFast;
};

// Swaps the module's owner operations and the whisper dialog hook for lambdas that write into this
// fixture, and keeps the earlier ones so that TearDown can put them back.
class VhOwnerRowsTest : public spacestest::CVhHouseTest {
protected:
    VhOwnerRowsTest() : CVhHouseTest("vhowner") {}

    void SetUp() override {
        // A fatal assertion inside the base SetUp returns only from that function. This wrapper
        // also ends this SetUp, so nothing is replaced on a half-built house.
        ASSERT_NO_FATAL_FAILURE(CVhHouseTest::SetUp());
        LinkPeer();
        CVhOwnerOps ops;
        // The lambdas capture this fixture and push into its vectors, so they must not stay
        // installed after the test; TearDown takes them out again.
        ops.m_fnWalkTo = [this](float x, float y, float z, float d, uint32_t t, bool b) {
            m_walks.push_back({x, y, z, d, t, b});
            return 1;
        };
        ops.m_fnTeleportTo = [this](float x, float z, float rx, float ry) {
            // std::to_string prints a float with six decimals, so 1 is recorded as "1.000000" and
            // pi as "3.141593". The expected texts depend on that form.
            m_ops.push_back("teleport " + std::to_string(x) + " " + std::to_string(z) + " " +
                            std::to_string(rx) + " " + std::to_string(ry));
            return 1;
        };
        ops.m_fnNotifyPos = [this] { m_ops.push_back("notify pos"); };
        ops.m_fnSendTplInfo = [this] {
            m_ops.push_back("tpl info");
            return 1;
        };
        ops.m_fnApplyExpression = [this](int32_t n) {
            m_ops.push_back("expression " + std::to_string(n));
            // Accepts 3 and refuses any other number, so a test can see that the operation's
            // result is what the script gets back.
            return n == 3 ? 1 : 0;
        };
        ops.m_fnInteract = [this](uint32_t n, CActor* p) {
            // The partner is recorded as present or absent and is not dereferenced, so the text
            // does not tell which actor it was.
            m_ops.push_back(std::string("interact ") + GetAtomText(n) + (p ? " with" : " alone"));
            return 1;
        };
        ops.m_fnFurnInteract = [this](uint32_t n, CPolyGroup*) {
            m_ops.push_back(std::string("furniture ") + GetAtomText(n));
            return 1;
        };
        ops.m_fnApplyPosture = [this](uint32_t n) {
            m_ops.push_back(std::string("posture ") + GetAtomText(n));
            return 1;
        };
        ops.m_fnApplyPostureFile = [this](const std::string& s) {
            m_ops.push_back("posture file " + s);
            return 1;
        };
        m_previousOps = SetVhOwnerOps(std::move(ops));
        CActorWindowHooks hooks;
        hooks.m_fnWhisperDlg = [this](CActor* p) { m_dialogs.push_back(p); };
        m_previousHooks = SetActorWindowHooks(std::move(hooks));
    }
    // Hooks and operations go back before the base tears down the house. The owner pointer and
    // ZombieMode are global, so they are reset here or the next test would start with this one's
    // values.
    void TearDown() override {
        SetActorWindowHooks(std::move(m_previousHooks));
        SetVhOwnerOps(std::move(m_previousOps));
        SetOwnerActor(nullptr);
        ZombieMode = 0;
        CVhHouseTest::TearDown();
    }

    static CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
    // LiveActor takes the name first and the address second, the reverse of this helper.
    CActor& Puppet(uint32_t dwAddr, const char* pszName) { return *LiveActor(pszName, dwAddr); }
    // Makes an actor with the own address and registers it as the owner. SetOwnerActor gets a raw
    // pointer, so the shared pointer is stored in m_actors to keep the object alive after this
    // returns.
    CActor& Owner() {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->m_dwIPAddr = kOwn;
        SetOwnerActor(pActor.get());
        m_actors.push_back(pActor);
        return *pActor;
    }
    // Returns the recorded shell calls that begin with the prefix. It takes the whole record, so
    // calls with other prefixes are dropped too and a second query sees just what came after the
    // first.
    std::vector<std::string> Shell(const char* pszPrefix) {
        std::vector<std::string> calls;
        for (const std::string& s : m_shell->m_rec.TakeCalls())
            if (s.rfind(pszPrefix, 0) == 0) calls.push_back(s);
        return calls;
    }

    std::vector<CWalk> m_walks;
    std::vector<std::string> m_ops;
    std::vector<CActor*> m_dialogs;
    CVhOwnerOps m_previousOps;
    CActorWindowHooks m_previousHooks;
};

TEST_F(VhOwnerRowsTest, WalksAndTurnsGiveTheMissingMarkerForWhatIsLeftOut) {
    std::array<float, 3> target{10, 20, 30};
    Sys("OwnerWalkTo");
    Sys("OwnerWalkTo", {CPoly::Vector(target.data()), CPoly::Int(90), CPoly::Bool(1)});
    Sys("OwnerWalkTo", {CPoly::Int(5), CPoly::Nil(), CPoly::Int(1)});
    Sys("OwnerSetDir", {CPoly::Real(90.0)});
    ASSERT_EQ(m_walks.size(), 4u);
    // FLT_MAX in x marks a missing target and in the direction a missing angle, while y and z are
    // then 0. The last row comes from OwnerSetDir, which goes through the same walk operation with
    // nothing but the direction filled in.
    const CWalk expected[] = {
        {FLT_MAX, 0, 0, FLT_MAX, 0, false},
        {10, 20, 30, kHalfPi, 0, true},
        {FLT_MAX, 0, 0, FLT_MAX, 0, false},  // not a VECTOR, not a BOOL
        {FLT_MAX, 0, 0, kHalfPi, 0, false},
    };
    for (size_t i = 0; i < m_walks.size(); ++i) {
        EXPECT_EQ(m_walks[i].x, expected[i].x) << i;
        EXPECT_EQ(m_walks[i].y, expected[i].y) << i;
        EXPECT_EQ(m_walks[i].z, expected[i].z) << i;
        // The direction has been converted from degrees, so it is compared with float tolerance;
        // the coordinates are passed through and must match exactly.
        EXPECT_FLOAT_EQ(m_walks[i].fDirection, expected[i].fDirection) << i;
        EXPECT_EQ(m_walks[i].dwStart, 0u) << i;
        EXPECT_EQ(m_walks[i].bFast, expected[i].bFast) << i;
    }
}

TEST_F(VhOwnerRowsTest, TheTurnStepIsClampedToHalfATurn) {
    // -10 is raised to 0, 270 degrees would be about 4.71 and is cut to pi, and 90 lies inside the
    // range and becomes 1.5708.
    for (auto [dDegrees, pszStep] : {std::pair{-10.0, "0"}, std::pair{270.0, "3.14159"},
                                     std::pair{90.0, "1.5708"}}) {
        Sys("OwnerSetTurnAngle", {CPoly::Real(dDegrees)});
        EXPECT_EQ(Shell("SetTurnStep"), std::vector<std::string>{std::string("SetTurnStep ") +
                                                                 pszStep})
            << dDegrees;
    }
}

TEST_F(VhOwnerRowsTest, APostedPutCarriesItsOwnValuesAndTeleportsNothingYet) {
    // A true fifth argument posts the move instead of doing it. Two posts are made before either
    // is handled, so values kept in one shared place would show 7 8 in both messages.
    Sys("OwnerPutAtPos",
        {CPoly::Int(1), CPoly::Int(2), CPoly::Int(0), CPoly::Int(90), CPoly::Bool(1)});
    Sys("OwnerPutAtPos",
        {CPoly::Int(7), CPoly::Int(8), CPoly::Int(45), CPoly::Int(180), CPoly::Bool(1)});
    EXPECT_EQ(Shell("PostUserMessage"),
              (std::vector<std::string>{"PostUserMessage 1241 1 2 1.5708",
                                        "PostUserMessage 1241 7 8 3.14159"}));
    EXPECT_TRUE(m_ops.empty()) << "no teleport yet";
    // Without the fifth argument the teleport runs during the call: 180 and 90 degrees arrive as
    // 3.141593 and 1.570796, and no message is posted.
    Sys("OwnerPutAtPos", {CPoly::Int(1), CPoly::Int(2), CPoly::Int(180), CPoly::Int(90)});
    EXPECT_EQ(m_ops, std::vector<std::string>{"teleport 1.000000 2.000000 3.141593 1.570796"});
    EXPECT_TRUE(Shell("PostUserMessage").empty());
}

TEST_F(VhOwnerRowsTest, AWhisperNeedsALiveOtherActorAndAPeer) {
    CActor& owner = Owner();
    CActor& bob = Puppet(kAddrA, "Bob");
    // The owner itself: FALSE, no dialog.
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {owner.SelfValue(), Str("hi")}), false));
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {owner.SelfValue()}), false));
    EXPECT_TRUE(m_dialogs.empty());
    // No text: the dialog, even with nobody to send to.
    SceneLocation().pCurrentSpace = nullptr;
    // A missing text asks for the dialog and succeeds although no space is current; the same state
    // makes the whisper with a text fail below.
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {bob.SelfValue()}), true));
    EXPECT_EQ(m_dialogs, std::vector<CActor*>{&bob});
    // Neither visiting nor an own space open: nothing sent.
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {bob.SelfValue(), Str("hi")}), false));
    EXPECT_TRUE(m_toHost.empty());
    // A stale pointer and NULL.
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {CPoly::Pointer(0, kAtomActor), Str("hi")}), false));
    // The class is right but the handle number belongs to no actor made here, so the lookup has to
    // fail.
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {CPoly::Pointer(987654, kAtomActor), Str("x")}), false));
}

TEST_F(VhOwnerRowsTest, AVisitorWhispersToTheHostAndAHostToEveryVisitor) {
    Owner();
    CActor& bob = Puppet(kAddrA, "Bob");
    m_bVisiting = true;
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {bob.SelfValue(), Str("psst")}), true));
    // Has to be a fatal check, because the next lines index the first message.
    ASSERT_EQ(m_toHost.size(), 1u);
    wire::CWhisper whisper;
    ASSERT_TRUE(wire::Read(m_toHost[0], whisper));
    EXPECT_EQ(whisper.strText, "psst");
    EXPECT_EQ(whisper.dwTo, kAddrA);

    m_bVisiting = false;
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    std::shared_ptr<CVisSockRecorder> pB = Visit(kAddrB);
    // A nonzero window makes the log view count as open, so the host's whisper is also written
    // there.
    m_shell->m_fnLogViewWindow = [] { return 1u; };
    EXPECT_TRUE(IsBool(Sys("OwnerWhisper", {bob.SelfValue(), Str("both")}), true));
    ASSERT_EQ(pA->m_sent.size(), 1u);
    ASSERT_EQ(pB->m_sent.size(), 1u);
    // The message object is used again, so finding "both" in it proves that this second read
    // replaced the earlier "psst". The frame is the one sent to visitor B, though the whisper
    // names Bob at address A.
    ASSERT_TRUE(wire::Read(pB->m_sent[0], whisper));
    EXPECT_EQ(whisper.strText, "both");
    // Still the one message from the visiting part: as a host, the whisper goes over the visitors'
    // connections and not over the link to a host.
    EXPECT_EQ(m_toHost.size(), 1u);
    EXPECT_EQ(Shell("LogViewAddLines"), std::vector<std::string>{"LogViewAddLines 1 [Bob] both"});
}

// The function returns the value from before the call. Setting it to true therefore answers false,
// the plain query then answers true, and setting it to false answers true once more.
TEST_F(VhOwnerRowsTest, ZombieModeChangesOnlyWithABool) {
    EXPECT_TRUE(IsBool(Sys("OwnerZombie"), false));
    EXPECT_EQ(ZombieMode.load(), 0u);
    EXPECT_TRUE(IsBool(Sys("OwnerZombie", {CPoly::Bool(1)}), false));
    EXPECT_TRUE(IsBool(Sys("OwnerZombie"), true));
    EXPECT_TRUE(IsBool(Sys("OwnerZombie", {CPoly::Bool(0)}), true));
    EXPECT_EQ(ZombieMode.load(), 0u);
    EXPECT_EQ(SysfuncLookupName("OwnerZombie")->m_nClass, 0x20);
}

TEST_F(VhOwnerRowsTest, TheOwnerItsInputLineAndItsChat) {
    // With no owner the result is a null pointer that still carries the actor class, not NIL.
    EXPECT_EQ(Sys("OwnerGetActor"), CPoly::Pointer(0, kAtomActor));
    CActor& owner = Owner();
    EXPECT_EQ(Sys("OwnerGetActor"), owner.SelfValue());

    SetLastInputLine("hello there");
    CPoly line = Sys("OwnerGetInput");
    EXPECT_EQ(std::string(line.Chars(), line.Length()), "hello there");
    SetLastInputLine(std::string(2000, 'x'));
    // A line of 2000 characters is cut to one less than kLastInputLine.
    EXPECT_EQ(Sys("OwnerGetInput").Length(), kLastInputLine - 1);

    Sys("OwnerSay", {Str(".Note(1)")});
    EXPECT_EQ(Shell("HandleChatLine"), std::vector<std::string>{"HandleChatLine .Note(1)"});
    roomstest::CTraceLogCapture trace;
    // The chat handler now throws. The function has to catch that itself, so the script call
    // returns normally and a trace line is left behind.
    m_shell->m_fnHandleChatLine = [](const std::string&) { throw std::runtime_error("x"); };
    EXPECT_NO_THROW(Sys("OwnerSay", {Str("boom")}));
    EXPECT_TRUE(trace.Has("C VH_SysOwnerSay\n"));
}

TEST_F(VhOwnerRowsTest, TheForwardingRowsReachTheOwnerOperations) {
    CActor& bob = Puppet(kAddrA, "Bob");
    EXPECT_TRUE(IsBool(Sys("OwnerSetExpr", {CPoly::Int(3)}), true));
    // A REAL is accepted and loses its fraction: 4.2 reaches the operation as 4, which the
    // recording operation refuses, hence false.
    EXPECT_TRUE(IsBool(Sys("OwnerSetExpr", {CPoly::Real(4.2)}), false));
    Sys("OwnerSyncSize");
    Sys("OwnerSyncPos");
    Sys("OwnerInteract", {Str("Wave")});
    // The action may be a symbol as well as a string; both reach the operation as an atom. Here an
    // actor is passed too, so the record says "with".
    Sys("OwnerInteract", {CPoly::Symbol(Symbols.Add("Hug")), bob.SelfValue()});
    Sys("OwnerSetPosture", {Str("Sit")});
    EXPECT_EQ(m_ops, (std::vector<std::string>{"expression 3", "expression 4", "tpl info",
                                               "notify pos", "interact Wave alone",
                                               "interact Hug with", "posture Sit"}));
    m_ops.clear();
    // Pointers of the wrong class: the runtime's class error, nothing run.
    sysfunctest::CRecordedBoxes boxes;
    // Furniture is given where an actor belongs, and in the next call an actor where furniture
    // belongs. Each call shows one message box and stops before its operation.
    Sys("OwnerInteract", {Str("Hug"), CPoly::Pointer(5, kAtomFurniture)});
    Sys("OwnerFurnInteract", {Str("Sit"), bob.SelfValue()});
    EXPECT_EQ(boxes.m_texts.size(), 2u);
    EXPECT_TRUE(m_ops.empty());
}

TEST_F(VhOwnerRowsTest, APostureFileOutsideWhatScriptsMayReadIsRefused) {
    sysfunctest::CRecordedBoxes boxes;
    EXPECT_THROW(Sys("OwnerSetPostureFromFile", {Str("/etc/passwd")}), CScriptException);
    // The path is checked before the operation is called, so a refused file leaves no record.
    EXPECT_TRUE(m_ops.empty());
    const std::string strPath = ProgramFolder() + "wave.post";
    EXPECT_TRUE(IsBool(Sys("OwnerSetPostureFromFile", {Str(strPath.c_str())}), true));
    EXPECT_EQ(m_ops, std::vector<std::string>{"posture file " + strPath});
}

TEST_F(VhOwnerRowsTest, TheClimbHeightAndTheRowsWithoutEffect) {
    EXPECT_EQ(VhClimbHeight(), 70.0f);
    Sys("OwnerSetClimb", {CPoly::Int(55)});
    EXPECT_EQ(VhClimbHeight(), 55.0f);
    // Both calls accept their arguments and return NIL; the empty records below show that no owner
    // operation is reached.
    EXPECT_TRUE(Sys("OwnerSetHeight", {CPoly::Int(3), Str("x")}).IsNil());
    EXPECT_TRUE(Sys("OwnerSetNickName", {Str("Zed")}).IsNil());
    EXPECT_TRUE(m_ops.empty());
    EXPECT_TRUE(m_walks.empty());
    // A new start of the module begins at 70 again.
    VhCallInit();
    EXPECT_EQ(VhClimbHeight(), 70.0f);
}

}  // namespace
