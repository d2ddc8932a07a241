// trolm as a user meets it with the wrong input: files that are no source files, stores that are
// no stores, folders named relative to where it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/HostControl.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct CRun {
    int m_nExit = -1;  // -1: killed, or did not end within the time allowed
    std::string m_strOutput;  // standard output and standard error
};

// Runs trolm with the arguments (a shell text) in the folder; a run that blocks is killed.
// strStdout redirects its standard output alone (" >/dev/full"); standard error is caught.
CRun Trolm(const fs::path& folder, const std::string& strArgs, const std::string& strStdout = "") {
    CRun run;
    std::string strCommand = "cd '" + folder.string() + "' && timeout -s KILL 60 '" TROLM_PATH
                             "' " + strArgs + " 2>&1" + strStdout;
    int nStatus = testsupport::CommandOutput(strCommand, &run.m_strOutput);
    if (nStatus != -1) run.m_nExit = testsupport::ChildEndOf(nStatus).ExitCode();
    if (run.m_nExit == 137) run.m_nExit = -1;
    return run;
}

constexpr const char* kMain = "FUNCTION Main\nRETURN \"ok\"\n";

std::string ReadAll(const fs::path& file);

}  // namespace

// Whatever is named as a source file, the compile commands read only a regular file of bounded
// size; anything else is refused as run refuses it, without blocking or growing.
TEST(TrolmInput, OnlyRegularFilesOfBoundedSizeAreRead) {
    testsupport::CTempFolder folder("trolm");
    ASSERT_TRUE(platformtest::MakeFifo(folder.Path() / "fifo"));
    fs::create_directory(folder.Path() / "folder");
    {
        // One byte over the limit.
        std::ofstream big(folder.Path() / "big.uni", std::ios::binary);
        big.seekp((16 << 20));
        big.put('\n');
    }
    folder.Write("main.uni", kMain);
    // Read in more than one block, the function at its end included.
    folder.Write("long.uni", std::string(70000, '\n') + kMain);
    struct Case {
        const char* m_pszFile;
        bool m_bRead;
    };
    const Case cases[] = {
        {"main.uni", true},
        {"long.uni", true},
        {"folder", false},
        {"/dev/zero", false},
        {"fifo", false},
        {"big.uni", false},
        {"missing.uni", false},
        // Regular by its look, but reading it fails.
        {"/proc/self/mem", false},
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
    ASSERT_TRUE(platformtest::MakeFifo(folder.Path() / "fifo"));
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

// An entity too long for the store is cut, and the rest of its file is not imported: the run
// says so, naming the entity and the line, and fails instead of running what is left.
TEST(TrolmInput, EntityCutAtTheStoresLimitFailsTheRun) {
    testsupport::CTempFolder folder("trolm");
    std::string strText = "FUNCTION Main\nRETURN Later()\nFUNCTION Long\nLOCAL s\n";
    for (int i = 0; i < 2000; ++i) strText += "s := \"" + std::string(30, 'x') + "\"\n";
    strText += "RETURN s\nFUNCTION Later\nRETURN \"ok\"\n";
    folder.Write("long.uni", strText);
    CRun run = Trolm(folder.Path(), "run long.uni");
    EXPECT_EQ(run.m_nExit, 2) << run.m_strOutput;
    // The header and LOCAL take 24 bytes, each line 39 with its CR LF: 1679 fit, line 1684 not.
    EXPECT_NE(run.m_strOutput.find("FUNCTION Long(3): longer than 65533 characters at line 1684"),
              std::string::npos)
        << run.m_strOutput;
    EXPECT_EQ(run.m_strOutput.find("ok"), std::string::npos) << run.m_strOutput;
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

// A folder that cannot even be examined is refused with a message, not by an abort.
TEST(TrolmInput, FolderThatCannotBeExaminedIsRefused) {
    testsupport::CTempFolder folder("trolm");
    folder.Write("main.uni", kMain);
    std::string strLong(300, 'n');
    for (const char* pszOption : {"--home", "--config"}) {
        SCOPED_TRACE(pszOption);
        CRun run = Trolm(folder.Path(), std::string(pszOption) + " " + strLong + " run main.uni");
        EXPECT_EQ(run.m_nExit, 2);
        EXPECT_EQ(run.m_strOutput,
                  "trolm: cannot use the folder " + (folder.Path() / strLong).string() + "\n");
    }
}

// A base folder named with --home keeps its own source store: run imports into one of its own.
TEST(TrolmInput, RunLeavesTheBaseFoldersStoreAlone) {
    testsupport::CTempFolder folder("trolm");
    folder.Write("main.uni", kMain);
    fs::create_directory(folder.Path() / "home");
    const std::string strStore = "the user's own store";
    folder.Write("home/TARN2.AKA", strStore);
    CRun run = Trolm(folder.Path(), "--home home run main.uni");
    EXPECT_EQ(run.m_nExit, 0) << run.m_strOutput;
    EXPECT_EQ(run.m_strOutput, "ok\n");
    EXPECT_EQ(ReadAll(folder.Path() / "home" / "TARN2.AKA"), strStore);
}

// Output that cannot be written is an error, whichever command printed it.
TEST(TrolmOutput, UnwritableOutputIsAnError) {
    testsupport::CTempFolder folder("trolm");
    folder.Write("main.uni", kMain);
    // Read in more than one block, the function at its end included.
    folder.Write("long.uni", std::string(70000, '\n') + kMain);
    struct Case {
        const char* m_pszArgs;
        const char* m_pszStdout;
    };
    const Case cases[] = {
        {"run main.uni", " >/dev/full"}, {"tokens main.uni", " >/dev/full"},
        {"--help", " >/dev/full"},       {"run main.uni", " >&-"},
        {"code main.uni", " >&-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.m_pszArgs) + c.m_pszStdout);
        CRun run = Trolm(folder.Path(), c.m_pszArgs, c.m_pszStdout);
        EXPECT_EQ(run.m_nExit, 2);
        EXPECT_EQ(run.m_strOutput, "trolm: cannot write the output\n");
    }
}

// A report that the import gives as a box reaches standard error too: a file of more names than
// the symbol table holds.
TEST(TrolmMessages, FullSymbolTableDuringImportIsShown) {
    testsupport::CTempFolder folder("trolm");
    std::string strSource = kMain;
    for (int i = 0; i < 66000; ++i) strSource += "FUNCTION F" + std::to_string(i) + "\n";
    folder.Write("many.uni", strSource);
    CRun run = Trolm(folder.Path(), "run many.uni");
    EXPECT_NE(run.m_strOutput.find(": Symbol table full: 65536 names\n"), std::string::npos)
        << run.m_strOutput.substr(0, 2000);
}

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A thread of the process, other than its main thread, that is running (state R): the script
// thread that spins while the main thread waits on a mutex. 0 while there is none.
int RunningOtherThread(int pid) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        int tid = std::stoi(entry.path().filename().string());
        if (tid == pid) continue;
        std::string strStat = ReadAll(entry.path() / "stat");
        size_t nEnd = strStat.rfind(')');
        if (nEnd != std::string::npos && nEnd + 2 < strStat.size() && strStat[nEnd + 2] == 'R')
            return tid;
    }
    return 0;
}

}  // namespace

// A fault in a script thread of the tool reaches the program's handlers: the crash report,
// naming a thread other than the main thread, is in the trace log, and the process ends.
TEST(TrolmCrash, ScriptThreadFaultIsReportedToTraceLog) {
    testsupport::CTempFolder folder("trolm");
    fs::path script = folder.Write("spin.uni",
                                   "FUNCTION Main\n"
                                   "EXTERN lock\n"
                                   "MutexInit(#lock)\n"
                                   "MutexLock(#lock)\n"
                                   "Thread(\"Spin\")\n"
                                   "MutexLock(#lock)\n"
                                   "RETURN 1\n"
                                   "FUNCTION Spin\n"
                                   "WHILE 1 = 1\n"
                                   "END\n");
    fs::path home = folder.Path() / "home";
    // The sanitizers' own fault handling off, so that the handlers are the program's.
    testsupport::CChildProcess trolm(
        {TROLM_PATH, "--home", home.string(), "run", script.string()},
        {{"ASAN_OPTIONS", "handle_segv=0:detect_leaks=0:allow_user_segv_handler=1"},
         {"UBSAN_OPTIONS", "handle_segv=0"}});
    ASSERT_TRUE(trolm.Started());
    int tid = 0;
    for (int i = 0; i < 600 && !tid; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tid = RunningOtherThread(trolm.Id());
    }
    if (tid) trolm.SignalThread(tid, SIGSEGV);
    else trolm.Kill();
    testsupport::CChildEnd end = trolm.Wait();
    ASSERT_NE(tid, 0) << "the script thread did not start";
    // Reported, then handed on to the system's handling (ErrorMode 1): the process dies of it.
    EXPECT_TRUE(end.bSignaled && end.nValue == SIGSEGV) << end.nValue;
    std::string strLog = ReadAll(home / "Q7Error.Log");
    EXPECT_NE(strLog.find("TROLM Exception c0000005 at "), std::string::npos) << strLog;
    EXPECT_NE(strLog.find(" in Thread\n"), std::string::npos) << strLog;
}

// The host refuses the main thread's heap more memory: the program cannot go on, and it ends with
// its crash report in the trace log and through its exit steps (the trace log's exit line, the
// temporary folder removed), never by an abort.
TEST(TrolmCrash, MainThreadHeapWithoutMemoryEndsThroughTheExitSteps) {
    testsupport::CTempFolder folder("trolm");
    fs::path script = folder.Write("grow.uni",
                                   "FUNCTION Main\n"
                                   "LOCAL s := \"0123456789abcdef\"\n"
                                   "WHILE 1 = 1\n"
                                   "  s := s + s\n"
                                   "END\n"
                                   "RETURN s\n");
    fs::path home = folder.Path() / "home";
    fs::path temp = folder.Path() / "tmp";
    fs::create_directory(temp);
    testsupport::CChildEnd end = testsupport::RunProgram(
        {TROLM_PATH, "--home", home.string(), "run", script.string()}, {{"TMPDIR", temp.string()}},
        // Above the 2 MiB value stack, below what the doubling string soon asks of the heap.
        [] { return platformtest::MakeLargeCommitsFail(4 << 20); });
    if (end.ExitCode() == testsupport::kBeforeExecFailed)
        GTEST_SKIP() << "the host cannot filter system calls";
    EXPECT_EQ(end.ExitCode(), 4) << end.nValue;
    std::string strLog = ReadAll(home / "Q7Error.Log");
    size_t nBox = strLog.find("FatalAppError: Out of Dynamic Memory");
    size_t nReport = strLog.find("TROLM Exception e06d7362 at ");
    EXPECT_NE(nBox, std::string::npos) << strLog;
    EXPECT_NE(nReport, std::string::npos) << strLog;
    EXPECT_LT(nBox, nReport);
    EXPECT_NE(strLog.find("TROLM Exception in MainThread\n", nReport), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("SIGABRT"), std::string::npos) << strLog;
    size_t nExitLine = strLog.rfind("Exit ");
    EXPECT_TRUE(nExitLine != std::string::npos && nExitLine > nReport) << strLog;
    EXPECT_TRUE(fs::is_empty(temp));
}

// What a user needs of a report reaches standard error: the cause of a program error raised in a
// system function, with bytes outside printable ASCII escaped as in every other output line.
TEST(TrolmMessages, CauseOfAProgramErrorIsShownEscaped) {
    testsupport::CTempFolder folder("trolm");
    folder.Write("grow.uni",
                 "FUNCTION Main\n"
                 "LOCAL s := \"\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\"\n"
                 "WHILE 1 = 1\n"
                 "  s := s + s\n"
                 "END\n"
                 "RETURN s\n");
    folder.Write("bad.uni", "FUNCTION Main\nRETURN Foo\xE9()\n");
    CRun run = Trolm(folder.Path(), "run grow.uni");
    EXPECT_EQ(run.m_nExit, 3);
    EXPECT_NE(run.m_strOutput.find(": Out of Dynamic Memory\n"), std::string::npos)
        << run.m_strOutput;
    run = Trolm(folder.Path(), "run bad.uni");
    EXPECT_EQ(run.m_nExit, 2);
    EXPECT_EQ(run.m_strOutput, ".Main(2): Function Foo\\xE9 invalid\n");
}
