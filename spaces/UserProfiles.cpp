// New users' registry trees and folders with their default spaces, the log-out notice, renaming
// a user and the switch between local users.
#include <filesystem>
#include <string>
#include <system_error>

#include "actors/world/Actor.h"

#include "base/crypt/UrlEncrypt.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "base/text/TextEncode.h"
#include "base/text/TextTools.h"
#include "platform/crypto/Guid.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/storage/RegistryStore.h"
#include "platform/text/Text1252.h"
#include "scene/Scene.h"
#include "spaces/Agency.h"
#include "spaces/User.h"

namespace fs = std::filesystem;

// m_pszGuid keys the registry record of a default space and m_pszRecord names its file. The two
// spell the third group in different letter case ("4E40" against "4e40"), so the file name has to
// be taken from the table and not built from the GUID text, or it would miss on a file system that
// tells case apart.
const CDefaultSpace kDefaultSpaces[5] = {
    {"{BE008BF1-4257-4E40-96A4-ED66F138A2FC}", "AmbEntry", 1166,
     "{BE008BF1-4257-4e40-96A4-ED66F138A2FC}.SPT"},
    {"{809CF4E0-CC1D-43CE-8797-6DC98636F664}", "AmbPublic", 1167,
     "{809CF4E0-CC1D-43ce-8797-6DC98636F664}.SPT"},
    {"{6652D2F7-5178-4101-9105-74CAD1218DA3}", "AmbSpaceStation", 1168,
     "{6652D2F7-5178-4101-9105-74CAD1218DA3}.SPT"},
    {"{8F33E0F9-92F6-424E-959D-F23E9B044BE5}", "SmallRoom", 1178,
     "{8F33E0F9-92F6-424e-959D-F23E9B044BE5}.SPT"},
    {"{7118D5CC-85B5-428F-AC25-EB3A59DC8243}", "MediumRoom_West", 1179,
     "{7118D5CC-85B5-428f-AC25-EB3A59DC8243}.SPT"},
};

namespace {

// A record line as the space record reader takes it: 2999 characters at most, the rest of a
// longer line comes as the next one.
constexpr size_t kRecordLineMax = 2999;
// The space flags of a default space: open entry, at most 7 visitors.
constexpr int32_t kDefaultSpaceKind = 4;
constexpr int32_t kDefaultSpaceVisitors = 7;

// Folder and file names here are Windows-style texts with backslashes; whatever reaches the
// platform's file calls goes through this conversion first.
std::string Host(const std::string& strPath) { return platform::HostPath(strPath).string(); }

// Overwrites the target; the system error code, 0 on success.
uint32_t CopyOver(const std::string& strSource, const std::string& strTarget) {
    // With an error code passed in, copy_file reports a failure there instead of throwing.
    // CreateUserFolders ignores the answer, so a missing template or picture does not stop the
    // making of a user.
    std::error_code ec;
    fs::copy_file(platform::HostPath(strSource), platform::HostPath(strTarget),
                  fs::copy_options::overwrite_existing, ec);
    return uint32_t(ec.value());
}

// The path is relative to the current user's registry root. The key name is joined as it stands,
// so it must already have gone through StripNameChars.
std::string UserKeyPath(const std::string& strKeyName) {
    return RegUsersPath() + "\\" + strKeyName;
}

bool UserKeyExists(const std::string& strKeyName) {
    platform::CRegKey key;
    return key.Open(platform::ERegRoot::CurrentUser, UserKeyPath(strKeyName),
                    platform::ERegAccess::Read) == platform::ERROR_SUCCESS;
}

bool FolderExists(const std::string& strFolder) {
    // The error-code form makes a path that cannot be examined count as absent instead of
    // throwing.
    std::error_code ec;
    return fs::exists(platform::HostPath(strFolder), ec);
}

// Moves a folder; traces and answers false when it cannot.
bool MoveFolder(const std::string& strFrom, const std::string& strTo) {
    const uint32_t nError = platform::RenameFile(Host(strFrom), Host(strTo), false);
    if (nError == 0) return true;
    DebugLogF("F MF '%s'->'%s' x%x\n", strFrom.c_str(), strTo.c_str(), nError);
    return false;
}

// The spaces moved with a renamed user keep their records under the new key, and their folders
// now lie in the new user space folder.
void RewriteSpacePaths(const std::string& strKeyName, const std::string& strOldFolder,
                       const std::string& strNewFolder) {
    // Opens the list under the new key, so the registry tree must have been copied there first.
    // Without a "SPID" key the user has no paths to rewrite.
    platform::CRegKey spaces;
    if (spaces.Open(platform::ERegRoot::CurrentUser, UserKeyPath(strKeyName) + "\\SPID",
                    platform::ERegAccess::All) != platform::ERROR_SUCCESS)
        return;
    std::string strGuid;
    // The loop changes only a value inside each sub-key and neither adds nor removes sub-keys, so
    // the running index stays valid. A space that cannot be opened or has no PATH is passed over.
    for (uint32_t i = 0; spaces.EnumKey(i, strGuid) == platform::ERROR_SUCCESS; ++i) {
        platform::CRegKey space;
        if (space.Open(spaces, strGuid, platform::ERegAccess::All) != platform::ERROR_SUCCESS)
            continue;
        platform::CRegValue value;
        if (space.QueryValue("PATH", value) != platform::ERROR_SUCCESS) continue;
        // The stored data may include its terminator. Cutting at the first zero keeps it out of
        // the middle of the joined path; without a zero the whole text is taken.
        std::string strPath = value.m_strData.substr(0, value.m_strData.find('\0'));
        // The length test comes first so that the compared piece is as long as the old folder.
        // That folder ends in a backslash, so "...\ann\" does not match a path in "...\annabel\".
        // Paths elsewhere stay as they are.
        if (strPath.size() < strOldFolder.size() ||
            platform::AnsiCompareNoCase(std::string_view(strPath).substr(0, strOldFolder.size()),
                                        strOldFolder) != 0)
            continue;
        // Only the prefix is exchanged: with "...\ann\" renamed to "...\bob\", "...\ann\Room"
        // becomes "...\bob\Room". The terminator is put back because the value is written with its
        // explicit length.
        strPath = strNewFolder + strPath.substr(strOldFolder.size());
        strPath += '\0';
        space.SetValue("PATH", platform::REG_SZ, strPath);
    }
}

}  // namespace

// Each round takes one line off the front of the view, so the loop ends when nothing is left. For
// example "T tree.jpg\12" yields "tree.jpg", while a line beginning with another letter yields
// nothing. A name that occurs twice is listed twice.
std::vector<std::string> ThingFileNames(std::string_view strRecord) {
    std::vector<std::string> names;
    while (!strRecord.empty()) {
        size_t nEnd = strRecord.find('\n');
        std::string_view line = strRecord.substr(0, nEnd);
        // Only the 2999 characters are removed here, not the line's end. A line of 3005 characters
        // gives one piece of 2999 and a second of 6, and the second is judged by its own first
        // character.
        if (line.size() > kRecordLineMax) {
            line = line.substr(0, kRecordLineMax);
            strRecord.remove_prefix(kRecordLineMax);
        } else {
            strRecord.remove_prefix(nEnd == std::string_view::npos ? strRecord.size() : nEnd + 1);
        }
        // At least three characters are needed for the name to start at the third; this also makes
        // the substr below valid.
        if (line.size() < 3 || line.front() != 'T') continue;
        std::string_view name = line.substr(2);
        size_t nSlash = name.find('\\');
        // A carriage return at the line's end lies behind the backslash and falls away with the
        // cut. Only a line without a backslash has to drop it separately, or it would become part
        // of the file name.
        if (nSlash != std::string_view::npos) {
            name = name.substr(0, nSlash);
        } else if (!name.empty() && name.back() == '\r') {
            name.remove_suffix(1);
        }
        // CreateUserFolders appends these names to folder paths, so the check keeps a record from
        // naming a file outside those folders.
        if (IsAgencyItemName(name)) names.emplace_back(name);
    }
    return names;
}

// The copy comes first so that the new HostID and the NewUser mark are not overwritten by values
// from the product root. Only the copy is given strKeyName; the later calls name just a section,
// so the registry functions must already work on this user's key. The answer is 1 whatever the
// single calls return.
int CreateUserRegistry(const std::string& strKeyName) {
    RegCopyKey(kRegProductRoot, UserKeyPath(strKeyName));
    char szGuid[kGuidTextLength + 1];
    GUIDToString(platform::NewGuid(), szGuid);
    RegPutString("Settings", "HostID", szGuid);
    RegDeleteSectionKey("Selections", kNewUserDroppedSelection);
    RegPutString("Settings", "NewUser", "1");
    return 1;
}

// Works in three passes over kDefaultSpaces: registry records, then the record files, then the
// pictures those files name. The folders are made first because the copies go into them. Only a
// registry record that cannot be written gives 0; file failures leave a space incomplete but still
// give 1.
int CreateUserFolders(const std::string& strKeyName) {
    CreatePathFolders(UsersFolder().c_str());
    CreatePathFolders(UserFolder(strKeyName).c_str());
    const std::string strSpaceFolder = UserSpaceFolder(strKeyName);
    CreatePathFolders(strSpaceFolder.c_str());

    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    const uint32_t nFlags = MakeSpaceFlags(kDefaultSpaceKind, 0, kDefaultSpaceVisitors);
    for (const CDefaultSpace& space : kDefaultSpaces) {
        CSpaceKeyRecord record;
        record.m_guid = platform::GuidFromText(space.m_pszGuid).value_or(platform::GUID{});
        record.m_strName = LoadResourceString(space.m_nNameString).value_or("");
        record.m_nFlags = nFlags;
        record.m_strFrom = space.m_pszRoom;
        record.m_strBrom = space.m_pszRoom;
        record.m_strPath = strSpaceFolder;
        // Stops at the first failure; folders and records made up to here stay.
        if (!pSpaces->WriteSpaceKeyRecord(record)) return 0;
    }

    const std::string strRoot = SpaceRoot();
    for (const CDefaultSpace& space : kDefaultSpaces)
        CopyOver(strRoot + space.m_pszRecord, strSpaceFolder + space.m_pszRecord);

    // Without an agency the picture folder is empty, and the last pass then reads the records but
    // copies no pictures.
    const CAgency* pAgency = TheAgency();
    const std::string strPictures = pAgency ? pAgency->GetItemFolder(kAgencyUser, kAgencyJPG) : "";
    for (const CDefaultSpace& space : kDefaultSpaces) {
        const std::string strRecord = strSpaceFolder + space.m_pszRecord;
        std::string strText;
        try {
            // Open reports its failure by the return value, while the length and the read may
            // throw, hence the two ways to the same trace. Either one skips this space only.
            platform::File file;
            platform::FileException error;
            if (!file.Open(Host(strRecord), platform::File::modeRead, &error)) {
                DebugLogF("E %d Open %s\n", int(error.OsError()), strRecord.c_str());
                continue;
            }
            strText.resize(size_t(file.GetLength()));
            // Shrinks the text to the bytes actually read, so a short read leaves no zero padding
            // for ThingFileNames.
            strText.resize(file.Read(strText.data(), strText.size()));
        } catch (const platform::FileException& error) {
            DebugLogF("E %d Open %s\n", int(error.OsError()), strRecord.c_str());
            continue;
        }
        if (strPictures.empty()) continue;
        for (const std::string& strName : ThingFileNames(strText))
            CopyOver(strPictures + strName, strSpaceFolder + strName);
    }
    return 1;
}

void SendLogoutNotice() {
    if (!ClientOnline()) return;
    // One copy serves both the request's name and the encryption, so the two agree even if the
    // active user changes meanwhile.
    const CActiveUser user = ActiveUser();
    std::string strAddress;
    ActorsPort()->LocalAddrText(strAddress);
    // The name is URL-encoded: a blank, "&", "?" or "#" in it must not change the request.
    std::string strName(user.m_strName.size() * 3 + 1, '\0');
    // An encoded byte takes up to three characters, plus one for the terminator: a name of 3
    // characters gets a buffer of 10. The returned length then cuts the unused rest.
    strName.resize(
        URLEncodeBuf(strName.data(), strName.size(), user.m_strName.data(), user.m_strName.size()));
    // The address is encrypted twice, first without a name and then with the user's name as key.
    // That key is the plain name, not the URL-encoded one sent in "un".
    const std::string strValue =
        URLEncryptString(URLEncryptString(strAddress), user.m_strName.c_str());
    SpacesPort()->NotifyVisitServer("&tp=2&un=" + strName + "&io=" + strValue);
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->LogViewWindow())
        if (std::optional<std::string> text = LoadResourceString(kStrLogoutNotice))
            pShell->LogViewAddLines(*text, 1);
}

// The order is check, log out, move both folders, copy the registry tree, correct the paths,
// delete the old tree. A local user keeps the leading underscore: "New Name" becomes "_NewName". A
// refusal by name happens before the log-out and changes nothing; a later failure also gives 0,
// but the user is logged out by then.
int RenameUser(const std::string& strNewName) {
    const CActiveUser user = ActiveUser();
    const std::string strOld = user.m_strKeyName;
    const std::string strNew =
        StripNameChars(strNewName, (user.m_nFlags & kUserLocal) != 0, kUserKeyNameSize);
    if (strOld.empty() || !IsUsableKeyName(strNew)) {
        DebugLogF("F RU '%s'\n", strNewName.c_str());
        return 0;
    }
    // True when the names differ only in case or in stripped characters, as "Ann Lee" and "annlee"
    // do. The user's own key and folders would otherwise count as taken. Nothing is moved then,
    // but the log-out and the start page still follow.
    const bool bSame = platform::AnsiCompareNoCase(strOld, strNew) == 0;
    // Two users are never merged: a key or folder of that name belongs to someone else.
    if (!bSame && (UserKeyExists(strNew) || FolderExists(UserFolder(strNew)) ||
                   FolderExists(UserSpaceFolder(strNew)))) {
        DebugLogF("F RU taken '%s'\n", strNew.c_str());
        return 0;
    }

    // The answer is ignored, since 0 only means that no profile was active. The calls here come
    // before the moves, while the folders still have their old names.
    LogoutUser();
    SpacesPort()->WatchSpaceFolder("");
    PeerPort()->OpenLocalDB();
    ShellPort()->LogViewCloseFile();
    if (!bSame) {
        const std::string strOldFolder = UserFolder(strOld);
        const std::string strNewFolder = UserFolder(strNew);
        const std::string strOldSpaces = UserSpaceFolder(strOld);
        const std::string strNewSpaces = UserSpaceFolder(strNew);
        if (!MoveFolder(strOldFolder, strNewFolder)) return 0;
        if (!MoveFolder(strOldSpaces, strNewSpaces)) {
            // Each failure from here on takes back the finished moves, last one first, so that the
            // folders match the old registry key again.
            MoveFolder(strNewFolder, strOldFolder);
            return 0;
        }

        platform::CRegKey users;
        if (users.Open(platform::ERegRoot::CurrentUser, RegUsersPath(),
                       platform::ERegAccess::All) != platform::ERROR_SUCCESS) {
            DebugLogF("F ROKE '%s'\n", RegUsersPath().c_str());
            MoveFolder(strNewSpaces, strOldSpaces);
            MoveFolder(strNewFolder, strOldFolder);
            return 0;
        }
        // The whole tree, the spaces list included.
        if (!RegCopyTreeTo(users, strNew, users, strOld)) {
            DebugLogF("F RCK '%s'\n", strOld.c_str());
            MoveFolder(strNewSpaces, strOldSpaces);
            MoveFolder(strNewFolder, strOldFolder);
            return 0;
        }
        // Works on the copied tree, whose PATH values still begin with the old space folder.
        RewriteSpacePaths(strNew, strOldSpaces, strNewSpaces);
        // The old tree goes last, when the new one is complete. A failure is therefore only traced
        // and the rename still counts as done.
        if (!RegDeleteTree(users, strOld)) DebugLogF("F RZK '%s'\n", strOld.c_str());
        users.Close();
    }
    ShellPort()->PostCommand(kCmdStartPage);
    return 1;
}

// With the folders "_ann" and "bob", bUnderscore gives "ann", bPlain gives "bob", and both flags
// give both names, no longer telling which one was local.
int ListUserFolders(std::vector<std::string>& names, bool bPlain, bool bUnderscore) {
    names.clear();
    if (!bPlain && !bUnderscore) return 0;
    std::vector<std::string> folders;
    SubDirsToStrArray(UsersFolder().c_str(), folders);
    for (const std::string& strName : folders) {
        const bool bLocal = strName.starts_with('_');
        if (bLocal && bUnderscore) names.push_back(strName.substr(1));
        if (!bLocal && bPlain) names.push_back(strName);
    }
    return int(names.size());
}

int SwitchUserCommand() {
    std::vector<std::string> names;
    if (ListUserFolders(names, false, true) == 0) {
        DebugLogF("F SUC no local user\n");
        ToolkitPort()->ProblemDlg(int32_t(kStrNoLocalUser), nullptr, nullptr, nullptr, nullptr);
        return 0;
    }
    std::optional<std::string> chosen = ShellPort()->UserChoiceDlg(names);
    // Closing the dialog without a choice is no failure, so it gives 1, while having no local user
    // gives 0.
    if (!chosen || chosen->empty()) return 1;
    return ActivateLocalUser(*chosen);
}

// One leading underscore is dropped, so "_ann" and "ann" mean the same user. kLocalUserFlags
// (0xFF3) contains kUserLocal (0x40) and kUserProfile (0x1), which mark the user as local with an
// own key and folders. The view changes to room mode only after a successful activation.
int ActivateLocalUser(std::string strName) {
    if (strName.starts_with('_')) strName.erase(0, 1);
    const uint32_t dwAddr = PeerPort()->OwnIPAddr();
    const int nResult = ActivateUser(kLocalUserFlags, strName, "", dwAddr, "1", dwAddr, nullptr);
    if (nResult) ShellPort()->SetViewMode(kViewModeRoom);
    return nResult;
}
