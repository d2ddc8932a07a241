// Furniture names arrive in peer messages and archives: whatever the name, the displayed part
// lies inside it, and the tilde text names an atom with that text (case folded, as the
// dictionary folds it).
//
// Input: the name (cut at its first zero byte).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/CompilerFuzzStart.h"
#include "script/runtime/SimSpecial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartCompilerOnce();
    const std::string strName(reinterpret_cast<const char*>(data), size);
    const char* pszName = strName.c_str();
    size_t nLength = std::strlen(pszName);
    const char* pSuffix = SpecialRoutineSuffix(pszName);
    if (pSuffix && (pSuffix < pszName || pSuffix > pszName + nLength)) abort();
    uint32_t nAtom = TildeAtom(pszName);
    if (nAtom) {
        const char* pStart = std::strchr(pszName, '~') + 1;
        const char* pEnd = std::strchr(pStart, '~');
        std::string strText(pStart, pEnd ? size_t(pEnd - pStart) : std::strlen(pStart));
        if (CompareTextsNoCase(strText.c_str(), GetAtomText(nAtom)) != 0) abort();
    }
    return 0;
}
