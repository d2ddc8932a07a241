// The utility library: folder settings, programs and documents, the clipboard hook, file lists.
#include "base/files/FilesByAge.h"
#include "base/settings/FolderSettings.h"
#include "base/shell/Programs.h"

#include <gtest/gtest.h>

#include "base/settings/Registry.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/threads/Clock.h"
#include "platform/files/Path.h"
#include "platform/testing/HostControl.h"
#include "testsupport/FakeProgram.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Makes a temporary folder the base folder, so that relative names in settings, documents and file
// patterns resolve inside it.
class OvutilTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
    }
    void TearDown() override {
        // The base folder is cleared while the temporary folder still exists; m_base is destroyed
        // only after TearDown.
        platform::SetBaseFolder({});
        ReportTest::TearDown();
    }
    // The base folder comes back as a host path with a closing slash, unlike relative settings,
    // which get a backslash.
    std::string BaseText() const { return m_base.Path().string() + "/"; }

    testsupport::CTempFolder m_base{"base"};
};

TEST_F(OvutilTest, GetDirSettingChecksTheFolder) {
    fs::create_directories(m_base.Path() / "Shots");
    RegPutString("Directories", "GdsShots", "Shots");
    RegPutString("Directories", "GdsShotsSlash", "Shots\\");
    RegPutString("Directories", "GdsHost", m_base.Path().string());
    RegPutString("Directories", "GdsGone", "NoSuchFolder");
    struct Case { const char* pszName; const char* pszDefault; bool bEmptyOnError; std::string expect; };
    // A stored relative folder comes back as written, with one closing backslash added only if it
    // lacks one. The default stands in for a setting that is not there and is checked in the same
    // way. When the folder does not exist, bEmptyOnError chooses between an empty text and the
    // base folder.
    for (const auto& [pszName, pszDefault, bEmptyOnError, expect] : std::initializer_list<Case>{
             {"GdsShots", nullptr, false, "Shots\\"},
             {"GdsShotsSlash", nullptr, false, "Shots\\"},
             {"GdsHost", nullptr, false, BaseText()},
             {"GdsMissing", "Shots", false, "Shots\\"},
             {"GdsMissing", "Gone", true, ""},
             {"GdsGone", nullptr, true, ""},
             {"GdsGone", nullptr, false, BaseText()}}) {
        SCOPED_TRACE(std::string(pszName) + " " + (pszDefault ? pszDefault : "-"));
        EXPECT_EQ(GetDirSetting(pszName, pszDefault, bEmptyOnError), expect);
    }
}

TEST_F(OvutilTest, GetDirSettingOfAMissingSettingIsTheBaseFolderEvenWhenAbsent) {
    fs::path absent = m_base.Path() / "absent";
    // With neither a setting nor a default there is nothing to check, so the base folder is
    // returned even though it does not exist and an empty text was asked for on error.
    platform::SetBaseFolder(absent);
    EXPECT_EQ(GetDirSetting("GdsNeverSet", nullptr, true), absent.string() + "/");
}

TEST_F(OvutilTest, AMissingFolderIsReportedWithABoxOnlyWithShowInternal) {
    RecordBoxes();
    CaptureTrace();
    RegPutString("Directories", "GdsGone", "NoSuchFolder");
    EXPECT_EQ(GetDirSetting("GdsGone", nullptr, true), "");
    EXPECT_TRUE(m_boxes.empty());
    // The failure is traced even while no box is shown.
    EXPECT_NE(Trace().find("Invalid directory 'NoSuchFolder' for 'GdsGone'\n"), std::string::npos)
        << Trace();

    ShowInternal = 1;
    EXPECT_EQ(GetDirSetting("GdsGone", nullptr, true), "");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "Invalid directory 'NoSuchFolder' for 'GdsGone'");
    EXPECT_TRUE(m_boxes[0].strCaption.starts_with("Error in Ovutil(2008)")) << m_boxes[0].strCaption;
    EXPECT_EQ(m_boxes[0].nType, kAppOkBox);
}

TEST_F(OvutilTest, PutDirSettingOfPathKeepsDriveAndFolder) {
    struct Case { std::string path; std::string expect; };
    // The text is kept up to the last slash, backslash or drive colon, so a bare name leaves an
    // empty setting. In the last case the folder part is cut to 256 characters, the leading
    // backslash and 255 of the 300 x's, so the closing backslash is lost.
    for (const auto& [path, expect] : std::initializer_list<Case>{
             {"C:\\Games\\Tess\\tess.exe", "C:\\Games\\Tess\\"},
             {"Shots/May/a.bmp", "Shots/May/"},
             {"D:name.txt", "D:"},
             {"name.txt", ""},
             {"\\\\server\\share\\f", "\\\\server\\share\\"},
             {"C:\\" + std::string(300, 'x') + "\\f", "C:\\" + std::string(255, 'x')}}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(PutDirSettingOfPath("PdsPath", path.c_str()));
        EXPECT_EQ(RegGetString("Directories", "PdsPath", "<none>"), expect);
    }
}

TEST_F(OvutilTest, CopyToClipboardHandsTheTextToTheHook) {
    std::vector<std::string> texts;
    bool bAnswer = true;
    // The hook receives the program's 1252 bytes unchanged; conversion is left to whatever is
    // behind it. Its answer becomes the result of CopyToClipboard.
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnPutOnClipboard, [&](const std::string& strText) {
        texts.push_back(strText);
        return bAnswer;
    });
    EXPECT_TRUE(CopyToClipboard("caf\xE9"));
    EXPECT_TRUE(CopyToClipboard("abcdef", 3));
    // The length is only an upper limit: with 5 bytes allowed, the text still ends at the zero
    // byte after "ab".
    EXPECT_TRUE(CopyToClipboard("ab\0cd", 5));
    EXPECT_EQ(texts, (Args{"caf\xE9", "abc", "ab"}));

    // A clipboard that cannot be opened, and no clipboard at all.
    ShowInternal = 1;
    RecordBoxes({IDIGNORE, IDIGNORE});
    bAnswer = false;
    EXPECT_FALSE(CopyToClipboard("x"));
    // A missing hook must end in the same report as a hook that answers false, which is why both
    // boxes are checked alike below.
    m_toolkit->m_fnPutOnClipboard = nullptr;
    EXPECT_FALSE(CopyToClipboard("x"));
    ASSERT_EQ(m_boxes.size(), 2u);
    for (const CBox& box : m_boxes) {
        EXPECT_EQ(box.strText, "Failed to open clipboard");
        EXPECT_TRUE(box.strCaption.starts_with("Error in Ovutil(2043)")) << box.strCaption;
    }
}

TEST_F(OvutilTest, StartProcessPassesArgumentsWithoutAShell) {
    testsupport::CFakeProgram fake({"recorder"});
    // Quotes group words into one argument, while the semicolon and $HOME arrive literally,
    // because no shell expands them.
    EXPECT_TRUE(StartProcess("recorder \"my file;rm x.txt\" $HOME", "Title"));
    auto args = fake.TakeArgs("recorder");
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, (Args{"my file;rm x.txt", "$HOME"}));
    // The program starts in the base folder.
    EXPECT_EQ(fake.LastWorkFolder("recorder"), m_base.Path().string());
}

TEST_F(OvutilTest, StartProcessReportsAMissingProgram) {
    ShowInternal = 1;
    RecordBoxes();
    EXPECT_FALSE(StartProcess("no-such-program-anywhere arg", "My Title"));
    EXPECT_FALSE(StartProcess("no-such-program-anywhere", nullptr));
    ASSERT_EQ(m_boxes.size(), 2u);
    // The report quotes the whole command line, and names the title only when one was passed.
    EXPECT_TRUE(m_boxes[0].strText.starts_with(
        "Process file: no-such-program-anywhere arg (Title: My Title):\n2:\n"))
        << m_boxes[0].strText;
    EXPECT_TRUE(m_boxes[1].strText.starts_with("Process file: no-such-program-anywhere:\n2:\n"))
        << m_boxes[1].strText;
    EXPECT_TRUE(m_boxes[0].strCaption.starts_with("Error in Ovutil(3455)"));
    EXPECT_EQ(m_boxes[0].nType, kAppOkBox);
}

TEST_F(OvutilTest, ShellExecFileByVerb) {
    testsupport::CFakeProgram fake({"xdg-open", "lp"});
    fs::path doc = m_base.Write("Docs/my doc;1.txt", "text");
    std::string strDoc = doc.string();
    struct Case { int nVerb; const char* pszHelper; Args expect; };
    // Printing goes to lp, exploring opens the folder that holds the document, and the other verbs
    // open the document itself. The parameter text "ignored" must not reach the helper, since a
    // document takes none.
    for (const auto& [nVerb, pszHelper, expect] : std::initializer_list<Case>{
             {kVerbDefault, "xdg-open", {strDoc}},
             {kVerbOpen, "xdg-open", {strDoc}},
             {kVerbPrint, "lp", {strDoc}},
             {kVerbExplore, "xdg-open", {doc.parent_path().string()}}}) {
        SCOPED_TRACE(nVerb);
        // The Windows way, in another case: the path helper finds the file.
        ASSERT_TRUE(ShellExecFile("DOCS\\My Doc;1.TXT", "ignored", nVerb, false, 1));
        EXPECT_EQ(fake.TakeArgs(pszHelper), expect);
    }
    // An executable file runs itself with its parameters.
    ASSERT_TRUE(ShellExecFile((fake.Folder() / "lp").c_str(), "\"a b\" c;d", kVerbOpen, false, 1));
    EXPECT_EQ(fake.TakeArgs("lp"), (Args{"a b", "c;d"}));
    EXPECT_EQ(fake.LastWorkFolder("lp"), m_base.Path().string());
    // So does a bare program name of the PATH.
    ASSERT_TRUE(ShellExecFile("lp", "\"1 2\"", kVerbDefault, false, 1));
    EXPECT_EQ(fake.TakeArgs("lp"), (Args{"1 2"}));
    // Web and mail addresses go to the opener as they are, for printing and exploring too.
    for (int nVerb : {kVerbOpen, kVerbPrint, kVerbExplore}) {
        SCOPED_TRACE(nVerb);
        // The scheme is recognised in capitals too, and the space does not split the address into
        // two arguments.
        ASSERT_TRUE(ShellExecFile("HTTPS://x/a b", nullptr, nVerb, false, 1));
        EXPECT_EQ(fake.TakeArgs("xdg-open"), (Args{"HTTPS://x/a b"}));
    }
    ASSERT_TRUE(ShellExecFile("mailto:a@b", nullptr, kVerbExplore, false, 1));
    EXPECT_EQ(fake.TakeArgs("xdg-open"), (Args{"mailto:a@b"}));
    // A file address and one with a single slash after the scheme do not count as web addresses.
    EXPECT_FALSE(IsDesktopUrl("file:///etc/passwd"));
    EXPECT_FALSE(IsDesktopUrl("http:/x"));
}

TEST_F(OvutilTest, ShellExecFileReportsAMissingFileUnlessQuiet) {
    ShowInternal = 1;
    RecordBoxes();
    // The fourth argument keeps the failure quiet; the result is false either way.
    EXPECT_FALSE(ShellExecFile("Docs\\missing.txt", nullptr, kVerbOpen, true, 1));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(ShellExecFile("Docs\\missing.txt", nullptr, kVerbOpen, false, 1));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].strText.starts_with("Docs\\missing.txt:\n2:\n")) << m_boxes[0].strText;
    EXPECT_TRUE(m_boxes[0].strCaption.starts_with("Error in Ovutil(3505)"));
}

TEST_F(OvutilTest, TimeFlaggedDirToStrArrayNamesFilesByAge) {
    // The subfolder and the hidden file are there to be left out: the listing below must count 3.
    fs::create_directories(m_base.Path() / "List" / "folder");
    for (const char* pszName : {"old.txt", "new.txt", ".hidden", "future.txt"})
        m_base.Write(std::string("List/") + pszName, "x");
    // Ages from a wall clock at 1e9 + 100 s: 100 s (0x3B9ACA00 in 100 ns) and 2^32 + 1 units.
    auto setTime = [&](const char* pszName, int64_t nSeconds, long nNanos) {
        platformtest::SFileTime time{nSeconds, nNanos};
        ASSERT_TRUE(platformtest::SetFileTimes(m_base.Path() / "List" / pszName, time, time));
    };
    // 2^32 + 1 units before now is 429.4967297 s.
    setTime("old.txt", 1000000100 - 430, 503270300);
    // This file is 100 s old by the clock set below: 1,000,000,000 units of 100 ns, or 0x3B9ACA00.
    setTime("new.txt", 1000000000, 0);
    // A time 100 s after the clock's now must count as age 0 instead of wrapping round to a huge
    // one.
    setTime("future.txt", 1000000200, 0);
    platform::CManualClock clock(1000, platform::WallClock::time_point{} + std::chrono::seconds(1000000100));
    // Ages are measured against the wall clock, so the fixed clock has to be in place before the
    // first listing.
    platform::CScopedClock scoped(clock);

    std::vector<std::string> array = {"kept?"};
    // Without the append flag the old entry "kept?" is dropped, so only the three files are
    // counted.
    EXPECT_EQ(TimeFlaggedDirToStrArray("List\\*.*", array, false), 3);
    StrArraySort(array, CompareStringsAsc);
    // The age stands before the name as two hex fields of eight characters, padded with spaces:
    // the high 32 bits, then the low 32. An age of 2^32 + 1 therefore reads 1 and 1. Spaces sort
    // before digits and digits before small letters, so sorting the texts puts the youngest file
    // first.
    EXPECT_EQ(array, (Args{"       0       0future.txt", "       03b9aca00new.txt",
                           "       1       1old.txt"}));
    // With the append flag the result is the size of the whole array: 3 entries from before and
    // new.txt.
    EXPECT_EQ(TimeFlaggedDirToStrArray("List\\n*", array, true), 4);
    EXPECT_EQ(array.back(), "       03b9aca00new.txt");
    EXPECT_EQ(TimeFlaggedDirToStrArray("Nowhere\\*", array, false), 0);
}

TEST(Ovutil, StrArraySortComparesBytesUnsigned) {
    // As a signed char, E9 would be negative and sort before the letters; compared unsigned it
    // comes last. A text also sorts before a longer one that begins with it, as "a" does before
    // "ab".
    std::vector<std::string> array = {"b", "\xE9", "a", "ab", "B", ""};
    StrArraySort(array, CompareStringsAsc);
    EXPECT_EQ(array, (Args{"", "B", "a", "ab", "b", "\xE9"}));
    StrArraySort(array, CompareStringsDesc);
    EXPECT_EQ(array, (Args{"\xE9", "b", "ab", "a", "B", ""}));
}

}  // namespace
