// The watch of the space folder on a temporary folder, over the real space manager, records and
// things: files deleted or renamed outside the program take their things out at the next poll,
// with one sound each and one render; visiting removes nothing; a busy lock held elsewhere makes
// the poll skip.
#include "spaces/SpaceFolderWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/ports/SpacesPort.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/ThingTestKit.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using basetest::CPortFake;

// Each test starts with one current space, hall, whose folder holds three files with a thing for
// each, and a watch already armed on that folder. A test changes files directly on disk, runs
// PollSpaceFolderWatch by hand and then reads the outcome through Things, Sounds and Renders, so
// no timer is involved.
class SpaceFolderWatchTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        m_peer.Set(&basetest::CPeerPortFake::m_fnWriteMGHeader, thingtest::WriteTestMGHeader);
        ASSERT_EQ(SpaceManInit(), 1);
        m_pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "hall");
        ASSERT_NE(m_pSpace, nullptr);
        SceneLocation().pCurrentSpace = m_pSpace;
        ASSERT_TRUE(SpacesPort()->BindSpaceFolder(m_base.Path().string() + "/hall\\"));
        for (const char* pszName : {"a.txt", "b.txt", "c.txt"}) {
            std::unique_ptr<CThing> pThing = thingtest::FileThing(Folder(), pszName, "x");
            ASSERT_GE(TheSpaceMan()->AddThing(m_pSpace, std::move(pThing)), 0);
        }
        // Armed only after the three files exist; otherwise their creation would be a pending
        // change for the first poll.
        WatchSpaceFolder(m_base.Path().string() + "/hall\\");
        ASSERT_TRUE(SpaceFolderWatched());
        // Drops the scene calls made during the setup, so that Renders counts only what the test
        // itself causes.
        m_scene->m_rec.TakeCalls();
    }
    void TearDown() override {
        // The watch ends first, while the spaces and the shell fake it works with still exist. The
        // location is cleared next, so that it keeps no pointer to the record once the spaces
        // stop.
        WatchSpaceFolder("");
        SceneLocation() = CSceneLocation{};
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }
    fs::path Folder() const { return m_base.Path() / "hall"; }
    // Names in the order of the manager's own walk: ToFirstThing sets nPosition, GetNextThing
    // moves it on and gives null at the end.
    std::vector<std::string> Things() {
        std::vector<std::string> names;
        int32_t nPosition = 0;
        TheSpaceMan()->ToFirstThing(m_pSpace, nPosition);
        while (CThing* pThing = TheSpaceMan()->GetNextThing(m_pSpace, nPosition))
            names.push_back(pThing->GetName());
        return names;
    }
    // Taking the calls also empties the recorder, so each call counts only the sounds since the
    // one before. Renders works the same way.
    size_t Sounds() {
        return thingtest::CountOf(m_sound->m_rec.TakeCalls(), "PlaySlotSound 10");
    }
    size_t Renders() { return thingtest::CountOf(m_scene->m_rec.TakeCalls(), "Render 0"); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"folderwatch"};
    CPortFake<basetest::CActorsPortFake> m_actors;
    CPortFake<basetest::CPeerPortFake> m_peer;
    CPortFake<basetest::CScenePortFake> m_scene;
    CPortFake<basetest::CSoundPortFake> m_sound;
    CPortFake<basetest::CShellPortFake> m_shell;
    CSpaceRecord* m_pSpace = nullptr;
};

TEST_F(SpaceFolderWatchTest, DeletedFilesTakeTheirThingsOutInOnePoll) {
    PollSpaceFolderWatch();
    EXPECT_EQ(Things().size(), 3u) << "nothing changed yet";
    fs::remove(Folder() / "a.txt");
    // Both removals happen before the poll, so one poll has to find them both: two sounds, but a
    // single render.
    fs::remove(Folder() / "c.txt");
    PollSpaceFolderWatch();
    EXPECT_EQ(Things(), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(Sounds(), 2u);
    EXPECT_EQ(Renders(), 1u);
    EXPECT_TRUE(m_pSpace->m_bChanged);
    // Re-armed: a later poll without changes does nothing.
    PollSpaceFolderWatch();
    EXPECT_EQ(Renders(), 0u);
}

TEST_F(SpaceFolderWatchTest, ARenameRemovesTheThingAndANewFileAddsNothing) {
    fs::rename(Folder() / "b.txt", Folder() / "renamed.txt");
    // The returned thing is dropped at once and never added to the space; only the file matters
    // here.
    thingtest::FileThing(Folder(), "new.txt", "y");
    PollSpaceFolderWatch();
    EXPECT_EQ(Things(), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(Sounds(), 1u);
}

TEST_F(SpaceFolderWatchTest, WhileVisitingNothingIsRemovedButTheWatchIsRearmed) {
    SceneLocation().bVisiting = true;
    fs::remove(Folder() / "a.txt");
    PollSpaceFolderWatch();
    EXPECT_EQ(Things().size(), 3u);
    SceneLocation().bVisiting = false;
    // The first poll used up the notification, so this one finds nothing to do and the thing of
    // a.txt stays although its file is gone.
    PollSpaceFolderWatch();
    EXPECT_EQ(Things().size(), 3u) << "the change was taken while visiting";
    EXPECT_EQ(Renders(), 0u);
}

TEST_F(SpaceFolderWatchTest, ABusyLockOfAnotherThreadMakesThePollSkip) {
    fs::remove(Folder() / "a.txt");
    // Step 1 says that the holder has the lock, step 2 that it may let go. Without the wait for 1
    // the poll could run before the lock is taken and remove the thing.
    std::atomic<int> nStep{0};
    std::thread holder([&] {
        TheSpaceMan()->LockBusy();
        nStep = 1;
        while (nStep != 2) std::this_thread::yield();
        TheSpaceMan()->UnlockBusy();
    });
    while (nStep != 1) std::this_thread::yield();
    PollSpaceFolderWatch();
    // The holder still has the lock here, so the walk over the things has to get through without
    // it.
    EXPECT_EQ(Things().size(), 3u);
    nStep = 2;
    holder.join();
    PollSpaceFolderWatch();
    EXPECT_EQ(Things().size(), 2u) << "the change waited for the next poll";
}

TEST_F(SpaceFolderWatchTest, TheSwitchFollowsThePathAndATrailingBackslashIsTheSameFolder) {
    // Drops the switch call of the setup, so that the list below starts with this test's first
    // call.
    m_shell->m_rec.TakeCalls();
    // The setup named the folder with a trailing backslash, this call names it without one; the
    // poll must still find the deletion.
    WatchSpaceFolder((m_base.Path() / "hall").string());
    fs::remove(Folder() / "a.txt");
    PollSpaceFolderWatch();
    EXPECT_EQ(Things().size(), 2u);
    WatchSpaceFolder("");
    EXPECT_FALSE(SpaceFolderWatched());
    WatchSpaceFolder((m_base.Path() / "missing\\").string());
    EXPECT_FALSE(SpaceFolderWatched());
    EXPECT_NE(Trace().find("FindFirstChangeNotification failed for "), std::string::npos);
    m_shell->m_bProgramExiting = true;
    WatchSpaceFolder("");
    // Four calls, three switches: hall gives 1, the empty path 0, the missing folder 1, and the
    // last call none because the program is exiting by then.
    std::vector<std::string> switches;
    for (const std::string& s : m_shell->m_rec.TakeCalls())
        if (s.starts_with("SetFolderWatchSwitch")) switches.push_back(s);
    // On with a path, even one that cannot be watched; untouched while the program exits.
    EXPECT_EQ(switches, (std::vector<std::string>{"SetFolderWatchSwitch 1", "SetFolderWatchSwitch 0",
                                                  "SetFolderWatchSwitch 1"}));
}

}  // namespace
