/*
 * Reads and writes the settings record of each space, finds a record by its folder, makes numbered
 * folders for spaces, compares entry passwords and holds the module's options and small font.
 * Record access goes through the local Read and Write, which name the same record in two ways: a
 * section for reading, a full key path for writing. No copy of a record is kept here, while
 * UpdateSpaceKey also passes new flags to an open space and has the rooms window refreshed.
 * Options are handed out as copies under a mutex that also guards the font.
 */
#include "spaces/QfSpace.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "base/errors/ErrorReport.h"
#include "base/files/FileTools.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/text/NumberFields.h"
#include "base/text/TextCut.h"
#include "platform/storage/RegistryStore.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/User.h"
#include "spaces/VisitHistory.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSourceName[] = "qfspace.cpp";
constexpr char kSettings[] = "Settings";
// The longest visit history the options allow.
constexpr int32_t kMaxNumVisitLimit = 63;

std::mutex g_optionsLock;
CSpaceOptions g_options;                   // guarded by g_optionsLock
std::shared_ptr<CStyleFont> g_pSmallFont;  // guarded by g_optionsLock

std::string Read(const platform::GUID& guid, const char* pszName) {
    return RegGetString(SpaceSection(guid), pszName);
}

bool Write(const platform::GUID& guid, const char* pszName, const std::string& strText) {
    return RegPutStringKey(SpaceKeyPath(guid), pszName, strText);
}

// A leading slash of either kind or a colon in second place, as in "C:\Rooms", makes a path not
// relative. An empty path is not relative either, so the guard gets it without the program folder
// in front.
bool IsRelative(std::string_view path) {
    if (path.empty() || path.front() == '\\' || path.front() == '/') return false;
    return !(path.size() >= 2 && path[1] == ':');
}

// Only the exact text "1" means on; "true" or "01" counts as off.
bool OnOff(const char* pszName, const char* pszDefault) {
    return RegGetString(kSettings, pszName, pszDefault) == "1";
}

}  // namespace

// A relative space folder lies under the base folder, as every relative content path does; the
// guard judges it there.
std::optional<fs::path> GuardSpacePath(std::string_view path) {
    if (IsRelative(path)) return ResolveAllowedPath(ProgramFolder() + std::string(path));
    return ResolveAllowedPath(path);
}

platform::GUID EntrySpaceGuid() {
    return platform::GuidFromText(kEntrySpaceGuidText).value_or(platform::GUID{});
}

std::string SpaceKeyPath(const platform::GUID& guid) {
    return RegBasePath() + "\\SPID\\" + platform::GuidToText(guid);
}

std::string SpaceSection(const platform::GUID& guid) {
    return "SPID\\" + platform::GuidToText(guid);
}

std::optional<CSpaceKeyRecord> ReadSpaceKey(const platform::GUID& guid, bool bCheckPath) {
    CSpaceKeyRecord record;
    record.m_guid = guid;
    // PATH is read only for this check, so without bCheckPath m_strPath keeps its default even
    // when the record has a PATH.
    if (bCheckPath) {
        std::string strPath = Read(guid, "PATH");
        if (strPath.size() < 2) return std::nullopt;
        std::optional<fs::path> host = GuardSpacePath(strPath);
        std::error_code ec;
        if (!host || !fs::is_directory(*host, ec)) return std::nullopt;
        record.m_strPath = CutText(std::move(strPath), kSpaceListPathMax - 1);
    }
    record.m_strName = CutText(Read(guid, "NAME"), kSpaceListNameMax);
    record.m_strPassword = CutText(Read(guid, "PASSWORD"), kSpacePasswordMax);
    record.m_strBrom = Read(guid, "BROM");
    record.m_strComment = Read(guid, "COMMENT");
    uint32_t nFlags = 0;
    RegGetValue(SpaceSection(guid), "FLAGS", nFlags);
    record.m_nFlags = nFlags;
    return record;
}

// Texts left unset keep their stored value, but FLAGS has no such choice: a caller that changes
// only the name must still fill in m_nFlags with the current word, or the stored one is
// overwritten. The result tells nothing about the texts.
bool UpdateSpaceKey(const platform::GUID& guid, const CSpaceKeyValues& values) {
    if (values.m_strPath) Write(guid, "PATH", *values.m_strPath);
    if (values.m_strName) Write(guid, "NAME", *values.m_strName);
    if (values.m_strRoom) {
        Write(guid, "FROM", *values.m_strRoom);
        Write(guid, "BROM", *values.m_strRoom);
    }
    if (values.m_strPassword) Write(guid, "PASSWORD", *values.m_strPassword);
    if (values.m_strComment) Write(guid, "COMMENT", *values.m_strComment);
    const bool bWritten = RegPutDWordKey(SpaceKeyPath(guid), "FLAGS", values.m_nFlags);
    if (CSpaceMan* pMan = TheSpaceMan()) {
        CSpaceRecord* pSpace = pMan->FindSpaceRec(guid);
        if (pSpace && IsValidSpace(pSpace)) pSpace->SetAccessFlags(values.m_nFlags, false);
    }
    // The refresh comes last, so that a reread of the record finds the new texts and flags.
    if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsReread, &guid);
    return bWritten;
}

// No text is set in values, so the record's name, path, rooms, password and comment stay as
// stored.
bool SetSpaceFlagsFromRecord(const CSpaceRecord& space) {
    CSpaceKeyValues values;
    values.m_nFlags = space.AccessFlags();
    return UpdateSpaceKey(space.m_guid, values);
}

bool GetSpaceFromRoom(const platform::GUID& guid, std::string& strRoom, bool bFrom) {
    strRoom = Read(guid, bFrom ? "FROM" : "BROM");
    return !strRoom.empty();
}

bool SetSpaceFromRoom(const platform::GUID& guid, const std::string& strRoom, bool bFrom) {
    Write(guid, bFrom ? "FROM" : "BROM", strRoom);
    return true;
}

std::string GetSpaceNameByGuid(const platform::GUID& guid) {
    return CutText(Read(guid, "NAME"), kSpaceListNameMax);
}

uint32_t GetSpacePathAtom(const platform::GUID& guid) {
    std::string strPath = CutText(Read(guid, "PATH"), kSpaceListPathMax - 1);
    if (strPath.empty() || !IsDirectory(strPath.c_str())) {
        if (!MakeNumberedSpaceFolder(strPath)) return 0;
        // The new path is stored before the atom is returned, so that the next call finds this
        // folder and does not make another.
        Write(guid, "PATH", strPath);
    }
    return Symbols.Add(strPath.c_str());
}

bool GetSpacePathByGuid(const platform::GUID& guid, std::string& strPath) {
    strPath = CutText(Read(guid, "PATH"), kSpaceListPathMax - 1);
    return !strPath.empty();
}

bool FindSpaceByPath(std::string_view strPath, platform::GUID& guid) {
    return FindSpaceByPathExcept(strPath, nullptr, guid);
}

bool FindSpaceByPathExcept(std::string_view strPath, const platform::GUID* pSkip,
                           platform::GUID& guid) {
    platform::CRegKey spid;
    if (spid.Create(platform::ERegRoot::CurrentUser, RegBasePath() + "\\SPID", kRegKeyClass) !=
        platform::ERROR_SUCCESS) {
        AppError(kSourceName, __LINE__, kSpaceListAppError);
        return false;
    }
    // The wanted path and each stored one are cut to the same length, so longer paths are compared
    // by their beginnings only.
    const std::string strWanted = CutText(std::string(strPath), kSpaceListPathMax);
    std::string strKey;
    for (uint32_t i = 0; spid.EnumKey(i, strKey) == platform::ERROR_SUCCESS; ++i) {
        // The key name is raised to upper case before it is parsed, so the case it was stored in
        // makes no difference.
        std::string strUpper = CutText(strKey, 512);
        for (char& c : strUpper) c = char(std::toupper(static_cast<unsigned char>(c)));
        const std::optional<platform::GUID> found = platform::GuidFromText(strUpper);
        // Passing over pSkip lets a caller ask whether a space other than its own already uses the
        // folder. Keys whose names are not GUIDs are ignored.
        if (!found || (pSkip && *found == *pSkip)) continue;
        const std::string strHere = CutText(Read(*found, "PATH"), kSpaceListPathMax);
        if (strHere.empty() || !SameSpacePath(strHere, strWanted)) continue;
        // The caller's guid is written only on a match; with a false result it keeps its old
        // value.
        guid = *found;
        return true;
    }
    return false;
}

// Compares text, not folders: "C:\A" and "c:\a" are the same, but "C:\A\" differs by its length
// alone. The casts matter because toupper is undefined for negative values, which bytes above 127
// become where char is signed.
bool SameSpacePath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool MakeNumberedSpaceFolder(std::string& strPath) {
    return MakeNumberedFolder(CreateUserDirectory(), kSpaceFolderNumbers, strPath);
}

// Marks the numbers already in use in one pass, then takes the lowest unmarked one: with entries
// "0", "1", "3" and "notes" the new folder is 2. With nNumbers at 0 or below there is no number to
// give and the result is false.
bool MakeNumberedFolder(const std::string& strUser, int32_t nNumbers, std::string& strPath) {
    // One listing of the folder instead of a look-up per number: a full folder has 60000 names.
    // A file of a number's name blocks that number too.
    std::vector<bool> taken(size_t(std::max(nNumbers, 0)), false);
    std::error_code ec;
    for (fs::directory_iterator it(HostPathOf(strUser.c_str()), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string strName = it->path().filename().string();
        int32_t n = 0;
        auto [pEnd, err] = std::from_chars(strName.data(), strName.data() + strName.size(), n);
        // The whole name must be the number in its plain form. "007" parses as 7 but is not what
        // to_string gives, so it does not block 7; "12a" fails because the parse stops before its
        // end.
        if (err == std::errc() && pEnd == strName.data() + strName.size() && n >= 0 &&
            n < nNumbers && std::to_string(n) == strName)
            taken[size_t(n)] = true;
    }
    const auto free = std::find(taken.begin(), taken.end(), false);
    // Two spaces must never share a folder: with every number taken there is none to give.
    if (free == taken.end()) return false;
    // The position in taken is the number itself. It is appended to strUser as it stands, so
    // strUser must already end in a separator: "C:\U\" and 2 give "C:\U\2\".
    std::string strFolder = strUser + std::to_string(free - taken.begin()) + '\\';
    CreatePathFolders(strFolder.c_str());
    // Success is judged by whether the folder is there now, and strPath is changed only after
    // that, so a failure leaves the caller's text alone.
    if (!IsDirectory(strFolder.c_str())) return false;
    strPath = std::move(strFolder);
    return true;
}

// The stored text is cut to the same limit that SamePassword sets for the typed one. An empty
// stored password matches only an empty text.
bool CheckSpacePassword(const platform::GUID& guid, std::string_view strText) {
    return SamePassword(CutText(Read(guid, "PASSWORD"), kSpacePasswordMax), strText);
}

bool SamePassword(std::string_view strStored, std::string_view strText) {
    // The stored field holds 31 characters: a longer text could only match a cut copy.
    if (strText.size() > kSpacePasswordMax || strStored.size() != strText.size()) return false;
    // The XOR of each pair is gathered in diff without an early exit. "abc" against "abd" leaves
    // 0x63 ^ 0x64 = 7, and since OR never clears a bit, no later pair can hide the difference.
    unsigned char diff = 0;
    for (size_t i = 0; i < strText.size(); ++i)
        diff |= static_cast<unsigned char>(strStored[i] ^ strText[i]);
    return diff == 0;
}

int ReadSpaceOptions() {
    CSpaceOptions options;
    // After the clamp below, a stored 0 becomes 1 and 200 becomes 63.
    options.m_nMaxNumVisit = AtoiText(RegGetString(kSettings, "MaxNumVisit", "20"));
    // A history of no entries would be emptied at once, and a long one is kept in a fixed list.
    options.m_nMaxNumVisit = std::clamp(options.m_nMaxNumVisit, 1, kMaxNumVisitLimit);
    options.m_bRestoreOnVisitor = OnOff("RestoreOnVisitor", "1");
    options.m_bOpenXferedFile = OnOff("OpenXferedFile", "0");
    options.m_bOpenXferedQBXFile = OnOff("OpenXferedQBXFile", "0");
    // The new set is built in a local first, so the lock is held only for the assignment and a
    // reader never gets a mix of old and new options.
    std::lock_guard lock(g_optionsLock);
    g_options = options;
    return 1;
}

int SpaceOptionsExit() {
    // Runs before the lock is taken: g_optionsLock is not recursive, so code called with it held
    // must not ask for SpaceOptions.
    VisitHistoryExit();
    std::lock_guard lock(g_optionsLock);
    // Only this module's reference is dropped; a caller still holding the shared pointer keeps the
    // font alive.
    g_pSmallFont.reset();
    return 1;
}

CSpaceOptions SpaceOptions() {
    std::lock_guard lock(g_optionsLock);
    return g_options;
}

// The values are taken as given: the clamp to 1 to 63 is applied only in ReadSpaceOptions, and
// nothing is written to the settings here.
void SetSpaceOptions(const CSpaceOptions& options) {
    std::lock_guard lock(g_optionsLock);
    g_options = options;
}

// The lock covers both the test and the creation, so two first callers cannot make two fonts. If
// the toolkit gives null, the next call tries again, and a call after SpaceOptionsExit asks for a
// new font.
std::shared_ptr<CStyleFont> SpaceSmallFont() {
    std::lock_guard lock(g_optionsLock);
    // Made at its first use: the toolkit's fonts come with the windows, after the options are
    // read at the start.
    if (!g_pSmallFont) g_pSmallFont = ToolkitPort()->CreateStyleFont("Arial,8");
    return g_pSmallFont;
}
