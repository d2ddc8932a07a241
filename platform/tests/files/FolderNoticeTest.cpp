/*
 * Checks a notice that is set by changes to the names in one folder and stays set until it is
 * re-armed. The fixture creates a file and a sub-folder before opening the notice, so they are
 * starting contents and not changes. The tests then alter the folder and read the notice directly
 * afterwards, without waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/FolderNotice.h"
#include "testsupport/TempFolder.h"

namespace {

class FolderNotice : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(m_folder.Path() / "sub");
        m_folder.Write("a.txt", "a");
        // Open returns 0 on success and an errno value on failure. It has to come last here, or
        // making the entries above would already signal.
        ASSERT_EQ(m_notice.Open(m_folder.Path()), 0u);
    }
    testsupport::CTempFolder m_folder{"notice"};
    platform::CFolderNotice m_notice;
};

// Each name change signals once until the notice is re-armed; a change of contents, or of a
// sub-folder's entries, does not.
TEST_F(FolderNotice, NameChangesSignalUntilRearmed) {
    EXPECT_FALSE(m_notice.Signalled());
    {
        std::ofstream out(m_folder.Path() / "a.txt", std::ios::app);
        out << "more";
    }
    m_folder.Write("sub/inner.txt", "x");
    EXPECT_FALSE(m_notice.Signalled()) << "contents and sub-folders are not watched";

    struct Case {
        const char* pszWhat;
        void (*fnChange)(const std::filesystem::path&);
    };
    // The rows build on each other and must keep this order: b.txt is made, becomes c.txt, and
    // moves into "sub"; the last row deletes the fixture's a.txt.
    for (const Case& c : std::initializer_list<Case>{
             {"made", [](const std::filesystem::path& p) { std::ofstream(p / "b.txt") << "b"; }},
             {"renamed",
              [](const std::filesystem::path& p) { std::filesystem::rename(p / "b.txt", p / "c.txt"); }},
             {"moved out",
              [](const std::filesystem::path& p) {
                  std::filesystem::rename(p / "c.txt", p / "sub" / "c.txt");
              }},
             {"deleted",
              [](const std::filesystem::path& p) { std::filesystem::remove(p / "a.txt"); }}}) {
        SCOPED_TRACE(c.pszWhat);
        c.fnChange(m_folder.Path());
        EXPECT_TRUE(m_notice.Signalled());
        EXPECT_TRUE(m_notice.Signalled()) << "testing does not take the change";
        // A rename takes away one name and adds another, yet a single call must clear everything
        // it caused.
        m_notice.Rearm();
        EXPECT_FALSE(m_notice.Signalled());
    }
}

TEST_F(FolderNotice, ClosingAndAMissingFolderLeaveNothingWatched) {
    m_notice.Close();
    std::filesystem::remove(m_folder.Path() / "a.txt");
    EXPECT_FALSE(m_notice.IsOpen());
    EXPECT_FALSE(m_notice.Signalled());
    // Re-arming a closed notice must do no harm and must not open it again.
    m_notice.Rearm();
    EXPECT_EQ(m_notice.Open(m_folder.Path() / "missing"), uint32_t(ENOENT));
    EXPECT_FALSE(m_notice.IsOpen());
}

}  // namespace
