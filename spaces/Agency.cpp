#include "spaces/Agency.h"

#include <algorithm>
#include <system_error>

#include "base/errors/ErrorReport.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WaitCursor.h"
#include "base/program/AppHooks.h"
#include "base/settings/ProtectedSettings.h"
#include "base/settings/Registry.h"
#include "platform/files/FolderList.h"
#include "platform/files/Path.h"
#include "platform/process/LastError.h"
#include "platform/text/Text1252.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "spaces/AgencyStrings.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace fs = std::filesystem;

namespace {

constexpr char kSourceFile[] = "Vh_agen.cpp";
constexpr int kLineNoBase = 797;
constexpr int kLineBaseTooLong = 805;
constexpr int kLineDelete = 1422;
// Paths found that FindIn remembers before it starts anew.
constexpr size_t kFoundMax = 1 << 16;

std::unique_ptr<CAgency> g_pAgency;

bool EndsWithSeparator(std::string_view s) {
    return !s.empty() && (s.back() == '\\' || s.back() == '/');
}

// Every start makes its folders: one mkdir each when the parent is there, whether the folder is
// new or old. *pbMade tells whether this call made it.
bool MakeFolder(const fs::path& folder, bool* pbMade = nullptr) {
    std::error_code ec;
    bool bMade = fs::create_directory(folder, ec);
    if (ec) {
        bMade = fs::create_directories(folder, ec);
        if (!fs::is_directory(folder, ec)) return false;
    }
    if (pbMade) *pbMade = bMade;
    return true;
}

// The host folder of a type below the agency's host folder, matched as HostPath matches it. A
// base just made holds nothing another spelling could match.
fs::path TypeHostFolder(const fs::path& hostBase, bool bNewBase, std::string_view strTag) {
    if (bNewBase) return hostBase / platform::AnsiToUtf8(strTag);
    return platform::MatchInFolder(hostBase, strTag)
        .value_or(hostBase / platform::AnsiToUtf8(strTag));
}

std::string_view TypeTag(int32_t nType) { return kAgencyItemTypes[size_t(nType)].m_strTag; }
std::string_view TypeExtension(int32_t nType) {
    return kAgencyItemTypes[size_t(nType)].m_strExtension;
}
bool ValidType(int32_t nType) { return nType >= 0 && nType < kAgencyTypeCount; }

}  // namespace

// ---- names ----

std::string AgencyLetterFolder(std::string_view strName) {
    int32_t nSum = 0;
    for (char ch : strName.substr(0, strName.find('.'))) nSum += int8_t(ch);
    // The remainder keeps the sign of the sum, as stored items expect.
    return std::string(1, char('A' + nSum % 26)) + "\\";
}

bool IsSystemName(std::string_view strName) { return strName.starts_with("__"); }

bool IsSystemItemName(std::string_view strName, int32_t nType) {
    return (nType == kAgencyBMP || nType == kAgencyJPG) && IsSystemName(strName);
}

bool IsAgencyItemName(std::string_view strName) {
    if (strName.empty() || strName == "." || strName == "..") return false;
    return std::none_of(strName.begin(), strName.end(), [](char ch) {
        uint8_t c = uint8_t(ch);
        return c < 0x20 || c == 0x7F || ch == '\\' || ch == '/' || ch == ':';
    });
}

// ---- creation ----

CAgency::CAgency() {
    std::string strDrive = RegGetString("Initial", "InstallCDDrive", "D");
    m_nCDDrive = strDrive.empty() ? -1 : platform::AnsiUpper(uint8_t(strDrive[0])) - 'A';
    if (m_nCDDrive < 0) m_nCDDrive = 4;
    SetBase();
}

CAgency::~CAgency() = default;

void CAgency::SetBase() {
    std::string strBase = RegGetString(kAgencySection, kAgencyValue);
    if (strBase.empty()) FatalAppError(kSourceFile, kLineNoBase, kStrAgencyMissing);
    if (strBase.size() > kAgencyMaxBase)
        FatalAppError(kSourceFile, kLineBaseTooLong, kStrAgencyTooLong);
    if (!EndsWithSeparator(strBase)) strBase += '\\';
    const fs::path hostBase = platform::HostPath(strBase);
    bool bNewBase = false;
    if (!MakeFolder(hostBase, &bNewBase))
        FatalAppError(kSourceFile, kLineNoBase, kStrAgencyMissing);
    m_strBase = strBase;

    // The base is matched once; each type's folder only in it.
    for (int32_t nType = 0; nType < kAgencyTypeCount; ++nType) {
        std::string strFolder = m_strBase + std::string(TypeTag(nType));
        fs::path hostFolder = TypeHostFolder(hostBase, bNewBase, TypeTag(nType));
        if (!MakeFolder(hostFolder)) ErrorStr(strFolder.c_str(), kStrNoFolder);
        m_astrTypeFolder[size_t(nType)] = strFolder + "\\";
        m_hostTypeFolder[size_t(nType)] = std::move(hostFolder);
    }
    for (int32_t nType : {kAgencyBMP, kAgencyJPG})
        for (char ch = 'A'; ch <= 'Z'; ++ch)
            MakeFolder(m_hostTypeFolder[size_t(nType)] / std::string(1, ch));
    MakeFolder(TypeHostFolder(hostBase, bNewBase, "USER_SPC"));

    // The paints lie in the program folder, not the agency's.
    m_strPaints = ProgramFolder() + "Paints\\";
    m_hostPaints = platform::HostPath(m_strPaints);
    MakeFolder(m_hostPaints);
}

// ---- paths ----

std::string CAgency::GetItemFolder(int32_t nMode, int32_t nType, std::string_view strName) const {
    if (!ValidType(nType)) return {};
    if (nMode == kAgencyCD)
        return std::string(1, char('A' + m_nCDDrive)) + ":\\TESSARAND\\ART\\" +
               std::string(TypeTag(nType)) + "\\";
    if (nMode == kAgencySystem && !strName.empty())
        return m_strBase + std::string(TypeTag(nType)) + "\\" + AgencyLetterFolder(strName);
    if (nType == kAgencySPC) {
        const CUserProfileState profile = UserProfileState();
        if (profile.m_bActive) return m_strBase + "USER_SPC\\" + profile.m_strName + "\\";
    }
    return m_astrTypeFolder[size_t(nType)];
}

std::string CAgency::MakeItemPath(int32_t nMode, std::string_view strName, int32_t nType) const {
    if (!ValidType(nType) || !IsAgencyItemName(strName)) return {};
    std::string strPath = GetItemFolder(nMode, nType, strName);
    strPath += strName;
    if (nType != kAgencyJPG) strPath += TypeExtension(nType);
    return strPath;
}

std::string CAgency::MakeOutfitName(std::string_view strTemplate, std::string_view strOutfit) {
    return std::string(strTemplate) + "@" + std::string(strOutfit);
}

std::string CAgency::MakeGraphDescName(std::string_view strOwner, std::string_view strPart) {
    std::string strName = MakeOutfitName(strOwner, strPart);
    for (char& ch : strName) ch = char(platform::AnsiUpper(uint8_t(ch)));
    return strName;
}

int32_t CAgency::TypeFromExtension(std::string_view strFileName) {
    size_t nDot = strFileName.rfind('.');
    if (nDot == std::string_view::npos) return -1;
    std::string_view ext = strFileName.substr(nDot);
    for (const CAgencyItemType& type : kAgencyItemTypes)
        if (platform::AnsiCompareNoCase(ext, type.m_strExtension) == 0) return type.m_nIndex;
    return -1;
}

// The CD art folder keeps its drive text for the scripts; on this host the installation drive
// prefix names the base folder, as the system functions resolve it.
fs::path CAgency::HostFolder(int32_t nMode, int32_t nType, std::string_view strName) const {
    if (nMode == kAgencyUser && !(nType == kAgencySPC && UserProfileActive))
        return m_hostTypeFolder[size_t(nType)];
    std::string strFolder = GetItemFolder(nMode, nType, strName);
    if (nMode == kAgencyCD) {
        std::string strDrive = InstallDrivePrefix();
        if (platform::AnsiCompareNoCase(std::string_view(strFolder).substr(0, strDrive.size()),
                                        strDrive) == 0)
            return platform::HostPath(strFolder.substr(strDrive.size()));
    }
    if (strFolder == m_astrTypeFolder[size_t(nType)]) return m_hostTypeFolder[size_t(nType)];
    return platform::HostPath(strFolder);
}

// ---- generic operations ----

// A place holds the item when a plain file of that name lies there; whoever opens it reports
// what keeps it from being read. What was found is remembered by the name asked, so that an
// item asked again costs one stat however its case differs from the file's.
bool CAgency::FindIn(const fs::path& folder, std::string_view strFile, std::string& strPath) const {
    std::string strKey = folder.native();
    strKey += '\0';
    strKey += strFile;
    std::string strFound;
    {
        std::lock_guard lock(m_foundMutex);
        if (auto it = m_found.find(strKey); it != m_found.end()) strFound = it->second;
    }
    if (!strFound.empty()) {
        std::optional<platform::CFileStat> stat = platform::FileStatOf(strFound);
        if (stat && stat->m_kind == platform::EFileKind::Plain) {
            strPath = std::move(strFound);
            return true;
        }
        std::lock_guard lock(m_foundMutex);
        m_found.erase(strKey);
    }
    std::optional<fs::path> path = platform::MatchFileInFolder(folder, strFile);
    if (!path) return false;
    strPath = path->string();
    std::lock_guard lock(m_foundMutex);
    if (m_found.size() >= kFoundMax) m_found.clear();
    m_found.emplace(std::move(strKey), strPath);
    return true;
}

bool CAgency::FindItemFile(std::string& strPath, std::string_view strName, int32_t nType) const {
    if (!ValidType(nType) || !IsAgencyItemName(strName)) return false;
    std::string strFile(strName);
    if (nType != kAgencyJPG) strFile += TypeExtension(nType);
    if (FindIn(HostFolder(kAgencyUser, nType, strName), strFile, strPath)) return true;
    if (nType == kAgencyJPG && FindIn(m_hostPaints, strFile, strPath)) return true;
    if (FindIn(HostFolder(kAgencyCD, nType, strName), strFile, strPath)) return true;
    return IsSystemItemName(strName, nType) &&
           FindIn(HostFolder(kAgencySystem, nType, strName), strFile, strPath);
}

bool CAgency::ItemExists(std::string_view strName, int32_t nType) const {
    std::string strPath;
    return FindItemFile(strPath, strName, nType);
}

std::unique_ptr<platform::File> CAgency::OpenItem(std::string_view strName, int32_t nType) const {
    std::string strPath;
    if (!FindItemFile(strPath, strName, nType)) return nullptr;
    auto pFile = std::make_unique<platform::File>();
    if (!pFile->Open(strPath, platform::File::modeRead | platform::File::shareDenyWrite))
        return nullptr;
    return pFile;
}

std::unique_ptr<platform::File> CAgency::CreateItem(int32_t nMode, std::string_view strName,
                                                    int32_t nType) const {
    std::string strPath = MakeItemPath(nMode, strName, nType);
    if (strPath.empty()) return nullptr;
    fs::path host = platform::HostPath(strPath);
    // Letter folders below "A" and a new user's space folder are made on first write.
    MakeFolder(host.parent_path());
    auto pFile = std::make_unique<platform::File>();
    platform::FileException error(platform::EFileCause::None, 0, strPath);
    if (!pFile->Open(host.string(),
                     platform::File::modeCreate | platform::File::modeWrite |
                         platform::File::shareExclusive,
                     &error)) {
        FileProblemDlg(&error, strPath.c_str());
        return nullptr;
    }
    return pFile;
}

bool CAgency::DeleteItem(std::string_view strName, int32_t nType, bool bQuiet) const {
    std::string strPath;
    if (!FindItemFile(strPath, strName, nType)) return false;
    std::error_code ec;
    if (fs::remove(strPath, ec)) return true;
    if (!bQuiet)
        AppErrorBox(strPath.c_str(), kSourceFile, kLineDelete,
                    platform::SystemErrorFromErrno(ec.value()), true);
    return false;
}

// Listed in name order, so that what a user sees does not follow the host's folder order.
int32_t CAgency::ListItems(int32_t nType, std::vector<std::string>& names,
                           bool bSkipSystem) const {
    names.clear();
    if (!ValidType(nType)) return 0;
    CWaitCursor wait;
    std::string strPattern = m_hostTypeFolder[size_t(nType)].string() + "/*" +
                             std::string(TypeExtension(nType));
    for (const platform::CFolderEntry& entry : platform::FindFiles(strPattern)) {
        if (entry.m_bFolder) continue;
        std::string strName = entry.m_strName.substr(0, entry.m_strName.rfind('.'));
        if (bSkipSystem && IsSystemName(strName)) continue;
        names.push_back(std::move(strName));
    }
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::AnsiCompareNoCase(a, b) < 0;
    });
    return int32_t(names.size());
}

// ---- the program's agency ----

CAgency* TheAgency() { return g_pAgency.get(); }

void AgencyCreate() {
    if (g_pAgency) return;
    // The folder decides where every item is written: scripts may read it, never change it.
    ProtectSetting(kAgencySection, kAgencyValue);
    if (RegGetString(kAgencySection, kAgencyValue).empty())
        RegPutString(kAgencySection, kAgencyValue, kAgencyDefaultFolder);
    g_pAgency = std::make_unique<CAgency>();
}

void AgencyDelete() { g_pAgency.reset(); }
