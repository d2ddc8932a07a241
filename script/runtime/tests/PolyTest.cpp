/*
 * Checks CPoly, the 16-byte tagged value of the script runtime: its layout, its type names, its
 * text forms and its conversions. Conversions that meet a wrong type report through a message box
 * and zero the payload of the value itself, so the tests call RecordBoxes first and then look at
 * both the recorded texts and the value left behind. Pointer values carry a handle number and a
 * class atom, and they reach their object through the process handle table. Tests that need the
 * runtime's tables or boxes use the shared fixture, the others are plain tests.
 */
#include "script/runtime/Poly.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/HandleTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/StringHeader.h"
#include "script/runtime/tests/RuntimeTest.h"

namespace {

using runtimetest::CRuntimeTest;

using Poly = CRuntimeTest;

TEST(PolyLayout, ValuesAreNormalisedSixteenBytes) {
    static_assert(sizeof(CPoly) == 16);
    CPoly minusOne = CPoly::Int(-1);
    // The sign fills the whole 64-bit word. A reader of m_nWord1 must therefore not expect the
    // upper half of an INT to be zero, while pointer handles below do have it zero.
    EXPECT_EQ(minusOne.m_nWord1, 0xFFFFFFFFFFFFFFFFull) << "INT is sign-extended";
    EXPECT_EQ(minusOne.m_nWord2, 0u);
    // Bool keeps the number it was given: 7 stays 7 and is not reduced to 1, which AsInt later
    // shows as well.
    EXPECT_EQ(CPoly::Bool(7).m_nWord1, 7u);
    EXPECT_EQ(CPoly::Pointer(0xFFFFFFFF, kAtomRef).m_nWord1, 0xFFFFFFFFull) << "zero-extended";
    EXPECT_EQ(CPoly::Pointer(5, kAtomRef).m_nWord2, 64u);
    EXPECT_EQ(CPoly::Real(2.5).RealValue(), 2.5);
    EXPECT_EQ(CPoly::Int(-7).IntValue(), -7);
    EXPECT_EQ(CPoly::Int(3), CPoly::Int(3));
    // Equality includes the tag, so the same payload 3 as INT and as COLOR makes two different
    // values.
    EXPECT_NE(CPoly::Int(3), CPoly::Color(3));
    EXPECT_EQ(CPoly(), CPoly::Nil());
    const char* pszText = "abc";
    CPoly text = CPoly::String(pszText, 3);
    EXPECT_EQ(text.Chars(), pszText);
    EXPECT_EQ(text.Length(), 3u);
}

TEST(PolyTypeName, EveryTagAndCombinedMask) {
    struct Case {
        uint32_t nTag;
        const char* pszName;
    };
    // Two masks of more than one bit have a name of their own: 0x6 is NUMBER and 0x18 is
    // SYMBOL/STRING. Another mix such as 0x3, or a bit above 0x400, gives the unknown text and not
    // a list of parts.
    for (auto [nTag, pszName] : std::initializer_list<Case>{
             {0x0, "NIL"}, {0x1, "BOOL"}, {0x2, "INT"}, {0x4, "REAL"}, {0x6, "NUMBER"},
             {0x8, "SYMBOL"}, {0x10, "STRING"}, {0x18, "SYMBOL/STRING"}, {0x20, "ARRAY"},
             {0x40, "INSTANCE"}, {0x80, "VECTOR"}, {0x100, "COM"}, {0x200, "COLOR"},
             {0x400, "POINTER"}, {0x3, "<unknown>"}, {0x800, "<unknown>"},
             {0x80000000, "<unknown>"}}) {
        SCOPED_TRACE(nTag);
        EXPECT_STREQ(PolyTypeName(nTag), pszName);
    }
}

TEST(PolyTypeMaskText, PartsInTheirOrder) {
    struct Case {
        uint32_t nMask;
        const char* pszText;
    };
    // Each part brings its separator, a space for the first and a slash for later ones. INT and
    // REAL together shrink to NUM, so 0x16 reads NUM/STRING. The order is not that of the bits:
    // POINTER (0x400) comes before INSTANCE (0x40). Unnamed bits are dropped, as 0x80000006 shows.
    for (auto [nMask, pszText] : std::initializer_list<Case>{
             {0x0, " ANY"},
             {0x16, " NUM/STRING"},
             {0x40, " INSTANCE"},
             {0x2, " INT"},
             {0x4, " REAL"},
             {0x6, " NUM"},
             {0x18, " SYMBOL/STRING"},
             {0x80000006, " NUM"},
             {0x421, " BOOL/ARRAY/POINTER"},
             {0x7FF, " BOOL/NUM/SYMBOL/STRING/ARRAY/POINTER/INSTANCE/VECTOR/COLOR/COM"}}) {
        SCOPED_TRACE(nMask);
        EXPECT_EQ(PolyTypeMaskText(nMask), pszText);
    }
}

TEST(PolyIsValidTag, ZeroAndTheElevenBits) {
    // The loop runs up to and including 0x800, which has a single bit yet must be refused because
    // it lies above 0x400.
    for (uint32_t nTag = 0; nTag <= 0x800; ++nTag) {
        bool bTag = nTag == 0 || (nTag <= 0x400 && std::has_single_bit(nTag));
        EXPECT_EQ(PolyIsValidTag(nTag), bTag) << nTag;
    }
    EXPECT_FALSE(PolyIsValidTag(0x80000000));
}

TEST_F(Poly, AsTextOfEveryTag) {
    ArrayHead head{3, 16, nullptr};
    float xyz[3] = {1.0f, -2.5f, 0.125f};
    struct Case {
        CPoly value;
        const char* pszText;
    };
    // The smallest INT is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int. COLOR holds its first component in the low byte: 64 | 128 << 8 | 255 << 16 prints as
    // 64,128,255. The pointer class 999 (0x3e7) has no atom name, so its parentheses stay empty.
    for (auto [value, pszText] : std::initializer_list<Case>{
             {CPoly::Nil(), "NIL"},
             {CPoly::Bool(0), "FALSE"},
             {CPoly::Bool(7), "TRUE"},
             {CPoly::Int(-5), "-5"},
             {CPoly::Int(-2147483647 - 1), "-2147483648"},
             {CPoly::Real(2.5), "2.5"},
             {CPoly::Real(1e20), "1.e+20"},
             {CPoly::Real(-0.5), "-.5"},
             {CPoly::Symbol(0), "#"},
             {CPoly::Symbol(kAtomIf), "IF"},
             {CPoly::Array(&head), "ARRAY (3)"},
             {CPoly::Vector(xyz), "VECTOR{1.000, -2.500, 0.125}"},
             {CPoly::Color(64 | 128 << 8 | 255 << 16), "COLOR{64,128,255}"},
             {CPoly::Com(nullptr, 0), "COM()"},
             {CPoly::Instance(nullptr, 0), "{}"},
             {CPoly{0x800, 0, 0}, "unknown var type 0x800"},
             {CPoly::Pointer(0x123, 999), "Ptr(0x123, 0x3e7())"}}) {
        SCOPED_TRACE(pszText);
        EXPECT_STREQ(value.AsText(), pszText);
    }
    // A string gives its own characters, not a copy.
    const char* pszOwn = "own text";
    // On two char pointers EXPECT_EQ compares addresses; EXPECT_STREQ would also pass for a copy.
    EXPECT_EQ(CPoly::String(pszOwn, 8).AsText(), pszOwn);
    // A zeroed string reads as empty.
    EXPECT_STREQ(CPoly::String(nullptr, 0).AsText(), "");
}

// The named automation class of a COM text is the automation layer's test (ComDispatchScriptTest).
TEST_F(Poly, InstanceAndComTextsNameTheirClass) {
    CPoly members[2];
    EXPECT_STREQ(CPoly::Instance(members, 7).AsText(), "{}") << "no class table, no name";
    ASSERT_TRUE(ClassTableInit());
    auto record = std::make_unique<CScriptClass>();
    record->m_nAtom = Symbols.Add("Walker");
    // The table takes over the record, so the test goes on with the pointer that Add returns and
    // reads the record number from it.
    CScriptClass* pClass = ClassTable.Add(std::move(record));
    ASSERT_NE(pClass, nullptr);
    EXPECT_STREQ(CPoly::Instance(members, pClass->m_nRecord).AsText(), "Walker{}");
    ClassTableExit();
    EXPECT_STREQ(CPoly::Instance(members, 7).AsText(), "{}");
    uint64_t cell = 0;
    EXPECT_STREQ(CPoly::Com(&cell, 0).AsText(), "COM()") << "no type record, no name";
    EXPECT_STREQ(CPoly::Com(&cell, 2).AsText(), "COM()") << "no record of that number";
}

TEST_F(Poly, ScratchTextIsPerThread) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes t while the threads run.
        // Each thread counts in its own element of failures, so no lock is needed, and the counts
        // are read after the joins.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                // The ranges of the threads do not overlap: thread 1 uses 100000 to 101999, thread
                // 2 starts at 200000. Text written by another thread into a shared buffer would
                // thus show as a wrong number.
                int n = t * 100000 + i;
                const char* pszText = CPoly::Int(n).AsText();
                if (std::to_string(n) != pszText) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4));
}

// A describer returns 0 to decline, leaving the buffer untouched, and 1 once it has written its
// text. Handle 0 is the declining case that PointerTexts uses.
int DescribeRoom(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    if (value.PtrValue() == 0) return 0;
    snprintf(pszBuf, nSize, "Room #%u", value.PtrValue());
    return 1;
}

// Stands for a describer that fails: AsText must catch the exception and fall back to the plain
// form, marked with three asterisks.
int DescribeThrowing(const CPoly&, uint32_t, char*, size_t) {
    throw std::runtime_error("describer failed");
}

TEST_F(Poly, PointerTexts) {
    auto actor = std::make_shared<int>(1);
    // NewPointer enters the object in the handle table, and the value holds the resulting handle,
    // not an address. The number differs between runs, so the expected text is built from
    // PtrValue.
    CPoly pointer = NewPointer(kAtomActor, actor);
    ASSERT_EQ(pointer.Tag(), kPolyPointer);
    char expect[64];
    snprintf(expect, sizeof expect, "Ptr(0x%X, 0x35(ACTOR))", pointer.PtrValue());
    EXPECT_STREQ(pointer.PtrText(), expect) << "the text shows the handle";
    EXPECT_GE(pointer.PtrValue(), 0x100000u);

    RegisterPtrDescriber({DescribeRoom, uint16_t(kAtomRoom)});
    EXPECT_STREQ(CPoly::Pointer(42, kAtomRoom).AsText(), "Room #42");
    EXPECT_STREQ(CPoly::Pointer(0, kAtomRoom).AsText(), "Ptr(0x0, 0x4a(ROOM))")
        << "a describer that writes nothing leaves the plain form";
    // Registering a second describer for the same class atom takes over from DescribeRoom.
    RegisterPtrDescriber({DescribeThrowing, uint16_t(kAtomRoom)});
    EXPECT_STREQ(CPoly::Pointer(42, kAtomRoom).AsText(), "Ptr(0x2A, 0x4a(ROOM)) ***");
    ClearPtrDescribers();
    EXPECT_STREQ(CPoly::Pointer(42, kAtomRoom).AsText(), "Ptr(0x2A, 0x4a(ROOM))");
    // The handle was entered by this test, so it is freed here and does not stay in the table.
    platform::HandleTable().Free(pointer.PtrValue());
}

// A POINTER names its object through the handle table: forged and stale handles name nothing.
TEST_F(Poly, PointerObjectsOnlyThroughLiveHandles) {
    RecordBoxes();
    auto actor = std::make_shared<std::string>("actor");
    CPoly pointer = NewPointer(kAtomActor, actor);
    EXPECT_EQ(pointer.PtrObject<std::string>(kAtomActor), actor);

    // Flipping one bit of a live handle gives a number that was not handed out, while the class
    // atom stays right. The refusal therefore comes from the handle lookup and not from the class
    // check.
    CPoly forged = CPoly::Pointer(pointer.PtrValue() ^ 0x100000, kAtomActor);
    EXPECT_EQ(forged.PtrObject(kAtomActor), nullptr);
    CPoly small = CPoly::Pointer(0x1234, kAtomActor);
    EXPECT_EQ(small.PtrObject(kAtomActor), nullptr);
    // The same handle under another class is refused by the table too.
    CPoly relabelled = CPoly::Pointer(pointer.PtrValue(), kAtomFileHandle);
    EXPECT_EQ(relabelled.PtrObject(kAtomFileHandle), nullptr);
    EXPECT_TRUE(m_boxes.empty()) << "refusing a handle is the caller's report";

    CPoly copy = pointer;
    // The local shared pointer still keeps the string alive after this call. The copy goes stale
    // because the table entry is gone, not because the object was destroyed.
    ASSERT_TRUE(platform::HandleTable().Free(pointer.PtrValue()));
    EXPECT_EQ(copy.PtrObject(kAtomActor), nullptr) << "stale after the object was let go";

    // Here the class in the value differs from the class asked for, which PtrObject does report,
    // unlike the refused handles above. It also zeroes the handle and the class atom, so the value
    // can't be mistaken for a pointer of either class.
    CPoly wrongClass = CPoly::Pointer(5, kAtomFileHandle);
    EXPECT_EQ(wrongClass.PtrObject(kAtomActor), nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText,
              "CPoly has ptr '0x36(FILE_HANDLE)' instead of 'ACTOR', value is: 0x5");
    EXPECT_EQ(wrongClass, CPoly(kPolyPointer, 0, 0)) << "both payload words zeroed";
}

TEST_F(Poly, TypeErrorsReportAndZeroTheValue) {
    RecordBoxes();
    CPoly text = CPoly::String("abc", 3);
    struct Case {
        CPoly value;
        uint32_t nMask;
        const char* pszText;
    };
    // The bindings are copies, which TypeError needs since it changes the value; the shared text
    // stays intact for the later rows. NIL has its own wording without a value part.
    for (auto [value, nMask, pszText] : std::initializer_list<Case>{
             {text, kPolyReal, "CPoly has type STRING instead of NUM, value is: abc"},
             {text, kPolySymbolString,
              "CPoly has type STRING instead of SYMBOL/STRING, value is: abc"},
             {text, 0, "CPoly has type STRING instead of ANY, value is: abc"},
             {CPoly::Int(9), kPolyArray, "CPoly has type INT instead of ARRAY, value is: 9"},
             {CPoly::Nil(), kPolyReal, "CPoly is NIL instead of having type NUM"}}) {
        SCOPED_TRACE(pszText);
        m_boxes.clear();
        // The tag is saved first to show that it survives: a failed STRING stays a STRING, but
        // with null characters and length 0.
        uint32_t nTag = value.Tag();
        value.TypeError(nMask);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].strText, pszText);
        // A search by rfind from position 0 that answers 0 is a prefix test, so the rest of the
        // caption is left open.
        EXPECT_EQ(m_boxes[0].strCaption.rfind("Error in Sym_dict(1723)", 0), 0u);
        EXPECT_EQ(value, CPoly(nTag, 0, 0));
    }
}

TEST_F(Poly, TypeErrorTextIsCutAt128Characters) {
    RecordBoxes();
    std::string strLong(300, 'z');
    CPoly value = CPoly::String(strLong.c_str(), 300);
    value.TypeError(kPolyInt);
    ASSERT_EQ(m_boxes.size(), 1u);
    std::string strText = m_boxes[0].strText;
    // The limit of 128 counts the terminating zero, which leaves 127 characters. The fixed words
    // take 48 and the closing mark at least 2, so at most 77 of the 300 z characters can appear.
    EXPECT_EQ(strText.size(), 127u);
    EXPECT_EQ(strText.substr(strText.size() - 2), ">\n");
    EXPECT_EQ(strText.rfind("CPoly has type STRING instead of INT, value is: zzz", 0), 0u);
}

TEST_F(Poly, PointerErrorTexts) {
    RecordBoxes();
    CPoly nil;
    nil.NotPointerError(kAtomActor);
    CPoly number = CPoly::Int(12);
    number.NotPointerError(kAtomActor);
    CPoly viaClassCheck = CPoly::Real(1.5);
    // On a value that is no pointer at all, PtrClassError gives the same kind of text as
    // NotPointerError. The wording with "has ptr" needs a real POINTER of another class, as in the
    // next case, where 60000 prints as 0xea60 without a name.
    viaClassCheck.PtrClassError(kAtomStream);
    CPoly unknownClass = CPoly::Pointer(0x10, 60000);
    unknownClass.PtrClassError(kAtomStream);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "CPoly is NIL instead of having type POINTER 'ACTOR'",
                              "CPoly has type 'INT' instead of POINTER 'ACTOR', value is: 12",
                              "CPoly has type 'REAL' instead of POINTER 'STREAM', value is: 1.5",
                              "CPoly has ptr '0xea60()' instead of 'STREAM', value is: 0x10"}));
    EXPECT_EQ(m_boxes[1].strCaption.rfind("Error in Sym_dict(1742)", 0), 0u);
    EXPECT_EQ(m_boxes[3].strCaption.rfind("Error in Sym_dict(1760)", 0), 0u);
    EXPECT_EQ(number, CPoly(kPolyInt, 0, 0));
    EXPECT_EQ(unknownClass, CPoly(kPolyPointer, 0, 0));
}

TEST_F(Poly, AsIntRoundsTiesToEven) {
    RecordBoxes();
    struct Case {
        CPoly value;
        int32_t nExpect;
    };
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; other fractions go to the
    // nearest number, -2.6 to -3. NIL counts as 0 without a report.
    for (auto [value, nExpect] : std::initializer_list<Case>{
             {CPoly::Real(2.5), 2},
             {CPoly::Real(3.5), 4},
             {CPoly::Real(-2.5), -2},
             {CPoly::Real(-2.6), -3},
             {CPoly::Int(-40), -40},
             {CPoly::Bool(7), 7},
             {CPoly::Nil(), 0}}) {
        SCOPED_TRACE(value.AsText());
        EXPECT_EQ(value.AsInt(), nExpect);
    }
    EXPECT_TRUE(m_boxes.empty());
    CPoly text = CPoly::String("12", 2);
    // Digits in a string are not parsed. The call reports, answers 0 and clears the value, which
    // is why its characters are null afterwards.
    EXPECT_EQ(text.AsInt(), 0);
    ASSERT_EQ(BoxTexts(),
              std::vector<std::string>{"CPoly has type STRING instead of NUM, value is: 12"});
    EXPECT_EQ(text.Chars(), nullptr);
}

TEST_F(Poly, AsSymbolOrIntEntersStrings) {
    RecordBoxes();
    CPoly name = CPoly::String("Dancer", 6);
    uint32_t nAtom = name.AsSymbolOrInt();
    EXPECT_EQ(nAtom, 114u);
    // Atom lookup ignores case, so both spellings share one number and the second call adds no new
    // atom.
    EXPECT_EQ(CPoly::String("DANCER", 6).AsSymbolOrInt(), nAtom);
    EXPECT_EQ(CPoly::String("if", 2).AsSymbolOrInt(), 11u);
    EXPECT_EQ(CPoly::Symbol(30).AsSymbolOrInt(), 30u);
    EXPECT_EQ(CPoly::Int(-1).AsSymbolOrInt(), 0xFFFFFFFFu);
    EXPECT_EQ(CPoly::Color(0x123456).AsSymbolOrInt(), 0x123456u);
    // This value gives 6 by truncation as well as by rounding to even, so the row does not tell
    // the two apart.
    EXPECT_EQ(CPoly::Real(6.5).AsSymbolOrInt(), 6u);
    EXPECT_EQ(CPoly::Nil().AsSymbolOrInt(), 0u);
    EXPECT_TRUE(m_boxes.empty());
    // BOOL is refused here although AsInt accepts it, so the two conversions are not
    // interchangeable.
    CPoly truth = CPoly::Bool(1);
    EXPECT_EQ(truth.AsSymbolOrInt(), 0u);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"CPoly has type BOOL instead of NUM, value is: TRUE"});
}

TEST_F(Poly, AsStringSpan) {
    // The length is 4 + 1 + 3 = 8 with the embedded zero. It has to be passed along, since
    // counting up to the first zero would stop at 4.
    const char* pszOwn = "with\0nul";
    CStringSpan own = CPoly::String(pszOwn, 8).AsStringSpan();
    EXPECT_EQ(own.m_pChars, pszOwn);
    EXPECT_EQ(own.m_nLength, 8u);
    CStringSpan number = CPoly::Int(-42).AsStringSpan();
    EXPECT_EQ(std::string(number.m_pChars, number.m_nLength), "-42");
    CStringSpan symbol = CPoly::Symbol(kAtomStringSet).AsStringSpan();
    EXPECT_EQ(std::string(symbol.m_pChars, symbol.m_nLength), "StringSet");
}

TEST(StringHeader, StaticEmptyStringIsReadOnly) {
    const char* pszEmpty = EmptyString();
    EXPECT_EQ(*pszEmpty, '\0');
    EXPECT_EQ(StringHeader(pszEmpty), 0xC0000000u);
    EXPECT_TRUE(IsReadOnlyString(pszEmpty));
    // Empty text gives back the one static string, compared here by address, so code that wants to
    // write into a span must check IsReadOnlyString first. Text with characters is not marked
    // read-only.
    EXPECT_EQ(TextToSpan("").m_pChars, pszEmpty);
    CStringSpan text = TextToSpan("x");
    EXPECT_FALSE(IsReadOnlyString(text.m_pChars));
}

}  // namespace
