// The text form of sources: header lines, command lines, cutting files into entity texts, and
// the export form.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "script/compiler/Diagnostics.h"
#include "script/compiler/SourceText.h"
#include "script/compiler/tests/CompilerTestUtil.h"

namespace {

struct CCut {
    std::vector<CSourceEntity> entities;
    std::vector<std::string> commands;
    size_t nRead = 0;
    bool bFoundHeader = false;
};

CCut Cut(const std::string& strText) {
    CCut cut;
    cut.nRead = SplitSourceText(
        strText, [&](const CSourceEntity& entity) { cut.entities.push_back(entity); },
        [&](std::string_view command) { cut.commands.emplace_back(command); }, &cut.bFoundHeader);
    return cut;
}

class SourceTextTest : public compilertest::CCompilerTest {};

TEST_F(SourceTextTest, HeaderLinesGiveKindAndNames) {
    struct Case {
        const char* line;
        uint32_t kind;
        const char* name;
        const char* className;
    };
    const std::string long40(40, 'x');
    const std::string long40Line = "FUNCTION " + long40 + "\r\n";
    for (auto [line, kind, name, className] : std::initializer_list<Case>{
             {"FUNCTION Foo\r\n", kSourceFunction, "Foo", ""},
             {"  function foo(a, b)\r\n", kSourceFunction, "foo", ""},
             {"\t\x01"
              "Function\tBar_2\r\n",
              kSourceFunction, "Bar_2", ""},
             {"ACTION \"walk to door\"\r\n", kSourceFunction, "walk to door", ""},
             {"ACTION 'go on'\r\n", kSourceFunction, "go on", ""},
             {"ACTION Wave\r\n", kSourceFunction, "Wave", ""},
             {"POSTURE 'sit'\r\n", kSourcePosture, "sit", ""},
             {"TEMPLATE Human\r\n", kSourceTemplate, "Human", ""},
             {"CLASS Door\r\n", kSourceClass, "Door", ""},
             {"CLASS BYNAME Door\r\n", kSourceClass, "Door", ""},
             {"class byname\t Door\r\n", kSourceClass, "Door", ""},
             {"ON Door Open\r\n", kSourceOn, "Open", "Door"},
             {"on Door\t\tOpen(x)\r\n", kSourceOn, "Open", "Door"},
             {long40Line.c_str(), kSourceFunction, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", ""},
             // The one character after the keyword is passed over, whatever it is.
             {"FUNCTION(Foo)\r\n", kSourceFunction, "Foo", ""},
             // No header.
             {"FUNCTIONS Foo\r\n", 0, "", ""},
             {"FUNC Foo\r\n", 0, "", ""},
             {"ONE Two Three\r\n", 0, "", ""},
             {"FUNCTION 'Foo'\r\n", 0, "", ""},  // FUNCTION takes no quoted name
             {"ACTION ''\r\n", 0, "", ""},
             {"ACTION 'open\r\n", 0, "", ""},
             {"ACTION:\r\n", 0, "", ""},
             {"CLASS 'Door'\r\n", 0, "", ""},
             {"ON Door\r\n", 0, "", ""},
             {"ON Door (x)\r\n", 0, "", ""},
             {"FUNCTION 9lives\r\n", 0, "", ""},
             {"x = FUNCTION Foo\r\n", 0, "", ""},
             {"FUNCTION \xC4rger\r\n", 0, "", ""},  // letters above 127 end a name
         }) {
        SCOPED_TRACE(line);
        CEntityHeader header;
        EXPECT_EQ(ScanSourceHeaderLine(line, header), kind);
        EXPECT_EQ(header.m_nKind, kind);
        EXPECT_EQ(header.m_strName, name);
        EXPECT_EQ(header.m_strClass, className);
    }
}

TEST_F(SourceTextTest, FunctionNamedLikeASystemFunctionIsTracedAndTaken) {
    CompilerNameListHook fnPrevious = SetCompilerNameListHook(
        [](ENameList list, const std::function<bool(std::string_view)>& fnOffer) {
            if (list != ENameList::SystemFunctions) return;
            for (const char* pszName : {"Out", "Left", "Right"})
                if (!fnOffer(pszName)) return;
        });
    CEntityHeader header;
    EXPECT_EQ(ScanSourceHeaderLine("FUNCTION left(s)\r\n", header), kSourceFunction);
    EXPECT_EQ(ScanSourceHeaderLine("FUNCTION Lefty\r\n", header), kSourceFunction);
    SetCompilerNameListHook(std::move(fnPrevious));
    EXPECT_EQ(Trace(), "'left()' is already a system function\n");
}

TEST_F(SourceTextTest, VersionCommands) {
    for (auto [command, bAccepted] :
         std::initializer_list<std::pair<const char*, bool>>{{"V2\n", true},
                                                             {"VERSION2.1\n", true},
                                                             {"Vx2", true},
                                                             {"V1.5\n", false},
                                                             {"V 2\n", false},
                                                             {"V\n", false},
                                                             {"V", false}}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(SourceVersionAccepted(command), bAccepted);
    }
}

TEST_F(SourceTextTest, FileIsCutIntoEntitiesAtHeaders) {
    CCut cut =
        Cut("lost line before the first header\n"
            "----#V2\n"
            "FUNCTION Foo\r\n"
            "  x := 1\n"
            "----------- a dashed separator\n"
            "----#Eout(1)\r\n"
            "----\n"
            "----V2\n"
            "\n"
            "CLASS BYNAME Door\n"
            "  a, b\n"
            "ON Door Open\n"
            "RETURN");  // the last line has no line end
    ASSERT_EQ(cut.entities.size(), 3u);
    EXPECT_EQ(cut.entities[0].m_header.m_strName, "Foo");
    EXPECT_EQ(cut.entities[0].m_strText, "FUNCTION Foo\r\n  x := 1\r\n\r\n");
    EXPECT_EQ(cut.entities[1].m_header.m_nKind, kSourceClass);
    EXPECT_EQ(cut.entities[1].m_strText, "CLASS BYNAME Door\r\n  a, b\r\n");
    EXPECT_EQ(cut.entities[2].m_header.m_strClass, "Door");
    EXPECT_EQ(cut.entities[2].m_strText, "ON Door Open\r\nRETURN");
    EXPECT_EQ(cut.commands, (std::vector<std::string>{"V2\n", "Eout(1)\n"}));
    EXPECT_TRUE(cut.bFoundHeader);
}

TEST_F(SourceTextTest, ShortLinesAreNeverHeaders) {
    // Before the first header a line needs 6 characters; inside an entity 8 bytes with its CR LF,
    // so that a last line without a line end needs 8 characters of its own.
    CCut cut = Cut("ON A B\nFUNCTION F\nON A B");
    ASSERT_EQ(cut.entities.size(), 2u);
    EXPECT_EQ(cut.entities[0].m_strText, "ON A B\r\n");
    EXPECT_EQ(cut.entities[1].m_strText, "FUNCTION F\r\nON A B");
    cut = Cut("FUNCTION F\nON A B\n");
    EXPECT_EQ(cut.entities.size(), 2u);
    cut = Cut("text\nmore\n");
    EXPECT_TRUE(cut.entities.empty());
    EXPECT_FALSE(cut.bFoundHeader);
}

TEST_F(SourceTextTest, FourEmptyLinesAtTheEndLoseOne) {
    // The header's own line end counts: each cut loses one pair until three are left.
    struct Case {
        const char* in;
        const char* text;
    };
    for (auto [in, text] :
         std::initializer_list<Case>{{"FUNCTION F\n\n\n", "FUNCTION F\r\n\r\n\r\n"},
                                     {"FUNCTION F\n\n\n\n", "FUNCTION F\r\n\r\n\r\n"},
                                     {"FUNCTION F\n\n\n\n\n", "FUNCTION F\r\n\r\n\r\n\r\n"}}) {
        SCOPED_TRACE(in);
        CCut cut = Cut(in);
        ASSERT_EQ(cut.entities.size(), 1u);
        EXPECT_EQ(cut.entities[0].m_strText, text);
    }
}

TEST_F(SourceTextTest, OverlongLinesComeInPiecesThatJoinUpAgain) {
    // 7996 characters and its line end: one full piece, then the line end alone.
    const std::string line(kSourcePieceSize, 'a');
    CCut cut = Cut("FUNCTION F\r\n" + line + "\r\nnext\r\n");
    ASSERT_EQ(cut.entities.size(), 1u);
    EXPECT_EQ(cut.entities[0].m_strText, "FUNCTION F\r\n" + line + "\r\nnext\r\n");

    // A piece of an overlong line that begins like a header starts an entity.
    const std::string filler(kSourcePieceSize, ' ');
    cut = Cut("FUNCTION F\n" + filler + "FUNCTION G\n");
    ASSERT_EQ(cut.entities.size(), 2u);
    EXPECT_EQ(cut.entities[0].m_strText, "FUNCTION F\r\n" + filler);
    EXPECT_EQ(cut.entities[1].m_header.m_strName, "G");
}

TEST_F(SourceTextTest, TextLimitStopsTheWholeFile) {
    // 14 + 17 * 4002 > 65533: the seventeenth line is dropped and the rest is not read.
    const std::string body(4000, 'b');
    std::string text = "FUNCTION Big\r\n";
    for (int i = 0; i < 17; ++i) text += body + "\r\n";
    const size_t nLimitLine = text.size();
    text += "FUNCTION After\r\n----#Eout(2)\r\n";
    CCut cut = Cut(text);
    ASSERT_EQ(cut.entities.size(), 1u);
    EXPECT_EQ(cut.entities[0].m_strText.size(), 14u + 16 * 4002u);
    EXPECT_EQ(cut.nRead, nLimitLine);
    EXPECT_TRUE(cut.commands.empty());

    // Exactly 65533 bytes still fit.
    std::string exact = "FUNCTION Fit\r\n";
    exact += std::string(kMaxEntityText - exact.size() - 2, 'c') + "\r\n";
    cut = Cut(exact + "FUNCTION Next\r\n");
    ASSERT_EQ(cut.entities.size(), 2u);
    EXPECT_EQ(cut.entities[0].m_strText.size(), kMaxEntityText);
}

// The cut names the entity's header line and the file line that no longer fitted; the pieces of
// a long line share its number.
TEST_F(SourceTextTest, CutTellsTheEntityAndTheLines) {
    // "FUNCTION F" is line 2 (12 bytes); each line of 10000 is two pieces, 10002 bytes with its
    // CR LF: lines 3 to 8 take 60012, and the first piece of line 9 no longer fits.
    std::string text = "first\nFUNCTION F\n";
    for (int i = 0; i < 8; ++i) text += std::string(10000, 'x') + "\n";
    std::optional<CSourceCut> cut;
    SplitSourceText(text, nullptr, nullptr, nullptr, &cut);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->m_header.m_strName, "F");
    EXPECT_EQ(cut->m_nHeaderLine, 2u);
    EXPECT_EQ(cut->m_nCutLine, 9u);

    cut.reset();
    SplitSourceText("FUNCTION F\nRETURN 1\n", nullptr, nullptr, nullptr, &cut);
    EXPECT_FALSE(cut);
}

TEST_F(SourceTextTest, ExportFormSurvivesReimport) {
    std::string out;
    AppendExportText(out, ExportStub(kSourceOn, "Open", "Door"));
    AppendExportText(out, "FUNCTION A\r\nRETURN 1\r\n");
    AppendExportText(out, "FUNCTION B\r\n\r\n");
    EXPECT_EQ(out,
              "\r\nON Open FOR Door\r\n//source code not accessible\r\n\r\n"
              "FUNCTION A\r\nRETURN 1\r\n\r\n"
              "FUNCTION B\r\n\r\n");
    // An exported text comes back with one empty line at its end, and then stays.
    CCut cut = Cut(out);
    ASSERT_EQ(cut.entities.size(), 3u);
    // The ON stub is no ON header of the method: it names a method "FOR" of a class "Open".
    EXPECT_EQ(cut.entities[0].m_header.m_strClass, "Open");
    EXPECT_EQ(cut.entities[0].m_header.m_strName, "FOR");
    EXPECT_EQ(cut.entities[1].m_strText, "FUNCTION A\r\nRETURN 1\r\n\r\n");
    EXPECT_EQ(cut.entities[2].m_strText, "FUNCTION B\r\n\r\n");
    std::string again;
    for (const CSourceEntity& entity : cut.entities) AppendExportText(again, entity.m_strText);
    CCut second = Cut(again);
    ASSERT_EQ(second.entities.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(second.entities[i].m_strText, cut.entities[i].m_strText);

    EXPECT_EQ(ExportStub(kSourceFunction, "", ""),
              "\r\nFUNCTION #()\r\n//source code not accessible\r\n\r\n");
    EXPECT_EQ(ExportStub(kSourceClass, "Door", ""),
              "\r\nCLASS Door\r\n//source code not accessible\r\n\r\n");
}

TEST_F(SourceTextTest, LoneCarriageReturnsStayInTheText) {
    CCut cut = Cut("FUNCTION F\r\na\rb\r\r\n");
    ASSERT_EQ(cut.entities.size(), 1u);
    EXPECT_EQ(cut.entities[0].m_strText, "FUNCTION F\r\na\rb\r\r\n");
    EXPECT_EQ(cut.nRead, 18u);
}

}  // namespace
