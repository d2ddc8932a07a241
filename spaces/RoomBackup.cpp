/*
 * Packs a space's record file and folder files into one compressed compound file, and swaps such a
 * backup back in. For a backup the name is asked for, the compound file is built and committed as
 * a temporary file, and that file is then compressed to its target. For a restore the space is
 * closed, the backup inflated, its room, adult mark and index checked, the files staged and
 * swapped, and the space entered again. Names and contents are tied by number: stream n of one
 * storage belongs to stream n of the other. Scope objects undo temporary state, so their
 * declaration order matters.
 */
#include "spaces/RoomBackup.h"

#include <algorithm>
#include <cfloat>
#include <mutex>
#include <set>
#include <system_error>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/files/StreamCopy.h"
#include "base/files/ZipFile.h"
#include "base/ports/BusyScope.h"
#include "base/ports/ShellPort.h"
#include "base/text/TextTools.h"
#include "platform/files/File.h"
#include "platform/files/FolderSearch.h"
#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/storage/CompoundFile.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "spaces/Agency.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/User.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/MessageText.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

namespace fs = std::filesystem;
using platform::CStatStg;
using platform::CStorage;
using platform::CStream;
using platform::StgResult;

// One mode for the compound file, its storages and its streams: each is made new and held
// exclusively while it is written.
constexpr uint32_t kCreateMode =
    platform::STGM_CREATE | platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READWRITE;
constexpr uint32_t kReadMode = platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READ;
// 65536 bytes, so a block's length fits the uint32_t counts that CStream reads and writes with.
constexpr size_t kCopyBlock = size_t(1) << 16;
// Backups that inflate to at most this are restored from memory.
constexpr uint64_t kRestoreInMemory = uint64_t(256) << 20;

std::mutex g_runnerMutex;
std::shared_ptr<IModalRunner> g_pWndRunner;  // guarded by g_runnerMutex

// A "Q7" file of the temporary folder, deleted at the end of the scope.
class CTempFile {
public:
    // When no name can be made the path stays empty, and the object still counts as constructed.
    // Users have to test Path().empty() before they open anything.
    CTempFile() {
        char szPath[kMaxPath];
        if (MakeTempFileName(szPath)) m_strPath = szPath;
    }
    ~CTempFile() {
        // The error code overload keeps remove from throwing out of the destructor, and a file
        // that is already gone does no harm.
        std::error_code ec;
        if (!m_strPath.empty()) fs::remove(HostPathOf(m_strPath.c_str()), ec);
    }
    // Not copyable, since two objects with one path would both delete the file, the first of them
    // while the other is still in use.
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    const std::string& Path() const { return m_strPath; }
    std::string HostPath() const { return HostPathOf(m_strPath.c_str()).string(); }

private:
    std::string m_strPath;
};

// The access flags read before a restore closed the space, written back however it ends, so
// that a failed restore never leaves the space closed to visitors.
class CFlagsBack {
public:
    CFlagsBack(const platform::GUID& guid, uint32_t nFlags) : m_guid(guid), m_nFlags(nFlags) {}
    // Runs on each way out of RestoreSpaceBackup after the object is made, also during the
    // unwinding of an exception. Nothing may escape here, because an exception leaving a
    // destructor ends the program; a failure is therefore just logged.
    ~CFlagsBack() {
        try {
            CSpaceKeyValues values;
            values.m_nFlags = m_nFlags;
            UpdateSpaceKey(m_guid, values);
        } catch (...) {
            DebugLogText("C RestSP flags\n");
        }
    }
    CFlagsBack(const CFlagsBack&) = delete;
    CFlagsBack& operator=(const CFlagsBack&) = delete;

private:
    platform::GUID m_guid;
    uint32_t m_nFlags;
};

bool SameNoCase(std::string_view a, std::string_view b) {
    return platform::AnsiCompareNoCase(a, b) == 0;
}

std::string LowerAnsi(std::string_view s) {
    std::string out(s);
    // The cast to uint8_t matters for characters above 127: where char is signed, the byte 0xC4 is
    // -60 and would reach AnsiLower as a wrong value instead of 196.
    for (char& c : out) c = char(platform::AnsiLower(uint8_t(c)));
    return out;
}

bool AskQuestion(const std::string& strText) {
    CInfoDlg dlg;
    dlg.m_bQuestion = 1;
    dlg.m_strText = strText;
    // Whatever result is not kDlgOK counts as a no, so closing the box changes nothing.
    return dlg.DoModal() == kDlgOK;
}

// The plain files of a folder in name order (case ignored): no sub-folders, no names that begin
// with ".", none that have no 1252 name.
std::vector<std::string> PlainFilesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const platform::CFindData& find : platform::SearchFolder(folder, "*")) {
        // The test for an empty name has to come before the look at its first character. Skipped
        // entries get no number in the backup, so the numbers stay without gaps.
        if ((find.m_nAttributes & platform::kFileAttrDirectory) || find.m_strName.empty() ||
            find.m_strName[0] == '.')
            continue;
        names.push_back(find.m_strName);
    }
    // The order fixes the numbers the files get in the backup: the first name becomes stream "0",
    // the second "1", and so on.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::AnsiCompareNoCase(a, b) < 0;
    });
    return names;
}

// ---- streams ----

StgResult CopyFileIntoStream(const fs::path& file, CStorage& storage, const std::string& strName) {
    // The source is opened before the stream is created, so a file that cannot be opened leaves no
    // empty stream behind. WriteSpaceFiles relies on this: without the record stream, the index
    // reader takes the backup for one of texts alone.
    platform::File source;
    if (!source.Open(file.string(), platform::File::modeRead | platform::File::shareDenyWrite))
        return platform::STG_E_FILENOTFOUND;
    std::unique_ptr<CStream> pStream;
    StgResult hr = storage.CreateStream(strName, kCreateMode, &pStream);
    if (platform::StgFailed(hr)) return hr;
    std::vector<uint8_t> block(kCopyBlock);
    for (;;) {
        const size_t nRead = source.Read(block.data(), block.size());
        if (nRead == 0) break;
        hr = pStream->Write(block.data(), uint32_t(nRead));
        if (platform::StgFailed(hr)) return hr;
    }
    return pStream->Commit();
}

// The size of the stream, nothing when it cannot be opened or is over the limit.
std::optional<uint64_t> StreamSize(CStorage& storage, const std::string& strName) {
    // Callers use the result as a yes or no. A stream of size 0 still gives a value, so empty
    // files pass, and a size of exactly kRoomBackupLimit passes too.
    std::unique_ptr<CStream> pStream;
    if (platform::StgFailed(storage.OpenStream(strName, kReadMode, &pStream))) return std::nullopt;
    CStatStg stat;
    if (platform::StgFailed(pStream->Stat(&stat)) || stat.nSize > kRoomBackupLimit)
        return std::nullopt;
    return stat.nSize;
}

// The stream's bytes into a new file; the file is there only when all of them were written.
bool CopyStreamIntoFile(CStorage& storage, const std::string& strName, const fs::path& file) {
    std::unique_ptr<CStream> pStream;
    if (platform::StgFailed(storage.OpenStream(strName, kReadMode, &pStream))) return false;
    // Becomes true only at a read that succeeds with 0 bytes, the end of the stream. Leaving the
    // loop on a read error or over the limit keeps it false, and the partial file is removed
    // below.
    bool bDone = false;
    try {
        // The file object lives inside the try block, so it is closed before the removal below
        // runs.
        platform::File target(file.string(), platform::File::modeCreate |
                                                 platform::File::modeWrite |
                                                 platform::File::shareExclusive);
        std::vector<uint8_t> block(kCopyBlock);
        uint64_t nTotal = 0;
        for (;;) {
            uint32_t nRead = 0;
            if (platform::StgFailed(pStream->Read(block.data(), uint32_t(block.size()), &nRead)))
                break;
            if (nRead == 0) {
                bDone = true;
                break;
            }
            // The bytes are counted as they are read, so the limit holds here without relying on
            // the size StreamSize was told. The check comes before the write, so the block that
            // crosses the limit does not reach the disk.
            nTotal += nRead;
            if (nTotal > kRoomBackupLimit) break;
            target.Write(block.data(), nRead);
        }
    } catch (const platform::FileException& e) {
        DebugLogF("F RstCp %s %s\n", strName.c_str(), e.what());
        bDone = false;
    }
    if (!bDone) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return bDone;
}

// A text stream read into a buffer of kBackupNameBuffer, up to its first NUL.
bool ReadNameStream(CStorage& storage, const std::string& strName, std::string& strText) {
    std::unique_ptr<CStream> pStream;
    if (platform::StgFailed(storage.OpenStream(strName, kReadMode, &pStream))) return false;
    // At most 259 bytes are read into the 260. A stored name of 300 characters therefore arrives
    // with 259, still over kBackupFileNameMax, so the index check refuses it instead of accepting
    // a shortened name.
    char buf[kBackupNameBuffer] = {};
    uint32_t nRead = 0;
    if (platform::StgFailed(pStream->Read(buf, uint32_t(sizeof buf - 1), &nRead))) return false;
    strText.assign(buf, nRead);
    // Without a NUL, find gives npos, the largest value, and min keeps the length read. With
    // "Hall" and its NUL, 5 bytes are read, find gives 4 and the text becomes "Hall".
    strText.resize(std::min(strText.size(), strText.find('\0')));
    return true;
}

// ---- writing a backup ----

// The record file, then the names and bytes of the folder's files. False fails the
// backup; a missing record file is no failure, the backup just holds the texts alone.
bool WriteSpaceFiles(const std::string& strPath, CStorage& root) {
    CAgency* pAgency = TheAgency();
    const std::string strRecord = pAgency ? pAgency->GetSpaceRecordPath(strPath) : std::string();
    if (strRecord.empty()) return true;
    const fs::path record = platform::HostPath(strRecord);
    if (!platform::FindDataOf(record)) return true;
    StgResult hr = CopyFileIntoStream(record, root, kBackupRecordStream);
    // Only a record file that could not be opened, perhaps gone since the look above, still makes
    // a backup of the texts alone. Other errors mean the stream may be incomplete and fail the
    // backup.
    if (platform::StgFailed(hr)) return hr == platform::STG_E_FILENOTFOUND;
    std::optional<fs::path> folder = GuardSpacePath(strPath);
    if (!folder) return false;
    // Listed once and used for both loops below. Listing again for the contents could shift the
    // numbers when a file appears in between, and bytes would go under another file's name.
    const std::vector<std::string> files = PlainFilesOf(*folder);

    std::unique_ptr<CStorage> pNames;
    hr = root.CreateStorage(kBackupNamesStorage, kCreateMode, &pNames);
    if (platform::StgFailed(hr)) {
        DebugLogF("F Bp CrDoc STO_FILENAMES x%x\n", unsigned(hr));
        return false;
    }
    for (size_t n = 0; n < files.size(); ++n)
        if (!WriteStreamString(pNames.get(), std::to_string(n).c_str(), files[n].c_str()))
            return false;
    // The storage is committed and released before the next one is created, and the root is
    // committed last, by CreateSpaceBackup.
    if (platform::StgFailed(pNames->Commit())) return false;
    pNames.reset();

    std::unique_ptr<CStorage> pContent;
    hr = root.CreateStorage(kBackupContentStorage, kCreateMode, &pContent);
    if (platform::StgFailed(hr)) {
        DebugLogF("F Bp CrDoc STO_FILECONT x%x\n", unsigned(hr));
        return false;
    }
    for (size_t n = 0; n < files.size(); ++n) {
        // The names are kept in 1252 form in the backup but the host path needs UTF-8. A file that
        // cannot be opened by now fails the whole backup, unlike the record file, because its name
        // is already stored under n.
        const fs::path file = *folder / platform::AnsiToUtf8(files[n]);
        if (platform::StgFailed(CopyFileIntoStream(file, *pContent, std::to_string(n))))
            return false;
    }
    return platform::StgSucceeded(pContent->Commit());
}

// ---- restoring ----

// The space's plain files (any name, dot names too) moved between two folders; what was moved,
// so that it can be moved back.
bool MoveFiles(const fs::path& from, const fs::path& to, std::vector<std::string>& moved) {
    std::error_code ec;
    // All paths are collected before the first rename, so that the folder does not change under
    // its own iterator. Sub-folders are left where they are.
    std::vector<fs::path> files;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec)) files.push_back(it->path());
    if (ec) return false;
    // Reserved, so that a file once moved is always on the list to move back.
    moved.reserve(moved.size() + files.size());
    for (const fs::path& file : files) {
        // A result other than 0 stops the move at once. The files moved so far stay on the list,
        // and it is the caller who takes them back.
        if (platform::RenameFile(file.string(), (to / file.filename()).string(), false) != 0)
            return false;
        moved.push_back(file.filename().string());
    }
    return true;
}

// Goes on past a rename that fails, to bring back as many files as possible. The caller finds out
// what was left by looking into the source folder.
void MoveBack(const fs::path& from, const fs::path& to, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        platform::RenameFile((from / name).string(), (to / name).string(), true);
}

// The restored files are first complete in a staging folder beside the space's folder and the
// record file beside its own; only then are the old files moved aside and the new ones moved in,
// on one file system, so that a failure on the way can put everything back as it was.
bool RestoreFromIndex(CStorage& root, const CRoomBackupIndex& index, const fs::path& folder,
                      const std::string& strPath) {
    fs::path space = folder;
    // A path with a trailing separator has no file name: for "a/room/" the parent is "a/room"
    // itself, and staging would land inside the space. This step makes it "a/room", whose parent
    // is "a".
    if (!space.has_filename()) space = space.parent_path();
    uint32_t nError = 0;
    const fs::path staging =
        platform::CreatePrivateFolder(space.parent_path(), ".restore-", &nError);
    if (staging.empty()) {
        DebugLogF("F Rst Stage %s %u\n", strPath.c_str(), nError);
        return false;
    }
    // Removes its path at the end of the scope; an empty path removes nothing. Clearing m_path is
    // thus how the code below keeps something, and recordGone starts out empty until there is a
    // temporary record file.
    struct CRemove {
        fs::path m_path;
        ~CRemove() {
            std::error_code ec;
            if (!m_path.empty()) fs::remove_all(m_path, ec);
        }
    } stagingGone{staging}, recordGone;
    std::error_code ec;
    const fs::path newFiles = staging / "new";
    const fs::path oldFiles = staging / "old";
    fs::create_directory(newFiles, ec);
    fs::create_directory(oldFiles, ec);
    if (ec) return false;

    fs::path record;
    if (index.m_bRecord) {
        CAgency* pAgency = TheAgency();
        const std::string strRecord = pAgency ? pAgency->GetSpaceRecordPath(strPath) : "";
        if (strRecord.empty()) return false;
        record = platform::HostPath(strRecord);
        fs::create_directories(record.parent_path(), ec);
        recordGone.m_path = platform::CreateWriterFile(record.parent_path(), "Q7", ".SPT");
        if (recordGone.m_path.empty()) return false;
    }
    // The last step that may fail without anything to undo, as the space has not been touched yet.
    // Without a record in the backup recordGone.m_path is empty, but then the call returns before
    // it uses the path.
    if (!ExtractRoomBackup(root, index, newFiles, recordGone.m_path)) return false;

    std::vector<std::string> oldMoved, newMoved;
    bool bIn = false;
    try {
        // The conditions run left to right and stop at the first failure: old files out, new files
        // in, record file last. As nothing can fail after the record is replaced, the undoing
        // below has to deal with the folder's files alone.
        bIn = MoveFiles(space, oldFiles, oldMoved) && MoveFiles(newFiles, space, newMoved) &&
              (!index.m_bRecord ||
               platform::RenameFile(recordGone.m_path.string(), record.string(), true) == 0);
    } catch (...) {
        // The old files lie in the staging folder, which goes at the end of the scope.
        DebugLogText("C RestSP swap\n");
    }
    if (!bIn) {
        // The new files leave first, to free names that both sets share. If old and new both have
        // "a.bmp", the old one can only return to its name after the new one has gone.
        MoveBack(space, newFiles, newMoved);
        MoveBack(oldFiles, space, oldMoved);
        // Old files that could not go back are the only copy left: kept where they are.
        if (!fs::is_empty(oldFiles, ec) || ec) {
            DebugLogF("F Rst Kept %s\n", staging.string().c_str());
            // Disarms the removal of the staging folder. An error while looking into the folder
            // counts as files left, since deleting on a wrong guess would lose them.
            stagingGone.m_path.clear();
        }
        return false;
    }
    // After the swap the temporary record file bears its final name, so there is nothing of its
    // own left to remove. The staging folder is still armed and takes the old files with it on
    // return.
    recordGone.m_path.clear();
    return true;
}

}  // namespace

// ---- the backup folder ----

std::optional<std::string> BackupRoot(const platform::GUID& guid) {
    std::string strRoom;
    // The room name is checked before it becomes part of a path, so that it cannot lead out of the
    // backup folder.
    if (!GetSpaceFromRoom(guid, strRoom, false) || !IsPlainFileName(strRoom, kBackupRoomMax))
        return std::nullopt;
    std::string strFolder = platform::BaseFolder().string();
    AppendBackslash(strFolder);
    strFolder += kRoomBackupFolder + strRoom + "\\";
    // Success is judged by whether the folder is there afterwards, which also covers a folder that
    // existed before.
    CreatePathFolders(strFolder.c_str());
    if (!IsDirectory(strFolder.c_str())) return std::nullopt;
    return strFolder;
}

char* GetBackupRoot(const platform::GUID& guid, char* pszBuf, size_t nSize) {
    std::optional<std::string> folder = BackupRoot(guid);
    if (!folder || !pszBuf || nSize == 0) return nullptr;
    // One byte is kept for the terminator: with nSize 10, at most 9 characters are copied. A cut
    // path is returned like a whole one, so the caller has to bring a buffer that is large enough.
    const size_t n = std::min(folder->size(), nSize - 1);
    folder->copy(pszBuf, n);
    pszBuf[n] = '\0';
    return pszBuf;
}

// ---- backing up ----

int BackupSpaceCommand(const platform::GUID& guid) {
    std::string strName = GetSpaceNameByGuid(guid);
    std::string strPath;
    // Goes round again only when overwriting is declined; strName then holds the name just typed,
    // which is proposed anew. Cancelling the entry leaves with 0 and without a problem message.
    for (;;) {
        CTextEntryDlg dlg;
        dlg.m_strPrompt = LoadResourceString(uint32_t(kStrBackupName)).value_or("");
        dlg.m_strText = strName;
        dlg.m_bFileName = 1;
        if (dlg.DoModal() != kDlgOK) return 0;
        strName = dlg.m_strText;
        // The name becomes a file of the backup folder: nothing that could name another place.
        if (strName.empty() || !IsPlainFileName(strName, kBackupFileNameMax)) {
            ProblemDlg(kStrBackupFailed);
            return 0;
        }
        std::optional<std::string> folder = BackupRoot(guid);
        if (!folder) {
            DebugLogF("F GetBD %s\n", platform::GuidToText(guid).c_str());
            ProblemDlg(kStrBackupFailed);
            return 0;
        }
        strPath = *folder + strName + kRoomBackupExt;
        platform::File existing;
        if (!existing.Open(HostPathOf(strPath.c_str()).string(), platform::File::modeRead)) break;
        // Closed before the question, so that the old backup is not held open while the user
        // decides and the new one is written.
        existing.Close();
        if (AskQuestion(ComposeMessageText(kStrBackupOverwrite, strName.c_str(), nullptr))) break;
    }
    if (!CreateSpaceBackup(guid, strPath)) {
        ProblemDlg(kStrBackupFailed);
        return 0;
    }
    return 1;
}

int CreateSpaceBackup(const platform::GUID& guid, const std::string& strPath) {
    try {
        CBusyScope busy{uint32_t(kStrBackupBusy)};
        // The backup copies files from disk, so changes of the record still in memory are saved
        // first.
        if (CSpaceMan* pMan = TheSpaceMan())
            if (CSpaceRecord* pSpace = pMan->FindSpaceRec(guid)) pSpace->SaveIfChanged();
        // Declared before pRoot and therefore destroyed after it: on an early return the compound
        // file is released before its file is deleted.
        CTempFile temp;
        std::unique_ptr<CStorage> pRoot;
        StgResult hr = temp.Path().empty()
                           ? platform::STG_E_PATHNOTFOUND
                           : platform::CompoundFile::Create(temp.HostPath(), kCreateMode, &pRoot);
        if (platform::StgFailed(hr)) {
            DebugLogF("F Bp CrDoc %s x%x\n", temp.Path().c_str(), unsigned(hr));
            return 0;
        }
        std::string strRoom;
        if (!GetSpaceFromRoom(guid, strRoom, false)) return 0;
        // Records the right of the user who makes the backup, not a property of the room. Flags of
        // 0x41 masked with 0x40 give 0x40 and so "1"; the restore refuses such a backup to a user
        // without that right.
        const char* pszAdult = (ActiveUser().m_nFlags & kUserRightAdult) ? "1" : "0";
        if (!WriteStreamString(pRoot.get(), kBackupUserStream, ActiveUser().m_strName.c_str()) ||
            !WriteStreamString(pRoot.get(), kBackupRoomStream, strRoom.c_str()) ||
            !WriteStreamString(pRoot.get(), kBackupAdultStream, pszAdult))
            return 0;
        std::string strFolder;
        if (!GetSpacePathByGuid(guid, strFolder)) return 0;
        if (!WriteSpaceFiles(strFolder, *pRoot)) return 0;
        if (platform::StgFailed(pRoot->Commit())) return 0;
        // Releases the compound file before its size is taken and its bytes are read for
        // compression.
        pRoot.reset();
        // The restore takes nothing larger: a backup it would refuse is no backup.
        const std::optional<uint64_t> nSize = platform::PlainFileSize(temp.HostPath());
        if (!nSize || *nSize > kRoomBackupLimit) {
            DebugLogF("F Bp Size %s\n", strPath.c_str());
            return 0;
        }
        CZipFile zip;
        // The target is first touched here, so a failure in the steps above leaves an older backup
        // of the same name as it was.
        const std::string strTarget = HostPathOf(strPath.c_str()).string();
        if (!zip.Compress(temp.HostPath().c_str(), strTarget.c_str(), 6)) {
            DebugLogF("F Cmpr %s -> %s\n", temp.Path().c_str(), strPath.c_str());
            return 0;
        }
        return 1;
    } catch (...) {
        DebugLogF("C CrBup %s\n", strPath.c_str());
        return 0;
    }
}

// ---- restoring ----

bool ReadRoomBackupIndex(CStorage& root, CRoomBackupIndex& index) {
    // Starts from an empty index, so nothing a caller put in before, such as the room name,
    // survives; both texts are read again here.
    index = CRoomBackupIndex{};
    if (!ReadNameStream(root, kBackupRoomStream, index.m_strRoom) ||
        !ReadNameStream(root, kBackupAdultStream, index.m_strAdult))
        return false;
    if (!StreamExists(&root, kBackupRecordStream)) return true;
    if (!StreamSize(root, kBackupRecordStream)) return false;
    index.m_bRecord = true;
    std::unique_ptr<CStorage> pNames, pContent;
    if (platform::StgFailed(root.OpenStorage(kBackupNamesStorage, kReadMode, &pNames)) ||
        platform::StgFailed(root.OpenStorage(kBackupContentStorage, kReadMode, &pContent)))
        return false;
    // Holds the names in lower case: "Map.txt" and "MAP.TXT" both become "map.txt", the second
    // insert fails and the backup is refused. On a file system that ignores case, the two would be
    // one file.
    std::set<std::string> seen;
    for (size_t n = 0;; ++n) {
        std::string strName;
        // The first number without a readable name ends the list: with "0" and "1" there and no
        // "2", the index holds two names.
        if (!ReadNameStream(*pNames, std::to_string(n), strName)) break;
        if (!IsPlainFileName(strName, kBackupFileNameMax) ||
            !seen.insert(LowerAnsi(strName)).second)
            return false;
        if (!StreamSize(*pContent, std::to_string(n))) return false;
        index.m_names.push_back(std::move(strName));
    }
    return true;
}

bool ExtractRoomBackup(CStorage& root, const CRoomBackupIndex& index, const fs::path& folder,
                       const fs::path& recordFile) {
    if (!index.m_bRecord) return true;
    if (!CopyStreamIntoFile(root, kBackupRecordStream, recordFile)) return false;
    std::unique_ptr<CStorage> pContent;
    if (platform::StgFailed(root.OpenStorage(kBackupContentStorage, kReadMode, &pContent)))
        return false;
    // The position in m_names is the number of the content stream, so an index must keep the order
    // in which ReadRoomBackupIndex filled it.
    for (size_t n = 0; n < index.m_names.size(); ++n) {
        // Checked again here: a caller may hand in an index of its own.
        if (!IsPlainFileName(index.m_names[n], kBackupFileNameMax)) return false;
        const fs::path file = folder / platform::AnsiToUtf8(index.m_names[n]);
        if (!CopyStreamIntoFile(*pContent, std::to_string(n), file)) return false;
    }
    return true;
}

int RestoreSpaceCommand(const platform::GUID& guid) {
    std::optional<std::string> folder = BackupRoot(guid);
    if (!folder) return 0;
    CRestoreBackupDlg dlg;
    dlg.m_strFolder = *folder;
    // Cancelling and pressing OK with nothing selected end alike: nothing is restored, and no
    // failure is reported.
    if (dlg.DoModal() != kDlgOK || dlg.m_strPath.empty()) return 1;
    if (!AskQuestion(ComposeMessageText(kStrRestoreQuestion, nullptr, nullptr))) return 0;
    if (!RestoreSpaceBackup(guid, dlg.m_strPath)) {
        ProblemDlg(kStrRestoreFailed);
        return 0;
    }
    return 1;
}

int RestoreSpaceBackup(const platform::GUID& guid, const std::string& strPath) {
    const CSceneLocation& location = SceneLocation();
    // Only the space the user is in now, and not as a visitor, can be restored, because its folder
    // is replaced and the space is entered again at the end.
    if (location.bVisiting || location.current != guid) return 0;
    std::string strFolder;
    if (!GetSpacePathByGuid(guid, strFolder)) return 0;
    std::optional<fs::path> folder = GuardSpacePath(strFolder);
    if (!folder) return 0;
    CBusyScope busy{uint32_t(kStrRestoreBusy)};
    // Must be read before the flags are overwritten below, as this copy is the only source for
    // putting them back.
    std::optional<CSpaceKeyRecord> key = ReadSpaceKey(guid);
    if (!key) return 0;
    CSpaceKeyValues closed;
    closed.m_nFlags = kSpaceClosedFlags;
    UpdateSpaceKey(guid, closed);
    // Lives until the function returns, so on success the old flags are written back after
    // EnterSpaceGUID, and the space stays closed during the swap and the new entry.
    CFlagsBack flagsBack(guid, key->m_nFlags);

    bool bRestored = false;
    try {
        // Inflated in memory, without a file written and read back; a larger backup goes
        // through a file of the temporary folder.
        CInflatedBytes inflated;
        // An optional, so that a temporary file is made just for backups too large for memory.
        // Like inflated, it is declared before pRoot and so outlives the storage opened on it.
        std::optional<CTempFile> temp;
        std::unique_ptr<CStorage> pRoot;
        CZipFile zip;
        // The first try stops at 268435456 bytes. A backup that inflates to 300 MB fails it with
        // LimitReached and is inflated from the start into a file, now under the limit of
        // 1073741824 bytes; other failures end the restore.
        zip.SetOutputLimit(kRestoreInMemory);
        const std::string strSource = HostPathOf(strPath.c_str()).string();
        StgResult hr = platform::STG_E_FILENOTFOUND;
        if (zip.DecompressToMemory(strSource.c_str(), inflated)) {
            hr = platform::CompoundFile::OpenMemory(inflated, kReadMode, &pRoot);
        } else if (zip.LimitReached()) {
            temp.emplace();
            zip.SetOutputLimit(kRoomBackupLimit);
            if (temp->Path().empty() ||
                !zip.Decompress(strSource.c_str(), temp->HostPath().c_str())) {
                DebugLogF("F DeCmpr %s -> %s\n", strPath.c_str(), temp->Path().c_str());
                return 0;
            }
            hr = platform::CompoundFile::Open(temp->HostPath(), kReadMode, &pRoot);
        } else {
            DebugLogF("F DeCmpr %s\n", strPath.c_str());
            return 0;
        }
        if (platform::StgFailed(hr)) {
            DebugLogF("F Rst OpDoc %s x%x\n", strPath.c_str(), unsigned(hr));
            return 0;
        }
        std::string strRoom;
        CRoomBackupIndex index;
        if (!GetSpaceFromRoom(guid, strRoom, false) ||
            !ReadNameStream(*pRoot, kBackupRoomStream, index.m_strRoom))
            return 0;
        // Cut to the 259 characters ReadNameStream can deliver, so that a longer room name is
        // compared with its equally cut copy and still matches.
        strRoom.resize(std::min(strRoom.size(), kBackupNameBuffer - 1));
        if (!SameNoCase(index.m_strRoom, strRoom)) {
            ProblemDlg(kStrBackupOtherRoom, index.m_strRoom.c_str(), strRoom.c_str());
            return 0;
        }
        // Room and adult mark are checked ahead of the full index, so that the user gets the
        // message that fits even when the rest of the backup would be refused.
        if (!ReadNameStream(*pRoot, kBackupAdultStream, index.m_strAdult)) return 0;
        if (index.m_strAdult.starts_with('1') && !(ActiveUser().m_nFlags & kUserRightAdult)) {
            ProblemDlg(kStrBackupAdult);
            return 0;
        }
        if (!ReadRoomBackupIndex(*pRoot, index)) {
            DebugLogF("F Rst Index %s\n", strPath.c_str());
            return 0;
        }
        bRestored = RestoreFromIndex(*pRoot, index, *folder, strFolder);
    } catch (...) {
        // Whatever was staged is gone again and the space's files are as they were.
        DebugLogText("C RestSP 1\n");
        return 0;
    }
    if (!bRestored) return 0;
    // The files are already swapped, so an exception from here on is logged and the restore still
    // counts as done.
    try {
        // The record in memory still has the state from before the restore. Marking it unchanged
        // before the space is entered again keeps that state from being saved over the restored
        // record file.
        if (CSpaceMan* pMan = TheSpaceMan())
            if (CSpaceRecord* pSpace = pMan->FindSpaceRec(guid)) pSpace->m_bChanged = false;
        if (CScene* pScene = TheScene()) {
            SceneEnterInfo info;
            info.nFlags = kRestoreEnterMode;
            info.x = info.y = info.z = FLT_MAX;
            info.nRoomCamera = -1;
            pScene->EnterSpaceGUID(guid, &info);
        }
    } catch (...) {
        DebugLogText("C RestSP 2\n");
    }
    return 1;
}

// ---- the commands' states ----

bool CanBackupSpace() { return ActiveUser().m_bProfile; }

bool CanRestoreSpace(const platform::GUID* pGuid) {
    if (!ActiveUser().m_bProfile || !pGuid) return false;
    // Asking for the state also creates the backup folder when it is missing, since BackupRoot
    // makes what it returns.
    std::optional<std::string> folder = BackupRoot(*pGuid);
    if (!folder) return false;
    for (const platform::CFindData& find :
         platform::SearchFolder(HostPathOf(folder->c_str()), std::string("*") + kRoomBackupExt))
        if (!(find.m_nAttributes & platform::kFileAttrDirectory)) return true;
    return false;
}

// ---- the restore dialog ----

int CRestoreBackupDlg::DoModal() {
    std::shared_ptr<IModalRunner> pRunner;
    {
        // The lock covers just the copying of the pointer. Held during Run, it would block
        // SetRestoreBackupWndRunner for as long as the dialog is open; the copy also keeps the
        // runner alive if it is replaced meanwhile.
        std::lock_guard lock(g_runnerMutex);
        pRunner = g_pWndRunner;
    }
    return pRunner ? pRunner->Run(*this) : CModalDlg::DoModal();
}

bool CRestoreBackupDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.ListReset(kIdBackupList);
    std::vector<std::string> stems;
    const size_t nExt = std::string_view(kRoomBackupExt).size();
    for (const platform::CFindData& find : platform::SearchFolder(
             HostPathOf(m_strFolder.c_str()), std::string("*") + kRoomBackupExt)) {
        // The extension has 11 characters, so "Den.RoomBackup" with 14 gives the stem "Den". A
        // file named just ".RoomBackup" would give an empty stem and is left out.
        if ((find.m_nAttributes & platform::kFileAttrDirectory) || find.m_strName.size() <= nExt)
            continue;
        stems.push_back(find.m_strName.substr(0, find.m_strName.size() - nExt));
    }
    std::sort(stems.begin(), stems.end(), [](const std::string& a, const std::string& b) {
        return platform::AnsiCompareNoCase(a, b) < 0;
    });
    for (const std::string& stem : stems) view.ListAdd(kIdBackupList, stem);
    return true;
}

void CRestoreBackupDlg::OnOK(IDialogView& view) {
    const int32_t nSelection = view.ListSelection(kIdBackupList);
    // The path is built from the text of the selected line, not from its position, so it does not
    // depend on the order of the list. Without a selection m_strPath stays as it was, and the
    // dialog still ends with kDlgOK.
    if (nSelection != kListNone)
        m_strPath = m_strFolder + view.ListText(kIdBackupList, nSelection) + kRoomBackupExt;
    view.End(kDlgOK);
}

// A null pointer takes the runner away again, and DoModal then falls back to CModalDlg. A dialog
// already running keeps the runner it started with.
void SetRestoreBackupWndRunner(std::shared_ptr<IModalRunner> pRunner) {
    std::lock_guard lock(g_runnerMutex);
    g_pWndRunner = std::move(pRunner);
}
