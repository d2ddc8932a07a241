#pragma once

// Room backups: the current space's record file and the plain files of its folder in one
// compressed compound file below "BACKUP\<room>\" of the base folder, and the restore of such a
// file into a space built on the same room. Main thread only; the busy display runs meanwhile.
//
// A backup is outside input (it may come from a peer): the restore checks every name and size
// before it touches the space, extracts into a staging folder beside the space's folder, and
// swaps the files only once everything is there.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/crypto/Guid.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

namespace platform {
class CStorage;
}

inline constexpr char kRoomBackupExt[] = ".RoomBackup";
inline constexpr char kRoomBackupFolder[] = "BACKUP\\";
// The longest room name that makes a backup folder.
inline constexpr size_t kBackupRoomMax = 255;
// The buffers the restore reads room and file names into, terminator included.
inline constexpr size_t kBackupNameBuffer = 260;
// The longest file name a restore writes.
inline constexpr size_t kBackupFileNameMax = 255;
// The largest decompressed backup, and so the largest stream in it.
inline constexpr uint64_t kRoomBackupLimit = uint64_t(1) << 30;
// The active user's adult-content right.
inline constexpr uint32_t kUserRightAdult = 0x40;
// The access flags of a space closed to visitors while it is restored.
inline constexpr uint32_t kSpaceClosedFlags = 0x80000000u;
// The entry after a restore: the space entered again, the owner at the room's entry.
inline constexpr int32_t kRestoreEnterMode = 14;

// Elements of the compound file.
inline constexpr char kBackupUserStream[] = "User";
inline constexpr char kBackupRoomStream[] = "ROM";
inline constexpr char kBackupAdultStream[] = "Y";
inline constexpr char kBackupRecordStream[] = "SPT";
inline constexpr char kBackupNamesStorage[] = "FNames";
inline constexpr char kBackupContentStorage[] = "FCont";

// The restore dialog's template and list.
inline constexpr uint32_t kRestoreBackupTemplate = 509;
inline constexpr int kIdBackupList = 114;

// Resource strings.
inline constexpr int32_t kStrBackupFailed = 1043;
inline constexpr int32_t kStrRestoreQuestion = 1041;
inline constexpr int32_t kStrRestoreFailed = 1045;
inline constexpr int32_t kStrBackupName = 1180;
inline constexpr int32_t kStrBackupOverwrite = 1182;
inline constexpr int32_t kStrBackupOtherRoom = 1183;
inline constexpr int32_t kStrBackupAdult = 1184;
inline constexpr int32_t kStrBackupBusy = 1187;
inline constexpr int32_t kStrRestoreBusy = 1188;

// The backup folder of the space: base folder + "BACKUP\" + its room (BROM) + "\", both folders
// made. Nothing without a room name, or with one that is not a plain name of at most 255.
std::optional<std::string> BackupRoot(const platform::GUID& guid);
// The same into the buffer (cut to it, terminated); null without a folder.
char* GetBackupRoot(const platform::GUID& guid, char* pszBuf, size_t nSize);

// The back-up command: asks for a name (the space's NAME proposed) and writes the backup. 1 when
// a backup was written.
int BackupSpaceCommand(const platform::GUID& guid);
// Writes the backup of the space to the path (Windows-style). 1, or 0.
int CreateSpaceBackup(const platform::GUID& guid, const std::string& strPath);
// The restore command: the choice of a backup, the question, the restore. 0 without a backup
// folder, when refused or failed; 1 otherwise (a cancelled choice too).
int RestoreSpaceCommand(const platform::GUID& guid);
// Restores the backup at the path into the current space. 1, or 0 with the space's files, record
// file and access flags as they were.
int RestoreSpaceBackup(const platform::GUID& guid, const std::string& strPath);

// The states of the two commands: back up while a user profile is active; restore also needs a
// space whose backup folder holds a backup.
bool CanBackupSpace();
bool CanRestoreSpace(const platform::GUID* pGuid);

// What a backup holds, as the restore reads it before it changes anything.
struct CRoomBackupIndex {
    std::string m_strRoom;   // "ROM"
    std::string m_strAdult;  // "Y"
    bool m_bRecord = false;  // "SPT" is there; then the names below
    std::vector<std::string> m_names;
};

// Reads "ROM", "Y" and, with "SPT", the names of "FNames" ("0", "1", ... until one is missing).
// False when "ROM" is missing, a name is not a plain file name (at most 255, no separators, "..",
// ":" or control characters), a name comes twice (case ignored), a stream is over the limit,
// or "FCont" lacks a stream of a name.
bool ReadRoomBackupIndex(platform::CStorage& root, CRoomBackupIndex& index);
// Writes "SPT" to recordFile and each file of the index into folder (host paths), nothing else.
// False at the first failure; what was written stays for the caller to remove.
bool ExtractRoomBackup(platform::CStorage& root, const CRoomBackupIndex& index,
                       const std::filesystem::path& folder,
                       const std::filesystem::path& recordFile);

// The restore dialog: the stems of the backups of the folder; OK or a double click on the list
// takes the selected one.
class CRestoreBackupDlg : public CModalDlg {
public:
    CRestoreBackupDlg() : CModalDlg(kRestoreBackupTemplate) {}

    // Windows-style, with its trailing backslash.
    std::string m_strFolder;
    // Folder + stem + ".RoomBackup"; empty without a selection.
    std::string m_strPath;

    // Through the runner SetRestoreBackupWndRunner installed, else the modal runner.
    int DoModal() override;
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;
    void OnListDoubleClick(IDialogView& view) { OnOK(view); }
};

// The window the restore dialog runs on (its list's double click); none: the modal runner.
void SetRestoreBackupWndRunner(std::shared_ptr<IModalRunner> pRunner);
