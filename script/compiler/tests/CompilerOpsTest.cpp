// What the compiler reads of the machine's one list besides its typed references.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/CompilerOps.h"
#include "script/compiler/OpFamilies.h"

namespace {

// Messages name an instruction as the compiler does: its alias, else the list's name.
TEST(CompilerOps, MessagesNameInstructionsAsTheCompilerDoes) {
    struct Case {
        EOp op;
        const char* pszName;
    };
    // The text is what error messages show, so it can differ from the enumerator in the code: a
    // fault in OpArrayBuild is reported as OpMakeArray. EOp::Count is no instruction and gives an
    // empty name instead of a failure.
    for (auto [op, pszName] : std::initializer_list<Case>{
             {EOp::OpArrayBuild, "OpMakeArray"},
             {EOp::OpPop, "OpDrop"},
             {EOp::OpCallPrim2, "OpCallPrim2"},
             {EOp::OpArrayGetChecked1, "OpArrayGetChecked1"},
             // The names cross over between the bitwise and the BOOL in-place forms.
             {EOp::OpBoolAndLoc, "OpAndLoc"},
             {EOp::OpAndLoc, "OpBitAndLoc"},
             {EOp::OpCallSelf, "OpSelfSend"},
             {EOp::Count, ""},
         }) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(CompilerOpName(op), pszName);
    }
}

// PushCharOp answers EOp::Count for a character without a push of its own. Going through all 256
// values also covers those above 127, which the cast to uint8_t keeps from turning negative.
TEST(CompilerOps, ThirtySevenCharactersHaveAPushOfTheirOwn) {
    int nOwn = 0;
    for (int ch = 0; ch < 256; ++ch)
        if (PushCharOp(uint8_t(ch)) != EOp::Count) ++nOwn;
    EXPECT_EQ(nOwn, 37);
    EXPECT_EQ(PushCharOp('.'), EOp::OpPushStr46);
    EXPECT_EQ(PushCharOp(' '), EOp::OpPushStrSpace);
    EXPECT_EQ(PushCharOp('\n'), EOp::OpPushStr10);
    EXPECT_EQ(PushCharOp('a'), EOp::Count);
    EXPECT_EQ(PushCharOp('3'), EOp::Count);
}

// Together with the count of 37 above this fixes the exact set: these characters have a push, so
// no other can. All of them share the name OpPushChar, so the instructions themselves are compared
// to show that no two characters get the same one.
TEST(CompilerOps, EachCharacterOfTheShortPushesHasItsOwn) {
    const std::string_view kChars = "\n\r \"!#$%&'()*+,-./012:;<=>?@[\\]^_{|}~";
    ASSERT_EQ(kChars.size(), 37u);
    std::vector<EOp> seen;
    for (char ch : kChars) {
        SCOPED_TRACE(int(uint8_t(ch)));
        EOp op = PushCharOp(uint8_t(ch));
        ASSERT_NE(op, EOp::Count);
        EXPECT_EQ(CompilerOpName(op), "OpPushChar");
        EXPECT_EQ(std::find(seen.begin(), seen.end(), op), seen.end());
        seen.push_back(op);
    }
}

// The families' bounds are the list's family rows; the emitters ask for the lengths.
TEST(OpFamilies, LengthsAreThoseOfTheNumberedForms) {
    struct Case {
        EOp first;
        uint32_t nLength;
        EOp last;
    };
    // Family counts members from 0, so the last is at nLength - 1: OpPushInt0 with length 17 ends
    // at OpPushInt16. Lengths differ between families over the same locals, 16 for OpPushLoc1 but
    // 6 for OpSetLocZero1, so code that picks a form must ask for the length of that very family.
    for (auto [first, nLength, last] : std::initializer_list<Case>{
             {EOp::OpPushInt0, 17, EOp::OpPushInt16},
             {EOp::OpPushIntM1, 16, EOp::OpPushIntM16},
             {EOp::OpRetLoc1, 16, EOp::OpRetLoc16},
             {EOp::OpPushLoc1, 16, EOp::OpPushLoc16},
             {EOp::OpPopLoc1, 16, EOp::OpPopLoc16},
             {EOp::OpPushParam1, 8, EOp::OpPushParam8},
             {EOp::OpPushGlobal1, 16, EOp::OpPushGlobal16},
             {EOp::OpPushMem0, 64, EOp::OpPushMem63},
             {EOp::OpPopMem0, 32, EOp::OpPopMem31},
             {EOp::OpSetLocTrue1, 16, EOp::OpSetLocTrue16},
             {EOp::OpSetLocZero1, 6, EOp::OpSetLocZero6},
             {EOp::OpIncLocPush1, 6, EOp::OpIncLocPush6},
             {EOp::OpCallPrim0, 11, EOp::OpCallPrim10},
             {EOp::OpShlLoc1, 4, EOp::OpShlLoc4},
             {EOp::OpArrayPut1, 4, EOp::OpArrayPut4},
         }) {
        SCOPED_TRACE(kOpInfo[uint32_t(first)].m_pszName);
        EXPECT_EQ(FamilyLength(first), nLength);
        EXPECT_EQ(Family(first, nLength - 1), last);
    }
    // Only a family's first member begins one.
    EXPECT_EQ(FamilyLength(EOp::OpPushLoc2), 0u);
    EXPECT_EQ(FamilyLength(EOp::OpPushLoc), 0u);
}

// A member past the family's end would be another instruction: refused in every build.
TEST(OpFamilies, AMemberPastTheEndIsRefused) {
    // Index 16 is the first one past a family of 16. OpPushLoc begins no family, so its length is
    // 0 and even index 0 is refused.
    EXPECT_THROW(Family(EOp::OpRetLoc1, 16), std::out_of_range);
    EXPECT_THROW(Family(EOp::OpSetLocZero1, 6), std::out_of_range);
    EXPECT_THROW(Family(EOp::OpPushLoc, 0), std::out_of_range);
    EXPECT_EQ(ShiftByConstant(true, true, 4), EOp::OpShlLoc4);
    // ShiftByConstant answers a shift without a numbered form with EOp::Count instead of throwing,
    // so its caller has to check the result.
    EXPECT_EQ(ShiftByConstant(false, false, 5), EOp::Count);
}

// The name has to be given as the list spells it, a suffix such as "(M)" included. EOp::Count says
// that no instruction stands for the function.
TEST(CompilerOps, InstructionsStandForTheirSystemFunctions) {
    EXPECT_EQ(SysfuncOp("."), EOp::OpMemberGet);
    EXPECT_EQ(SysfuncOp(".:="), EOp::OpMemberSet);
    EXPECT_EQ(SysfuncOp("ParamGet(M)"), EOp::OpParamGetM);
    EXPECT_EQ(SysfuncOp("Ptr"), EOp::OpPtr);
    EXPECT_EQ(SysfuncOp("Left"), EOp::Count);
}

// Several instructions stand for one record: the values passed select the overload's.
TEST(CompilerOps, OverloadsTakeTheInstructionOfTheirValueCount) {
    struct Case {
        const char* pszRecord;
        uint32_t nValues;
        EOp expect;
    };
    // The count takes in the array itself, so ArrayGet with 2 values has one index and takes
    // OpArrayGetChecked1, and 5 values give OpArrayGetChecked4. A count that no overload has
    // yields EOp::Count. ArrayBuild has a separate instruction only for 0 values; with 3 it takes
    // the general one, which carries the count as an operand.
    for (auto [pszRecord, nValues, expect] : std::initializer_list<Case>{
             {"ArrayGet", 2, EOp::OpArrayGetChecked1},
             {"ArrayGet", 3, EOp::OpArrayGetChecked2},
             {"ArrayGet", 5, EOp::OpArrayGetChecked4},
             {"ArrayGet", 6, EOp::Count},
             {"ArrayBuild", 0, EOp::OpArrayBuild0},
             {"ArrayBuild", 3, EOp::OpArrayBuild},
             {"Ptr", 1, EOp::OpPtr},
             {"Ptr", 2, EOp::OpPtr2},
             {"FunctionExec", 4, EOp::OpFunctionExec},
             {"CodeExec", 1, EOp::OpCodeExec},
             {"CodeExec", 2, EOp::Count},
             {"Left", 2, EOp::Count},
         }) {
        SCOPED_TRACE(std::string(pszRecord) + " " + std::to_string(nValues));
        EXPECT_EQ(SysfuncOp(pszRecord, nValues), expect);
    }
}

TEST(CompilerOps, CallsKnowTheValuesTheyTake) {
    struct Case {
        EOp op;
        std::vector<uint64_t> operands;
        int32_t nExpect;
    };
    // The count is fixed by the instruction, as 3 for OpCallPrim3, or read from an operand whose
    // place depends on the instruction: the second for OpCallPrimVar, the first for
    // OpCallNativeVarAny. OpMutexLock is a call that takes 0 values, while -1 says that OpAdd is
    // no call at all, though it does use up two values.
    for (const auto& [op, operands, nExpect] : std::initializer_list<Case>{
             {EOp::OpCallPrim3, {0}, 3},
             {EOp::OpCallPrimVoid10, {0}, 10},
             {EOp::OpCallPrimVar, {0, 7}, 7},
             {EOp::OpCallNativeInt, {0, 2}, 2},
             {EOp::OpCallNativeVarAny, {4, 0, 64}, 4},
             {EOp::OpArrayBuild, {3}, 3},
             {EOp::OpArrayBuild0, {}, 0},
             {EOp::OpArrayGetChecked3, {}, 4},
             {EOp::OpMutexLock, {0}, 0},
             {EOp::OpAdd, {}, -1},
         }) {
        SCOPED_TRACE(kOpInfo[uint32_t(op)].m_pszName);
        EXPECT_EQ(CallValues(op, operands), nExpect);
    }
}

TEST(CompilerOps, RecordsTurnIntoTheirInstructions) {
    for (const CRecordForm& form : RecordForms()) {
        SCOPED_TRACE(form.m_pszRecord);
        // A form is an instruction or a call of another record, never both nor neither.
        ASSERT_NE(form.m_op == EOp::Count, form.m_pszRecordInstead == nullptr);
        // A form that calls another record has no instruction, and EOp::Count must not be used as
        // an index into kOpInfo.
        if (form.m_op == EOp::Count) continue;
        // Where the list ties the instruction to a system function, it is the record's.
        std::string_view sysfunc = kOpInfo[uint32_t(form.m_op)].m_pszSysfunc;
        if (!sysfunc.empty()) {
            // Only the part before the parenthesis names the record: "ParamGet(M)" gives
            // "ParamGet". Without a parenthesis find returns npos, and substr keeps the whole
            // name.
            EXPECT_EQ(sysfunc.substr(0, sysfunc.find('(')), form.m_pszRecord);
        }
    }
    const CRecordForm* pRef = FindRecordForm("MakeRef", ERecordCase::Argument);
    ASSERT_TRUE(pRef);
    EXPECT_EQ(pRef->m_op, EOp::OpRefParam);
    // Left has a form only for the case of a count of one, and that form leads to the record
    // "Left(,1)" and not to an instruction. Asking for Left under Always gives null, so a lookup
    // does not fall back from one case to another.
    const CRecordForm* pLeft = FindRecordForm("Left", ERecordCase::CountOne);
    ASSERT_TRUE(pLeft);
    EXPECT_STREQ(pLeft->m_pszRecordInstead, "Left(,1)");
    EXPECT_EQ(pLeft->m_op, EOp::Count);
    EXPECT_EQ(FindRecordForm("Left", ERecordCase::Always), nullptr);
    EXPECT_EQ(FindRecordForm("Verify", ERecordCase::Statement)->m_op, EOp::OpAssertMsgPop);
}

}  // namespace
