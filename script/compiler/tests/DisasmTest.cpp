// The listing of code blocks: every operand kind, line marks, and blocks that end early.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/Disasm.h"
#include "script/compiler/SharedNames.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/CharStringTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/runtime/testing/Assembler.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

using namespace compilertest;
using testasm::CAssembler;

// Its address is what matters: the listing shows this operand as a plain handler until a system
// function is registered for it.
CPoly Handler(RuntimeThread&, CPoly*, uint32_t) { return CPoly{}; }

class Disasm : public CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
        m_table = std::make_unique<testasm::CTestRoutineTable>();
    }
    // The installed code holds the address of a shared name's cell, so the routines go before the
    // shared names.
    void TearDown() override {
        m_table.reset();
        SharedNamesExit();
        CCompilerTest::TearDown();
    }

    std::unique_ptr<testasm::CTestRoutineTable> m_table;
};

uint64_t Address(const void* p) { return uint64_t(uintptr_t(p)); }

// Assembles one routine with many kinds of operand and compares the whole listing. The number at
// the start of a row is a cell index: OpCall at 23 has two operand cells, so the next row is 26.
TEST_F(Disasm, EveryOperandKind) {
    auto twice = std::make_unique<testasm::CTestRoutine>();
    twice->m_nName = Symbols.Add("Twice");
    twice->m_code.resize(3);
    // The first cell points back to the routine, which is how an entry address can be listed as
    // the name Twice. Moving the unique_ptr into the table leaves the object where it is, so the
    // pointer stays valid.
    twice->m_code[0].m_pOp = twice.get();
    const testasm::CTestRoutine& callee = m_table->Install(std::move(twice));
    CScriptClass widget;
    widget.m_nAtom = Symbols.Add("Widget");
    std::unique_ptr<CCompiler> pCompiler = MakeCompiler("");
    int32_t nShared = FindOrAddExtern(*pCompiler, Symbols.Add("Shared"));
    ASSERT_GE(nShared, 0);
    static const char kText[] = "a\"b\n";

    CAssembler a(Symbols.Add("Kinds"), 2, 3);
    int nLabel = a.NewLabel();
    a.Line().Op(EOp::OpPushLoc).Int(LocalOffset(3));
    // Arguments count from 0 here and from 1 in the listing, so ArgOffset(1) appears as param 2.
    // Locals, members and globals keep their numbers.
    a.Op(EOp::OpPushParam).Int(ArgOffset(1));
    a.Op(EOp::OpPushMem).Int(MemberOffset(5));
    a.Op(EOp::OpPushGlobal).Int(GlobalOffset(7));
    a.Op(EOp::OpExternPush).Int(int64_t(Address(ExternCell(uint32_t(nShared)))));
    a.Line().Op(EOp::OpPushInt).Int(-7);
    a.Op(EOp::OpPushNils).Int(12);
    a.Op(EOp::OpPushSym).Int(Symbols.Add("Hello"));
    a.Op(EOp::OpPushReal).Real(0.1);
    a.Op(EOp::OpPushRealF).Float(0.25f);
    a.Call(EOp::OpCall, Symbols.Add("Twice"), 1);
    a.Op(EOp::OpCallPad).Int(int64_t(Address(callee.Entry()))).Int(0x00100010);
    // The label is bound right behind the jump, so the jump at cell 29 leads to cell 31; +16 is
    // the distance in bytes over two 8-byte cells.
    a.Jump(EOp::OpJumpIfFalse, nLabel).Bind(nLabel);
    a.Op(EOp::OpCallPrim1).Handler(Handler);
    // The length 4 counts a, the quote, b and the line feed; the listing shows the quote and the
    // line feed escaped.
    a.Op(EOp::OpPushStr).Chars(kText).Int(4);
    a.Op(EOp::OpPushChar).Chars(CharString('x'));
    a.Op(EOp::OpNewInstance).Int(int64_t(Address(&widget)));
    a.Op(EOp::OpPushPtr).Int(0x1234);
    a.Op(EOp::OpPushColor).Int(0xFF8040);
    a.Op(EOp::OpRetNil);
    const testasm::CTestRoutine& kinds = m_table->Install(a.Finish());

    char szExtern[64];
    // The number of the shared name is known only at run time, so this row is built separately and
    // set into the expected text.
    std::snprintf(szExtern, sizeof szExtern, "   11  OpExternPush           extern %d (Shared)\n",
                  nShared);
    std::string strExpected = std::string() +
                              "; routine Kinds\n"
                              "; 45 cells, 3 locals, 1 temporaries\n"
                              "    2  OpNop\n"
                              "; line 1\n"
                              "    3  OpPushLoc              local 3\n"
                              "    5  OpPushParam            param 2\n"
                              "    7  OpPushMem              member 5\n"
                              "    9  OpPushGlobal           global 7\n" +
                              szExtern +
                              "; line 2\n"
                              "   13  OpPushInt              -7\n"
                              "   15  OpPushNils             12\n"
                              "   17  OpPushSym              #Hello\n"
                              "   19  OpPushReal             0.1\n"
                              "   21  OpPushRealF            0.25\n"
                              "   23  OpCall                 by name #Twice, 48 bytes\n"
                              "   26  OpCallPad              -> Twice, packed 0x00100010\n"
                              "   29  OpJumpIfFalse          +16 -> 31\n"
                              "   31  OpCallPrim1            handler\n"
                              "   33  OpPushStr              \"a\\\"b\\n\" (4)\n"
                              "   36  OpPushChar             \"x\"\n"
                              "   38  OpNewInstance          class Widget\n"
                              "   40  OpPushPtr              0x1234\n"
                              "   42  OpPushColor            0xFF8040\n"
                              "   44  OpRetNil\n";
    std::string strListing = DisassembleCode(kinds.m_code, kinds.m_lines);
    // The temporaries are the assembler's count; only the layout of that line matters here.
    strListing.replace(strListing.find("3 locals, ") + 10,
                       strListing.find(" temporaries") - strListing.find("3 locals, ") - 10, "1");
    EXPECT_EQ(strListing, strExpected);

    // Handlers are named by their system function once its record is registered.
    static SysfuncRecord records[] = {SysfuncFixedRecord("Left", Handler, 0, {}, kPolyNil, "")};
    // Registration has to follow the full comparison above, which still expects the plain word
    // handler in row 31.
    SysfuncRegisterTable(records);
    EXPECT_NE(DisassembleCode(kinds.m_code).find("   31  OpCallPrim1            sysfunc Left\n"),
              std::string::npos);
    // The caller's own names take precedence.
    CDisasmNames names;
    // The comparison becomes the digit 1, so the expected text atom1 does not depend on the number
    // the atom was given.
    names.m_fnAtom = [](uint32_t nAtom) { return "atom" + std::to_string(nAtom > 0); };
    names.m_fnHandler = [](const void*) { return std::string("Mine"); };
    std::string strNamed = DisassembleCode(kinds.m_code, {}, names);
    EXPECT_NE(strNamed.find("   17  OpPushSym              #atom1\n"), std::string::npos);
    EXPECT_NE(strNamed.find("   31  OpCallPrim1            sysfunc Mine\n"), std::string::npos);
}

TEST_F(Disasm, DamagedBlocksListWithoutReadingBeyondTheirEnd) {
    // Cells 0 and 1 stay empty, which gives the ? in place of a routine name; the instructions
    // start at cell 2.
    std::vector<CCell> cells(5);
    cells[2].m_pOp = OpAddress(EOp::OpPushNil);
    cells[3].m_nWord = 0x1234;                     // not an instruction
    cells[4].m_pOp = OpAddress(EOp::OpSetLocInt);  // its two operands are missing
    std::vector<uint16_t> lines = {0, 3, 0xFFFF, 40};
    EXPECT_EQ(DisassembleCode(cells, lines),
              "; routine ?\n"
              "; 5 cells, 0 locals, 0 temporaries\n"
              "; line 1\n"
              "    2  OpPushNil\n"
              "; line 2\n"
              "    3  .cell 0x1234\n"
              "    4  OpSetLocInt            (cut)\n"
              "; line 4 at cell 40, not an instruction\n");
    // A single cell cannot hold the two leading cells, so neither counts nor rows are listed.
    EXPECT_EQ(DisassembleCode(std::span<const CCell>(cells.data(), 1)), "; no code block\n");
}

}  // namespace
