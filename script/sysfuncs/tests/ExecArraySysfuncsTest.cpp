// The records of the code-execution and array functions: VM primitives whose instructions move
// control or access elements inline, and whose handlers native code calls like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/runtime/DynMemory.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimExec.h"
#include "script/runtime/testing/Assembler.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using ExecArraySysfuncs = sysfunctest::CRegisteredSysfuncTest;

TEST_F(ExecArraySysfuncs, RecordsShowTheirSignatures) {
    struct Case {
        const char* pszName;
        const char* pszSignature;
    };
    const Case cases[] = {
        // Positions are INT or REAL.
        {"[]", "ANY <- ( ARRAY, INT,[INT, INT, INT])"},
        {"ArrayGet", "ANY <- ( ARRAY, NUM,[NUM, NUM, NUM])"},
        {"ArrayPut", "ANY <- ( ARRAY, NUM, ANY )"},
        {"ArraySwap", "ANY <- ( ARRAY, NUM, ANY )"},
        {"ArrayBuild", "ARRAY <- ([ANY,...])"},
        {"ExecSelfMethod", "ANY <- ( SYMBOL,[ANY,...]) E"},
        {"FunctionExec", "ANY <- ( SYMBOL,[ANY,...]) E"},
        {"StringExec", "ANY <- ( STRING ) E"},
        {"CodeExec", "ANY <- ( POINTER ) E"},
        {"ALen", "NUM <- ([ARRAY] )"},  // NIL admitted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The lookup yields the head of a chain, and the text of the head covers the variants
        // after it: the head of ArrayGet takes exactly two arguments, yet its signature lists
        // three optional NUM more, one for each longer variant.
        const SysfuncRecord* pRecord = SysfuncLookupName(c.pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_NE(pRecord->m_nResult & SYSFUNC_PRIMITIVE, 0u);
        EXPECT_EQ(SysfuncHelpText(*pRecord), c.pszSignature);
    }
}

// Every instruction of the family names a record: a head, or a variant of the chain of
// "[]", "ArrayGet" or "[]:=" with as many arguments as the form takes.
TEST_F(ExecArraySysfuncs, InstructionsNameTheirRecords) {
    // The loop counts through the enum values, so the family has to stay contiguous between these
    // two instructions; one placed outside the range would not be checked.
    for (uint32_t i = uint32_t(EOp::OpCodeExec); i <= uint32_t(EOp::OpArrayPutKeep); ++i) {
        std::string strName = kOpInfo[i].m_pszSysfunc;
        if (strName.empty()) continue;
        SCOPED_TRACE(kOpInfo[i].m_pszName);
        bool bFound = false;
        // Variants are matched by walking m_pNext, and names outside the three chains by the
        // direct lookup below, so a name that neither way finds fails the test.
        for (const char* pszHead : {"[]", "ArrayGet", "[]:="}) {
            for (const SysfuncRecord* p = SysfuncLookupName(pszHead); p; p = p->m_pNext)
                bFound = bFound || strName == p->m_pszName;
        }
        bFound = bFound || SysfuncLookupName(strName.c_str());
        EXPECT_TRUE(bFound) << strName;
    }
    // The chains by argument count, and the names of their variants.
    struct Case {
        const char* pszHead;
        std::vector<std::string> names;
        uint8_t nFirst;
    };
    const Case cases[] = {
        {"[]", {"[]", "[][]", "[][][]", "[][][][]"}, 2},
        {"ArrayGet", {"ArrayGet", "ArrayGet", "ArrayGet", "ArrayGet"}, 2},
        {"[]:=", {"[]:=", "[][]:=", "[][][]:=", "[][][][]:="}, 3},
        {"AFill", {"AFill", "AFill", "AFill"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszHead);
        std::vector<std::string> names;
        // The number of arguments rises by one along the chain: []:= starts with array, index and
        // value, so its four records take exactly 3, 4, 5 and 6.
        uint8_t nArgs = c.nFirst;
        for (const SysfuncRecord* p = SysfuncLookupName(c.pszHead); p; p = p->m_pNext, ++nArgs) {
            names.push_back(p->m_pszName);
            EXPECT_EQ(p->m_nMinArgs, nArgs);
            EXPECT_EQ(p->m_nMaxArgs, nArgs);
        }
        // The loop judges just the records it meets, so a missing head, a variant too few or one
        // too many shows up here.
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(ExecArraySysfuncs, HandlersRunThroughTheRecords) {
    testasm::CTestRoutineTable table;
    // pair(a, b): {a, b}.
    testasm::CAssembler a(Symbols.Add("pair"), 2, 0);
    // The arguments are pushed last first, which leaves a on top of the stack, and OpArrayBuild
    // takes the top as element 0.
    a.Op(EOp::OpPushParam2).Op(EOp::OpPushParam1).Op(EOp::OpArrayBuild).Int(2).Op(EOp::OpRetTop);
    table.Install(a.Finish());

    CPolyRoot pair(CallByName("FunctionExec", {CPoly::Symbol(Symbols.Add("pair")), CPoly::Int(4)}));
    ASSERT_EQ(pair->m_nTag, kPolyArray);
    EXPECT_EQ(CallByName("ALen", {*pair}), CPoly::Int(2));
    EXPECT_EQ(CallByName("ArrayGet", {*pair, CPoly::Int(0)}), CPoly::Int(4));
    // The routine was called with one argument, so b was not given and element 1 is the default
    // CPoly.
    EXPECT_EQ(CallByName("[]", {*pair, CPoly::Int(1)}), CPoly{});
    EXPECT_EQ(CallByName("AAdd", {*pair, CPoly::Int(6)}), CPoly::Int(6));
    // AMax is the last index, not the largest value: AAdd has made the array {4, empty, 6}, so 2
    // is expected and not 6.
    EXPECT_EQ(CallByName("AMax", {*pair}), CPoly::Int(2));
    EXPECT_TRUE(Errors().empty());

    EXPECT_EQ(CallByName("FunctionExec", {CPoly::Symbol(Symbols.Add("nosuch"))}), CPoly{});
    // Index 3 equals the size after AAdd and is the first one out of range. The result looks the
    // same as the empty element 1, so the report is what tells a failure from an empty element.
    EXPECT_EQ(CallByName("ArrayGet", {*pair, CPoly::Int(3)}), CPoly{});
    std::vector<std::string> errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Routine 'nosuch' invalid");
    EXPECT_EQ(errors[1], std::string("Sysfunc 'ArrayGet' with 3 for array of size 3\n") +
                             kArrayGetArgCheck[0].m_pszHelp);
}

}  // namespace
