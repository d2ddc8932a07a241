// Room backups over the real settings store, agency, spaces list, compound files and file
// compressor: what a backup holds as Python's zlib and olefile read it, restores into a changed
// folder, and the refusals that must leave the space's files, record file and flags as they were.
// The dialogs run through the scripted runner.
#include "spaces/RoomBackup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files/ZipFile.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/storage/CompoundFile.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/User.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

namespace fs = std::filesystem;
using basetest::CActorsPortFake;
using basetest::CPortFake;
using toolkittest::CDlgStep;
using toolkittest::CScriptedDialogRunner;

// The flags the space starts with. They are not zero, so a lost value, which StoredFlags reads as
// 0, does not pass for them.
constexpr uint32_t kFlags = 0x25;
// 28 bytes: two text lines of 15 and 9 with their line ends, then a NUL and "end". The "\\0" parts
// are a backslash and the digit 0. The NUL in the middle shows whether the record is carried as
// bytes or cut like a C string.
const std::string kRecord = std::string("T:a.txt\\0\\0\\0\r\nL:1\\2\\3\r\n\0end", 28);
// 7 bytes with a NUL at both ends, so contents handled as C strings would come out empty.
const std::string kBinary = std::string("\0\1\2bin\0", 7);

// A folder's files (host names) and their bytes; sub-folders as "name/".
using Snapshot = std::map<std::string, std::string>;

// Looks at one level only: a sub-folder appears as "sub/" with empty contents, and changes inside
// it go unnoticed. The slash keeps a folder distinct from a file of the same name.
Snapshot SnapshotOf(const fs::path& folder) {
    Snapshot files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string() + (entry.is_directory() ? "/" : "")] =
            entry.is_directory() ? "" : reporttest::ReadFile(entry.path());
    return files;
}

std::string Hex(const std::string& s) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The bytes must be unsigned: a negative char shifted right would index before the digit
    // table. For example 'a', 0x61, gives "61".
    for (unsigned char c : s) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// One text stream with its NUL.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

// A backup made by hand: the streams of the root, then FNames and FCont from the files (both
// left out without m_bStorages).
struct CHandBackup {
    // Name and bytes in the order of writing. Tests change entries by their index, so the order in
    // GoodHandBackup matters to them.
    std::vector<std::pair<std::string, std::string>> m_streams;
    // File name and contents; the position in this list becomes the stream name in both storages.
    std::vector<std::pair<std::string, std::string>> m_files;
    bool m_bStorages = true;
};

// Builds a complete small house for each test: a user, an open space with files and a record file,
// and the space as the current one. Tests then call the backup functions and compare the folder,
// the record file, the stored flags and the trace with the values set here.
class RoomBackupTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        // The previous runner is kept so that TearDown can put it back.
        m_pPrevRunner = SetModalRunner(m_pDialogs);
        // The user comes before the space's values, because Key() depends on which user is active.
        ActivateAs(kUserProfile);
        m_pSpace = spacestest::OpenTestSpace(m_base.Path(), m_guid, "space");
        PutSpaceValues();
        m_folder = m_base.Path() / "space";
        m_base.Write("space/a.txt", "alpha");
        m_base.Write("space/b.bin", kBinary);
        // The capital is deliberate: by bytes 'C' (0x43) sorts before 'a' (0x61), without regard
        // to case it comes last.
        m_base.Write("space/C.jpg", "picture");
        // This file and the sub-folder below are what a backup leaves out; a restore treats them
        // differently, as it removes the dot file but keeps the sub-folder.
        m_base.Write("space/.hidden", "dot");
        m_base.Write("space/sub/inner.txt", "kept");
        // The path is spelled exactly as in the PATH value, with the closing backslash, so that
        // both name the same space.
        m_strRecord = TheAgency()->GetSpaceRecordPath(m_base.Path().string() + "/space\\");
        ASSERT_FALSE(m_strRecord.empty());
        m_record = platform::HostPath(m_strRecord);
        WriteFile(m_record, kRecord);
        // A restore is refused for a space other than the current one, so the tests need this as
        // their starting point.
        SceneLocation().current = m_guid;
        // Needs the BROM value written by PutSpaceValues, since the room's name is part of the
        // folder.
        m_strRoot = BackupRoot(m_guid).value_or("");
        ASSERT_FALSE(m_strRoot.empty());
        // Comes last, so that the traces compared in the tests hold nothing from the set-up.
        CaptureTrace();
    }
    void TearDown() override {
        // The location is shared by the whole program, and tests change it; without the reset the
        // next test would start with this one's space or as a visitor.
        SceneLocation() = CSceneLocation{};
        SetModalRunner(m_pPrevRunner);
        spacestest::StopSpaces();
        SymbolsExit();
        ReportTest::TearDown();
    }

    void ActivateAs(uint32_t nFlags) {
        // A failed ASSERT ends this helper only; the calling test or SetUp goes on to its next
        // line.
        ASSERT_EQ(ActivateUser(nFlags, "Ann", "Hut", 0x0100007F, "01", 0x0100007F, nullptr), 1);
    }
    // The space's values in the active user's spaces list (the adult right's bit also picks
    // another key for the user).
    void PutSpaceValues() {
        // Written under Key(), which follows the active user. After a change of user the values
        // have to be put again, or the space has no name, room or flags there.
        RegPutStringKey(Key(), "PATH", m_base.Path().string() + "/space\\");
        RegPutStringKey(Key(), "NAME", "Hall space");
        RegPutStringKey(Key(), "BROM", "hall");
        RegPutDWordKey(Key(), "FLAGS", kFlags);
    }
    // Worked out anew at each call, because RegBasePath changes with the active user; a stored key
    // would go on pointing at the former one.
    std::string Key() const { return RegBasePath() + "\\SPID\\" + platform::GuidToText(m_guid); }
    // Reads the store rather than the open space, so it shows what a restore has really left
    // there. A missing value gives 0.
    uint32_t StoredFlags() const {
        uint32_t nFlags = 0;
        RegGetValueKey(Key(), "FLAGS", nFlags);
        return nFlags;
    }
    static void WriteFile(const fs::path& path, const std::string& strBytes) {
        // Makes the parent folders first, because opening a stream for writing does not create
        // them.
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << strBytes;
    }
    // m_strRoot ends in a backslash, so the name follows directly: "one" gives the room's folder,
    // "one" and the extension. This is the program's form of the path, while HostBackup gives the
    // one for the file system.
    std::string BackupPath(const std::string& strName) const {
        return m_strRoot + strName + kRoomBackupExt;
    }
    fs::path HostBackup(const std::string& strName) const {
        return platform::HostPath(BackupPath(strName));
    }
    // The backup's compound file as Python's zlib and olefile list it, "F path hex" and
    // "D path" sorted; nullopt without olefile.
    std::optional<std::string> PythonListing(const std::string& strName) {
        const fs::path plain = m_base.Path() / (strName + ".cfb");
        // A backup is a whole compound file in one zlib stream, so it is unpacked to a plain file
        // first. Python failing here is a test failure, whereas a missing olefile only gives
        // nullopt.
        std::optional<std::string> out = testsupport::PythonOutput(
            "import sys, zlib\n"
            "data = zlib.decompress(open(sys.argv[1], 'rb').read())\n"
            "open(sys.argv[2], 'wb').write(data)\n"
            "print('ok')\n",
            {HostBackup(strName).string(), plain.string()});
        EXPECT_EQ(out, "ok\n") << "zlib reads the backup";
        return testsupport::OlefileListing(plain.string(), testsupport::EOlefileForm::Bytes);
    }
    // Sorts the expected lines as the listing is sorted, so tests can write them in whatever order
    // reads best.
    static std::string Listing(std::vector<std::string> lines) {
        std::sort(lines.begin(), lines.end());
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    // Writes the hand-made backup and compresses it as a backup is.
    void WriteHandBackup(const std::string& strName, const CHandBackup& backup) {
        const fs::path plain = m_base.Path() / (strName + ".hand");
        {
            // The inner block closes the root storage before Compress reads the file.
            std::unique_ptr<platform::CStorage> pRoot;
            const uint32_t nMode =
                platform::STGM_CREATE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READWRITE;
            ASSERT_EQ(platform::CompoundFile::Create(plain.string(), nMode, &pRoot),
                      platform::S_OK);
            // Creates one stream and writes its bytes. An ASSERT inside ends the lambda alone, so
            // the test is marked as failed while the writing goes on.
            auto put = [nMode](platform::CStorage& storage, const std::string& strStream,
                               const std::string& strBytes) {
                std::unique_ptr<platform::CStream> pStream;
                ASSERT_EQ(storage.CreateStream(strStream, nMode, &pStream), platform::S_OK);
                ASSERT_EQ(pStream->Write(strBytes.data(), uint32_t(strBytes.size())),
                          platform::S_OK);
            };
            for (const auto& [strStream, strBytes] : backup.m_streams)
                put(*pRoot, strStream, strBytes);
            if (backup.m_bStorages) {
                std::unique_ptr<platform::CStorage> pNames, pContent;
                ASSERT_EQ(pRoot->CreateStorage(kBackupNamesStorage, nMode, &pNames),
                          platform::S_OK);
                ASSERT_EQ(pRoot->CreateStorage(kBackupContentStorage, nMode, &pContent),
                          platform::S_OK);
                // The number ties a name to its contents: file 0 has its name, with a NUL, in
                // FNames/0 and its bytes, without one, in FCont/0.
                for (size_t n = 0; n < backup.m_files.size(); ++n) {
                    put(*pNames, std::to_string(n), Z(backup.m_files[n].first));
                    put(*pContent, std::to_string(n), backup.m_files[n].second);
                }
                // Both storages are committed and closed before the root's commit, so that it
                // takes them in complete.
                pNames->Commit();
                pContent->Commit();
            }
            ASSERT_EQ(pRoot->Commit(), platform::S_OK);
        }
        CZipFile zip;
        ASSERT_EQ(zip.Compress(plain.string().c_str(), HostBackup(strName).string().c_str(), 6), 1);
    }
    // A backup that restores when strRoom is the space's room. The order is relied on: tests reach
    // ROM as stream 1 and Y as stream 2. The user "Bo" is not the active "Ann", and it restores
    // all the same. The record in SPT has no closing NUL, unlike the texts.
    CHandBackup GoodHandBackup(const std::string& strRoom) const {
        return {{{"User", Z("Bo")}, {"ROM", Z(strRoom)}, {"Y", Z("0")}, {"SPT", "T:x\r\n"}},
                {{"new.txt", "new"}},
                true};
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"roombackup"};
    CPortFake<CActorsPortFake> m_actors;
    std::shared_ptr<CScriptedDialogRunner> m_pDialogs = std::make_shared<CScriptedDialogRunner>();
    // Whatever runner was set before the test; it may be null and is handed back as it was.
    std::shared_ptr<IModalRunner> m_pPrevRunner;
    platform::GUID m_guid = spacestest::Guid(0xB4C);
    CSpaceRecord* m_pSpace = nullptr;
    fs::path m_folder;
    // The record file's path as the program writes it; m_record is the same file for the file
    // system.
    std::string m_strRecord;
    fs::path m_record;
    std::string m_strRoot;
};

// ---- the backup folder ----

TEST_F(RoomBackupTest, TheBackupFolderIsTheRoomsFolderBelowTheBaseFolder) {
    // "hall" is the BROM value, not the space's name or its folder's name.
    EXPECT_EQ(m_strRoot, m_base.Path().string() + "\\BACKUP\\hall\\");
    EXPECT_TRUE(fs::is_directory(m_base.Path() / "BACKUP" / "hall"));
    char szBuf[8];
    ASSERT_NE(GetBackupRoot(m_guid, szBuf, sizeof szBuf), nullptr);
    // Of the 8 bytes one goes to the NUL, so 7 characters of the path remain; the cut is not
    // reported as a failure.
    EXPECT_EQ(std::string(szBuf), m_strRoot.substr(0, 7)) << "cut to the buffer";
    // A room name that could name another folder makes no backup folder.
    for (const char* pszRoom : {"", "..", "a\\b", "../up", "c:x"}) {
        SCOPED_TRACE(pszRoom);
        // The value is changed between calls without a restart, so the room's name has to be read
        // from the store each time.
        RegPutStringKey(Key(), "BROM", pszRoom);
        EXPECT_EQ(BackupRoot(m_guid), std::nullopt);
        EXPECT_EQ(GetBackupRoot(m_guid, szBuf, sizeof szBuf), nullptr);
    }
    // "../up" taken from BACKUP would have made this folder, so refusing has to come before
    // creating.
    EXPECT_FALSE(fs::exists(m_base.Path() / "up"));
}

// ---- what a backup holds ----

TEST_F(RoomBackupTest, ABackupHoldsTheTextsRecordAndPlainFilesAsOthersReadThem) {
    // The user's folder holds the record file, so it follows the user.
    ActivateAs(kUserProfile | kUserRightAdult);
    // The adult right moves the user to another key, where the space has no values yet. The same
    // right is why Y is "1" in the listing below.
    PutSpaceValues();
    WriteFile(
        platform::HostPath(TheAgency()->GetSpaceRecordPath(m_base.Path().string() + "/space\\")),
        kRecord);
    // Starts the trace again, so that the empty trace at the end speaks for the backup alone.
    CaptureTrace();
    ASSERT_EQ(CreateSpaceBackup(m_guid, BackupPath("one")), 1);
    std::optional<std::string> listing = PythonListing("one");
    // Skips just the comparison of the contents; by now the backup has succeeded and zlib has
    // unpacked it.
    if (!listing) GTEST_SKIP() << "python3-olefile is not installed";
    // Plain files in name order without regard to case; no dot names, no sub-folders.
    EXPECT_EQ(*listing,
              Listing({"D FCont", "D FNames", "F User " + Hex(Z("Ann")), "F ROM " + Hex(Z("hall")),
                       "F Y " + Hex(Z("1")), "F SPT " + Hex(kRecord),
                       "F FNames/0 " + Hex(Z("a.txt")), "F FNames/1 " + Hex(Z("b.bin")),
                       "F FNames/2 " + Hex(Z("C.jpg")), "F FCont/0 " + Hex("alpha"),
                       "F FCont/1 " + Hex(kBinary), "F FCont/2 " + Hex("picture")}));
    EXPECT_EQ(Trace(), "");
}

TEST_F(RoomBackupTest, ASpaceWithoutRecordFileBacksUpItsTextsAloneAndRestoresAnEmptyFolder) {
    // a.txt and the other files stay in the folder, yet without the record file the backup holds
    // none of them.
    fs::remove(m_record);
    ASSERT_EQ(CreateSpaceBackup(m_guid, BackupPath("bare")), 1);
    if (std::optional<std::string> listing = PythonListing("bare")) {
        // Y is "0" because Ann is active without the adult right here. SPT and both storages are
        // missing altogether, not present and empty.
        EXPECT_EQ(*listing, Listing({"F User " + Hex(Z("Ann")), "F ROM " + Hex(Z("hall")),
                                     "F Y " + Hex(Z("0"))}));
    }
    EXPECT_EQ(RestoreSpaceBackup(m_guid, BackupPath("bare")), 1);
    EXPECT_EQ(SnapshotOf(m_folder), (Snapshot{{"sub/", ""}})) << "a sub-folder is not touched";
    // Checked by itself, because the snapshot shows a sub-folder's name but not what is in it.
    EXPECT_EQ(reporttest::ReadFile(m_folder / "sub" / "inner.txt"), "kept");
    // A missing record stays missing: the restore does not leave an empty record file behind.
    EXPECT_FALSE(fs::exists(m_record));
    EXPECT_EQ(StoredFlags(), kFlags);
}

// ---- restoring ----

TEST_F(RoomBackupTest, ARestoreBringsBackTheFilesAndRecordAndKeepsTheOldRecordUnsaved) {
    ASSERT_EQ(CreateSpaceBackup(m_guid, BackupPath("one")), 1);
    const Snapshot before = SnapshotOf(m_folder);
    // One file changed, one removed and one added, so the restore has to overwrite, bring back and
    // delete.
    m_base.Write("space/a.txt", "changed");
    fs::remove(m_folder / "b.bin");
    m_base.Write("space/d.new", "added");
    WriteFile(m_record, "T:other\r\n");
    // Stands for edits still in memory. If the mark outlived the restore, a later save would write
    // them over the restored record file.
    m_pSpace->m_bChanged = true;
    EXPECT_EQ(RestoreSpaceBackup(m_guid, BackupPath("one")), 1);
    Snapshot expected = before;
    // The dot file was not in the backup, and the restore replaces the folder's files as a whole,
    // so it is gone afterwards.
    expected.erase(".hidden");
    EXPECT_EQ(SnapshotOf(m_folder), expected) << "every file of the folder was replaced";
    EXPECT_EQ(reporttest::ReadFile(m_record), kRecord);
    EXPECT_FALSE(m_pSpace->m_bChanged) << "the old contents are not saved over the new";
    EXPECT_EQ(StoredFlags(), kFlags);
    EXPECT_EQ(Trace(), "");
    // Nothing of the staging is left beside the space.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_base.Path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".restore-", 0), std::string::npos);
}

TEST_F(RoomBackupTest, OnlyTheCurrentSpaceOfTheOwnHouseIsRestored) {
    ASSERT_EQ(CreateSpaceBackup(m_guid, BackupPath("one")), 1);
    m_base.Write("space/a.txt", "changed");
    // Another space's GUID, so the space to be restored is no longer the current one.
    SceneLocation().current = spacestest::Guid(0xB4D);
    EXPECT_EQ(RestoreSpaceBackup(m_guid, BackupPath("one")), 0);
    // Put back first, so that visiting is the one thing wrong in the second try.
    SceneLocation().current = m_guid;
    SceneLocation().bVisiting = true;
    EXPECT_EQ(RestoreSpaceBackup(m_guid, BackupPath("one")), 0);
    EXPECT_EQ(reporttest::ReadFile(m_folder / "a.txt"), "changed");
    // The refusal is silent: neither a trace line nor a message dialog.
    EXPECT_EQ(Trace(), "") << "nothing was tried";
}

// Refused backups: the space's files, record file and flags stay as they were, and the
// staging is gone again.
TEST_F(RoomBackupTest, RefusedBackupsLeaveTheSpaceAsItWas) {
    // The space is closed to visitors while the refusals are shown.
    std::vector<uint32_t> flagsShown;
    // Notes the flags at the moment the message is up. By the time RestoreSpaceBackup returns they
    // are back at kFlags, so a check after the call could not see the closing.
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnProblemDlg,
                  [&](int32_t, const char*, const char*, const char*, const char*) {
                      flagsShown.push_back(StoredFlags());
                  });
    // Uses "HALL" for the room "hall": the room's name is compared without regard to case, so
    // these cases get past that check and fail on their file names.
    auto named = [this](std::vector<std::pair<std::string, std::string>> files) {
        CHandBackup backup = GoodHandBackup("HALL");
        backup.m_files = std::move(files);
        return backup;
    };
    CHandBackup adult = GoodHandBackup("hall");
    // Stream 2 is Y; "1" asks for the adult right, which Ann lacks.
    adult.m_streams[2].second = Z("1");
    CHandBackup noNames = GoodHandBackup("hall");
    // The record is there but neither storage is, so its files could not be restored with it.
    noNames.m_bStorages = false;
    CHandBackup noRoom = GoodHandBackup("hall");
    // Entry 1 is ROM, so the backup no longer tells which room it belongs to.
    noRoom.m_streams.erase(noRoom.m_streams.begin() + 1);
    struct Case {
        const char* pszWhat;
        CHandBackup backup;
        const char* pszTrace;  // the line that must be in the trace
    };
    // An empty trace text is found in every trace, so those cases rest on the result 0 and the
    // unchanged space alone. "x.txt" and "X.TXT" count as the same name, since names are compared
    // without regard to case.
    const std::vector<Case> cases = {
        {"another room", GoodHandBackup("ATTIC"), "ProblemDlg 1183 'ATTIC' 'hall'"},
        {"adult without the right", adult, "ProblemDlg 1184 "},
        {"parent folder", named({{"..\\x", "1"}}), "F Rst Index"},
        {"root path", named({{"/etc/x", "1"}}), "F Rst Index"},
        {"folder inside", named({{"a\\b", "1"}}), "F Rst Index"},
        {"empty name", named({{"", "1"}}), "F Rst Index"},
        {"drive", named({{"c:x", "1"}}), "F Rst Index"},
        {"control character", named({{"a\tb", "1"}}), "F Rst Index"},
        {"too long", named({{std::string(256, 'n'), "1"}}), "F Rst Index"},
        {"twice", named({{"x.txt", "1"}, {"X.TXT", "2"}}), "F Rst Index"},
        {"names without storages", noNames, "F Rst Index"},
        {"no room", noRoom, ""},
        // Staged in full, it fails while moving in: the old files go back.
        {"a sub-folder's name", named({{"a.new", "1"}, {"sub", "2"}}), ""},
    };
    // Taken once for all cases: damage left by one of them also shows up in those after it.
    const Snapshot before = SnapshotOf(m_folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        WriteHandBackup("hand", c.backup);
        // A new trace for each case, so that a line from an earlier refusal cannot satisfy this
        // one.
        CaptureTrace();
        EXPECT_EQ(RestoreSpaceBackup(m_guid, BackupPath("hand")), 0);
        EXPECT_NE(Trace().find(c.pszTrace), std::string::npos) << Trace();
        EXPECT_EQ(SnapshotOf(m_folder), before);
        EXPECT_EQ(reporttest::ReadFile(m_record), kRecord);
        EXPECT_EQ(StoredFlags(), kFlags) << "open to visitors again";
        // Where "/etc/x" would land if it were simply appended to the base folder.
        EXPECT_FALSE(fs::exists(m_base.Path() / "etc"));
        // Where "..\x" would land, one level above the space's folder.
        EXPECT_EQ(SnapshotOf(m_base.Path()).count("x"), 0u);
    }
    // Two entries for the two cases that show a message, the other room and the adult backup; the
    // rest are refused without a dialog.
    EXPECT_EQ(flagsShown, (std::vector<uint32_t>{kSpaceClosedFlags, kSpaceClosedFlags}));
    // A backup of the same room in other letters restores; "0" restores for everyone.
    WriteHandBackup("hand", GoodHandBackup("HALL"));
    EXPECT_EQ(RestoreSpaceBackup(m_guid, BackupPath("hand")), 1);
    // The former files, .hidden among them, have given way to the backup's single file; only the
    // sub-folder stays.
    EXPECT_EQ(SnapshotOf(m_folder), (Snapshot{{"new.txt", "new"}, {"sub/", ""}}));
    EXPECT_EQ(reporttest::ReadFile(m_record), "T:x\r\n");
}

TEST_F(RoomBackupTest, ABrokenBackupFileIsRefusedWithTheSpaceAsItWas) {
    ASSERT_EQ(CreateSpaceBackup(m_guid, BackupPath("one")), 1);
    // The bytes of a good backup, so that the truncated case starts as a real one and breaks off
    // halfway.
    const std::string strWhole = reporttest::ReadFile(HostBackup("one"));
    const Snapshot before = SnapshotOf(m_folder);
    struct Case {
        const char* pszWhat;
        std::string strBytes;
        const char* pszTrace;
    };
    // The first two fail while unpacking, hence "F DeCmpr". The third unpacks well and fails when
    // its contents are opened as a compound file, hence "F Rst OpDoc".
    for (const Case& c : std::vector<Case>{
             {"truncated", strWhole.substr(0, strWhole.size() / 2), "F DeCmpr "},
             {"no zlib stream", "not compressed at all", "F DeCmpr "},
             {"no compound file", "", "F Rst OpDoc "},
         }) {
        SCOPED_TRACE(c.pszWhat);
        std::string strBytes = c.strBytes;
        // Empty bytes mark the case that has to be built: plain text compressed properly, so that
        // unpacking succeeds and the next step is the one to fail.
        if (strBytes.empty()) {
            WriteFile(m_base.Path() / "plain.txt", "plain text, no compound file");
            CZipFile zip;
            ASSERT_EQ(zip.Compress((m_base.Path() / "plain.txt").string().c_str(),
                                   HostBackup("bad").string().c_str(), 6),
                      1);
        } else {
            WriteFile(HostBackup("bad"), strBytes);
        }
        // Starts after the broken file is written, so the trace holds only what the restore
        // reports.
        CaptureTrace();
        EXPECT_EQ(RestoreSpaceBackup(m_guid, BackupPath("bad")), 0);
        EXPECT_NE(Trace().find(c.pszTrace), std::string::npos) << Trace();
        EXPECT_EQ(SnapshotOf(m_folder), before);
        EXPECT_EQ(reporttest::ReadFile(m_record), kRecord);
        EXPECT_EQ(StoredFlags(), kFlags);
    }
}

// ---- the commands ----

TEST_F(RoomBackupTest, TheBackupCommandProposesTheNameAndAsksBeforeReplacing) {
    // Presses OK without typing, so the backup gets the proposed name, which is the space's NAME
    // value.
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(BackupSpaceCommand(m_guid), 1);
    ASSERT_EQ(m_pDialogs->RunCount(), 1u);
    EXPECT_EQ(m_pDialogs->Runs()[0].m_afterInit.Control(kIdEntryEdit).m_strText, "Hall space");
    EXPECT_TRUE(fs::exists(HostBackup("Hall space")));

    // An existing name: declining the question shows the prompt again with the name typed.
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    // The order of dialogs is prompt, question, prompt: "Hall space" is accepted, its replacement
    // declined, then "two" typed.
    m_pDialogs->AddScript({CDlgStep::Type(kIdEntryEdit, "two"), CDlgStep::Press(kIdOK)});
    EXPECT_EQ(BackupSpaceCommand(m_guid), 1);
    const std::vector<toolkittest::CDlgRun> runs = m_pDialogs->Runs();
    // One run from the first command and three from the second, so runs[2] is the question and
    // runs[3] the second prompt.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[2].m_nTemplate, kInfoDlgTemplate);
    // The view is the one after the dialog's set-up, before the script types "two", so it shows
    // the text the prompt opened with.
    EXPECT_EQ(runs[3].m_afterInit.Control(kIdEntryEdit).m_strText, "Hall space");
    EXPECT_TRUE(fs::exists(HostBackup("two")));

    // Cancel writes nothing; a name that would leave the folder is the failure message.
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    // Cancel gives 0, the same as a failure; the message dialog is what sets the two apart.
    EXPECT_EQ(BackupSpaceCommand(m_guid), 0);
    for (const char* pszName : {"", "../up", "a\\b"}) {
        SCOPED_TRACE(pszName);
        CaptureTrace();
        // The dialog keeps OK off for such names; the command checks them all the same.
        m_pDialogs->AddScript(
            {CDlgStep::Type(kIdEntryEdit, pszName),
             CDlgStep::Check([](toolkittest::CScriptedView& view) { view.End(kDlgOK); })});
        EXPECT_EQ(BackupSpaceCommand(m_guid), 0);
        EXPECT_NE(Trace().find("ProblemDlg 1043 "), std::string::npos);
    }
    // From the room's folder BACKUP/hall, the name "../up" would have led here.
    EXPECT_FALSE(fs::exists(m_base.Path() / "BACKUP" / "up.RoomBackup"));

    // Without a room there is no backup folder.
    RegPutStringKey(Key(), "BROM", "");
    CaptureTrace();
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(BackupSpaceCommand(m_guid), 0);
    // The whole trace is compared: first the missing backup folder with the space's GUID, then a
    // single message with no texts in it.
    EXPECT_EQ(Trace(), "F GetBD " + platform::GuidToText(m_guid) +
                           "\nProblemDlg 1043 'null' 'null' 'null' 'null'\n");
}

TEST_F(RoomBackupTest, TheRestoreCommandListsTheBackupsAndAsksFirst) {
    // The room's folder exists since SetUp, so an empty folder is not enough to offer a restore.
    EXPECT_FALSE(CanRestoreSpace(&m_guid)) << "no backup yet";
    EXPECT_TRUE(CanBackupSpace());
    // Made before "alpha" and with a capital, so neither the order of creation nor that of bytes
    // would give the list expected below.
    ASSERT_EQ(CreateSpaceBackup(m_guid, BackupPath("Zeta")), 1);
    ASSERT_EQ(CreateSpaceBackup(m_guid, BackupPath("alpha")), 1);
    EXPECT_TRUE(CanRestoreSpace(&m_guid));
    EXPECT_FALSE(CanRestoreSpace(nullptr));
    // Marks the space, so that each later check can tell whether a restore took place.
    m_base.Write("space/a.txt", "changed");

    // Cancel, and OK without a selection, end without a restore (1).
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_EQ(RestoreSpaceCommand(m_guid), 1);
    // The list shows bare names without folder or extension, sorted without regard to case.
    EXPECT_EQ(m_pDialogs->LastRun().m_afterInit.Entries(kIdBackupList),
              (std::vector<std::string>{"alpha", "Zeta"}));
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RestoreSpaceCommand(m_guid), 1);
    // The question declined: 0, nothing restored.
    m_pDialogs->AddScript({CDlgStep::Select(kIdBackupList, "Zeta"), CDlgStep::Press(kIdOK)});
    // The second script answers the question that follows the choice; without a selection, as
    // above, it is not reached.
    m_pDialogs->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_EQ(RestoreSpaceCommand(m_guid), 0);
    EXPECT_EQ(reporttest::ReadFile(m_folder / "a.txt"), "changed");
    // A double click takes the selection as OK does.
    CRestoreBackupDlg dlg;
    // The dialog is run directly here, so the test supplies the folder to list.
    dlg.m_strFolder = m_strRoot;
    // The second step calls the handler itself. The cast holds because the runner hands the script
    // the dialog being run, which is dlg. No OK is pressed, so the kDlgOK below comes from the
    // double click.
    m_pDialogs->AddScript({CDlgStep::Select(kIdBackupList, "alpha"),
                           {[](CModalDlg& d, toolkittest::CScriptedView& view) {
                               static_cast<CRestoreBackupDlg&>(d).OnListDoubleClick(view);
                           }}});
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    // The list entry "alpha" has been turned back into the full path with the extension, ready for
    // RestoreSpaceBackup.
    EXPECT_EQ(dlg.m_strPath, BackupPath("alpha"));
    // OK to both: restored.
    m_pDialogs->AddScript({CDlgStep::Select(kIdBackupList, "alpha"), CDlgStep::Press(kIdOK)});
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RestoreSpaceCommand(m_guid), 1);
    EXPECT_EQ(reporttest::ReadFile(m_folder / "a.txt"), "alpha");

    // A failed restore ends with the failure message.
    WriteFile(HostBackup("alpha"), "broken");
    // Begins after the backup was overwritten, so the message found below belongs to this restore.
    CaptureTrace();
    m_pDialogs->AddScript({CDlgStep::Select(kIdBackupList, "alpha"), CDlgStep::Press(kIdOK)});
    m_pDialogs->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RestoreSpaceCommand(m_guid), 0);
    EXPECT_NE(Trace().find("ProblemDlg 1045 "), std::string::npos);

    // Without a room there is nothing to choose from.
    RegPutStringKey(Key(), "BROM", "");
    // No script is added, as no dialog should come up: the result is 0 here, not the 1 of a
    // cancelled choice.
    EXPECT_EQ(RestoreSpaceCommand(m_guid), 0);
    EXPECT_FALSE(CanRestoreSpace(&m_guid));
}

}  // namespace
