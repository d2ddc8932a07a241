// Arrays: literals, sizes and growth, element access with one to four indices and its errors.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::CSimOpsTest;
using simopstest::Elements;
using simopstest::HeapString;
using simopstest::TextOf;
using testasm::CAssembler;

// Plain INT values in a host vector, used both as index lists for calls and as the element lists
// expected from them.
std::vector<CPoly> ArrayInts(std::initializer_list<int32_t> values) {
    std::vector<CPoly> out;
    for (int32_t n : values) out.push_back(CPoly::Int(n));
    return out;
}

// Reads the array's head directly, so the value must already be an ARRAY; nothing here checks the
// tag.
uint32_t Capacity(const CPoly& array) { return array.Head()->m_nCapacity; }

// An array of the values; they are kept as roots while the array is allocated.
CPoly MakeArray(std::initializer_list<CPoly> values) {
    // The roots are addresses of the vector's own elements, so held must not grow or shrink
    // between adding and removing them: a reallocation would leave the runtime with dangling
    // addresses.
    std::vector<CPoly> held(values);
    for (CPoly& value : held) DynAddRoot(&value);
    ArrayHead* pHead = DynAllocArray(CurrentRuntimeThread(), uint32_t(held.size()));
    // Copied from held only now, because the allocation above can collect. The initializer list is
    // not registered as a root, so its copies are not used after that point.
    for (size_t i = 0; i < held.size(); ++i) pHead->m_pElements[i] = held[i];
    // Each root has to go before held is destroyed at the return. From here on nothing is
    // allocated, so the bare head pointer stays good until it is wrapped.
    for (CPoly& value : held) DynRemoveRoot(&value);
    return CPoly::Array(pHead);
}

// Uses up the committed heap, so that the next allocation collects.
void FillHeap(RuntimeThread& thread) {
    // A small allocation first; the room left is measured after it, so whatever this call does to
    // the heap top or the committed end is already counted.
    DynAllocString(thread, 1);
    size_t nLeft = size_t(thread.m_heap.m_pCommit - thread.m_pHeapTop);
    // The string asked for is 16 smaller than the room, so that the allocation as a whole ends
    // exactly at the committed end: with 48 left it asks for 32. With less than 16 left no string
    // is made, and the assertion below holds only if nothing was left.
    if (nLeft >= 16) DynAllocString(thread, int32_t(nLeft - 16));
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on after
    // the failure is recorded.
    ASSERT_EQ(thread.m_heap.m_pCommit, thread.m_pHeapTop);
}

// Adds to the common fixture one pointer, through which a table of lambdas can reach a root that
// is created later than the table.
class ArrayTest : public CSimOpsTest {
protected:
    // Points at a local root inside the loop of ACollectionDuringGrowthKeepsTheElements, so it is
    // valid only during one pass and is set again in the next.
    CPolyRoot* m_pAdded = nullptr;
};

TEST_F(ArrayTest, LiteralsHoldTheirValuesInOrder) {
    // {} has room for 128; {x1, ..., xn} has n elements, x1 pushed last (on top).
    CPoly empty = RunBalanced([](CAssembler& a) { a.Op(EOp::OpArrayBuild0); }, {});
    EXPECT_TRUE(Elements(empty).empty());
    EXPECT_EQ(Capacity(empty), 128u);

    // The parameter "s" is pushed first and the 1 last, so reading from the top of the stack down
    // gives {1, 2.5, "s"}.
    CPoly three = RunBalanced(
        [](CAssembler& a) {
            a.Op(EOp::OpPushParam1).Op(EOp::OpPushReal).Real(2.5).Op(EOp::OpPushInt).Int(1);
            a.Op(EOp::OpArrayBuild).Int(3);
        },
        {HeapString("s")});
    std::vector<CPoly> elements = Elements(three);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], CPoly::Int(1));
    EXPECT_EQ(elements[1], CPoly::Real(2.5));
    EXPECT_EQ(TextOf(elements[2]), "s");
    EXPECT_EQ(Capacity(three), 3u) << "a built array is full";

    // Unlike {}, this instruction reserves no room at all: both arrays have no elements, but the
    // capacities are 0 and 128.
    CPoly none = RunBalanced([](CAssembler& a) { a.Op(EOp::OpNewEmptyArray); }, {});
    EXPECT_TRUE(Elements(none).empty());
    EXPECT_EQ(Capacity(none), 0u);

    // Called directly, the handler takes its arguments in element order, and with none it gives
    // the same 128 as the {} instruction.
    EXPECT_EQ(Capacity(Handler(SimArrayBuild, {})), 128u);
    EXPECT_EQ(Elements(Handler(SimArrayBuild, {CPoly::Int(4), CPoly::Int(5)})),
              (std::vector<CPoly>{CPoly::Int(4), CPoly::Int(5)}));
}

TEST_F(ArrayTest, ArrayCreateSizes) {
    struct Case {
        CPoly size;
        uint32_t nCount, nCapacity;
    };
    // A valid count is rounded up to a multiple of 16 for the capacity: 3 gives 16 and 33 gives
    // 48. A REAL is rounded first, so 2.6 counts as 3. Both -1 and 16777215 give an empty array
    // with no error, which the check after the loop confirms.
    const Case cases[] = {
        {CPoly::Int(3), 3, 16},    {CPoly::Int(0), 0, 0},        {CPoly::Int(-1), 0, 0},
        {CPoly::Real(2.6), 3, 16}, {CPoly::Int(16777215), 0, 0}, {CPoly::Int(33), 33, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size.AsText());
        CPoly array = Handler(SimArrayCreate, {c.size});
        // A vector of default CPoly values is a list of NILs, so this checks the length and that
        // each new element is NIL.
        EXPECT_EQ(Elements(array), std::vector<CPoly>(c.nCount));
        EXPECT_EQ(Capacity(array), c.nCapacity);
    }
    EXPECT_EQ(TakeErrors(), "");
    // A STRING is not converted to a number: the call reports an argument error and still answers
    // an empty array. Looking for the text with rfind at position 0 tests a prefix only, so the
    // rest of the message is left open.
    CPoly refused = Handler(SimArrayCreate, {HeapString("3")});
    EXPECT_TRUE(Elements(refused).empty());
    EXPECT_EQ(TakeErrors().rfind("Arg 1 for sysfunc 'ArrayCreate' has type STRING instead of", 0),
              0u);
}

TEST_F(ArrayTest, LengthAndLastIndex) {
    struct Case {
        CPoly array;
        int32_t nLen, nMax;
    };
    // NIL is accepted here like an empty array: length 0, last index -1, and no error.
    const Case cases[] = {
        {CPoly{}, 0, -1},
        {MakeArray({}), 0, -1},
        {MakeArray({CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)}), 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Handler(SimALen, {c.array}), CPoly::Int(c.nLen));
        EXPECT_EQ(Handler(SimAMax, {c.array}), CPoly::Int(c.nMax));
    }
    EXPECT_EQ(TakeErrors(), "");
    // An INT, in contrast to NIL, is reported, though the answer is still 0.
    EXPECT_EQ(Handler(SimALen, {CPoly::Int(1)}), CPoly::Int(0));
    EXPECT_EQ(TakeErrors().rfind("Arg 1 for sysfunc 'ALen' has type INT instead of", 0), 0u);
}

TEST_F(ArrayTest, AppendGrowsInSteps) {
    // 2 * count + 128 up to 65536 elements, count + 65536 beyond; rounded down to 128.
    EXPECT_EQ(ArrayAppendCapacity(0), 128u);
    // 2 * 128 + 128 is 384, already a multiple of 128.
    EXPECT_EQ(ArrayAppendCapacity(128), 384u);
    EXPECT_EQ(ArrayAppendCapacity(384), 896u);
    EXPECT_EQ(ArrayAppendCapacity(896), 1920u);
    // The rounding down shows here: 2 * 16 + 128 is 160, which becomes 128.
    EXPECT_EQ(ArrayAppendCapacity(16), 128u);
    EXPECT_EQ(ArrayAppendCapacity(65536), 131200u);
    // Just past the switch the step is smaller than at it: 65537 + 65536 is 131073, rounded down
    // to 131072, while 65536 elements gave 131200.
    EXPECT_EQ(ArrayAppendCapacity(65537), 131072u);

    // Held as a root because the handler calls below can allocate; each call takes the current
    // value through *array.
    CPolyRoot array(*m_pThread, Handler(SimArrayBuild, {}));
    const CPoly* pFirstStore = array->Head()->m_pElements;
    // AAdd answers the value it appended. These 128 calls fill the initial capacity exactly, so
    // the element store must stay where it is.
    for (int32_t i = 0; i < 128; ++i)
        EXPECT_EQ(Handler(SimAAdd, {*array, CPoly::Int(i)}), CPoly::Int(i));
    EXPECT_EQ(array->Head()->m_pElements, pFirstStore);  // no growth yet
    EXPECT_EQ(Capacity(*array), 128u);
    // Element 129 finds the array full, and the new capacity is computed from the 128 elements
    // present, hence 384.
    Handler(SimAAdd, {*array, CPoly::Int(128)});
    EXPECT_EQ(Capacity(*array), 384u);
    std::vector<CPoly> elements = Elements(*array);
    ASSERT_EQ(elements.size(), 129u);
    for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(elements[size_t(i)], CPoly::Int(i));
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ArrayTest, ResizeGrowsToStepsAndClearsNewElements) {
    CPolyRoot array(*m_pThread, MakeArray({CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)}));
    // ASize changes the array in place and answers that same array.
    EXPECT_EQ(Handler(SimASize, {*array, CPoly::Int(10)}), *array);
    // Default values are NIL, so positions 3 to 9 of the expected list are the cleared new
    // elements.
    std::vector<CPoly> expect(10);
    expect[0] = CPoly::Int(1), expect[1] = CPoly::Int(2), expect[2] = CPoly::Int(3);
    EXPECT_EQ(Elements(*array), expect);
    EXPECT_EQ(Capacity(*array), 16u);  // a new array has its count rounded up to 16
    // 20 exceeds the 16 available. Growing an existing array rounds up to a multiple of 128, not
    // of 16, so the capacity becomes 128, and 129 below gives 256.
    Handler(SimASize, {*array, CPoly::Int(20)});
    EXPECT_EQ(Capacity(*array), 128u);
    EXPECT_EQ(Elements(*array).size(), 20u);
    // Shrinking lowers the count only; the capacity stays at 128.
    Handler(SimASize, {*array, CPoly::Int(1)});
    EXPECT_EQ(Capacity(*array), 128u);
    // Elements cut off do not come back.
    Handler(SimASize, {*array, CPoly::Real(3.4)});
    // 3.4 rounds to 3. The store was never replaced by a smaller one, yet positions 1 and 2 read
    // NIL and not the old 2 and 3, so growing within the capacity must clear what it exposes.
    EXPECT_EQ(Elements(*array), (std::vector<CPoly>{CPoly::Int(1), CPoly{}, CPoly{}}));
    Handler(SimASize, {*array, CPoly::Int(129)});
    EXPECT_EQ(Capacity(*array), 256u);
    EXPECT_EQ(TakeErrors(), "");

    // Sizes the machine cannot hold end the script call.
    EXPECT_THROW(Handler(SimASize, {*array, CPoly::Int(-1)}), CAppException);
    // ArrayCreate answers an empty array for these two sizes, but ASize throws, and the array
    // keeps its 129 elements.
    EXPECT_THROW(Handler(SimASize, {*array, CPoly::Int(16777215)}), CAppException);
    EXPECT_EQ(Elements(*array).size(), 129u);
}

TEST_F(ArrayTest, ACollectionDuringGrowthKeepsTheElements) {
    struct Case {
        const char* pszName;
        // Takes the root and not a value, so that the array is read at the moment of the call,
        // after the heap has been filled.
        std::function<void(CPolyRoot&)> grow;
        uint32_t nCount;
    };
    const Case cases[] = {
        {"AAdd",
         [&](CPolyRoot& a) {
             Handler(SimAAdd, {*a, m_pAdded->Value()});
         },
         4},
        {"ASize",
         [&](CPolyRoot& a) {
             Handler(SimASize, {*a, CPoly::Int(200)});
         },
         200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Made before the heap is filled: the growth is what collects.
        CPolyRoot added(*m_pThread, HeapString("new"));
        // The table was built before this root existed, so its AAdd lambda finds the value through
        // the member.
        m_pAdded = &added;
        CPolyRoot array(*m_pThread,
                        MakeArray({HeapString("one"), HeapString("two"), HeapString("three")}));
        // MakeArray gives three elements a capacity of 16, with which a fourth would fit without
        // growing. Lowering it to the count forces AAdd to allocate.
        array->Head()->m_nCapacity = 3;  // full, as after a collection
        // Read after the setup allocations, so that collections they may cause are not counted.
        uint32_t nBefore = m_pThread->m_nCollections;
        FillHeap(*m_pThread);
        c.grow(array);
        // Exactly one collection between the counter being read and here: none would mean that the
        // case tested nothing.
        EXPECT_EQ(m_pThread->m_nCollections, nBefore + 1);
        // Read through the root, which is still good after a collection; a head pointer saved
        // before the growth might not be.
        std::vector<CPoly> elements = Elements(*array);
        ASSERT_EQ(elements.size(), c.nCount);
        EXPECT_EQ(TextOf(elements[0]), "one");
        EXPECT_EQ(TextOf(elements[1]), "two");
        EXPECT_EQ(TextOf(elements[2]), "three");
        // Only AAdd has a fourth value to compare; ASize adds 197 empty places.
        if (c.nCount == 4) {
            EXPECT_EQ(TextOf(elements[3]), "new");
        }
    }

    // The literal reads its values from the stack after allocating.
    CAssembler a(Atom("literal"), 2, 0);
    // Parameter 2 is pushed first and parameter 1 ends on top, so the literal is {parameter 1,
    // parameter 2}, here {"first", "second"}.
    a.Op(EOp::OpPushParam2).Op(EOp::OpPushParam1).Op(EOp::OpArrayBuild).Int(2).Op(EOp::OpRetTop);
    Install(a);
    uint32_t nBefore = m_pThread->m_nCollections;
    CPoly args[] = {HeapString("first"), HeapString("second")};
    // Filled last, after the function is installed and both strings exist, so that the array
    // literal is the allocation that finds no room.
    FillHeap(*m_pThread);
    CPoly result;
    ASSERT_EQ(SimCallFunction(Atom("literal"), result, 2, args, *m_pThread), 1);
    EXPECT_EQ(m_pThread->m_nCollections, nBefore + 1);
    std::vector<CPoly> elements = Elements(result);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(TextOf(elements[0]), "first");
    EXPECT_EQ(TextOf(elements[1]), "second");
}

TEST_F(ArrayTest, GrowthBeyondTheLimitIsRefused) {
    CPolyRoot array(*m_pThread, MakeArray({CPoly::Int(1)}));
    // A request for exactly the limit is already refused. The exception must come before the array
    // is touched: the capacity is still the 16 that MakeArray gave and the element is intact.
    EXPECT_THROW(ArrayGrow(*m_pThread, &array.Value(), kArrayCapacityLimit), CAppException);
    EXPECT_EQ(Capacity(*array), 16u);
    EXPECT_EQ(Elements(*array), std::vector<CPoly>{CPoly::Int(1)});
}

TEST_F(ArrayTest, DeleteInsertAndFillMoveElementsInside) {
    const CPoly nil;
    const CPoly z = CPoly::Int(0);
    struct Case {
        const char* pszName;
        SysfuncHandler pHandler;
        std::vector<CPoly> args;  // after the array {1, 2, 3}
        std::vector<CPoly> expect;
    };
    // The result expected when an index, start or count selects nothing; such calls change nothing
    // and report no error.
    const std::vector<CPoly> same = ArrayInts({1, 2, 3});
    // ADel moves later elements down and keeps the count, with NIL at the end, while ADelete
    // shortens the array. AIns moves elements up and drops the last one. A negative AFill start
    // counts from the end: -1 is index 2, -3 is index 0, and -4 lies before the array, so nothing
    // is filled. An AFill count of -1 runs to the end, and a count of 0 fills nothing.
    const Case cases[] = {
        {"ADel 0", SimADel, ArrayInts({0}), {CPoly::Int(2), CPoly::Int(3), nil}},
        {"ADel 2", SimADel, ArrayInts({2}), {CPoly::Int(1), CPoly::Int(2), nil}},
        {"ADel 5", SimADel, ArrayInts({5}), same},
        {"ADel -1", SimADel, ArrayInts({-1}), same},
        {"ADelete 0", SimADelete, ArrayInts({0}), ArrayInts({2, 3})},
        {"ADelete 1.6", SimADelete, {CPoly::Real(1.6)}, ArrayInts({1, 2})},
        {"ADelete 3", SimADelete, ArrayInts({3}), same},
        {"AIns 1", SimAIns, ArrayInts({1}), {CPoly::Int(1), nil, CPoly::Int(2)}},
        {"AIns 2", SimAIns, ArrayInts({2}), {CPoly::Int(1), CPoly::Int(2), nil}},
        {"AIns -1", SimAIns, ArrayInts({-1}), same},
        {"AFill", SimAFill, {z}, ArrayInts({0, 0, 0})},
        {"AFill -1", SimAFill, {z, CPoly::Int(-1)}, ArrayInts({1, 2, 0})},
        {"AFill -3", SimAFill, {z, CPoly::Int(-3)}, ArrayInts({0, 0, 0})},
        {"AFill -4", SimAFill, {z, CPoly::Int(-4)}, same},
        {"AFill 1 1", SimAFill, {z, CPoly::Int(1), CPoly::Int(1)}, ArrayInts({1, 0, 3})},
        {"AFill 1 0", SimAFill, {z, CPoly::Int(1), CPoly::Int(0)}, same},
        {"AFill 1 -1", SimAFill, {z, CPoly::Int(1), CPoly::Int(-1)}, ArrayInts({1, 0, 0})},
        {"AFill 5", SimAFill, {z, CPoly::Int(5)}, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A fresh array for each case, since the handlers change it in place.
        CPolyRoot array(*m_pThread, MakeArray({CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)}));
        std::vector<CPoly> args = {*array};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // All four handlers answer the array they were given, so a script can chain the calls.
        EXPECT_EQ(Handler(c.pHandler, args), *array);
        EXPECT_EQ(Elements(*array), c.expect);
    }
    EXPECT_EQ(TakeErrors(), "");
    Handler(SimADel, {CPoly{}, CPoly::Int(0)});
    EXPECT_EQ(TakeErrors().rfind("Arg 1 for sysfunc 'ADel' has type NIL instead of", 0), 0u);
}

TEST_F(ArrayTest, FillSharesAVectorAndCloneSharesElements) {
    CPolyRoot array(*m_pThread, MakeArray({CPoly{}, CPoly{}}));
    CPolyRoot vector(*m_pThread, CPoly::Vector(DynAllocVector(*m_pThread)));
    // The filled value is not duplicated: both elements refer to one vector, so the write through
    // element 0 below is seen through element 1.
    Handler(SimAFill, {*array, *vector});
    std::vector<CPoly> elements = Elements(*array);
    ASSERT_EQ(elements.size(), 2u);
    elements[0].VectorData()[1] = 5.0f;
    EXPECT_EQ(elements[1].VectorData()[1], 5.0f);

    // The clone has its own head but the same element values; removing an element from it leaves
    // the original at two.
    CPoly clone = Handler(SimACloneShallow, {*array});
    EXPECT_NE(clone.Head(), array->Head());
    EXPECT_EQ(Elements(clone), Elements(*array));
    Handler(SimADelete, {clone, CPoly::Int(0)});
    EXPECT_EQ(Elements(*array).size(), 2u);

    // ATail answers the last element, and NIL when there is none.
    EXPECT_EQ(Handler(SimATail, {*array}), *vector);
    EXPECT_EQ(Handler(SimATail, {MakeArray({})}), CPoly{});
}

TEST_F(ArrayTest, JoinPutsTheSeparatorBetweenTheStrings) {
    struct Case {
        CPoly separator;
        const char* pszExpect;
    };
    CPolyRoot letters(*m_pThread, MakeArray({HeapString("a"), HeapString("b"), HeapString("c")}));
    // A STRING is used as the separator even when its length is 0. Both NIL and the INT 7 fall
    // back to a comma, with no error.
    for (auto [separator, pszExpect] :
         {Case{CPoly{}, "a,b,c"}, Case{HeapString("--"), "a--b--c"},
          Case{CPoly::String(EmptyString(), 0), "abc"}, Case{CPoly::Int(7), "a,b,c"}}) {
        SCOPED_TRACE(pszExpect);
        EXPECT_EQ(TextOf(Handler(SimJoin, {*letters, separator})), pszExpect);
    }
    EXPECT_EQ(Handler(SimJoin, {MakeArray({}), CPoly{}}), CPoly::String(EmptyString(), 0));
    CPolyRoot one(*m_pThread, MakeArray({HeapString("only")}));
    // With one string there is no place for a separator, so the answer equals the element itself.
    EXPECT_EQ(Handler(SimJoin, {*one, HeapString("--")}), one->Head()->m_pElements[0]);
    EXPECT_EQ(TakeErrors(), "");

    // The strings are read after the allocation, which collects here.
    uint32_t nBefore = m_pThread->m_nCollections;
    // Both the separator and the letters are rooted, because Join allocates its result on a full
    // heap and reads them afterwards.
    CPolyRoot separator(*m_pThread, HeapString("+"));
    FillHeap(*m_pThread);
    EXPECT_EQ(TextOf(Handler(SimJoin, {*letters, *separator})), "a+b+c");
    EXPECT_EQ(m_pThread->m_nCollections, nBefore + 1);

    // Element 0 stands for the strings; a later element of another type is an error too.
    EXPECT_EQ(Handler(SimJoin, {MakeArray({CPoly::Int(1)}), CPoly{}}),
              CPoly::String(EmptyString(), 0));
    EXPECT_EQ(TakeErrors().rfind("Arg 1 for sysfunc 'Join' has type INT instead of STRING", 0), 0u);
    // The two errors differ in form: a wrong element 0 is reported as a wrong argument 1, a wrong
    // later one with its zero-based position. The answer is a string of length 0 in both cases.
    EXPECT_EQ(Handler(SimJoin, {MakeArray({HeapString("a"), CPoly::Int(2)}), CPoly{}}),
              CPoly::String(EmptyString(), 0));
    EXPECT_EQ(TakeErrors(), "Sysfunc 'Join':\nINT instead of STRING at [1]");
}

// A = {B, 5}, B = {C, "s"}, C = {D}, D = {1, 2, 3}: A[0][0][0][2] is 3.
class ElementTest : public ArrayTest {
protected:
    // Builds from the innermost array outwards. Each local root protects its array while the next
    // one is allocated; once A is rooted, the others are reachable through it and the local roots
    // can go.
    void SetUp() override {
        ArrayTest::SetUp();
        CPolyRoot d(*m_pThread, MakeArray({CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)}));
        CPolyRoot c(*m_pThread, MakeArray({*d}));
        CPolyRoot b(*m_pThread, MakeArray({*c, HeapString("s")}));
        m_pA = std::make_unique<CPolyRoot>(*m_pThread, MakeArray({*b, CPoly::Int(5)}));
    }
    // The root must be released before the base fixture is torn down; left to the destructor, it
    // would go only after that.
    void TearDown() override {
        m_pA.reset();
        ArrayTest::TearDown();
    }
    // Pushes the indices (the last first) and the array, then the instruction.
    static void EmitAccess(CAssembler& a, EOp op, const std::vector<CPoly>& indices) {
        // The index counts down in the condition because it is unsigned and could not go below 0.
        // For {0, 1} this pushes 1, then 0, then the array, so the first index lies just below the
        // array.
        for (size_t i = indices.size(); i-- > 0;) {
            // Only REAL and INT keep their values; any other type is pushed as NIL, which the
            // argument error tests use.
            if (indices[i].m_nTag == kPolyReal)
                a.Op(EOp::OpPushReal).Real(indices[i].RealValue());
            else if (indices[i].m_nTag == kPolyInt)
                a.Op(EOp::OpPushInt).Int(indices[i].IntValue());
            else
                a.Op(EOp::OpPushNil);
        }
        // The array is the script's first parameter, so the caller of RunBalanced has to pass it
        // there.
        a.Op(EOp::OpPushParam1).Op(op);
    }
    CPoly& A() { return m_pA->Value(); }
    // Follows the indices with no check of type or range, so a path must exist in A. It bypasses
    // the handlers and so can verify what they stored.
    CPoly Path(std::initializer_list<uint32_t> path) {
        CPoly v = A();
        for (uint32_t i : path) v = v.Head()->m_pElements[i];
        return v;
    }

    // Created in SetUp and not in the constructor, because the root needs the thread that the base
    // SetUp provides.
    std::unique_ptr<CPolyRoot> m_pA;
};

TEST_F(ElementTest, ElementsAtEachDepth) {
    struct Case {
        // Equal to the number of indices listed; it selects the instruction.
        uint32_t nIndices;
        std::vector<CPoly> indices;
        std::vector<uint32_t> path;  // of the expected element within A
    };
    // REAL indices are rounded to the nearest integer, ties to even: 1.4 is 1, 0.5 is 0, -0.4 is 0
    // and 1.5 is 2.
    const Case cases[] = {
        {1, ArrayInts({1}), {1}},
        {1, {CPoly::Real(1.4)}, {1}},
        {1, {CPoly::Real(0.5)}, {0}},  // ties to even
        {2, ArrayInts({0, 1}), {0, 1}},
        {3, ArrayInts({0, 0, 0}), {0, 0, 0}},
        {4, ArrayInts({0, 0, 0, 2}), {0, 0, 0, 2}},
        {4, {CPoly::Int(0), CPoly::Real(-0.4), CPoly::Int(0), CPoly::Real(1.5)}, {0, 0, 0, 2}},
    };
    for (bool bChecked : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.nIndices << " indices, checked " << bChecked);
            // Relies on the instructions for one to four indices having consecutive values:
            // OpArrayGet1 + 4 - 1 is OpArrayGet4. Reordering the enumeration would break this
            // test.
            EOp op = EOp(uint32_t(bChecked ? EOp::OpArrayGetChecked1 : EOp::OpArrayGet1) +
                         c.nIndices - 1);
            CPoly result = RunBalanced([&](CAssembler& a) { EmitAccess(a, op, c.indices); }, {A()});
            CPoly expect = A();
            for (uint32_t i : c.path) expect = expect.Head()->m_pElements[i];
            EXPECT_EQ(result, expect);
        }
    }
    EXPECT_EQ(TakeErrors(), "");
}

// The unchecked forms report as the checking ones do, under their own names.
TEST_F(ElementTest, AccessErrorsAtEachDimension) {
    // The help text comes from entry 0 of the table whatever the number of indices.
    const std::string getHelp = std::string("\n") + kArrayGetArgCheck[0].m_pszHelp;
    const std::string indexHelp = std::string("\n") + kArrayIndexArgCheck[0].m_pszHelp;
    struct Case {
        uint32_t nIndices;
        std::vector<CPoly> indices;
        const char* pszChecked;  // the text with "ArrayGet"; the other form uses "[]" ...
        bool bHelp;
    };
    // A range error prints the index as unsigned, with the signed value added when negative: -1
    // appears as 4294967295 (-1). For a type error, [1] is the index that led to the non-array and
    // not the depth: A[1] and A[0][1] both give [1]. The REAL 1e12 does not fit an INT and arrives
    // as -2147483648, so it fails the range check too.
    const Case cases[] = {
        {1, ArrayInts({2}), "Sysfunc 'ArrayGet' with 2 for array of size 2", true},
        {1, ArrayInts({-1}), "Sysfunc 'ArrayGet' with 4294967295 (-1) for array of size 2", true},
        {1, {CPoly::Real(1.5)}, "Sysfunc 'ArrayGet' with 2 for array of size 2", true},
        {2, ArrayInts({1, 0}), "Sysfunc 'ArrayGet':\nINT instead of ARRAY at [1]", false},
        {2, ArrayInts({0, 2}), "Sysfunc 'ArrayGet' with 2 for array of size 2", true},
        {3, ArrayInts({0, 1, 0}), "Sysfunc 'ArrayGet':\nSTRING instead of ARRAY at [1]", false},
        {3, ArrayInts({0, 0, 1}), "Sysfunc 'ArrayGet' with 1 for array of size 1", true},
        {4, ArrayInts({0, 0, 0, 3}), "Sysfunc 'ArrayGet' with 3 for array of size 3", true},
        {4, ArrayInts({0, 0, 0, -5}), "Sysfunc 'ArrayGet' with 4294967291 (-5) for array of size 3",
         true},
        {4, ArrayInts({1, 0, 0, 0}), "Sysfunc 'ArrayGet':\nINT instead of ARRAY at [1]", false},
        {4,
         {CPoly::Int(0), CPoly::Int(0), CPoly::Int(0), CPoly::Real(1e12)},
         "Sysfunc 'ArrayGet' with 2147483648 (-2147483648) for array of size 3",
         true},
    };
    const char* const kNames[] = {"'[]'", "'[][]'", "'[][][]'", "'[][][][]'"};
    for (bool bChecked : {false, true}) {
        for (const Case& c : cases) {
            std::string expect = c.pszChecked;
            // The 10 characters replaced are ArrayGet with its two quotes; the entries of kNames
            // carry their own.
            if (!bChecked) expect.replace(expect.find("'ArrayGet'"), 10, kNames[c.nIndices - 1]);
            // Only range errors end with the help text; the message for a wrong type stops after
            // the position.
            if (c.bHelp) expect += bChecked ? getHelp : indexHelp;
            SCOPED_TRACE(expect);
            EOp op = EOp(uint32_t(bChecked ? EOp::OpArrayGetChecked1 : EOp::OpArrayGet1) +
                         c.nIndices - 1);
            CPoly result = RunBalanced([&](CAssembler& a) { EmitAccess(a, op, c.indices); }, {A()});
            EXPECT_EQ(result, CPoly{});
            EXPECT_EQ(TakeErrors(), expect);
        }
    }
}

TEST_F(ElementTest, WrongArgumentTypesAreArgumentErrors) {
    struct Case {
        EOp op;
        CPoly array;
        std::vector<CPoly> indices;
        const char* pszPrefix;
    };
    // The array is argument 1, so the first index is argument 2 and a NIL as second index is
    // reported as argument 3.
    const Case cases[] = {
        {EOp::OpArrayGet1, CPoly::Int(7), ArrayInts({0}),
         "Arg 1 for sysfunc '[]' has type INT instead of"},
        {EOp::OpArrayGetChecked2,
         A(),
         {CPoly::Int(0), CPoly{}},
         "Arg 3 for sysfunc 'ArrayGet' has type NIL instead of"},
        // A REAL index is no error: the NIL after it is.
        {EOp::OpArrayGet3,
         A(),
         {CPoly::Real(0.0), CPoly{}, CPoly::Int(0)},
         "Arg 3 for sysfunc '[][][]' has type NIL instead of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszPrefix);
        CPoly result =
            RunBalanced([&](CAssembler& a) { EmitAccess(a, c.op, c.indices); }, {c.array});
        EXPECT_EQ(result, CPoly{});
        EXPECT_EQ(TakeErrors().rfind(c.pszPrefix, 0), 0u);
    }
}

TEST_F(ElementTest, StoresAtEachDepth) {
    // The value is pushed before the indices and the array, so it lies deepest. Only
    // OpArrayPutKeep leaves a result on the stack, hence the 1 or 0 passed last.
    auto store = [&](EOp op, const std::vector<CPoly>& indices, int32_t nValue) {
        return RunBalanced(
            [&](CAssembler& a) {
                a.Op(EOp::OpPushInt).Int(nValue);
                EmitAccess(a, op, indices);
            },
            {A()}, op == EOp::OpArrayPutKeep ? 1 : 0);
    };
    store(EOp::OpArrayPut1, ArrayInts({1}), 50);
    EXPECT_EQ(Path({1}), CPoly::Int(50));
    // 0.6 rounds to 1, so this replaces the "s" in B.
    store(EOp::OpArrayPut2, {CPoly::Int(0), CPoly::Real(0.6)}, 51);
    EXPECT_EQ(Path({0, 1}), CPoly::Int(51));
    store(EOp::OpArrayPut4, ArrayInts({0, 0, 0, 2}), 52);
    EXPECT_EQ(Path({0, 0, 0, 2}), CPoly::Int(52));
    EXPECT_EQ(store(EOp::OpArrayPutKeep, {CPoly::Real(0.6)}, 53), CPoly::Int(53));
    EXPECT_EQ(Path({1}), CPoly::Int(53));
    // The handler takes array, index, value in that order. The array passed is D itself and 1.6
    // rounds to 2, so the change shows at the end of the full path from A.
    EXPECT_EQ(Handler(SimArrayPut, {Path({0, 0, 0}), CPoly::Real(1.6), CPoly::Int(54)}),
              CPoly::Int(54));
    EXPECT_EQ(Path({0, 0, 0, 2}), CPoly::Int(54));
    EXPECT_EQ(TakeErrors(), "");

    // Errors store nothing and leave nothing.
    store(EOp::OpArrayPut2, ArrayInts({1, 0}), 0);  // A[1] is an INT
    EXPECT_EQ(TakeErrors(), "Sysfunc '[][]:=':\nINT instead of ARRAY at [1]");
    store(EOp::OpArrayPut3, ArrayInts({0, 0, 1}), 0);
    EXPECT_EQ(TakeErrors(), std::string("Sysfunc '[][][]:=' with 1 for array of size 1\n") +
                                kArrayStoreArgCheck[0].m_pszHelp);
    // The keeping form reports under the name ArrayPut, and answers NIL instead of the value when
    // the store fails.
    EXPECT_EQ(store(EOp::OpArrayPutKeep, ArrayInts({2}), 0), CPoly{});
    EXPECT_EQ(TakeErrors(), std::string("Sysfunc 'ArrayPut' with 2 for array of size 2\n") +
                                kArrayPutArgCheck.m_pszHelp);
    // Still the last value stored successfully; none of the failed stores reached A[1].
    EXPECT_EQ(Path({1}), CPoly::Int(53));
}

TEST_F(ElementTest, SwapAnswersTheOldElement) {
    // The answer is the 5 that was there before, and the read that follows finds the 8. With index
    // 2, past the end, the answer is NIL.
    EXPECT_EQ(Handler(SimArraySwap, {A(), CPoly::Int(1), CPoly::Int(8)}), CPoly::Int(5));
    EXPECT_EQ(Handler(SimArrayGet, {A(), CPoly::Int(1)}), CPoly::Int(8));
    EXPECT_EQ(Handler(SimArraySwap, {A(), CPoly::Int(2), CPoly::Int(9)}), CPoly{});
    EXPECT_EQ(TakeErrors(), std::string("Sysfunc 'ArraySwap' with 2 for array of size 2\n") +
                                kArraySwapArgCheck.m_pszHelp);
}

// One index past the end of each kind of access: reported, nothing read or written.
TEST_F(ElementTest, IndexPastTheEndOfEachKind) {
    struct Case {
        SysfuncHandler pHandler;
        uint32_t nIndices;
        bool bValue;  // a value to store follows the indices
        const char* pszName;
    };
    // The handlers are called directly, so the name in each message depends on the handler alone.
    const Case cases[] = {
        {SimArrayIndex, 1, false, "[]"},      {SimArrayIndex2, 2, false, "[][]"},
        {SimArrayIndex3, 3, false, "[][][]"}, {SimArrayIndex4, 4, false, "[][][][]"},
        {SimArrayGet, 1, false, "ArrayGet"},  {SimArrayGet4, 4, false, "ArrayGet"},
        {SimArrayStore, 1, true, "[]:="},     {SimArrayStore4, 4, true, "[][][][]:="},
        {SimArrayPut, 1, true, "ArrayPut"},   {SimArraySwap, 1, true, "ArraySwap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Index 0 down the path, then the size of the array reached.
        std::vector<CPoly> args = {A()};
        CPoly array = A();
        // Runs one time fewer than there are indices: for one index it stays at A, for four it
        // reaches D, of size 3, giving the arguments {A, 0, 0, 0, 3}. Comparing i + 1 avoids
        // subtracting from an unsigned number.
        for (uint32_t i = 0; i + 1 < c.nIndices; ++i) {
            args.push_back(CPoly::Int(0));
            array = array.Head()->m_pElements[0];
        }
        uint32_t nSize = array.Head()->m_nCount;
        args.push_back(CPoly::Int(int32_t(nSize)));
        if (c.bValue) args.push_back(CPoly::Int(77));
        EXPECT_EQ(Handler(c.pHandler, args), CPoly{});
        std::string errors = TakeErrors();
        EXPECT_EQ(
            errors.rfind(std::string("Sysfunc '") + c.pszName + "' with " + std::to_string(nSize) +
                             " for array of size " + std::to_string(nSize) + "\n",
                         0),
            0u)
            << errors;
        // An index equal to the count must not act as an append, so the size has to be the same
        // after the stores.
        EXPECT_EQ(array.Head()->m_nCount, nSize);
    }
}

}  // namespace
