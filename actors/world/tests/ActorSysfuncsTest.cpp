// The actor table with the real script system: its registration and constants, the argument
// conventions and lookups with their exact reports, the actor and group timers on the main
// frame's timers run by hand, identity, soul and groups, placement, rotation and view, and a
// script thread moving an actor while the main thread updates it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "actors/world/sysfuncs/ActorTimers.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TimerService.h"
#include "rooms/PRGroup.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/shell/TimerSysfuncs.h"
#include "script/sysfuncs/testing/ShellHooksFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::PoseTemplate;

// SetUp stores this in MainFrameWindow. It has to be nonzero, because ActorSetTimer answers FALSE
// while MainFrameWindow is 0.
constexpr uint32_t kMainFrame = 0x100042;

// Sets up the actor world on top of the script system and records what the sysfuncs say. Two
// channels matter: m_reports collects the script reports, and m_boxes collects the report boxes
// caught by the hook that SetUp installs. A test that counts entries clears the channel first,
// because both grow through the whole test.
class ActorTable : public sysfunctest::CScriptSystemTest {
protected:
    // The base fixture comes up first, since ActorsWorldInit adds to a running script system. The
    // process-wide values changed here are saved, so TearDown can put them back for the next test.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
        m_nFrame = MainFrameWindow.exchange(kMainFrame);
        m_nZombie = ZombieMode.exchange(0);
        // Reports are answered and the call goes on, as in the tool: neutral results show.
        ShowInternal = 1;
        // The hook captures this fixture, so it must not outlive it. TearDown puts the earlier
        // hook back before anything else.
        m_prevBoxHook = SetAppReportHook(
            [this](const std::string&, const std::string& strText) { m_boxes.push_back(strText); });
        // The flag is shared by the whole process, so one left set by an earlier test would spoil
        // the tests that expect it clear.
        ClearActorsFlagged();
    }
    // Undoes SetUp with the base fixture last. The owner pointer is dropped before the actors are
    // destroyed, so it never names a dead one, and the actors go before ActorsWorldExit, while the
    // world they are registered in still exists.
    void TearDown() override {
        SetAppReportHook(std::move(m_prevBoxHook));
        SetOwnerActor(nullptr);
        m_actors.clear();
        ActorsWorldExit();
        MainFrameWindow = m_nFrame;
        ZombieMode = m_nZombie;
        CScriptSystemTest::TearDown();
        // A test that starts a timer must stop it or destroy its actor or group and let the timer
        // end. One left over would fail here rather than fire during another test.
        EXPECT_EQ(platform::MainTimers().Count(), 0u);
    }
    // A live actor (a puppet) named Bob on a template T of n posed parts.
    CActor& NewActor(size_t nParts = 4, const char* pszTemplate = "T") {
        // m_actors shares ownership of the object, so the returned reference stays good when the
        // vector grows and ends when a test calls m_actors.clear(). RegisterLiveActor is given the
        // bare pointer.
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Bob"), PoseTemplate(nParts, pszTemplate));
        pActor->UpdatePartCorners();
        // The index is the vector's size before the push, so the first actor is puppet 0, the
        // second puppet 1, and so on.
        RegisterLiveActor(pActor.get(), EActorHolder::Puppet, int32_t(m_actors.size()));
        m_actors.push_back(pActor);
        return *pActor;
    }
    // Calls a row by name through SimCallSysfunc, without a script in between, so a test sees the
    // CPoly itself and not its text. An unknown name fails the test and yields NIL instead of
    // calling through a null record.
    CPoly Sysfunc(const char* pszName, std::vector<CPoly> args) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        if (!pRecord) return {};
        CPoly result;
        SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    // There is no null test here, so the name must be a registered one. The lookup tests pass the
    // handler on as the row whose name the reports show.
    SysfuncHandler Handler(const char* pszName) { return SysfuncLookupName(pszName)->m_pHandler; }
    // Moves the clock on in steps of 10 ms, running the due timers after each.
    void Advance(uint64_t nMs) {
        // The time is rounded up to whole steps: Advance(250) takes 25 of them, while Advance(95)
        // would take 10 and move 100 ms. Small steps let a repeating timer fire once per period
        // instead of being passed over in one jump.
        for (uint64_t n = 0; n < nMs; n += 10) {
            m_clock.Advance(10);
            platform::MainTimers().RunDue();
        }
    }
    // The vector belongs to the calling runtime thread. Sysfuncs that write into a VECTOR argument
    // write to this storage, so a test keeps the CPoly and reads VectorData() after the call.
    CPoly Vec(float x, float y, float z) {
        return CPoly::Vector(sim::NewVector(CurrentRuntimeThread(), x, y, z));
    }
    static CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
    // Adds the name to the symbol table as a side effect. A test that needs a name the table does
    // not hold must pass it with S instead.
    static CPoly Sym(const char* psz) { return CPoly::Symbol(Symbols.Add(psz)); }
    static CPoly R(double d) { return CPoly::Real(d); }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    static constexpr CPoly kNil{};
    static constexpr CPoly kTrue = CPoly::Bool(1);
    static constexpr CPoly kFalse = CPoly::Bool(0);

    std::vector<std::shared_ptr<CActor>> m_actors;
    std::vector<std::string> m_boxes;
    AppReportHook m_prevBoxHook;
    // Declared before m_scoped, so it is destroyed after it and the installed clock never refers
    // to a dead object. Both exist before SetUp runs, so the timers see manual time from the
    // start, beginning at 1000 ms.
    platform::CManualClock m_clock{1000};
    platform::CScopedClock m_scoped{m_clock};
    uint32_t m_nFrame = 0, m_nZombie = 0;
};

// ---- registration ----

// Name, the signature the registry shows (result, masks with the optional ones bracketed,
// capability class) and the first words of the help text.
TEST_F(ActorTable, RowsAreRegisteredAsTheCheckedActorTable) {
    // One expected row. The last field holds just the opening words of the help, so the rest of a
    // help text can be reworded without touching the golden list.
    struct Row {
        const char* pszName;
        const char* pszSignature;
        const char* pszHelpStart;
    };
    const Row rows[] = {
#include "actors/world/tests/ActorTableGolden.inc"
    };
    std::span<SysfuncRecord> table = ActorSysfuncTable();
    // Must stop the test on a mismatch, because the loop indexes both arrays by the table's size.
    // Adding a sysfunc therefore means adding its golden row at the same position.
    ASSERT_EQ(table.size(), std::size(rows));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(rows[i].pszName);
        EXPECT_STREQ(table[i].m_pszName, rows[i].pszName);
        const SysfuncRecord* pHead = SysfuncLookupName(rows[i].pszName);
        // Compares addresses, not contents: the name lookup has to return this very row, so
        // another record with the same name found ahead of it would fail.
        ASSERT_EQ(pHead, &table[i]);
        EXPECT_EQ(SysfuncHelpText(*pHead), rows[i].pszSignature);
        const std::string strHelp = pHead->m_pszHelp;
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test. The help must also hold a line that begins with "see ".
        EXPECT_EQ(strHelp.rfind(rows[i].pszHelpStart, 0), 0u) << strHelp;
        EXPECT_NE(strHelp.find("\nsee "), std::string::npos) << strHelp;
        // The checked-table search finds the actor row first.
        EXPECT_EQ(SysfuncFindByHandlerInTables(pHead->m_pHandler), &table[i]);
    }
    // ActorSoulGet is a primitive of the machine kept in the table.
    EXPECT_TRUE(SysfuncLookupName("ActorSoulGet")->m_nResult & SYSFUNC_PRIMITIVE);
}

// Compares names by position and values by lookup, so both the order of the constants and what a
// script would read for each name are fixed.
TEST_F(ActorTable, ConstantsFollowTheRows) {
    struct Constant {
        const char* pszName;
        int32_t nValue;
    };
    const Constant constants[] = {
        {"HEAD", 0},
        {"AT_HUMAN", 1},
        {"AT_ANIMAL", 2},
        {"AT_PLANT", 4},
        {"AT_FEMALE", 8},
        {"AT_MALE", 16},
        {"AT_CHILD", 32},
        {"AT_HERO", 64},
        {"AT_SKIRT", 128},
        {"AT_BIOFORM", 256},
        {"AT_FLYER", 512},
        {"AT_HASVEHICLE", 1024},
        {"AT_AGRESSOR", 2048},
        {"AT_FUNNY", 4096},
        {"AI_ESCAPED", 0},
        {"AI_TRACKED", 1},
        {"AI_NON_CONF", 2},
        {"AI_CONF", 3},
        {"AI_TRACKED_CONF", 4},
        {"AI_TR_TRACKED", 5},
        {"AI_TR_DONE", 6},
        {"FURN_LIE", 0x494C5F5F},
        {"FURN_LIP", 0x504C5F5F},
        {"FURN_SIT", 0x49535F5F},
        {"FURN_SHELF", 0x48535F5F},
        {"FURN_CLIMB", 0x4C435F5F},
        {"FURN_TABLE", 0x41545F5F},
        {"FURN_DOOR", 0x4F445F5F},
        {"FURN_CARP", 0x41435F5F},
        {"FURN_DECO", 0x45445F5F},
        {"FURN_FUNC", 0x4E465F5F},
    };
    // The two counts guard the loop below, which indexes ActorConstants() by the size of the local
    // list. A new constant needs an entry here and both numbers raised.
    ASSERT_EQ(std::size(constants), 31u);
    ASSERT_EQ(ActorConstants().size(), 31u);
    for (size_t i = 0; i < std::size(constants); ++i) {
        SCOPED_TRACE(constants[i].pszName);
        EXPECT_STREQ(ActorConstants()[i].m_pszName, constants[i].pszName);
        int32_t nValue = -1;
        ASSERT_TRUE(FixedSymbolValue(FixedSymbols.Find(constants[i].pszName), &nValue));
        EXPECT_EQ(nValue, constants[i].nValue);
    }
    // Scripts read them by name.
    Load("FUNCTION Lie\nRETURN ##FURN_LIE\nFUNCTION Funny\nRETURN ##AT_FUNNY\n");
    // Call returns the result as text, so the numbers are compared as decimal strings.
    EXPECT_EQ(Call("Lie"), std::to_string(0x494C5F5F));
    EXPECT_EQ(Call("Funny"), "4096");
}

// ---- lookups ----

TEST_F(ActorTable, JointAndPartLookupsWithTheirReports) {
    // Four parts make 0 to 3 the valid numbers, so 4 is the first one refused.
    CActor& actor = NewActor(4);
    // bJoint picks ArgJoint or ArgPart, and -1 in nExpect means refused. A null pszReport means
    // the lookup must stay silent.
    struct Case {
        const char* pszWhat;
        bool bJoint;
        CPoly value;
        int32_t nExpect;
        const char* pszReport;  // null: none
    };
    // The reports print the number as unsigned, which is why -1 shows as 4294967295. A REAL is
    // rounded first, so 2.6 finds joint 3. A string whose name is not yet a symbol shows as '#',
    // whereas the symbol zz, which Sym has just added, shows by its name.
    const Case cases[] = {
        {"joint -1", true, I(-1), -1, "Joint nr '4294967295' is out of range for 'T'"},
        {"joint = count", true, I(4), -1, "Joint nr '4' is out of range for 'T'"},
        {"part = count", false, R(4.0), -1, "Part nr '4' is out of range for 'T'"},
        {"REAL rounded", true, R(2.6), 3, nullptr},
        {"joint by name", true, Sym("J2"), 2, nullptr},
        {"part by name", false, S("P1"), 1, nullptr},
        {"unknown symbol", true, Sym("zz"), -1, "Invalid joint 'zz' for 'T'"},
        {"part name as joint", true, Sym("P1"), -1, "Invalid joint 'P1' for 'T'"},
        {"unused string", true, S("NeverSeenBefore"), -1, "Invalid joint '#' for 'T'"},
        {"unused string part", false, S("NeverSeenEither"), -1, "Invalid part '#' for 'T'"},
        {"NIL part is the head", false, kNil, 0, nullptr},
        {"NIL joint", true, kNil, -1, "Invalid type NIL instead of NUM/SYMBOL/STRING for Joint"},
        {"BOOL joint", true, kTrue, -1, "Invalid type BOOL instead of NUM/SYMBOL/STRING for Joint"},
        {"VECTOR part", false, Vec(1, 2, 3), -1,
         "Invalid type VECTOR instead of NUM/SYMBOL/STRING for Part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        m_reports.clear();
        EXPECT_EQ(c.bJoint ? ArgJoint(actor, c.value) : ArgPart(actor, c.value), c.nExpect);
        if (c.pszReport) {
            ASSERT_EQ(m_reports.size(), 1u);
            EXPECT_TRUE(sysfunctest::Reported(m_reports, std::string(": ") + c.pszReport))
                << m_reports[0];
        } else {
            EXPECT_TRUE(m_reports.empty()) << m_reports.front();
        }
        // The quiet forms find the same without a word.
        m_reports.clear();
        // The quiet forms must agree with the reporting ones case by case, including the refused
        // values, so a caller can swap one for the other and lose nothing but the report.
        const int32_t nQuiet =
            c.bJoint ? ArgJointQuiet(actor, c.value) : ArgPartQuiet(actor, c.value);
        EXPECT_EQ(nQuiet, c.nExpect);
        EXPECT_TRUE(m_reports.empty());
    }
    // A template's parts by themselves.
    std::shared_ptr<CTemplate> pOther = PoseTemplate(2, "Other");
    m_reports.clear();
    // Takes a template and no actor. With two parts P1 is found at 1, while P3 is refused and
    // reported with the template's own name.
    EXPECT_EQ(ArgTemplatePart(*pOther, Sym("P1")), 1);
    EXPECT_EQ(ArgTemplatePart(*pOther, Sym("P3")), -1);
    EXPECT_TRUE(sysfunctest::Reported(m_reports, ": Invalid part 'P3' for 'Other'"));
}

TEST_F(ActorTable, PostureTemplateGroupAndScaleLookups) {
    Load("FUNCTION Nothing\nRETURN 0\n");
    CActor& actor = NewActor(2);
    // The handler serves to name the caller: the reports and trace lines below begin with
    // ActorName() although that row is never called.
    const SysfuncHandler pRow = Handler("ActorName");
    std::shared_ptr<const Posture> pPosture;
    // NIL and symbol 0 are both accepted in silence but give different results, -1 and 0. A
    // posture that is not found also gives -1, so the number alone does not tell NIL from a
    // failure; the report does.
    EXPECT_EQ(ArgPosture(pRow, &actor, kNil, pPosture), -1);
    EXPECT_EQ(ArgPosture(pRow, &actor, CPoly::Symbol(0), pPosture), 0);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(ArgPosture(pRow, &actor, Sym("Nope"), pPosture), -1);
    // Without an actor the report has nobody to name, so the part that starts with " for " must be
    // left out. The second report is searched for that below.
    EXPECT_EQ(ArgPosture(pRow, nullptr, S("Nope"), pPosture), -1);
    EXPECT_EQ(pPosture, nullptr);
    ASSERT_EQ(m_reports.size(), 2u);
    EXPECT_TRUE(sysfunctest::Reported(
        m_reports, ": ActorName(): Posture 'Nope' is missing or invalid for 'Bob' 'T'"));
    EXPECT_NE(m_reports[1].find(": ActorName(): Posture 'Nope' is missing or invalid"),
              std::string::npos);
    EXPECT_EQ(m_reports[1].find(" for "), std::string::npos);

    // A missing template is a trace line only.
    m_reports.clear();
    // Remembers how much trace there is already, so the search below covers just the lines these
    // two calls add.
    const std::string strBefore = Trace();
    EXPECT_EQ(ArgTemplate(pRow, Sym("NoSuchTemplate")), nullptr);
    EXPECT_EQ(ArgTemplate(pRow, CPoly::Symbol(0)), nullptr);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_NE(Trace().find("ActorName(): Template 'NoSuchTemplate' invalid\n", strBefore.size()),
              std::string::npos);

    // Polygon groups by any of their classes; another class names POLYGROUP.
    CPRGroup group;
    const CPoly furniture = group.ScriptValue();
    EXPECT_EQ(ArgPolyGroup(furniture), &group);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ArgPolyGroup(actor.SelfValue()), nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("CPoly has ptr '0x35(ACTOR)' instead of 'POLYGROUP'"),
              std::string::npos)
        << m_boxes[0];

    // Scale factors must lie above 0.001.
    EXPECT_TRUE(ScaleFactorAccepted(pRow, 0.0011f));
    // The bound itself is refused: 0.0011 passes and 0.001 does not. The refusal is also reported
    // under the name of the calling sysfunc.
    EXPECT_FALSE(ScaleFactorAccepted(pRow, 0.001f));
    EXPECT_TRUE(
        sysfunctest::Reported(m_reports, ": Sysfunc 'ActorName' got scaling factor < 0.001000"));
}

// ---- the Actor argument, neutral results and bUpdate ----

TEST_F(ActorTable, AWrongPointerGivesTheReportAndTheNeutralResult) {
    // This actor is never passed to a call. It stands at the origin, unflagged, so the end of the
    // test can show that refused calls did not fall back on some live actor.
    CActor& actor = NewActor(2);
    // The handle is live and just of another class, so the refusal comes from the pointer's type
    // and not from a dead handle.
    const uint32_t hThing = platform::HandleTable().Add(kAtomThing, std::make_shared<int>(7));
    const CPoly thing = CPoly::Pointer(hThing, kAtomThing);
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        uint32_t nTag;
    };
    // The rows between them cover six result types: BOOL, INT, REAL, SYMBOL, VECTOR and NIL. Each
    // has its own neutral value. No owner is set here, and the NIL given to ActorIsOwner is
    // refused with its own wording.
    const std::vector<Case> cases = {
        {"ActorSoulSet", {thing, Sym("T")}, kPolyBool},
        {"ActorInternetAddress", {thing}, kPolyInt},
        {"ActorGetX", {thing}, kPolyReal},
        {"ActorName", {thing}, kPolySymbol},
        {"ActorOrigin", {thing}, kPolyVector},
        {"ActorMove", {thing, Vec(1, 1, 1), kTrue}, kPolyNil},
        {"ActorSetXYZ", {thing, I(1), I(2), I(3)}, kPolyNil},
        {"ActorIsOwner", {kNil}, kPolyBool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_boxes.clear();
        const CPoly result = Sysfunc(c.pszName, c.args);
        EXPECT_EQ(result.Tag(), c.nTag);
        // A VECTOR result carries a pointer to its data, so its payload cannot be zero and the
        // components are read instead. For the other types neutral means a zero payload: FALSE, 0,
        // 0.0 or symbol 0.
        if (c.nTag == kPolyVector) {
            ASSERT_NE(result.VectorData(), nullptr);
            EXPECT_EQ(result.VectorData()[0], 0.0f);
            EXPECT_EQ(result.VectorData()[2], 0.0f);
        } else {
            EXPECT_EQ(result.m_nWord1, 0u);
        }
        ASSERT_EQ(m_boxes.size(), 1u);
        const char* pszExpect =
            c.args[0].IsNil() ? "CPoly is NIL instead of having type POINTER 'ACTOR'"
                              : "CPoly has ptr '0x50(THING)' instead of 'ACTOR', value is: 0x";
        EXPECT_EQ(m_boxes[0].rfind(pszExpect, 0), 0u) << m_boxes[0];
    }
    EXPECT_EQ(actor.m_vPos.x, 0.0f);
    // ActorMove was given bUpdate TRUE above, yet a refused actor must leave both the shared flag
    // and the actor's own flag clear.
    EXPECT_FALSE(ActorsAreFlagged());
    EXPECT_EQ(actor.m_bFlagged, 0);
    platform::HandleTable().Free(hThing);
}

TEST_F(ActorTable, UpdateFlagsFollowBUpdate) {
    struct Case {
        const char* pszWhat;
        CPoly bUpdate;
        bool bFlagged;
        bool bReported;
    };
    // NIL counts as TRUE. An INT is no BOOL: it is reported and then treated as FALSE, so 1 does
    // not flag the actor.
    const Case cases[] = {
        {"NIL", kNil, true, false},
        {"TRUE", kTrue, true, false},
        {"FALSE", kFalse, false, false},
        {"INT", I(1), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CActor& actor = NewActor(1);
        // The actor's flag and the shared one both start clear, so whatever is set afterwards
        // comes from this one call.
        actor.m_bFlagged = 0;
        ClearActorsFlagged();
        m_boxes.clear();
        Sysfunc("ActorMove", {actor.SelfValue(), Vec(1, 2, 3), c.bUpdate});
        // The move happens in each of the cases, even the reported one. bUpdate decides about the
        // flags, not about the position.
        EXPECT_EQ(actor.m_vPos.z, 3.0f);
        EXPECT_EQ(actor.m_bFlagged != 0, c.bFlagged);
        EXPECT_EQ(ActorsAreFlagged(), c.bFlagged);
        EXPECT_EQ(m_boxes.size(), c.bReported ? 1u : 0u);
        if (c.bReported) {
            EXPECT_EQ(m_boxes[0].rfind("CPoly has type INT instead of BOOL", 0), 0u);
        }
    }
}

// ---- timers ----

constexpr const char kTimerScripts[] =
    "CLASS SoulT\nx\n"
    "ON SoulT Init\nRETURN NIL\n"
    "ON SoulT Connect(a)\nRETURN NIL\n"
    "ON SoulT Tick(a)\nDictExternPut(#Actor, DictExternGet(#Actor) + 1)\nRETURN NIL\n"
    "ON SoulT BusyTick(a)\nDictExternPut(#Actor, DictExternGet(#Actor) + 1)\n"
    "MessageBox(\"busy\")\nRETURN NIL\n"
    "FUNCTION Reset\nDictExternPut(#Actor, 0)\nDictExternPut(#Group, \"\")\n"
    "DictExternPut(#Busy, 0)\nRETURN 0\n"
    "FUNCTION Chair(g)\nDictExternPut(#Group, DictExternGet(#Group) + \"Chair;\")\nRETURN 0\n"
    "FUNCTION Desk01(g)\nDictExternPut(#Group, DictExternGet(#Group) + \"Desk01;\")\n"
    "RETURN GroupSymbol(g)\n"
    "FUNCTION Busy\nDictExternPut(#Busy, DictExternGet(#Busy) + 1)\nMessageBox(\"busy\")\n"
    "RETURN 0\n"
    "FUNCTION Actors\nRETURN DictExternGet(#Actor)\n"
    "FUNCTION Busies\nRETURN DictExternGet(#Busy)\n"
    "FUNCTION Groups\nRETURN DictExternGet(#Group)\n";

TEST_F(ActorTable, GroupRoutineNames) {
    // The pairs agree with cutting the name at the first underscore that stands at index 5 or
    // later. Chair_1_2 has one at 5 and becomes Chair; Sofa_1_2 has them at 4 and 6 and becomes
    // Sofa_1; Sofa_1 has one at 4 and stays whole. A name without such an underscore is its own
    // routine name.
    for (auto [pszName, pszRoutine] :
         std::initializer_list<std::pair<const char*, const char*>>{{"Chair_1_2", "Chair"},
                                                                    {"Desk01_3", "Desk01"},
                                                                    {"A_B_C", "A_B_C"},
                                                                    {"Lamp", "Lamp"},
                                                                    {"Sofa_", "Sofa_"},
                                                                    {"Sofa_1", "Sofa_1"},
                                                                    {"Sofa_1_2", "Sofa_1"},
                                                                    {"", ""}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(GroupRoutineName(pszName), pszRoutine);
    }
}

TEST_F(ActorTable, ActorTimerStartsOnlyWithARoutineAndStopsWithItsActor) {
    Load(kTimerScripts);
    Call("Reset");
    CActor& actor = NewActor(1);
    // Template name T finds the script class SoulT. Binding it leaves the Timer slot empty, since
    // that class has no routine for it, and the next call is refused for that reason.
    ASSERT_EQ(actor.BindSoul(Symbols.Add("T")), 1);
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Sysfunc("ActorSetTimer", {self, I(100)}), kFalse) << "no Timer routine";
    EXPECT_EQ(platform::MainTimers().Count(), 0u);
    EXPECT_EQ(Sysfunc("ActorSetTimer", {self, kNil}), kFalse) << "none running";

    // Fills the slot by hand. A start is accepted from here on because the slot is no longer null.
    actor.m_apRoutine[kRoutineTimer] = actor.ResolveRoutine(Sym("Tick"));
    ASSERT_NE(actor.m_apRoutine[kRoutineTimer], nullptr);
    // A period of about 100 ms fires at 100 and 200 within the 250 ms that follow, which makes the
    // count 2.
    EXPECT_EQ(Sysfunc("ActorSetTimer", {self, R(99.6)}), kTrue);
    Advance(250);
    EXPECT_EQ(Call("Actors"), "2");
    // Without a main frame no timer starts, as with the script timers.
    MainFrameWindow = 0;
    EXPECT_EQ(Sysfunc("ActorSetTimer", {self, I(50)}), kFalse);
    MainFrameWindow = kMainFrame;

    // Destroying the actor stops its timer.
    m_actors.clear();
    EXPECT_EQ(platform::MainTimers().Count(), 0u);
    Advance(200);
    EXPECT_EQ(Call("Actors"), "2");
    // A stale actor value is refused, never read.
    m_boxes.clear();
    EXPECT_EQ(Sysfunc("ActorSetTimer", {self, I(100)}), kFalse);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].rfind("CPoly has ptr '0x0()' instead of 'ACTOR'", 0), 0u) << m_boxes[0];
}

TEST_F(ActorTable, FiringsWhileATimerRoutineRunsAreDropped) {
    Load(kTimerScripts);
    Call("Reset");
    // Stands in for message boxes. WhileNextBoxShown runs its function while the next box is up,
    // which is how time passes in the middle of a routine.
    sysfunctest::CShellHooksFake windows;
    CActor& actor = NewActor(1);
    ASSERT_EQ(actor.BindSoul(Symbols.Add("T")), 1);
    actor.m_apRoutine[kRoutineTimer] = actor.ResolveRoutine(Sym("Tick"));
    CPRGroup group;
    group.SetName("Chair_1_2");
    // A SetTimerFunction routine holds the gate while its box is shown; the actor's and the
    // group's timers come due meanwhile.
    ASSERT_EQ(Sysfunc("SetTimerFunction", {S("Busy"), I(100)}), kTrue);
    ASSERT_EQ(Sysfunc("ActorSetTimer", {actor.SelfValue(), I(150)}), kTrue);
    ASSERT_EQ(Sysfunc("GroupSetTimer", {group.ScriptValue(), I(150)}), kTrue);
    size_t nNested = 0;
    windows.WhileNextBoxShown([&] {
        m_clock.Advance(60);
        nNested = platform::MainTimers().RunDue();
    });
    Advance(100);
    // RunDue counts both timers as fired, although neither routine ran. The firing is used up and
    // not kept for later, so the counters stay at 0 and empty.
    EXPECT_EQ(nNested, 2u);
    EXPECT_EQ(Call("Actors"), "0");
    EXPECT_EQ(Call("Groups"), "");
    EXPECT_EQ(Call("Busies"), "1");
    EXPECT_EQ(Sysfunc("SetTimerFunction", {S("Busy"), kNil}), kTrue);
    EXPECT_EQ(Sysfunc("GroupSetTimer", {group.ScriptValue(), I(0)}), kTrue);

    // The actor's routine holds it the same way: a function timer due during its box is lost.
    actor.m_apRoutine[kRoutineTimer] = actor.ResolveRoutine(Sym("BusyTick"));
    // The clock stands at 160 ms, 100 from the steps and 60 from the box, so this timer is due at
    // 330. The actor's routine runs by 310 at the latest, and its box moves the clock 30 further,
    // far enough for the function timer to come due inside it.
    ASSERT_EQ(Sysfunc("SetTimerFunction", {S("Busy"), I(170)}), kTrue);
    windows.WhileNextBoxShown([&] {
        m_clock.Advance(30);
        nNested = platform::MainTimers().RunDue();
    });
    Advance(150);
    EXPECT_EQ(nNested, 1u);
    EXPECT_EQ(Call("Actors"), "1");
    // Still 1 from the first half: the function timer fired while BusyTick was running and its
    // routine was skipped.
    EXPECT_EQ(Call("Busies"), "1");
    // Leaving the period out stops the timer, as NIL and 0 do. The answer TRUE means that one was
    // running.
    EXPECT_EQ(Sysfunc("ActorSetTimer", {actor.SelfValue()}), kTrue);
    EXPECT_EQ(Sysfunc("SetTimerFunction", {S("Busy"), kNil}), kTrue);
}

TEST_F(ActorTable, GroupTimersFindTheirRoutineByNameAndEndWithTheGroup) {
    Load(kTimerScripts);
    Call("Reset");
    // Held by pointer so that the group can be deleted in the middle of the test, while its script
    // value chair lives on.
    auto pChair = std::make_unique<CPRGroup>();
    pChair->SetName("Chair_1_2");
    CPRGroup desk, lamp;
    desk.SetName("Desk01_3");
    lamp.SetName("Lamp");
    const CPoly chair = pChair->ScriptValue();
    EXPECT_EQ(Sysfunc("GroupSetTimer", {chair, I(100)}), kTrue);
    EXPECT_EQ(Sysfunc("GroupSetTimer", {desk.ScriptValue(), I(100)}), kTrue);
    // Started whether or not a routine exists.
    EXPECT_EQ(Sysfunc("GroupSetTimer", {lamp.ScriptValue(), I(100)}), kTrue);
    const std::string strBefore = Trace();
    Advance(300);
    // Three periods in 300 ms. Within each, the groups fire in the order in which their timers
    // were started.
    EXPECT_EQ(Call("Groups"), "Chair;Desk01;Chair;Desk01;Chair;Desk01;");
    // The group's name reached the routine with the group.
    const std::string strLog = Trace().substr(strBefore.size());
    size_t nMissing = 0;
    // The first search wants the lamp's exact line, the later ones any line of this callback. A
    // complaint about another group after it would therefore raise the count above 3.
    for (size_t at = strLog.find("CALLBACK for GroupSetTimer(): Routine 'Lamp' invalid\n");
         at != std::string::npos; at = strLog.find("CALLBACK for GroupSetTimer()", at + 1))
        ++nMissing;
    // The lamp alternates with the others, so its lookup repeats; alone it would not.
    EXPECT_EQ(nMissing, 3u) << strLog;
    EXPECT_EQ(Sysfunc("GroupSetTimer", {desk.ScriptValue()}), kTrue);
    EXPECT_EQ(Sysfunc("GroupSetTimer", {chair, kNil}), kTrue);
    const std::string strAlone = Trace();
    // The lamp's timer now fires alone. The last lookup before this was already the lamp's, so not
    // even one new line is expected.
    Advance(300);
    EXPECT_EQ(Trace().substr(strAlone.size()).find("CALLBACK for GroupSetTimer()"),
              std::string::npos)
        << "traced once while the same group keeps firing";
    EXPECT_EQ(Sysfunc("GroupSetTimer", {lamp.ScriptValue()}), kTrue);

    // A deleted group's timer goes at its next firing, and runs nothing.
    EXPECT_EQ(Sysfunc("GroupSetTimer", {chair, I(100)}), kTrue);
    pChair.reset();
    // Deleting the group does not remove the timer by itself. The due firing finds the group gone,
    // drops the timer and leaves the list of routines unchanged.
    Advance(100);
    EXPECT_EQ(platform::MainTimers().Count(), 0u);
    EXPECT_EQ(Call("Groups"), "Chair;Desk01;Chair;Desk01;Chair;Desk01;");

    // Only FURNITURE pointers; the stopped group answers FALSE.
    m_boxes.clear();
    EXPECT_EQ(Sysfunc("GroupSetTimer", {kNil, I(100)}), kFalse);
    // The handle is that of a real group and only the class atom is wrong. That is enough for a
    // refusal and a box, just as for NIL.
    EXPECT_EQ(Sysfunc("GroupSetTimer",
                      {CPoly::Pointer(desk.ScriptValue().PtrValue(), kAtomThing), I(100)}),
              kFalse);
    EXPECT_EQ(m_boxes.size(), 2u);
    // FALSE here means there was nothing to stop, since the desk's timer was stopped earlier.
    EXPECT_EQ(Sysfunc("GroupSetTimer", {desk.ScriptValue(), kNil}), kFalse);
}

// ---- identity, soul and groups ----

constexpr const char kSoulScripts[] =
    "CLASS SoulT\nx\n"
    "ON SoulT Init\nRETURN NIL\n"
    "ON SoulT Connect(a)\nRETURN NIL\n"
    "ON SoulT Hello(a)\nRETURN 1\n"
    "CLASS SoulOther\nx\n"
    "ON SoulOther Init\nRETURN NIL\n"
    "ON SoulOther Connect(a)\nRETURN NIL\n"
    "ON SoulOther Hello(a)\nRETURN 2\n"
    "FUNCTION NewSoul(c)\nRETURN InstanceCreate(c)\n"
    "FUNCTION OwnSoul\nRETURN ActorSoulGet()\n"
    "FUNCTION SoulOf(a)\nRETURN ActorSoulName(a)\n";

TEST_F(ActorTable, SoulNamesSetPutAndGet) {
    Load(kSoulScripts);
    CActor& actor = NewActor(1);
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Sysfunc("ActorSoulName", {self}), CPoly::Symbol(0)) << "no soul";
    // NIL takes the template's name: SoulT.
    EXPECT_EQ(Sysfunc("ActorSoulSet", {self, kNil}), kTrue);
    // ActorSoulName gives the class name without its leading Soul, so SoulT reads as T.
    EXPECT_EQ(Call("SoulOf", {self}), "T");
    // No class SoulMissing exists. The failed call leaves the soul that was bound before, which
    // the next line reads back.
    EXPECT_EQ(Sysfunc("ActorSoulSet", {self, S("Missing")}), kFalse);
    EXPECT_EQ(Sysfunc("ActorSoulGet", {self}), actor.Soul());

    // NIL leaves the soul; a first soul binds no routines; a new class re-binds them.
    basetest::CPortFake<basetest::CShellPortFake> shell;
    std::vector<uint32_t> messages;
    // Collects the number of each user message that is posted, so the test can tell a change of
    // the owner's soul from that of another actor.
    shell.Set(&basetest::CShellPortFake::m_fnPostUserMessage,
              [&](uint32_t nMessage, double, double, double) { messages.push_back(nMessage); });
    // Hello of SoulT returns 1 and Hello of SoulOther returns 2, so calling the slot later shows
    // which class it is bound to.
    actor.m_apRoutine[kRoutineTimer] = actor.ResolveRoutine(Sym("Hello"));
    const CPoly before = actor.Soul();
    Sysfunc("ActorSoulPut", {self, kNil});
    EXPECT_EQ(actor.Soul(), before);
    // Holds the new instance in a root of this runtime thread, because for a while nothing but
    // this C++ code refers to it.
    CPolyRoot other(CurrentRuntimeThread(), CPoly{});
    CPoly result;
    // Called directly and not through Call, which would return the instance as text. The temporary
    // vector lives until the end of the statement, so its data pointer is good for the call.
    SimCallFunction(Symbols.Add("NewSoul"), result, 1, std::vector<CPoly>{S("SoulOther")}.data(),
                    CurrentRuntimeThread());
    other.Value() = result;
    Sysfunc("ActorSoulPut", {self, other.Value()});
    // The shortened name is looked up without adding it.
    EXPECT_EQ(Symbols.Find("Other"), 0u);
    EXPECT_EQ(Sysfunc("ActorSoulName", {self}), CPoly::Symbol(0));
    Symbols.Add("Other");
    EXPECT_EQ(Call("SoulOf", {self}), "Other");
    CPoly answer;
    ASSERT_TRUE(actor.CallEventRoutine(kRoutineTimer, {}, answer));
    EXPECT_EQ(answer, I(2)) << "the Timer slot now names SoulOther's method";
    EXPECT_TRUE(messages.empty()) << "not the owner";

    SetOwnerActor(&actor);
    SimCallFunction(Symbols.Add("NewSoul"), result, 1, std::vector<CPoly>{S("SoulT")}.data(),
                    CurrentRuntimeThread());
    other.Value() = result;
    // NIL as the actor means the owner. Replacing the owner's soul posts a single message, whereas
    // the same replacement on an actor that was not the owner posted none.
    Sysfunc("ActorSoulPut", {kNil, other.Value()});
    EXPECT_EQ(messages, std::vector<uint32_t>{1267u});
    EXPECT_EQ(Call("OwnSoul"), actor.Soul().AsText());

    // A fresh actor gets its first soul: nothing re-bound, nothing posted.
    CActor& fresh = NewActor(1);
    SetOwnerActor(&fresh);
    fresh.m_apRoutine[kRoutineTimer] = nullptr;
    // The fresh actor is the owner too, so the message count staying at 1 comes from this being
    // its first soul.
    Sysfunc("ActorSoulPut", {kNil, other.Value()});
    EXPECT_EQ(fresh.Soul(), other.Value());
    EXPECT_EQ(messages.size(), 1u);

    // Without an owner ActorSoulGet() is a run-time error.
    SetOwnerActor(nullptr);
    m_reports.clear();
    EXPECT_EQ(Call("OwnSoul"), "NIL");
    EXPECT_TRUE(sysfunctest::Reported(m_reports, ": missing owner actor"));
}

TEST_F(ActorTable, SoulPutAndGetRefuseOtherThreads) {
    CActor& actor = NewActor(1);
    // Both start as 5, so a NIL afterwards shows that the refused call wrote its result and did
    // not leave the variable alone.
    CPoly put = I(5), get = I(5);
    const CPoly args[2] = {actor.SelfValue(), kNil};
    std::thread worker([&] {
        // A thread needs its own runtime thread before it may call sysfuncs. With that in place,
        // what refuses the calls is the demand for the main thread.
        NewRuntimeThread();
        SimCallSysfunc(*SysfuncLookupName("ActorSoulPut"), put, 2, args);
        SimCallSysfunc(*SysfuncLookupName("ActorSoulGet"), get, 1, args);
    });
    // The results and reports are read after the join, so the two threads never touch them at the
    // same time.
    worker.join();
    EXPECT_EQ(put, kNil);
    EXPECT_EQ(get, kNil);
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Sysfunc 'ActorSoulPut' asserts IsMainThread()"));
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Sysfunc 'ActorSoulGet' asserts IsMainThread()"));
}

TEST_F(ActorTable, ValidityOwnerServantAndAddress) {
    CActor& actor = NewActor(1);
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Sysfunc("ActorIsValid", {self}), kTrue);
    EXPECT_EQ(Sysfunc("ActorIsOwner", {self}), kFalse);
    // An actor without an address answers -1. One that is set comes back as the same 32-bit
    // number.
    EXPECT_EQ(Sysfunc("ActorInternetAddress", {self}), I(-1));
    actor.m_dwIPAddr = 0x0100007F;
    actor.m_bServant = 1;
    EXPECT_EQ(Sysfunc("ActorInternetAddress", {self}), I(0x0100007F));
    EXPECT_EQ(Sysfunc("ActorIsServant", {self}), kTrue);
    SetOwnerActor(&actor);
    EXPECT_EQ(Sysfunc("ActorIsOwner", {self}), kTrue);
    // An argument left out and an explicit NIL both stand for the owner actor.
    EXPECT_EQ(Sysfunc("ActorName", {}), Sym("Bob"));
    EXPECT_EQ(Sysfunc("ActorTemplateName", {kNil}), Sym("T"));
    // Must come before m_actors.clear() below, or the owner would still point at a destroyed
    // actor.
    SetOwnerActor(nullptr);

    // A THING pointer and a deleted actor are not valid, silently.
    const uint32_t hThing = platform::HandleTable().Add(kAtomThing, std::make_shared<int>(7));
    m_boxes.clear();
    EXPECT_EQ(Sysfunc("ActorIsValid", {CPoly::Pointer(hThing, kAtomThing)}), kFalse);
    platform::HandleTable().Free(hThing);
    m_actors.clear();
    EXPECT_EQ(Sysfunc("ActorIsValid", {self}), kFalse);
    // A value that is no pointer at all is simply not valid. ActorIsValid is the question a script
    // asks before using a value, so it shows no box for any of these.
    EXPECT_EQ(Sysfunc("ActorIsValid", {I(3)}), kFalse);
    EXPECT_TRUE(m_boxes.empty());
    // The other rows report the stale value.
    EXPECT_EQ(Sysfunc("ActorIsServant", {self}), kFalse);
    EXPECT_EQ(m_boxes.size(), 1u);
}

TEST_F(ActorTable, GroupsOfTheCurrentSpaceAndAttachment) {
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    // Only the address of a space record is compared.
    int nSpaceA = 0;
    CSpaceRecord* pSpaceA = reinterpret_cast<CSpaceRecord*>(&nSpaceA);
    CPRGroup here, there;
    here.SetName("Chair_1");
    int nLocks = 0, nUnlocks = 0, nBusy = 2;
    spaces->m_fnCurrentSpace = [&] { return pSpaceA; };
    // The current space answers with here, any other space with there. GroupIsValid must therefore
    // ask for the groups of the current space to tell the two apart.
    spaces->m_fnSpaceGroups = [&](CSpaceRecord* p) {
        return p == pSpaceA ? std::vector<CPRGroup*>{&here} : std::vector<CPRGroup*>{&there};
    };
    // Busy twice before the lock is had.
    spaces->m_fnTryLockBusy = [&] { return nBusy-- <= 0 && ++nLocks; };
    spaces->m_fnUnlockBusy = [&] { ++nUnlocks; };
    EXPECT_EQ(Sysfunc("GroupIsValid", {here.ScriptValue()}), kTrue);
    EXPECT_EQ(Sysfunc("GroupIsValid", {there.ScriptValue()}), kFalse);
    // One lock and one unlock for each of the two questions. The failed tries are not counted, and
    // the answer FALSE gives the lock back as well.
    EXPECT_EQ(nLocks, 2);
    EXPECT_EQ(nUnlocks, 2);
    CActor& actor = NewActor(1);
    EXPECT_EQ(Sysfunc("GroupIsValid", {actor.SelfValue()}), kFalse);

    EXPECT_EQ(Sysfunc("GroupSymbol", {here.ScriptValue()}), Sym("Chair_1"));
    const CPoly self = actor.SelfValue();
    Sysfunc("ActorGroup", {self, here.ScriptValue()});
    EXPECT_EQ(actor.m_pAttachedGroup, &here);
    EXPECT_EQ(Sysfunc("ActorIsGroup", {self, here.ScriptValue()}), kTrue);
    EXPECT_EQ(Sysfunc("ActorIsGroup", {self, there.ScriptValue()}), kFalse);
    // A value that is no group detaches, after the report.
    m_boxes.clear();
    // An actor is no group, so it is reported and the attachment becomes null. The actor lives
    // until TearDown, longer than the local groups, so it must not end the test still pointing at
    // one.
    Sysfunc("ActorGroup", {self, self});
    EXPECT_EQ(actor.m_pAttachedGroup, nullptr);
    // The INT resolves to no group, and null equals the null attachment. This value is reported
    // too, which makes the second box.
    EXPECT_EQ(Sysfunc("ActorIsGroup", {self, I(0)}), kTrue) << "no group is the group it has";
    EXPECT_EQ(m_boxes.size(), 2u);
}

TEST_F(ActorTable, TheActorsOwnGenerator) {
    CActor& actor = NewActor(1);
    const CPoly self = actor.SelfValue();
    // Actorsrand sets the seed and returns the one it replaces, so the 1 shown is the seed from
    // creation and not the argument.
    EXPECT_EQ(Sysfunc("Actorsrand", {self, I(1)}), I(1)) << "1 at creation";
    // These are the first two numbers the Microsoft C runtime's rand() gives for seed 1: 1 *
    // 214013 + 2531011 is 2745024, and its upper 16 bits are 41.
    EXPECT_EQ(Sysfunc("Actorrand", {self}), I(41));
    EXPECT_EQ(Sysfunc("Actorrand", {self}), I(18467));
    const uint32_t dwSeed = actor.m_dwRandSeed;
    // Returns the seed left by the two draws and rounds the new one, 7.4, to 7.
    EXPECT_EQ(Sysfunc("Actorsrand", {self, R(7.4)}), I(int32_t(dwSeed)));
    EXPECT_EQ(actor.m_dwRandSeed, 7u);
    EXPECT_EQ(Sysfunc("Actorsrand", {self, S("x")}), I(7));
    EXPECT_EQ(actor.m_dwRandSeed, 1u) << "not a number: 1";
}

// ---- placement, rotation and view ----

TEST_F(ActorTable, PositionWrites) {
    CActor& actor = NewActor(1);
    const CPoly self = actor.SelfValue();
    actor.m_vPos = {1, 2, 3};
    actor.m_bFalling = 1;
    // NIL keeps x and the missing last argument keeps z, so y alone changes. Placing the actor
    // also clears m_bFalling.
    Sysfunc("ActorSetXYZ", {self, kNil, I(9)});
    EXPECT_EQ(actor.m_vPos.x, 1.0f);
    EXPECT_EQ(actor.m_vPos.y, 9.0f);
    EXPECT_EQ(actor.m_vPos.z, 3.0f);
    EXPECT_EQ(actor.m_bFalling, 0);
    // Here NIL adds nothing. From 1, 9, 3 the actor goes to 1.5, 9, 0.
    Sysfunc("ActorMoveXYZ", {self, R(0.5), kNil, I(-3)});
    EXPECT_EQ(actor.m_vPos.x, 1.5f);
    EXPECT_EQ(actor.m_vPos.z, 0.0f);
    actor.m_bFalling = 1;
    Sysfunc("ActorMove", {self, Vec(1, 1, 1)});
    EXPECT_EQ(actor.m_bFalling, 1) << "only placing ends a fall";
    Sysfunc("ActorMoveTo", {self, Vec(5, 6, 7)});
    EXPECT_EQ(actor.m_bFalling, 0);
    const CPoly origin = Sysfunc("ActorOrigin", {self});
    ASSERT_EQ(origin.Tag(), kPolyVector);
    EXPECT_EQ(origin.VectorData()[1], 6.0f);
    EXPECT_EQ(Sysfunc("ActorGetZ", {self}), R(7.0));
    // A vector argument that is no VECTOR does nothing.
    Sysfunc("ActorMoveTo", {self, I(0)});
    // The INT is not read as a position: x is still the 5 from the move before.
    EXPECT_EQ(actor.m_vPos.x, 5.0f);
    EXPECT_EQ(Sysfunc("ActorCalcYRotate", {self, I(0)}), R(0.0));
    EXPECT_EQ(Sysfunc("ActorGetView", {self, I(0), Vec(0, 0, 0)}), kFalse);
}

TEST_F(ActorTable, RotationsAreKeptInAFullTurn) {
    CActor& actor = NewActor(1);
    const CPoly self = actor.SelfValue();
    Sysfunc("ActorRotateTo", {self, kNil, I(20)});
    // 20 + 350 is 370, which wraps to 10. Below, -90 wraps to 270 in the same way.
    Sysfunc("ActorRotate", {self, I(0), I(350)});
    EXPECT_NEAR(Sysfunc("ActorGetYRotate", {self}).RealValue(), 10.0, 1e-4);
    Sysfunc("ActorRotateTo", {self, I(-90), kNil});
    EXPECT_NEAR(Sysfunc("ActorGetXRotate", {self}).RealValue(), 270.0, 1e-4);
    EXPECT_NEAR(Sysfunc("ActorGetYRotate", {self}).RealValue(), 10.0, 1e-4) << "NIL keeps it";
    // Degrees are not rounded.
    Sysfunc("ActorRotateTo", {self, kNil, R(45.5)});
    EXPECT_NEAR(Sysfunc("ActorGetYRotate", {self}).RealValue(), 45.5, 1e-4);

    // A heading θ faces (-sin θ, 0, cos θ).
    actor.m_vPos = {0, 0, 0};
    // The point is given relative to the actor, who stands at the origin. Its height is always 99
    // in the call, to show that it has no effect on the heading.
    struct Case {
        float x, z;
        double fDegrees;
    };
    // For 90 degrees the facing is (-1, 0, 0), which is the point -10, 0. For 315 both -sin and
    // cos are about 0.707, which is the direction of 10, 10.
    for (const Case& c : {Case{0, 10, 0}, Case{-10, 0, 90}, Case{0, -10, 180}, Case{10, 0, 270},
                          Case{-10, 10, 45}, Case{10, 10, 315}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
        EXPECT_NEAR(Sysfunc("ActorCalcYRotate", {self, Vec(c.x, 99, c.z)}).RealValue(), c.fDegrees,
                    1e-3);
    }
}

TEST_F(ActorTable, MoveAroundEndsAWalkAtTheTurnedPosition) {
    CActor& actor = NewActor(1);
    const CPoly self = actor.SelfValue();
    actor.m_vPos = {10, 0, 0};
    // A distant target stands for a walk in progress. A call that turned the position but forgot
    // the target would leave the actor walking to 500, 500.
    actor.m_vTarget = {500, 0, 500};
    Sysfunc("ActorMoveAround", {self, Vec(0, 0, 0), I(0), I(0), I(0)});
    EXPECT_EQ(actor.m_vPos.x, 10.0f);
    EXPECT_EQ(actor.m_vTarget.x, 10.0f) << "the walk in progress ends where the actor stands";
    EXPECT_EQ(actor.m_vTarget.z, 0.0f);
    // The angle is rounded to 90. Left at 89.6 it would put x at about 0.07, outside the tolerance
    // of 1e-3. The sign of z is left open, so the direction of the turn is not fixed here.
    Sysfunc("ActorMoveAround", {self, Vec(0, 0, 0), I(0), R(89.6), I(0)});
    EXPECT_NEAR(actor.m_vTarget.x, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(actor.m_vTarget.z), 10.0f, 1e-3f);
}

TEST_F(ActorTable, ViewOfAPosedActorAndTheRenderView) {
    CActor& actor = NewActor(2);
    const CPoly self = actor.SelfValue();
    // Both are filled by the call, so their starting zeros are of no account. The eye goes to the
    // first and the point looked at to the second.
    const CPoly from = Vec(0, 0, 0), to = Vec(0, 0, 0);
    EXPECT_EQ(Sysfunc("ActorGetView", {self, from, to}), kTrue);
    CVector eye, look;
    actor.GetView(eye, look);
    EXPECT_EQ(from.VectorData()[1], eye.y);
    const float dx = to.VectorData()[0] - from.VectorData()[0];
    const float dy = to.VectorData()[1] - from.VectorData()[1];
    const float dz = to.VectorData()[2] - from.VectorData()[2];
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 6.0f, 1e-4f) << "6 units ahead";
    // An upright head looks along its heading.
    EXPECT_NEAR(Sysfunc("ActorGetViewXRotate", {self}).RealValue(), 0.0, 1e-3);
    EXPECT_NEAR(Sysfunc("ActorGetViewYRotate", {self}).RealValue(), 0.0, 1e-3);

    // Only the arguments that are VECTORs are written: the scene's view is the owner's eye.
    ASSERT_TRUE(SceneInit());
    SetOwnerActor(&actor);
    // Brings the eye camera up to date from the owner. The comparisons with EyeCamera() below
    // depend on this having run first.
    ActorsPort()->OwnerUpdateEyeCamera(false);
    // Starts at 7 so that a component the call fails to write would show up against the camera's
    // value.
    const CPoly vrp = Vec(7, 7, 7);
    const CPoly up = Vec(7, 7, 7);
    Sysfunc("GetRenderView", {I(1), vrp, kNil});
    EXPECT_EQ(vrp.VectorData()[0], EyeCamera().m_vLook.x);
    EXPECT_EQ(vrp.VectorData()[1], EyeCamera().m_vLook.y);
    EXPECT_EQ(vrp.VectorData()[2], EyeCamera().m_vLook.z);
    // With nothing to write to, the call must simply return. The next one skips two INTs and still
    // fills the third argument.
    Sysfunc("GetRenderView", {kNil, kNil, kNil});
    Sysfunc("GetRenderView", {I(1), I(2), up});
    EXPECT_EQ(up.VectorData()[0], EyeCamera().m_vUp.x);
    // The owner is cleared before the scene is shut down, in the reverse order of setting up.
    SetOwnerActor(nullptr);
    SceneExit();
}

// ---- scripts ----

TEST_F(ActorTable, ScriptsReachActorsThroughTheTable) {
    Load(
        "FUNCTION Place(a)\nActorSetXYZ(a, NIL, 5)\nActorRotateTo(a, NIL, 90)\n"
        "RETURN ActorGetX(a)\n"
        "FUNCTION Who(a)\nRETURN AsString(ActorName(a)) + \"/\" + AsString(ActorTemplateName(a))\n"
        "FUNCTION Bad(a, b)\nRETURN AsString(ActorGetX(a)) + \"|\" + AsString(ActorName(a)) + "
        "\"|\" + AsString(ActorIsOwner(b))\n");
    CActor& actor = NewActor(1);
    actor.m_vPos = {3, 0, 0};
    // Place passes NIL for x, so the 3 set above comes back.
    EXPECT_EQ(Call("Place", {actor.SelfValue()}), R(3.0).AsText());
    EXPECT_EQ(actor.m_vPos.y, 5.0f);
    // Scripts speak in degrees while the actor keeps radians, so 90 is stored as half of pi.
    EXPECT_NEAR(actor.m_fRotY, std::numbers::pi / 2, 1e-6);
    EXPECT_EQ(Call("Who", {actor.SelfValue()}), "Bob/T");
    // A wrong pointer is reported and the script goes on with the neutral values.
    CPRGroup group;
    // A group stands where an actor is expected, so the position reads 0 and the name is symbol 0,
    // printed as '#'. The NIL given to ActorIsOwner yields FALSE. Each of the three calls shows
    // its own box.
    EXPECT_EQ(Call("Bad", {group.ScriptValue(), kNil}), "0|#|FALSE");
    std::string strBoxes;
    for (const std::string& strBox : m_boxes) strBoxes += strBox + "\n";
    EXPECT_EQ(m_boxes.size(), 3u) << strBoxes;
}

// Script threads move, place and turn the actor while the main thread updates it: every move
// counts (placing one coordinate never writes back another that changed meanwhile), and the
// sanitizers see no torn access.
TEST_F(ActorTable, ScriptThreadsMoveWhileTheMainThreadTicks) {
    CActor& actor = NewActor(3);
    actor.m_vPos = {0, 0, 0};
    const CPoly self = actor.SelfValue();
    constexpr int kMoves = 400;
    // Counts the script threads still at work. The main thread keeps ticking until it reaches 0,
    // so the updates overlap with the moves.
    std::atomic<int> nRunning{2};
    auto script = [&](auto&& step) {
        // The step is copied into the thread, because the lambda passed in is a temporary that is
        // gone once this call returns. The rest is captured by reference and lives until the
        // joins.
        return std::thread([&, step] {
            NewRuntimeThread();
            for (int i = 0; i < kMoves; ++i) step(i);
            --nRunning;
        });
    };
    std::thread mover = script([&](int) {
        CPoly result;
        // Adds 1 to x and leaves y and z alone. bUpdate is FALSE, so the moves do not flag the
        // actor for an update.
        const CPoly move[5] = {self, I(1), kNil, kNil, kFalse};
        SimCallSysfunc(*SysfuncLookupName("ActorMoveXYZ"), result, 5, move);
        const CPoly turn[4] = {self, I(0), I(1), kFalse};
        SimCallSysfunc(*SysfuncLookupName("ActorRotate"), result, 4, turn);
    });
    std::thread placer = script([&](int i) {
        CPoly result;
        // Writes y and passes NIL for x. If the sysfunc stored the old x again, it would wipe out
        // moves made in between and the final count would fall short of 400.
        const CPoly place[5] = {self, kNil, I(i), kNil, kFalse};
        SimCallSysfunc(*SysfuncLookupName("ActorSetXYZ"), result, 5, place);
    });
    while (nRunning > 0) {
        m_clock.Advance(10);
        // Tick works from the frame clock, so that is moved along with the manual clock before
        // each update.
        SetFrameClock(uint32_t(platform::TickCount64()));
        actor.Tick();
    }
    mover.join();
    placer.join();
    // Exact comparison is fine here: whole numbers of this size have no rounding error in a float.
    // A single lost move would give 399.
    EXPECT_EQ(actor.m_vPos.x, float(kMoves));
    // 400 turns of one degree make 40 after wrapping. The tolerance is wider than elsewhere
    // because the small errors of 400 additions pile up.
    EXPECT_NEAR(Sysfunc("ActorGetYRotate", {self}).RealValue(), double(kMoves % 360), 1e-2);
}

}  // namespace
