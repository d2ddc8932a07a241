/*
 * Lists one folder's files, codes them by group and subgroup, and walks those that pass the
 * current filters. ReadFolder or AddFile fills the entries, Classify then writes the codes, and
 * SetFilters chooses what CountFiltered, FirstFiltered and NextFiltered see; an entry added after
 * Classify carries code 0 until it runs again. Caption words the filter by the modes of the last
 * Classify. Caption texts and extension groups are shared by all CFileGroup objects and guarded by
 * StateLock, while an object's own entries have no lock. FiGroupInit has to run before
 * SetExtensionGroup, as it empties the groups.
 */
#include "base/files/FileGroup.h"

#include <time.h>

#include <array>
#include <exception>
#include <mutex>

#include "base/errors/ErrorReport.h"
#include "base/ports/ScriptPort.h"
#include "platform/files/FileType.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"

namespace {

constexpr const char* kModule = "FiGroup";

// Upper bounds in bytes, each inclusive: 10, 100 and 500 KB and 1 MB. A file above the last one
// falls to kLastSubgroup, so the size texts in SubgroupCaption must keep the same five classes.
constexpr std::array<uint64_t, 4> kSizeClassBounds = {10240, 102400, 512000, 1048576};
constexpr int kLastSubgroup = 4;
constexpr size_t kTimeFormatMax = 64;
constexpr size_t kDateTextMax = 64;

// The caption texts, by resource string number.
enum ECaption : uint32_t {
    kSizeCaption = 702,
    kDateCaption = 703,
    kLetterRangeCaption = 704,
    kLetterGroupCaption = 32788,
    kExtensionGroupCaption = 713,
    kFirstDateBound = 764,  // … 767
};
// Captions holds the text of each number at the same index. A number the enum uses must also stand
// in this list, or CaptionText finds nothing for it.
constexpr std::array<uint32_t, 12> kCaptionIds = {702, 703, 704, 705, 706, 32788, 32790,
                                                  713, 764, 765, 766, 767};

struct CExtensionGroup {
    std::vector<std::string> m_extensions;
    std::string m_strName;
};

// Module state; FiGroupInit and FiGroupExit run before and after the lists are used, but the
// lists may be read from more than one thread.
std::mutex StateLock;
std::array<std::string, kCaptionIds.size()> Captions;
std::array<CExtensionGroup, kExtensionGroups> ExtensionGroups;

std::string CaptionText(uint32_t nId) {
    // The text is copied out under the lock, so FiGroupExit on another thread cannot take it away
    // from the caller.
    std::lock_guard lock(StateLock);
    for (size_t i = 0; i < kCaptionIds.size(); ++i)
        if (kCaptionIds[i] == nId) return Captions[i];
    return {};
}

// The extension: the name from its first '.', or "" without one.
std::string_view ExtensionOf(std::string_view name) {
    size_t nDot = name.find('.');
    return nDot == std::string_view::npos ? std::string_view() : name.substr(nDot);
}

int LetterGroup(std::string_view name) {
    // An empty name counts as zero and lands in the other group; so does an accented capital, as
    // only A to Z have groups of their own.
    uint8_t ch = name.empty() ? 0 : platform::AnsiUpper(uint8_t(name[0]));
    return ch >= 'A' && ch <= 'Z' ? ch - 'A' : kOtherLetterGroup;
}

int ExtensionGroup(std::string_view name) {
    std::string_view ext = ExtensionOf(name);
    std::lock_guard lock(StateLock);
    // The first group that lists the extension wins, so an extension entered in two groups belongs
    // to the lower number.
    for (int i = 0; i < kExtensionGroups; ++i)
        for (const std::string& strExt : ExtensionGroups[size_t(i)].m_extensions)
            if (platform::AnsiCompareNoCase(strExt, ext) == 0) return i;
    return kOtherExtensionGroup;
}

int SizeClass(uint64_t nSize) {
    for (size_t i = 0; i < kSizeClassBounds.size(); ++i)
        if (nSize <= kSizeClassBounds[i]) return int(i);
    return kLastSubgroup;
}

template <typename... Args>
std::string Printf(const char* pszFormat, Args... args) {
    // The first call only measures; the buffer then gets one byte more for the terminator snprintf
    // writes, which the resize takes off again.
    int nLength = snprintf(nullptr, 0, pszFormat, args...);
    if (nLength <= 0) return {};
    std::string text(size_t(nLength) + 1, '\0');
    snprintf(text.data(), text.size(), pszFormat, args...);
    text.resize(size_t(nLength));
    return text;
}

std::string SubgroupCaption(int nMode, int nFilter) {
    if (nMode == kSubgroupByLetterRange) {
        std::string strCaption = CaptionText(kLetterRangeCaption);
        // Ranges are six letters wide: filter 1 gives G - L and filter 3 gives S - X. Other values
        // take the open range from Y, where Classify also puts names that do not begin with a
        // letter.
        if (nFilter >= 0 && nFilter <= 3)
            return Printf(", %s %c - %c", strCaption.c_str(), 'A' + 6 * nFilter,
                          'A' + 6 * nFilter + 5);
        return Printf(", %s Y - ", strCaption.c_str());
    }
    if (nMode == kSubgroupBySize) {
        std::string strCaption = CaptionText(kSizeCaption);
        static constexpr std::array<const char*, 5> kFormats = {
            ", %s < 10 KB", ", 10 KB < %s < 100 KB", ", 100 KB < %s < 500 KB",
            ", 500 KB < %s < 1 MB", ", %s > 1 MB"};
        size_t nAt = nFilter >= 0 && nFilter <= 3 ? size_t(nFilter) : 4;
        return Printf(kFormats[nAt], strCaption.c_str());
    }
    if (nMode == kSubgroupByDate) {
        std::string strCaption = CaptionText(kDateCaption);
        std::array<std::string, 4> bounds;
        for (uint32_t i = 0; i < 4; ++i) bounds[i] = CaptionText(kFirstDateBound + i);
        if (nFilter == 0) return Printf(", %s < %s", strCaption.c_str(), bounds[0].c_str());
        // Filter n lies between bounds n - 1 and n, so filter 2 shows the second and third bound
        // texts.
        if (nFilter >= 1 && nFilter <= 3)
            return Printf(", %s < %s < %s", bounds[size_t(nFilter - 1)].c_str(),
                          strCaption.c_str(), bounds[size_t(nFilter)].c_str());
        return Printf(", %s > %s", strCaption.c_str(), bounds[3].c_str());
    }
    return {};
}

}  // namespace

std::optional<std::string> GetFileTypeName(std::string_view ext, bool bWithExt) {
    std::optional<std::string> strName = platform::FileTypeDescription(ext);
    if (strName && bWithExt) *strName += " (" + std::string(ext) + ")";
    return strName;
}

bool SetExtensionGroup(int nGroup, std::vector<std::string> extensions, std::string strName) {
    if (nGroup < 0 || nGroup >= kExtensionGroups) return false;
    std::lock_guard lock(StateLock);
    ExtensionGroups[size_t(nGroup)] = {std::move(extensions), std::move(strName)};
    return true;
}

bool CFileGroup::Append(platform::CFindData find) {
    if (m_entries.size() >= kFileGroupMaxEntries) {
        AppErrorStr(kModule, __LINE__, "OUT OF MEMORY for m_pFDBuf");
        return false;
    }
    m_entries.push_back({std::move(find)});
    return true;
}

int CFileGroup::ReadFolder(std::string_view folder) {
    m_entries.clear();
    m_strFolder = folder;
    if (m_strFolder.empty() || (m_strFolder.back() != '\\' && m_strFolder.back() != '/'))
        m_strFolder += '\\';
    try {
        for (platform::CFindData& find : platform::ListFolder(platform::HostPath(m_strFolder))) {
            if (find.m_strName.starts_with('.')) continue;
            if (find.m_nAttributes & platform::kFileAttrDirectory) continue;
            // A full group ends the listing with the entries it has; Append has already reported
            // it.
            if (!Append(std::move(find))) break;
        }
    } catch (const std::exception& e) {
        // A listing that fails is reported here, but the answer stays 1 with whatever entries were
        // gathered.
        AppErrorStr(kModule, __LINE__, e.what());
    }
    return 1;
}

int CFileGroup::AddFile(std::string_view name) {
    std::optional<platform::CFindData> find =
        platform::FindDataOf(platform::HostPath(m_strFolder + std::string(name)));
    if (!find || (find->m_nAttributes & platform::kFileAttrDirectory)) return -1;
    int nIndex = FindByName(find->m_strName);
    if (nIndex >= 0) {
        // A fresh entry replaces the old one, which also drops its group code and cached icons.
        m_entries[size_t(nIndex)] = {std::move(*find)};
        return nIndex;
    }
    return Append(std::move(*find)) ? Count() - 1 : -1;
}

int CFileGroup::FindByName(std::string_view name) const {
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (platform::AnsiCompareNoCase(m_entries[i].m_find.m_strName, name) == 0) return int(i);
    return -1;
}

int CFileGroup::IconIndex(bool bLarge, int nIndex) {
    if (!Valid(nIndex)) return -1;
    CFileGroupEntry& entry = m_entries[size_t(nIndex)];
    // The reference writes the fetched index back into the entry. A fetch that answers -1 is not
    // remembered and is tried again next time.
    int32_t& nIcon = bLarge ? entry.m_nLargeIcon : entry.m_nSmallIcon;
    if (nIcon == -1) nIcon = platform::FileTypeIconIndex(ExtensionOf(entry.m_find.m_strName));
    return nIcon;
}

std::string CFileGroup::SizeText(int nIndex) const {
    if (!Valid(nIndex)) return {};
    uint64_t nSize = m_entries[size_t(nIndex)].m_find.m_nSize;
    // A bit set above the low 32 means 4 GB or more; below that, 1 byte gives 1KB and 1025 bytes
    // give 2KB.
    if (nSize >> 32) return "> 4GB";
    return std::to_string((nSize + 1023) / 1024) + "KB";
}

std::string CFileGroup::TypeText(int nIndex, bool bWithoutDot) const {
    if (!Valid(nIndex)) return {};
    std::string_view ext = ExtensionOf(m_entries[size_t(nIndex)].m_find.m_strName);
    if (std::optional<std::string> strName = GetFileTypeName(ext, false)) return *strName;
    if (bWithoutDot && !ext.empty()) ext.remove_prefix(1);
    return std::string(ext);
}

std::string CFileGroup::DateText(int nIndex) const {
    if (!Valid(nIndex)) return {};
    time_t nTime = time_t(platform::FileTimeToUnix(m_entries[size_t(nIndex)].m_find.m_nLastWrite));
    tm local{};
    // tm_year counts from 1900, so a negative value is an earlier year; that and a failed
    // conversion fall back to time 0.
    if (!localtime_r(&nTime, &local) || local.tm_year < 0) {
        nTime = 0;
        if (!localtime_r(&nTime, &local)) return {};
    }
    std::string strFormat = ScriptPort()->TimeFormat();
    if (strFormat.size() > kTimeFormatMax) strFormat.resize(kTimeFormatMax);
    char text[kDateTextMax];
    // strftime answers 0 when the result does not fit in the buffer, which gives an empty text
    // here.
    size_t nLength = strftime(text, sizeof text, strFormat.c_str(), &local);
    return std::string(text, nLength);
}

int CFileGroup::Classify(int nGroupMode, int nSubgroupMode) {
    m_nGroupMode = nGroupMode;
    m_nSubgroupMode = nSubgroupMode;
    for (CFileGroupEntry& entry : m_entries) {
        const std::string& strName = entry.m_find.m_strName;
        int nGroup = 0;
        if (nGroupMode == kGroupByLetter) nGroup = LetterGroup(strName);
        if (nGroupMode == kGroupByExtension) nGroup = ExtensionGroup(strName);
        int nSubgroup = kLastSubgroup;
        if (nSubgroupMode == kSubgroupByLetterRange) {
            int nLetter = LetterGroup(strName);
            nSubgroup = nLetter == kOtherLetterGroup ? kLastSubgroup : nLetter / 6;
        } else if (nSubgroupMode == kSubgroupBySize) {
            nSubgroup = SizeClass(entry.m_find.m_nSize);
        }
        // In letter and size modes, "Hello.txt" with 20,000 bytes has letter group 7 and size
        // class 1, so its code is 0x10007. Passes takes the two halves apart again.
        entry.m_nGroupCode = uint32_t(nSubgroup) << 16 | uint32_t(nGroup);
    }
    return 1;
}

void CFileGroup::SetFilters(int16_t nGroupFilter, int16_t nSubgroupFilter) {
    m_nGroupFilter = nGroupFilter;
    m_nSubgroupFilter = nSubgroupFilter;
}

bool CFileGroup::Passes(const CFileGroupEntry& entry) const {
    int nGroup = int(entry.m_nGroupCode & 0xFFFF), nSubgroup = int(entry.m_nGroupCode >> 16);
    return (m_nGroupFilter == -1 || m_nGroupFilter == nGroup) &&
           (m_nSubgroupFilter == -1 || m_nSubgroupFilter == nSubgroup);
}

int CFileGroup::CountFiltered() const {
    int nCount = 0;
    for (const CFileGroupEntry& entry : m_entries) nCount += Passes(entry);
    return nCount;
}

int CFileGroup::FirstFiltered() const { return NextFiltered(-1); }

int CFileGroup::NextFiltered(int nPrevious) const {
    // Starting after nPrevious lets callers walk the matches until -1; a value below -1 starts at
    // the first entry.
    for (int i = std::max(nPrevious + 1, 0); i < Count(); ++i)
        if (Passes(m_entries[size_t(i)])) return i;
    return -1;
}

std::string CFileGroup::Caption() const {
    std::string text;
    if (m_nGroupMode == kGroupByLetter) {
        text = Printf("%s%c", CaptionText(kLetterGroupCaption).c_str(), 'A' + m_nGroupFilter);
    } else if (m_nGroupMode == kGroupByExtension) {
        std::string strName;
        if (m_nGroupFilter >= 0 && m_nGroupFilter < kExtensionGroups) {
            // This lock must be released before CaptionText below, which takes StateLock itself;
            // the mutex is not recursive.
            std::lock_guard lock(StateLock);
            strName = ExtensionGroups[size_t(m_nGroupFilter)].m_strName;
        }
        text = strName + CaptionText(kExtensionGroupCaption);
    }
    if (m_nSubgroupFilter != -1) text += SubgroupCaption(m_nSubgroupMode, m_nSubgroupFilter);
    return text;
}

int FiGroupInit() {
    std::lock_guard lock(StateLock);
    for (size_t i = 0; i < kCaptionIds.size(); ++i)
        Captions[i] = platform::ResourceString(kCaptionIds[i]).value_or("");
    ExtensionGroups = {};
    return 1;
}

int FiGroupExit() {
    std::lock_guard lock(StateLock);
    Captions = {};
    ExtensionGroups = {};
    return 1;
}
