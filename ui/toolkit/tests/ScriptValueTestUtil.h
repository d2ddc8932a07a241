#pragma once

// Script values for the toolkit's menu tests, made in the calling thread's heap with collection
// locked, so that nothing moves while they are put together; script calls as log lines; fixed
// text metrics.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/RuntimeThread.h"
#include "ui/toolkit/skin/SkinFrame.h"

namespace toolkittest {

inline CPoly Str(const char* psz) {
    RuntimeThread& thread = CurrentRuntimeThread();
    const uint32_t n = uint32_t(std::strlen(psz));
    char* pChars = DynAllocString(thread, int32_t(n));
    if (n) std::memcpy(pChars, psz, n);
    return CPoly::String(pChars, n);
}

// The elements are made by the caller before the call, so collection is locked around it all.
inline CPoly Arr(std::initializer_list<CPoly> values) {
    RuntimeThread& thread = CurrentRuntimeThread();
    ArrayHead* pHead = DynAllocArray(thread, uint32_t(values.size()));
    uint32_t i = 0;
    for (const CPoly& value : values) pHead->m_pElements[i++] = value;
    return CPoly::Array(pHead);
}

inline std::string TextOf(const CPoly& value) {
    CStringSpan span = value.AsStringSpan();
    return span.m_pChars ? std::string(span.m_pChars, span.m_nLength) : std::string();
}

// "Name arg arg" of a script call as tests log it: NIL, arrays as {a,b}, others as text.
inline std::string CallText(uint32_t nAtom, uint32_t nArgs, const CPoly* pArgs) {
    std::string strCall = Symbols.Text(nAtom);
    for (uint32_t i = 0; i < nArgs; ++i) {
        strCall += " ";
        if (pArgs[i].IsNil()) {
            strCall += "NIL";
        } else if (pArgs[i].Tag() == kPolyArray) {
            strCall += "{";
            for (uint32_t k = 0; k < pArgs[i].Head()->m_nCount; ++k)
                strCall += (k ? "," : "") + TextOf(pArgs[i].Head()->m_pElements[k]);
            strCall += "}";
        } else {
            strCall += TextOf(pArgs[i]);
        }
    }
    return strCall;
}

// 10 pixels per character in the menu font; 12 high, the separators' "AAAAA" 16.
class CFixedMenuMeasurer : public ISkinMenuMeasurer {
public:
    int32_t TextWidth(EStyleFont nFont, std::string_view strText) override {
        EXPECT_EQ(nFont, SF_MENU);
        return int32_t(strText.size()) * 10;
    }
    int32_t TextHeight(EStyleFont nFont, std::string_view strText) override {
        EXPECT_EQ(nFont, SF_MENU);
        return strText == "AAAAA" ? 16 : 12;
    }
};

// Atoms and a heap whose collections wait until the test allows them.
class CScriptValueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        CollectLock(CurrentRuntimeThread());
    }
    void TearDown() override {
        CollectUnlock(CurrentRuntimeThread());
        SymbolsExit();
    }
    // Runs a collection now, lock or not.
    void Collect() { DynCollectNow(CurrentRuntimeThread()); }
};

}  // namespace toolkittest
