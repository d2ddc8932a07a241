#include "platform/files/ScratchFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <initializer_list>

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

}  // namespace
}  // namespace platform
