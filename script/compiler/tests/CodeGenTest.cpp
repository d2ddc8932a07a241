// The code generator of expressions, assignments and calls: golden listings of what it writes,
// its messages, and code that runs on the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "script/compiler/CodeGen.h"
#include "script/compiler/CodeWriter.h"
#include "script/compiler/CompilerOps.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Disasm.h"
#include "script/compiler/Expression.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/tests/CodeGenTestUtil.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/testing/Programs.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

using namespace compilertest;

// A system function the tests register: its facts for the parser, its handler for the calls.
struct CSysfuncSpec {
    // The registered record keeps a pointer into this string, so the spec has to stay in place for
    // as long as the record is in use.
    std::string strName;
    uint32_t nMin;
    uint32_t nMax;
    // Result type bits, which some specs combine with a kSysResult flag that selects another call
    // form.
    uint32_t nResult;
    SysfuncHandler pHandler;
    uint8_t nClass = 0;
    // Accepted types by argument index; arguments past the end of the list keep the zero mask of a
    // fresh record.
    std::vector<uint32_t> masks = {};
};

// Folds the arguments into decimal digits, so the result shows both their order and the padding.
// Fix3(1, 2, 3) gives 123, while Fix3(1) arrives with two NILs, which count as 0, and gives 100.
CPoly Add3(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    int32_t n = 0;
    for (uint32_t i = 0; i < nArgs; ++i)
        n = n * 10 + (pArgs[i].Tag() == kPolyInt ? pArgs[i].IntValue() : 0);
    return CPoly::Int(n);
}

// A handler that answers N, so that no two records share one.
template <int N>
CPoly Answer(RuntimeThread&, CPoly*, uint32_t) {
    return CPoly::Int(N);
}

// Fixture that compiles a text and then looks at the outcome. Compile replaces the compiler, the
// writer and the messages, and LastLine, Warnings and Run read what the latest Compile left.
// Routines, globals, extra options and system functions must be set up before the Compile that
// should see them.
class CodeGen : public CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
        SimInit();
        m_pThread = &CurrentRuntimeThread();
        m_table = std::make_unique<testasm::CTestRoutineTable>();
        // The lookup captures this, so the previous one is kept and put back in TearDown before
        // the fixture goes away.
        m_prevRoutines = SetCompilerRoutineLookup([this](uint32_t nAtom) -> const Routine* {
            // The first match wins: adding a second routine under the same name would not replace
            // the earlier one.
            for (const auto& pRoutine : m_routines)
                if (pRoutine->m_nName == nAtom) return pRoutine.get();
            // A null answer means the name is unknown at compile time; the listings then show the
            // call as "by name", as for f.
            return nullptr;
        });
    }
    void TearDown() override {
        // Goes first, so that no lookup can reach m_routines through this fixture once the
        // teardown is under way.
        SetCompilerRoutineLookup(std::move(m_prevRoutines));
        SyscallExit();  // the registry empties with the records
        // The writer was built on a reference to the compiler, so it is released before it.
        m_pWriter.reset();
        m_pCompiler.reset();
        m_table.reset();
        CCompilerTest::TearDown();
    }

    // A compiled FUNCTION of nParams parameters that returns NIL.
    Routine& AddRoutine(const char* pszName, uint32_t nParams) {
        auto pRoutine = std::make_shared<Routine>();
        pRoutine->m_nName = Symbols.Add(pszName);
        pRoutine->m_nArgCount = nParams;
        // The array starts zeroed. Its first two cells are the header and the only instruction
        // sits in cell 2, the same start LastLine assumes.
        pRoutine->m_pCode = std::make_unique<uint64_t[]>(3);
        // The code points back at its own routine. The object lives on the heap behind a shared
        // pointer, so this address stays valid when m_routines grows.
        pRoutine->m_pCode[kCodeRoutineCell] = AddressCell(pRoutine.get());
        pRoutine->m_pCode[2] = AddressCell(OpAddress(EOp::OpRetNil));
        m_routines.push_back(pRoutine);
        return *pRoutine;
    }

    // Compiles the lines as expression statements; with bValue the last line is the routine's
    // result. False when the compilation ended.
    bool Compile(const std::string& strText, bool bSCode = true, bool bValue = false) {
        // Without this, Warnings would also return the messages of earlier compilations in the
        // same test.
        m_messages.clear();
        // The old writer refers to the compiler that is about to be replaced, so it has to go
        // before MakeCompiler's result is assigned.
        m_pWriter.reset();
        CompilerOptionBlock options = CodeGenOptions(bSCode);
        // Applied after the defaults, so an extra option overrides the value CodeGenOptions chose.
        for (auto [nOption, nValue] : m_extraOptions) options[nOption] = nValue;
        m_pCompiler = MakeCompiler(strText, options);
        m_pWriter = std::make_unique<CCodeWriter>(*m_pCompiler);
        CCompiler& c = *m_pCompiler;
        CCodeWriter& w = *m_pWriter;
        return c.Run([&] {
            c.PrepareEntry(kSourceFunction);
            // Entered before the first line is parsed, so that these names resolve as GLOBALs with
            // the given slots.
            for (auto [nAtom, nSlot] : m_globals) SymbolEnter(c, nAtom, kSymGlobal, nSlot);
            if (!bValue) {
                CodeGenExpressionLines(c, w);
                return;
            }
            w.Begin(0);
            CCodeGen gen(c, w);
            c.NextToken();
            // The tree of the latest line, held back until it is known whether another line
            // follows. In "x := 5\nx * 2" the first tree is generated by Effect once the second
            // line is reached, and the second by Value. A bValue text therefore needs at least one
            // expression.
            CTreeNode* pLast = nullptr;
            for (;;) {
                while (c.m_nToken == kTokEndOfLine) c.NextToken();
                // Tested after the line ends are skipped, so blank lines and a trailing newline do
                // not start another expression.
                if (c.m_nToken == kTokEndOfText) break;
                // The previous line's code must be written before RecordLine marks where the next
                // one begins; otherwise LastLine would count it as part of the later line.
                if (pLast) gen.Effect(pLast);
                w.RecordLine(uint32_t(c.m_nLine));
                pLast = ParseExpression(c);
                c.ExpectEndOfLine();
            }
            gen.Value(pLast);
            // Returns the value that gen.Value left on top of the stack, which Run then hands to
            // the test.
            w.Emit(EOp::OpRetTop);
        });
    }

    // The instructions of the last source line, one "name operands" item each, joined by " | ".
    std::string LastLine() const {
        // The entries are used as cell positions, the last one being where the final line's code
        // starts. With no entry the listing is taken from cell 2, just past the header.
        std::span<const uint16_t> lines = m_pWriter->Lines();
        uint32_t nFrom = lines.empty() ? 2 : lines.back();
        std::string strOut;
        for (const CListingItem& item : ListingItems(DisassembleCode(m_pWriter->Code())))
            if (item.Cell() >= nFrom && item.strText != "OpRetNil")
                AppendItem(strOut, item.strText);
        return strOut;
    }

    // Holds errors as well as warnings, each prefixed by its level; a compilation that ended has a
    // level -1 message last in these tests.
    std::vector<std::string> Warnings() const { return MessageTexts(m_messages); }

    // Runs the compiled block as a routine made from the writer.
    CPoly Run() {
        // Run needs a successful Compile with bValue. The sizes cell is written anew after the
        // copy: the low 32 bits hold the bytes of the LOCALs, the high 32 bits the bytes of the
        // most values held on the stack at once.
        Routine routine;
        m_pWriter->CopyTo(routine);
        // The block was begun before the body named its LOCALs.
        routine.m_pCode[kCodeSizesCell] = uint64_t(m_pCompiler->m_nLocalCount) * kValueSize |
                                          uint64_t(m_pWriter->MostHeld()) * kValueSize << 32;
        CPoly result;
        // EXPECT is used because ASSERT needs a function returning void; after a failed call the
        // result is still returned and compared.
        EXPECT_EQ(SimCallRoutine(routine.Code(), result, 0, nullptr, *m_pThread), 1);
        return result;
    }

    // Registers a record per spec, with the help text "help".
    void Register(const std::vector<CSysfuncSpec>& specs) {
        // The specs are copied into the fixture because the records point at their name strings.
        // Both vectors get their full size before the first registration, so no element moves
        // afterwards.
        m_specs = specs;
        m_records.assign(specs.size(), SysfuncRecord{});
        for (size_t i = 0; i < m_specs.size(); ++i) {
            const CSysfuncSpec& s = m_specs[i];
            SysfuncRecord& record = m_records[i];
            record.m_pHandler = s.pHandler;
            record.m_nClass = s.nClass;
            // The counts are stored in one byte, so 255, which VarS uses as its maximum, is the
            // largest that fits.
            record.m_nMinArgs = uint8_t(s.nMin);
            record.m_nMaxArgs = uint8_t(s.nMax);
            // This i counts arguments and hides the record index; s and record are already bound,
            // so the lines below still fill the right record.
            for (size_t i = 0; i < s.masks.size(); ++i) record.m_aArgMasks[i] = s.masks[i];
            record.m_nResult = s.nResult;
            record.m_pszName = s.strName.c_str();
            record.m_pszHelp = "help";
            // Comes last, when each field above has been filled in.
            SysfuncRegister(record);
        }
    }
    const SysfuncRecord& Record(const char* pszName) const {
        for (const SysfuncRecord& record : m_records)
            if (std::strcmp(record.m_pszName, pszName) == 0) return record;
        // A misspelt name in a test ends in an exception carrying that name, not in a reference to
        // some other record.
        throw std::logic_error(pszName);
    }
    std::vector<CSysfuncSpec> m_specs;
    std::vector<SysfuncRecord> m_records;
    // Stays in force for each later Compile until the test assigns a new list.
    std::vector<std::pair<ECompilerOption, int32_t>> m_extraOptions;
    std::vector<std::pair<uint32_t, uint32_t>> m_globals;  // atom, slot
    std::vector<std::shared_ptr<Routine>> m_routines;
    CompilerRoutineLookup m_prevRoutines;
    // Declared before the writer, so that destruction in reverse order also releases the writer
    // first.
    std::unique_ptr<CCompiler> m_pCompiler;
    std::unique_ptr<CCodeWriter> m_pWriter;
    RuntimeThread* m_pThread = nullptr;
    // Routines found by name at run time, such as fib. The compiler's lookup reads m_routines
    // instead.
    std::unique_ptr<testasm::CTestRoutineTable> m_table;
};

// The listings name instructions as the machine's list does: its OpIncLoc4 is the compiler's
// OpIncLoc3 (LOCAL slot 3), OpPushParam1 the first argument.
TEST_F(CodeGen, GoldenListings) {
    struct Case {
        const char* pszText;
        bool bSCode;
        // Empty when the line needs no code at all, as for x := x AND x.
        const char* pszLast;  // the code of the last line
    };
    // LOCALs take slots in order of first assignment, so with a, b and c ahead of it x is the
    // fourth. Arguments are pushed last first, and trailing NILs are dropped even without SCODE:
    // f(1, NIL, NIL) has the 48 bytes of a single argument. The byte counts fit 32 plus 16 per
    // argument, so four give 96 and ten give 192. A colour part of 300 is cut to 255, hence
    // 0x0000FF.
    const Case kCases[] = {
        // In-place forms on LOCAL slot 3.
        {"a := 0\nb := 0\nc := 0\nx := 0\nx := x + 1", true, "OpIncLoc4"},
        {"a := 0\nb := 0\nc := 0\nx := 0\nx := 1 + x", true, "OpIncLoc4"},
        {"a := 0\nb := 0\nc := 0\nx := 0\nx := x - 1", true, "OpDecLoc4"},
        {"a := 0\nb := 0\nc := 0\nx := 0\nx := x + 1", false,
         "OpPushLoc local 4 | OpInc | OpPopLoc local 4"},
        {"x := 0\ny := (x := x + 1) * 3", true, "OpIncLocPush1 | OpPushInt3 | OpMulToLoc local 2"},
        {"x := 0\ny := (x := x + 1)", true, "OpIncLoc1 | OpCopyLoc local 1, local 2"},
        {"x := 2\nx := x / x", true, "OpSetLocOne1"},
        {"x := 2\nx := x - x", true, "OpSetLocZero1"},
        {"x := 2\nx := x ^ x", true, "OpSetLocZero local 1"},
        {"x := TRUE\nx := x AND x", true, ""},
        {"x := 2\nx := x + x", true, "OpDoubleLoc local 1"},
        {"x := 2\ny := 3\nx := y - x", true, "OpPushLoc2 | OpSubLocR local 1"},
        {"x := 2\nx := x << 3", true, "OpShlLoc3 local 1"},
        {"x := 2\nx := x << 5", true, "OpShlLocBy 5, local 1"},
        {"x := 2\nx := !x", true, "OpNotLoc local 1"},
        {"a := 0\nb := 0\nc := 0\nd := 0\ne := 0\nf := 0\nx := 0\nx := 7", true,
         "OpSetLocInt local 7, 7"},
        {"x := 0\nx := 7", true, "OpSetLocInt1 7"},
        {"x := 0\nx := #abc", true, "OpSetLocSym local 1, #abc"},
        // NIL runs merge into one push of up to eight.
        {"f(NIL, NIL, NIL, 1)", true,
         "OpPushInt1 | OpPushNil3 | OpCall by name #f, 96 bytes | OpPop"},
        {"f(NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL, NIL, 1)", true,
         "OpPushInt1 | OpPushNil8 | OpPushNil | OpCall by name #f, 192 bytes | OpPop"},
        {"f(1, NIL, NIL)", false, "OpPushInt1 | OpCall by name #f, 48 bytes | OpPop"},
        // Constants.
        {"f(0.1, 0.25, 3.141592653589793)", true,
         "OpPushRealPi | OpPushRealF 0.25 | OpPushReal 0.1 | OpCall by name #f, 80 bytes | OpPop"},
        {"c := Color{300, 0, 0}", true, "OpPushColor 0x0000FF | OpPopLoc1"},
        {"c := Color{0, 0, 0}", true, "OpPushColorBlack | OpPopLoc1"},
        {"v := Vector{0, 1, 0}", true, "OpPushVecY | OpPopLoc1"},
        {"s := \"ab\"", false, "OpPushStr \"ab\" (2) | OpPopLoc local 1"},
        // Comparisons with a literal.
        {"x := 1\nb := x = 5", true, "OpPushLoc1 | OpIsInt 5 | OpPopLoc2"},
        {"x := 1\nb := 0 = x", true, "OpPushLoc1 | OpIsZero | OpPopLoc2"},
        {"x := 1\nb := x = NIL", true, "OpPushLoc1 | OpIsNil | OpPopLoc2"},
        {"x := 1\nb := x = 5", false, "OpPushLoc local 1 | OpPushInt5 | OpEq | OpPopLoc local 2"},
        // Operators with constant operands.
        {"x := 1\ny := x * 2", true, "OpPushLoc1 | OpDouble | OpPopLoc2"},
        {"x := 1\ny := 0.5 * x", true, "OpPushLoc1 | OpHalf | OpPopLoc2"},
        {"x := 1\ny := x << 40", true, "OpPushLoc1 | OpShlBy 40 | OpPopLoc2"},
        {"x := 1\ny := x << 0", true, "OpPushLoc1 | OpPopLoc2"},
        {"x := 1\ny := x++", true, "OpPushLoc1 | OpIncLoc1 | OpPopLoc2"},
        // A method by name: the site starts unresolved.
        {"o := 0\no.Go(1, 2)", true,
         "OpPushInt2 | OpPushInt1 | OpPushLoc1 | OpCallMethod 1, by name #Go, 80 bytes | OpPop"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        // A fatal check, since LastLine would otherwise list the code of an unfinished
        // compilation.
        ASSERT_TRUE(Compile(test.pszText, test.bSCode));
        EXPECT_EQ(LastLine(), test.pszLast);
    }
}

TEST_F(CodeGen, Warnings) {
    struct Case {
        const char* pszText;
        std::vector<std::string> expect;
    };
    // The colour values lie just outside or well outside their range: 256 is the first part above
    // 255, and 16777216 is 0xffffff plus one.
    const Case kCases[] = {
        {"A := 1\nA << 40", {"2 40 used for '<<' (max is 31)"}},
        {"A := 1\nA := A << 40", {}},  // the slot form takes any count
        {"c := Color{300, 0, 0}", {"2 COLOR R value overflow\nMax value is 255"}},
        {"c := Color{0, 0, 256}", {"2 COLOR B value overflow\nMax value is 255"}},
        {"c := Color{16777216}", {"2 COLOR value overflow\nMax value is 0xffffff"}},
        {"y := cnt + 1", {"2 LOCAL 'cnt': Maybe no init before usage"}},
        {"cnt := 1\ncnt := cnt", {"2 LOCAL 'cnt': self assign"}},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText));
        // Compares the complete list, so an additional message fails the case too, except those
        // about undeclared names, which MessageTexts leaves out.
        EXPECT_EQ(Warnings(), test.expect);
    }
}

TEST_F(CodeGen, ColorWithoutSCodeComputesItsParts) {
    // Without the specialised forms the parts are computed and OpMakeColor builds the value.
    bool bDone = Compile("c := Color{300, 0, 0}", false);
    // Only the first message is examined: it may be about something else, but not about a COLOR
    // overflow, which the listing with SCODE reports for the same text.
    EXPECT_TRUE(Warnings().empty() || Warnings()[0].find("COLOR") == std::string::npos);
    ASSERT_TRUE(bDone);
    EXPECT_NE(LastLine().find("OpPushInt"), std::string::npos);
    EXPECT_NE(LastLine().find("OpMakeColor"), std::string::npos);
}

TEST_F(CodeGen, MissingParametersArePushedFirst) {
    AddRoutine("Five", 5);
    ASSERT_TRUE(Compile("a := 1\nFive(a, NIL, NIL)"));
    std::string strLast = LastLine();
    // The two missing parameters and the two written NILs join into one push of four, and a
    // follows as the first argument. The text is cut before the call because its operand is not
    // fixed here.
    EXPECT_EQ(strLast.substr(0, strLast.find(" | OpCall ")), "OpPushNil4 | OpPushLoc1");
    EXPECT_NE(strLast.find("OpCall "), std::string::npos);
    // The size counts all five parameters, not the three written ones: 32 + 5 * 16 = 112.
    EXPECT_NE(strLast.find(", 112 bytes | OpPop"), std::string::npos) << strLast;
    EXPECT_TRUE(Warnings().empty());

    AddRoutine("One", 1);
    // Too many arguments give a level 4 message, yet the compilation still succeeds.
    ASSERT_TRUE(Compile("One(1, 2)"));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"4 Too many arguments for func 'One'"});
}

TEST_F(CodeGen, NestedAssignmentExpressionsStopAt32) {
    // Builds one parenthesised assignment per level: depth 2 gives "y := (a0 := (a1 := 1))".
    auto nested = [](int nDepth) {
        std::string strText = "y := ";
        for (int i = 0; i < nDepth; ++i) strText += "(a" + std::to_string(i) + " := ";
        strText += "1";
        strText.append(size_t(nDepth), ')');
        return strText;
    };
    EXPECT_TRUE(Compile(nested(32), false));
    // The outer assignment to y does not count towards the limit, since 32 levels inside it still
    // compile and the 33rd ends the compilation.
    EXPECT_FALSE(Compile(nested(33), false));
    EXPECT_EQ(Warnings().back(), "-1 more than 32 recursive assignment expressions");
}

TEST_F(CodeGen, SystemFunctionCallForms) {
    // Each record has a handler of its own, by which the listing names it.
    Register({
        {"Fix3", 1, 3, kPolyInt, Add3},
        {"Prim2", 2, 2, kPolyInt | kSysResultPrimitive, Answer<2>},
        {"VarS", 0, 255, kPolyNil | kSysResultVarArgs, Answer<3>},
        {"Typed", 1, 1, kPolyInt, Answer<4>, 0, {kPolyInt}},
        {"Danger", 0, 0, kPolyInt, Answer<5>, 0x80},
        {"Left", 2, 2, kPolyString, Answer<6>},
        {"Left(,1)", 1, 1, kPolyString, Answer<7>},
        {"Odd", 0, 0, kPolyInt | kPolyBool, Answer<8>},
    });
    struct Case {
        const char* pszText;
        const char* pszLast;
    };
    // Fix3(1) is padded with NILs up to its maximum of three. As a statement the call takes a Stmt
    // form that needs no OpPop. VarS is not padded; it passes its count and the bytes of its
    // arguments, 2 * 16 = 32.
    const Case kCases[] = {
        {"x := Fix3(1)", "OpPushNil2 | OpPushInt1 | OpCallNativeInt sysfunc Fix3, 3 | OpPopLoc1"},
        {"Fix3(1, 2, 3)", "OpPushInt3 | OpPushInt2 | OpPushInt1 | OpCallNativeStmt sysfunc Fix3, 3"},
        {"x := Prim2(1, 2)", "OpPushInt2 | OpPushInt1 | OpCallPrim2 sysfunc Prim2 | OpPopLoc1"},
        {"VarS(1, 2)", "OpPushInt2 | OpPushInt1 | OpCallNativeVarStmt 2, sysfunc VarS, 32 bytes"},
        {"x := Left(\"ab\", 2)",
         "OpPushInt2 | OpPushStr \"ab\" (2) | OpCallNativeStr sysfunc Left, 2 | OpPopLoc1"},
        // With the count 1 the record of its own takes the string alone.
        {"x := Left(\"ab\", 1)", "OpPushStr \"ab\" (2) | OpCallNativeStr sysfunc Left(,1), 1 | OpPopLoc1"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText)) << testing::PrintToString(Warnings());
        EXPECT_EQ(LastLine(), test.pszLast);
    }
    // The mask of Typed accepts INT only, so the STRING literal is rejected while compiling and
    // the handler is not reached.
    EXPECT_FALSE(Compile("Typed(\"s\")"));
    EXPECT_EQ(Warnings().back(),
              "-1 Arg 1 for sysfunc 'Typed' has type STRING instead of INT\n" +
                  SysfuncHelpText(Record("Typed")) + "\nhelp");
    // A result of two types matches none of the call forms, neither for a value nor, below, for a
    // statement; the two messages differ in their ending.
    EXPECT_FALSE(Compile("x := Odd()"));
    EXPECT_EQ(Warnings().back(), "-1 Unknown calling info 3 for sysfunc 'Odd'");
    EXPECT_FALSE(Compile("Odd()"));
    EXPECT_EQ(Warnings().back(), "-1 Unknown calling info 3 for sysfunc 'Odd' (statement)");
    // The call is reported at level 3 but does not end the compilation.
    ASSERT_TRUE(Compile("Danger()"));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"3 Attempt to call Sysfunc 'Danger()'"});
}

TEST_F(CodeGen, GeneratedCodeRuns) {
    Register({{"Fix3", 1, 3, kPolyInt, Add3}});
    // Installed for the machine only. The compiler's lookup does not find it, which makes the fib
    // case go through the call by name.
    m_table->Install(testasm::AssembleFib(Symbols.Add("fib")));
    struct Case {
        const char* pszText;
        bool bSCode;
        CPoly expect;
    };
    // Several texts run with and without SCODE and must agree. With x at 7, (x := x + 1) * 3
    // stores 8 in x and 24 in y, so y - x is 16. With x at 1, y := x++ leaves y at 1 and x at 2,
    // which reads as 12.
    const Case kCases[] = {
        {"x := 5\nx := x + 1\nx * 2", true, CPoly::Int(12)},
        {"x := 5\nx := x + 1\nx * 2", false, CPoly::Int(12)},
        {"x := 7\ny := (x := x + 1) * 3\ny - x", true, CPoly::Int(16)},
        {"x := 7\ny := (x := x + 1) * 3\ny - x", false, CPoly::Int(16)},
        {"x := 2.5\nx := x / x\nx", true, CPoly::Int(1)},
        {"x := 3\nx := x << 2\nx", true, CPoly::Int(12)},
        {"x := 10\nx := x - x\nx + 4", true, CPoly::Int(4)},
        {"x := 1\ny := x++\ny * 10 + x", true, CPoly::Int(12)},
        {"x := 9\nx := 20 - x\nx", true, CPoly::Int(11)},
        {"x := 6\nx = 6", true, CPoly::Bool(1)},
        {"x := 6\n0 = x", true, CPoly::Bool(0)},
        {"(1 + 2) * 3 >= 9", true, CPoly::Bool(1)},
        {"Fix3(1) + Fix3(1, 2, 3)", true, CPoly::Int(100 + 123)},
        // A FUNCTION the compiler does not know is called by name and found when it runs.
        {"n := 10\nfib(n) + fib(n - 1)", true, CPoly::Int(55 + 34)},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText, test.bSCode, true));
        // On a mismatch the disassembly is printed, which shows whether the generated code or its
        // execution is at odds with the case.
        EXPECT_EQ(Run(), test.expect) << DisassembleCode(m_pWriter->Code());
    }
}

TEST_F(CodeGen, ConditionBranchesOnTheValue) {
    // x > 2 as a jump when false: the negated compare-and-branch.
    for (bool bJumpIf : {false, true}) {
        SCOPED_TRACE(bJumpIf);
        // The steps of Compile are repeated by hand here, because the test calls Condition instead
        // of Effect or Value.
        m_messages.clear();
        m_pCompiler = MakeCompiler("x > 2", CodeGenOptions(true));
        m_pWriter = std::make_unique<CCodeWriter>(*m_pCompiler);
        CCompiler& c = *m_pCompiler;
        ASSERT_TRUE(c.Run([&] {
            c.PrepareEntry(kSourceFunction);
            m_pWriter->Begin(0);
            CCodeGen gen(c, *m_pWriter);
            c.NextToken();
            // Condition returns the position of a branch whose target is still open; SetTarget
            // must fill it in before the code is listed.
            uint32_t nBranch = gen.Condition(ParseExpression(c), bJumpIf);
            // The target is the end of the code written so far, so the jump lands right behind the
            // generated instructions.
            m_pWriter->SetTarget(nBranch, m_pWriter->Count());
        }));
        // Jumping when true, the INT literal rides in the branch, and the local with it; when
        // false, the compare stays a value (a NaN takes that jump), in the same instruction.
        EXPECT_EQ(LastLine(), bJumpIf ? "OpBranchGtLK local 1, 2, +32 -> 6"
                                      : "OpBranchCmp5 unless local 1 > 2, +40 -> 7, 0");
    }
}

// GLOBAL targets take their constant forms; an assignment expression's increment pushes.
TEST_F(CodeGen, GlobalTargets) {
    // The atom and slot are entered by each Compile below. Slot 2 is listed as "global 2", while
    // the short push of the same slot is named OpPushGlobal3.
    m_globals = {{Symbols.Add("gy"), 2}};
    struct Case {
        const char* pszText;
        const char* pszLast;
    };
    // An inner increment or decrement leaves its new value on the stack within one instruction,
    // whereas x := 5 stores first and then loads x again. A GLOBAL has no in-place increment here:
    // gy + 1 is pushed, raised and popped back.
    const Case kCases[] = {
        {"x := 0\ngy := (x := x + 1)", "OpIncLocPush1 | OpPopGlobal global 2"},
        {"x := 0\ngy := (x := x - 1) * 2", "OpDecLocPush1 | OpDouble | OpPopGlobal global 2"},
        {"x := 0\ngy := (x := 5)", "OpSetLocInt1 5 | OpPushLoc1 | OpPopGlobal global 2"},
        {"gy := 7", "OpSetGlobalInt 7, global 2"},
        {"gy := NIL", "OpSetGlobalNil global 2"},
        {"gy := #s", "OpSetGlobalSym #s, global 2"},
        {"gy := 1.5", "OpSetGlobalReal 1.5, global 2"},
        {"gy := gy + 1", "OpPushGlobal3 | OpInc | OpPopGlobal global 2"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText)) << testing::PrintToString(Warnings());
        EXPECT_EQ(LastLine(), test.pszLast);
    }
}

// The traces call the script FUNCTIONs TRACEASSIGN and TRACERESULT by name.
TEST_F(CodeGen, Traces) {
    m_extraOptions = {{kOptTraceAssign, 1}};
    ASSERT_TRUE(Compile("cnt := 0\ncnt := 5"));
    std::string strLast = LastLine();
    // The call is checked apart from the rest, and only up to the "#", so the traced FUNCTION's
    // name is not compared.
    EXPECT_EQ(strLast.substr(0, strLast.find(" | OpCall")),
              "OpSetLocInt1 5 | OpTraceLoc #cnt, local 1");
    EXPECT_NE(strLast.find("OpCall by name #"), std::string::npos) << strLast;
    EXPECT_NE(strLast.find(", 80 bytes | OpPop"), std::string::npos) << strLast;

    // Replaces the list, so the assignment trace is off again and only the result trace adds code.
    m_extraOptions = {{kOptTraceResult, 1}};
    ASSERT_TRUE(Compile("x := f(1)"));
    strLast = LastLine();
    EXPECT_EQ(strLast.substr(0, strLast.find(" | OpTraceResult")),
              "OpPushInt1 | OpCall by name #f, 48 bytes")
        << strLast;
    EXPECT_NE(strLast.find(" | OpTraceResult #f | OpCall by name #"), std::string::npos);
    // The trace call's own result is popped first; the value of f is still below it and goes to x
    // with OpPopLoc1.
    EXPECT_NE(strLast.find(", 64 bytes | OpPop | OpPopLoc1"), std::string::npos) << strLast;
}

TEST_F(CodeGen, PaddedCallWord) {
    // The low 16 bits hold the bytes of the arguments given, 2 * 16 = 32, and the bits above them
    // those of the missing ones, (5 - 2) * 16 = 48. With none given out of one, the low part is 0
    // and the upper part 16.
    EXPECT_EQ(PaddedCallWord(2, 5), 32u | (48u << 16));
    EXPECT_EQ(PaddedCallWord(0, 1), 16u << 16);
}

}  // namespace
