// The script system as one piece: compiled scripts from the source store, run by the machine,
// and the routine and class tables dropping what the store changes, with the real compiler.
#include "script/sysfuncs/core/ScriptSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimExec.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

using sysfunctest::CSourceLockGuard;
using ScriptSystemTest = sysfunctest::CScriptSystemTest;

TEST_F(ScriptSystemTest, StoredTextsCompileAndChangesDropWhatWasCompiled) {
    Load(
        "FUNCTION Answer\nRETURN 1\n"
        "FUNCTION Main\nLOCAL c := Counter{}\nRETURN c.Get() * 10 + Answer()\n"
        "CLASS Counter\nn\n"
        "ON Counter Get\nRETURN 4\n");
    EXPECT_EQ(Call("Main"), "41");

    // The new texts compile at their next use; Main's call site, bound at its first run to the
    // old Answer (REFRESH 0), keeps the old body.
    Store(kSourceFunction, "Answer", nullptr, "FUNCTION Answer\r\nRETURN 2\r\n");
    Store(kSourceOn, "Get", "Counter", "ON Counter Get\r\nRETURN 5\r\n");
    EXPECT_EQ(Call("Answer"), "2");
    EXPECT_EQ(Call("Main"), "51");

    // Deleted: nothing is left to call.
    {
        CSourceLockGuard lock(SourceLock());
        TheAkasha()->DeleteSource(kSourceFunction, "Answer", nullptr);
    }
    EXPECT_EQ(RoutineTable()->Find(Symbols.Add("Answer")), nullptr);
    EXPECT_EQ(Call("Answer"), "<none>");

    // Flushed: everything compiles again at its next use, Main with the new Answer.
    Store(kSourceFunction, "Answer", nullptr, "FUNCTION Answer\r\nRETURN 3\r\n");
    TheAkasha()->FlushCompiled();
    EXPECT_EQ(RoutineTable()->Used(), 0u);
    EXPECT_EQ(ClassTable.FindClass(Symbols.Add("Counter")), nullptr);
    TheAkasha()->ProvideAll();
    EXPECT_NE(RoutineTable()->Find(Symbols.Add("Main")), nullptr);
    EXPECT_NE(ClassTable.FindClass(Symbols.Add("Counter")), nullptr);
    EXPECT_EQ(Call("Main"), "53");
    EXPECT_EQ(m_reports, std::vector<std::string>{"RT Error::: Routine 'Answer' invalid"});
}

// An early-bound caller follows a replaced FUNCTION only when the FUNCTION was refreshable; a
// saved code handle runs the body it was made of either way.
TEST_F(ScriptSystemTest, ReplacedFunctionRedirectsEarlyBoundCallersByRefreshMode) {
    struct Case {
        int32_t nRefresh;
        const char* pszCallerAfter;
    };
    for (auto [nRefresh, pszCallerAfter] : {Case{1, "2"}, Case{0, "1"}}) {
        SCOPED_TRACE(nRefresh);
        TearDown();
        SetUp();
        CompilerUserOptions.Set(kOptRefresh, nRefresh);
        Load(
            "FUNCTION Callee\nRETURN 1\n"
            "FUNCTION Caller\nRETURN Callee()\n"
            "FUNCTION RunSaved(h)\nRETURN CodeExec(h)\n");
        Routine* pOld = Get("Callee");
        ASSERT_NE(pOld, nullptr);
        ASSERT_EQ(pOld->m_nRefresh, nRefresh);
        ASSERT_NE(Get("Caller"), nullptr);
        CPoly saved = NewCodeHandle(pOld->Code(), RoutineOwner(pOld->Code()));
        EXPECT_EQ(Call("Caller"), "1");

        Store(kSourceFunction, "Callee", nullptr, "FUNCTION Callee\r\nRETURN 2\r\n");
        EXPECT_EQ(Call("Callee"), "2");
        // Twice: the first call through the stub rebinds the site.
        EXPECT_EQ(Call("Caller"), pszCallerAfter);
        EXPECT_EQ(Call("Caller"), pszCallerAfter);
        EXPECT_EQ(Call("RunSaved", {saved}), "1");
        EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    }
}

// A FUNCTION replaced while another thread runs it: the thread finishes its old body, the
// callers from then on get the new one.
TEST_F(ScriptSystemTest, FunctionReplacedWhileAnotherThreadRunsItFinishesItsOldBody) {
    CompilerUserOptions.Set(kOptRefresh, 1);
    Load(
        "FUNCTION Worker\nEXTERN started, stop\nstarted := 1\nWHILE stop != 1\nEND\n"
        "RETURN \"old\"\n"
        "FUNCTION Started\nEXTERN started\nRETURN started = 1\n"
        "FUNCTION Release\nEXTERN stop\nstop := 1\n");
    Routine* pOld = Get("Worker");
    ASSERT_NE(pOld, nullptr);
    std::weak_ptr<Routine> oldOwner = pOld->weak_from_this();
    uint32_t nWorker = Symbols.Add("Worker");
    std::string strThreadResult;
    std::thread other([&] {
        RuntimeThread& thread = NewRuntimeThread();
        CPoly result;
        if (SimCallFunction(nWorker, result, 0, nullptr, thread)) strThreadResult = result.AsText();
        SimThreadEnd(thread);
    });
    while (Call("Started") != "TRUE") std::this_thread::yield();

    Store(kSourceFunction, "Worker", nullptr, "FUNCTION Worker\r\nRETURN \"new\"\r\n");
    EXPECT_EQ(RoutineTable()->Find(nWorker), nullptr);
    EXPECT_EQ(Call("Worker"), "new");
    Call("Release");
    other.join();
    EXPECT_EQ(strThreadResult, "old");
    EXPECT_FALSE(oldOwner.expired());
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// A run-time error names the routine and the line where it happened and ends the call.
TEST_F(ScriptSystemTest, RunTimeErrorNamesRoutineAndLine) {
    Load(
        "FUNCTION Main\nRETURN Middle(1)\n"
        "FUNCTION Middle(x)\nLOCAL a := {1, 2}\n\nRETURN a[x + 5]\n");
    EXPECT_EQ(Call("Main"), "<none>");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].rfind("RT Error::FUNCTION Middle(4): ", 0), 0u) << m_reports[0];
}

// A STRING left in the EXTERN dictionary is a copy in the C heap: the end of the script system
// frees it, so that a new start finds the dictionary empty.
TEST_F(ScriptSystemTest, EndFreesTheExternDictionary) {
    Load("FUNCTION Main\nDictExternPut(#kept, \"text\")\nRETURN DictExternGet(#kept)\n");
    EXPECT_EQ(Call("Main"), "text");
    ScriptSystemExit();
    std::string strError;
    ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
    Load("FUNCTION Main\nRETURN DictExternGet(#kept) = NIL\n");
    EXPECT_EQ(Call("Main"), "TRUE");
}

// At the program's exit the script system ends in the dictionary's place: its sizes are in the
// settings before the self-update runs.
TEST(ScriptSystemExitTest, ProgramExitSavesTheDictionaryBeforeTheSelfUpdate) {
    testsupport::CRegistryScope registry;
    std::string strError;
    ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
    // Names enough in one bucket that a later start would size it otherwise with the record.
    std::map<uint32_t, std::vector<std::string>> byBucket;
    for (int i = 0;; ++i) {
        std::string strName = "ExitOrderName" + std::to_string(i);
        std::vector<std::string>& names =
            byBucket[AtomHash(strName.c_str(), uint32_t(strName.size())) & (CAtomTable::kBuckets - 1)];
        names.push_back(strName);
        if (names.size() <= CAtomTable::kBucketStep) continue;
        for (const std::string& strCrowded : names) ASSERT_NE(Symbols.Add(strCrowded.c_str()), 0u);
        break;
    }
    const uint32_t nCount = Symbols.Count();
    std::optional<uint32_t> saved;
    RegisterExitStep(EExitStep::SelfUpdate, [&saved] {
        uint8_t record[CAtomTable::kOldSizesBytes];
        if (RegGetProductBinary("OldSizes", "Symbols", record))
            saved = uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                    uint32_t(record[3]) << 24;
    });
    ProgramExit();
    EXPECT_EQ(saved, nCount);

    // The system is down and starts again with the saved sizes.
    ASSERT_TRUE(ScriptSystemInit({}, strError)) << strError;
    EXPECT_EQ(Symbols.CountAtLoad(), nCount);
    ScriptSystemExit();
    ProgramExit();
}

}  // namespace
