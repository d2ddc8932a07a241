// Commands to visitors of the house-and-visitor module over the real script system, space
// manager and space records: the frames each command sends on a recording connection, checked
// against the golden frames or read back with the checked readers, the target rule, finding,
// listing and inspecting connections, the Escape key and the answers fixed in this program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "net/wire/ActorPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "net/wire/tests/GoldenFrames.h"
#include "platform/threads/Thread.h"
#include "rooms/PolyGroup.h"
#include "scene/SceneEnter.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VhCallFixture.h"
#include "spaces/testing/VisSockRecorder.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhVisitors.h"

namespace {

using basetest::CPortFake;
using spacestest::CVisSockRecorder;
using wiretest::CGolden;

// VisSSetExpr is the one command checked against the actor frames, so that table is compiled in
// here; the other golden cases take theirs from kVisitGolden.
constexpr CGolden kActorGolden[] = {
#include "net/wire/tests/golden/ActorFrames.inc"
};

// Tests run commands through Sys with script values as arguments and judge them by the answer and
// by what the visitor's recorder has in m_sent. The fixture adds a linked peer, a queue of fake
// key presses and short makers for script values.
class VhVisitorTest : public spacestest::CVhHouseTest {
protected:
    VhVisitorTest() : CVhHouseTest("vhvisitor") {}

    void SetUp() override {
        // A fatal failure in the base set-up only returns from that function, so the macro is
        // needed to stop here before a peer is linked to a half-built house.
        ASSERT_NO_FATAL_FAILURE(CVhHouseTest::SetUp());
        LinkPeer();
        // Each call hands out one key from the front of m_keys, and an empty queue answers
        // nullopt. The hook holds this, so it must not be called once the fixture is gone.
        m_shell->m_fnTakeKeyMessage = [this]() -> std::optional<uint32_t> {
            if (m_keys.empty()) return std::nullopt;
            const uint32_t nKey = m_keys.front();
            m_keys.pop_front();
            return nKey;
        };
    }
    void TearDown() override {
        // Atoms start afresh with each test: a posture compiled here must not answer later.
        PostureCache::DropAll();
        CVhHouseTest::TearDown();
    }

    static CPoly Str(const char* psz) {
        return sim::NewStringCopy(CurrentRuntimeThread(), psz, uint32_t(std::strlen(psz)));
    }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    // The atom marks the pointer as a connection handle. The number alone is no target: a plain
    // integer is refused by the commands, and so is a marked number that belongs to no connection.
    static CPoly Handle(const std::shared_ptr<CVisSockRecorder>& p) {
        return CPoly::Pointer(p->Handle(), kAtomVissock);
    }

    // Keys waiting for the shell hook, the oldest in front. Tests fill it and afterwards look at
    // what is left to see how many keys a command took.
    std::deque<uint32_t> m_keys;
};

// Every row by its arguments' count, in table order.
TEST_F(VhVisitorTest, TheFamilysRowsTakeTheirArguments) {
    // Each row is the name, the fewest and the most arguments. VisFind with 1 and 2, for example,
    // takes a nickname or address and optionally a space handle.
    const CArgCount cases[] = {
        {"VisFind", 1, 2},        {"VisPackCheck", 3, 4},    {"VisSendArt", 3, 4},
        {"VisCheckArt", 3, 4},    {"VisAddServant", 4, 5},   {"VisRemoveServant", 2, 2},
        {"VisSWalkTo", 2, 5},     {"VisSPutAtPos", 4, 6},    {"VisSSetExpr", 3, 3},
        {"VisSSetPosture", 3, 3}, {"VisSSay", 3, 3},         {"VisDismiss", 1, 1},
        {"VisSockInfo", 1, 2},    {"VisSockList", 0, 1},     {"VisMsgBox", 2, 4},
        {"VisURLOpen", 2, 2},     {"VisAsk", 3, 3},          {"VisAskPickList", 4, 4},
        {"VisSAsk", 4, 4},        {"VisSAskPickList", 5, 5}, {"FPDirList", 0, 0},
        {"FPAdd", 3, 6},          {"GroupSelect", 2, 4},     {"RoomPickActive", 0, 0},
        {"IsEsc", 0, 0},
    };
    ExpectArgCounts(VhVisitorRows(), cases);
}

// Each command's frame, by the payload writers, as the golden table has it.
TEST_F(VhVisitorTest, TheCommandsSendTheGoldenFrames) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    const CPoly v = Handle(pA);
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        const char* pszGolden;
        const CGolden* pTable;
    };
    // Commands with an optional last argument appear with and without it, because leaving out the
    // URL or the soul has a golden frame of its own. The second VisPackCheck also passes its first
    // text as a symbol, which must work like a string. The SLQuest choices end in an empty string,
    // which has to reach the frame too.
    const Case cases[] = {
        {"VisPackCheck",
         {v, Str("HasGarden"), Str("Garden"), Str("http://g.example/")},
         "PackCheck",
         kVisitGolden},
        {"VisPackCheck",
         {v, CPoly::Symbol(Symbols.Add("HasGarden")), Str("Garden")},
         "PackCheckNoUrl",
         kVisitGolden},
        {"VisAddServant",
         {v, Str("Butler"), Str("tux"), Str("black"), Str("Waiter")},
         "ServantAdd",
         kVisitGolden},
        {"VisAddServant",
         {v, Str("Butler"), Str("tux"), Str("black")},
         "ServantAddNoSoul",
         kVisitGolden},
        {"VisRemoveServant", {v, Str("Butler")}, "ServantDel", kVisitGolden},
        {"VisSSay", {v, Str("Butler"), Str("Welcome!")}, "SSay", kVisitGolden},
        {"VisURLOpen", {v, Str("https://e.org/")}, "UrlOpen", kVisitGolden},
        {"VisAsk", {v, Str("Your name?"), Str("OnName")}, "Quest", kVisitGolden},
        {"VisAskPickList",
         {v, Str("Pick"), Str("OnPick"), Array({Str("5"), Str("a")})},
         "LQuest",
         kVisitGolden},
        {"VisSAsk", {v, Str("Butler"), Str("Tea?"), Str("OnTea")}, "SQuest", kVisitGolden},
        {"VisSAskPickList",
         {v, Str("Butler"), Str("Tea?"), Str("OnTea"), Array({Str("yes"), Str("no"), Str("")})},
         "SLQuest",
         kVisitGolden},
        {"VisSSetExpr", {v, Str("Butler"), I(4)}, "sexpnotify", kActorGolden},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " " + c.pszGolden);
        // One recorder serves all the cases, so the frame of the case before must go or the count
        // of one below fails from the second case on.
        pA->m_sent.clear();
        EXPECT_TRUE(IsBool(Sys(c.pszName, c.args), true));
        // This has to be fatal, since the comparison below reads m_sent[0].
        ASSERT_EQ(pA->m_sent.size(), 1u);
        // Both tables are named outright because c.pTable is a bare pointer: it can tell which
        // table is meant but no longer carries the array's length.
        const std::vector<uint8_t> golden = c.pTable == kVisitGolden
                                                ? wiretest::GoldenFrame(kVisitGolden, c.pszGolden)
                                                : wiretest::GoldenFrame(kActorGolden, c.pszGolden);
        EXPECT_EQ(pA->m_sent[0], golden);
    }
}

// The servant name here starts with an asterisk. The look and the colour are the ones the golden
// case without a soul sends successfully, so the name alone causes the refusal, and no frame goes
// out.
TEST_F(VhVisitorTest, TheProgramsOwnServantNamesAreRefused) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    EXPECT_TRUE(
        IsBool(Sys("VisAddServant", {Handle(pA), Str("*x"), Str("tux"), Str("black")}), false));
    EXPECT_TRUE(pA->m_sent.empty());
}

// All four commands run first and their frames are read afterwards by position: 0 is the bare
// walk, 1 the placing, 2 the message box and 3 the full walk. A command added in between shifts
// the indexes below.
TEST_F(VhVisitorTest, MissingWalkAndPlaceArgumentsTakeTheirMarkers) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    const CPoly v = Handle(pA);
    EXPECT_TRUE(IsBool(Sys("VisSWalkTo", {v, Str("B")}), true));
    // The two numbers after the servant are x and z, and the third is an angle in degrees. No
    // height is given.
    EXPECT_TRUE(IsBool(Sys("VisSPutAtPos", {v, Str("B"), I(1), I(2), I(90)}), true));
    EXPECT_TRUE(IsBool(Sys("VisMsgBox", {v, Str("t")}), true));
    RuntimeThread& thread = CurrentRuntimeThread();
    const CPoly to = CPoly::Vector(sim::NewVector(thread, 7, 0, 8));
    EXPECT_TRUE(IsBool(Sys("VisSWalkTo", {v, Str("B"), to, I(180), CPoly::Bool(1)}), true));
    ASSERT_EQ(pA->m_sent.size(), 4u);

    wire::CSWalkTo walk;
    ASSERT_TRUE(wire::Read(pA->m_sent[0], walk));
    // The largest float stands for a value that was not given. The bare walk carries it both as
    // target and as direction, so a receiver can tell a missing direction from a direction of 0.
    EXPECT_EQ(walk.vTarget.x, 3.4028235e38f);
    EXPECT_EQ(walk.fDirection, 3.4028235e38f);
    EXPECT_EQ(walk.nFast, 0);
    EXPECT_EQ(walk.strServant, "B");

    wire::CSTeleport put;
    ASSERT_TRUE(wire::Read(pA->m_sent[1], put));
    EXPECT_EQ(put.vPosition.x, 1.0f);
    // The script's 1 and 2 arrive as x and z, and the height that was left out becomes 0.
    EXPECT_EQ(put.vPosition.y, 0.0f);
    EXPECT_EQ(put.vPosition.z, 2.0f);
    // The script's degrees travel as radians: 90 becomes about 1.5708. The tolerance allows for
    // the rounding of the conversion.
    EXPECT_NEAR(put.fRotX, 1.5708f, 1e-4f);
    EXPECT_EQ(put.fRotY, 0.0f);

    wire::CMsgBox box;
    ASSERT_TRUE(wire::Read(pA->m_sent[2], box));
    EXPECT_EQ(box.strMessage, "t");
    // Caption and type were left out of the call, so both values here are the command's defaults.
    EXPECT_EQ(box.strCaption, "Tessarand");
    EXPECT_EQ(box.nType, 64);

    // The same variable is read into again, so the checks below also show that each field of the
    // bare walk was replaced: x goes from the marker to 7 and nFast from 0 to 1.
    ASSERT_TRUE(wire::Read(pA->m_sent[3], walk));
    EXPECT_EQ(walk.vTarget.x, 7.0f);
    EXPECT_EQ(walk.vTarget.z, 8.0f);
    // 180 degrees become about 3.14159 radians, by the same conversion as for placing.
    EXPECT_NEAR(walk.fDirection, 3.14159f, 1e-4f);
    EXPECT_EQ(walk.nFast, 1);
}

// Only the routine a question named may receive the visitor's answer.
TEST_F(VhVisitorTest, AQuestionRecordsItsRoutineOnTheConnection) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    std::shared_ptr<CVisSockRecorder> pB = Visit(kAddrB);
    EXPECT_FALSE(pA->WasAsked("OnName"));
    EXPECT_TRUE(IsBool(Sys("VisAsk", {Handle(pA), Str("Your name?"), Str("OnName")}), true));
    // The routine is given as a symbol here and as a string above; both forms must be recorded.
    EXPECT_TRUE(
        IsBool(Sys("VisSAskPickList", {Handle(pA), Str("Butler"), Str("Tea?"),
                                       CPoly::Symbol(Symbols.Add("OnTea")), Array({Str("yes")})}),
               true));
    // Routine names compare without case: the question named OnName and the look-up asks for
    // onname. The second question added its routine and did not replace the first.
    EXPECT_TRUE(pA->WasAsked("onname"));
    EXPECT_TRUE(pA->WasAsked("OnTea"));
    EXPECT_FALSE(pA->WasAsked("OnOther"));
    EXPECT_FALSE(pB->WasAsked("OnName")) << "another visitor was not asked";
    // A question that could not be sent names nothing.
    pB->m_bSendFails = true;
    // The same call succeeded for A, so only the failing send makes the difference: the command
    // answers FALSE and leaves the connection's record alone.
    EXPECT_TRUE(IsBool(Sys("VisAsk", {Handle(pB), Str("?"), Str("OnName")}), false));
    EXPECT_FALSE(pB->WasAsked("OnName"));
    // Choices must be an array.
    EXPECT_TRUE(
        IsBool(Sys("VisAskPickList", {Handle(pA), Str("Pick"), Str("OnPick"), Str("a")}), false));
    // A's sends still work, so it is the refused choices that keep the routine from being
    // recorded.
    EXPECT_FALSE(pA->WasAsked("OnPick"));
}

// The host's processing of the visitor's answer takes the routine the question named, no other.
TEST_F(VhVisitorTest, TheHostTakesTheAnswerOfTheQuestionAskedOnly) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    EXPECT_TRUE(IsBool(Sys("VisAsk", {Handle(pA), Str("Your name?"), Str("OnName")}), true));
    // Builds the answer as the visitor at kAddrA would send it and gives it to the manager
    // together with A's connection, which holds the record of the routines asked.
    auto Answer = [&](const char* pszRoutine) {
        std::vector<uint8_t> frame(256);
        // Write returns the number of bytes used, so the 256-byte buffer is cut to that length
        // before it is processed. An assertion that fails in this lambda leaves only the lambda,
        // not the test.
        const int n =
            wire::Write(frame, kAddrA, wire::CAns{.strAnswer = "Ann", .strRoutine = pszRoutine});
        ASSERT_GT(n, 0);
        frame.resize(size_t(n));
        int nResult = 0;
        TheSpaceMan()->ProcessMG(frame.data(), frame.size(), *pA, nResult);
    };
    Answer("OnName");
    // The frame differs from the one before only in the routine's name, which no question to A has
    // used, so it must leave no peer record.
    Answer("OnOther");
    ASSERT_EQ(m_shell->m_peerRecords.size(), 1u);
    // The record is a variant, and std::get throws if it holds anything but a peer answer, so the
    // kind of record is checked along with its texts.
    const auto& answer = std::get<PeerAnswerRecord>(m_shell->m_peerRecords[0].second);
    EXPECT_EQ(answer.strFirst, "Ann");
    EXPECT_EQ(answer.strSecond, "OnName");
}

TEST_F(VhVisitorTest, TheTargetIsAConnectionOrAnActorWithOne) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    // An actor stands for the connection of the visitor at its address, so the frame arrives on A
    // although no handle was passed.
    EXPECT_TRUE(IsBool(Sys("VisSSay", {ActorAt(kAddrA), Str("B"), Str("hi")}), true));
    EXPECT_EQ(pA->m_sent.size(), 1u);
    // In turn: an actor whose address has no visitor, a handle that belongs to no connection, a
    // plain number, nil and a string. Each must be refused by commands that send in different
    // ways.
    for (const CPoly& target :
         {ActorAt(kAddrB), CPoly::Pointer(999999, kAtomVissock), I(1), CPoly::Nil(), Str("x")}) {
        SCOPED_TRACE(target.AsText());
        EXPECT_TRUE(IsBool(Sys("VisSSay", {target, Str("B"), Str("hi")}), false));
        EXPECT_TRUE(IsBool(Sys("VisURLOpen", {target, Str("u")}), false));
        EXPECT_TRUE(IsBool(Sys("VisDismiss", {target}), false));
    }
    // The one frame is still that of the actor call above; the fifteen refused calls, five targets
    // by three commands, added nothing.
    EXPECT_EQ(pA->m_sent.size(), 1u);
}

TEST_F(VhVisitorTest, VisFindMatchesNicknamesWithoutCaseOrAnAddress) {
    std::shared_ptr<CVisSockRecorder> pBob = Visit(kAddrA, "Bob");
    Visit(kAddrB, "Ann");
    EXPECT_EQ(Sys("VisFind", {Str("bOB")}), Handle(pBob));
    // An integer is taken as an address instead of a nickname. Script integers are signed 32-bit
    // values, hence the cast.
    EXPECT_EQ(Sys("VisFind", {I(int32_t(kAddrA))}), Handle(pBob));
    // A second argument restricts the search to the space with that handle. Neither 0 nor -1 means
    // any space: both find nobody, and only leaving the argument out searches without a limit.
    EXPECT_EQ(Sys("VisFind", {Str("Bob"), I(0)}), CPoly::Nil());
    EXPECT_EQ(Sys("VisFind", {Str("Bob"), I(-1)}), CPoly::Nil());
    EXPECT_EQ(Sys("VisFind", {Str("BOB"), I(m_pSpace->Handle())}), Handle(pBob));
    EXPECT_EQ(Sys("VisFind", {Str("Carl")}), CPoly::Nil());
    EXPECT_EQ(Sys("VisFind", {I(0x0C00000A)}), CPoly::Nil());
    CSpaceRecord* pOther = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(2), "attic");
    ASSERT_NE(pOther, nullptr);
    // The second space is open but Bob is not in it, so both the nickname and the address must
    // fail although each finds him without the space argument.
    EXPECT_EQ(Sys("VisFind", {Str("Bob"), I(pOther->Handle())}), CPoly::Nil());
    EXPECT_EQ(Sys("VisFind", {I(int32_t(kAddrA)), I(pOther->Handle())}), CPoly::Nil());
}

TEST_F(VhVisitorTest, VisSockInfoAnswersFromTheConnectionAndItsDescription) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA, "Bob");
    pA->m_desc.SetText(ActorDescRecord::kTemplate, "tux", 64);
    pA->m_desc.PutFloat(ActorDescRecord::kPosX, 1.5f);
    // Eight bytes past x lies z, two floats further on. It is read back below as element 2 of the
    // position vector.
    pA->m_desc.PutFloat(ActorDescRecord::kPosX + 8, -2.0f);
    pA->m_desc.PutFloat(ActorDescRecord::kRotY, 0.5f);
    pA->m_nSendTimeout = 120000;
    pA->m_nLastReceive = 4711;
    const CPoly v = Handle(pA);
    // Without a code the command only says whether the connection is still there.
    EXPECT_TRUE(IsBool(Sys("VisSockInfo", {v}), true));
    auto Info = [&](int32_t nCode) { return Sys("VisSockInfo", {v, I(nCode)}); };
    // This visitor is in no room, which the two room codes report differently: the name is nil and
    // the index is -1.
    EXPECT_EQ(Info(VI_ROOMNAME), CPoly::Nil());
    EXPECT_EQ(Info(VI_ROOMIDX), I(-1));
    EXPECT_EQ(Info(VI_HOUSENAME), CPoly::Nil()) << "empty";
    EXPECT_EQ(Info(VI_SOCKET), I(int32_t(pA->m_nSocket)));
    EXPECT_EQ(Info(VI_TIMEOUT), I(120000));
    EXPECT_EQ(Info(VI_IA), I(int32_t(kAddrA)));
    EXPECT_EQ(Info(VI_SPACEIDX), I(m_pSpace->Handle()));
    EXPECT_EQ(Info(VI_LASTACT), I(4711));
    EXPECT_EQ(Text(Info(VI_USERNAME)), "Bob");
    EXPECT_EQ(Text(Info(VI_USERTPL)), "tux");
    // Texts that the description does not hold come back as nil and not as empty strings, so a
    // script can test them directly.
    EXPECT_EQ(Info(VI_USEROUTFIT), CPoly::Nil());
    EXPECT_EQ(Info(VI_USERSOUL), CPoly::Nil());
    const CPoly pos = Info(VI_USERPOS);
    ASSERT_EQ(pos.Tag(), kPolyVector);
    EXPECT_EQ(pos.VectorData()[0], 1.5f);
    EXPECT_EQ(pos.VectorData()[2], -2.0f);
    EXPECT_EQ(Info(VI_USERYROT), CPoly::Real(0.5));
    EXPECT_EQ(Info(14), CPoly::Nil());
    // A connection the manager let go.
    ASSERT_EQ(TheSpaceMan()->RemoveVisitor(m_pSpace, kAddrA, -1), 1);
    // The recorder itself lives on through pA, but the handle stops working once the manager has
    // removed the visitor.
    EXPECT_TRUE(IsBool(Sys("VisSockInfo", {v}), false));
    // The same code gave -1 while the visitor was connected without a room; nil now means there is
    // no connection to ask.
    EXPECT_EQ(Info(VI_ROOMIDX), CPoly::Nil());
    EXPECT_TRUE(IsBool(Sys("VisSockInfo", {I(5)}), false));
}

TEST_F(VhVisitorTest, VisSockListHasTheVisitorsThatAreThere) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    std::shared_ptr<CVisSockRecorder> pB = Visit(kAddrB);
    CSpaceRecord* pOther = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(2), "attic");
    ASSERT_NE(pOther, nullptr);
    std::shared_ptr<CVisSockRecorder> pC = Visit(0x0C00000Au, "", pOther);
    // Turns the script array into a vector for comparison. A result that is no array also becomes
    // an empty vector, so an empty list here does not prove that an array was returned.
    auto List = [&](std::vector<CPoly> args) {
        const CPoly list = Sys("VisSockList", std::move(args));
        std::vector<CPoly> items;
        if (list.Tag() != kPolyArray) return items;
        for (uint32_t i = 0; i < list.Head()->m_nCount; ++i)
            items.push_back(list.Head()->m_pElements[i]);
        return items;
    };
    // The comparison covers the order as well: visitors come in the order they arrived, here with
    // those of the first space ahead of the one in the other.
    EXPECT_EQ(List({}), (std::vector<CPoly>{Handle(pA), Handle(pB), Handle(pC)}));
    EXPECT_EQ(List({I(pOther->Handle())}), std::vector<CPoly>{Handle(pC)});
    ASSERT_EQ(TheSpaceMan()->RemoveVisitor(m_pSpace, kAddrA, -1), 1);
    EXPECT_EQ(List({}), (std::vector<CPoly>{Handle(pB), Handle(pC)})) << "A left";
    EXPECT_EQ(List({I(m_pSpace->Handle())}), std::vector<CPoly>{Handle(pB)});
    // A handle without an open space lists nobody and does not fall back to all visitors.
    EXPECT_TRUE(List({I(12345)}).empty());
}

// The manager sends the visitor away with MG_DISMISS and no message.
TEST_F(VhVisitorTest, VisDismissSendsTheVisitorAway) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    EXPECT_TRUE(IsBool(Sys("VisDismiss", {Handle(pA)}), true));
    ASSERT_FALSE(pA->m_sent.empty());
    wire::CDismiss dismiss;
    // Only the first frame is examined, so the manager may send more after it. Reading it checks
    // the fields, and the golden comparison below checks every byte.
    ASSERT_TRUE(wire::Read(pA->m_sent[0], dismiss));
    EXPECT_EQ(dismiss.nCode, 0);
    EXPECT_EQ(dismiss.strText, "");
    EXPECT_EQ(pA->m_sent[0], wiretest::GoldenFrame(kVisitGolden, "DismissNoText"));
}

// The posture comes from the posture cache, its joints numbered by the own actor's template.
TEST_F(VhVisitorTest, ASetPostureSendsACachedPosture) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    Load("FUNCTION Dummy()\nRETURN 0\n");
    // Each posture line holds three numbers and a joint name. The name has to become a joint
    // number before it can be sent, which is why an actor's template is needed.
    Store(kSourcePosture, "Lift", nullptr, "POSTURE Lift\r\n 40   0   0 J1\r\n 20   0   0 J2\r\n");
    const CPoly lift = CPoly::Symbol(Symbols.Add("Lift"));
    EXPECT_TRUE(IsBool(Sys("VisSSetPosture", {Handle(pA), Str("Butler"), lift}), false))
        << "no own actor to number the joints";
    // SetOwnerActor gets a bare pointer, so pOwner must stay alive until the owner is set back to
    // null below.
    std::shared_ptr<CActor> pOwner = NewActorObject();
    pOwner->SetTemplate(Symbols.Add("Bob"), actorworldtest::PoseTemplate(4, "T"));
    SetOwnerActor(pOwner.get());
    EXPECT_TRUE(IsBool(Sys("VisSSetPosture", {Handle(pA), Str("Butler"), lift}), true));
    EXPECT_TRUE(
        IsBool(Sys("VisSSetPosture", {Handle(pA), Str("Butler"), Str("NoSuchPosture")}), false));
    // Cleared before the assertions that follow, since a fatal one would return and destroy the
    // actor while it was still registered.
    SetOwnerActor(nullptr);
    // Of the three calls only the middle one sends: the first had no own actor and the last names
    // a posture that is not stored.
    ASSERT_EQ(pA->m_sent.size(), 1u);
    wire::CSPstNotify notify;
    ASSERT_TRUE(wire::Read(pA->m_sent[0], notify));
    EXPECT_EQ(notify.strServant, "Butler");
    std::vector<wire::CJointEntry> entries;
    ASSERT_TRUE(wire::DecodePosture(notify.posture, entries));
    // The two source lines give two entries: J1 became joint 1 with a flex of 40 and J2 joint 2
    // with 20, the first number of each line.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].nJoint, 1u);
    EXPECT_EQ(entries[0].nFlex, 40);
    EXPECT_EQ(entries[1].nJoint, 2u);
    EXPECT_EQ(entries[1].nFlex, 20);
}

// The first waiting key press is taken whatever it is; only Escape answers TRUE.
TEST_F(VhVisitorTest, IsEscTakesTheFirstKeyPress) {
    m_keys = {'A', 27};
    // Escape already waits behind the A, but one call looks at one key only, so a script has to
    // ask again to reach it.
    EXPECT_TRUE(IsBool(Sys("IsEsc"), false));
    EXPECT_EQ(m_keys, std::deque<uint32_t>{27}) << "the A is gone";
    EXPECT_TRUE(IsBool(Sys("IsEsc"), true));
    EXPECT_TRUE(m_keys.empty());
    // With no key waiting the hook answers nullopt, which counts as not Escape; the call does not
    // wait for a key.
    EXPECT_TRUE(IsBool(Sys("IsEsc"), false));
}

TEST_F(VhVisitorTest, TheFunctionsWithoutEffectAnswerAsFixed) {
    std::shared_ptr<CVisSockRecorder> pA = Visit(kAddrA);
    // The visitor is connected and could receive frames, so the answers of these commands do not
    // come from a missing target. The empty m_sent at the end shows that they send nothing.
    EXPECT_TRUE(IsBool(Sys("VisSendArt", {Handle(pA), Str("a.bmp"), I(1)}), true));
    EXPECT_TRUE(IsBool(Sys("VisCheckArt", {Handle(pA), Str("a.bmp"), I(1)}), false));
    EXPECT_TRUE(IsBool(Sys("FPAdd", {Str("d"), Str("t.bmp"), Str("n")}), false));
    EXPECT_TRUE(IsBool(Sys("RoomPickActive"), false));
    const CPoly list = Sys("FPDirList");
    // The list is empty but still an array, so a script can count or loop over it without testing
    // for nil first.
    ASSERT_EQ(list.Tag(), kPolyArray);
    EXPECT_EQ(list.Head()->m_nCount, 0u);
    EXPECT_TRUE(pA->m_sent.empty());
}

TEST_F(VhVisitorTest, GroupSelectSetsAndRemovesTheMark) {
    // Installed before the first command so that the scene calls are recorded here.
    CPortFake<basetest::CScenePortFake> scene;
    CPolyGroup group;
    group.m_nChunk = 3;
    const CPoly value = group.ScriptValue();
    RuntimeThread& thread = CurrentRuntimeThread();
    const CPoly at = CPoly::Vector(sim::NewVector(thread, 1, 2, 3));
    EXPECT_TRUE(IsBool(Sys("GroupSelect", {value, CPoly::Bool(1), at, I(2)}), true));
    EXPECT_TRUE(IsBool(Sys("GroupSelect", {value, CPoly::Bool(0)}), true));
    std::vector<std::string> calls;
    // The scene may record other calls as well; only those about the selection matter for the
    // count.
    for (const std::string& call : scene->m_rec.TakeCalls())
        if (call.find("Selection") != std::string::npos) calls.push_back(call);
    ASSERT_EQ(calls.size(), 2u);
    // Only the beginning of the line is compared, so the values recorded after it are not checked.
    EXPECT_TRUE(calls[0].starts_with("SetSelection 2 3 2")) << calls[0];
    EXPECT_EQ(calls[1], "ClearSelection");
    // A group without a chunk cannot be marked.
    group.m_nChunk = -1;
    // The script value was made while the chunk was still 3, yet the command sees the change, so
    // the value refers to this group and the group must outlive it.
    EXPECT_TRUE(IsBool(Sys("GroupSelect", {value, CPoly::Bool(1)}), false));
}

}  // namespace
