// The native-call bridges and primitive calls: each form hands the handler its arguments where
// they lie, removes them and pushes the result under the bridge's tag (or nothing); variadic
// counts reach the handler; a collection during the call keeps every value on the stack; an
// exception of the handler lands in the level's TRY.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimError.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::TextOf;
using testasm::CAssembler;

// Lies below the arguments of every call: must be the value right under the result afterwards.
constexpr int32_t kMarker = 1000;
// What the handler of the last call was given.
uint32_t g_nArgsSeen = 0;
std::vector<CPoly> g_argsSeen;

void Note(CPoly* pArgs, uint32_t nArgs) {
    g_nArgsSeen = nArgs;
    g_argsSeen.assign(pArgs, pArgs + nArgs);
}

CPoly Text(RuntimeThread& thread, const char* pszText) {
    int32_t n = int32_t(std::strlen(pszText));
    char* pChars = DynAllocString(thread, n);
    if (n) std::memcpy(pChars, pszText, size_t(n));  // 0 gives the static empty string
    return CPoly::String(pChars, uint32_t(n));
}

// The arguments 1 ... n.
std::vector<CPoly> Numbered(uint32_t n) {
    std::vector<CPoly> args;
    for (uint32_t k = 0; k < n; ++k) args.push_back(CPoly::Int(int32_t(k) + 1));
    return args;
}

CPoly NoteArgs(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Int(int32_t(nArgs));
}

// One handler per result kind. Argument 1 is the top of the stack, so "first - second" shows the
// order.
CPoly ResultNone(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Int(99);  // ignored by the NIL bridges
}
CPoly ResultBool(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Bool(pArgs[0] == pArgs[1] ? 7 : 0);
}
CPoly ResultInt(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Int(pArgs[0].IntValue() - pArgs[1].IntValue());
}
CPoly ResultSym(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Symbol(uint32_t(pArgs[0].IntValue()) + 1);
}
CPoly ResultArray(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    ArrayHead* pHead = DynAllocArray(thread, 2);
    pHead->m_pElements[1] = CPoly::Int(5);
    return CPoly::Array(pHead);
}
CPoly ResultVector(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    float* pXYZ = DynAllocVector(thread);
    pXYZ[2] = 1.5f;
    return CPoly::Vector(pXYZ);
}
CPoly ResultColor(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Color(0xFF804020);
}
CPoly ResultStr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return Text(thread, "made");
}
CPoly ResultInst(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return PlaceholderInstance();
}
CPoly ResultCom(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return PolyDefaultValue(thread, kPolyCom);
}
CPoly ResultPtr(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Pointer(0x12345, 54);
}
CPoly ResultReal(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Real(pArgs[0].IntValue() / 4.0);
}
// The value-returning kinds (by reference and of any type) give back a whole value of any tag.
CPoly ResultFirstArg(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return pArgs[0];
}
// Variadic handlers: the count they were given shows in the result.
CPoly VarBool(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return CPoly::Bool(nArgs);
}
CPoly VarStr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return Text(thread, std::string(nArgs, 'x').c_str());
}
CPoly VarAny(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    return nArgs ? pArgs[nArgs - 1] : CPoly::Symbol(3);
}

class BridgeTest : public simopstest::CSimOpsTest {
protected:
    void SetUp() override {
        CSimOpsTest::SetUp();
        g_nArgsSeen = 12345;
        g_argsSeen.clear();
    }

    // Pushes the marker, then the parameters (the last first, so that parameter 1 is on top),
    // lets emit write the call, keeps its result in GLOBAL 0 when bResult, and returns what is
    // then on top: the marker, when the call left exactly its result in place of the arguments.
    CPoly RunCall(const std::function<void(CAssembler&)>& emit, std::vector<CPoly> args,
                  bool bResult) {
        uint32_t nArgs = uint32_t(args.size());
        return Run(
            [&](CAssembler& a) {
                a.Op(EOp::OpPushInt).Int(kMarker);
                for (uint32_t k = nArgs; k > 0; --k) a.Op(EOp::OpPushParam).Int(ArgOffset(k - 1));
                emit(a);
                if (bResult) a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0));
            },
            std::move(args));
    }
    CPoly& Global0() { return m_pThread->m_pGlobalPage[0]; }
};

TEST_F(BridgeTest, FixedBridgesPushTheirResultInPlaceOfTheArguments) {
    struct Case {
        EOp op;
        SysfuncHandler pHandler;
        CPoly expect;  // compared whole unless its tag is a heap kind made by the handler
    };
    const CPoly a = CPoly::Int(12), b = CPoly::Int(5);
    const Case cases[] = {
        {EOp::OpCallNativeNil, ResultNone, CPoly{}},
        {EOp::OpCallNativeBool, ResultBool, CPoly::Bool(0)},
        {EOp::OpCallNativeInt, ResultInt, CPoly::Int(7)},
        {EOp::OpCallNativeSym, ResultSym, CPoly::Symbol(13)},
        {EOp::OpCallNativeArray, ResultArray, {kPolyArray}},
        {EOp::OpCallNativeVector, ResultVector, {kPolyVector}},
        {EOp::OpCallNativeColor, ResultColor, CPoly::Color(0xFF804020)},
        {EOp::OpCallNativeStr, ResultStr, {kPolyString}},
        {EOp::OpCallNativeInst, ResultInst, PlaceholderInstance()},
        {EOp::OpCallNativeCom, ResultCom, {kPolyCom}},
        {EOp::OpCallNativePtr, ResultPtr, CPoly::Pointer(0x12345, 54)},
        {EOp::OpCallNativeReal, ResultReal, CPoly::Real(3.0)},
        {EOp::OpCallNativeRef, ResultFirstArg, a},
        {EOp::OpCallNativeAny, ResultFirstArg, a},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kOpInfo[uint32_t(c.op)].m_pszName);
        CPoly top = RunCall([&](CAssembler& code) { code.Op(c.op).Handler(c.pHandler).Int(2); },
                            {a, b}, true);
        EXPECT_EQ(top, CPoly::Int(kMarker));
        EXPECT_EQ(g_nArgsSeen, 2u);
        EXPECT_EQ(g_argsSeen, (std::vector<CPoly>{a, b}));
        const CPoly& result = Global0();
        ASSERT_EQ(result.Tag(), c.expect.Tag());
        switch (result.Tag()) {
            case kPolyArray:
                ASSERT_EQ(result.Head()->m_nCount, 2u);
                EXPECT_EQ(result.Head()->m_pElements[1], CPoly::Int(5));
                break;
            case kPolyVector:
                EXPECT_EQ(result.VectorData()[2], 1.5f);
                break;
            case kPolyString:
                EXPECT_EQ(TextOf(result), "made");
                break;
            case kPolyCom:
                EXPECT_EQ(result, PolyDefaultValue(*m_pThread, kPolyCom));
                break;
            default:
                EXPECT_EQ(result, c.expect);
        }
    }
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(BridgeTest, StatementFormsLeaveTheStackAsItWas) {
    struct Case {
        EOp op;
        SysfuncHandler pHandler;
        uint32_t nArgs;
    };
    const Case cases[] = {
        {EOp::OpCallNativeStmt, ResultInt, 2},      {EOp::OpCallNativeStmt, ResultStr, 0},
        {EOp::OpCallNativeStmtReal, ResultReal, 1}, {EOp::OpCallNativeVarStmt, VarAny, 3},
        {EOp::OpCallNativeVarStmt, VarStr, 0},      {EOp::OpCallPrimVoid0, NoteArgs, 0},
        {EOp::OpCallPrimVoid3, NoteArgs, 3},        {EOp::OpCallPrimVoid10, NoteArgs, 10},
        {EOp::OpCallPrimVarVoid, NoteArgs, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kOpInfo[uint32_t(c.op)].m_pszName << " " << c.nArgs);
        std::vector<CPoly> args = Numbered(c.nArgs);
        CPoly top = RunCall(
            [&](CAssembler& a) {
                std::string_view name = kOpInfo[uint32_t(c.op)].m_pszName;
                if (c.op == EOp::OpCallNativeVarStmt)
                    a.Op(c.op).Int(c.nArgs).Handler(c.pHandler).Int(kValueSize * c.nArgs);
                else if (name.starts_with("OpCallPrimVoid"))
                    a.Op(c.op).Handler(c.pHandler);
                else
                    a.Op(c.op).Handler(c.pHandler).Int(c.nArgs);
            },
            args, false);
        EXPECT_EQ(top, CPoly::Int(kMarker));
        EXPECT_EQ(g_nArgsSeen, c.nArgs);
        EXPECT_EQ(g_argsSeen, args);
    }
}

TEST_F(BridgeTest, VariadicBridgesGiveTheCountAndReplaceTheArguments) {
    struct Case {
        EOp op;
        SysfuncHandler pHandler;
        uint32_t nArgs;
        CPoly expect;  // a STRING is compared by its text
        const char* pszText;
    };
    const Case cases[] = {
        {EOp::OpCallNativeVarNil, ResultNone, 3, CPoly{}, nullptr},
        {EOp::OpCallNativeVarNil, ResultNone, 0, CPoly{}, nullptr},
        {EOp::OpCallNativeVarBool, VarBool, 2, CPoly::Bool(2), nullptr},
        {EOp::OpCallNativeVarBool, VarBool, 0, CPoly::Bool(0), nullptr},
        {EOp::OpCallNativeVarStr, VarStr, 4, {kPolyString}, "xxxx"},
        {EOp::OpCallNativeVarStr, VarStr, 0, {kPolyString}, ""},
        {EOp::OpCallNativeVarAny, VarAny, 5, CPoly::Int(5), nullptr},
        {EOp::OpCallNativeVarAny, VarAny, 0, CPoly::Symbol(3), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << kOpInfo[uint32_t(c.op)].m_pszName << " " << c.nArgs);
        std::vector<CPoly> args = Numbered(c.nArgs);
        CPoly top = RunCall(
            [&](CAssembler& a) {
                a.Op(c.op).Int(c.nArgs).Handler(c.pHandler).Int(kValueSize * c.nArgs);
            },
            args, true);
        EXPECT_EQ(top, CPoly::Int(kMarker));
        EXPECT_EQ(g_nArgsSeen, c.nArgs);
        EXPECT_EQ(g_argsSeen, args);
        if (c.pszText)
            EXPECT_EQ(TextOf(Global0()), c.pszText);
        else
            EXPECT_EQ(Global0(), c.expect);
    }
}

// Argument k is worth 1 << k, so the sum shows which arguments were seen, and where.
CPoly WeightedSum(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    int32_t nSum = 0;
    for (uint32_t k = 0; k < nArgs; ++k) nSum += pArgs[k].IntValue() << k;
    return CPoly::Int(nSum);
}

TEST_F(BridgeTest, PrimitiveFormsPassTheirArityAndPushTheResult) {
    for (uint32_t n = 0; n <= 12; ++n) {
        SCOPED_TRACE(n);
        std::vector<CPoly> args;
        int32_t nExpect = 0;
        for (uint32_t k = 0; k < n; ++k) {
            args.push_back(CPoly::Int(int32_t(k % 3) + 1));
            nExpect += (int32_t(k % 3) + 1) << k;
        }
        // Up to 10 the fixed form, and the variadic form for every count.
        for (bool bVar : {false, true}) {
            if (!bVar && n > 10) continue;
            CPoly top = RunCall(
                [&](CAssembler& a) {
                    if (bVar)
                        a.Op(EOp::OpCallPrimVar).Handler(WeightedSum).Int(n);
                    else
                        a.Op(EOp(uint32_t(EOp::OpCallPrim0) + n)).Handler(WeightedSum);
                },
                args, true);
            EXPECT_EQ(top, CPoly::Int(kMarker));
            EXPECT_EQ(g_nArgsSeen, n);
            EXPECT_EQ(Global0(), CPoly::Int(nExpect));
        }
    }
}

// Collects while both arguments and a value below them lie on the stack. Each must have been
// moved in place (the collector leaves the old copies readable, so a missed slot would still
// read right but keep its old address); the result is made after the collection.
CPoly CollectAndJoin(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    Note(pArgs, nArgs);
    const char* aBefore[] = {pArgs[0].Chars(), pArgs[1].Chars(), pArgs[2].Chars()};
    DynCollectNow(thread);
    for (uint32_t k = 0; k < 3; ++k)
        if (pArgs[k].Chars() == aBefore[k]) return Text(thread, "not moved");
    std::string strJoined = TextOf(pArgs[0]) + "+" + TextOf(pArgs[1]) + "+" + TextOf(pArgs[2]);
    return Text(thread, strJoined.c_str());
}
CPoly MakeText(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return Text(thread, pArgs[0].Tag() == kPolyInt ? "local" : "arg");
}

TEST_F(BridgeTest, CollectionInsideTheHandlerKeepsTheStackIntact) {
    struct Case {
        EOp op;
        bool bVariadic;
    };
    for (auto [op, bVariadic] :
         {Case{EOp::OpCallNativeStr, false}, Case{EOp::OpCallNativeVarStr, true},
          Case{EOp::OpCallPrim2, false}}) {
        SCOPED_TRACE(kOpInfo[uint32_t(op)].m_pszName);
        CAssembler a(Atom("collecting"), 0, 1);
        // A heap string in a local; below the call a heap string, then argument 2 made by a
        // primitive and argument 1 pushed from the local, after the primitive's saved state.
        a.Op(EOp::OpPushInt).Int(0).Op(EOp::OpCallPrim1).Handler(MakeText);
        a.Op(EOp::OpPopLoc).Int(LocalOffset(1));
        a.Op(EOp::OpPushNil).Op(EOp::OpCallPrim1).Handler(MakeText);
        a.Op(EOp::OpPushNil).Op(EOp::OpCallPrim1).Handler(MakeText);
        a.Op(EOp::OpPushLoc).Int(LocalOffset(1));
        if (bVariadic)
            a.Op(op).Int(2).Handler(CollectAndJoin).Int(2 * kValueSize);
        else if (op == EOp::OpCallPrim2)
            a.Op(op).Handler(CollectAndJoin);
        else
            a.Op(op).Handler(CollectAndJoin).Int(2);
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0));
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(1));
        a.Op(EOp::OpPushLoc).Int(LocalOffset(1)).Op(EOp::OpRetTop);
        Install(a);
        CPoly result;
        ASSERT_EQ(SimCallFunction(Atom("collecting"), result, 0, nullptr, *m_pThread), 1);
        EXPECT_EQ(TextOf(Global0()), "local+arg+arg");
        EXPECT_EQ(TextOf(m_pThread->m_pGlobalPage[1]), "arg");
        EXPECT_EQ(TextOf(result), "local");
    }
}

CPoly RaiseProgram(RuntimeThread&, CPoly*, uint32_t) { RaiseAppCppException(__FILE__, __LINE__); }

// TRY Lcatch; call; ENDTRY; RETURN NIL; Lcatch: ENDTRY keeping the value; RETURN it.
TEST_F(BridgeTest, HandlerExceptionLandsInTheCatch) {
    struct Case {
        EOp op;
        uint32_t nArgs;
    };
    for (auto [op, nArgs] : {Case{EOp::OpCallNativeInt, 1}, Case{EOp::OpCallNativeStmt, 2},
                             Case{EOp::OpCallNativeVarAny, 3}, Case{EOp::OpCallPrimVar, 1},
                             Case{EOp::OpCallPrimVoid2, 2}}) {
        SCOPED_TRACE(kOpInfo[uint32_t(op)].m_pszName);
        CAssembler a(Atom("raising"), 0, 0);
        int catchCell = a.NewLabel();
        a.Op(EOp::OpPushInt).Int(kMarker);  // below the TRY: must survive
        a.Jump(EOp::OpTry, catchCell);
        for (uint32_t k = 0; k < nArgs; ++k) a.Op(EOp::OpPushInt).Int(k);
        std::string_view name = kOpInfo[uint32_t(op)].m_pszName;
        if (name.starts_with("OpCallNativeVar"))
            a.Op(op).Int(nArgs).Handler(RaiseProgram).Int(kValueSize * nArgs);
        else if (name.starts_with("OpCallPrimVoid"))
            a.Op(op).Handler(RaiseProgram);
        else
            a.Op(op).Handler(RaiseProgram).Int(nArgs);
        a.Op(EOp::OpEndTry).Op(EOp::OpRetNil);
        a.Bind(catchCell).Op(EOp::OpSkip).Int(0);  // the two cells a THROW steps over
        a.Op(EOp::OpEndTryKeep).Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        CPoly result;
        ASSERT_EQ(SimCallFunction(Atom("raising"), result, 0, nullptr, *m_pThread), 1);
        EXPECT_EQ(Global0(), CPoly::Int(100000));
        EXPECT_EQ(result, CPoly::Int(kMarker));
        EXPECT_EQ(m_pThread->m_nEntries, 0u);
    }
}

#ifndef NDEBUG
CPoly NilForInt(RuntimeThread&, CPoly*, uint32_t) { return CPoly{}; }
CPoly UnnormalisedInt(RuntimeThread&, CPoly*, uint32_t) { return {kPolyInt, 0, 0xFFFFFFFFull}; }

// A handler that breaks its record's promise is a fault of the program, found at once.
TEST_F(BridgeTest, DebugBuildsCheckTheHandlersResult) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        EOp op;
        SysfuncHandler pHandler;
        const char* pszExpect;
    };
    for (auto [op, pHandler, pszExpect] :
         {Case{EOp::OpCallNativeInt, NilForInt, "returned \\{0x0, 0x0, 0x0\\} to a bridge of INT"},
          Case{EOp::OpCallNativeAny, UnnormalisedInt, "0xFFFFFFFF\\} to a bridge of any type"}}) {
        SCOPED_TRACE(kOpInfo[uint32_t(op)].m_pszName);
        EXPECT_DEATH(Run([&](CAssembler& a) { a.Op(op).Handler(pHandler).Int(0); }), pszExpect);
    }
}
#endif

}  // namespace
