// Compound files across processes: crashes during commits, the lock, a full disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "platform/storage/CompoundFile.h"
#include "platform/tests/storage/CompoundFileTestUtil.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

using namespace cfbtest;

using testsupport::InChild;

// The content of the file after commit number v: streams come and go, change size, and cross
// the mini-stream cut-off, so that every part of the file changes from one commit to the next.
std::map<std::string, std::string> Generation(uint32_t v) {
    std::map<std::string, std::string> m;
    m["version"] = std::to_string(v);
    m["big"] = Pattern(120000 + (v % 4) * 7000, v);
    for (uint32_t k = 0; k < 8; ++k)
        if ((v + k) % 3 != 0)
            m["s" + std::to_string(k)] = Pattern(50 + 997 * k + (v % 13) * 11, v * 31 + k);
    return m;
}

bool Apply(CStorage& root, uint32_t v) {
    std::map<std::string, std::string> want = Generation(v);
    for (const std::string& name : Names(root))
        if (!want.count(name) && root.DestroyElement(name) != S_OK) return false;
    for (const auto& [name, data] : want)
        if (!PutStream(root, name, data)) return false;
    return true;
}

class CompoundFileProcesses : public ::testing::Test {
protected:
    testsupport::CTempFolder m_tmp{"cfbproc"};
    std::string m_strPath = (m_tmp.Path() / "a.cfb").string();
};

// A child commits generation after generation and is killed at a random moment; the file
// then holds the last generation it reported committed, or the one it was committing.
TEST_F(CompoundFileProcesses, ChildKilledDuringCommitsLeavesOldOrNewFile) {
    {
        std::unique_ptr<CStorage> pRoot;
        ASSERT_EQ(CompoundFile::Create(m_strPath, kRW, &pRoot), S_OK);
        ASSERT_TRUE(Apply(*pRoot, 0));
        ASSERT_EQ(pRoot->Commit(), S_OK);
    }
    constexpr uint32_t kReady = 0xFFFFFFFF;
    std::mt19937 rng(2024);
    uint32_t nVersion = 0;
    int nMidCommit = 0;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::unique_ptr<CStorage> pRoot;
            if (CompoundFile::Open(m_strPath, kRW, &pRoot) != S_OK) _exit(2);
            if (write(fds[1], &kReady, sizeof kReady) != sizeof kReady) _exit(4);
            for (uint32_t v = nVersion + 1;; ++v) {
                if (!Apply(*pRoot, v) || pRoot->Commit() != S_OK) _exit(3);
                if (write(fds[1], &v, sizeof v) != sizeof v) _exit(4);
            }
        }
        ASSERT_GT(pid, 0);
        close(fds[1]);
        struct CReaper {  // a failed assertion must not leave the child running
            pid_t pid;
            int fd;
            ~CReaper() {
                if (pid > 0) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                }
                close(fd);
            }
        } reaper{pid, fds[0]};
        uint32_t v = 0;
        ASSERT_EQ(read(fds[0], &v, sizeof v), ssize_t(sizeof v));  // the child has the file open
        ASSERT_EQ(v, kReady);
        // Let it finish a few commits, then kill it a little later, mostly inside a commit.
        uint32_t nAcked = nVersion;
        for (uint32_t k = rng() % 3; k > 0; --k) {
            ASSERT_EQ(read(fds[0], &v, sizeof v), ssize_t(sizeof v));
            nAcked = v;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 8000));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        reaper.pid = 0;
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself: " << WEXITSTATUS(status);
        while (read(fds[0], &v, sizeof v) == sizeof v) nAcked = v;

        std::unique_ptr<CStorage> pRoot;
        ASSERT_EQ(CompoundFile::Open(m_strPath, kRO, &pRoot), S_OK);
        std::map<std::string, std::string> found = ReadAll(*pRoot);
        nVersion = uint32_t(std::stoul(found["version"]));
        ASSERT_TRUE(nVersion == nAcked || nVersion == nAcked + 1)
            << nVersion << " after " << nAcked;
        ASSERT_TRUE(found == Generation(nVersion)) << "generation " << nVersion << " is mixed";
        nMidCommit += nVersion == nAcked + 1;
    }
    RecordProperty("KilledAfterHeaderBeforeReport", nMidCommit);
}

// A commit writes only where the committed file has nothing, and switches with the header:
// the new file with the old header (and the old tail that a commit may cut off afterwards) is
// the old file. So a crash at any write before the switch leaves the old file.
TEST_F(CompoundFileProcesses, OldHeaderOverTheNewFileGivesTheOldFile) {
    std::unique_ptr<CStorage> pRoot;
    ASSERT_EQ(CompoundFile::Create(m_strPath, kRW, &pRoot), S_OK);
    const std::string crashed = (m_tmp.Path() / "crashed.cfb").string();
    for (uint32_t v = 0; v < 12; ++v) {
        SCOPED_TRACE(v);
        std::string before = FileBytes(m_strPath);
        ASSERT_TRUE(Apply(*pRoot, v));
        ASSERT_EQ(pRoot->Commit(), S_OK);
        std::string after = FileBytes(m_strPath);
        std::string mixed = after.size() >= before.size() ? after : after + before.substr(after.size());
        mixed.replace(0, 512, before, 0, 512);
        m_tmp.Write("crashed.cfb", mixed);
        std::unique_ptr<CStorage> pOld;
        ASSERT_EQ(CompoundFile::Open(crashed, kRO, &pOld), S_OK);
        if (v > 0) {
            EXPECT_TRUE(ReadAll(*pOld) == Generation(v - 1));
        } else {
            EXPECT_TRUE(ReadAll(*pOld).empty());
        }
    }
}

TEST_F(CompoundFileProcesses, SecondProcessGetsLockViolationAlsoAfterCommits) {
    auto refused = [&] {
        std::unique_ptr<CStorage> pOther;
        StgResult rw = CompoundFile::Open(m_strPath, kRW, &pOther);
        StgResult ro = CompoundFile::Open(m_strPath, STGM_READ | STGM_SHARE_DENY_WRITE, &pOther);
        StgResult create = CompoundFile::Create(m_strPath, kRW | STGM_CREATE, &pOther);
        return rw == STG_E_LOCKVIOLATION && ro == STG_E_LOCKVIOLATION &&
                       create == STG_E_LOCKVIOLATION
                   ? 0
                   : 1;
    };
    std::unique_ptr<CStorage> pRoot;
    ASSERT_EQ(CompoundFile::Create(m_strPath, kRW, &pRoot), S_OK);
    EXPECT_EQ(InChild(refused), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(PutStream(*pRoot, "x" + std::to_string(i), Pattern(5000, i)));
        ASSERT_EQ(pRoot->Commit(), S_OK);
        EXPECT_EQ(InChild(refused), 0) << "after commit " << i;
    }
    pRoot.reset();
    EXPECT_EQ(InChild([&] {
                  std::unique_ptr<CStorage> pOther;
                  if (CompoundFile::Open(m_strPath, kRW, &pOther) != S_OK) return 1;
                  return GetStream(*pOther, "x2") == Pattern(5000, 2) ? 0 : 2;
              }),
              0);
}

// A disk that fills up during a commit leaves the old file, and the same commit can be made
// once there is room.
TEST_F(CompoundFileProcesses, CommitThatRunsOutOfRoomKeepsTheOldFile) {
    {
        std::unique_ptr<CStorage> pRoot;
        ASSERT_EQ(CompoundFile::Create(m_strPath, kRW, &pRoot), S_OK);
        ASSERT_TRUE(PutStream(*pRoot, "a", Pattern(1000, 1)));
    }
    const size_t nOldSize = FileBytes(m_strPath).size();
    auto commitWithLimit = [&](bool bRetry) {
        return [=, this] {
            signal(SIGXFSZ, SIG_IGN);
            std::unique_ptr<CStorage> pRoot;
            if (CompoundFile::Open(m_strPath, kRW, &pRoot) != S_OK) _exit(10);
            if (!PutStream(*pRoot, "big", Pattern(600000, 2))) _exit(11);
            rlimit saved;
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit limit = saved;
            limit.rlim_cur = nOldSize + 65536;
            setrlimit(RLIMIT_FSIZE, &limit);
            if (pRoot->Commit() != STG_E_MEDIUMFULL) _exit(12);
            if (!bRetry) _exit(0);  // no release: it would try to commit again
            setrlimit(RLIMIT_FSIZE, &saved);
            _exit(pRoot->Commit() == S_OK ? 0 : 13);
            return 0;
        };
    };
    ASSERT_EQ(InChild(commitWithLimit(false)), 0);
    EXPECT_EQ(FileBytes(m_strPath).size(), nOldSize);
    {
        std::unique_ptr<CStorage> pRoot;
        ASSERT_EQ(CompoundFile::Open(m_strPath, kRO, &pRoot), S_OK);
        EXPECT_EQ(ReadAll(*pRoot), (std::map<std::string, std::string>{{"a", Pattern(1000, 1)}}));
    }
    ASSERT_EQ(InChild(commitWithLimit(true)), 0);
    std::unique_ptr<CStorage> pRoot;
    ASSERT_EQ(CompoundFile::Open(m_strPath, kRO, &pRoot), S_OK);
    EXPECT_EQ(GetStream(*pRoot, "big"), Pattern(600000, 2));
    EXPECT_EQ(GetStream(*pRoot, "a"), Pattern(1000, 1));
}

}  // namespace
}  // namespace platform
