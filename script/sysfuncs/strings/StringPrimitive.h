#pragma once

// What the string primitives share: the tag check of their one argument, new strings of the
// thread's heap and their records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/DynMemory.h"
#include "script/runtime/SimError.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace sysfuncs {

// A primitive over one argument of tag nTag: Fn gets its slot, which stays valid (and is updated)
// across allocations. Any other tag is the argument error, which answers the default result.
template <uint32_t nTag, CPoly (*Fn)(RuntimeThread& thread, CPoly* pArg)>
CPoly OneArgPrimitive(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != nTag)
        return ArgErrorExit(thread, &OneArgPrimitive<nTag, Fn>, pArgs, nArgs);
    return Fn(thread, pArgs);
}

template <CPoly (*Fn)(RuntimeThread& thread, CPoly* pArg)>
inline constexpr SysfuncHandler StringPrimitive = &OneArgPrimitive<kPolyString, Fn>;

// The one empty string as a value.
inline CPoly EmptyStringValue() { return CPoly::String(EmptyString(), 0); }

inline std::string_view TextOf(const CPoly& s) { return {s.Chars(), s.Length()}; }

// n new characters (not set); 0 gives the static empty string. A length the heap's reserve
// could never hold fails as a request beyond the reserve does.
inline char* NewChars(RuntimeThread& thread, size_t n) {
    if (n > size_t(INT32_MAX)) OutOfDynamicMemory(thread, 0, n, 0);
    return DynAllocString(thread, int32_t(n));
}

// A new string of the thread's heap holding the bytes (NULs included); "" is the static empty
// string.
inline CPoly NewStringValue(RuntimeThread& thread, std::string_view text) {
    if (text.empty()) return EmptyStringValue();
    char* pChars = NewChars(thread, text.size());
    std::memcpy(pChars, text.data(), text.size());
    return CPoly::String(pChars, uint32_t(text.size()));
}

// An array of new strings, allocated without a collection in between so no element moves.
inline CPoly NewStringArray(RuntimeThread& thread, const std::vector<std::string>& texts) {
    size_t nBytes = ArrayBlockSize(texts.size());
    for (const std::string& s : texts) nBytes += StringBlockSize(uint32_t(s.size()));
    DynReserve(thread, nBytes);
    CollectLock(thread);
    ArrayHead* pHead = DynAllocArray(thread, uint32_t(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i)
        pHead->m_pElements[i] = NewStringValue(thread, texts[i]);
    CollectUnlock(thread);
    return CPoly::Array(pHead);
}

inline constexpr uint32_t kStringResult = SYSFUNC_PRIMITIVE | kPolyString;

// The record of a primitive with one argument of the mask.
inline SysfuncRecord OneArgRecord(const char* pszName, SysfuncHandler pHandler, uint32_t nMask,
                                  uint32_t nResult, const char* pszHelp) {
    return SysfuncFixedRecord(pszName, pHandler, 1, {nMask}, nResult, pszHelp);
}

}  // namespace sysfuncs
