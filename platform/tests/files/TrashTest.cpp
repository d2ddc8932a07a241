/*
 * Moves files and folders to the trash through the platform calls and checks what lands on disk.
 * The fixture points XDG_DATA_HOME into a temporary folder before each test, so the trash appears
 * under data/Trash there and not in the user's own. The old value is put back afterwards, because
 * the environment belongs to the whole process.
 */
#include "platform/files/Trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        const char* pszOld = std::getenv("XDG_DATA_HOME");
        m_bHadOld = pszOld != nullptr;
        // Copied before setenv runs, since changing the variable can invalidate the pointer getenv
        // returned.
        if (pszOld) m_strOld = pszOld;
        setenv("XDG_DATA_HOME", (m_folder.Path() / "data").c_str(), 1);
    }
    void TearDown() override {
        if (m_bHadOld)
            setenv("XDG_DATA_HOME", m_strOld.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    testsupport::CTempFolder m_folder{"trash"};
    // Tells an unset variable from an empty one, so that TearDown restores the right state.
    bool m_bHadOld = false;
    std::string m_strOld;
};

// Two entries of one name keep both, each with the record that names where it was.
TEST_F(Trash, EntriesMoveInWithTheirRecords) {
    fs::path trash = m_folder.Path() / "data" / "Trash";
    fs::path file = m_folder.Write("docs/a b%.txt", "one");
    ASSERT_EQ(platform::MoveToTrash(file), 0u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Read(trash / "files" / "a b%.txt"), "one");
    std::string strInfo = Read(trash / "info" / "a b%.txt.trashinfo");
    // The record holds the absolute path percent-encoded: the space becomes %20 and the percent
    // sign %25, while the slashes stay.
    EXPECT_NE(strInfo.find("[Trash Info]\nPath=" + m_folder.Path().string() + "/docs/a%20b%25.txt\n"
                           "DeletionDate="),
              std::string::npos)
        << strInfo;
    EXPECT_EQ(fs::status(trash).permissions() & fs::perms::all, fs::perms::owner_all);

    m_folder.Write("docs/a b%.txt", "two");
    m_folder.Write("docs/sub/inner.txt", "three");
    ASSERT_EQ(platform::MoveToTrash(file), 0u);
    // The first entry still holds the plain name, so the second gets .2 after the whole name,
    // extension included.
    EXPECT_EQ(Read(trash / "files" / "a b%.txt.2"), "two");
    ASSERT_EQ(platform::MoveToTrash(m_folder.Path() / "docs" / "sub"), 0u);
    EXPECT_EQ(Read(trash / "files" / "sub" / "inner.txt"), "three");

    // Nothing there: nothing recorded.
    EXPECT_EQ(platform::MoveToTrash(m_folder.Path() / "docs" / "gone"), 2u);
    EXPECT_FALSE(fs::exists(trash / "info" / "gone.trashinfo"));
    EXPECT_EQ(platform::TrashFilesFolder(), trash / "files");
}

}  // namespace
