#pragma once

// The house-and-visitor module's network families as scripts reach them: the script system with
// the test's folder as the base folder, a registry and network log of the test's own, this thread
// as the main thread, and the rows called by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "net/TimedSock.h"
#include "net/vhcall/VhCallNet.h"
#include "platform/net/SocketNotices.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/vhcall/VhCall.h"
#include "testsupport/RegistryScope.h"

namespace nettest {

class CVhNetTest : public sysfunctest::CBaseFolderScriptTest {
protected:
    // The script text the test's FUNCTIONs come from.
    virtual const char* Scripts() const { return "FUNCTION Nothing\nRETURN 0\n"; }

    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        platform::SetMainThreadId(platform::CurrentThreadId());
        OpenProgramLog(EProgramLog::Net);
        ASSERT_EQ(VhCallInit(), 1);
        ASSERT_EQ(VhCallNetInit(), 1);
        Load(Scripts());
        ReadSocketDelays();
    }
    void TearDown() override {
        VhCallNetExit();
        platform::StopSocketNotices();
        platform::MainQueue().RunPending();
        FreeMGBuffer();
        VhCallExit();
        CloseProgramLog(EProgramLog::Net);
        CBaseFolderScriptTest::TearDown();
    }

    // The row's handler with the arguments, NIL up to its maximum.
    CPoly Sys(const char* pszName, std::vector<CPoly> args = {}) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        if (!pRecord) return {};
        args.resize(std::max<size_t>(args.size(), pRecord->m_nMaxArgs));
        return pRecord->m_pHandler(CurrentRuntimeThread(), args.data(), uint32_t(args.size()));
    }
    std::string SysText(const char* pszName, std::vector<CPoly> args = {}) {
        return Sys(pszName, std::move(args)).AsText();
    }
    // Whether the row stops at a path guard's refusal.
    bool Refused(const char* pszName, std::vector<CPoly> args) {
        try {
            Sys(pszName, std::move(args));
        } catch (const CScriptException& e) {
            return std::string(e.File()) == "Syscall.Cpp";
        }
        return false;
    }
    // The line of the script exception a row raises, 0 when it returns.
    int RaisedLine(const char* pszName, std::vector<CPoly> args) {
        try {
            Sys(pszName, std::move(args));
        } catch (const CScriptException& e) {
            EXPECT_STREQ(e.File(), "Vh_call");
            return e.Line();
        }
        return 0;
    }
    CPoly Str(const std::string& s) {
        return sim::NewStringCopy(CurrentRuntimeThread(), s.data(), uint32_t(s.size()));
    }
    // A path in the program folder as scripts write it.
    CPoly ProgramPath(const std::string& strName) { return Str(ProgramFolder() + strName); }
    static CPoly Int(int64_t n) { return CPoly::Int(int32_t(n)); }
    static std::string Bytes(const CPoly& value) {
        const CStringSpan span = value.AsStringSpan();
        return std::string(span.m_pChars, span.m_nLength);
    }

    testsupport::CRegistryScope m_registry;
};

}  // namespace nettest
