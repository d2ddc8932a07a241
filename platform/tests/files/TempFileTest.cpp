/*
 * Checks the helpers for temporary files: creating files with unused names, finding the temporary
 * folder, setting write times and keeping a folder private. Failures are compared with the code
 * that SystemErrorFromErrno gives for the errno expected, so no test depends on the numbers
 * themselves.
 */
#include "platform/files/TempFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>

#include "platform/files/File.h"
#include "platform/files/FindData.h"
#include "platform/process/LastError.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(TempFile, UniqueFilesAreNewEmptyAndDistinct) {
    testsupport::CTempFolder folder("unique");
    std::set<fs::path> seen;
    for (int i = 0; i < 20; ++i) {
        // Starts at a value that is no success, so the check below proves that 0 is written.
        uint32_t nError = 99;
        fs::path file = platform::CreateUniqueFile(folder.Path(), "Q7", ".BMP", &nError);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(nError, 0u);
        EXPECT_EQ(file.parent_path(), folder.Path());
        std::string strName = file.filename().string();
        EXPECT_TRUE(strName.starts_with("Q7") && strName.ends_with(".BMP")) << strName;
        EXPECT_EQ(fs::file_size(file), 0u);
        // The files stay in place during the loop, so each new name has to avoid all the earlier
        // ones.
        EXPECT_TRUE(seen.insert(file).second) << strName;
    }
}

TEST(TempFile, AMissingFolderGivesItsError) {
    testsupport::CTempFolder folder("unique");
    uint32_t nError = 0;
    EXPECT_TRUE(platform::CreateUniqueFile(folder.Path() / "gone", "Q7", ".TMP", &nError).empty());
    EXPECT_EQ(nError, platform::SystemErrorFromErrno(ENOENT));
}

TEST(TempFile, TempFolderFollowsTmpdir) {
    testsupport::CTempFolder folder("tmpdir");
    const char* pszOld = getenv("TMPDIR");
    // Copied because the setenv calls may invalidate pszOld, which is later used only to tell
    // unset from set.
    std::string strOld = pszOld ? pszOld : "";
    setenv("TMPDIR", folder.Path().c_str(), 1);
    EXPECT_EQ(platform::TempFolder(), folder.Path());
    // A TMPDIR naming a missing folder is passed over in favour of /tmp.
    setenv("TMPDIR", (folder.Path() / "gone").c_str(), 1);
    EXPECT_EQ(platform::TempFolder(), fs::path("/tmp"));
    if (pszOld)
        setenv("TMPDIR", strOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(TempFile, SetFileTimesReachesTheWriteTime) {
    testsupport::CTempFolder folder("times");
    fs::path file = folder.Write("a.txt", "x");
    // Counted in units of 100 ns, so the added 1234567 is about 0.123 seconds. The exact
    // comparisons below fail if the time is rounded to whole seconds or microseconds.
    const uint64_t nTime = 127229692290000000ull + 1234567;  // 2004-03-05 14:07:09 and a bit
    ASSERT_EQ(platform::SetFileTimes(file, nTime), 0u);
    EXPECT_EQ(platform::FindDataOf(file)->m_nLastWrite, nTime);
    platform::File opened(file.string(), platform::File::modeRead);
    EXPECT_EQ(opened.GetLastWriteTime(), nTime);
    EXPECT_EQ(platform::SetFileTimes(folder.Path() / "gone", nTime),
              platform::SystemErrorFromErrno(ENOENT));
}

}  // namespace

namespace {

// The program's temporary folder is made private, an open one narrowed, and a link planted
// under its name refused rather than followed.
TEST(TempFile, PrivateFolderIsMadeNarrowedOrRefused) {
    testsupport::CTempFolder folder("private");
    // Follows links and looks at the nine permission bits alone.
    auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    const fs::path made = folder.Path() / "Temp";
    uint32_t nError = 99;
    ASSERT_TRUE(platform::EnsurePrivateFolder(made, &nError));
    EXPECT_EQ(nError, 0u);
    EXPECT_EQ(mode(made), fs::perms::owner_all);

    // Opens the folder to everyone; the next call must narrow what already exists and not merely
    // accept it.
    fs::permissions(made, fs::perms::all);
    ASSERT_TRUE(platform::EnsurePrivateFolder(made));
    EXPECT_EQ(mode(made), fs::perms::owner_all);

    const fs::path target = folder.Path() / "elsewhere";
    fs::create_directory(target);
    const fs::path link = folder.Path() / "Linked";
    fs::create_directory_symlink(target, link);
    // The link leads to a real folder of the same user and is refused all the same.
    EXPECT_FALSE(platform::EnsurePrivateFolder(link, &nError));
    EXPECT_EQ(nError, platform::SystemErrorFromErrno(EPERM));
    // Only the last folder is created, so a missing parent is an error.
    EXPECT_FALSE(platform::EnsurePrivateFolder(folder.Path() / "no" / "parent", &nError));
    EXPECT_EQ(nError, platform::SystemErrorFromErrno(ENOENT));
}

}  // namespace
