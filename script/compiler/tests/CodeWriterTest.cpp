// The code writer: jump encodings and their patching, NIL runs, the line table, calls by name,
// and code it writes running on the machine.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "script/compiler/CodeWriter.h"
#include "script/compiler/CompilerOps.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Disasm.h"
#include "script/compiler/Routine.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/testing/Assembler.h"

namespace {

using namespace compilertest;

// Puts a code writer on a compiler over an empty text, so that a case can emit cells directly and
// read them back as a listing. Cases write through Write and then look at Listing, Lines, MostHeld
// or the recorded messages. Cells 0 and 1 are the header, so the first instruction of a block
// stands in cell 2, as the expected listings show.
class CodeWriter : public CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
        m_pCompiler = MakeCompiler("");
        m_pCompiler->PrepareEntry(kSourceFunction);
        m_pWriter = std::make_unique<CCodeWriter>(*m_pCompiler);
    }

    // Writes under the compilation's failure handling; false when the compilation ended.
    bool Write(const std::function<void(CCodeWriter&)>& fnWrite) {
        // Run turns an ended compilation into false: fnWrite is cut off at the failing call, and
        // the cells written before it stay in the block.
        return m_pCompiler->Run([&] { fnWrite(*m_pWriter); });
    }

    // The listing without its no-op lines, which the cases use as filler.
    std::string Listing(bool bLines = true) const {
        // With bLines false the span stays empty and the listing has no "; line" rows, which the
        // cases that cut off a fixed number of header rows rely on.
        std::span<const uint16_t> lines;
        if (bLines) lines = m_pWriter->Lines();
        std::istringstream in(DisassembleCode(m_pWriter->Code(), lines));
        std::string strOut, strLine;
        // Dropping a row leaves the cell numbers of the others alone, so a gap in the numbers
        // shows where filler stood.
        while (std::getline(in, strLine))
            if (strLine.find(" OpNop") == std::string::npos) strOut += strLine + "\n";
        return strOut;
    }

    std::unique_ptr<CCompiler> m_pCompiler;
    // Declared after the compiler it is made over, so it is destroyed first.
    std::unique_ptr<CCodeWriter> m_pWriter;
};

// Each OpNop takes one cell, so n is also the distance in cells that the filler adds to a jump.
void Nops(CCodeWriter& w, int n) {
    for (int i = 0; i < n; ++i) w.Emit(EOp::OpNop);
}

// Pins the distances at which a jump changes from a numbered form to OpJump with a displacement.
// Displacements are in bytes, 8 to a cell, counted from the jump's own cell: from cell 67 back to
// cell 2 is (2 - 67) * 8 = -520. A forward jump reserves an operand cell before its distance is
// known, and the numbered form leaves that cell behind, listed as ".cell".
TEST_F(CodeWriter, JumpsAndTheirListings) {
    struct Case {
        const char* pszWhat;
        std::function<void(CCodeWriter&)> fnWrite;
        const char* pszListing;  // after the header lines, without the no-op cells
    };
    const std::vector<Case> cases = {
        {"back over 64 cells",
         [](CCodeWriter& w) {
             Nops(w, 64);
             w.JumpBack(2);
         },
         "   66  OpJumpBack64\n"},
        {"back over 65 cells",
         [](CCodeWriter& w) {
             Nops(w, 65);
             w.JumpBack(2);
         },
         "   67  OpJump                 -520 -> 2\n"},
        {"back over 1 cell",
         [](CCodeWriter& w) {
             Nops(w, 1);
             w.JumpBack(2);
         },
         "    3  OpJumpBack1\n"},
        {"forward over 60 cells",
         [](CCodeWriter& w) {
             // The jump takes cells 2 and 3 and the filler 4 to 63, so the target is cell 64, 62
             // cells on. One more cell of filler makes it 63 cells, and the jump becomes OpJump
             // with 63 * 8 = +504.
             uint32_t o = w.JumpForward();
             Nops(w, 60);
             w.FinishJump(o);
         },
         "    2  OpJumpFwd62\n"
         "    3  .cell 0x0\n"},
        {"forward over 61 cells",
         [](CCodeWriter& w) {
             uint32_t o = w.JumpForward();
             Nops(w, 61);
             w.FinishJump(o);
         },
         "    2  OpJump                 +504 -> 65\n"},
        {"forward over 1 cell",
         [](CCodeWriter& w) {
             uint32_t o = w.JumpForward();
             w.Emit(EOp::OpPop);
             w.FinishJump(o);
         },
         "    2  OpJumpFwd3\n"
         "    3  .cell 0x0\n"
         "    4  OpPop\n"},
        {"forward over nothing is taken back",
         [](CCodeWriter& w) {
             // With nothing between the jump and its target both cells are given back, and
             // OpRetNil lands in cell 2 where the jump stood.
             uint32_t o = w.JumpForward();
             w.FinishJump(o);
             w.Emit(EOp::OpRetNil);
         },
         "    2  OpRetNil\n"},
        {"forward over nothing that a jump lands after",
         [](CCodeWriter& w) {
             uint32_t o = w.JumpForward();
             // Another jump may already count on cell 4. Taking the two cells back would move the
             // code under that target, so they stay as OpSkip and its operand.
             w.MarkTarget();
             w.FinishJump(o);
             w.Emit(EOp::OpRetNil);
         },
         "    2  OpSkip                 0\n"
         "    4  OpRetNil\n"},
        {"a chain of two, the last one over nothing",
         [](CCodeWriter& w) {
             // Unfinished jumps are linked through their operand cells, and 1 ends the chain, a
             // number no operand cell can have since code starts at cell 2. FinishChain takes back
             // the second jump, at cell 7, and then aims the first at cell 7, five cells on; its
             // operand still shows the link 1.
             uint32_t a = w.JumpForward(1);
             Nops(w, 3);
             uint32_t b = w.JumpForward(a);
             w.FinishChain(b, 1);
             w.Emit(EOp::OpRetNil);
         },
         "    2  OpJumpFwd5\n"
         "    3  .cell 0x1\n"
         "    7  OpRetNil\n"},
        {"conditional with a constant, forward",
         [](CCodeWriter& w) {
             // The constant has a cell of its own, so the branch fills cells 2 to 4 and the filler
             // 5 and 6. The displacement counts from the instruction, not from the cell that holds
             // it: (7 - 2) * 8 = +40.
             uint32_t b = w.Branch(EOp::OpBranchGtK, {IntCell(5)});
             Nops(w, 2);
             w.SetTarget(b, w.Count());
         },
         "    2  OpBranchGtK            5, +40 -> 7\n"},
        {"conditional, backward",
         [](CCodeWriter& w) {
             w.Emit(EOp::OpNop);
             uint32_t b = w.Branch(EOp::OpJumpIfTrue);
             w.SetTarget(b, 2);
         },
         "    3  OpJumpIfTrue           -8 -> 2\n"},
        {"TRY resuming after the jump over its handler",
         [](CCodeWriter& w) {
             uint32_t t = w.Branch(EOp::OpTry);
             w.Emit(EOp::OpThrowNil);
             w.Emit(EOp::OpEndTry);
             uint32_t o = w.JumpForward();
             // JumpForward returns the jump's operand cell, here 7, so o - 1 is the jump itself in
             // cell 6 and OpTry gets (6 - 2) * 8 = +32.
             w.SetTarget(t, o - 1);
             w.MarkTarget();
             w.Emit(EOp::OpEndTry);
             w.FinishJump(o);
         },
         "    2  OpTry                  +32 -> 6\n"
         "    4  OpThrowNil\n"
         "    5  OpEndTry\n"
         "    6  OpJumpFwd3\n"
         "    7  .cell 0x0\n"
         "    8  OpEndTry\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Empties the code buffer shared by the cases, so that each block starts at cell 0 again
        // and the expected cell numbers hold.
        m_pCompiler->m_nCodeUsed = 0;
        ASSERT_TRUE(Write([&](CCodeWriter& w) {
            w.Begin(0);
            w.Hold(2);  // the values the branches of the cases take, pushed before
            c.fnWrite(w);
        }));
        std::string strListing = Listing(false);
        // Cuts behind the second newline, which ends the rows for the routine and the sizes.
        EXPECT_EQ(strListing.substr(strListing.find('\n', strListing.find('\n') + 1) + 1),
                  c.pszListing);
    }
    EXPECT_TRUE(m_messages.empty());
}

// A jump to its own cell has displacement 0 and is listed in the OpJump form. The message is only
// a warning, so Write still returns true and the jump is in the code.
TEST_F(CodeWriter, AJumpToItselfWarnsOfAnEmptyEndlessLoop) {
    ASSERT_TRUE(Write([](CCodeWriter& w) {
        w.Begin(0);
        w.JumpBack(w.Count());
    }));
    EXPECT_EQ(LastMessage(), "Empty endless loop");
    EXPECT_EQ(m_messages.back().nLevel, 1);
    EXPECT_NE(Listing().find("    2  OpJump                 +0 -> 2\n"), std::string::npos);
}

TEST_F(CodeWriter, NilPushesMergeUpToEight) {
    ASSERT_TRUE(Write([](CCodeWriter& w) {
        w.Begin(0);
        // Eight of these pushes fold into OpPushNil8, and the ninth begins a new instruction.
        for (int i = 0; i < 9; ++i) w.PushNil();
        w.Emit(EOp::OpPop);
        w.PushNils(3);
        w.MarkTarget();  // a jump lands here: the next NIL is a push of its own
        w.PushNil();
        // Nine NILs at once take the counted instruction, which is not joined with the single push
        // before it.
        w.PushNils(9);
    }));
    EXPECT_EQ(Listing().substr(Listing().find("    2")),
              "    2  OpPushNil8\n"
              "    3  OpPushNil\n"
              "    4  OpPop\n"
              "    5  OpPushNil3\n"
              "    6  OpPushNil\n"
              "    7  OpPushNils             9\n");
}

// A value with an instruction of its own needs no operand; other integers go to OpPushInt. Other
// reals take OpPushRealF if a float holds them exactly, else OpPushReal: 0.25 survives the trip
// through float, 0.1 does not, 1e300 is out of range, and the NaN would lose its lowest bit. Since
// -0.0 == 0.0 is true, a plain comparison would give -0.0 the form OpPushReal0 and lose its sign.
TEST_F(CodeWriter, ConstantsTakeTheirShortestForm) {
    struct Case {
        std::function<void(CCodeWriter&)> fnPush;
        const char* pszLine;
    };
    // OpPushRealPi stands for exactly this bit pattern: the same number rounded to float is a
    // different double and takes OpPushRealF below.
    const double dPi = std::bit_cast<double>(0x400921FB54442D18ull);
    const std::vector<Case> cases = {
        {[](CCodeWriter& w) { w.PushInt(0); }, "OpPushInt0"},
        {[](CCodeWriter& w) { w.PushInt(16); }, "OpPushInt16"},
        {[](CCodeWriter& w) { w.PushInt(17); }, "OpPushInt              17"},
        {[](CCodeWriter& w) { w.PushInt(-16); }, "OpPushIntM16"},
        {[](CCodeWriter& w) { w.PushInt(-17); }, "OpPushInt              -17"},
        {[](CCodeWriter& w) { w.PushInt(-100); }, "OpPushIntM100"},
        {[](CCodeWriter& w) { w.PushInt(1000000); }, "OpPushInt1000000"},
        {[](CCodeWriter& w) { w.PushInt(INT32_MIN); }, "OpPushInt              -2147483648"},
        {[](CCodeWriter& w) { w.PushReal(0.1); }, "OpPushReal             0.1"},
        {[](CCodeWriter& w) { w.PushReal(0.25); }, "OpPushRealF            0.25"},
        {[](CCodeWriter& w) { w.PushReal(0.0); }, "OpPushReal0"},
        {[](CCodeWriter& w) { w.PushReal(-0.0); }, "OpPushRealF            -0"},
        {[](CCodeWriter& w) { w.PushReal(-0.5); }, "OpPushRealMinusHalf"},
        {[=](CCodeWriter& w) { w.PushReal(dPi); }, "OpPushRealPi"},
        {[=](CCodeWriter& w) { w.PushReal(double(float(dPi))); },
         "OpPushRealF            3.1415927"},
        {[](CCodeWriter& w) { w.PushReal(1e300); }, "OpPushReal             1e+300"},
        {[](CCodeWriter& w) { w.PushReal(std::bit_cast<double>(0x7FF8000000000001ull)); },
         "OpPushReal             nan"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLine);
        m_pCompiler->m_nCodeUsed = 0;
        ASSERT_TRUE(Write([&](CCodeWriter& w) {
            w.Begin(0);
            c.fnPush(w);
        }));
        std::string strListing = Listing(false);
        // The whole rest of the listing is compared, so a second instruction behind the push would
        // fail the case too.
        EXPECT_EQ(strListing.substr(strListing.find("    2  ") + 7), std::string(c.pszLine) + "\n");
    }
}

TEST_F(CodeWriter, LinesRecordTheFirstStatementOfEachNewLine) {
    ASSERT_TRUE(Write([](CCodeWriter& w) {
        w.Begin(1);
        w.RecordLine(0);  // entry 0 is there from the start
        w.Emit(EOp::OpPushInt1);
        w.RecordLine(2);
        w.Emit(EOp::OpPopLoc1);
        w.RecordLine(2);  // a second statement on the line
        w.Emit(EOp::OpPushLoc1);
        w.RecordLine(1);  // a line below the highest one recorded
        w.Emit(EOp::OpPop);
        w.RecordLine(5);
        w.Emit(EOp::OpRetNil);
    }));
    std::span<const uint16_t> lines = m_pWriter->Lines();
    EXPECT_EQ(std::vector<uint16_t>(lines.begin(), lines.end()),
              (std::vector<uint16_t>{0, 0xFFFF, 3, 0xFFFF, 0xFFFF, 6}));
    EXPECT_EQ(Listing(),
              "; routine ?\n"
              "; 7 cells, 1 locals, 0 temporaries\n"
              "; line 1\n"
              "    2  OpPushInt1\n"
              "; line 3\n"
              "    3  OpPopLoc1\n"
              "    4  OpPushLoc1\n"
              "    5  OpPop\n"
              "; line 6\n"
              "    6  OpRetNil\n");
}

// Emit compares the operands given with those the instruction has, and Branch demands an
// instruction with a displacement. Either fault ends the compilation at that call.
TEST_F(CodeWriter, WrongOperandsEndTheCompilation) {
    EXPECT_FALSE(Write([](CCodeWriter& w) {
        w.Begin(0);
        w.Emit(EOp::OpPushInt);
    }));
    EXPECT_EQ(LastMessage(), "code writer: wrong operand count for OpPushInt");
    EXPECT_FALSE(Write([](CCodeWriter& w) { w.Branch(EOp::OpPushInt); }));
    EXPECT_EQ(LastMessage(), "code writer: no displacement in OpPushInt");
}

TEST_F(CodeWriter, TheBlockEndsAt32768Cells) {
    EXPECT_FALSE(Write([](CCodeWriter& w) {
        w.Begin(0);
        // Two header cells, 32763 of filler and the OpRetNil make 32766, which leaves two cells
        // free.
        Nops(w, 32766 - 3);
        w.Emit(EOp::OpRetNil);
        EXPECT_EQ(w.Count(), 32766u);
        // Emit writes the instruction it is given, so 7 takes two cells here, while PushInt picks
        // a numbered form for small values.
        w.Emit(EOp::OpPushInt, {7});  // fits: the cells 32766 and 32767
        w.Emit(EOp::OpRetNil);
    }));
    // The refused OpRetNil adds nothing to the count.
    EXPECT_EQ(m_pCompiler->m_nCodeUsed, 32768u);
    EXPECT_EQ(LastMessage(), "OUT OF MEMORY for CodeBuf");
}

// Bookkeeping faults of the generator end the compilation where they happen.
TEST_F(CodeWriter, WrongStackEffectsAreInternalErrors) {
    // EmitCall compares the count passed with what the instruction takes, be it fixed as for
    // OpCallPrim2 or given in an operand as for OpArrayBuild. This comes before the held values
    // are released: the mismatch cases hold nothing, yet the message speaks of the mismatch. A
    // count of -1 marks an instruction that is no call.
    struct Case {
        const char* pszWhat;
        std::function<void(CCodeWriter&)> fnWrite;
        const char* pszMessage;  // null: no error
    };
    const Case kCases[] = {
        {"released more than held", [](CCodeWriter& w) { w.Hold(1), w.Hold(-2); },
         "Internal error: 2 temporaries released of 1 held"},
        {"held and released", [](CCodeWriter& w) { w.Hold(2), w.Hold(-2); }, nullptr},
        {"instruction of another overload",
         [](CCodeWriter& w) { w.EmitCall(EOp::OpArrayGetChecked1, 3); },
         "Internal error: OpArrayGetChecked1 takes 2 values, the call passes 3"},
        {"count operand differs", [](CCodeWriter& w) { w.EmitCall(EOp::OpArrayBuild, 3, {2}); },
         "Internal error: OpMakeArray takes 2 values, the call passes 3"},
        {"primitive of another arity", [](CCodeWriter& w) { w.EmitCall(EOp::OpCallPrim2, 1, {0}); },
         "Internal error: OpCallPrim2 takes 2 values, the call passes 1"},
        {"no call", [](CCodeWriter& w) { w.EmitCall(EOp::OpAdd, 2); },
         "Internal error: OpAdd takes -1 values, the call passes 2"},
        {"matching call",
         [](CCodeWriter& w) { w.PushInt(1), w.PushInt(2), w.PushInt(3), w.EmitCall(EOp::OpArrayBuild, 3, {3}); },
         nullptr},
        // The writer counts the rows of what it writes: taking more than is held is a fault.
        {"instruction takes more than held",
         [](CCodeWriter& w) { w.PushInt(1), w.Emit(EOp::OpAdd); },
         "Internal error: 2 temporaries released of 1 held"},
        {"call takes more than held",
         [](CCodeWriter& w) { w.PushInt(1), w.EmitCall(EOp::OpArrayBuild, 3, {3}); },
         "Internal error: 3 temporaries released of 1 held"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszWhat);
        // A new compiler and writer for each case, so that neither an ended compilation nor values
        // still held reach the next one. The recorded messages do pile up, which is why only the
        // last is looked at.
        m_pCompiler = MakeCompiler("");
        m_pCompiler->PrepareEntry(kSourceFunction);
        m_pWriter = std::make_unique<CCodeWriter>(*m_pCompiler);
        bool bDone = Write([&](CCodeWriter& w) {
            w.Begin(0);
            test.fnWrite(w);
        });
        EXPECT_EQ(bDone, test.pszMessage == nullptr);
        if (test.pszMessage) {
            EXPECT_EQ(LastMessage(), test.pszMessage);
        }
    }
}

// The temporaries are counted from the rows of what is written, calls included: a method
// call's SELF lies above its arguments while it runs.
TEST_F(CodeWriter, TemporariesFollowTheRows) {
    uint32_t nAtom = Symbols.Add("Callee");
    struct Case {
        const char* pszWhat;
        std::function<void(CCodeWriter&)> fnWrite;
        // The peak, not what is left at the end: the operator case ends with one value but needs
        // room for two.
        uint32_t nMostHeld;
    };
    const Case kCases[] = {
        {"operator", [](CCodeWriter& w) { w.PushInt(1), w.PushInt(2), w.Emit(EOp::OpAdd); }, 2},
        {"merged NILs", [](CCodeWriter& w) { w.PushNils(3); }, 3},
        {"counted NILs", [](CCodeWriter& w) { w.PushNils(9); }, 9},
        {"duplicate", [](CCodeWriter& w) { w.Emit(EOp::OpPushParam1), w.Emit(EOp::OpDup); }, 2},
        {"function call",
         [&](CCodeWriter& w) {
             w.PushInt(1), w.PushInt(2), w.CallByName(ECallForm::Function, nAtom, 2);
         },
         2},
        {"method call",
         [&](CCodeWriter& w) {
             // Two arguments and SELF make 3. Afterwards the result and the pushed 3 make only 2,
             // so the peak can come from nowhere but the call.
             w.PushInt(1), w.PushInt(2), w.CallByName(ECallForm::Self, nAtom, 2);
             w.PushInt(3), w.Emit(EOp::OpAdd);
         },
         3},
        {"trace of a slot", [](CCodeWriter& w) { w.Emit(EOp::OpTraceLoc, {0, IntCell(-16)}); }, 3},
        {"assertion as a statement",
         [&](CCodeWriter& w) { w.PushInt(1), w.Verify(true, "x", nAtom); }, 1},
        {"assertion as a value",
         [&](CCodeWriter& w) { w.PushInt(1), w.Verify(false, "x", nAtom); }, 2},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszWhat);
        m_pCompiler->m_nCodeUsed = 0;
        ASSERT_TRUE(Write([&](CCodeWriter& w) {
            // Begin has to start the peak afresh: the duplicate case expects 2 right after a case
            // that reached 9.
            w.Begin(0);
            test.fnWrite(w);
        }));
        EXPECT_EQ(m_pWriter->MostHeld(), test.nMostHeld);
    }
}

TEST_F(CodeWriter, CopyToHandsTheBlockAndLinesToTheRoutine) {
    ASSERT_TRUE(Write([](CCodeWriter& w) {
        w.Begin(2);
        w.RecordLine(1);
        w.Emit(EOp::OpPushInt1);
        w.Emit(EOp::OpPushInt2);
        w.Emit(EOp::OpAdd);
        w.Emit(EOp::OpRetTop);
    }));
    Routine routine;
    // Two header cells and four instructions without operands.
    ASSERT_EQ(m_pWriter->CopyTo(routine), 6u);
    EXPECT_EQ(routine.m_pCode[0], uint64_t(uintptr_t(&routine)));
    // Both sizes are in bytes, 16 to a value, with the locals in the low 32 bits and the
    // temporaries in the high 32. The two pushes before OpAdd set the peak of 2.
    EXPECT_EQ(routine.m_pCode[1], 32u | uint64_t(32) << 32) << "2 locals, 2 temporaries";
    // An instruction cell holds the address that OpAddress gives for it, not its EOp number.
    EXPECT_EQ(routine.m_pCode[2], uint64_t(uintptr_t(OpAddress(EOp::OpPushInt1))));
    ASSERT_EQ(routine.m_nLineCount, 2u);
    EXPECT_EQ(routine.m_pLines[0], 0u);
    // Cells in the line table count from the start of the block, header included, so the first
    // instruction is cell 2.
    EXPECT_EQ(routine.m_pLines[1], 2u);
}

// Code from the writer runs on the machine, and a call by name is rewritten at its first run.
class WrittenCode : public CodeWriter {
protected:
    void SetUp() override {
        CodeWriter::SetUp();
        SimInit();
        m_pThread = &CurrentRuntimeThread();
        m_table = std::make_unique<testasm::CTestRoutineTable>();
    }
    void TearDown() override {
        // The table goes first, while the symbols its routines are named by still exist; the base
        // TearDown ends the symbol table.
        m_table.reset();
        CodeWriter::TearDown();
    }

    // The written block as a routine of the stand-in table.
    const testasm::CTestRoutine& Install(uint32_t nName, uint32_t nParams, uint32_t nLocals) {
        // The cells are copied, so the compiler's buffer can be emptied for the next routine while
        // this one stays callable. MostHeld speaks of the block written last, so Install has to
        // come before the next Write, and nLocals should be the number given to Begin.
        auto pRoutine = std::make_unique<testasm::CTestRoutine>();
        pRoutine->m_nName = nName;
        pRoutine->m_nParams = nParams;
        pRoutine->m_nLocals = nLocals;
        std::span<const CCell> code = m_pWriter->Code();
        pRoutine->m_code.assign(code.begin(), code.end());
        // The header must lead back to the routine that owns the copy. Moving the unique_ptr below
        // does not move the object, so the address stays good.
        pRoutine->m_code[kCodeRoutineCell].m_pOp = pRoutine.get();
        pRoutine->m_code[kCodeSizesCell].m_nWord =
            uint64_t(nLocals) * kValueSize | uint64_t(m_pWriter->MostHeld()) * kValueSize << 32;
        return m_table->Install(std::move(pRoutine));
    }

    RuntimeThread* m_pThread = nullptr;
    std::unique_ptr<testasm::CTestRoutineTable> m_table;
};

TEST_F(WrittenCode, ALoopAndACallByNameRun) {
    uint32_t nTwice = Symbols.Add("Twice"), nCount = Symbols.Add("CountTo");
    // Twice(x): x + x
    ASSERT_TRUE(Write([](CCodeWriter& w) {
        w.Begin(0);
        w.Emit(EOp::OpPushParam1);
        w.Emit(EOp::OpDouble);
        w.Emit(EOp::OpRetTop);
    }));
    Install(nTwice, 1, 0);
    // CountTo(n): i := 0; REPEAT i := i + 1 UNTIL i >= n; RETURN Twice(i)
    m_pCompiler->m_nCodeUsed = 0;
    // Set inside the lambda and checked at the end: CallByName returns the cell of the call
    // itself, unlike JumpForward, which returns the operand cell.
    uint32_t nCall = 0;
    ASSERT_TRUE(Write([&](CCodeWriter& w) {
        w.Begin(1);
        w.Emit(EOp::OpSetLocZero1);
        uint32_t nLoop = w.Count();
        w.Emit(EOp::OpIncLoc1);
        w.Emit(EOp::OpPushLoc1);
        w.Emit(EOp::OpPushParam1);
        // Jumps back while i < n, so the loop ends with i = n. From cell 6 to cell 3 is (3 - 6) *
        // 8 = -24.
        w.SetTarget(w.Branch(EOp::OpBranchLt), nLoop);
        w.Emit(EOp::OpPushLoc1);
        nCall = w.CallByName(ECallForm::Function, nTwice, 1);
        w.Emit(EOp::OpRetTop);
    }));
    const testasm::CTestRoutine& counter = Install(nCount, 1, 1);
    EXPECT_EQ(DisassembleCode(counter.m_code, m_pWriter->Lines()),
              "; routine CountTo\n"
              "; 13 cells, 1 locals, 2 temporaries\n"
              "; line 1\n"
              "    2  OpSetLocZero1\n"
              "    3  OpIncLoc1\n"
              "    4  OpPushLoc1\n"
              "    5  OpPushParam1\n"
              "    6  OpBranchLt             -24 -> 3\n"
              "    8  OpPushLoc1\n"
              "    9  OpCall                 by name #Twice, 48 bytes\n"
              "   12  OpRetTop\n");

    CPoly arg = CPoly::Int(5), result;
    // With n = 5 the loop leaves i at 5, and Twice returns 10.
    ASSERT_EQ(SimCallFunction(nCount, result, 1, &arg, *m_pThread), 1);
    EXPECT_EQ(result.Tag(), kPolyInt);
    EXPECT_EQ(result.IntValue(), 10);
    // The first run has put the routine in place of the name, in the installed copy and in the
    // same cells, so the call is still listed at cell 9.
    std::string strAfter = DisassembleCode(counter.m_code);
    EXPECT_NE(strAfter.find("    9  OpCall                 -> Twice, 48 bytes\n"),
              std::string::npos)
        << strAfter;
    EXPECT_EQ(nCall, 9u);
}

// IF x THEN r := 1 ELSE r := 2 ENDIF; RETURN r, with the ELSE part padded so that the jump at the
// end of THEN takes each of its finished forms, and a jump over nothing that a target keeps.
TEST_F(WrittenCode, FinishedJumpsRunAsWritten) {
    struct Case {
        int nFiller;
        const char* pszJump;  // the finished jump at the end of THEN
    };
    // The jump stands in cell 7 and its target is cell 11 plus the filler: 11 - 7 = 4 with none,
    // 69 - 7 = 62 with 58 cells, and 70 - 7 = 63 with 59, which is one too many for a numbered
    // form.
    for (auto [nFiller, pszJump] :
         std::initializer_list<Case>{{0, "    7  OpJumpFwd4\n"},
                                     {58, "    7  OpJumpFwd62\n"},  // over 60 cells
                                     {59, "    7  OpJump                 +504 -> 70\n"}}) {
        SCOPED_TRACE(nFiller);
        // Each filler gets a name of its own, so the calls below reach the routine just installed.
        uint32_t nPick = Symbols.Add(("Pick" + std::to_string(nFiller)).c_str());
        m_pCompiler->m_nCodeUsed = 0;
        ASSERT_TRUE(Write([&](CCodeWriter& w) {
            w.Begin(1);
            w.Emit(EOp::OpPushParam1);
            uint32_t nElse = w.Branch(EOp::OpJumpIfFalse);
            w.PushInt(1);
            w.Emit(EOp::OpPopLoc1);
            uint32_t nEnd = w.JumpForward();
            w.SetTarget(nElse, w.Count());
            // The false branch lands here, so nothing written next may be merged with or taken
            // back into the code before it.
            w.MarkTarget();
            Nops(w, nFiller);
            w.PushInt(2);
            w.Emit(EOp::OpPopLoc1);
            w.FinishJump(nEnd);
            uint32_t nNothing = w.JumpForward();
            w.MarkTarget();
            w.FinishJump(nNothing);  // stays as OpSkip over its operand
            w.Emit(EOp::OpPushLoc1);
            w.Emit(EOp::OpRetTop);
        }));
        const testasm::CTestRoutine& pick = Install(nPick, 1, 1);
        std::string strListing = DisassembleCode(pick.m_code);
        EXPECT_NE(strListing.find(pszJump), std::string::npos) << strListing;
        EXPECT_NE(strListing.find("  OpSkip                 0\n"), std::string::npos) << strListing;
        // TRUE runs THEN and so takes the finished jump over ELSE; FALSE enters ELSE behind it.
        // Both paths then pass the OpSkip, and running into its operand cell would break them.
        for (auto [bArg, nExpect] : {std::pair{1u, 1}, std::pair{0u, 2}}) {
            CPoly arg = CPoly::Bool(bArg), result;
            ASSERT_EQ(SimCallFunction(nPick, result, 1, &arg, *m_pThread), 1);
            EXPECT_EQ(result.Tag(), kPolyInt);
            EXPECT_EQ(result.IntValue(), nExpect);
        }
    }
}

TEST_F(WrittenCode, AFailingVerifyCallsTheAssertionWithItsText) {
    uint32_t nAssert = Symbols.Add("Assertion"), nCheck = Symbols.Add("Check"),
             nCheckStmt = Symbols.Add("CheckStatement");
    // Static, so the text is still there when the installed code runs.
    static const char kText[] = "x > 0";
    // Assertion(text): the text goes into GLOBAL 0.
    ASSERT_TRUE(Write([](CCodeWriter& w) {
        w.Begin(0);
        w.Emit(EOp::OpPushParam1);
        w.Emit(EOp::OpPopGlobal, {GlobalOffset(0)});
        w.Emit(EOp::OpRetNil);
    }));
    Install(nAssert, 1, 0);
    // Check(x): RETURN Verify(x); CheckStatement(x): Verify(x) as a statement, RETURN 7.
    for (bool bStatement : {false, true}) {
        m_pCompiler->m_nCodeUsed = 0;
        ASSERT_TRUE(Write([&](CCodeWriter& w) {
            w.Begin(0);
            w.Emit(EOp::OpPushParam1);
            w.Verify(bStatement, kText, nAssert);
            // The statement form leaves no value behind, so OpRetTop needs one pushed for it.
            if (bStatement) w.PushInt(7);
            w.Emit(EOp::OpRetTop);
        }));
        Install(bStatement ? nCheckStmt : nCheck, 1, 0);
    }
    struct Case {
        uint32_t nRoutine;
        CPoly arg;
        CPoly result;
        bool bAsserted;
    };
    // Any nonzero BOOL passes and comes back unchanged, 7 staying 7. Another type fails even when
    // its value is 1, and the value form then returns FALSE. The last row shows that the routine
    // carries on after Assertion returns: it still gives 7.
    for (const Case& c : std::initializer_list<Case>{
             {nCheck, CPoly::Bool(1), CPoly::Bool(1), false},
             {nCheck, CPoly::Bool(7), CPoly::Bool(7), false},
             {nCheck, CPoly::Bool(0), CPoly::Bool(0), true},
             {nCheck, CPoly::Int(1), CPoly::Bool(0), true},  // not a BOOL: FALSE
             {nCheckStmt, CPoly::Bool(1), CPoly::Int(7), false},
             {nCheckStmt, CPoly::Int(1), CPoly::Int(7), true},
         }) {
        SCOPED_TRACE(std::string(GetAtomText(c.nRoutine)) + " " + std::to_string(c.arg.Tag()));
        // Clears what an earlier case stored, so a tag of 0 afterwards means Assertion was not
        // called.
        m_pThread->m_pGlobalPage[0] = CPoly{};
        CPoly result;
        ASSERT_EQ(SimCallFunction(c.nRoutine, result, 1, &c.arg, *m_pThread), 1);
        EXPECT_EQ(result.Tag(), c.result.Tag());
        // Compares the whole word, not just its truth, so a BOOL 7 turned into 1 would be noticed.
        EXPECT_EQ(result.Word(), c.result.Word());
        const CPoly& text = m_pThread->m_pGlobalPage[0];
        if (!c.bAsserted) {
            EXPECT_EQ(text.Tag(), 0u);
            continue;
        }
        ASSERT_EQ(text.Tag(), kPolyString);
        EXPECT_EQ(std::string(text.Chars(), text.AsStringSpan().m_nLength), kText);
    }
}

}  // namespace
