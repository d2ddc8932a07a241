// Folder listings by a Windows-style search pattern.
#include "platform/files/FolderList.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/files/Path.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

TEST(FolderList, MatchFileNameWildcardsWithoutCase) {
    struct Case { const char* pszPattern; const char* pszName; bool bMatch; };
    // The whole name has to match, so "log" refuses "logs", and '?' takes exactly one character.
    // Here "*.*" does need a dot, unlike in the MatchSearchName rules. With "*a*b" the parts must
    // come in order: in "xxbxxa" no b follows the a. The bytes c9 and e9 are one letter in two
    // cases.
    for (auto [pszPattern, pszName, bMatch] : std::initializer_list<Case>{
             {"*", "anything", true},
             {"*", "", true},
             {"*.txt", "a.txt", true},
             {"*.txt", "a.TXT", true},
             {"*.txt", "a.txt.bak", false},
             {"*.*", "noext", false},
             {"a?c", "abc", true},
             {"a?c", "ac", false},
             {"*a*b*", "xxaxxbxx", true},
             {"*a*b", "xxbxxa", false},
             {"\xC9t\xE9*", "\xE9T\xC9.log", true},
             {"log", "LOG", true},
             {"log", "logs", false}}) {
        SCOPED_TRACE(std::string(pszPattern) + " / " + pszName);
        EXPECT_EQ(MatchFileName(pszPattern, pszName), bMatch);
    }
}

TEST(FolderList, FindFilesListsMatchesWithTheirKindAndTime) {
    testsupport::CTempFolder folder;
    folder.Write("one.txt", "1");
    folder.Write("Two.TXT", "2");
    folder.Write("other.dat", "3");
    // A folder whose name fits the pattern, to show that matching looks at the name and not at the
    // kind of entry.
    fs::create_directory(folder.Path() / "sub.txt");
    // 2001-09-09 01:46:40 UTC is 1e9 seconds after 1970.
    timespec times[2] = {{1000000000, 0}, {1000000000, 5000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder.Path() / "one.txt").c_str(), times, 0), 0);

    // The last part of the path is the pattern. A backslash may separate it, as here, or a slash,
    // as in the search of the missing folder below.
    std::vector<CFolderEntry> entries = FindFiles(folder.Path().string() + "\\*.txt");
    std::sort(entries.begin(), entries.end(),
              [](const CFolderEntry& a, const CFolderEntry& b) { return a.m_strName < b.m_strName; });
    ASSERT_EQ(entries.size(), 3u);
    // Sorting goes by byte value, so the capital T comes before the small o and s. The file
    // other.dat doesn't match and is absent.
    EXPECT_EQ(entries[0].m_strName, "Two.TXT");
    EXPECT_FALSE(entries[0].m_bFolder);
    EXPECT_EQ(entries[1].m_strName, "one.txt");
    // The 1970 value, plus 1000000000 seconds of ten million steps each, plus 5000 ns as 50 steps
    // of 100 ns.
    EXPECT_EQ(entries[1].m_nLastWrite, 116444736000000000ull + 1000000000ull * 10000000ull + 50ull);
    EXPECT_EQ(entries[2].m_strName, "sub.txt");
    EXPECT_TRUE(entries[2].m_bFolder);

    EXPECT_TRUE(FindFiles(folder.Path().string() + "/missing/*").empty());
}

TEST(FolderList, WritableFolderIsAFolderTheUserMayWrite) {
    testsupport::CTempFolder folder;
    fs::path file = folder.Write("f", "x");
    EXPECT_TRUE(IsWritableFolder(folder.Path()));
    // The user can write to this file, but it isn't a folder, and both conditions must hold.
    EXPECT_FALSE(IsWritableFolder(file));
    EXPECT_FALSE(IsWritableFolder(folder.Path() / "missing"));
}

}  // namespace
