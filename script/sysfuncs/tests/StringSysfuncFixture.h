#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors/AppException.h"
#include "script/runtime/StringHeader.h"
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
    // What a primitive hands back for its argument: the argument itself, the static empty
    // string, or a new NUL-terminated copy.
    enum class EResult { Itself, StaticEmpty, Copy };
    static void ExpectResultKind(const CPoly& result, const CPoly& arg, EResult eResult) {
        switch (eResult) {
            case EResult::Itself:
                EXPECT_EQ(result.Chars(), arg.Chars());
                break;
            case EResult::StaticEmpty:
                EXPECT_EQ(result.Chars(), EmptyString());
                break;
            case EResult::Copy:
                EXPECT_NE(result.Chars(), arg.Chars());
                EXPECT_EQ(result.Chars()[result.Length()], '\0');
                break;
        }
    }
    // The record of a name with its argument counts and result word; null (and a failure) when
    // the name has none.
    static const SysfuncRecord* ExpectRecord(const char* pszName, int nMin, int nMax,
                                             uint32_t nResult) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        if (!pRecord) return nullptr;
        EXPECT_EQ(pRecord->m_nMinArgs, nMin);
        EXPECT_EQ(pRecord->m_nMaxArgs, nMax);
        EXPECT_EQ(pRecord->m_nResult, nResult);
        return pRecord;
    }
    // A string behind a header of our choice (read-only or not), followed by its NUL.
    CPoly WithHeader(std::string_view text, uint32_t nHeader) {
        std::string& block = m_texts.emplace_back(4 + text.size() + 1, '\0');
        text.copy(block.data() + 4, text.size());
        SetStringHeader(block.data() + 4, nHeader);
        return CPoly::String(block.data() + 4, uint32_t(text.size()));
    }
    // Each call makes one argument-type report that names its function.
    void ExpectArgErrors(std::initializer_list<std::pair<const char*, std::vector<CPoly>>> calls) {
        for (const auto& [pszName, args] : calls) {
            SCOPED_TRACE(pszName);
            size_t nBefore = Errors().size();
            CallWith(pszName, args);
            ASSERT_EQ(Errors().size(), nBefore + 1);
            EXPECT_NE(Errors().back().find(pszName), std::string::npos) << Errors().back();
        }
    }

    // The call raised the script exception, as a refusing guard does.
    bool Raises(const char* pszName, std::vector<CPoly> args) {
        try {
            CallWith(pszName, args);
        } catch (const CScriptException&) {
            return true;
        }
        return false;
    }

    std::deque<std::string> m_texts;
};

}  // namespace sysfunctest
