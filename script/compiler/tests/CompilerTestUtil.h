#pragma once

// A compilation's surroundings for the compiler's tests: a fresh Symbols and FixedSymbols, a
// trace log of its own, recorded boxes and editor requests, and the options at their defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/tests/ReportTestUtil.h"
#include "script/compiler/Compiler.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"

namespace compilertest {

struct CMessage {
    int nLevel;
    std::string strText;
};

// One token as the tests compare it: its code and its text.
struct CTok {
    int32_t nKind;
    std::string strText;
    bool operator==(const CTok&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const CTok& tok) {
    return out << "{" << tok.nKind << ", \"" << tok.strText << "\"}";
}

class CCompilerTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(SymbolsInit());
        ASSERT_TRUE(FixedSymbolsInit());
        CompilerFreeBuffers();
        // Boxes are shown and answered, so that reports of warnings carry on.
        ShowInternal = 1;
        RecordBoxes();
        m_prevEditor = SetCompilerEditorHook(
            [this](const CCompilerEditorRequest& request) { m_requests.push_back(request); });
    }
    void TearDown() override {
        SetCompilerEditorHook(std::move(m_prevEditor));
        CompilerFreeBuffers();
        FixedSymbolsExit();
        SymbolsExit();
        ReportTest::TearDown();
    }

    // A compiler over the text that records its messages.
    std::unique_ptr<CCompiler> MakeCompiler(
        const std::string& strText, const CompilerOptionBlock& options = kUserOptionDefaults) {
        m_strSource = strText;
        auto pCompiler = std::make_unique<CCompiler>(options);
        pCompiler->SetSource(m_strSource.c_str());
        pCompiler->SetMessageSink([this](int nLevel, const std::string& strMsg) {
            m_messages.push_back({nLevel, strMsg});
        });
        return pCompiler;
    }

    // Every token up to the end of the text (which is not listed); false when the compilation
    // ended on the way.
    bool Lex(const std::string& strText, std::vector<CTok>& tokens,
             const CompilerOptionBlock& options = kUserOptionDefaults) {
        std::unique_ptr<CCompiler> pCompiler = MakeCompiler(strText, options);
        CCompiler& c = *pCompiler;
        return c.Run([&] {
            for (int i = 0; i < 10000; ++i) {
                c.NextToken();
                if (c.m_nToken == kTokEndOfText) return;
                tokens.push_back({c.m_nToken, c.TokenText()});
            }
        });
    }
    std::vector<CTok> Lex(const std::string& strText) {
        std::vector<CTok> tokens;
        EXPECT_TRUE(Lex(strText, tokens)) << strText;
        return tokens;
    }
    // The text of the last message, without its prefix up to ": ".
    std::string LastMessage() const {
        if (m_messages.empty()) return "<none>";
        const std::string& strText = m_messages.back().strText;
        size_t n = strText.find("): ");
        return n == std::string::npos ? strText : strText.substr(n + 3);
    }

    std::string m_strSource;
    std::vector<CMessage> m_messages;
    std::vector<CCompilerEditorRequest> m_requests;
    CompilerEditorHook m_prevEditor;
};

}  // namespace compilertest
