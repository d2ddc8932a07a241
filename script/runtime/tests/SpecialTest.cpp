// Special names, tilde atoms, the furniture rename hook, postures and the sort comparators.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/testing/ActorsPortFake.h"
#include "script/runtime/SimSpecial.h"
#include "script/runtime/tests/SimOpsFixture.h"
#include "testsupport/TempFolder.h"

namespace {

using simopstest::CSimOpsTest;
using simopstest::Elements;
using simopstest::HeapString;
using testasm::CAssembler;

// Calls the runtime's helpers for special names, furniture renaming, actor postures and sorting
// straight from C++ and checks their answers and reports. The fixtures build on the started
// machine: FurnRename can install a script routine whose two native handlers record what arrives
// and supply the answer, and PostureArrays puts a fake actors port in place that serves postures
// held by the fixture. The rename handlers are plain functions without a context, so they share
// the globals g_seen and g_strRenameResult with the tests. A test therefore sets the answer before
// it calls the hook and reads the record afterwards.
TEST(SpecialNames, SuffixRules) {
    struct Case {
        const char* pszName;
        const char* pszSuffix;  // null: none
    };
    // Names with a two-letter code after "__" have fixed positions. For FN the suffix follows the
    // underscore at index 9; for DE, DO and CA it starts at index 5, so "__DExLamp" skips the x.
    // For names with a single leading underscore the rows expect the text after the last
    // underscore: "_Chair" has only the leading one and gives "Chair". The ending RFU counts as no
    // suffix.
    const Case cases[] = {
        {"__FNabcde_Lamp_2", "Lamp_2"},  // "_" at index 9, later ones kept
        {"__FNab_de_Lamp", "Lamp"},      // an "_" before index 9 does not count
        {"__FNabcdeLamp", nullptr},
        {"__FN", nullptr},
        {"__DExLamp", "Lamp"},
        {"__DO_Door", "Door"},  // whatever index 4 holds
        {"__CAzCam", "Cam"},
        {"__DE", nullptr},
        {"_Chair_Red", "Red"},
        {"_Chair_RFU", nullptr},
        {"Chair_Red", nullptr},
        {"_Chair", "Chair"},
        {"_Chair_", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const char* pSuffix = SpecialRoutineSuffix(c.pszName);
        // Null and empty are different answers: "_Chair_" has a suffix of no characters,
        // "_Chair_RFU" has no suffix at all.
        if (!c.pszSuffix) {
            EXPECT_EQ(pSuffix, nullptr);
            continue;
        }
        ASSERT_NE(pSuffix, nullptr);
        EXPECT_STREQ(pSuffix, c.pszSuffix);
    }
}

class SpecialRuntime : public CSimOpsTest {};

// The marked text runs from the first tilde to the next one, or to the end of the name if there is
// no second. The lookup with Find comes after the call and shows that the atom was entered in
// Symbols. Without a tilde, or with nothing between two of them, the answer is 0.
TEST_F(SpecialRuntime, TildeAtomAddsTheMarkedText) {
    uint32_t nLamp = TildeAtom("a~TildeLamp~b");
    EXPECT_NE(nLamp, 0u);
    EXPECT_EQ(nLamp, Symbols.Find("TildeLamp"));
    uint32_t nTail = TildeAtom("x~TildeTail");
    EXPECT_NE(nTail, 0u);
    EXPECT_EQ(nTail, Symbols.Find("TildeTail"));
    EXPECT_EQ(TildeAtom("no tilde"), 0u);
    EXPECT_EQ(TildeAtom("a~~b"), 0u);
}

// What the script's "__FurnRename" saw, and what it gives.
struct CRenameSeen {
    std::string strName;
    std::vector<int32_t> values;
    int nCalls = 0;
} g_seen;
// The name MoveAndName answers with; a test that lets the script run sets it first.
std::string g_strRenameResult;

// Takes the name in pArgs[0] and the four numbers after it. The text is copied by its length, so
// the record does not depend on the script's string after the call. The NIL it returns is popped
// by the routine.
CPoly NoteRenameArgs(RuntimeThread&, CPoly* pArgs, uint32_t) {
    ++g_seen.nCalls;
    g_seen.strName.assign(pArgs[0].Chars(), pArgs[0].Length());
    g_seen.values.clear();
    for (int i = 1; i < 5; ++i) g_seen.values.push_back(pArgs[i].IntValue());
    return {};
}
// Changes the vector in place, with no store instruction in the routine. Adding to x shows that
// the caller's value came in (1 becomes 2), while y and z are simply replaced.
CPoly MoveAndName(RuntimeThread&, CPoly* pArgs, uint32_t) {
    float* pXYZ = pArgs[0].VectorData();
    pXYZ[0] += 1.0f;
    pXYZ[1] = 7.5f;
    pXYZ[2] = -2.0f;
    return HeapString(g_strRenameResult.c_str());
}

class FurnRename : public CSimOpsTest {
protected:
    // The Error log is exchanged for a file in the test's own folder, which Trace reads back. The
    // former log is kept in m_previousLog for TearDown.
    void SetUp() override {
        CSimOpsTest::SetUp();
        FurnRenameForget();
        g_seen = {};
        m_previousLog = SetProgramLog(
            EProgramLog::Error,
            std::make_shared<CLogFile>((m_folder.Path() / "trace.log").string().c_str(),
                                       kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                                       kLogMaxRunning, kLogTrimRunning, false));
    }
    // Puts the former log back while m_folder still exists; the fixture's members are destroyed
    // only after TearDown.
    void TearDown() override {
        SetProgramLog(EProgramLog::Error, m_previousLog);
        FurnRenameForget();
        CSimOpsTest::TearDown();
    }
    // Builds a routine of six parameters: the name, four numbers and the vector. Parameters 1 to 5
    // go to NoteRenameArgs first, so the call is recorded before MoveAndName touches anything.
    void InstallRename() {
        CAssembler a(Atom("__FurnRename"), 6, 0);
        // A primitive instruction's first argument is pushed last.
        a.Op(EOp::OpPushParam5).Op(EOp::OpPushParam4).Op(EOp::OpPushParam3);
        a.Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
        a.Op(EOp::OpCallPrim5).Handler(NoteRenameArgs).Op(EOp::OpPop);
        // The vector is the only argument here, and the string the handler returns stays on top as
        // the routine's result.
        a.Op(EOp::OpPushParam6).Op(EOp::OpCallPrim1).Handler(MoveAndName).Op(EOp::OpRetTop);
        Install(a);
    }
    // Gives the whole log as text; a file that cannot be opened reads as an empty string.
    std::string Trace() const {
        std::ifstream in(m_folder.Path() / "trace.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::CTempFolder m_folder;
    std::shared_ptr<CLogFile> m_previousLog;
};

TEST_F(FurnRename, ScriptNameAndVectorAreCopiedBack) {
    InstallRename();
    g_strRenameResult = "New";
    char buffer[8] = "Old";
    CVector vector{1.0f, 2.0f, 3.0f};
    // The six numbers all differ, so the record {10, 20, 30, 50} shows exactly which two are
    // dropped: 40 and 60.
    EXPECT_EQ(FurnRenameHook("Lamp", 10, 20, 30, 40, 50, 60, buffer, sizeof buffer, vector), 1);
    EXPECT_STREQ(buffer, "New");
    EXPECT_EQ(vector.x, 2.0f);
    EXPECT_EQ(vector.y, 7.5f);
    EXPECT_EQ(vector.z, -2.0f);
    // a and c are not passed.
    EXPECT_EQ(g_seen.strName, "Lamp");
    EXPECT_EQ(g_seen.values, (std::vector<int32_t>{10, 20, 30, 50}));
    EXPECT_EQ(TakeErrors(), "");
}

// The hook answers 0 and changes neither the name nor the vector, whether it never asks the script
// or rejects what the script returned.
TEST_F(FurnRename, RefusedResultsLeaveTheCallerAlone) {
    InstallRename();
    struct Case {
        const char* pszResult;
        int32_t nX;
        int nCalls;
    };
    // "Abcdefgh" has 8 characters and would need 9 bytes with its terminator, one more than the
    // buffer has. nX is the only number that varies, so 0 there makes all six zero.
    const Case cases[] = {
        {"New", 0, 0},        // all zero: the script is never asked
        {"Abcdefgh", 1, 1},   // as long as the buffer
        {"", 1, 1},           // empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszResult);
        // Cleared for each row, so that nCalls counts this row's call alone.
        g_seen = {};
        g_strRenameResult = c.pszResult;
        char buffer[8] = "Old";
        CVector vector{1.0f, 2.0f, 3.0f};
        EXPECT_EQ(FurnRenameHook("Lamp", c.nX, 0, 0, 0, 0, 0, buffer, sizeof buffer, vector), 0);
        EXPECT_STREQ(buffer, "Old");
        // In the last two rows the script has already moved its vector to x = 2 and y = 7.5. The
        // old values here show that the script works on a copy, which is written back only when
        // the name is accepted.
        EXPECT_EQ(vector.x, 1.0f);
        EXPECT_EQ(vector.y, 2.0f);
        EXPECT_EQ(g_seen.nCalls, c.nCalls);
    }
}

// No routine is installed, and the third number is 1 so that the all-zero shortcut does not end
// the call first. The message goes to the Error log and not to the run-time error hook, so
// TakeErrors stays empty.
TEST_F(FurnRename, MissingFunctionIsOnlyTraced) {
    char buffer[8] = "Old";
    CVector vector{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(FurnRenameHook("Lamp", 0, 0, 1, 0, 0, 0, buffer, sizeof buffer, vector), 0);
    EXPECT_STREQ(buffer, "Old");
    EXPECT_NE(Trace().find("'__FurnRename()' invalid\n"), std::string::npos) << Trace();
    EXPECT_EQ(TakeErrors(), "");
}

// A posture cache of the actor model stood in for: one posture of ten joints.
class PostureArrays : public CSimOpsTest {
protected:
    // Each joint gets the numbers i, -i and 100 * i, so from joint 1 on a swapped component shows
    // up in the results.
    void SetUp() override {
        CSimOpsTest::SetUp();
        for (int i = 0; i < 10; ++i) {
            std::string strJoint = "joint" + std::to_string(i);
            m_joints[i] = {Atom(strJoint.c_str()), {i, -i, 100 * i}};
        }
        m_posture = {10, m_joints};
        m_nWave = Atom("wave");
        m_nStill = Atom("still");
        auto pActors = std::make_shared<basetest::CActorsPortFake>();
        // The pointers returned lead into the fixture itself, and the lambda holds this, so the
        // port must not outlive the fixture. An atom other than the two known ones gives null, the
        // unknown posture.
        pActors->m_fnPostureLookup = [this](uint32_t nAtom) -> const CPosture* {
            if (nAtom == m_nWave) return &m_posture;
            if (nAtom == m_nStill) return &m_empty;
            return nullptr;
        };
        m_pActors.emplace(&InstallActorsPort, std::move(pActors));
    }
    void TearDown() override {
        // The port goes first, before the machine is taken down.
        m_pActors.reset();
        CSimOpsTest::TearDown();
    }
    // Calls the handler directly, without a routine around it.
    CPoly Joints(CPoly posture) { return Handler(SimPostureToJointArr, {posture}); }

    CPostureJoint m_joints[10];
    CPosture m_posture, m_empty;
    uint32_t m_nWave = 0, m_nStill = 0;
    std::optional<CScopedPort<IActorsPort>> m_pActors;
};

// A posture may be named by a symbol or by a string, with the same result. Each joint takes four
// elements, its atom and then its three numbers, so ten joints fill 40 and joint 3 occupies
// elements 12 to 15 as joint3, 3, -3, 300.
TEST_F(PostureArrays, JointsInOrder) {
    for (CPoly posture : {CPoly::Symbol(m_nWave), HeapString("wave")}) {
        CPolyRoot array(Joints(posture));
        std::vector<CPoly> elements = Elements(*array);
        ASSERT_EQ(elements.size(), 40u);
        // The array is allocated at its final size, with no spare room.
        EXPECT_EQ(array->Head()->m_nCapacity, 40u);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(elements[4 * i], CPoly::Symbol(m_joints[i].m_nAtom));
            EXPECT_EQ(elements[4 * i + 1], CPoly::Int(i));
            EXPECT_EQ(elements[4 * i + 2], CPoly::Int(-i));
            EXPECT_EQ(elements[4 * i + 3], CPoly::Int(100 * i));
        }
    }
    EXPECT_EQ(TakeErrors(), "");
    // A known posture without joints also gives an empty array, but unlike an unknown one it is
    // not reported.
    EXPECT_TRUE(Elements(Joints(CPoly::Symbol(m_nStill))).empty());
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(PostureArrays, UnknownPostureIsReportedAndGivesAnEmptyArray) {
    CPoly array = Joints(CPoly::Symbol(Atom("jump")));
    ASSERT_EQ(array.m_nTag, kPolyArray);
    EXPECT_TRUE(Elements(array).empty());
    EXPECT_EQ(TakeErrors(), "Posture 'jump' invalid");

    // A text is looked up, never entered as a symbol; the report names it all the same.
    EXPECT_EQ(Symbols.Find("NoSuchPostureName"), 0u);
    // The equal count afterwards shows that the lookup entered no symbol at all, not just none
    // under this name.
    const uint32_t nCount = Symbols.Count();
    EXPECT_TRUE(Elements(Joints(HeapString("NoSuchPostureName"))).empty());
    EXPECT_EQ(Symbols.Find("NoSuchPostureName"), 0u);
    EXPECT_EQ(Symbols.Count(), nCount);
    EXPECT_EQ(TakeErrors(), "Posture 'NoSuchPostureName' invalid");

    // Any other type is an argument error.
    EXPECT_EQ(Joints(CPoly::Int(3)).m_nTag, kPolyArray);
    // Only the number of errors is checked here, not the wording; the result is still an array.
    EXPECT_EQ(TakeErrorList().size(), 1u);
}

// The tests reduce unequal results to their sign, so a comparator may return any magnitude. The
// first pair rules out plain subtraction: -2 - 2147483647 is below the INT range and would wrap to
// a positive number.
TEST_F(SpecialRuntime, ComparatorsOrderTheirOwnTypeByValue) {
    auto Sign = [](int n) { return (n > 0) - (n < 0); };
    EXPECT_EQ(Sign(CompareInts(CPoly::Int(-2), CPoly::Int(2147483647))), -1);
    EXPECT_EQ(Sign(CompareInts(CPoly::Int(2147483647), CPoly::Int(-2))), 1);
    EXPECT_EQ(CompareInts(CPoly::Int(5), CPoly::Int(5)), 0);
    CPolyRoot b(HeapString("b")), B(HeapString("B")), a(HeapString("a")), ab(HeapString("ab"));
    CPolyRoot hi(HeapString("\xC9t\xE9")), lo(HeapString("\xE9T\xC9"));  // 1252 accented
    // By bytes "B" (0x42) comes before "a" (0x61); with case ignored it sorts as b and comes
    // after, as checked further down.
    EXPECT_EQ(Sign(CompareStrings(*B, *a)), -1);
    EXPECT_EQ(Sign(CompareStrings(*a, *ab)), -1);  // a proper prefix first
    EXPECT_EQ(Sign(CompareStrings(*ab, *b)), -1);
    EXPECT_EQ(CompareStringsNoCase(*b, *B), 0);
    EXPECT_EQ(CompareStringsNoCase(*hi, *lo), 0);
    EXPECT_EQ(Sign(CompareStringsNoCase(*B, *a)), 1);
    EXPECT_EQ(CompareSymbolNames(CPoly::Symbol(Atom("Zeta")), CPoly::Symbol(Atom("zETA"))), 0);
    // By bytes "Beta" would come first, so this order shows that symbol names are compared without
    // regard to case.
    EXPECT_EQ(Sign(CompareSymbolNames(CPoly::Symbol(Atom("alpha")), CPoly::Symbol(Atom("Beta")))),
              -1);
    // An invalid atom has the empty name: before every name, without a report.
    EXPECT_EQ(Sign(CompareSymbolNames(CPoly::Symbol(0xFFFFFF), CPoly::Symbol(Atom("a")))), -1);
    EXPECT_EQ(TakeErrors(), "");
}

// Every pair is tried in both orders, so the sign has to flip with the operands. An element
// compared with itself must give 0 even in a comparator meant for another type.
TEST_F(SpecialRuntime, ComparatorsOrderOtherTypesByTagWithoutReadingThem) {
    CPolyRoot s(HeapString("s"));
    // Payloads that would crash if read as a text or taken as an atom.
    const CPoly mixed[] = {CPoly{kPolyNil, 0, 1}, CPoly::Int(3), CPoly::Real(1.5),
                           CPoly::Symbol(0x7FFFFFFF), *s};
    using Compare = int (*)(const CPoly&, const CPoly&);
    for (Compare compare : {Compare(CompareInts), Compare(CompareStrings),
                            Compare(CompareStringsNoCase), Compare(CompareSymbolNames)}) {
        for (size_t i = 0; i < std::size(mixed); ++i) {
            for (size_t j = 0; j < std::size(mixed); ++j) {
                int nOrder = compare(mixed[i], mixed[j]);
                // The tag order: NIL, BOOL, INT, REAL, SYMBOL, STRING, ... (tag value).
                if (i == j) {
                    EXPECT_EQ(nOrder, 0);
                } else if (mixed[i].m_nTag < mixed[j].m_nTag) {
                    EXPECT_LT(nOrder, 0);
                } else {
                    EXPECT_GT(nOrder, 0);
                }
            }
        }
    }
    EXPECT_EQ(TakeErrors(), "");
}

// On a match the comparator returns 0 and overwrites its first argument with NIL, which is why
// that argument has to be a variable. On a difference the argument keeps its value.
TEST_F(SpecialRuntime, UniqueComparatorsMarkTheFirstOfAnEqualPair) {
    CPoly first = CPoly::Int(4);
    EXPECT_EQ(CompareIntsUnique(first, CPoly::Int(4)), 0);
    EXPECT_EQ(first.m_nTag, kPolyNil);
    first = CPoly::Int(4);
    EXPECT_LT(CompareIntsUnique(first, CPoly::Int(5)), 0);
    EXPECT_EQ(first, CPoly::Int(4));
    // Equal elements of another type than the sort's stay.
    CPoly real = CPoly::Real(2.0);
    // 2.0 and 3.0 count as equal here because both have the same tag and the INT comparator does
    // not look at REAL values. No mark is set for such a pair.
    EXPECT_EQ(CompareIntsUnique(real, CPoly::Real(3.0)), 0);
    EXPECT_EQ(real.m_nTag, kPolyReal);

    CPolyRoot ab(HeapString("ab")), AB(HeapString("AB")), ac(HeapString("ac"));
    // A copy takes the mark, so *ab keeps its value and can refill text for the next comparison.
    CPoly text = *ab;
    EXPECT_EQ(CompareStringsNoCaseUnique(text, *AB), 0);
    EXPECT_EQ(text.m_nTag, kPolyNil);
    text = *ab;
    EXPECT_LT(CompareStringsNoCaseUnique(text, *ac), 0);
    EXPECT_EQ(text.m_nTag, kPolyString);
}

}  // namespace
