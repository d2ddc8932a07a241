// The room clean-up: its decisions as a table, its file loop on a temporary folder, and its
// dialog through the scripted dialog runner over a real space (record, things, paints, record
// file, agency, settings store and space manager), with the question, the file-exists question,
// the problem dialog and the progress dialog faked. Also the thing-texts dialog.
#include "spaces/RoomCleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "spaces/FolderChoice.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

namespace fs = std::filesystem;
using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CPortFake;
using basetest::CShellPortFake;
using basetest::CToolkitPortFake;
using toolkittest::CDlgStep;
using toolkittest::CScriptedView;
using Names = std::vector<std::string>;

// The patterns expected for pictures followed by sounds. The plan's list is compared element by
// element, so the order counts as well as the content.
const Names kNinePatterns = {"*.JPG", "*.GIF", "*.BMP", "*.PNG", "*.WAV",
                             "*.AU",  "*.RM",  "*.MID", "*.MP3"};

// The plain files of a folder, sorted.
Names FilesIn(const fs::path& folder) {
    Names names;
    // With the error code a missing folder gives an empty list instead of an exception. An empty
    // result therefore does not tell an empty folder from one that was never made.
    std::error_code ec;
    // The regular-file test follows symbolic links, so a link to a plain file would be listed too;
    // subfolders are left out.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    // Sorts by byte value, which puts capitals before small letters: "B.GIF" comes before "a.jpg"
    // in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the parent folders and replaces any old content. The stream is a temporary that closes at
// the end of the statement, so the bytes are on disk before the caller goes on.
void Write(const fs::path& path, const std::string& strBytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << strBytes;
}

std::string Read(const fs::path& path) { return reporttest::ReadFile(path); }

// ---- the decisions ----

TEST(RoomCleanupPlan, TheChoicesDecideQuestionFilesAndRecord) {
    // One row of the table: the user's choices and what the space holds go in, the remaining
    // fields are the plan expected from them.
    struct Case {
        const char* pszName;
        CRoomCleanupChoices choices;
        CRoomCleanupContents contents;
        bool bAsk;
        ECleanupFiles files;
        Names patterns;
        bool bKillThings;
        bool bDeleteRecord;
    };
    // The "all files" choice is on by default, so this case does not set it; the cases about
    // single kinds have to switch it off first.
    CRoomCleanupChoices allCopyThings;
    allCopyThings.m_bCopy = true;
    allCopyThings.m_strTarget = "/t";
    allCopyThings.m_bThings = true;
    CRoomCleanupChoices picSndThings;
    picSndThings.m_bAll = false;
    picSndThings.m_bPictures = picSndThings.m_bSounds = picSndThings.m_bThings = true;
    CRoomCleanupChoices webCopy;
    webCopy.m_bAll = false;
    webCopy.m_bWebPages = webCopy.m_bCopy = true;
    webCopy.m_strTarget = "/t";
    CRoomCleanupChoices webCopyThings = webCopy;
    webCopyThings.m_bThings = true;
    // Differs from the first case only in the empty target, which shows that the copy box alone
    // does not make a copy.
    CRoomCleanupChoices copyNoTarget = allCopyThings;
    copyNoTarget.m_strTarget.clear();
    CRoomCleanupChoices allThings;
    allThings.m_bThings = allThings.m_bFurniture = allThings.m_bPaints = true;
    CRoomCleanupChoices noKinds;
    noKinds.m_bAll = false;
    noKinds.m_bThings = true;
    // The content flags say what is absent: the defaults describe a space that has things,
    // furniture and paints, and three times true one that has none of them.
    const CRoomCleanupContents full;
    const CRoomCleanupContents empty{true, true, true};

    // Ticking things turns a copy of chosen kinds into a move, and the question is then asked
    // because the originals leave. The record goes only when nothing would remain in it: copying
    // web pages removes nothing, so the full space keeps its record, while the empty space loses
    // it. Copying all files and removing the things still leaves furniture and paints, so that
    // record stays as well.
    for (const Case& c : std::initializer_list<Case>{
             {"all copied away, then the things",
              allCopyThings,
              full,
              false,
              ECleanupFiles::Copy,
              {"*.*"},
              true,
              false},
             {"pictures and sounds deleted", picSndThings, full, true, ECleanupFiles::Delete,
              kNinePatterns, false, false},
             {"web pages copied, the space full",
              webCopy,
              full,
              false,
              ECleanupFiles::Copy,
              {"*.HTM", "*.HTML", "*.URL", "*.ASP"},
              false,
              false},
             {"web pages copied, the space empty",
              webCopy,
              empty,
              false,
              ECleanupFiles::Copy,
              {"*.HTM", "*.HTML", "*.URL", "*.ASP"},
              false,
              true},
             {"web pages moved with the things",
              webCopyThings,
              full,
              true,
              ECleanupFiles::Move,
              {"*.HTM", "*.HTML", "*.URL", "*.ASP"},
              false,
              false},
             {"copy without a target is no copy",
              copyNoTarget,
              full,
              true,
              ECleanupFiles::None,
              {},
              true,
              false},
             {"everything removed", allThings, full, true, ECleanupFiles::None, {}, true, true},
             {"things with no kind chosen",
              noKinds,
              full,
              true,
              ECleanupFiles::None,
              {},
              false,
              false},
         }) {
        // Names the row in a failure message, since all rows share the checks below.
        SCOPED_TRACE(c.pszName);
        const CRoomCleanupPlan plan = PlanRoomCleanup(c.choices, c.contents);
        EXPECT_EQ(plan.m_bAsk, c.bAsk);
        EXPECT_EQ(plan.m_files, c.files);
        EXPECT_EQ(plan.m_patterns, c.patterns);
        EXPECT_EQ(plan.m_bKillThings, c.bKillThings);
        EXPECT_EQ(plan.m_bDeleteRecord, c.bDeleteRecord);
    }
}

// Storing a setting for a kind the space lacks would overwrite the choice made earlier in another
// space, so such a kind must not appear in the list.
TEST(RoomCleanupPlan, OnlyTheKindsTheSpaceHasAreStored) {
    CRoomCleanupChoices c;
    c.m_strTarget = "/t";
    c.m_bFurniture = true;
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // The pairs are compared in order, so this also fixes the sequence in which the settings are
    // written. Unticked boxes are stored as "0" and not left out.
    EXPECT_EQ(PlanRoomCleanup(c, {}).m_settings, (Settings{{"RoomCleanupAll", "1"},
                                                           {"RoomCleanupPic", "0"},
                                                           {"RoomCleanupSnd", "0"},
                                                           {"RoomCleanupTxt", "0"},
                                                           {"RoomCleanupHtm", "0"},
                                                           {"RoomCleanupThg", "0"},
                                                           {"RoomCleanupFrn", "1"},
                                                           {"RoomCleanupTgt", "/t"},
                                                           {"RoomCleanupPnt", "0"},
                                                           {"RoomCleanupCopy", "0"}}));
    // The furniture choice is still on in these choices, yet it must not be stored, because the
    // contents now say there is none. Ten settings less the three absent kinds leave seven.
    const Settings noneOfThree = PlanRoomCleanup(c, {true, true, true}).m_settings;
    EXPECT_EQ(noneOfThree.size(), 7u);
    for (const auto& [strName, strValue] : noneOfThree) {
        EXPECT_NE(strName, "RoomCleanupThg");
        EXPECT_NE(strName, "RoomCleanupFrn");
        EXPECT_NE(strName, "RoomCleanupPnt");
    }
}

// ---- the file loop ----

class RoomCleanupFiles : public reporttest::ReportTest {
protected:
    // Lays out six files with mixed case in their names, so that matching has to ignore case:
    // "d.Mp3" must be found by "*.MP3".
    void SetUp() override {
        ReportTest::SetUp();
        for (const char* pszName : {"a.jpg", "B.GIF", "c.wav", "b.txt", "d.Mp3", "page.htm"})
            Write(Space() / pszName, std::string("bytes of ") + pszName);
        // A folder whose name matches a picture pattern, there to show that the loop looks at the
        // file type and not just at the name.
        fs::create_directories(Space() / "sub.jpg");
        // Notes the file name of each target asked about and answers with m_nOverwrite as it
        // stands at that moment, so a test can change the answer between two runs. 0 keeps the
        // existing file, 1 replaces it.
        m_toolkit.Set(&CToolkitPortFake::m_fnAskOverwriteFile,
                      [this](const std::string&, const std::string& strTarget, intptr_t) {
                          m_asked.push_back(fs::path(strTarget).filename().string());
                          return m_nOverwrite;
                      });
        m_shell.Set(&CShellPortFake::m_fnOpenProgressDlg, [](const std::string&) { return true; });
    }
    fs::path Space() const { return m_temp.Path() / "space"; }
    fs::path Target() const { return m_temp.Path() / "target"; }

    testsupport::CTempFolder m_temp{"cleanup"};
    CPortFake<CToolkitPortFake> m_toolkit;
    CPortFake<CShellPortFake> m_shell;
    // Collects over the whole test and is not cleared between runs.
    Names m_asked;
    int m_nOverwrite = 0;
};

TEST_F(RoomCleanupFiles, DeletingMatchesThePatternsWithoutRegardToCase) {
    const Names patterns(kNinePatterns.begin(), kNinePatterns.end());
    // Deleting needs no target, so an empty path is passed. The returned list names the files that
    // failed, and empty means that all went well.
    EXPECT_TRUE(RunCleanupFiles(Space(), ECleanupFiles::Delete, patterns, {}).empty());
    EXPECT_EQ(FilesIn(Space()), (Names{"b.txt", "page.htm"}));
    EXPECT_TRUE(fs::is_directory(Space() / "sub.jpg")) << "folders are no files";
    EXPECT_TRUE(m_asked.empty());
    // The progress dialog went through to its end and closed.
    const auto calls = m_shell->m_rec.Calls();
    // An ASSERT, because the next line indexes from the end of the list and would run outside it
    // if there were fewer than two calls.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 2], "SetProgressDlgPos 100");
    EXPECT_EQ(calls.back(), "ProgressDlgClose");
}

TEST_F(RoomCleanupFiles, CopyingAsksBeforeAnExistingFileIsReplaced) {
    // Two of the six files already exist in the target with other content, so exactly these two
    // must lead to a question.
    Write(Target() / "a.jpg", "kept");
    Write(Target() / "B.GIF", "old");
    // Each file once, though two patterns match it.
    const Names patterns = {"*.JPG", "*.*", "*.GIF"};
    m_nOverwrite = 0;
    // A file the user chooses to keep is no failure: both questions are answered with 0 and the
    // returned list is still empty.
    EXPECT_TRUE(RunCleanupFiles(Space(), ECleanupFiles::Copy, patterns, Target()).empty());
    // "a.jpg" matches "*.JPG" and "*.*", and "B.GIF" matches "*.*" and "*.GIF", but each is asked
    // about only once.
    EXPECT_EQ(m_asked, (Names{"a.jpg", "B.GIF"}));
    EXPECT_EQ(Read(Target() / "a.jpg"), "kept");
    EXPECT_EQ(Read(Target() / "c.wav"), "bytes of c.wav");
    EXPECT_EQ(FilesIn(Space()).size(), 6u) << "a copy leaves the originals";

    m_nOverwrite = 1;
    // The pattern is in small letters and the file name in capitals, so case is ignored in this
    // direction too.
    EXPECT_TRUE(RunCleanupFiles(Space(), ECleanupFiles::Copy, {"*.gif"}, Target()).empty());
    EXPECT_EQ(Read(Target() / "B.GIF"), "bytes of B.GIF");
}

TEST_F(RoomCleanupFiles, MovingMakesTheTargetAndFailuresAreListed) {
    // Neither of the two folder levels exists yet, so the move has to make the whole path.
    const fs::path deep = Target() / "new" / "deeper";
    EXPECT_TRUE(RunCleanupFiles(Space(), ECleanupFiles::Move, {"*.HTM", "*.TXT"}, deep).empty());
    EXPECT_EQ(FilesIn(deep), (Names{"b.txt", "page.htm"}));
    // Six files less the two moved leave four; the later checks in this test build on that number.
    EXPECT_EQ(FilesIn(Space()), (Names{"B.GIF", "a.jpg", "c.wav", "d.Mp3"}));

    // A link in the space's folder is no file of the space: it is not carried along.
    Write(m_temp.Path() / "outside.txt", "secret");
    fs::create_symlink(m_temp.Path() / "outside.txt", Space() / "link.txt");
    // "b.txt" was moved away above, so the link is the only name left that matches "*.TXT". It
    // comes back as a failure and is not skipped silently.
    EXPECT_EQ(RunCleanupFiles(Space(), ECleanupFiles::Copy, {"*.TXT"}, deep), Names{"link.txt"});
    EXPECT_EQ(Read(deep / "b.txt"), "bytes of b.txt");
    EXPECT_FALSE(fs::exists(deep / "link.txt"));
    // Has to go before the last count, because FilesIn follows links and would list it as a fifth
    // file.
    fs::remove(Space() / "link.txt");

    // A target that is a file takes nothing; every file is named, and the originals stay.
    Write(m_temp.Path() / "plain", "x");
    EXPECT_EQ(
        RunCleanupFiles(Space(), ECleanupFiles::Move, {"*.JPG", "*.WAV"}, m_temp.Path() / "plain"),
        (Names{"a.jpg", "c.wav"}));
    EXPECT_EQ(FilesIn(Space()).size(), 4u);
}

// ---- the dialog over a real space ----

class RoomCleanupDlgTest : public reporttest::ReportTest {
protected:
    // The English pack is loaded because the tests compare a text shown to the user, and the
    // agency and the spaces are started before the space manager.
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        // The fake answer is in place before SpaceManInit runs.
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        // Keeps the string number of each question and answers with m_bConfirm at the time of the
        // call, so one test can refuse first and agree later.
        m_toolkit.Set(&CToolkitPortFake::m_fnQuestion, [this](int32_t nString) {
            m_questions.push_back(nString);
            return m_bConfirm;
        });
        m_toolkit.Set(&CToolkitPortFake::m_fnFileDialogProblem, [this](const std::string& s) {
            m_problems.push_back(s);
            return true;
        });
    }
    void TearDown() override {
        spacestest::StopSpaces();
        SymbolsExit();
        platform::UnloadResourcePack();
        ReportTest::TearDown();
    }

    // A space with the files, a thing for each of the named ones, and paints when asked; its
    // record file written.
    CSpaceRecord* MakeSpace(const Names& files, const Names& things, bool bPaint) {
        // The name given here has to agree with Folder(), which builds the same path for the
        // checks.
        CSpaceRecord* pSpace = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(7), "sp");
        for (const std::string& strName : files) Write(Folder() / strName, "bytes of " + strName);
        // The record is written as text and read back through the space's own reader. No furniture
        // line is ever added, so the spaces of these tests have no furniture.
        std::string strRecord;
        if (bPaint) strRecord += "P:17\\wood.bmp\\0\\1\r\n";
        for (const std::string& strName : things)
            strRecord +=
                "T:" + strName + "\\0.0000\\0.0000\\0.0000\\0\\0\\0\\.\\0\\-1\\.\\.\\2\\3\r\n";
        // The path comes from the agency, so the checks look at the same file the clean-up
        // deletes; HostPath turns it into one the file system calls can use.
        m_recordFile = platform::HostPath(TheAgency()->GetSpaceRecordPath(pSpace->Name()));
        Write(m_recordFile, strRecord);
        EXPECT_EQ(pSpace->Read(TheAgency()->GetSpaceRecordPath(pSpace->Name()), false), 1);
        // Makes sure every thing line was understood; otherwise a later count of 0 would prove
        // nothing.
        EXPECT_EQ(pSpace->CountThings(), int32_t(things.size()));
        return pSpace;
    }
    fs::path Folder() const { return m_base.Path() / "sp"; }
    fs::path Target() const { return m_base.Path() / "out"; }

    // Queues the steps before DoModal, which plays them and returns the dialog's result. The
    // contents are read from the record on each call, so a second run sees what the first one
    // left.
    int Run(CSpaceRecord* pSpace, std::vector<CDlgStep> steps) {
        m_runner->AddScript(std::move(steps));
        CRoomCleanupDlg dlg;
        dlg.m_pSpace = pSpace;
        dlg.m_strFolder = pSpace->Name();
        dlg.m_contents = CleanupContentsOf(*pSpace);
        return dlg.DoModal();
    }
    static CDlgStep Kinds() { return CDlgStep::Press(kIdCleanupKinds); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"cleanupdlg"};
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CPeerPortFake> m_peer;
    CPortFake<CToolkitPortFake> m_toolkit;
    toolkittest::CScriptedRunnerScope m_runner;
    fs::path m_recordFile;
    std::vector<int32_t> m_questions;
    Names m_problems;
    bool m_bConfirm = true;
};

// The files are safe in the target before the things are removed, so nothing is lost and no
// question is due.
TEST_F(RoomCleanupDlgTest, EverythingCopiedAwayThenTheThingsGoWithoutAQuestion) {
    CSpaceRecord* pSpace = MakeSpace({"a.jpg", "b.txt", "n.dat"}, {"a.jpg", "b.txt"}, false);
    const std::string strTarget = Target().string();
    ASSERT_EQ(Run(pSpace, {CDlgStep::Tick(kIdCleanupThings), CDlgStep::Tick(kIdCleanupCopy),
                           CDlgStep::Type(kIdCleanupTarget, strTarget), CDlgStep::Press(kIdOK)}),
              kDlgOK);
    EXPECT_TRUE(m_questions.empty());
    EXPECT_EQ(FilesIn(Target()), (Names{"a.jpg", "b.txt", "n.dat"}));
    EXPECT_EQ(Read(Target() / "n.dat"), "bytes of n.dat");
    EXPECT_EQ(pSpace->CountThings(), 0);
    // "n.dat" has no thing of its own and is gone as well: removing the things under "all files"
    // empties the folder of every file.
    EXPECT_TRUE(FilesIn(Folder()).empty());
    // Nothing is left to keep: no furniture and no paints, the things gone.
    EXPECT_FALSE(fs::exists(m_recordFile));
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupThg"), "1");
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupCopy"), "1");
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupTgt"), strTarget);
    EXPECT_TRUE(m_problems.empty());
}

TEST_F(RoomCleanupDlgTest, ChosenKindsAreDeletedOnlyAfterTheQuestion) {
    CSpaceRecord* pSpace =
        MakeSpace({"a.jpg", "s.WAV", "b.txt", "p.png"}, {"a.jpg", "b.txt"}, true);
    // Cancel on the question: the dialog stays open and nothing happens.
    m_bConfirm = false;
    // The steps after OK show that a refused question keeps the dialog open with its boxes as they
    // were; Cancel is then needed to end the run.
    ASSERT_EQ(Run(pSpace, {Kinds(), CDlgStep::Tick(kIdCleanupPictures),
                           CDlgStep::Tick(kIdCleanupSounds), CDlgStep::Tick(kIdCleanupThings),
                           CDlgStep::Press(kIdOK), CDlgStep::Check([](CScriptedView& view) {
                               EXPECT_FALSE(view.Ended());
                               EXPECT_TRUE(view.IsChecked(kIdCleanupPictures));
                           }),
                           CDlgStep::Press(kIdCancel)}),
              kDlgCancel);
    EXPECT_EQ(m_questions, std::vector<int32_t>{kStrCleanupQuestion});
    EXPECT_EQ(FilesIn(Folder()).size(), 4u);
    // The default "unset" tells a value that was never written from a stored "0", so this shows
    // that cancelling saves nothing.
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupPic", "unset"), "unset");

    m_bConfirm = true;
    ASSERT_EQ(
        Run(pSpace, {Kinds(), CDlgStep::Tick(kIdCleanupPictures), CDlgStep::Tick(kIdCleanupSounds),
                     CDlgStep::Tick(kIdCleanupThings), CDlgStep::Press(kIdOK)}),
        kDlgOK);
    // The list still holds the refused question from the first run, so one more makes two.
    EXPECT_EQ(m_questions.size(), 2u);
    // "a.jpg" and "p.png" go as pictures and "s.WAV" as a sound; only the text file is of a kind
    // not chosen.
    EXPECT_EQ(FilesIn(Folder()), Names{"b.txt"});
    // The paints stay, so the record file stays; the things of deleted files leave through the
    // folder watch, not here.
    EXPECT_TRUE(fs::exists(m_recordFile));
    EXPECT_EQ(pSpace->m_paints.size(), 1u);
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupAll"), "0");
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupPic"), "1");
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupTxt"), "0");
}

TEST_F(RoomCleanupDlgTest, OneProblemDialogListsTheFailedFilesAndTheRestStillRuns) {
    CSpaceRecord* pSpace = MakeSpace({"w.htm", "x.url"}, {"w.htm"}, true);
    // Puts a plain file where the target folder should be, so the folder cannot be made and each
    // copy fails.
    Write(Target(), "a file, no folder");
    ASSERT_EQ(
        Run(pSpace, {Kinds(), CDlgStep::Tick(kIdCleanupWebPages), CDlgStep::Tick(kIdCleanupCopy),
                     CDlgStep::Type(kIdCleanupTarget, Target().string()),
                     CDlgStep::Tick(kIdCleanupPaints), CDlgStep::Press(kIdOK)}),
        kDlgOK);
    ASSERT_EQ(m_problems.size(), 1u);
    // One heading from the resource pack, then one line for each file that failed; two failures
    // must not give two dialogs.
    EXPECT_EQ(m_problems[0], "These files could not be handled:\nw.htm\nx.url");
    // The paints are removed although the copying failed: a failed file does not stop the later
    // steps, nor the saving of the settings checked below.
    EXPECT_TRUE(pSpace->m_paints.empty());
    EXPECT_EQ(FilesIn(Folder()), (Names{"w.htm", "x.url"}));
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupHtm"), "1");
}

// Nothing is copied away here, so the question must come first. With the things and paints removed
// and no furniture there, the record has nothing left to hold.
TEST_F(RoomCleanupDlgTest, EverythingRemovedEmptiesTheSpaceAndDeletesItsRecordFile) {
    CSpaceRecord* pSpace = MakeSpace({"a.jpg", "b.txt"}, {"a.jpg"}, true);
    ASSERT_EQ(Run(pSpace, {CDlgStep::Tick(kIdCleanupThings), CDlgStep::Tick(kIdCleanupPaints),
                           CDlgStep::Press(kIdOK)}),
              kDlgOK);
    EXPECT_EQ(m_questions, std::vector<int32_t>{kStrCleanupQuestion});
    EXPECT_EQ(pSpace->CountThings(), 0);
    EXPECT_TRUE(pSpace->m_paints.empty());
    EXPECT_TRUE(FilesIn(Folder()).empty());
    EXPECT_FALSE(fs::exists(m_recordFile));
    // The space has no furniture: its box is neither offered nor stored.
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupFrn", "unset"), "unset");
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupPnt"), "1");
}

TEST_F(RoomCleanupDlgTest, AbsentKindsAreOffDisabledAndKeepTheirStoredChoice) {
    // The choices are stored before the dialog opens, so it has to start from them. This space has
    // a thing but no paints, which tells a stored choice that can be used from one that cannot.
    RegPutString(kCleanupSection, "RoomCleanupPnt", "1");
    RegPutString(kCleanupSection, "RoomCleanupThg", "1");
    RegPutString(kCleanupSection, "RoomCleanupCopy", "1");
    RegPutString(kCleanupSection, "RoomCleanupAll", "0");
    RegPutString(kCleanupSection, "RoomCleanupHtm", "1");
    CSpaceRecord* pSpace = MakeSpace({"w.htm"}, {"w.htm"}, false);
    ASSERT_EQ(Run(pSpace, {CDlgStep::Tick(kIdCleanupThings, false), CDlgStep::Press(kIdCleanupCopy),
                           CDlgStep::Press(kIdOK)}),
              kDlgOK);
    // The snapshot was taken right after the dialog was set up and before any step. That is why
    // the things box counts as ticked below although the script unticks it.
    const toolkittest::CDlgRun run = m_runner->LastRun();
    const auto& init = run.m_afterInit;
    EXPECT_FALSE(init.Control(kIdCleanupPaints).m_bEnabled);
    EXPECT_FALSE(init.Control(kIdCleanupPaints).m_bChecked);
    EXPECT_FALSE(init.Control(kIdCleanupFurniture).m_bEnabled);
    EXPECT_TRUE(init.Control(kIdCleanupThings).m_bEnabled);
    EXPECT_TRUE(init.Control(kIdCleanupThings).m_bChecked);
    EXPECT_TRUE(init.Control(kIdCleanupKinds).m_bChecked);
    EXPECT_TRUE(init.Control(kIdCleanupWebPages).m_bEnabled);
    EXPECT_TRUE(init.Control(kIdCleanupCopy).m_bEnabled);
    // Copy mode without a target copies nothing; nothing asked, nothing removed.
    EXPECT_TRUE(m_questions.empty());
    EXPECT_EQ(FilesIn(Folder()), Names{"w.htm"});
    // The paints box was shown unticked, yet the stored "1" stays because the space has no paints.
    // The things box was usable, so unticking it is stored as "0".
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupPnt"), "1");
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupThg"), "0");

    // The radios switch the kind boxes at once.
    ASSERT_EQ(Run(pSpace, {CDlgStep::Press(kIdCleanupAll), CDlgStep::Check([](CScriptedView& v) {
                               EXPECT_FALSE(v.Control(kIdCleanupWebPages).m_bEnabled);
                               EXPECT_TRUE(v.IsChecked(kIdCleanupAll));
                               EXPECT_FALSE(v.IsChecked(kIdCleanupKinds));
                           }),
                           CDlgStep::Press(kIdCancel)}),
              kDlgCancel);
}

TEST_F(RoomCleanupDlgTest, WebPagesCopiedLeaveTheSpaceAndBrowseFillsTheTarget) {
    CSpaceRecord* pSpace = MakeSpace({"w.htm", "x.HTML", "y.jpg"}, {"w.htm"}, false);
    const std::string strTarget = Target().string();
    CFolderRequest asked;
    // Stands in for the folder dialog: it keeps the request for the checks below and answers with
    // the target. The former chooser is returned and kept, so that it can be put back.
    FolderChooser prev = SetFolderChooser([&](const CFolderRequest& request) {
        asked = request;
        return strTarget;
    });
    // This stored path fills the target box, Browse hands it on as the start folder, and the
    // chosen folder then replaces it in the box and, after OK, in the settings.
    RegPutString(kCleanupSection, "RoomCleanupTgt", "/somewhere");
    ASSERT_EQ(
        Run(pSpace, {Kinds(), CDlgStep::Tick(kIdCleanupWebPages), CDlgStep::Tick(kIdCleanupCopy),
                     CDlgStep::Press(kIdCleanupBrowse), CDlgStep::Press(kIdOK)}),
        kDlgOK);
    // The chooser refers to local variables of this test, so it must not stay installed once they
    // are gone.
    SetFolderChooser(std::move(prev));
    EXPECT_EQ(asked.m_strStart, "/somewhere");
    EXPECT_EQ(asked.m_nFlags, kFolderBrowseFlags);
    EXPECT_FALSE(asked.m_strTitle.empty());
    EXPECT_TRUE(m_questions.empty());
    EXPECT_EQ(FilesIn(Target()), (Names{"w.htm", "x.HTML"}));
    // A plain copy leaves the originals: all three files are still in the space, and the thing for
    // "w.htm" with them.
    EXPECT_EQ(FilesIn(Folder()).size(), 3u);
    EXPECT_EQ(pSpace->CountThings(), 1);
    // The space still has a thing: its record file stays.
    EXPECT_TRUE(fs::exists(m_recordFile));
    EXPECT_EQ(RegGetString(kCleanupSection, "RoomCleanupTgt"), strTarget);
}

// ---- the thing-texts dialog ----

TEST(ThingTextDlg, OkReplacesBothTextsAndCancelNeither) {
    // There is no fixture here, so the test sets up its own scripted runner for as long as it
    // lasts.
    toolkittest::CScriptedRunnerScope runner;
    std::string strFirst = "Old title", strSecond = "http://old/";
    // The check runs before anything is typed, so it sees the texts the caller passed in.
    runner->AddScript({CDlgStep::Check([](CScriptedView& view) {
                           EXPECT_EQ(view.Text(kIdThingTextFirst), "Old title");
                           EXPECT_EQ(view.Text(kIdThingTextSecond), "http://old/");
                       }),
                       CDlgStep::Type(kIdThingTextFirst, "New title"),
                       CDlgStep::Type(kIdThingTextSecond, "http://new/"), CDlgStep::Press(kIdOK)});
    EXPECT_TRUE(RunThingTextDlg(strFirst, strSecond));
    EXPECT_EQ(strFirst, "New title");
    EXPECT_EQ(strSecond, "http://new/");

    // Text is typed before Cancel, so the test fails if the dialog writes to the caller's strings
    // before it is confirmed.
    runner->AddScript({CDlgStep::Type(kIdThingTextFirst, "Lost"), CDlgStep::Press(kIdCancel)});
    EXPECT_FALSE(RunThingTextDlg(strFirst, strSecond));
    EXPECT_EQ(strFirst, "New title");
    EXPECT_EQ(runner->LastRun().m_nTemplate, kThingTextTemplate);
}

}  // namespace
