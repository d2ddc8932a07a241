// The thing lines of a new user's template space records name picture files that are copied
// from the agency's picture folder: whatever the record holds, every name taken is one plain
// file name, and a line never gives more than one.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "spaces/Agency.h"
#include "spaces/User.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    size_t nThingLines = 0;
    for (size_t nPos = 0; nPos < text.size();) {
        size_t nEnd = text.find('\n', nPos);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        // A long line is read in pieces; each piece may be a thing line of its own.
        nThingLines += (nEnd - nPos) / 2999 + 1;
        nPos = nEnd + 1;
    }
    const std::vector<std::string> names = ThingFileNames(text);
    if (names.size() > nThingLines) std::abort();
    for (const std::string& strName : names) {
        if (!IsAgencyItemName(strName)) std::abort();
        if (strName.find('\\') != std::string::npos || strName.find('/') != std::string::npos)
            std::abort();
    }
    return 0;
}
