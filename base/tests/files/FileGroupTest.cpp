/*
 * Exercises CFileGroup on real files in a temporary folder. A group is filled by ReadFolder or
 * AddFile, Classify then gives its entries a group code, and filters, captions, texts and icons
 * are read from the result. Extension groups set through SetExtensionGroup belong to no single
 * group object; they last until FiGroupInit empties them, which the fixture calls before each test
 * body. Files are mostly looked up by name or sorted first, because the order in which a folder is
 * listed is not fixed.
 */
#include "base/files/FileGroup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>

#include "base/testing/ScriptPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/FileType.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Thread.h"
#include "platform/testing/HostControl.h"

namespace {

namespace fs = std::filesystem;

class FileGroupTest : public reporttest::ReportTest {
protected:
    // The pack is loaded before FiGroupInit, the same order the German caption test repeats when
    // it changes the language. A failed load ends SetUp, and gtest then skips the test body but
    // still runs TearDown.
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        FiGroupInit();
    }
    void TearDown() override {
        FiGroupExit();
        platform::UnloadResourcePack();
        ReportTest::TearDown();
    }

    // The returned path lets a test change the file afterwards, for example its size or its date.
    // Writing a name again replaces the file, which the AddFile test relies on.
    fs::path WriteFile(const std::string& strName, size_t nSize) {
        return m_folder.Write(strName, std::string(nSize, 'x'));
    }
    // The group of the test's folder, listed and classified.
    CFileGroup Listed(int nGroupMode, int nSubgroupMode) {
        CFileGroup group;
        // EXPECT is needed here because the ASSERT macros return without a value and do not
        // compile in a function that returns a group.
        EXPECT_EQ(group.ReadFolder(m_folder.Path().string()), 1);
        EXPECT_EQ(group.Classify(nGroupMode, nSubgroupMode), 1);
        return group;
    }

    // gtest builds a new fixture object for each test, so every test starts with a folder object
    // of its own.
    testsupport::CTempFolder m_folder{"figroup"};
};

// An empty listing is still a success: ReadFolder returns 1 and the count is 0. The folder is kept
// with a trailing backslash whether or not the caller passed one.
TEST_F(FileGroupTest, FoldersAndDotNamesAreNotListed) {
    fs::create_directories(m_folder.Path() / "sub" / "deeper");
    fs::create_directory(m_folder.Path() / "other.dir");
    WriteFile(".hidden", 3);
    CFileGroup group;
    EXPECT_EQ(group.ReadFolder(m_folder.Path().string()), 1);
    EXPECT_EQ(group.Count(), 0);
    EXPECT_EQ(group.Folder(), m_folder.Path().string() + "\\");

    WriteFile("plain", 1);  // a name without a dot is a file too
    EXPECT_EQ(group.ReadFolder(m_folder.Path().string() + "\\"), 1);
    ASSERT_EQ(group.Count(), 1);
    EXPECT_EQ(group.Entry(0).m_find.m_strName, "plain");
    // A listed entry that was never classified has code 0, and -1 in both icon fields means that
    // the icon has not been looked up yet.
    EXPECT_EQ(group.Entry(0).m_nGroupCode, 0u);
    EXPECT_EQ(group.Entry(0).m_nLargeIcon, -1);
    EXPECT_EQ(group.Entry(0).m_nSmallIcon, -1);
}

// Sizes are shown in KB rounded up, so 1024 bytes give 1KB and 1025 give 2KB. The upper bounds
// belong to the lower class: 10240 bytes are still class 0 and 10241 are class 1, just as 512000
// are still class 2. From 2 to the power of 32 on, the text is a fixed one instead of a number.
TEST_F(FileGroupTest, SizeTextsAndSizeClasses) {
    struct Case { const char* pszName; uint64_t nSize; const char* pszText; int nClass; };
    std::initializer_list<Case> cases = {
        {"s0", 0, "0KB", 0},           {"s1", 1, "1KB", 0},
        {"s1024", 1024, "1KB", 0},     {"s1025", 1025, "2KB", 0},
        {"s10240", 10240, "10KB", 0},  {"s10241", 10241, "11KB", 1},
        {"s102401", 102401, "101KB", 2}, {"s512000", 512000, "500KB", 2},
        {"s1048577", 1048577, "1025KB", 4},
        {"s4g", 4294967296ull, "> 4GB", 4}};
    // WriteFile builds the content in memory, so the files are created empty and then stretched;
    // the 4 GB case would otherwise need a string of that length.
    for (const Case& c : cases) fs::resize_file(WriteFile(c.pszName, 0), c.nSize);  // sparse
    CFileGroup group = Listed(kGroupByLetter, kSubgroupBySize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        int nIndex = group.FindByName(c.pszName);
        ASSERT_GE(nIndex, 0);
        EXPECT_EQ(group.SizeText(nIndex), c.pszText);
        // The subgroup is in the upper 16 bits of the code. The shift drops the letter group in
        // the lower half, which does not matter here.
        EXPECT_EQ(group.Entry(nIndex).m_nGroupCode >> 16, uint32_t(c.nClass));
    }
    EXPECT_EQ(group.SizeText(-1), "");
    EXPECT_EQ(group.SizeText(group.Count()), "");
}

// The group is the letter's place from 0 for A to 25 for Z, regardless of case, and 26 for any
// other first character. The ranges start at A, G, M, S and Y, and names without a leading letter
// share range 4 with Y and Z.
TEST_F(FileGroupTest, LetterGroupsAndLetterRanges) {
    struct Case { const char* pszName; uint32_t nGroup; uint32_t nSubgroup; };
    std::initializer_list<Case> cases = {
        {"_x.txt", 26, 4}, {"apple", 0, 0}, {"Fig", 5, 0}, {"grape", 6, 1}, {"Mango", 12, 2},
        {"x-ray", 23, 3}, {"yam", 24, 4}, {"Zeta", 25, 4}, {"9lives", 26, 4},
        {"\xc3\xa9t\xc3\xa9", 26, 4}};  // "été": É is no letter A to Z
    for (const Case& c : cases) WriteFile(c.pszName, 1);
    CFileGroup group = Listed(kGroupByLetter, kSubgroupByLetterRange);
    ASSERT_EQ(group.Count(), int(cases.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The file is created under its UTF-8 name, but the group holds names in the ANSI code
        // page, so the lookup has to convert the name first.
        int nIndex = group.FindByName(platform::Utf8ToAnsi(c.pszName));
        ASSERT_GE(nIndex, 0);
        // The shift binds tighter than the bitwise or. For Mango this is 2 << 16 | 12, which is
        // 131084.
        EXPECT_EQ(group.Entry(nIndex).m_nGroupCode, c.nSubgroup << 16 | c.nGroup);
    }
}

TEST_F(FileGroupTest, ExtensionGroupsMatchTheWholeExtension) {
    for (const char* pszName : {"a.txt", "b.TXT", "c.tar.gz", "d.gz", "e"}) WriteFile(pszName, 1);
    CFileGroup group = Listed(kGroupByExtension, 0);
    // No extension group is set yet, so every file lands in group 29, the one for unmatched files.
    // Subgroup mode 0 puts them all in subgroup 4.
    for (int i = 0; i < group.Count(); ++i)
        EXPECT_EQ(group.Entry(i).m_nGroupCode, 4u << 16 | 29u) << group.Entry(i).m_find.m_strName;

    ASSERT_TRUE(SetExtensionGroup(2, {".TXT"}, "Text"));
    ASSERT_TRUE(SetExtensionGroup(5, {".ZIP", ".GZ"}, "Archive"));
    // The extension .GZ is now in groups 5 and 7. The table below expects d.gz in 5, the group
    // that was set earlier and has the lower number.
    ASSERT_TRUE(SetExtensionGroup(7, {".GZ"}, "Later"));
    EXPECT_FALSE(SetExtensionGroup(30, {".X"}, "none"));
    // Classify can be repeated on a listing with other modes; it replaces the stored codes without
    // reading the folder again.
    group.Classify(kGroupByExtension, kSubgroupBySize);
    // The name c.tar.gz stays in group 29, because .GZ does not match an extension of two parts.
    struct Case { const char* pszName; uint32_t nGroup; };
    for (auto [pszName, nGroup] : std::initializer_list<Case>{
             {"a.txt", 2}, {"b.TXT", 2}, {"c.tar.gz", 29}, {"d.gz", 5}, {"e", 29}}) {
        SCOPED_TRACE(pszName);
        // Comparing the whole code also checks that the subgroup is 0, the size class of these
        // files of one byte.
        EXPECT_EQ(group.Entry(group.FindByName(pszName)).m_nGroupCode, nGroup);
    }
    // Init empties the groups again.
    FiGroupInit();
    group.Classify(kGroupByExtension, kSubgroupBySize);
    // The mask leaves only the group, so the size class in the upper half cannot affect the
    // comparison.
    EXPECT_EQ(group.Entry(group.FindByName("a.txt")).m_nGroupCode & 0xFFFF, 29u);
}

// AddFile returns the index of the entry it wrote, or -1 for a missing file or a folder, and in
// that case the count does not change.
TEST_F(FileGroupTest, AddFileAppendsOrOverwritesByName) {
    WriteFile("One.txt", 10);
    CFileGroup group;
    group.ReadFolder(m_folder.Path().string());
    ASSERT_EQ(group.Count(), 1);
    EXPECT_EQ(group.AddFile("missing.txt"), -1);
    fs::create_directory(m_folder.Path() / "dir");
    EXPECT_EQ(group.AddFile("dir"), -1);
    EXPECT_EQ(group.Count(), 1);

    // This fills the large icon of the entry, so that the -1 expected further down proves that
    // AddFile replaced the whole entry and not just its size.
    group.IconIndex(true, 0);
    WriteFile("One.txt", 2000);
    EXPECT_EQ(group.AddFile("ONE.TXT"), 0);  // found without regard to case
    EXPECT_EQ(group.Count(), 1);
    EXPECT_EQ(group.SizeText(0), "2KB");
    EXPECT_EQ(group.Entry(0).m_nLargeIcon, -1);  // a fresh entry

    WriteFile("two", 1);
    EXPECT_EQ(group.AddFile("two"), 1);
    EXPECT_EQ(group.FindByName("TWO"), 1);
    EXPECT_EQ(group.FindByName("three"), -1);
}

TEST_F(FileGroupTest, AFullGroupReportsAndKeepsItsEntries) {
    CaptureTrace();
    // The loop runs up to and including the limit, which makes one file more than a group can
    // hold.
    for (size_t i = 0; i <= kFileGroupMaxEntries; ++i) {
        std::string strName = "f" + std::to_string(i);
        ASSERT_TRUE(std::ofstream(m_folder.Path() / strName));
    }
    CFileGroup group;
    // An overflow is not a failure of ReadFolder: it returns 1 with the group full, and only the
    // trace tells that a file was left out.
    EXPECT_EQ(group.ReadFolder(m_folder.Path().string()), 1);
    EXPECT_EQ(group.Count(), int(kFileGroupMaxEntries));
    std::string strTrace = Trace();
    EXPECT_NE(strTrace.find("AppError FiGroup "), std::string::npos) << strTrace;
    EXPECT_NE(strTrace.find("OUT OF MEMORY for m_pFDBuf"), std::string::npos);

    // The one left out cannot be added either; a listed one can be refreshed.
    std::string strMissing;
    // Which file is left out depends on the order of the listing, so the test has to search for
    // it.
    for (size_t i = 0; i <= kFileGroupMaxEntries && strMissing.empty(); ++i)
        if (group.FindByName("f" + std::to_string(i)) < 0) strMissing = "f" + std::to_string(i);
    ASSERT_FALSE(strMissing.empty());
    EXPECT_EQ(group.AddFile(strMissing), -1);
    EXPECT_EQ(group.Count(), int(kFileGroupMaxEntries));
    // Refreshing a listed name overwrites its entry and takes no new place, so it works even when
    // the group is full.
    EXPECT_GE(group.AddFile(group.Entry(7).m_find.m_strName), 0);
}

TEST_F(FileGroupTest, FiltersSelectByGroupAndSubgroup) {
    for (const char* pszName : {"apple", "avocado", "banana", "_under", "yam"}) WriteFile(pszName, 1);
    CFileGroup group = Listed(kGroupByLetter, kSubgroupByLetterRange);
    // Walks the filtered entries until the index turns negative and checks that CountFiltered
    // agrees with the walk. The names are sorted so that the expected lists do not depend on the
    // listing order.
    auto passing = [&] {
        std::vector<std::string> names;
        for (int i = group.FirstFiltered(); i >= 0; i = group.NextFiltered(i))
            names.push_back(group.Entry(i).m_find.m_strName);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(int(names.size()), group.CountFiltered());
        return names;
    };
    EXPECT_EQ(passing().size(), 5u);
    // A filter of -1 lets every value pass, so this selects by group alone and the next one by
    // subgroup alone.
    group.SetFilters(0, -1);
    EXPECT_EQ(passing(), (std::vector<std::string>{"apple", "avocado"}));
    group.SetFilters(-1, 4);
    EXPECT_EQ(passing(), (std::vector<std::string>{"_under", "yam"}));
    // Both filters must match the same entry. The only file in group 1 is banana, whose range is
    // 0, so nothing passes.
    group.SetFilters(1, 4);
    EXPECT_TRUE(passing().empty());
    EXPECT_EQ(group.FirstFiltered(), -1);
    EXPECT_EQ(group.NextFiltered(group.Count()), -1);
}

TEST_F(FileGroupTest, CaptionsOfEveryFilter) {
    // Group 3 gets a name for the captions below. Group 29 has none, so its caption begins with
    // the space before the word files.
    ASSERT_TRUE(SetExtensionGroup(3, {".BMP"}, "Picture"));
    struct Case { int nGroupMode; int nSubMode; int16_t nGroup; int16_t nSub; const char* pszCaption; };
    for (const Case& c : std::initializer_list<Case>{
             {kGroupByLetter, kSubgroupByLetterRange, 2, -1, "Files beginning with C"},
             {kGroupByLetter, kSubgroupByLetterRange, 0, 0, "Files beginning with A, Names A - F"},
             {kGroupByLetter, kSubgroupByLetterRange, 0, 3, "Files beginning with A, Names S - X"},
             {kGroupByLetter, kSubgroupByLetterRange, 0, 4, "Files beginning with A, Names Y - "},
             {kGroupByExtension, kSubgroupBySize, 3, 0, "Picture files, Size < 10 KB"},
             {kGroupByExtension, kSubgroupBySize, 3, 1, "Picture files, 10 KB < Size < 100 KB"},
             {kGroupByExtension, kSubgroupBySize, 3, 2, "Picture files, 100 KB < Size < 500 KB"},
             {kGroupByExtension, kSubgroupBySize, 3, 3, "Picture files, 500 KB < Size < 1 MB"},
             {kGroupByExtension, kSubgroupBySize, 3, 4, "Picture files, Size > 1 MB"},
             {kGroupByExtension, kSubgroupBySize, 29, -1, " files"},
             {kGroupByExtension, kSubgroupBySize, -1, -1, " files"},  // no group: no name
             {kGroupByExtension, kSubgroupByDate, 3, 0, "Picture files, Age < 1 day"},
             {kGroupByExtension, kSubgroupByDate, 3, 1, "Picture files, 1 day < Age < 1 week"},
             {kGroupByExtension, kSubgroupByDate, 3, 2, "Picture files, 1 week < Age < 1 month"},
             {kGroupByExtension, kSubgroupByDate, 3, 3, "Picture files, 1 month < Age < 1 year"},
             {kGroupByExtension, kSubgroupByDate, 3, 4, "Picture files, Age > 1 year"},
             {kGroupByExtension, 2, 3, 1, "Picture files"}}) {
        SCOPED_TRACE(c.pszCaption);
        CFileGroup group;
        // The group stays empty: a caption depends on the modes and filters alone, and Classify is
        // called here only to set the modes. Subgroup mode 2 has no texts, so its filter adds
        // nothing to the caption.
        group.Classify(c.nGroupMode, c.nSubMode);
        group.SetFilters(c.nGroup, c.nSub);
        EXPECT_EQ(group.Caption(), c.pszCaption);
    }
}

TEST_F(FileGroupTest, CaptionsComeFromTheLanguagePack) {
    ASSERT_TRUE(platform::LoadResourcePack("de"));
    // Init runs again after the change of pack, as in SetUp.
    FiGroupInit();
    CFileGroup group;
    group.Classify(kGroupByLetter, kSubgroupBySize);
    group.SetFilters(1, 0);
    // The caption is in Windows-1252, where F6 and DF are the two special letters of the German
    // word. The literal is split because the e after DF would otherwise be read as a third hex
    // digit.
    EXPECT_EQ(group.Caption(), "Dateien mit dem Anfangsbuchstaben B, Gr\xf6\xdf" "e < 10 KB");
}

// A file dated 1850 where the file system keeps such a date: the temporary folder, else
// shared memory; nothing when neither does.
std::optional<fs::path> FileOf1850(const fs::path& folder) {
    for (const fs::path& dir : {folder, fs::path("/dev/shm")}) {
        // The process number keeps runs apart that go on at the same time, since the shared memory
        // folder is common to all processes.
        fs::path file = dir / ("dated-1850-" + std::to_string(platform::CurrentProcessId()));
        if (!std::ofstream(file)) continue;
        // The value is in seconds from 1970: 43829 days of 86400 seconds back is the start of
        // 1850. The caller has to remove the returned file.
        if (platformtest::SetFileTimes(file, {-3786825600})) return file;
        fs::remove(file);
    }
    return std::nullopt;
}

TEST_F(FileGroupTest, DateTextFollowsTheTimeFormat) {
    reporttest::CUtcZone utc;
    fs::path file = WriteFile("dated", 1);
    ASSERT_TRUE(platformtest::SetFileTimes(file, {981173100}));  // 2001-02-03 04:05 UTC
    CFileGroup group;
    group.ReadFolder(m_folder.Path().string());
    EXPECT_EQ(group.DateText(0), "02/03/01 04:05 AM");

    std::string strFormat = "%Y-%m-%d";
    auto pScript = std::make_shared<basetest::CScriptPortFake>();
    // The lambda holds strFormat by reference, so each later change of the string takes effect at
    // the next DateText without installing the port again.
    pScript->m_fnTimeFormat = [&] { return strFormat; };
    CScopedPort<IScriptPort> scoped(&InstallScriptPort, pScript);
    EXPECT_EQ(group.DateText(0), "2001-02-03");
    strFormat.clear();
    // The 31 pairs take 62 characters and %Y fills the 64, so %m is cut off. Each pair prints one
    // percent sign.
    for (int i = 0; i < 31; ++i) strFormat += "%%";
    strFormat += "%Y%m";  // cut at 64 characters: the month drops out
    EXPECT_EQ(group.DateText(0), std::string(31, '%') + "2001");
    // Here the format itself is short enough, 34 characters, but 17 years of four digits make 68.
    // A result that is too long gives an empty text, not a cut one.
    strFormat = "%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y%Y";  // 68 characters do not fit
    EXPECT_EQ(group.DateText(0), "");
    EXPECT_EQ(group.DateText(1), "");
}

TEST_F(FileGroupTest, DateBefore1900ShowsTheStartOf1970) {
    reporttest::CUtcZone utc;
    std::optional<fs::path> file = FileOf1850(m_folder.Path());
    if (!file) GTEST_SKIP() << "no file system here keeps a date of 1850";
    CFileGroup group;
    group.ReadFolder(file->parent_path().string());
    // AddFile returns the index of the file whether or not ReadFolder has listed it already.
    int nIndex = group.AddFile(file->filename().string());
    // The file is removed before the checks so that a failure does not leave it behind. DateText
    // needs only the date stored in the entry.
    fs::remove(*file);
    ASSERT_GE(nIndex, 0);
    EXPECT_EQ(group.DateText(nIndex), "01/01/70 12:00 AM");
}

TEST_F(FileGroupTest, TypeTextAndIcons) {
    for (const char* pszName : {"notes.txt", "odd.zzqqxx", "bare"}) WriteFile(pszName, 1);
    CFileGroup group = Listed(kGroupByLetter, 0);
    int nTxt = group.FindByName("notes.txt"), nOdd = group.FindByName("odd.zzqqxx");
    int nBare = group.FindByName("bare");
    std::optional<std::string> strDescription = platform::FileTypeDescription(".txt");
    ASSERT_TRUE(strDescription);
    EXPECT_EQ(group.TypeText(nTxt, false), *strDescription);
    // An extension without a description is shown itself, and true as the second argument drops
    // its dot. GetFileTypeName gives no value in that case.
    EXPECT_EQ(group.TypeText(nOdd, false), ".zzqqxx");
    EXPECT_EQ(group.TypeText(nOdd, true), "zzqqxx");
    EXPECT_EQ(group.TypeText(nBare, true), "");
    EXPECT_EQ(group.TypeText(-1, true), "");
    EXPECT_EQ(GetFileTypeName(".txt", true), *strDescription + " (.txt)");
    EXPECT_EQ(GetFileTypeName(".zzqqxx", true), std::nullopt);

    int nIcon = group.IconIndex(true, nTxt);
    EXPECT_EQ(nIcon, platform::FileTypeIconIndex(".txt"));
    EXPECT_EQ(group.Entry(nTxt).m_nLargeIcon, nIcon);
    // The two icon sizes are stored separately, so asking for the large one leaves the small one
    // at -1 until it is requested too.
    EXPECT_EQ(group.Entry(nTxt).m_nSmallIcon, -1);
    EXPECT_EQ(group.IconIndex(false, nTxt), nIcon);
    EXPECT_EQ(group.IconIndex(true, 99), -1);
}

}  // namespace
