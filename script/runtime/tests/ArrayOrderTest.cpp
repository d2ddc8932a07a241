// Array sorts, duplicate removal, scanning, shuffling and random choice.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "base/Numeric.h"
#include "platform/Clock.h"
#include "platform/Text1252.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimArrayOrder.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::CSimOpsTest;
using simopstest::Elements;
using simopstest::HeapString;
using simopstest::TextOf;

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

}  // namespace
