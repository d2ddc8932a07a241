/*
 * Reads, writes, deletes, copies and moves the program's settings in the registry below the
 * current user's root. The public functions mostly choose a base (the active profile, the product
 * or an explicit path) and hand over to a few shared helpers, which open the key through OpenKey
 * and convert between bytes and texts or numbers. Tree copies go through memory, so that replacing
 * the target cannot disturb the data being copied. RegistryInit installs the reader through which
 * lower modules get their settings, and RegistryExit takes it away again.
 */
#include "base/settings/Registry.h"

#include <algorithm>
#include "base/sync/SourceSite.h"
#include <utility>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/sync/SpinLock.h"
#include "platform/text/Text1252.h"

using platform::CRegKey;
using platform::CRegKeyInfo;
using platform::CRegValue;
using platform::ERegAccess;
using platform::ERegRoot;
using platform::ERROR_KEY_DELETED;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_SUCCESS;

namespace {

constexpr const char* kModule = "Registry";

constexpr char kMaker[] = "velto";
constexpr char kProduct[] = "Tessarand";
constexpr char kVersion[] = "1.0";
constexpr char kUsers[] = "User";

// The lines the setters name in their failure reports.
constexpr int kLinePutString = 788;
constexpr int kLinePutStringKey = 834;
constexpr int kLinePutProductString = 883;
constexpr int kLinePutDWord = 1005;
constexpr int kLinePutDWordKey = 1101;
constexpr int kLinePutBinary = 1254;
constexpr int kLinePutProductBinary = 1302;

// Settings that the modules below read product-wide whatever profile is active: the base and
// log folders and the trace log's switches are the installation's, not a user's.
constexpr std::pair<const char*, const char*> kProductSettings[] = {
    {"Directories", "PathName"},
    {"Directories", "DebugLog"},
    {"Settings", "ErrorLog"},
    {"Settings", "ErrorMode"},
};

// The key path being built; held only while the path is built and its key opened or created.
SpinMutex g_keyPathLock;
std::string g_strKeyPath;

// Holds the path lock for a scope, so every return out of OpenKey releases it. Copying is disabled
// because a second guard would unlock the same mutex again.
class CKeyPathGuard {
public:
    // The default argument is evaluated where the guard is made, so the lock is given that place's
    // line and not this one.
    explicit CKeyPathGuard(CSourceSite where = CSourceSite::Current()) {
        LockMutex(g_keyPathLock, kModule, where.line());
    }
    ~CKeyPathGuard() { UnlockMutex(g_keyPathLock); }
    CKeyPathGuard(const CKeyPathGuard&) = delete;
    CKeyPathGuard& operator=(const CKeyPathGuard&) = delete;
};

// RootPath("Tessarand", "1.0") gives "Software\velto\Tessarand\1.0". An empty last part leaves a
// trailing backslash, which RegUsersPath removes.
std::string RootPath(std::string_view strPart2, std::string_view strPart3) {
    std::string strPath = "Software\\";
    strPath += kMaker;
    strPath += '\\';
    strPath += strPart2;
    strPath += '\\';
    strPath += strPart3;
    return strPath;
}

// Current is the active user's root, or the product root when no profile is active. Explicit adds
// nothing: the key is already a full path below the current user's root.
enum class EKeyBase { Current, Product, Explicit };

// Read and Write need an existing key and differ in the access asked for; Create also makes a
// missing one.
enum class EKeyOpen { Read, Write, Create };

// Builds the key's path in the shared buffer and opens or creates it under the lock; strPath
// receives the path for a report.
uint32_t OpenKey(EKeyBase base, std::string_view strKey, EKeyOpen how, CRegKey& key,
                 std::string& strPath) {
    CKeyPathGuard guard;
    g_strKeyPath.clear();
    if (base != EKeyBase::Explicit) {
        g_strKeyPath = base == EKeyBase::Current ? RegBasePath() : RegProductBasePath();
        g_strKeyPath += '\\';
    }
    g_strKeyPath += strKey;
    // Copied while the lock is held, because another thread may rebuild the shared path as soon as
    // the guard is gone.
    strPath = g_strKeyPath;
    switch (how) {
        case EKeyOpen::Read:
            return key.Open(ERegRoot::CurrentUser, g_strKeyPath, ERegAccess::Read);
        case EKeyOpen::Write:
            return key.Open(ERegRoot::CurrentUser, g_strKeyPath, ERegAccess::All);
        case EKeyOpen::Create:
            break;
    }
    return key.Create(ERegRoot::CurrentUser, g_strKeyPath, kRegKeyClass);
}

// A value's bytes as text: they end at the first NUL, and a value without one (a number, a
// binary block) gives all of its bytes.
std::string AsText(const std::string& strData) { return strData.substr(0, strData.find('\0')); }

// The default stands in for a missing key or value only; a value that exists but is empty gives an
// empty text. The value's type is not looked at.
std::string GetString(EKeyBase base, std::string_view strKey, std::string_view strName,
                      std::string_view strDef) {
    CRegKey key;
    std::string strPath;
    CRegValue value;
    if (OpenKey(base, strKey, EKeyOpen::Read, key, strPath) != ERROR_SUCCESS ||
        key.QueryValue(strName, value) != ERROR_SUCCESS)
        return std::string(strDef);
    return AsText(value.m_strData);
}

// The stored size must equal the buffer's size exactly, so neither a shorter nor a longer value is
// copied in part. On failure the buffer keeps what it held, which lets a caller preset it.
bool GetExact(EKeyBase base, std::string_view strKey, std::string_view strName,
              std::span<uint8_t> buffer) {
    CRegKey key;
    std::string strPath;
    CRegValue value;
    if (OpenKey(base, strKey, EKeyOpen::Read, key, strPath) != ERROR_SUCCESS ||
        key.QueryValue(strName, value) != ERROR_SUCCESS || value.m_strData.size() != buffer.size())
        return false;
    std::copy(value.m_strData.begin(), value.m_strData.end(), buffer.begin());
    return true;
}

// Takes any value of exactly four bytes, whatever its type, lowest byte first: 05 01 28 0A gives
// 0x0A280105. On failure nValue is left as it was.
bool GetDWord(EKeyBase base, std::string_view strKey, std::string_view strName, uint32_t& nValue) {
    uint8_t bytes[4];
    if (!GetExact(base, strKey, strName, bytes)) return false;
    nValue = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
             uint32_t(bytes[3]) << 24;
    return true;
}

void ReportCreateFailure(const std::string& strPath, int nLine) {
    // A buffer of its own: the program-wide text buffer had no lock.
    std::string strText(kFormatLimit, '\0');
    strText.resize(BufPrintFL(strText.data(), strText.size(), "Couldn't create reg key '%s'",
                              strPath.c_str()));
    AppErrorStr(kModule, nLine, strText.c_str());
}

// Creates the key on the way, so a setting can be written into a section that does not exist yet.
// Only a failure to create the key is reported, under nLine; a failure to set the value shows in
// the result alone.
bool Put(EKeyBase base, std::string_view strKey, std::string_view strName, uint32_t nType,
         std::string_view data, int nLine) {
    CRegKey key;
    std::string strPath;
    if (OpenKey(base, strKey, EKeyOpen::Create, key, strPath) != ERROR_SUCCESS) {
        ReportCreateFailure(strPath, nLine);
        return false;
    }
    return key.SetValue(strName, nType, data) == ERROR_SUCCESS;
}

// A text is stored with its NUL; like the C text it stands for, it ends at its first NUL.
std::string SzData(std::string_view strText) {
    // "ab" is stored as three bytes and an empty text as one, the NUL that AsText cuts off again
    // when reading.
    std::string strData(strText.substr(0, strText.find('\0')));
    strData += '\0';
    return strData;
}

// Shifting fixes the order as lowest byte first on any host, matching GetDWord: 258 becomes 02 01
// 00 00.
std::string DWordData(uint32_t nValue) {
    const char bytes[4] = {char(nValue), char(nValue >> 8), char(nValue >> 16), char(nValue >> 24)};
    return std::string(bytes, sizeof bytes);
}

// Only a view of the caller's bytes, valid as long as they are. Unlike SzData it keeps NUL bytes,
// and no terminator is added.
std::string_view BinaryData(std::span<const uint8_t> data) {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

using CValueList = std::vector<std::pair<std::string, CRegValue>>;

// Asks for index 0, 1, 2 and so on until the store says there are no more. Any other error fails
// the whole read, and the list then holds only the values before it, so callers must not use it.
bool ReadValues(const CRegKey& key, CValueList& values) {
    for (uint32_t i = 0;; ++i) {
        std::string strName;
        CRegValue value;
        uint32_t nError = key.EnumValue(i, strName, value);
        if (nError == ERROR_NO_MORE_ITEMS) return true;
        if (nError != ERROR_SUCCESS) return false;
        values.emplace_back(std::move(strName), std::move(value));
    }
}

// Each value keeps its stored type. Writing stops at the first failure, and the values already
// written stay.
bool WriteValues(CRegKey& key, const CValueList& values) {
    for (const auto& [strName, value] : values)
        if (key.SetValue(strName, value.m_nType, value.m_strData) != ERROR_SUCCESS) return false;
    return true;
}

// A key's tree held in memory, so that a copy never depends on a source that the copy itself
// may delete.
// A sub-key and its tree: a struct of its own because a pair may not hold the tree while the tree
// is still incomplete.
struct CKeyChild;
// The vector may name CKeyChild while that type is still incomplete, as long as it is completed
// before the member is used.
struct CKeyTree {
    std::string m_strClass;
    CValueList m_values;
    std::vector<CKeyChild> m_children;
};
struct CKeyChild {
    std::string m_strName;
    CKeyTree m_tree;
};

// Reads class, values and sub-keys, calling itself once for each sub-key, so the recursion is as
// deep as the key tree. One unreadable sub-key fails the whole read; the partly filled tree must
// then be dropped, as RegCopyTreeTo does before it has touched the target.
bool ReadTree(const CRegKey& key, CKeyTree& tree) {
    CRegKeyInfo info;
    if (key.QueryInfo(info) != ERROR_SUCCESS) return false;
    tree.m_strClass = std::move(info.m_strClass);
    if (!ReadValues(key, tree.m_values)) return false;
    // All names are gathered before the first sub-key is opened, which keeps the enumeration apart
    // from the recursion.
    std::vector<std::string> names;
    for (uint32_t i = 0;; ++i) {
        std::string strName;
        uint32_t nError = key.EnumKey(i, strName);
        if (nError == ERROR_NO_MORE_ITEMS) break;
        if (nError != ERROR_SUCCESS) return false;
        names.push_back(std::move(strName));
    }
    for (std::string& strName : names) {
        CRegKey child;
        CKeyTree subTree;
        if (child.Open(key, strName, ERegAccess::Read) != ERROR_SUCCESS ||
            !ReadTree(child, subTree))
            return false;
        tree.m_children.push_back({std::move(strName), std::move(subTree)});
    }
    return true;
}

// The key must already exist; its own values come first, then each sub-key is created with its
// stored class and filled the same way. Nothing is undone on failure: RegCopyTreeTo deletes the
// incomplete target.
bool WriteTree(CRegKey& key, const CKeyTree& tree) {
    if (!WriteValues(key, tree.m_values)) return false;
    for (const auto& [strName, subTree] : tree.m_children) {
        CRegKey child;
        if (child.Create(key, strName, subTree.m_strClass) != ERROR_SUCCESS ||
            !WriteTree(child, subTree))
            return false;
    }
    return true;
}

// Section and name must both match one pair, without regard to case. Neither pointer may be null;
// the reader in RegistryInit sees to that with OrEmpty.
bool IsProductSetting(const char* pszSection, const char* pszName) {
    for (const auto& [pszProductSection, pszProductName] : kProductSettings)
        if (platform::AnsiCompareNoCase(pszSection, pszProductSection) == 0 &&
            platform::AnsiCompareNoCase(pszName, pszProductName) == 0)
            return true;
    return false;
}

const char* OrEmpty(const char* psz) { return psz ? psz : ""; }

}  // namespace

std::string RegBasePath() {
    // One call supplies both the active flag and the name, so the two belong to the same state.
    const CUserProfileState state = UserProfileState();
    if (!state.m_bActive) return RegProductBasePath();
    return RootPath(kUsers, state.m_strName);
}

std::string RegProductBasePath() { return RootPath(kProduct, kVersion); }

std::string RegUsersPath() {
    std::string strPath = RootPath(kUsers, "");
    // Drops the backslash left by the empty last part, giving "Software\velto\User".
    strPath.pop_back();
    return strPath;
}

void RegSetBasePath() {
    CKeyPathGuard guard;
    g_strKeyPath = RegBasePath();
}

bool RegSectionExists(std::string_view strSection) {
    CRegKey key;
    std::string strPath;
    // An open that fails for any other reason also counts as a missing section.
    return OpenKey(EKeyBase::Current, strSection, EKeyOpen::Read, key, strPath) == ERROR_SUCCESS;
}

std::string RegGetString(std::string_view strSection, std::string_view strName,
                         std::string_view strDef) {
    return GetString(EKeyBase::Current, strSection, strName, strDef);
}

std::string RegGetProductString(std::string_view strSection, std::string_view strName,
                                std::string_view strDef) {
    return GetString(EKeyBase::Product, strSection, strName, strDef);
}

std::string RegGetStringKey(std::string_view strKey, std::string_view strName,
                            std::string_view strDef) {
    return GetString(EKeyBase::Explicit, strKey, strName, strDef);
}

// Unlike RegGetStringKey this creates the key when it is missing, so even a read that ends in the
// default can leave a new key behind. The path is handed to the store directly, without the shared
// buffer and its lock.
std::string RegGetStringAt(std::string_view strKey, std::string_view strName,
                           std::string_view strDef) {
    CRegKey key;
    CRegValue value;
    if (key.Create(ERegRoot::CurrentUser, strKey, kRegKeyClass) != ERROR_SUCCESS ||
        key.QueryValue(strName, value) != ERROR_SUCCESS)
        return std::string(strDef);
    return AsText(value.m_strData);
}

// Empty parts ("a,,b", a trailing ";") add nothing.
int RegGetStringList(std::string_view strSection, std::string_view strName,
                     std::vector<std::string>& list) {
    std::string strText = RegGetString(strSection, strName);
    // An unset list and an empty text both answer 0. Otherwise the answer is 1, even when the text
    // holds nothing but separators; parts are appended to what the list already contains.
    if (strText.empty()) return 0;
    size_t nStart = 0;
    // In "a,,b;" the parts start at 0, 2, 3 and 5. Those at 2 and 5 are empty and skipped, and the
    // next start, 6, lies past the size of 5 and ends the loop.
    while (nStart <= strText.size()) {
        size_t nEnd = strText.find_first_of(",;", nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        if (nEnd > nStart) list.push_back(strText.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return 1;
}

bool RegGetValue(std::string_view strSection, std::string_view strName, uint32_t& nValue) {
    return GetDWord(EKeyBase::Current, strSection, strName, nValue);
}

bool RegGetValueKey(std::string_view strKey, std::string_view strName, uint32_t& nValue) {
    return GetDWord(EKeyBase::Explicit, strKey, strName, nValue);
}

bool RegGetBinary(std::string_view strSection, std::string_view strName,
                  std::span<uint8_t> buffer) {
    return GetExact(EKeyBase::Current, strSection, strName, buffer);
}

bool RegGetProductBinary(std::string_view strSection, std::string_view strName,
                         std::span<uint8_t> buffer) {
    return GetExact(EKeyBase::Product, strSection, strName, buffer);
}

bool RegPutString(std::string_view strSection, std::string_view strName, std::string_view strText) {
    return Put(EKeyBase::Current, strSection, strName, platform::REG_SZ, SzData(strText),
               kLinePutString);
}

bool RegPutStringKey(std::string_view strKey, std::string_view strName, std::string_view strText) {
    return Put(EKeyBase::Explicit, strKey, strName, platform::REG_SZ, SzData(strText),
               kLinePutStringKey);
}

// Writes to the product root even while a user profile is active, so RegGetProductString is its
// counterpart and RegGetString finds the value only when no profile is active.
bool RegPutProductString(std::string_view strSection, std::string_view strName,
                         std::string_view strText) {
    return Put(EKeyBase::Product, strSection, strName, platform::REG_SZ, SzData(strText),
               kLinePutProductString);
}

bool RegPutDWord(std::string_view strSection, std::string_view strName, uint32_t nValue) {
    return Put(EKeyBase::Current, strSection, strName, platform::REG_DWORD, DWordData(nValue),
               kLinePutDWord);
}

bool RegPutDWordKey(std::string_view strKey, std::string_view strName, uint32_t nValue) {
    return Put(EKeyBase::Explicit, strKey, strName, platform::REG_DWORD, DWordData(nValue),
               kLinePutDWordKey);
}

bool RegPutBinary(std::string_view strSection, std::string_view strName,
                  std::span<const uint8_t> data) {
    return Put(EKeyBase::Current, strSection, strName, platform::REG_BINARY, BinaryData(data),
               kLinePutBinary);
}

bool RegPutProductBinary(std::string_view strSection, std::string_view strName,
                         std::span<const uint8_t> data) {
    return Put(EKeyBase::Product, strSection, strName, platform::REG_BINARY, BinaryData(data),
               kLinePutProductBinary);
}

// The name is that of a sub-key, not of a value: the sub-key goes with everything below it.
bool RegDeleteSectionKey(std::string_view strSection, std::string_view strName) {
    CRegKey key;
    std::string strPath;
    // Opened for writing and not created, so deleting from a missing section does not leave an
    // empty one behind.
    if (OpenKey(EKeyBase::Current, strSection, EKeyOpen::Write, key, strPath) != ERROR_SUCCESS) {
        DebugLogF("F RegDE %s %s\n", std::string(strSection).c_str(), std::string(strName).c_str());
        return false;
    }
    return key.DeleteTree(strName) == ERROR_SUCCESS;
}

bool RegDeleteValue(std::string_view strSection, std::string_view strName) {
    CRegKey key;
    std::string strPath;
    if (OpenKey(EKeyBase::Current, strSection, EKeyOpen::Write, key, strPath) != ERROR_SUCCESS)
        return false;
    return key.DeleteValue(strName) == ERROR_SUCCESS;
}

// The key is a full path below the current user's root; no profile or product base is put in
// front, unlike in RegDeleteSectionKey.
bool RegDeleteSubKey(std::string_view strKey, std::string_view strName) {
    CRegKey key;
    if (key.Open(ERegRoot::CurrentUser, strKey, ERegAccess::All) != ERROR_SUCCESS) {
        DebugLogF("F RDEFP RegOp %s\n", std::string(strKey).c_str());
        return false;
    }
    return key.DeleteKey(strName) == ERROR_SUCCESS;
}

bool RegDeleteTree(CRegKey& parent, std::string_view strSubKey) {
    return RegDeleteKeyTree(parent, strSubKey) == ERROR_SUCCESS;
}

// The store deletes a tree in one step, so a failure never leaves half of it behind; it answers
// ERROR_BADKEY for an empty name.
uint32_t RegDeleteKeyTree(CRegKey& parent, std::string_view strSubKey) {
    return parent.DeleteTree(strSubKey);
}

bool RegCopyKey(std::string_view strSource, std::string_view strTarget) {
    CRegKey source;
    CRegKey target;
    // The source is opened first, so a missing source does not create an empty target. A target
    // that exists already is not deleted beforehand, in contrast to RegCopyTreeTo.
    if (source.Open(ERegRoot::CurrentUser, strSource, ERegAccess::Read) != ERROR_SUCCESS ||
        target.Create(ERegRoot::CurrentUser, strTarget, kRegKeyClass) != ERROR_SUCCESS)
        return false;
    return RegCopyKeyTree(source, target);
}

bool RegCopyKeyTree(const CRegKey& source, CRegKey& target) {
    // The name test is passed to the store's copy and compares exactly, case included.
    // RegCopyTreeTo applies no such test and takes every name along.
    return platform::CopyTree(source, target, [](std::string_view strName) {
               return strName == "SPID";
           }) == ERROR_SUCCESS;
}

// Copies the key's own values and none of its sub-keys. All values are read before the first is
// written, so a failed read leaves the target unchanged; target values with other names stay.
bool RegCopyValues(CRegKey& target, const CRegKey& source) {
    CValueList values;
    return ReadValues(source, values) && WriteValues(target, values);
}

// Replaces the target by a copy of the source. The source is read completely into memory first, so
// an unreadable source fails before the target is touched, and a source lying inside the old
// target survives in the copy when that target is deleted.
bool RegCopyTreeTo(CRegKey& targetParent, std::string_view strTarget, const CRegKey& sourceParent,
                   std::string_view strSource) {
    if (strTarget.empty() || strSource.empty()) return false;
    CRegKey source;
    CKeyTree tree;
    if (source.Open(sourceParent, strSource, ERegAccess::Read) != ERROR_SUCCESS ||
        !ReadTree(source, tree))
        return false;
    CRegKey target;
    bool bCreated = false;
    if (target.Create(targetParent, strTarget, tree.m_strClass, &bCreated) != ERROR_SUCCESS)
        return false;
    // An existing target is deleted and created anew instead of being written over; otherwise its
    // old values and sub-keys would remain mixed with the copied ones.
    if (!bCreated) {
        target.Close();
        // The old target stays whole when it cannot be deleted.
        if (!RegDeleteTree(targetParent, strTarget) ||
            target.Create(targetParent, strTarget, tree.m_strClass) != ERROR_SUCCESS)
            return false;
    }
    if (WriteTree(target, tree)) return true;
    // A half-written copy is removed rather than left to pass for a whole one. A former target is
    // already gone by this point, so after this failure neither remains.
    target.Close();
    RegDeleteTree(targetParent, strTarget);
    return false;
}

// A move is a copy followed by deleting the source. The source handle stays open across the copy
// because it is needed afterwards to tell whether the key still exists.
bool RegMoveKey(CRegKey& targetParent, std::string_view strTarget, CRegKey& sourceParent,
                std::string_view strSource) {
    if (strTarget.empty() || strSource.empty()) return false;
    CRegKey source;
    if (source.Open(sourceParent, strSource, ERegAccess::Read) != ERROR_SUCCESS) return false;
    // Deleting the source would take a target inside it along.
    bool bInside = true;
    // Moving "A" to a place below "A\B" is refused here, before anything is written. The flag
    // starts as true and a failed query also refuses, so an unanswered question never leads to a
    // deletion.
    if (source.Contains(targetParent, bInside) != ERROR_SUCCESS || bInside) return false;
    if (!RegCopyTreeTo(targetParent, strTarget, sourceParent, strSource)) return false;
    // A source inside the old target (or the target itself) went with it: the move is complete,
    // and the source's path may name the new copy now.
    CRegKeyInfo info;
    // Moving "X\Sub" onto "X" deletes the old "X" and the source with it. Moving "A" onto itself
    // replaces it, and deleting by name afterwards would destroy the fresh copy.
    if (source.QueryInfo(info) == ERROR_KEY_DELETED) return true;
    // When this deletion fails the answer is false although the copy is complete, so both keys
    // then exist.
    return RegDeleteTree(sourceParent, strSource);
}

void RegistryInit() {
    // The reader sends the few installation-wide settings to the product root and the others to
    // the active profile, which is looked up anew at each call.
    SetSettingsReader([](const char* pszSection, const char* pszName, const char* pszDef) {
        // Null pointers become empty texts first, since neither the comparison nor a string_view
        // may be given a null.
        pszSection = OrEmpty(pszSection);
        pszName = OrEmpty(pszName);
        pszDef = OrEmpty(pszDef);
        return IsProductSetting(pszSection, pszName)
                   ? RegGetProductString(pszSection, pszName, pszDef)
                   : RegGetString(pszSection, pszName, pszDef);
    });
}

// Takes the reader away, so settings are no longer fetched through this module after its exit.
void RegistryExit() { SetSettingsReader(nullptr); }
