// Path texts come from scripts. Each answer stays within 259 characters, a valid name holds no
// character a name may not, a full name starts at a root, and the split parts put the text
// back together.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/sysfuncs/files/PathSysfuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view input(reinterpret_cast<const char*>(pData), nSize);
    std::string strValid = sysfuncs::ValidPathName(input);
    if (strValid.size() > sysfuncs::kPathTextMax) abort();
    if (strValid.find_first_of("\"*/:<>?\\|") != std::string::npos) abort();

    std::string strFull = sysfuncs::FullPathName(input, "/base/", "D:\\Tessarand\\");
    if (strFull.size() > sysfuncs::kPathTextMax || strFull.find('/') != std::string::npos) abort();
    bool bRooted = strFull.starts_with("\\\\") || (strFull.size() >= 3 && strFull[1] == ':');
    if (!strFull.empty() && !bRooted) abort();

    sysfuncs::CPathParts parts = sysfuncs::SplitPathParts(input);
    if (parts.m_strDrive + parts.m_strDir + parts.m_strName + parts.m_strExt != input) abort();
    return 0;
}
