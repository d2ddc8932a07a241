#include "platform/files/ScratchFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/TempFolder.h"

namespace platform {
namespace {

// Only files below the folder itself skip their syncs: a neighbour whose name merely begins
// like it, the folder itself and every path when none is set keep them.
TEST(ScratchFolderTest, HoldsOnlyPathsBelowTheFolder) {
    struct Case {
        const char* pszFolder;
        const char* pszFile;
        bool bInside;
    };
    for (auto [pszFolder, pszFile, bInside] : std::initializer_list<Case>{
             {"/tmp/trolm-a", "/tmp/trolm-a/config/registry-user.db", true},
             {"/tmp/trolm-a/", "/tmp/trolm-a/home/TARN2.AKA", true},
             {"/tmp/trolm-a", "/tmp/trolm-a/x/../home/TARN2.AKA", true},
             {"/tmp/trolm-a", "/tmp/trolm-ab/registry-user.db", false},
             {"/tmp/trolm-a", "/tmp/trolm-a/../registry-user.db", false},
             {"/tmp/trolm-a", "/tmp/trolm-a", false},
             {"/tmp/trolm-a", "/home/user/.config/tessarand/registry-user.db", false},
             {"", "/tmp/trolm-a/registry-user.db", false}}) {
        SCOPED_TRACE(std::string(pszFolder) + " " + pszFile);
        SetScratchFolder(pszFolder);
        EXPECT_EQ(InScratchFolder(pszFile), bInside);
    }
    SetScratchFolder({});
}

TEST(ScratchFolderTest, RelativePathsCountFromTheWorkingFolder) {
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    std::filesystem::path cwd(buf);
    SetScratchFolder(cwd / "scratch");
    EXPECT_TRUE(InScratchFolder("scratch/store.aka"));
    EXPECT_FALSE(InScratchFolder("store.aka"));
    SetScratchFolder({});
    EXPECT_FALSE(InScratchFolder(cwd / "scratch" / "store.aka"));
}


// The environment's own choices, put back at the end.
class CEnvironment {
public:
    CEnvironment() {
        for (const char* pszVar : kVars)
            if (const char* p = std::getenv(pszVar)) m_saved.emplace_back(pszVar, p);
    }
    ~CEnvironment() {
        for (const char* pszVar : kVars) unsetenv(pszVar);
        for (const auto& [strVar, strValue] : m_saved) setenv(strVar.c_str(), strValue.c_str(), 1);
    }
    static void Set(const char* pszVar, const std::string& strValue) {
        if (strValue.empty())
            unsetenv(pszVar);
        else
            setenv(pszVar, strValue.c_str(), 1);
    }

private:
    static constexpr const char* kVars[] = {"TMPDIR", "XDG_RUNTIME_DIR"};
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// TMPDIR first, then the runtime folder in memory, then /dev/shm; a named folder that cannot
// be written to is passed over.
TEST(ScratchFolderTest, ScratchParentPrefersTheUsersFolderThenMemory) {
    CEnvironment environment;
    std::string strTemplate = (std::filesystem::path(testing::TempDir()) / "parent-XXXXXX").string();
    ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
    const std::filesystem::path folder = strTemplate;
    const std::string strMissing = (folder / "missing").string();
    // With neither variable set the system's temporary folder is /tmp.
    std::filesystem::path fallback = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    struct Case {
        std::string strTmp, strRuntime;
        std::filesystem::path expected;
    };
    for (const Case& c : {Case{folder.string(), "/run/none", folder},
                          Case{"", folder.string(), folder},
                          Case{strMissing, folder.string(), folder},
                          Case{"", "", fallback},
                          Case{"", strMissing, fallback}}) {
        SCOPED_TRACE("TMPDIR=" + c.strTmp + " XDG_RUNTIME_DIR=" + c.strRuntime);
        CEnvironment::Set("TMPDIR", c.strTmp);
        CEnvironment::Set("XDG_RUNTIME_DIR", c.strRuntime);
        EXPECT_EQ(ScratchParentFolder(), c.expected);
    }
    std::filesystem::remove_all(folder);
}

// Everything below goes, the empty folders as well as the full ones; links are removed, never
// followed, so what they point to outside stays.
TEST(ScratchFolderTest, RemoveFolderTreeRemovesEverythingAndFollowsNoLink) {
    namespace fs = std::filesystem;
    testsupport::CTempFolder temp("remove-tree");
    const fs::path outside = temp.Path() / "outside";
    fs::create_directories(outside / "kept");
    std::ofstream(outside / "kept.txt") << "kept";
    const fs::path tree = temp.Path() / "tree";
    for (const char* pszFolder : {"a/b/c", "a/empty", "BMP/A", "BMP/Z", "d"})
        fs::create_directories(tree / pszFolder);
    for (const char* pszFile : {"file", "a/b/c/deep", "a/b/file", "d/x"})
        std::ofstream(tree / pszFile) << "x";
    fs::create_directory_symlink(outside, tree / "a/to-outside");
    fs::create_symlink(outside / "kept.txt", tree / "d/to-file");
    fs::create_symlink(temp.Path() / "nowhere", tree / "dangling");

    EXPECT_TRUE(RemoveFolderTree(tree));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_TRUE(fs::is_directory(outside / "kept"));
    EXPECT_TRUE(fs::is_regular_file(outside / "kept.txt"));

    // Nothing there is nothing left; a file named as the folder goes too.
    EXPECT_TRUE(RemoveFolderTree(tree));
    std::ofstream(temp.Path() / "plain") << "x";
    EXPECT_TRUE(RemoveFolderTree(temp.Path() / "plain"));
    EXPECT_FALSE(fs::exists(temp.Path() / "plain"));
}

}  // namespace
}  // namespace platform
