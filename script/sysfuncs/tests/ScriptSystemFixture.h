#pragma once

// The script system as one piece, started for a test with the real compiler: a new source store
// per text, FUNCTIONs called by name, every run-time report recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/sync/SpinLock.h"
#include "platform/files/Path.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "testsupport/TempFolder.h"

namespace sysfunctest {

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

// The text past nStart, which moves to its end.
inline std::string Since(const std::string& strText, size_t& nStart) {
    std::string out = strText.substr(std::min(nStart, strText.size()));
    nStart = strText.size();
    return out;
}

class CScriptSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_options = CompilerUserOptions;
        m_reports.clear();
        // With a trace log and without internal output a run-time error ends the script call.
        OpenProgramLog(EProgramLog::Error);
        m_nShow = ShowInternal.exchange(0);
        std::string strError;
        ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
        m_prevReport = SetRunTimeReportHook([this](const std::string& strHeader, const char* psz) {
            m_reports.push_back(strHeader + ": " + psz);
        });
    }
    void TearDown() override {
        SetRunTimeReportHook(std::move(m_prevReport));
        ScriptSystemExit();
        CompilerUserOptions = m_options;
        ShowInternal = m_nShow;
        CloseProgramLog(EProgramLog::Error);
    }

    // Opens a new store that holds the entities of the text (one source file).
    void Load(const std::string& strText) {
        std::filesystem::path file = m_folder.Write("test.uni", strText);
        std::filesystem::path store = m_folder.Path() / "TARN2.AKA";
        {
            CAkasha creator;
            ASSERT_GT(creator.CreateNew(store, file), 0u);
            creator.Close();
        }
        std::string strError;
        ASSERT_TRUE(ScriptSystemOpenStore(store, "", strError)) << strError;
    }
    void Store(uint32_t nKind, const char* pszName, const char* pszClass, const std::string& s) {
        CSourceLockGuard lock(SourceLock());
        TheAkasha()->StoreSource(nKind, pszName, pszClass, s.c_str(), int32_t(s.size()));
    }
    // What the trace log holds so far.
    static std::string Trace() {
        std::ifstream in(ErrorLogFile()->Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // What the network log holds so far; the test opens that log itself.
    static std::string NetText() {
        std::ifstream in(NetLogFile()->Path());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The network log's and the trace log's lines since MarkLogs or the last look.
    void MarkLogs() {
        m_nNetStart = NetText().size();
        m_nTraceStart = Trace().size();
    }
    std::string NewNet() { return Since(NetText(), m_nNetStart); }
    std::string NewTrace() { return Since(Trace(), m_nTraceStart); }
    Routine* Get(const char* pszName) { return RoutineTable()->Get(Symbols.Add(pszName)); }
    // The FUNCTION's result as text; "<none>" when the call did not reach its RETURN.
    std::string Call(const char* pszName, std::vector<CPoly> args = {}) {
        CPoly result;
        if (!SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(),
                             CurrentRuntimeThread()))
            return "<none>";
        return result.AsText();
    }

    testsupport::CTempFolder m_folder{"system"};
    size_t m_nNetStart = 0;
    size_t m_nTraceStart = 0;
    CompilerOptionBlock m_options{};
    uint32_t m_nShow = 0;
    RunTimeReportHook m_prevReport;
    std::vector<std::string> m_reports;
};

// Whether one of the recorded reports holds the text.
inline bool Reported(const std::vector<std::string>& reports, const std::string& strText) {
    for (const std::string& strReport : reports)
        if (strReport.find(strText) != std::string::npos) return true;
    return false;
}

// The same with the test's folder as the base folder, for scripts that name files.
class CBaseFolderScriptTest : public CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        platform::SetBaseFolder(m_folder.Path());
    }
    void TearDown() override {
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }
};

}  // namespace sysfunctest
