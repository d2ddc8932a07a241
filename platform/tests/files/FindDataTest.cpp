/*
 * Exercises the records that describe files in Windows terms: times in 100 ns steps since 1601,
 * attribute bits, and names in code page 1252. A record can come from listing a folder, from
 * looking up one path, from a listing object made earlier, or from a pattern search, and the tests
 * hold these ways against each other or against known files. Time conversion and pattern matching
 * are checked on plain values, the rest on temporary folders. Results are sorted first wherever
 * their order isn't part of the contract.
 */
#include "platform/files/FindData.h"
#include "platform/files/FolderSearch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "testsupport/TempFolder.h"

namespace {

TEST(FindData, FileTimesConvertBothWays) {
    struct Case { int64_t nSeconds; uint64_t nFileTime; };
    // The file time is (seconds + 11644473600) * 10000000. For 1850 that is 7857648000 seconds
    // after 1601, hence 78576480000000000; the last row is 1601 itself, the lowest time the
    // unsigned count can hold.
    for (auto [nSeconds, nFileTime] : std::initializer_list<Case>{
             {0, 116444736000000000ull},
             {-3786825600, 78576480000000000ull},  // 1850-01-01
             {-11644473600, 0}}) {
        SCOPED_TRACE(nSeconds);
        EXPECT_EQ(platform::UnixToFileTime(nSeconds), nFileTime);
        EXPECT_EQ(platform::FileTimeToUnix(nFileTime), nSeconds);
    }
    EXPECT_EQ(platform::UnixToFileTime(-11644473601), 0u);  // before 1601
    // Nanoseconds are cut down to whole 100 ns steps: 999999999 gives 9999999, which the one full
    // second raises to 19999999 above the 1970 value.
    EXPECT_EQ(platform::UnixToFileTime(1, 999999999), 116444736019999999ull);
    // Multiplying this many seconds by ten million would overflow, so the result must stop at the
    // largest value instead of wrapping.
    EXPECT_EQ(platform::UnixToFileTime(INT64_MAX), UINT64_MAX);
}

TEST(FindData, ListsFilesAndFoldersWithTheirRecords) {
    testsupport::CTempFolder folder("find");
    auto file = folder.Write("caf\xc3\xa9.txt", "12345");
    std::filesystem::create_directory(folder.Path() / "sub");
    // The first entry sets the access time, the second the write time; 500 ns makes five steps, so
    // a conversion that drops the fraction would be noticed.
    timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    std::vector<platform::CFindData> entries = platform::ListFolder(folder.Path());
    ASSERT_EQ(entries.size(), 2u);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.m_strName < b.m_strName; });
    const platform::CFindData& data = entries[0];
    // On disk the name holds the UTF-8 pair c3 a9; the record holds the single byte e9.
    EXPECT_EQ(data.m_strName, "caf\xe9.txt");  // 1252
    EXPECT_EQ(data.m_nSize, 5u);
    // The read-only bit is masked out, so the check asks only that the archive bit is set and no
    // other one is.
    EXPECT_EQ(data.m_nAttributes & ~platform::kFileAttrReadOnly, platform::kFileAttrArchive);
    EXPECT_EQ(data.m_nLastAccess, platform::UnixToFileTime(1000000000));
    EXPECT_EQ(data.m_nLastWrite, platform::UnixToFileTime(1234567890, 500));
    // utimensat can't set a creation time, so there is no exact value to expect.
    EXPECT_NE(data.m_nCreation, 0u);
    EXPECT_EQ(entries[1].m_strName, "sub");
    EXPECT_EQ(entries[1].m_nAttributes & platform::kFileAttrDirectory,
              platform::kFileAttrDirectory);

    auto one = platform::FindDataOf(file);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->m_strName, data.m_strName);
    EXPECT_EQ(one->m_nLastWrite, data.m_nLastWrite);
    EXPECT_FALSE(platform::FindDataOf(folder.Path() / "missing"));
    EXPECT_TRUE(platform::ListFolder(folder.Path() / "missing").empty());
}

TEST(FindData, AListingFindsExactNamesWithTheRecordsOfSingleLookUps) {
    testsupport::CTempFolder folder("listing");
    testsupport::CTempFolder other("elsewhere");
    folder.Write("a.txt", "12345");
    const auto locked = folder.Write("locked.txt", "1");
    // Without any write permission, this file lets the comparison below cover the attributes of a
    // file that differs from the others in its mode.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read);
    folder.Write("caf\xc3\xa9.txt", "22");
    std::filesystem::create_directory(folder.Path() / "sub");
    // The target lies in another folder and has three bytes, so its size tells whether the record
    // describes the target or the link.
    std::filesystem::create_symlink(other.Write("far.txt", "333"), folder.Path() / "link.txt");

    const platform::CFolderListing listing(folder.Path());
    // Written after the listing was made, so the listing must not know it, although the file
    // exists by the time of the look-up.
    folder.Write("later.txt", "4");
    for (const char* pszName : {"a.txt", "locked.txt", "caf\xc3\xa9.txt", "sub", "link.txt"}) {
        SCOPED_TRACE(pszName);
        // Find takes the name as it is spelled on disk, in UTF-8, while the record it returns
        // carries the 1252 form.
        const auto found = listing.Find(pszName);
        const auto single = platform::FindDataOf(folder.Path() / pszName);
        ASSERT_TRUE(found && single);
        EXPECT_EQ(found->m_strName, single->m_strName);
        EXPECT_EQ(found->m_nAttributes, single->m_nAttributes);
        EXPECT_EQ(found->m_nSize, single->m_nSize);
        EXPECT_EQ(found->m_nLastWrite, single->m_nLastWrite);
        EXPECT_EQ(found->m_nCreation, single->m_nCreation);
    }
    EXPECT_EQ(listing.Find("link.txt")->m_nSize, 3u);  // the link is followed
    EXPECT_EQ(listing.Find("caf\xc3\xa9.txt")->m_strName, "caf\xe9.txt");
    // Only the exact spelling, only what was listed, and never a path.
    for (const char* pszName : {"A.TXT", "missing", "later.txt", "", ".", "..", "sub/x"})
        EXPECT_FALSE(listing.Find(pszName)) << pszName;
    // The listing still has this name from before, yet Find must give nothing: a listed name alone
    // isn't enough once its file is gone.
    std::filesystem::remove(folder.Path() / "a.txt");
    EXPECT_FALSE(listing.Find("a.txt"));  // gone since

    // A folder that cannot be listed still finds by path.
    const platform::CFolderListing missing(folder.Path() / "nothing");
    EXPECT_FALSE(missing.Find("a.txt"));
}

TEST(FindData, SearchPatternsMatchAsTheOriginalSearchDoes) {
    struct Case { const char* pszPattern; const char* pszName; bool bMatch; };
    // A final ".*" also matches a name without a dot, so "a*.*" takes "abc", and a final "."
    // demands that there is none, so "*." takes "noext" but not "a.txt". Letters compare without
    // case, including the 1252 ones: c9 matches e9.
    for (auto [pszPattern, pszName, bMatch] : std::initializer_list<Case>{
             {"*.*", "noext", true},
             {"*.*", "a.txt", true},
             {"*.*", ".", true},
             {"*.TXT", "b.txt", true},
             {"*.txt", "b.txt.bak", false},
             {"a*.*", "abc", true},
             {"a*.*", "xbc", false},
             {"*.", "noext", true},
             {"*.", "a.txt", false},
             {"x*.", "xy", true},
             {"x*.", "yx", false},
             {"?.doc", "c.doc", true},
             {"?.doc", "cc.doc", false},
             {"\xc9*", "\xe9t\xe9", true},  // 1252 case
             {"*", "..", true},
             {"a*", ".", false}}) {
        SCOPED_TRACE(std::string(pszPattern) + " " + pszName);
        EXPECT_EQ(platform::MatchSearchName(pszPattern, pszName), bMatch);
    }
}

TEST(FindData, SearchListsDotEntriesFirstAndSkipsInexactNames) {
    testsupport::CTempFolder folder("search");
    folder.Write("a.txt", "1");
    folder.Write("\xe4\xb8\xad.txt", "2");  // no 1252 form
    std::filesystem::create_directory(folder.Path() / "sub");

    // Five entries would be possible, but the name without a 1252 form is left out, which leaves
    // ".", "..", "a.txt" and "sub".
    std::vector<platform::CFindData> all = platform::SearchFolder(folder.Path(), "*");
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].m_strName, ".");
    EXPECT_EQ(all[1].m_strName, "..");
    EXPECT_EQ(all[0].m_nSize, 0u);
    EXPECT_EQ(all[1].m_nAttributes & platform::kFileAttrDirectory, platform::kFileAttrDirectory);
    // Only the two dot entries have fixed places; the others come in no promised order and are
    // sorted before comparing.
    std::vector<std::string> names = {all[2].m_strName, all[3].m_strName};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "sub"}));

    // The pattern applies to the dot entries too, so they drop out here along with "sub".
    std::vector<platform::CFindData> txt = platform::SearchFolder(folder.Path(), "*.TXT");
    ASSERT_EQ(txt.size(), 1u);
    EXPECT_EQ(txt[0].m_strName, "a.txt");
    EXPECT_EQ(txt[0].m_nSize, 1u);
    EXPECT_TRUE(platform::SearchFolder(folder.Path() / "missing", "*").empty());
}

}  // namespace
