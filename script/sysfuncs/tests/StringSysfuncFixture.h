#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace sysfunctest {

// Calls of the string primitives by name with texts that may hold NULs and bytes from 128 up.
class CStringSysfuncTest : public CRegisteredSysfuncTest {
protected:
    // A STRING over characters that live as long as the test.
    CPoly Str(std::string_view text) {
        const std::string& kept = m_texts.emplace_back(text);
        return CPoly::String(kept.data(), uint32_t(kept.size()));
    }
    CPoly Call(const char* pszName, CPoly arg) { return CallByName(pszName, {arg}); }
    // The text of a STRING result, or a marker naming the tag it has instead.
    static std::string Text(const CPoly& value) {
        if (value.m_nTag != kPolyString) return "<tag " + std::to_string(value.m_nTag) + ">";
        return std::string(value.Chars(), value.Length());
    }
    std::string CallText(const char* pszName, std::string_view text) {
        return Text(Call(pszName, Str(text)));
    }

    std::deque<std::string> m_texts;
};

}  // namespace sysfunctest
