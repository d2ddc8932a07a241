// Array sorts, duplicate removal, scanning, shuffling and random choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/math/Numeric.h"
#include "platform/threads/Clock.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimArrayOrder.h"
#include "script/runtime/SimExec.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::CSimOpsTest;
using simopstest::Elements;
using simopstest::HeapString;
using simopstest::TextOf;
using testasm::CAssembler;
using testasm::CTestRoutine;

// An array of the values with spare capacity; the values are roots while it is allocated.
CPoly MakeArray(std::vector<CPoly> values, uint32_t nCapacity = 0) {
    for (CPoly& value : values) DynAddRoot(&value);
    ArrayHead* pHead =
        DynAllocArray(CurrentRuntimeThread(), std::max(nCapacity, uint32_t(values.size())));
    for (size_t i = 0; i < values.size(); ++i) pHead->m_pElements[i] = values[i];
    pHead->m_nCount = uint32_t(values.size());
    for (CPoly& value : values) DynRemoveRoot(&value);
    return CPoly::Array(pHead);
}

std::vector<CPoly> Ints(std::initializer_list<int32_t> values) {
    std::vector<CPoly> out;
    for (int32_t n : values) out.push_back(CPoly::Int(n));
    return out;
}

// Counts the draws of RandomSeed that fn makes: with the clock standing still every step of the
// seed is known, so the seed after fn is found by stepping from the seed before it.
class CDrawCounter {
public:
    CDrawCounter() : m_clock(5000), m_scoped(m_clock), m_previous(TickSource()) {
        SetTickSource(ETickSource::TickCount);
    }
    ~CDrawCounter() { SetTickSource(m_previous); }
    template <class TBody>
    int Draws(TBody body) {
        uint32_t nSeed = NextRandom();
        body();
        uint32_t nAfter = NextRandom();
        for (int n = 0; n < 100000; ++n) {
            nSeed = NextTickRandom(nSeed, TickNow());
            if (nSeed == nAfter) return n;
        }
        return -1;
    }

private:
    platform::CManualClock m_clock;
    platform::CScopedClock m_scoped;
    ETickSource m_previous;
};

class ArrayOrder : public CSimOpsTest {
protected:
    // The array after the handler, which must have answered the array itself.
    std::vector<CPoly> Sorted(SysfuncHandler pHandler, std::vector<CPoly> values) {
        CPolyRoot array(MakeArray(std::move(values)));
        EXPECT_EQ(Handler(pHandler, {*array}), *array);
        return Elements(*array);
    }
};

TEST_F(ArrayOrder, IntegerSortsOrderTheWholeRange) {
    EXPECT_EQ(Sorted(SimASortInt, Ints({3, -1, 2})), Ints({-1, 2, 3}));
    EXPECT_EQ(Sorted(SimASortInt, Ints({2147483647, -2})), Ints({-2, 2147483647}));
    EXPECT_EQ(Sorted(SimASortInt, Ints({-2147483647 - 1, 2147483647, 0})),
              Ints({-2147483647 - 1, 0, 2147483647}));
    EXPECT_EQ(Sorted(SimASortInt, Ints({7})), Ints({7}));
    EXPECT_EQ(Sorted(SimASortInt, {}), std::vector<CPoly>{});
}

TEST_F(ArrayOrder, UniqueSortsLowerTheCountAndKeepTheCapacity) {
    CPolyRoot array(MakeArray(Ints({3, 1, 3, 2, 1}), 40));
    uint32_t nCapacity = array->Head()->m_nCapacity;
    EXPECT_EQ(Handler(SimASortIntUnique, {*array}), *array);
    EXPECT_EQ(Elements(*array), Ints({1, 2, 3}));
    EXPECT_EQ(array->Head()->m_nCapacity, nCapacity);
    // The places given up hold nothing that looks like an element.
    EXPECT_EQ(array->Head()->m_pElements[3], CPoly{});

    // NIL elements go too; survivors keep their own tags.
    std::vector<CPoly> mixed = Sorted(
        SimASortIntUnique,
        {CPoly{}, CPoly::Int(2), CPoly::Real(1.5), CPoly::Int(2), CPoly{}, CPoly::Real(1.5)});
    EXPECT_EQ(mixed, (std::vector<CPoly>{CPoly::Int(2), CPoly::Real(1.5), CPoly::Real(1.5)}));
}

TEST_F(ArrayOrder, StringSortsByBytesOrFoldedCase) {
    auto Texts = [](const std::vector<CPoly>& elements) {
        std::string strAll;
        for (const CPoly& e : elements) strAll += TextOf(e) + ",";
        return strAll;
    };
    auto Strings = [](std::initializer_list<const char*> texts) {
        std::vector<CPoly> out;
        for (const char* psz : texts) out.push_back(HeapString(psz));
        return out;
    };
    EXPECT_EQ(Texts(Sorted(SimASortStr, Strings({"b", "B", "a"}))), "B,a,b,");
    EXPECT_EQ(Texts(Sorted(SimASortStr, Strings({"ab", "a", "\xE9", "z"}))), "a,ab,z,\xE9,");
    std::string strNoCase = Texts(Sorted(SimASortStri, Strings({"b", "B", "a"})));
    EXPECT_TRUE(strNoCase == "a,b,B," || strNoCase == "a,B,b,") << strNoCase;

    CPolyRoot array(MakeArray(Strings({"b", "a", "B", "A", "c"})));
    EXPECT_EQ(Handler(SimASortStriUnique, {*array}), *array);
    std::vector<CPoly> unique = Elements(*array);
    ASSERT_EQ(unique.size(), 3u);
    EXPECT_EQ(platform::AnsiLower(uint8_t(unique[0].Chars()[0])), 'a');
    EXPECT_EQ(platform::AnsiLower(uint8_t(unique[1].Chars()[0])), 'b');
    EXPECT_EQ(TextOf(unique[2]), "c");
    // Symbols by name without case; an atom without a name is the empty name.
    std::vector<CPoly> symbols =
        Sorted(SimASortSymbol, {CPoly::Symbol(Atom("Zulu")), CPoly::Symbol(Atom("alpha")),
                                CPoly::Symbol(0xFFFFFF), CPoly::Symbol(Atom("Bravo"))});
    EXPECT_EQ(symbols,
              (std::vector<CPoly>{CPoly::Symbol(0xFFFFFF), CPoly::Symbol(Atom("alpha")),
                                  CPoly::Symbol(Atom("Bravo")), CPoly::Symbol(Atom("Zulu"))}));
}

// Elements of other types are ordered by tag and never read as the sort's type (a payload
// read as characters or an atom here would crash under the sanitizers).
TEST_F(ArrayOrder, MixedElementsOrderByTagThroughEverySort) {
    struct Case {
        const char* pszName;
        SysfuncHandler pHandler;
        uint32_t nTag;  // the sort's type
    };
    const Case cases[] = {
        {"ASortInt", SimASortInt, kPolyInt},
        {"ASortIntUnique", SimASortIntUnique, kPolyInt},
        {"ASortStr", SimASortStr, kPolyString},
        {"ASortStri", SimASortStri, kPolyString},
        {"ASortStriUnique", SimASortStriUnique, kPolyString},
        {"ASortSymbol", SimASortSymbol, kPolySymbol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CPolyRoot text(HeapString("a"));
        std::vector<CPoly> sorted =
            Sorted(c.pHandler, {CPoly::Int(3), *text, CPoly::Real(1.5), CPoly{kPolyNil, 0, 1},
                                CPoly::Int(2), CPoly::Symbol(Atom("X")), CPoly::Int(-4)});
        bool bUnique = c.pHandler == SimASortIntUnique || c.pHandler == SimASortStriUnique;
        ASSERT_EQ(sorted.size(), bUnique ? 6u : 7u);
        for (size_t i = 1; i < sorted.size(); ++i)
            EXPECT_LE(sorted[i - 1].m_nTag, sorted[i].m_nTag) << i;
        std::vector<CPoly> ints;
        std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(ints),
                     [](const CPoly& e) { return e.m_nTag == kPolyInt; });
        // The INTs are ordered among themselves by the INT sorts only; the others leave their
        // order free, but keep all three.
        ASSERT_EQ(ints.size(), 3u);
        if (c.nTag == kPolyInt) {
            EXPECT_EQ(ints, Ints({-4, 2, 3}));
        }
        EXPECT_EQ(std::count(sorted.begin(), sorted.end(), *text), 1);
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ArrayOrder, SortOfANonArrayIsAnArgumentError) {
    EXPECT_EQ(Handler(SimASortInt, {CPoly::Int(3)}).m_nTag, kPolyArray);
    EXPECT_EQ(TakeErrorList().size(), 1u);
}

TEST_F(ArrayOrder, ScanMatchesByTheTypeOfTheValue) {
    CPolyRoot s(HeapString("s")), ab(HeapString("ab")), Ab(HeapString("Ab")), ab2(HeapString("ab"));
    CPolyRoot inner(MakeArray(Ints({1}))), copy(MakeArray(Ints({1})));
    struct Case {
        const char* pszWhat;
        std::vector<CPoly> elements;
        CPoly x;
        int32_t nIndex;
    };
    // The table is made again for each case from the roots: an allocation may move the values.
    for (size_t k = 0;; ++k) {
        const Case cases[] = {
            {"INT finds a REAL of its value",
             {CPoly::Int(1), CPoly::Real(2.0), *s},
             CPoly::Int(2),
             1},
            {"a fraction finds no INT", Ints({1, 2}), CPoly::Real(2.5), -1},
            {"a whole REAL finds the INT", Ints({1, 2}), CPoly::Real(2.0), 1},
            {"a REAL beyond INT finds no INT", Ints({-2147483647 - 1}), CPoly::Real(-2147483649.0),
             -1},
            {"NIL finds the first NIL", {CPoly::Int(1), CPoly{}, CPoly{}}, CPoly{}, 1},
            {"strings with case", {*ab}, *Ab, -1},
            {"strings by content", {*s, *ab}, *ab2, 1},
            {"a longer string", {*ab}, *s, -1},
            {"the very array", {*copy, *inner}, *inner, 1},
            {"an equal copy is not it", {*copy}, *inner, -1},
            {"BOOL by its word", {CPoly::Bool(7), CPoly::Bool(1)}, CPoly::Bool(1), 1},
            {"SYMBOL", {CPoly::Int(8), CPoly::Symbol(8)}, CPoly::Symbol(8), 1},
            {"an empty array", {}, CPoly::Int(0), -1},
        };
        if (k == std::size(cases)) break;
        const Case& c = cases[k];
        SCOPED_TRACE(c.pszWhat);
        CPolyRoot x(c.x);
        CPolyRoot array(MakeArray(c.elements));
        EXPECT_EQ(Handler(SimAScan, {*array, *x}), CPoly::Int(c.nIndex));
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ArrayOrder, RandomChoicesDrawOnlyWhenThereIsAChoice) {
    CDrawCounter counter;
    CPolyRoot empty(MakeArray({})), one(MakeArray(Ints({9}))), three(MakeArray(Ints({4, 5, 6})));
    CPoly result;
    EXPECT_EQ(counter.Draws([&] { result = Handler(SimARandomIndex, {*empty}); }), 0);
    EXPECT_EQ(result, CPoly::Int(-1));
    EXPECT_EQ(counter.Draws([&] { result = Handler(SimARandom, {*empty}); }), 0);
    EXPECT_EQ(result, CPoly{});
    EXPECT_EQ(counter.Draws([&] { result = Handler(SimPRandom, {}); }), 0);
    EXPECT_EQ(result, CPoly{});
    EXPECT_EQ(counter.Draws([&] { result = Handler(SimPRandom, {CPoly::Int(7)}); }), 0);
    EXPECT_EQ(result, CPoly::Int(7));
    EXPECT_EQ(counter.Draws([&] { result = Handler(SimAShake, {*one}); }), 0);
    EXPECT_EQ(Elements(*one), Ints({9}));

    // One draw, taken modulo the count.
    for (int i = 0; i < 50; ++i) {
        uint32_t nSeed = NextRandom();
        uint32_t nNext = NextTickRandom(nSeed, TickNow());
        EXPECT_EQ(Handler(SimARandomIndex, {*three}), CPoly::Int(int32_t(nNext % 3)));
        nNext = NextTickRandom(nNext, TickNow());
        EXPECT_EQ(Handler(SimARandom, {*three}), CPoly::Int(4 + int32_t(nNext % 3)));
        nNext = NextTickRandom(nNext, TickNow());
        EXPECT_EQ(Handler(SimPRandom, {CPoly::Int(1), CPoly::Int(2), CPoly::Int(3), CPoly::Int(4)}),
                  CPoly::Int(1 + int32_t(nNext % 4)));
    }
}

TEST_F(ArrayOrder, ShakeKeepsTheElementsAndDrawsOncePerElement) {
    CDrawCounter counter;
    std::vector<CPoly> values;
    for (int32_t i = 0; i < 100; ++i) values.push_back(CPoly::Int(i));
    CPolyRoot array(MakeArray(values));
    CPoly result;
    EXPECT_EQ(counter.Draws([&] { result = Handler(SimAShake, {*array}); }), 100);
    EXPECT_EQ(result, *array);
    std::vector<CPoly> shaken = Elements(*array);
    EXPECT_NE(shaken, values);
    std::sort(shaken.begin(), shaken.end(),
              [](const CPoly& a, const CPoly& b) { return a.IntValue() < b.IntValue(); });
    EXPECT_EQ(shaken, values);
}

// What the per-element routine saw and does: each call goes to Visit with the element.
struct CVisits {
    std::vector<CPoly> m_seen;
    std::vector<CPoly*> m_argSlots;
    std::vector<uint32_t> m_entries;
    std::function<CPoly(RuntimeThread&, const CPoly&)> m_fnAct;
};
CVisits* g_pVisits = nullptr;

CPoly Visit(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    g_pVisits->m_seen.push_back(pArgs[0]);
    g_pVisits->m_argSlots.push_back(pArgs);
    g_pVisits->m_entries.push_back(thread.m_nEntries);
    return g_pVisits->m_fnAct ? g_pVisits->m_fnAct(thread, pArgs[0]) : pArgs[0];
}

class ArrayEval : public ArrayOrder {
protected:
    void SetUp() override {
        ArrayOrder::SetUp();
        g_pVisits = &m_visits;
    }
    void TearDown() override {
        for (const CPoly& handle : m_handles) platform::HandleTable().Free(handle.PtrValue());
        g_pVisits = nullptr;
        ArrayOrder::TearDown();
    }
    // A handle of a routine of nParams parameters that answers Visit(param 1).
    CPoly VisitHandle(uint32_t nParams = 1) {
        CAssembler a(Atom("visit"), nParams, 0);
        a.Op(EOp::OpPushParam1).Op(EOp::OpCallNativeAny).Handler(&Visit).Int(1).Op(EOp::OpRetTop);
        std::shared_ptr<CTestRoutine> pOwner = a.Finish();
        m_handles.push_back(NewCodeHandle(pOwner->Code(), pOwner));
        return m_handles.back();
    }
    // AEval or AEvalA as the instruction in script code; the sentinel below shows that the call
    // left exactly its result.
    CPoly RunEval(bool bStore, const CPoly& array, const CPoly& handle) {
        return RunBalanced(
            [bStore](CAssembler& a) {
                a.Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
                a.Op(bStore ? EOp::OpAEvalA : EOp::OpAEval);
            },
            {array, handle});
    }

    CVisits m_visits;
    std::vector<CPoly> m_handles;
};

TEST_F(ArrayEval, AEvalAStoresEachResultAndAEvalDropsThem) {
    m_visits.m_fnAct = [](RuntimeThread&, const CPoly& x) { return CPoly::Int(2 * x.IntValue()); };
    CPoly handle = VisitHandle();
    for (bool bNative : {false, true}) {
        SCOPED_TRACE(bNative ? "handler" : "instruction");
        m_visits.m_seen.clear();
        CPolyRoot array(MakeArray(Ints({1, 2, 3})));
        CPoly result =
            bNative ? Handler(SimAEvalA, {*array, handle}) : RunEval(true, *array, handle);
        EXPECT_EQ(result, *array);
        EXPECT_EQ(Elements(*array), Ints({2, 4, 6}));
        EXPECT_EQ(m_visits.m_seen, Ints({1, 2, 3}));

        m_visits.m_seen.clear();
        result = bNative ? Handler(SimAEval, {*array, handle}) : RunEval(false, *array, handle);
        EXPECT_EQ(result, *array);
        EXPECT_EQ(Elements(*array), Ints({2, 4, 6}));
        EXPECT_EQ(m_visits.m_seen, Ints({2, 4, 6}));
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ArrayEval, ARoutineOfOtherParametersIsReportedUnlessTheArrayIsEmpty) {
    CPoly two = VisitHandle(2);
    CPolyRoot empty(MakeArray({})), one(MakeArray(Ints({5})));
    EXPECT_EQ(RunEval(false, *empty, two), *empty);
    EXPECT_EQ(TakeErrors(), "");
    for (bool bStore : {false, true}) {
        EXPECT_EQ(RunEval(bStore, *one, two), *one);
        EXPECT_EQ(TakeErrors(), bStore ? "Function for AEvalA() must have 1 argument"
                                       : "Function for AEval() must have 1 argument");
        EXPECT_EQ(Handler(bStore ? SimAEvalA : SimAEval, {*one, two}), *one);
        EXPECT_EQ(TakeErrorList().size(), 1u);
    }
    EXPECT_TRUE(m_visits.m_seen.empty());
    EXPECT_EQ(Elements(*one), Ints({5}));

    // The handle of no code calls nothing.
    EXPECT_EQ(RunEval(true, *one, CPoly::Pointer(0, kAtomCodeHandle)), *one);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ArrayEval, WrongArgumentsAreArgumentErrors) {
    CPoly handle = VisitHandle();
    CPolyRoot array(MakeArray(Ints({1})));
    RunEval(false, CPoly::Int(1), handle);
    EXPECT_EQ(TakeErrors().rfind("Arg 1 for sysfunc 'AEval' has type INT instead of ARRAY", 0), 0u);
    RunEval(true, *array, CPoly::Int(1));
    EXPECT_EQ(TakeErrors().rfind("Arg 2 for sysfunc 'AEvalA' has type INT instead of POINTER", 0),
              0u);
    RunEval(true, *array, CPoly::Pointer(5, kAtomThreadHandle));
    EXPECT_EQ(TakeErrors().rfind(
                  "Arg 2 for sysfunc 'AEvalA' has PTR 'THREAD_HANDLE' instead of 'CODE_HANDLE'", 0),
              0u);
    EXPECT_TRUE(m_visits.m_seen.empty());
}

// n is fixed at the start: appended elements are not visited, and elements removed by the
// routine are passed as NIL and never stored, so nothing outside the elements is touched. A
// collection in every call moves the array and its elements under the loop's state.
TEST_F(ArrayEval, TheRoutineMayGrowOrShrinkTheArray) {
    CPoly handle = VisitHandle();
    CPolyRoot array(MakeArray(Ints({1, 2, 3}), 3));
    m_visits.m_fnAct = [&array](RuntimeThread& thread, const CPoly& x) {
        CPoly args[2] = {*array, CPoly::Int(x.IntValue() + 10)};
        SimCallHandler(thread, SimAAdd, 2, args);
        DynCollectNow(thread);
        return CPoly::Int(-x.IntValue());
    };
    EXPECT_EQ(RunEval(true, *array, handle), *array);
    EXPECT_EQ(m_visits.m_seen, Ints({1, 2, 3}));
    EXPECT_EQ(Elements(*array), Ints({-1, -2, -3, 11, 12, 13}));

    m_visits.m_seen.clear();
    m_visits.m_fnAct = [&array](RuntimeThread& thread, const CPoly& x) {
        array->Head()->m_nCount = 1;  // what ADel of all but the first leaves
        DynCollectNow(thread);
        return CPoly::Int(100 + (x.m_nTag == kPolyInt ? x.IntValue() : 0));
    };
    EXPECT_EQ(RunEval(true, *array, handle), *array);
    EXPECT_EQ(m_visits.m_seen,
              (std::vector<CPoly>{CPoly::Int(-1), CPoly{}, CPoly{}, CPoly{}, CPoly{}, CPoly{}}));
    EXPECT_EQ(Elements(*array), Ints({99}));
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ArrayEval, AFaultInACallEndsTheScriptCallWithEarlierResultsKept) {
    CPoly handle = VisitHandle();
    CPolyRoot array(MakeArray(Ints({1, 2, 3, 4})));
    m_visits.m_fnAct = [](RuntimeThread&, const CPoly& x) {
        if (x.IntValue() == 3) RaiseAppCppException(__FILE__, __LINE__);
        return CPoly::Int(x.IntValue() * 10);
    };
    CAssembler a(Atom("faulting"), 2, 0);
    a.Op(EOp::OpPushParam2).Op(EOp::OpPushParam1).Op(EOp::OpAEvalA).Op(EOp::OpRetTop);
    Install(a);
    Call("faulting", {*array, handle}, 0);
    TakeErrors();
    EXPECT_EQ(Elements(*array), Ints({10, 20, 3, 4}));
    EXPECT_EQ(m_visits.m_seen, Ints({1, 2, 3}));
}

// Every element is a script call: no native entry, and each call's argument lies at the same
// depth of the value stack. The run has a thread of its own, so that the large array does not
// grow the heap of the thread the other tests share.
TEST_F(ArrayEval, ManyElementsCostNoNativeEntryAndNoDepth) {
    CPoly handle = VisitHandle();
    CAssembler direct(Atom("visit_direct"), 1, 0);
    direct.Op(EOp::OpPushParam1).Op(EOp::OpCallNativeAny).Handler(&Visit).Int(1);
    direct.Op(EOp::OpRetTop);
    Install(direct);
    CAssembler each(Atom("visit_each"), 2, 0);
    each.Op(EOp::OpPushParam2).Op(EOp::OpPushParam1).Op(EOp::OpAEvalA).Op(EOp::OpRetTop);
    Install(each);
    constexpr uint32_t kElements = 100000;
    uint32_t nDirectEntries = 0;
    std::vector<CPoly> elements;
    simopstest::ScriptThread([&](RuntimeThread& thread) {
        Call(thread, "visit_direct", {CPoly::Int(0)});
        if (m_visits.m_entries.size() != 1) return;
        nDirectEntries = m_visits.m_entries[0];
        m_visits = {};
        CPoly array = NewArray(thread, kElements);
        for (uint32_t i = 0; i < kElements; ++i) array.Head()->m_pElements[i] = CPoly::Int(1);
        array.Head()->m_nCount = kElements;
        CPoly result = Call(thread, "visit_each", {array, handle});
        if (result.m_nTag == kPolyArray) elements = Elements(result);
    }).join();
    ASSERT_EQ(m_visits.m_seen.size(), kElements);
    EXPECT_EQ(
        std::count(m_visits.m_argSlots.begin(), m_visits.m_argSlots.end(), m_visits.m_argSlots[0]),
        kElements);
    EXPECT_EQ(std::count(m_visits.m_entries.begin(), m_visits.m_entries.end(), nDirectEntries),
              kElements);
    EXPECT_EQ(elements, std::vector<CPoly>(kElements, CPoly::Int(1)));
}

// A saved handle of a removed routine: its stub sees no call site behind the loop's return cell
// and runs the old body, for every element.
TEST_F(ArrayEval, RemovedCodeRunsItsOldBodyForEachElement) {
    CAssembler a(Atom("removed_visit"), 1, 0);
    a.Op(EOp::OpStubFunction).Op(EOp::OpPushParam1);
    a.Op(EOp::OpCallNativeAny).Handler(&Visit).Int(1).Op(EOp::OpRetTop);
    std::shared_ptr<CTestRoutine> pOwner = a.Finish();
    m_handles.push_back(NewCodeHandle(pOwner->Code(), pOwner));
    CPolyRoot array(MakeArray(Ints({4, 5})));
    EXPECT_EQ(RunEval(false, *array, m_handles.back()), *array);
    EXPECT_EQ(m_visits.m_seen, Ints({4, 5}));
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
