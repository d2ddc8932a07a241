/*
 * Checks the conversion between Unix seconds and file times, which count 100 ns units from 1601,
 * and the records that listing a real folder yields.
 */
#include "platform/FindData.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <initializer_list>

#include "testsupport/TempFolder.h"

namespace {

TEST(FindData, FileTimesConvertBothWays) {
    struct Case { int64_t nSeconds; uint64_t nFileTime; };
    // The epochs lie 11644473600 seconds apart, so Unix 0 is that number times 10000000. The 1850
    // row is (11644473600 - 3786825600) * 10000000.
    for (auto [nSeconds, nFileTime] : std::initializer_list<Case>{
             {0, 116444736000000000ull},
             {-3786825600, 78576480000000000ull},  // 1850-01-01
             {-11644473600, 0}}) {
        SCOPED_TRACE(nSeconds);
        EXPECT_EQ(platform::UnixToFileTime(nSeconds), nFileTime);
        EXPECT_EQ(platform::FileTimeToUnix(nFileTime), nSeconds);
    }
    EXPECT_EQ(platform::UnixToFileTime(-11644473601), 0u);  // before 1601
    // One second adds 10000000 units and 999999999 ns adds 9999999; the last 99 ns are cut off,
    // not rounded up.
    EXPECT_EQ(platform::UnixToFileTime(1, 999999999), 116444736019999999ull);
    // A time too large for the range stops at the maximum instead of wrapping.
    EXPECT_EQ(platform::UnixToFileTime(INT64_MAX), UINT64_MAX);
}

TEST(FindData, ListsFilesAndFoldersWithTheirRecords) {
    testsupport::CTempFolder folder("find");
    auto file = folder.Write("caf\xc3\xa9.txt", "12345");
    std::filesystem::create_directory(folder.Path() / "sub");
    // Access time first, then write time; the 500 ns come to 5 units, so the fraction is tested
    // too.
    timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    std::vector<platform::CFindData> entries = platform::ListFolder(folder.Path());
    // Exactly two, so "." and ".." are not listed. The test must stop otherwise, as both entries
    // are indexed below.
    ASSERT_EQ(entries.size(), 2u);
    // Sorted so that the checks do not depend on the order in which the folder is read.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.m_strName < b.m_strName; });
    const platform::CFindData& data = entries[0];
    EXPECT_EQ(data.m_strName, "caf\xe9.txt");  // 1252
    EXPECT_EQ(data.m_nSize, 5u);
    // The read-only bit is masked out, so its state does not matter; of the others only archive
    // may be set.
    EXPECT_EQ(data.m_nAttributes & ~platform::kFileAttrReadOnly, platform::kFileAttrArchive);
    EXPECT_EQ(data.m_nLastAccess, platform::UnixToFileTime(1000000000));
    EXPECT_EQ(data.m_nLastWrite, platform::UnixToFileTime(1234567890, 500));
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

}  // namespace
