// trolm as a user meets it with the wrong input: files that are no source files, stores that are
// no stores, folders named relative to where it runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct CRun {
    int m_nExit = -1;  // -1: killed, or did not end within the time allowed
    std::string m_strOutput;  // standard output and standard error
};

// Runs trolm with the arguments (a shell text) in the folder; a run that blocks is killed.
CRun Trolm(const fs::path& folder, const std::string& strArgs) {
    CRun run;
    std::string strCommand = "cd '" + folder.string() + "' && timeout -s KILL 60 '" TROLM_PATH
                             "' " + strArgs + " 2>&1";
    int nStatus = testsupport::CommandOutput(strCommand, &run.m_strOutput);
    if (nStatus != -1 && WIFEXITED(nStatus)) run.m_nExit = WEXITSTATUS(nStatus);
    if (run.m_nExit == 137) run.m_nExit = -1;
    return run;
}

constexpr const char* kMain = "FUNCTION Main\nRETURN \"ok\"\n";

}  // namespace

// Whatever is named as a source file, the compile commands read only a regular file of bounded
// size; anything else is refused as run refuses it, without blocking or growing.
TEST(TrolmInput, OnlyRegularFilesOfBoundedSizeAreRead) {
    testsupport::CTempFolder folder("trolm");
    ASSERT_EQ(mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder.Path() / "folder");
    {
        // One byte over the limit.
        std::ofstream big(folder.Path() / "big.uni", std::ios::binary);
        big.seekp((16 << 20));
        big.put('\n');
    }
    folder.Write("main.uni", kMain);
    struct Case {
        const char* m_pszFile;
        bool m_bRead;
    };
    const Case cases[] = {
        {"main.uni", true}, {"folder", false},   {"/dev/zero", false},
        {"fifo", false},    {"big.uni", false},  {"missing.uni", false},
    };
    for (const char* pszCommand : {"tokens", "tree", "code", "run"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pszCommand) + " " + c.m_pszFile);
            CRun run = Trolm(folder.Path(), std::string(pszCommand) + " " + c.m_pszFile);
            if (c.m_bRead) {
                EXPECT_EQ(run.m_nExit, 0) << run.m_strOutput;
                continue;
            }
            EXPECT_EQ(run.m_nExit, 2);
            EXPECT_EQ(run.m_strOutput, std::string("trolm ") + pszCommand + ": cannot read " +
                                           c.m_pszFile + "\n");
        }
    }
}

// A store named on the command line that is a folder or a FIFO is refused as it stands: it is
// neither opened (a FIFO would block) nor renamed as a damaged store.
TEST(TrolmInput, StoreThatIsNoFileIsRefusedUntouched) {
    testsupport::CTempFolder folder("trolm");
    folder.Write("main.uni", kMain);
    ASSERT_EQ(mkfifo((folder.Path() / "fifo").c_str(), 0600), 0);
    fs::create_directory(folder.Path() / "folder");
    for (const char* pszStore : {"folder", "fifo"}) {
        SCOPED_TRACE(pszStore);
        CRun run = Trolm(folder.Path(), std::string("run --store ") + pszStore + " main.uni");
        EXPECT_EQ(run.m_nExit, 2);
        EXPECT_EQ(run.m_strOutput, "trolm run: not a source store: " +
                                       (folder.Path() / pszStore).string() + "\n");
    }
    EXPECT_TRUE(fs::is_directory(folder.Path() / "folder"));
    EXPECT_TRUE(fs::is_fifo(folder.Path() / "fifo"));
    size_t nEntries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path())) ++nEntries;
    EXPECT_EQ(nEntries, 3u);
}

// Folders given relative are taken from where trolm runs: the store and the log land there.
TEST(TrolmInput, RelativeHomeAndConfigFolders) {
    testsupport::CTempFolder folder("trolm");
    folder.Write("main.uni", kMain);
    CRun run = Trolm(folder.Path(), "--home h --config c run main.uni");
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOutput;
    EXPECT_EQ(run.m_strOutput, "ok\n");
    EXPECT_TRUE(fs::is_regular_file(folder.Path() / "h" / "Q7Error.Log"));
    EXPECT_FALSE(fs::is_empty(folder.Path() / "c"));
    EXPECT_FALSE(fs::exists(folder.Path() / "h" / "h"));
}
