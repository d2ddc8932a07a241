// The rich edit's reader of rich text: formatting, colours, character codes, skipped
// destinations, plain files, whole large files and the limits on nesting and size.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/TempFolder.h"
#include "ui/windows/roomdialog/RichTextReader.h"

namespace {

// Builds an expected run; without further arguments it is plain text with no colour of its own.
CRichTextRun R(const char* psz, bool bBold = false, bool bItalic = false, bool bUnderline = false,
               std::optional<uint32_t> colour = std::nullopt) {
    CRichTextRun run;
    run.m_strText = psz;
    run.m_bBold = bBold;
    run.m_bItalic = bItalic;
    run.m_bUnderline = bUnderline;
    run.m_colour = colour;
    return run;
}

// A failed read is reported with the reader's error, and an empty document is returned so the
// caller's checks can go on without touching an empty optional.
CRichTextDoc Read(const std::string& str) {
    std::string strError;
    std::optional<CRichTextDoc> doc = ReadRichText(str, &strError);
    EXPECT_TRUE(doc) << strError;
    return doc.value_or(CRichTextDoc{});
}

TEST(RichTextReaderTest, FormattingAndColoursMakeRuns) {
    const CRichTextDoc doc = Read(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;"
        "\\red0\\green0\\blue255;}\\f0 Hello \\b bold\\b0  {\\i\\ul it}\\cf2 blue\\cf0\\par "
        "Next\\line line\\tab tab}");
    ASSERT_TRUE(doc.m_bRich);
    // Only \par starts a new paragraph; \line is a line break inside one. So there are two
    // paragraphs but three lines in the plain text.
    ASSERT_EQ(doc.m_paragraphs.size(), 2u);
    const auto& runs = doc.m_paragraphs[0].m_runs;
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0], R("Hello "));
    EXPECT_EQ(runs[1], R("bold", true));
    // Two spaces follow \b0: the first ends the control word, the second is text and makes a run
    // of its own.
    EXPECT_EQ(runs[2], R(" "));
    EXPECT_EQ(runs[3], R("it", false, true, true));
    // The closing brace ended italic and underline. The colour table's empty first entry is number
    // 0, so \cf2 is blue, stored as 255 << 16.
    EXPECT_EQ(runs[4], R("blue", false, false, false, 0xFF0000u));
    EXPECT_EQ(doc.PlainText(), "Hello bold itblue\nNext\nline\ttab");
}

TEST(RichTextReaderTest, CharacterCodesAndFallbacks) {
    struct Case {
        // Codes above 32767 are written as negative numbers: -10179 + 65536 = 0xD83D and -8704 +
        // 65536 = 0xDE00, which join to the single character U+1F600. In the \bin4 case the four
        // braces are raw data and open no groups.
        const char* pszIn;
        // Expected text in UTF-8. Some literals are split before the b because a hex escape takes
        // in every hex digit that follows it.
        const char* pszText;
    } cases[] = {
        {"{\\rtf1 caf\\'e9}", "caf\xC3\xA9"},
        {"{\\rtf1 \\'80}", "\xE2\x82\xAC"},  // 1252's euro
        {"{\\rtf1 a\\u8364?b}",
         "a\xE2\x82\xAC"
         "b"},  // the fallback is eaten
        {"{\\rtf1 \\uc2\\u8364 xxb}",
         "\xE2\x82\xAC"
         "b"},  // two fallback characters
        {"{\\rtf1 \\uc0\\u8364 b}",
         "\xE2\x82\xAC"
         "b"},
        {"{\\rtf1 \\u8364\\'80b}",
         "\xE2\x82\xAC"
         "b"},                                                 // a hex fallback counts as one
        {"{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},  // a surrogate pair
        {"{\\rtf1 \\{\\}\\\\}", "{}\\"},
        {"{\\rtf1{\\*\\unknown hidden}{\\info{\\title t}}shown}", "shown"},
        {"{\\rtf1{\\pict\\bin4 {{{{}after}", "after"},
        {"{\\rtf1 \\foo12 bar}", "bar"},
        {"{\\rtf1 a}}}b", "ab"},  // stray braces end nothing
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.pszIn).PlainText(), c.pszText) << c.pszIn;
}

TEST(RichTextReaderTest, APlainFileIsText) {
    // Without the rtf header the braces and \b stay as text, the byte E9 becomes a UTF-8 character
    // and the CR LF pair a single line end.
    const CRichTextDoc doc = Read("plain {\\b} caf\xE9\r\nsecond");
    EXPECT_FALSE(doc.m_bRich);
    EXPECT_EQ(doc.PlainText(), "plain {\\b} caf\xC3\xA9\nsecond");
}

TEST(RichTextReaderTest, DeepNestingAndLargeFilesAreRefused) {
    std::string strError;
    // The outer group and 256 inner ones make 257, one more than allowed. The braces balance, so
    // depth is the only reason to refuse.
    std::string strDeep = "{\\rtf1 " + std::string(256, '{') + "x" + std::string(257, '}');
    EXPECT_FALSE(ReadRichText(strDeep, &strError));
    EXPECT_EQ(strError, "nested deeper than 256 groups");
    // 255 groups inside the outer one are fine.
    strDeep = "{\\rtf1 " + std::string(255, '{') + "x" + std::string(256, '}');
    EXPECT_EQ(Read(strDeep).PlainText(), "x");
    // One byte over the limit, in plain text that would otherwise be readable.
    const std::string strBig(kRichTextMaxBytes + 1, 'a');
    EXPECT_FALSE(ReadRichText(strBig, &strError));
    EXPECT_EQ(strError, "larger than 16 MB");
}

TEST(RichTextReaderTest, ALargeFileLoadsWhole) {
    testsupport::CTempFolder folder("rtf");
    std::string str = "{\\rtf1\\ansi ";
    int n = 0;
    while (str.size() < 100 * 1024)
        str += "Paragraph " + std::to_string(n++) + " of filler text.\\par\n";
    str += "{\\b Bold end}\\par The last paragraph}";
    const auto path = folder.Write("big.rtf", str);
    std::string strError;
    std::optional<CRichTextDoc> doc = ReadRichTextFile(path, &strError);
    ASSERT_TRUE(doc) << strError;
    // The loop wrote n paragraphs; the bold one has index n and the last one, which has no closing
    // \par, index n + 1.
    ASSERT_EQ(doc->m_paragraphs.size(), size_t(n) + 2);
    EXPECT_EQ(doc->m_paragraphs.back().m_runs.at(0).m_strText, "The last paragraph");
    const CRichTextRun& bold = doc->m_paragraphs[size_t(n)].m_runs.at(0);
    EXPECT_EQ(bold.m_strText, "Bold end");
    EXPECT_TRUE(bold.m_bBold);
    // A file that can't be opened gives an error, not an empty document.
    EXPECT_FALSE(ReadRichTextFile(folder.Path() / "missing.rtf", &strError));
    EXPECT_EQ(strError, "cannot be opened");
}

}  // namespace
