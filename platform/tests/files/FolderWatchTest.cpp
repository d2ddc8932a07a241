// The folder watcher on a temporary folder: changes of entry names wake it, changes inside a
// sub-folder and of a file's content do not, and Stop joins at once.
#include "platform/files/FolderWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class FolderWatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_watch.Start(m_folder.Path(),
                                [this] {
                                    std::lock_guard guard(m_lock);
                                    ++m_nCalls;
                                    m_changed.notify_all();
                                }),
                  platform::CFolderWatch::EStart::eStarted);
    }
    // Waits for the hook to have run n times; a deadline only so that a broken watcher fails
    // instead of hanging the run.
    bool WaitForCalls(int n) {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(30), [&] { return m_nCalls >= n; });
    }
    int Calls() {
        std::lock_guard guard(m_lock);
        return m_nCalls;
    }

    testsupport::CTempFolder m_folder;
    platform::CFolderWatch m_watch;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_nCalls = 0;
};

TEST_F(FolderWatch, NameChangesWakeTheHook) {
    fs::create_directory(m_folder.Path() / "sub");
    ASSERT_TRUE(WaitForCalls(1));
    const int nAfterFolder = Calls();
    // Inside the sub-folder, and a rewrite of content: nothing. The rename that follows is seen,
    // and it is the only thing seen after the folder was made.
    std::ofstream(m_folder.Path() / "sub" / "inner.txt") << "x";
    fs::rename(m_folder.Path() / "sub", m_folder.Path() / "moved");
    ASSERT_TRUE(WaitForCalls(nAfterFolder + 1));
    m_watch.Stop();
    EXPECT_LE(Calls(), nAfterFolder + 2);  // the rename's from and to may come as two reads
    EXPECT_FALSE(m_watch.Running());
}

TEST_F(FolderWatch, StopJoinsAndTheHookIsNotCalledAfterwards) {
    m_watch.Stop();
    EXPECT_FALSE(m_watch.Running());
    const int nBefore = Calls();
    std::ofstream(m_folder.Path() / "late.uni") << "x";
    m_watch.Stop();  // a second stop is harmless
    EXPECT_EQ(Calls(), nBefore);
}

TEST(FolderWatchStart, AMissingFolderGivesNoNotification) {
    testsupport::CTempFolder folder;
    platform::CFolderWatch watch;
    EXPECT_EQ(watch.Start(folder.Path() / "missing", [] {}),
              platform::CFolderWatch::EStart::eNoNotification);
    EXPECT_FALSE(watch.Running());
}

}  // namespace
