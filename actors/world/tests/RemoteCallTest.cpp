// Calls peers ask for, run against compiled FUNCTIONs that note what they got: the three allowed
// names with their arguments read from the text, and every refusal with its trace line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/world/PuppetMaster.h"
#include "actors/world/RemoteCall.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

// Each allowed routine notes its own name under #got and its arguments under #f0 to #f3, so a test
// can read back what arrived. Put and Get give the fixture a way into the same global dictionary.
constexpr const char* kRoutines =
    "FUNCTION Put(k, v)\nDictGlobalPut(k, v)\nRETURN 0\n"
    "FUNCTION Get(k)\nRETURN DictGlobalGet(k)\n"
    "FUNCTION FURNMENU(t, a, b, c)\nDictGlobalPut(#got, \"FURNMENU\")\n"
    "DictGlobalPut(#f0, t)\nDictGlobalPut(#f1, a)\nDictGlobalPut(#f2, b)\n"
    "DictGlobalPut(#f3, c)\nRETURN 0\n"
    "FUNCTION GAMEMODE(b)\nDictGlobalPut(#got, \"GAMEMODE\")\nDictGlobalPut(#f0, b)\n"
    "RETURN 0\n"
    "FUNCTION WAVPLAYFILE(f)\nDictGlobalPut(#got, \"WAVPLAYFILE\")\nDictGlobalPut(#f0, f)\n"
    "RETURN 0\n";

// A value as the test compares it: S:text, B:T/F, I:n, [elements], NIL.
std::string Describe(const CPoly& v) {
    // Tags stay in the text so that values of different types cannot compare equal: the string "4"
    // gives S:4 and the integer gives I:4.
    switch (v.m_nTag) {
        case kPolyNil:
            return "NIL";
        case kPolyBool:
            return v.m_nWord1 ? "B:T" : "B:F";
        case kPolyInt:
            return "I:" + std::to_string(int32_t(v.m_nWord1));
        case kPolyString:
            // The first word holds the address and the second the length, so the text is copied by
            // length and not up to a terminator.
            return "S:" +
                   std::string(reinterpret_cast<const char*>(uintptr_t(v.m_nWord1)), v.m_nWord2);
        case kPolyArray: {
            const auto* pHead = reinterpret_cast<const ArrayHead*>(uintptr_t(v.m_nWord1));
            std::string s = "[";
            // Elements are described recursively and joined by a bare comma, so {"a", "b"} becomes
            // [S:a,S:b] and an empty array becomes [].
            for (uint32_t i = 0; i < pHead->m_nCount; ++i)
                s += (i ? "," : "") + Describe(pHead->m_pElements[i]);
            return s + "]";
        }
        default:
            return "?";
    }
}

class RemoteCalls : public sysfunctest::CScriptSystemTest {
protected:
    // The routines are loaded before PuppetMasterInit runs, and TearDown undoes the steps in
    // reverse order.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        Load(Script());
        PuppetMasterInit();
    }
    // Called from SetUp, not from a constructor, so an override in a derived fixture takes effect.
    virtual std::string Script() const { return kRoutines; }
    void TearDown() override {
        PuppetMasterExit();
        CScriptSystemTest::TearDown();
    }
    std::string Global(const char* pszKey) {
        CPoly key = CPoly::Symbol(Symbols.Add(pszKey));
        CPoly result;
        if (!SimCallFunction(Symbols.Add("Get"), result, 1, &key, CurrentRuntimeThread()))
            return "<none>";
        return Describe(result);
    }
    // The dictionary keeps its values between calls in one test. Without this reset a refused call
    // would still show the previous #got, and GAMEMODE would appear to have the extra arguments of
    // an earlier FURNMENU.
    void Clear() {
        for (const char* psz : {"got", "f0", "f1", "f2", "f3"})
            Call("Put", {CPoly::Symbol(Symbols.Add(psz)), CPoly::Nil()});
    }
    // What ran: the routine's name and its arguments, or "refused" with the trace line checked.
    std::string Run(const std::string& strText) {
        Clear();
        // The trace accumulates, so only what is added after this point belongs to the call.
        // Taking the length after Clear keeps the reset's own script calls out of it.
        const size_t nBefore = Trace().size();
        RemoteCall(strText);
        const std::string strTrace = Trace().substr(nBefore);
        const std::string strGot = Global("got");
        if (strGot == "NIL") {
            // A refusal must quote the whole request, including an empty one or one with a
            // 300-character name.
            EXPECT_NE(strTrace.find("Illegal RCall '" + strText + "'\n"), std::string::npos)
                << strTrace;
            return "refused";
        }
        EXPECT_EQ(strTrace.find("Illegal RCall"), std::string::npos) << strTrace;
        // Drops the "S:" that Describe puts before the routine's name.
        std::string s = strGot.substr(2);
        // Nil slots are skipped, so a one-argument call reads "GAMEMODE B:T". An argument passed
        // as nil would therefore not show up.
        for (const char* psz : {"f0", "f1", "f2", "f3"})
            if (std::string v = Global(psz); v != "NIL") s += " " + v;
        return s;
    }
};

// Builds a list literal of n distinct strings; List(2) gives {"e0", "e1"}.
std::string List(int n) {
    std::string s = "{";
    for (int i = 0; i < n; ++i) s += (i ? ", \"e" : "\"e") + std::to_string(i) + "\"";
    return s + "}";
}

TEST_F(RemoteCalls, Table) {
    std::string strSixteen = "[";
    for (int i = 0; i < 16; ++i) strSixteen += (i ? ",S:e" : "S:e") + std::to_string(i);
    strSixteen += "]";
    // The fourth FURNMENU argument is not in the request text: it arrives as an array with one
    // integer 4 for each list entry, so two entries give [I:4,I:4] and none give [].
    std::string strFours = "[";
    for (int i = 0; i < 16; ++i) strFours += i ? ",I:4" : "I:4";
    strFours += "]";
    struct Case {
        std::string text;
        std::string ran;
    };
    // The two FURNMENU lists must be equally long and hold only quoted strings; 16 entries pass
    // and 17 are refused. Names and booleans ignore case, and text after the closing parenthesis
    // is ignored. A parenthesis inside quotes is plain text, while an unquoted nested one refuses
    // the call.
    const Case cases[] = {
        {R"(FURNMENU("Menu", {"a", "b"}, {"c","d"}))",
         "FURNMENU S:Menu [S:a,S:b] [S:c,S:d] [I:4,I:4]"},
        {R"(FURNMENU("Menu",{"a"},{"c","d"}))", "refused"},
        {R"(FURNMENU("Menu", {1, "b"}, {"c","d"}))", "refused"},
        {R"(FURNMENU("Menu", {##x}, {"c"}))", "refused"},
        {R"(FURNMENU("Menu", {}, {}))", "FURNMENU S:Menu [] [] []"},
        {R"(FurnMenu("", {"a b"}, {"("}) trailing)", "FURNMENU S: [S:a b] [S:(] [I:4]"},
        {"FURNMENU(\"M\", " + List(16) + ", " + List(16) + ")",
         "FURNMENU S:M " + strSixteen + " " + strSixteen + " " + strFours},
        {"FURNMENU(\"M\", " + List(17) + ", " + List(17) + ")", "refused"},
        {R"(FURNMENU("M", {"a", "b")", "refused"},
        {R"(FURNMENU("M", {"a", "b}, {"c"}))", "refused"},
        {"gamemode(true)", "GAMEMODE B:T"},
        {"GameMode(  FALSE)", "GAMEMODE B:F"},
        {"GAMEMODE(TRUEX)", "GAMEMODE B:T"},
        {"GAMEMODE(yes)", "refused"},
        {"GAMEMODE(TRU", "refused"},
        {"GAMEMODE(", "refused"},
        {"GAMEMODE", "refused"},
        // The name is what comes before the parenthesis, compared on its first characters.
        {"GAMEMODE (TRUE)", "GAMEMODE B:T"},
        {R"(WAVPLAYFILE("ding.wav"))", "WAVPLAYFILE S:ding.wav"},
        {R"(WAVPLAYFILE("a(b).wav"))", "WAVPLAYFILE S:a(b).wav"},
        {R"(WAVPLAYFILE(Other("x")))", "refused"},
        {R"(WAVPLAYFILE("ding.wav)", "refused"},
        {"WAVPLAYFILE()", "refused"},
        {"WAVPLAY(\"x\")", "refused"},
        {R"(DELETEALL("x"))", "refused"},
        {"", "refused"},
        {std::string(300, 'A') + "(\"x\")", "refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Run(c.text), c.ran);
    }
}

// An overlong argument is shortened, not refused: of 300 characters the routine gets the first
// 256.
TEST_F(RemoteCalls, AQuotedArgumentIsCutAt256) {
    const std::string strLong(300, 'w');
    EXPECT_EQ(Run("WAVPLAYFILE(\"" + strLong + "\")"), "WAVPLAYFILE S:" + std::string(256, 'w'));
}

// Only WAVPLAYFILE is defined.
class RemoteCallsWithOneFunction : public RemoteCalls {
protected:
    // Put and Get have to stay in any replacement script, because Clear and Global call them by
    // name.
    std::string Script() const override {
        return "FUNCTION Put(k, v)\nDictGlobalPut(k, v)\nRETURN 0\n"
               "FUNCTION Get(k)\nRETURN DictGlobalGet(k)\n"
               "FUNCTION WAVPLAYFILE(f)\nDictGlobalPut(#got, \"WAVPLAYFILE\")\n"
               "DictGlobalPut(#f0, f)\nRETURN 0\n";
    }
};

TEST_F(RemoteCallsWithOneFunction, AMissingFunctionCannotBeCalled) {
    EXPECT_EQ(RemoteCallRoutines().pGameMode, nullptr);
    EXPECT_EQ(RemoteCallRoutines().pFurnMenu, nullptr);
    EXPECT_NE(RemoteCallRoutines().pWavPlayFile, nullptr);
    // Both requests are well formed, so the missing routine is the only reason left to refuse
    // them.
    EXPECT_EQ(Run("GAMEMODE(TRUE)"), "refused");
    EXPECT_EQ(Run(R"(FURNMENU("M", {}, {}))"), "refused");
    EXPECT_EQ(Run(R"(WAVPLAYFILE("x"))"), "WAVPLAYFILE S:x");
}

// Runs the scanners directly on short and broken texts. Success is checked together with the
// cursor, which may rest on the terminator but never go beyond it, even when the scan fails.
TEST_F(RemoteCalls, ScannersStopAtTheEnd) {
    struct Case {
        const char* text;
        bool bQuoted;
        bool bBool;
        bool bList;
    };
    // The unclosed {"a" separates two scanners: ReadQuotedArg passes over the brace and finds the
    // string, while ScanArrayArg fails for want of a closing brace.
    const Case cases[] = {
        {"", false, false, false},     {"\"", false, false, false},
        {"{", false, false, false},    {"{\"a\"", true, false, false},
        {"  t", false, false, false},  {"\"x\"", true, false, false},
        {" True", false, true, false}, {"{\"x\"}", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string strText = c.text;
        CPoly value;
        uint32_t nCount = 0;
        const char* p = strText.c_str();
        EXPECT_EQ(ReadQuotedArg(p, value), c.bQuoted);
        EXPECT_LE(p, strText.c_str() + strText.size());
        // The scanners move the cursor they are given, so each one starts again from the beginning
        // of the text.
        p = strText.c_str();
        EXPECT_EQ(ScanBoolArg(p, value), c.bBool);
        EXPECT_LE(p, strText.c_str() + strText.size());
        p = strText.c_str();
        EXPECT_EQ(ScanArrayArg(p, value, nCount, kRemoteListMax), c.bList);
        EXPECT_LE(p, strText.c_str() + strText.size());
    }
    const std::string strList = " , x";
    const char* p = strList.c_str();
    EXPECT_TRUE(SkipListComma(p));
    EXPECT_EQ(std::string(p), " x") << "one comma after the blanks";
    // Quoted parentheses do not count, but the search goes on after the closing quote, so the last
    // text is still reported as nested.
    EXPECT_TRUE(HasNestedParen("a ( b"));
    EXPECT_FALSE(HasNestedParen("\"(\" b"));
    EXPECT_TRUE(HasNestedParen("\"(\" ("));
}

}  // namespace
