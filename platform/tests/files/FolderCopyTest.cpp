/*
 * Checks a copy that gives a target folder the files it lacks and reports how many it copied, how
 * many it kept and which ones failed. The fixture supplies a source of three files in nested
 * folders and an empty target; a test then alters one side or names another source, runs the copy,
 * and compares the counts or the files on disk. Part files carry the id of the process writing
 * them, which decides whether a later copy may clear them away.
 */
#include "platform/files/FolderCopy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as empty text, so comparing with non-empty text also proves
// that the file is there.
std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below the folder, as paths relative to it, in name order.
std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    // Folders are listed as well as files, and names starting with a dot aren't left out, so a
    // forgotten part file would make two trees differ.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        names.push_back(e.path().lexically_relative(folder).generic_string());
    // Directory iteration has no set order; unsorted, two equal trees could compare as different.
    std::sort(names.begin(), names.end());
    return names;
}

class FolderCopy : public ::testing::Test {
protected:
    // The folders are declared further down but exist already, since members are built before the
    // constructor's body runs.
    FolderCopy() {
        m_from.Write("ART/TSX/Hall.ROM", "hall");
        m_from.Write("ART/BMP/J/__Logo.BMP", "logo");
        m_from.Write("User/_Guest/readme.txt", "guest");
    }
    testsupport::CTempFolder m_from{"from"};
    testsupport::CTempFolder m_to{"to"};
};

TEST_F(FolderCopy, AFreshTargetGetsEveryFileAndNothingElse) {
    const platform::CFolderCopyResult result = platform::CopyMissingFiles(m_from.Path(), m_to.Path());
    EXPECT_EQ(result.nCopied, 3u);
    EXPECT_EQ(result.nKept, 0u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(Entries(m_to.Path()), Entries(m_from.Path())) << "no part files are left";
    EXPECT_EQ(Text(m_to.Path() / "ART/BMP/J/__Logo.BMP"), "logo");

    // A second start finds everything there.
    const platform::CFolderCopyResult again = platform::CopyMissingFiles(m_from.Path(), m_to.Path());
    EXPECT_EQ(again.nCopied, 0u);
    EXPECT_EQ(again.nKept, 3u);
}

// What the user has, changed or in the way, stays as it is; only what is missing arrives.
TEST_F(FolderCopy, WhatIsThereIsNeverReplaced) {
    m_to.Write("ART/TSX/Hall.ROM", "my own hall");
    // A folder standing where a file belongs counts as kept, not as failed: together with the
    // user's own hall file that makes two kept, and only the logo is copied.
    fs::create_directories(m_to.Path() / "User/_Guest/readme.txt");  // a folder in the file's place
    const platform::CFolderCopyResult result = platform::CopyMissingFiles(m_from.Path(), m_to.Path());
    EXPECT_EQ(result.nCopied, 1u);
    EXPECT_EQ(result.nKept, 2u);
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(Text(m_to.Path() / "ART/TSX/Hall.ROM"), "my own hall");
    EXPECT_TRUE(fs::is_directory(m_to.Path() / "User/_Guest/readme.txt"));
    EXPECT_EQ(Text(m_to.Path() / "ART/BMP/J/__Logo.BMP"), "logo");
}

TEST_F(FolderCopy, LinksInTheSourceAreNotFollowed) {
    testsupport::CTempFolder outside("outside");
    const fs::path secret = outside.Write("secret.txt", "secret");
    // One link leads to a file and one to a folder. Following both would add link.txt and
    // linked/secret.txt, giving five copies instead of three.
    fs::create_symlink(secret, m_from.Path() / "ART/link.txt");
    fs::create_directory_symlink(outside.Path(), m_from.Path() / "ART/linked");
    const platform::CFolderCopyResult result = platform::CopyMissingFiles(m_from.Path(), m_to.Path());
    EXPECT_EQ(result.nCopied, 3u);
    EXPECT_FALSE(fs::exists(m_to.Path() / "ART/link.txt"));
    EXPECT_FALSE(fs::exists(m_to.Path() / "ART/linked"));
}

TEST_F(FolderCopy, AMissingSourceIsOneFailureAndCopiesNothing) {
    // The one failure must name the missing source, and the target must stay empty, without even a
    // folder made in advance.
    const platform::CFolderCopyResult result =
        platform::CopyMissingFiles(m_from.Path() / "gone", m_to.Path());
    EXPECT_EQ(result.nCopied, 0u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_NE(result.failures[0].find("gone"), std::string::npos) << result.failures[0];
    EXPECT_TRUE(Entries(m_to.Path()).empty());
}

// A file whose folder cannot be made (a file stands there) fails alone; the rest arrive.
TEST_F(FolderCopy, AFileThatCannotBeMadeFailsAlone) {
    // Here ART/TSX is a file, so Hall.ROM has no folder to go into. The logo and the guest's
    // readme don't depend on it and make up the two copies.
    m_to.Write("ART/TSX", "a file where the folder belongs");
    const platform::CFolderCopyResult result = platform::CopyMissingFiles(m_from.Path(), m_to.Path());
    EXPECT_EQ(result.nCopied, 2u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_NE(result.failures[0].find("TSX"), std::string::npos) << result.failures[0];
    EXPECT_EQ(Text(m_to.Path() / "ART/TSX"), "a file where the folder belongs");
}

// A part file whose writer died is cleared away; a live writer's stays.
TEST_F(FolderCopy, PartFilesOfEndedCopiesAreRemoved) {
    // This process is running, so a part file with its id counts as having a live writer. The id
    // 9999999 used below is above the highest one Linux hands out, 4194304, so it can't belong to
    // a running process.
    const std::string strLive = ".copy-" + std::to_string(getpid()) + ".abcdef.part";
    m_to.Write("ART/TSX/.copy-9999999.abcdef.part", "half");
    m_to.Write(".copy-9999999.ghijkl.part", "half");
    m_to.Write("ART/TSX/" + strLive, "in the making");
    // Leftovers are placed both at the top of the target and in a sub-folder, as the clearing has
    // to reach both. The live part file beside Hall.ROM must not keep that file from being copied.
    platform::CopyMissingFiles(m_from.Path(), m_to.Path());
    EXPECT_FALSE(fs::exists(m_to.Path() / "ART/TSX/.copy-9999999.abcdef.part"));
    EXPECT_FALSE(fs::exists(m_to.Path() / ".copy-9999999.ghijkl.part"));
    EXPECT_TRUE(fs::exists(m_to.Path() / "ART/TSX" / strLive));
    EXPECT_EQ(Text(m_to.Path() / "ART/TSX/Hall.ROM"), "hall");
}

}  // namespace
