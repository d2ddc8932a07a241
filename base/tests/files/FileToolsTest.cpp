// The tool library's file and folder functions.
#include "base/files/FileTools.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "base/crypt/MD5.h"
#include "base/testing/AppHooksFakes.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/File.h"
#include "platform/files/FindData.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/files/TempFile.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;
namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// 2004-03-05 14:07:09 UTC, a Friday.
constexpr uint64_t kFriday = 127229692290000000ull;

// Makes the temporary folder the base folder, so that drive paths such as D:\a and relative ones
// such as scan\*.txt end up inside it and nothing outside is touched by them.
class MisctoolFileTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
    }
    void TearDown() override {
        // The base folder is a setting of the platform library and outlives the fixture object, so
        // it must be reset here or the next tests would still use this folder.
        platform::SetBaseFolder({});
        ReportTest::TearDown();
    }
    // A folder of the base as the functions take it, with its trailing backslash.
    std::string Folder(const std::string& strName = {}) const {
        // With an empty name the join already ends in a separator, so Folder() ends in two.
        // Expected paths are built with the same call and therefore agree.
        return (m_base.Path() / strName).string() + "/";
    }
    // Takes a copy, so the caller's list keeps its order.
    static Names Sorted(Names names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::CTempFolder m_base{"base"};
};

TEST_F(MisctoolFileTest, WholeFilesAreReadWithinTheirLimits) {
    // Exactly kMaxWholeFile bytes can still be read; the second file, one byte longer, is refused.
    std::string strMax(kMaxWholeFile, 'x');
    std::string strMaxPath = m_base.Write("max.bin", strMax).string();
    std::string strOverPath = m_base.Write("over.bin", strMax + "y").string();
    std::string strEmptyPath = m_base.Write("empty.bin", "").string();

    std::unique_ptr<char[]> pBlock;
    size_t nSize = 0;
    ASSERT_EQ(ReadWholeFile(strMaxPath.c_str(), pBlock, nSize), 1);
    EXPECT_EQ(nSize, kMaxWholeFile);
    // The block has one byte more than nSize reports, and that byte is a terminating zero.
    EXPECT_EQ(pBlock[kMaxWholeFile], '\0');
    EXPECT_EQ(std::string_view(pBlock.get(), nSize), strMax);
    // An empty file is refused just like a missing one. The block still holds the earlier content
    // when the loop starts, so this also shows that a failure releases it.
    for (const std::string& strPath : {strOverPath, strEmptyPath, Folder("missing.bin")}) {
        SCOPED_TRACE(strPath);
        EXPECT_EQ(ReadWholeFile(strPath.c_str(), pBlock, nSize), 0);
        EXPECT_EQ(pBlock, nullptr);
    }

    std::string strSmall = m_base.Write("small.txt", "hello").string();
    // The string includes the terminating zero as a character of its own, so five bytes in the
    // file give a length of six.
    EXPECT_EQ(FileToString(strSmall.c_str()), std::string("hello\0", 6));
    EXPECT_EQ(FileToString(Folder("missing").c_str()), "");
    EXPECT_EQ(GetFileSizeByName(strSmall.c_str()), 5u);
    EXPECT_EQ(GetFileSizeByName(Folder("missing").c_str()), 0u);

    char buf[6] = "#####";
    size_t nCapacity = 5;  // the file must be smaller than the capacity
    EXPECT_EQ(ReadFileToBuffer(strSmall.c_str(), buf, nCapacity), 0);
    // The capacity goes in as the size of the buffer and comes back as the number of bytes read,
    // so it has to be set before each call. Five bytes need six for the zero at the end.
    nCapacity = sizeof buf;
    ASSERT_EQ(ReadFileToBuffer(strSmall.c_str(), buf, nCapacity), 1);
    EXPECT_EQ(nCapacity, 5u);
    EXPECT_STREQ(buf, "hello");
    char three[3];
    EXPECT_EQ(ReadFileBytes(strSmall.c_str(), three, 3), 3u);
    // ReadFileBytes fills all three bytes and adds no terminating zero, so the comparison needs an
    // explicit length.
    EXPECT_EQ(std::string_view(three, 3), "hel");
    EXPECT_EQ(ReadFileBytes(Folder("missing").c_str(), three, 3), 0u);
}

TEST_F(MisctoolFileTest, FileTimesGoThroughTheirTextAndBack) {
    std::string strPath = m_base.Write("dated.txt", "x").string();
    ASSERT_EQ(SetFileTimes(strPath.c_str(), kFriday), 1);
    uint64_t nTime = 0;
    ASSERT_EQ(GetFileWriteTime(strPath.c_str(), nTime), 1);
    EXPECT_EQ(nTime, kFriday);
    EXPECT_EQ(GetFileWriteTime(Folder("missing").c_str(), nTime), 0);
    EXPECT_EQ(SetFileTimes(Folder("missing").c_str(), kFriday), 0);

    platform::File file(platform::HostPath(strPath).string(), platform::File::modeRead);
    char text[64];
    // The fields are day of week, day, month, year, hour, minute and second, without leading
    // zeros. Friday is 5, counted from Sunday as 0.
    EXPECT_STREQ(FileTimeText(file, text, sizeof text), "5-5-3-2004-14-7-9");
    uint64_t nBack = 0;
    ASSERT_EQ(TextToFileTime(text, nBack), 1);
    EXPECT_EQ(nBack, kFriday);
    char small[8];
    // Eight bytes hold seven characters and the zero, so the text is cut inside the year.
    EXPECT_STREQ(FileTimeText(file, small, sizeof small), "5-5-3-2");
    file.Close();
    EXPECT_STREQ(FileTimeText(file, text, sizeof text), "");
}

TEST_F(MisctoolFileTest, TextToFileTimeRefusesMissingFieldsAndImpossibleDates) {
    CaptureTrace();
    struct Case { const char* pszText; int nResult; };
    for (auto [pszText, nResult] : std::initializer_list<Case>{
             {"5-5-3-2004-14-7-9", 1},
             {"0-5-3-2004-14-7-9", 1},      // the day of week is not checked
             {"5-5-3-2004-14-7", 0},        // six fields
             {"5-5-3-2004-14--9", 0},
             {"", 0},
             {"5-31-2-2004-14-7-9", 0},     // 31 February
             {"5-5-13-2004-14-7-9", 0},
             {"5-5-3-1600-14-7-9", 0},
             {"5-5-3-2004-24-7-9", 0}}) {
        SCOPED_TRACE(pszText);
        uint64_t nTime = 0;
        EXPECT_EQ(TextToFileTime(pszText, nTime), nResult);
    }
    // Only the impossible dates reach the conversion.
    size_t nLines = 0;
    // Four cases have all seven fields but no possible date: 31 February, month 13, the year 1600,
    // which is before the start of FILETIME in 1601, and hour 24. Texts with a missing field are
    // refused earlier and leave no such line.
    for (const std::string& strLine : SplitLines(Trace()))
        if (strLine.find("ST2FT 87") != std::string::npos) ++nLines;
    EXPECT_EQ(nLines, 4u) << Trace();
}

TEST_F(MisctoolFileTest, NamesAndPathsAreCut) {
    char buf[kMaxPath];
    std::strcpy(buf, "C:\\folder");
    EXPECT_STREQ(AppendBackslash(buf), "C:\\folder\\");
    EXPECT_STREQ(AppendBackslash(buf), "C:\\folder\\");
    std::string strFolder = "rooms";
    EXPECT_EQ(AppendBackslash(strFolder), "rooms\\");
    EXPECT_EQ(AppendBackslash(strFolder), "rooms\\");
    // This text and its terminating zero fill the buffer completely, so one more character would
    // be written past its end.
    std::string strFull(kMaxPath - 1, 'a');
    std::strcpy(buf, strFull.c_str());
    EXPECT_EQ(std::strlen(AppendBackslash(buf)), kMaxPath - 1);  // no room: unchanged

    // Backslash and slash both separate folders. The capacity includes the zero, so a buffer of 4
    // keeps three characters of plain.
    EXPECT_STREQ(FileNameOfPath("a\\b\\c.txt", buf, sizeof buf), "c.txt");
    EXPECT_STREQ(FileNameOfPath("/tmp/Q7x.BMP", buf, sizeof buf), "Q7x.BMP");
    EXPECT_STREQ(FileNameOfPath("plain", buf, 4), "pla");
    EXPECT_STREQ(GetExtension("a\\b.tar.gz", buf, sizeof buf), ".gz");
    // A name without an extension gives a null pointer, not an empty text.
    EXPECT_EQ(GetExtension("a\\b", buf, sizeof buf), nullptr);
    EXPECT_STREQ(FileTitleUpper("x/y\\Tree.jpg", buf, sizeof buf), "TREE");
    // The upper case follows Windows-1252, where E9 becomes C9, and is not limited to the letters
    // A to Z.
    EXPECT_STREQ(FileTitleUpper("caf\xe9", buf, sizeof buf), "CAF\xc9");
    EXPECT_EQ(FileTitleUpper(nullptr, buf, sizeof buf), nullptr);

    // Each forbidden character becomes one underscore, so the length stays the same and the repair
    // fits in the buffer.
    struct Case { const char* pszName; int nValid; const char* pszMade; };
    for (auto [pszName, nValid, pszMade] : std::initializer_list<Case>{
             {"a b", 1, "a b"},
             {".x", 0, ".x"},
             {"a?b", 0, "a_b"},
             {"a*b|c\\d", 0, "a_b_c_d"},
             {"a/b", 0, "a_b"},
             {"a/../b", 0, "a_.._b"},
             {"a\x01" "b", 0, "a_b"},
             {"", 0, ""}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(IsValidFileName(pszName), nValid);
        std::strcpy(buf, pszName);
        MakeValidFileName(buf);
        EXPECT_STREQ(buf, pszMade);
        // An empty name and a leading dot are invalid too, but MakeValidFileName leaves them as
        // they are, so only the other results must be valid afterwards.
        if (*pszMade && *pszMade != '.') {
            EXPECT_EQ(IsValidFileName(buf), 1);
        }
    }
    EXPECT_EQ(IsValidFileName(nullptr), 0);
}

TEST_F(MisctoolFileTest, DatedFileNamesNeedTheirFullTitle) {
    SYSTEMTIME date;
    date.wYear = 2004;
    date.wMonth = 3;
    date.wDay = 5;
    char buf[32];
    EXPECT_STREQ(DatedFileName(date, "txt", buf, sizeof buf), "2004-03-05.txt");

    SYSTEMTIME parsed;
    // The hour is set to show that parsing clears the fields the name does not contain.
    parsed.wHour = 7;
    ASSERT_EQ(ParseDatedFileName("logs\\2004-03-05.txt", parsed), 1);
    EXPECT_EQ(parsed.wYear, 2004);
    EXPECT_EQ(parsed.wMonth, 3);
    EXPECT_EQ(parsed.wDay, 5);
    EXPECT_EQ(parsed.wHour, 0);
    // The title must have the padded form of ten characters. A refused name clears the date as
    // well, so the year from the call before does not survive.
    EXPECT_EQ(ParseDatedFileName("2004-3-5.txt", parsed), 0);
    EXPECT_EQ(parsed.wYear, 0);
    EXPECT_EQ(ParseDatedFileName("2004-03-05x.txt", parsed), 0);
}

TEST_F(MisctoolFileTest, TempFilesAreNewWithTheirExtensionAndCase) {
    testsupport::CTempFolder tmp("MixedCase");
    const char* pszOld = getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv. After that the
    // pointer only tells whether the variable was set, so that it can be removed again instead of
    // being left empty.
    std::string strOld = pszOld ? pszOld : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    char first[kMaxPath], second[kMaxPath], plain[kMaxPath], longer[kMaxPath];
    ASSERT_NE(MakeTempFileName(first, ".BMP"), nullptr);
    ASSERT_NE(MakeTempFileName(second, ".BMP"), nullptr);
    ASSERT_NE(MakeTempFileName(plain), nullptr);
    ASSERT_NE(MakeTempFileName(longer, ".JPEG"), nullptr);
    if (pszOld)
        setenv("TMPDIR", strOld.c_str(), 1);
    else
        unsetenv("TMPDIR");

    EXPECT_STRNE(first, second);
    for (const char* psz : {first, second, plain, longer}) {
        SCOPED_TRACE(psz);
        fs::path file(psz);
        // The file exists as soon as the name is returned, which keeps a later call from handing
        // out the same name.
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(file.parent_path(), tmp.Path());  // the folder's case as it is
        EXPECT_TRUE(file.filename().string().starts_with("Q7"));
    }
    EXPECT_TRUE(std::string_view(first).ends_with(".BMP"));
    EXPECT_TRUE(std::string_view(second).ends_with(".BMP"));
    EXPECT_TRUE(std::string_view(plain).ends_with(".TMP"));
    // An extension is cut to three letters after the dot, so .JPEG becomes .JPE; without an
    // argument it is .TMP.
    EXPECT_TRUE(std::string_view(longer).ends_with(".JPE"));
    EXPECT_EQ(MakeTempFileName(nullptr, ".BMP"), nullptr);
}

TEST_F(MisctoolFileTest, UniqueNumberedNameSkipsTakenNumbers) {
    m_base.Write("shot1.bmp", "1");
    m_base.Write("shot2.bmp", "2");
    char path[kMaxPath], name[32];
    // Numbers 1 and 2 are taken, so 3 is used. The call fills both the full path and the bare
    // title without its extension.
    ASSERT_EQ(UniqueNumberedFileName(Folder().c_str(), "shot", ".bmp", path, sizeof path, name,
                                     sizeof name, 1),
              1);
    EXPECT_EQ(std::string(path), Folder() + "shot3.bmp");
    EXPECT_STREQ(name, "shot3");
    // With 999999 as the last argument no name is found, and the result is 0.
    EXPECT_EQ(UniqueNumberedFileName(Folder().c_str(), "shot", ".bmp", path, sizeof path, name,
                                     sizeof name, 999999),
              0);
}

TEST_F(MisctoolFileTest, RenameToGUIDNameUsesTheDigestAsGUID) {
    fs::path file = m_base.Write("Picture.Jpg", "abc");
    // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72; the first three groups are little-endian.
    ASSERT_EQ(RenameToGUIDName(file.string().c_str()), 1);
    EXPECT_FALSE(fs::exists(file));
    // The bytes 90 01 50 98 read backwards give 98500190, and 3c d2 gives D23C; the last eight
    // bytes keep their order. The extension keeps its case.
    EXPECT_TRUE(fs::exists(m_base.Path() / "{98500190-D23C-B04F-D696-3F7D28E17F72}.Jpg"));
    // A second file of the same content finds its name taken and stays.
    fs::path again = m_base.Write("again.Jpg", "abc");
    EXPECT_EQ(RenameToGUIDName(again.string().c_str()), 0);
    EXPECT_TRUE(fs::exists(again));
    EXPECT_EQ(RenameToGUIDName(Folder("missing.txt").c_str()), 0);
}

TEST_F(MisctoolFileTest, CreatePathFoldersMakesEveryFolderButTheDrive) {
    // The last part is made as a folder with or without a backslash after it.
    for (const char* pszPath : {"D:\\a\\b", "D:\\c\\d\\"}) {
        SCOPED_TRACE(pszPath);
        EXPECT_EQ(CreatePathFolders(pszPath), 1);
    }
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "a" / "b"));
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "c" / "d"));
    // The drive stands for the base folder itself and must not appear as a folder name.
    EXPECT_FALSE(fs::exists(m_base.Path() / "D:"));
    // The last folder was there already: the platform's creation fails.
    EXPECT_EQ(CreatePathFolders("D:\\a\\b"), 0);
    // Only the last folder decides the result. Parents that exist already are no failure, so a 0
    // does not mean that the path is missing.
    EXPECT_EQ(CreatePathFolders("D:\\a\\b\\e"), 1);
    // Names match the folders there in any case; no second folder is made.
    EXPECT_EQ(CreatePathFolders("D:\\A\\B\\"), 0);
    // Both separators may be mixed in one path. The existing a and b are used, while the new F
    // keeps the case it was given.
    EXPECT_EQ(CreatePathFolders("D:\\A/B\\F"), 1);
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "a" / "b" / "F"));
    EXPECT_FALSE(fs::exists(m_base.Path() / "A"));
    // A file where a folder is asked for is no folder made.
    m_base.Write("c/file", "");
    EXPECT_EQ(CreatePathFolders("D:\\c\\file"), 0);
    EXPECT_EQ(CreatePathFolders("D:\\c\\file\\g"), 0);
    EXPECT_EQ(CreatePathFolders(""), 0);
    // A host path keeps its separators.
    EXPECT_EQ(CreatePathFolders((m_base.Path() / "h" / "i").string().c_str()), 1);
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "h" / "i"));
}

TEST_F(MisctoolFileTest, FolderScansSkipFoldersAndDotNames) {
    m_base.Write("scan/One.TXT", "");
    m_base.Write("scan/two.txt", "");
    m_base.Write("scan/three.dat", "");
    m_base.Write("scan/.hidden.txt", "");
    m_base.Write("scan/noext", "");
    // The name of this folder matches *.txt, so it shows that the file functions go by the kind of
    // entry and not just by the name.
    fs::create_directories(m_base.Path() / "scan" / "sub.txt");
    fs::create_directories(m_base.Path() / "scan" / "Sub2");
    fs::create_directories(m_base.Path() / "scan" / ".git");

    Names names{"kept"};
    // With true the names are appended, and the result is the size of the whole list: the two
    // matches and the entry that was there.
    EXPECT_EQ(DirToStrArray("scan\\*.txt", names, true), 3);
    EXPECT_EQ(Sorted(names), (Names{"One.TXT", "kept", "two.txt"}));
    // With false the old names are dropped first. The folder is found in any case, and *.* also
    // covers a name without a dot, but not one that starts with a dot.
    EXPECT_EQ(DirToStrArray("SCAN\\*.*", names, false), 4);
    EXPECT_EQ(Sorted(names), (Names{"One.TXT", "noext", "three.dat", "two.txt"}));
    EXPECT_EQ(DirToStrArray("missing\\*.*", names, false), 0);

    EXPECT_EQ(DirCount("scan\\*.txt", false), 2);
    // With true the count ends at 1 although two files match, which is enough to learn whether
    // there are any.
    EXPECT_EQ(DirCount("scan\\*.txt", true), 1);
    EXPECT_EQ(DirCount("scan\\*.none", true), 0);

    std::vector<bool> cursor;
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnShowBusyCursor,
                  [&](bool bBusy) { cursor.push_back(bBusy); });
    EXPECT_EQ(SubDirsToStrArray("scan\\", names), 2);
    EXPECT_EQ(Sorted(names), (Names{"Sub2", "sub.txt"}));
    // The busy cursor must be switched on once and off once; a missing second call would leave it
    // on.
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
}

TEST_F(MisctoolFileTest, DeletionsByPatternLeaveFoldersAndOtherFiles) {
    m_base.Write("del/a.tcf", "");
    m_base.Write("del/B.TCF", "");
    m_base.Write("del/c.txt", "");
    fs::create_directories(m_base.Path() / "del" / "d.tcf");
    // Two files are deleted but the result is 1, so it reports success and is not a count. The
    // extension matches in any case.
    EXPECT_EQ(_DelDir("del", ".tcf"), 1);
    EXPECT_TRUE(fs::exists(m_base.Path() / "del" / "c.txt"));
    EXPECT_FALSE(fs::exists(m_base.Path() / "del" / "a.tcf"));
    EXPECT_FALSE(fs::exists(m_base.Path() / "del" / "B.TCF"));
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "del" / "d.tcf"));
    m_base.Write("del/noext", "");
    // The pattern .* also takes files without an extension, and the folder may be given with or
    // without its backslash.
    EXPECT_EQ(_DelDir("del\\", ".*"), 1);
    EXPECT_FALSE(fs::exists(m_base.Path() / "del" / "c.txt"));
    EXPECT_FALSE(fs::exists(m_base.Path() / "del" / "noext"));
}

TEST_F(MisctoolFileTest, DatedFilesGoByTheRoughDayCount) {
    // Today 2004-03-05 counts 2004*365 + 3*30 + 5; a limit of 10 days keeps 02-25 (exactly 10).
    for (const char* pszName : {"2004-02-25.txt", "2004-02-24.txt", "2004-01-31.txt",
                                "2004-03-05.txt", "notdated.txt", "2003-01-01.log"})
        m_base.Write(std::string("chat/") + pszName, "x");
    SYSTEMTIME today;
    today.wYear = 2004;
    today.wMonth = 3;
    today.wDay = 5;
    // Two files go and the result is still 1, so it is no count. The log file does not match the
    // pattern, and notdated.txt has no date to compare; both stay.
    EXPECT_EQ(DelDatedFilesOlderThan(Folder("chat").c_str(), "*.txt", today, 10), 1);
    Names left;
    DirToStrArray((Folder("chat") + "*.*").c_str(), left, false);
    // 01-31 counts 30 + 31 = 61 days before 03-05's 95: gone, as 02-24 is (11 days).
    EXPECT_EQ(Sorted(left), (Names{"2003-01-01.log", "2004-02-25.txt", "2004-03-05.txt",
                                   "notdated.txt"}));
}

TEST_F(MisctoolFileTest, CopyFolderFilesOverwritesMatches) {
    m_base.Write("from/a.txt", "new");
    m_base.Write("from/b.dat", "b");
    m_base.Write("to/a.txt", "old");
    EXPECT_EQ(CopyFolderFiles("from", "to", "*.txt"), 1);
    EXPECT_EQ(ReadFile(m_base.Path() / "to" / "a.txt"), "new");
    EXPECT_FALSE(fs::exists(m_base.Path() / "to" / "b.dat"));
    // Without a pattern all files are copied. A trailing backslash is accepted, and the a.txt
    // already in the target is no obstacle.
    EXPECT_EQ(CopyFolderFiles("from\\", "to\\"), 1);
    EXPECT_TRUE(fs::exists(m_base.Path() / "to" / "b.dat"));
}

TEST_F(MisctoolFileTest, CopyFileWithCursorAsksAndReportsFailures) {
    CaptureTrace();
    std::string strSource = m_base.Write("src.txt", "data").string();
    std::string strTarget = Folder() + "dst.txt";
    // A missing target needs no question.
    EXPECT_EQ(CopyFileWithCursor(strSource.c_str(), strTarget.c_str(), 0), 1);
    EXPECT_EQ(ReadFile(strTarget), "data");

    // Without a user interface an existing target is not replaced.
    m_base.Write("src.txt", "changed");
    EXPECT_EQ(CopyFileWithCursor(strSource.c_str(), strTarget.c_str(), 0), 0);
    EXPECT_EQ(ReadFile(strTarget), "data");

    // The fake is held in an optional so that it can be removed in the middle of the test, to
    // check the path without dialogs.
    std::optional<basetest::CFileDialogHooksFake> dialogs{std::in_place};
    // Before an answer of 1 is given the question counts as refused, so the target stays. The
    // third argument is handed on to the question, as the recorded 7 shows.
    EXPECT_EQ(CopyFileWithCursor(strSource.c_str(), strTarget.c_str(), 7), 0);
    dialogs->Answer(1);
    EXPECT_EQ(CopyFileWithCursor(strSource.c_str(), strTarget.c_str(), 7), 1);
    EXPECT_EQ(ReadFile(strTarget), "changed");
    EXPECT_EQ(dialogs->Asked(), (Names{strSource + ">" + strTarget + ">7",
                                       strSource + ">" + strTarget + ">7"}));
    EXPECT_TRUE(dialogs->Problems().empty());
    // Zombie mode has no user interface: no question, and the target stays.
    ZombieMode = 1;
    m_base.Write("src.txt", "zombie");
    EXPECT_EQ(CopyFileWithCursor(strSource.c_str(), strTarget.c_str(), 7), 0);
    EXPECT_EQ(ReadFile(strTarget), "changed");
    EXPECT_EQ(dialogs->Asked().size(), 2u);
    // ZombieMode is global, so it has to be reset for the rest of this test and for the tests
    // after it.
    ZombieMode = 0;

    std::string strMissing = Folder() + "missing.txt";
    // The target does not exist, so nothing is asked and the copy itself fails. Error 2 is the
    // system's code for a file that was not found.
    EXPECT_EQ(CopyFileWithCursor(strMissing.c_str(), (Folder() + "x.txt").c_str(), 0), 0);
    EXPECT_EQ(dialogs->Problems(), (Names{"Could not copy\n" + strMissing + "\nto\n" + Folder() +
                                          "x.txt:\n" + platform::SystemErrorText(2)}));

    // Without the dialog the report goes to the trace log.
    dialogs.reset();
    EXPECT_EQ(CopyFileWithCursor(strMissing.c_str(), (Folder() + "x.txt").c_str(), 0), 0);
    EXPECT_NE(Trace().find("ProblemDlg: Could not copy\n" + strMissing), std::string::npos)
        << Trace();
}

TEST_F(MisctoolFileTest, ResourcesAreExtractedFromThePack) {
    m_base.Write("res/en/strings.txt", "1017\tENGLISH\n");
    // The length is given because the content has a zero byte that would end the literal early.
    // The extracted file must keep that byte.
    m_base.Write("res/en/bin/WAVE/105", std::string("RIFF\0\x01", 6));
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    std::string strTarget = Folder() + "out.wav";
    EXPECT_EQ(ExtractResourceToFile(strTarget.c_str(), "105", "WAVE", "Sound.cpp"), 1);
    EXPECT_EQ(ReadFile(strTarget), std::string("RIFF\0\x01", 6));
    // An unknown resource must fail before the target is created, so that no empty file is left.
    EXPECT_EQ(ExtractResourceToFile((Folder() + "none.wav").c_str(), "106", "WAVE", "Sound.cpp"),
              0);
    EXPECT_FALSE(fs::exists(m_base.Path() / "none.wav"));
    EXPECT_EQ(ExtractResourceToFile((Folder("gone") + "x.wav").c_str(), "105", "WAVE", "Sound.cpp"),
              0);
    // The pack was loaded by this test and not by the fixture, so the test has to unload it
    // itself.
    platform::UnloadResourcePack();
}

}  // namespace
