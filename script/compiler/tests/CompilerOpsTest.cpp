// The compiler's names of instructions against the machine's one list.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/CompilerOps.h"

namespace {

std::string_view ListName(EOp op) {
    return uint32_t(op) < kOpCount ? kOpInfo[uint32_t(op)].m_pszName : "(none)";
}

TEST(CompilerOps, EveryEmitterFormHasOneInstruction) {
    std::string strFault;
    EXPECT_TRUE(CompilerOpsCheck(&strFault)) << strFault;
    // The check's own table: every name it lists resolves through the family numbering.
    for (const CCompilerForm& form : EmitterForms()) {
        if (form.m_nFirst == CCompilerForm::kNoNumber) {
            EXPECT_NE(CompilerOp(form.m_pszName), EOp::Count) << form.m_pszName;
            continue;
        }
        for (int32_t n = form.m_nFirst; n <= form.m_nLast; ++n)
            EXPECT_NE(CompilerOp(form.m_pszName, n), EOp::Count) << form.m_pszName << n;
    }
}

TEST(CompilerOps, CompilerNamesMapOntoTheList) {
    struct Case {
        const char* pszName;
        EOp op;
    };
    for (auto [pszName, op] : std::initializer_list<Case>{
             // Numbered forms count from 0 in the compiler, from 1 in the list.
             {"OpPushLoc0", EOp::OpPushLoc1},
             {"OpPushLoc15", EOp::OpPushLoc16},
             {"OpPushLoc16", EOp::Count},
             {"OpReturnLoc0", EOp::OpRetLoc1},
             {"OpReturnLoc15", EOp::OpRetLoc16},
             {"OpPushArg0", EOp::OpPushParam1},
             {"OpPushArg7", EOp::OpPushParam8},
             {"OpPushArg", EOp::OpPushParam},
             {"OpPushGlob0", EOp::OpPushGlobal1},
             {"OpPushGlob", EOp::OpPushGlobal},
             {"OpSetLocInt5", EOp::OpSetLocInt6},
             // The member forms count from 0 in both.
             {"OpPushMem0", EOp::OpPushMem0},
             // The names cross over between the bitwise and the BOOL in-place forms.
             {"OpAndLoc", EOp::OpBoolAndLoc},
             {"OpBitAndLoc", EOp::OpAndLoc},
             {"OpAnd", EOp::OpBoolAnd},
             // Skips count cells in both; the two-cell skip is the list's OpSkip.
             {"OpSkip2", EOp::OpSkip},
             {"OpSkip3", EOp::OpJumpFwd3},
             {"OpSkip64", EOp::OpJumpFwd64},
             {"OpSkip", EOp::Count},
             {"OpPushChar46", EOp::OpPushStr46},
             {"OpPushChar32", EOp::OpPushStrSpace},
             {"OpPushChar", EOp::OpPushChar},
             {"OpPushIntM100", EOp::OpPushIntM100},
             // A by-name call is the direct call holding an atom.
             {"OpCallByName", EOp::OpCall},
             {"OpSelfSendByName", EOp::OpCallSelf},
             {"OpParentSendPadded", EOp::OpCallParentPad},
             {"OpTryEnd", EOp::OpEndTry},
             {"OpCatch", EOp::OpEndTryKeep},
             {"OpVerifyStmt", EOp::OpAssertMsgPop},
             {"OpSetExtSym0", EOp::OpExternSetEmptySymbol},
             {"OpJumpIfGeZero", EOp::OpBranchGe0},
             {"OpEqStr", EOp::OpIsStr},
             // A list name with an alias is not a compiler name.
             {"OpPop", EOp::Count},
             {"OpRetNil", EOp::Count},
             {"OpDrop", EOp::OpPop},
         }) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(ListName(CompilerOp(pszName)), ListName(op));
    }
}

TEST(CompilerOps, EveryInstructionHasACompilerNameThatLeadsBack) {
    for (uint32_t i = 0; i < kOpCount; ++i) {
        std::string strName = CompilerOpName(EOp(i));
        ASSERT_FALSE(strName.empty()) << kOpInfo[i].m_pszName;
        EXPECT_EQ(CompilerOp(strName), EOp(i)) << strName;
    }
}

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

// Cells per form on this machine: a double takes one cell, the operand order is the list's.
TEST(CompilerOps, FormsHaveTheCellsOfTheList) {
    struct Case {
        const char* pszName;
        const char* pszKinds;
    };
    for (auto [pszName, pszKinds] : std::initializer_list<Case>{
             {"OpJump", "j"},          {"OpJumpIfGtK", "ij"},
             {"OpTry", "j"},           {"OpPushReal", "d"},
             {"OpPushRealF", "f"},     {"OpSetGlobReal", "dg"},
             {"OpSetExtReal", "de"},   {"OpSetLocInt", "oi"},
             {"OpSetLocStr", "osl"},   {"OpSetLocPtrClass", "opa"},
             {"OpEqStr", "sl"},        {"OpCallByName", "cb"},
             {"OpCopyExtToLoc", "eo"}, {"OpTraceExt", "ae"},
             {"OpVerify", "s"},        {"OpNewInstance", "k"},
             {"OpCallPrimVar", "hn"},  {"OpSysInt", "hn"},
             {"OpSysVarStmt", "nhb"},
         }) {
        SCOPED_TRACE(pszName);
        EOp op = CompilerOp(pszName);
        ASSERT_NE(op, EOp::Count);
        EXPECT_STREQ(kOpInfo[uint32_t(op)].m_pszOperands, pszKinds);
    }
}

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
        SCOPED_TRACE(std::string(form.m_pszRecord) + " -> " + form.m_pszForm);
        if (form.m_bRecord) {
            EXPECT_EQ(CompilerOp(form.m_pszForm), EOp::Count);
            continue;
        }
        EOp op = CompilerOp(form.m_pszForm);
        ASSERT_NE(op, EOp::Count);
        // Where the list ties the instruction to a system function, it is the record's.
        std::string_view sysfunc = kOpInfo[uint32_t(op)].m_pszSysfunc;
        if (!sysfunc.empty()) {
            EXPECT_EQ(sysfunc.substr(0, sysfunc.find('(')), form.m_pszRecord);
        }
    }
    const CRecordForm* pRef = FindRecordForm("MakeRef", ERecordCase::Argument);
    ASSERT_TRUE(pRef);
    EXPECT_EQ(CompilerOp(pRef->m_pszForm), EOp::OpRefParam);
    const CRecordForm* pLeft = FindRecordForm("Left", ERecordCase::CountOne);
    ASSERT_TRUE(pLeft);
    EXPECT_STREQ(pLeft->m_pszForm, "Left(,1)");
    EXPECT_TRUE(pLeft->m_bRecord);
    EXPECT_EQ(FindRecordForm("Left", ERecordCase::Always), nullptr);
    EXPECT_EQ(CompilerOp(FindRecordForm("Verify", ERecordCase::Statement)->m_pszForm),
              EOp::OpAssertMsgPop);
}

}  // namespace
