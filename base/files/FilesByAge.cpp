#include "base/files/FilesByAge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "platform/files/FolderList.h"
#include "platform/threads/Clock.h"

namespace {

uint64_t FileTimeNow() {
    auto since1970 = platform::WallTime().time_since_epoch();
    auto n100ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count() / 100;
    return kFileTimeOf1970 + uint64_t(n100ns);
}

}  // namespace

// Ages count from now in the files' own time base (UTC), so that a file is never younger than 0
// and the order holds in every time zone.
int TimeFlaggedDirToStrArray(const char* pszPattern, std::vector<std::string>& array,
                             bool bAppend) {
    if (!bAppend) array.clear();
    try {
        uint64_t nNow = FileTimeNow();
        for (const platform::CFolderEntry& entry :
             platform::FindFiles(pszPattern ? pszPattern : "")) {
            if (entry.m_bFolder || entry.m_strName.starts_with('.')) continue;
            uint64_t nAge = nNow > entry.m_nLastWrite ? nNow - entry.m_nLastWrite : 0;
            char flag[20];
            std::snprintf(flag, sizeof flag, "%8x%8x", unsigned(nAge >> 32), unsigned(nAge));
            array.push_back(flag + entry.m_strName);
        }
    } catch (...) {
        DebugLogText("C TimeFlaggedDirToStrArray\n");
    }
    return int(array.size());
}

int CompareStringsAsc(const std::string& a, const std::string& b) {
    // std::string compares as unsigned bytes through char_traits<char>.
    return a.compare(b);
}

int CompareStringsDesc(const std::string& a, const std::string& b) { return b.compare(a); }

void StrArraySort(std::vector<std::string>& array, StringCompare fnCompare) {
    std::sort(array.begin(), array.end(), [fnCompare](const std::string& a, const std::string& b) {
        return fnCompare(a, b) < 0;
    });
}
