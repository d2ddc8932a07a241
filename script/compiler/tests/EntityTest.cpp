/*
 * Compiles short FUNCTION, ACTION, CLASS and ON texts through their entry functions and checks the
 * filled routine or class record, the messages and the printed tree. The helpers return the
 * entry's result, where 0 means failure and 1 may still come with a warning. A class has to be
 * compiled before its methods, because a method finds its members through the class table. That
 * table, the class hooks and the current language are global state, which the fixture or the test
 * puts back.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/compiler/RoutineTable.h"
#include "script/compiler/SourceText.h"
#include "script/compiler/tests/EntityTestUtil.h"
#include "script/runtime/ScriptClass.h"

namespace {

using namespace compilertest;

class Entities : public CEntityTest {
protected:
    void SetUp() override {
        CEntityTest::SetUp();
        ASSERT_TRUE(ClassTableInit());
        // With empty hooks a class missing from the table cannot be compiled on demand, so a test
        // sees just the classes it enters itself.
        m_prevHooks = SetClassCompileHooks({});
    }
    void TearDown() override {
        SetClassCompileHooks(std::move(m_prevHooks));
        ClassTableExit();
        CEntityTest::TearDown();
    }

    // Compiles a CLASS; the record is entered in the class table when it compiled.
    int Class(const std::string& strText, CScriptClass** ppRecord = nullptr) {
        m_messages.clear();
        std::unique_ptr<CCompiler> p = MakeCompiler(strText, Options());
        auto record = std::make_unique<CScriptClass>();
        int nDone = CompileClass(*p, m_strSource.c_str(), *record, nullptr);
        if (nDone) {
            // The table takes over the record, so the pointer handed out must not be used after
            // ClassTableExit. On failure the unique_ptr frees the record and ppRecord is left
            // untouched.
            CScriptClass* pEntered = ClassTable.Add(std::move(record));
            if (ppRecord) *ppRecord = pEntered;
        }
        return nDone;
    }
    // Keeps the routine in m_pRoutine for later checks, and clears the tree and the messages so
    // that they belong to this compilation alone.
    int Method(const std::string& strText) {
        m_strTree.clear();
        m_messages.clear();
        std::unique_ptr<CCompiler> p = MakeCompiler(strText, Options());
        m_pRoutine = std::make_shared<Routine>();
        return CompileMethod(*p, m_strSource.c_str(), *m_pRoutine, nullptr);
    }

    CClassCompileHooks m_prevHooks;
};

// A keyword must be a whole word, in either case, so FUNCTIONS and ONE start no header. ACTION is
// reported as kSourceFunction, BYNAME is passed over, and the name of 40 characters is cut to 31.
TEST_F(Entities, HeaderScan) {
    struct {
        const char* pszLine;
        uint32_t nKind;
        const char* pszName;
        const char* pszClass;
    } cases[] = {
        {"FUNCTION Foo\r\n", kSourceFunction, "Foo", ""},
        {"  function foo(a, b)\r\n", kSourceFunction, "foo", ""},
        {"ACTION 'a b'\r\n", kSourceFunction, "a b", ""},
        {"CLASS BYNAME Door\r\n", kSourceClass, "Door", ""},
        {"ON Door Open\r\n", kSourceOn, "Open", "Door"},
        {"FUNCTION A234567890123456789012345678901234567890\r\n", kSourceFunction,
         "A234567890123456789012345678901", ""},
        {"FUNCTIONS Foo\r\n", 0, "", ""},
        {"FUNC Foo\r\n", 0, "", ""},
        {"ONE Two Three\r\n", 0, "", ""},
        {"ACTION:\r\n", 0, "", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszLine);
        CEntityHeader header;
        EXPECT_EQ(ScanEntityHeader(test.pszLine, header), test.nKind);
        EXPECT_EQ(header.m_strName, test.pszName);
        EXPECT_EQ(header.m_strClass, test.pszClass);
    }
}

// What follows the keyword decides: the := shows that ACTION is used as a variable, so nothing is
// written, while ON Door has a class but no method name and gets a warning.
TEST_F(Entities, HeaderWithoutNameWarnsUnlessItIsCode) {
    CEntityHeader header;
    EXPECT_EQ(ScanEntityHeader("ACTION := 5\r\n", header), 0u);
    EXPECT_EQ(ScanEntityHeader("x := FUNCTION(1)\r\n", header), 0u);
    EXPECT_EQ(ScanEntityHeader("ACTION:\r\n", header), 0u);
    EXPECT_EQ(Trace().find("Warning: missing"), std::string::npos) << Trace();
    EXPECT_EQ(ScanEntityHeader("ON Door\r\n", header), 0u);
    EXPECT_NE(Trace().find("Warning: missing METHOD name behind ON <CLASS>: ON Door"),
              std::string::npos)
        << Trace();
    // The file cutter's scan shows nothing.
    EXPECT_EQ(ScanSourceHeaderLine("FUNCTION 9\r\n", header), 0u);
    EXPECT_EQ(Trace().find("missing FUNCTION name"), std::string::npos) << Trace();
}

// The clash is logged but not refused: the scan still returns kSourceFunction.
TEST_F(Entities, FunctionNamedLikeASystemFunctionIsLogged) {
    CompilerNameListHook fnPrevious = SetCompilerNameListHook(
        [](ENameList list, const std::function<bool(std::string_view)>& fnOffer) {
            if (list == ENameList::SystemFunctions) fnOffer("Left");
        });
    CEntityHeader header;
    EXPECT_EQ(ScanEntityHeader("FUNCTION Left\r\n", header), kSourceFunction);
    SetCompilerNameListHook(std::move(fnPrevious));
    EXPECT_NE(Trace().find("'Left()' is already a system function"), std::string::npos);
}

TEST_F(Entities, FunctionEntryFillsTheRoutine) {
    ASSERT_EQ(Function("\n\nFUNCTION Sum(a, b)\nLOCAL s := a + b\nRETURN s\n"), 1) << Messages();
    const Routine& r = *m_pRoutine;
    EXPECT_EQ(r.m_nKind, kRoutineFunction);
    EXPECT_STREQ(GetAtomText(r.m_nName), "Sum");
    ASSERT_EQ(r.m_nArgCount, 2u);
    EXPECT_STREQ(GetAtomText(r.m_pArgNames[1]), "b");
    ASSERT_EQ(r.m_nLocalCount, 1u);
    EXPECT_STREQ(GetAtomText(r.m_pLocalNames[0]), "s");
    EXPECT_EQ(r.m_nResultType, kRoutineResultAny);
}

// The missing bracket is the one case here that still returns 1: it is reported and the
// compilation goes on. The other errors give 0.
TEST_F(Entities, FunctionEntryErrors) {
    struct {
        const char* pszText;
        int nResult;
        const char* pszMessage;
    } cases[] = {
        {"LOCAL a\n", 0, "Missing keyword FUNCTION"},
        {"FUNCTION\n", 0, "Missing function name"},
        {"FUNCTION F(a, 5)\n", 0, "Expected argument symbol for function, got: 5"},
        {"FUNCTION F(a, b\n", 1, "Missing ')'"},
        {"ACTION 5\n", 0, "Missing or bad action name"},
        {"ACTION A 5\n", 0, "End of Line expected, got: 5"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszText);
        EXPECT_EQ(Function(test.pszText), test.nResult);
        EXPECT_TRUE(HasMessage(test.pszMessage)) << Messages();
    }
}

TEST_F(Entities, ActionTakesAQuotedName) {
    ASSERT_EQ(Function("ACTION 'open the door'\n\nDO Close\n"), 1) << Messages();
    EXPECT_EQ(m_pRoutine->m_nKind, kRoutineAction);
    EXPECT_STREQ(GetAtomText(m_pRoutine->m_nName), "open the door");
    EXPECT_EQ(m_pRoutine->m_nArgCount, 0u);
}

TEST_F(Entities, UnusedNamesAreReported) {
    // With m_bMarkUsed off, use is decided by the text itself: RETURN a reads the parameter in the
    // first function, and nothing reads it in the second.
    m_bMarkUsed = false;
    Function("FUNCTION F(a)\nLOCAL b\nRETURN a\n", Options(5));
    EXPECT_TRUE(HasMessage("LOCAL 'b' declared, but not used")) << Messages();
    // Parameters the body reads count as used.
    EXPECT_FALSE(HasMessage("ARG 'a' not used")) << Messages();
    Function("FUNCTION F(a)\nLOCAL b := 1\n", Options(5));
    EXPECT_TRUE(HasMessage("ARG 'a' not used")) << Messages();
}

TEST_F(Entities, CodeGenerationMissingEndsTheCompilation) {
    // The text itself is correct, so the failure comes from the absent generator alone, and it
    // arrives as a message with result 0.
    SetRoutineCodeGenerator(nullptr);
    EXPECT_EQ(Function("FUNCTION F\nRETURN 1\n"), 0);
    EXPECT_EQ(LastMessage(), "Code generation is not built");
}

TEST_F(Entities, ClassMembersExportedAndProtectedLines) {
    CScriptClass* pDoor = nullptr;
    // EXPORTED alone on its line changes the default for the lines that follow, while PROTECTED
    // lock covers just the names beside it. So open, color and key are exported and lock is not,
    // which makes four value slots.
    ASSERT_EQ(Class("CLASS Door\nEXPORTED\nopen, color\nPROTECTED lock\nMEMBER key\n", &pDoor), 1)
        << Messages();
    ASSERT_TRUE(pDoor);
    ASSERT_EQ(pDoor->m_nExportedCount, 3u);  // the default stays exported after PROTECTED lock
    EXPECT_STREQ(GetAtomText(pDoor->m_exportedAtoms[0]), "open");
    EXPECT_STREQ(GetAtomText(pDoor->m_exportedAtoms[2]), "key");
    ASSERT_EQ(pDoor->m_nOwnCount, 1u);
    EXPECT_STREQ(GetAtomText(pDoor->m_ownAtoms[0]), "lock");
    EXPECT_EQ(pDoor->m_nMemberSize, 4 * kValueSize);
    EXPECT_EQ(pDoor->m_nFlag.load(), 0);

    // Here PROTECTED stands alone and does change the default, so c is not exported. BYNAME sets
    // the flag to 1.
    ASSERT_EQ(Class("CLASS BYNAME Gate\nEXPORTED\na, b\nPROTECTED\nc\n", &pDoor), 1);
    EXPECT_EQ(pDoor->m_nFlag.load(), 1);
    EXPECT_EQ(pDoor->m_nExportedCount, 2u);
    EXPECT_EQ(pDoor->m_nOwnCount, 1u);
}

// Nowhere cannot be found because the fixture's hooks are empty. The last case shows that a name
// may be declared once per class, whether exported or not.
TEST_F(Entities, ClassErrors) {
    struct {
        const char* pszText;
        const char* pszMessage;
    } cases[] = {
        {"FUNCTION F\n", "Missing keyword CLASS"},
        {"CLASS 5\n", "Missing or bad class name"},
        {"CLASS C\nPARENT\n", "Missing class name after PARENT"},
        {"CLASS C\nPARENT Nowhere\n", "Class Nowhere invalid"},
        {"CLASS C\na, 5\n", "Bad MEMBER syntax"},
        {"CLASS C\na\nEXPORTED a\n", "MEMBER 'a' already declared as 'MEMBER'"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszText);
        EXPECT_EQ(Class(test.pszText), 0);
        EXPECT_TRUE(HasMessage(test.pszMessage)) << Messages();
    }
}

// Slots start with the ancestor's members, and within a class the unexported ones come before the
// exported ones, whatever their order in the text. Base puts a at 0 and b at 1, Door goes on with
// c at 2 and d at 3, so {a, b, c, d} must print as SMEMBER 0 to 3.
TEST_F(Entities, MemberSlotsRunFromTheRootAncestor) {
    CScriptClass* pBase = nullptr;
    CScriptClass* pDoor = nullptr;
    ASSERT_EQ(Class("CLASS Base\nEXPORTED b\na\n", &pBase), 1) << Messages();
    ASSERT_EQ(Class("CLASS Door\nPARENT Base\nEXPORTED d\nc\n", &pDoor), 1) << Messages();
    EXPECT_EQ(pDoor->m_pParent, pBase);
    EXPECT_EQ(pDoor->m_nInheritedCount, 2u);
    EXPECT_EQ(pDoor->m_nMemberSize, 4 * kValueSize);
    // The runtime finds exported members where the compiler numbers them.
    EXPECT_EQ(pDoor->MemberIndex(Symbols.Add("b")), 1);
    EXPECT_EQ(pDoor->MemberIndex(Symbols.Add("d")), 3);
    ASSERT_EQ(Method("ON Door Open(x)\nRETURN {a, b, c, d, x}\n"), 1) << Messages();
    EXPECT_NE(m_strTree.find("SMEMBER 0\n    SMEMBER 1\n    SMEMBER 2\n    SMEMBER 3\n"),
              std::string::npos)
        << m_strTree;
    EXPECT_EQ(m_pRoutine->m_nKind, kRoutineMethod);
    EXPECT_STREQ(GetAtomText(m_pRoutine->m_nClass), "Door");
    EXPECT_STREQ(GetAtomText(m_pRoutine->m_nName), "Open");
    // A redeclared inherited member is caught.
    EXPECT_EQ(Class("CLASS Door2\nPARENT Base\nb\n"), 0);
    EXPECT_TRUE(HasMessage("MEMBER 'b' already declared as 'MEMBER'")) << Messages();
}

// Compiling Hen asks for Egg, whose PARENT line asks for Hen while Hen is still being compiled.
// The table must refuse that request, or the hook would call itself without end. Both classes then
// fail and GetClass gives null.
TEST_F(Entities, ClassesThatAreTheirOwnAncestorsAreRefused) {
    std::map<std::string, std::string> sources = {
        {"Hen", "CLASS Hen\nPARENT Egg\na\n"},
        {"Egg", "CLASS Egg\nPARENT Hen\nb\n"},
        {"Ouroboros", "CLASS Ouroboros\nPARENT Ouroboros\n"}};
    std::vector<std::string> texts;
    CClassCompileHooks hooks;
    hooks.m_fnCompile = [&](CScriptClass& record, const char* pszName, void*) {
        auto it = sources.find(pszName);
        if (it == sources.end()) return false;
        // Each call has its own compiler, because the hook is entered again for the parent while
        // the child's compilation is still running.
        CCompiler c(Options());
        std::string strError;
        c.SetErrorText(&strError);
        bool bDone = CompileClass(c, it->second.c_str(), record, nullptr) != 0;
        texts.push_back(strError);
        return bDone;
    };
    SetClassCompileHooks(std::move(hooks));
    EXPECT_EQ(ClassTable.GetClass(Symbols.Add("Hen")), nullptr);
    EXPECT_EQ(ClassTable.GetClass(Symbols.Add("Ouroboros")), nullptr);
    // A text is added when its compilation ends, so the inner one comes first: texts[0] is Egg's
    // complaint about Hen, texts[1] belongs to Hen and texts[2] to Ouroboros.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find("Class Hen invalid"), std::string::npos) << texts[0];
    EXPECT_NE(texts[2].find("Class Ouroboros invalid"), std::string::npos) << texts[2];
}

TEST_F(Entities, MethodOfAClassWithoutSource) {
    EXPECT_EQ(Method("ON Nowhere Open\nRETURN\n"), 0);
    EXPECT_EQ(LastMessage(), "Class Nowhere invalid");
    EXPECT_EQ(Method("Door Open\n"), 0);
    EXPECT_EQ(LastMessage(), "Missing keyword ON");
}

TEST_F(Entities, StringSetOfTheCurrentLanguage) {
    uint32_t nPrevious = CurrentLanguage();
    SetCurrentLanguage(Symbols.Add("ENGLISH"));
    // Entries replace the # strings by position, not by content. The first string becomes 'door',
    // the second meets the blank line and stays 'keep', and the third becomes 'hello'. Without the
    // blank line 'hello' would move up to the second string.
    const char* pszBody =
        "FUNCTION F\nStringSet GERMAN\n'Tuer'\n\nEND\nStringSet ENGLISH\n'door'\n\n'hello'\n"
        "END\nRETURN {#'Tuer', #'keep', #'hallo'}\n";
    EXPECT_EQ(Function(pszBody), 1) << Messages();
    EXPECT_NE(m_strTree.find("'door'"), std::string::npos) << m_strTree;
    EXPECT_NE(m_strTree.find("'keep'"), std::string::npos) << m_strTree;
    EXPECT_NE(m_strTree.find("'hello'"), std::string::npos) << m_strTree;
    // Another language's block is skipped as if absent.
    SetCurrentLanguage(Symbols.Add("FRENCH"));
    EXPECT_EQ(Function(pszBody), 1) << Messages();
    EXPECT_NE(m_strTree.find("'Tuer'"), std::string::npos) << m_strTree;
    EXPECT_NE(m_strTree.find("'hallo'"), std::string::npos) << m_strTree;
    // The language is global, so the former one is put back for the tests that follow.
    SetCurrentLanguage(nPrevious);
}

TEST_F(Entities, StringSetLimitsAndErrors) {
    uint32_t nPrevious = CurrentLanguage();
    SetCurrentLanguage(Symbols.Add("ENGLISH"));
    auto block = [](int nEntries) {
        std::string strText = "FUNCTION F\nStringSet ENGLISH\n";
        for (int i = 0; i < nEntries; ++i) strText += "'t'\n";
        return strText + "END\nRETURN 1\n";
    };
    // A set takes up to 256 entries. The function has no # string to use them, so all 256 are
    // reported, yet it still compiles; one entry more ends the compilation.
    EXPECT_EQ(Function(block(256)), 1) << Messages();
    EXPECT_TRUE(HasMessage("256 to many string translation(s) found in StringSet 'ENGLISH'"))
        << Messages();
    EXPECT_EQ(Function(block(257)), 0);
    EXPECT_EQ(LastMessage(), "Too many STRINGSET entries");
    EXPECT_EQ(Function("FUNCTION F\nStringSet ENGLISH\nEND\nStringSet ENGLISH\nEND\n"), 0);
    EXPECT_EQ(LastMessage(), "STRINGSET 'ENGLISH' already declared");
    EXPECT_EQ(Function("FUNCTION F\nStringSet ENGLISH\n5\nEND\n"), 0);
    EXPECT_EQ(LastMessage(), "Bad syntax for STRINGSET 'ENGLISH'");
    EXPECT_EQ(Function("FUNCTION F\nStringSet\n"), 0);
    EXPECT_EQ(LastMessage(), "No valid name after STRINGSET");
    SetCurrentLanguage(nPrevious);
}

TEST_F(Entities, StringSetDebugLines) {
    uint32_t nPrevious = CurrentLanguage();
    SetCurrentLanguage(Symbols.Add("ENGLISH"));
    // A line that starts with ! is an entry in debug compilations alone. Otherwise it takes up no
    // position and #'a' becomes 'plain'; with debug on, 'debug' is the first entry and is used
    // instead.
    const char* pszText = "FUNCTION F\nStringSet ENGLISH\n!'debug'\n'plain'\nEND\nRETURN #'a'\n";
    EXPECT_EQ(Function(pszText), 1) << Messages();
    EXPECT_NE(m_strTree.find("'plain'"), std::string::npos) << m_strTree;
    CompilerOptionBlock options = Options();
    options[kOptDebug] = 1;
    EXPECT_EQ(Function(pszText, options), 1) << Messages();
    EXPECT_NE(m_strTree.find("'debug'"), std::string::npos) << m_strTree;
    SetCurrentLanguage(nPrevious);
}

TEST_F(Entities, TheTablesCompileThroughTheEntries) {
    EntityHooksInit();
    // The setter returns the hooks it replaces, so empty hooks are swapped in to obtain copies and
    // the installed ones go straight back. EntityHooksExit then finds its own hooks in place, and
    // the copies can still be called afterwards.
    CRoutineCompileHooks routineHooks = SetRoutineCompileHooks({});
    SetRoutineCompileHooks(routineHooks);
    CClassCompileHooks classHooks = SetClassCompileHooks({});
    SetClassCompileHooks(classHooks);
    EntityHooksExit();
    ASSERT_TRUE(routineHooks.m_fnCompile && classHooks.m_fnCompile && classHooks.m_fnLoadMethod);
    auto pRoutine = std::make_shared<Routine>();
    EXPECT_TRUE(routineHooks.m_fnCompile(*pRoutine, "FUNCTION G(a)\nRETURN a\n", nullptr));
    EXPECT_STREQ(GetAtomText(pRoutine->m_nName), "G");
    pRoutine = std::make_shared<Routine>();
    EXPECT_FALSE(routineHooks.m_fnCompile(*pRoutine, "FUNCTION\n", nullptr));
    // Without a source store there is no text to compile.
    std::string strText;
    EXPECT_FALSE(routineHooks.m_fnSource("G", strText));
    CScriptClass record;
    EXPECT_FALSE(classHooks.m_fnCompile(record, "Door", nullptr));
    // The hooks in place before are back.
    EXPECT_FALSE(SetClassCompileHooks({}).m_fnCompile);
}

TEST_F(Entities, StatisticsLinesGoToTheEditor) {
    std::vector<std::string> lines;
    CompilerStatisticsHook fnPrevious = SetCompilerStatisticsHook(
        [&](void*, const std::string& strLine) { lines.push_back(strLine); });
    int nEditor = 0;
    std::unique_ptr<CCompiler> p = MakeCompiler("FUNCTION F\nLOCAL a := 'xy'\n", Options());
    auto pRoutine = std::make_shared<Routine>();
    EXPECT_EQ(CompileFunction(*p, m_strSource.c_str(), *pRoutine, &nEditor), 1);
    p = MakeCompiler("CLASS C\na, b\n", Options());
    CScriptClass record;
    EXPECT_EQ(CompileClass(*p, m_strSource.c_str(), record, &nEditor), 1);
    // Run-time text names no editor with -1.
    p = MakeCompiler("FUNCTION F\n", Options());
    pRoutine = std::make_shared<Routine>();
    EXPECT_EQ(
        CompileFunction(*p, m_strSource.c_str(), *pRoutine, reinterpret_cast<void*>(UINTPTR_MAX)),
        1);
    SetCompilerStatisticsHook(std::move(fnPrevious));
    // Three compilations give two lines, since the third named no editor. SR equals the length of
    // the source: 11 + 16 = 27 characters for the function and 8 + 5 = 13 for the class, whose M
    // counts its two members.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "OK (SF: -, SR: 27, CS: 0, SN: 1, SS: 2, LN: 1, EN: 0)");
    EXPECT_EQ(lines[1], "OK (SR: 13, M: 2)");
}

}  // namespace
