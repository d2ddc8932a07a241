// The start-up and exit action lists over the real settings layer, with the texts and imports
// recorded instead of run.
#include "app/StartActions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

// Drives the start-up and exit lists through the settings layer, with a scratch base folder and
// log folder for each test. SetUp swaps the text runner, the importer and the birth-time source
// for lambdas that record into or read from the fixture's fields, and TearDown puts the earlier
// ones back. A test stores a list or level, calls one of the run functions and then compares
// m_runs, m_imports, the trace or the stored settings. The recordings pile up over calls, so tests
// clear them or count on the total.
class StartActions : public ::testing::Test {
protected:
    // The registry is initialised before the first setting is written. Each setter hands back what
    // it replaced, which is kept for TearDown. The trace start is measured last, while
    // m_nTraceStart is still 0, so Trace() then gives the whole file and later only what the test
    // added.
    void SetUp() override {
        RegistryInit();
        platform::SetBaseFolder(m_base.Path());
        m_prevRun = SetActionTextRunner([this](std::string_view s) { m_runs.emplace_back(s); });
        m_prevImport = SetSourceImporter([this](std::string_view s) { m_imports.emplace_back(s); });
        m_prevBirth = SetProgramBirthTime([this] { return m_nBirth; });
        RegPutString("Directories", "DebugLog", m_logs.Path().string());
        SetProgramLog(EProgramLog::Error,
                      std::make_shared<CLogFile>("trace.log", kLogNoStamp, true, kLogMaxAtOpen,
                                                 kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning,
                                                 false));
        m_nTraceStart = Trace().size();
    }
    // The lambdas capture this, so they must be replaced before the fixture goes away.
    void TearDown() override {
        SetProgramLog(EProgramLog::Error, nullptr);
        SetActionTextRunner(std::move(m_prevRun));
        SetSourceImporter(std::move(m_prevImport));
        SetProgramBirthTime(std::move(m_prevBirth));
        platform::SetBaseFolder({});
        RegistryExit();
    }
    std::string Trace() const {
        std::ifstream in(m_logs.Path() / "trace.log", std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The start is capped at the file's size because substr throws when it begins past the
        // end; a file that cannot be opened gives an empty text.
        return s.substr(std::min(m_nTraceStart, s.size()));
    }
    // Writes the file and reads it again at once, so that a following RunAfterUpdateActions works
    // with the new level.
    void SetUpdateLevelFile(const std::string& strText) {
        m_base.Write("UPDATE.DAT", strText);
        ReadUpdateLevel();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
    testsupport::CTempFolder m_logs{"logs"};
    std::vector<std::string> m_runs;
    std::vector<std::string> m_imports;
    // Read by the lambda at each call, so a test can change it between runs; an empty value stands
    // for a time that cannot be read.
    std::optional<uint64_t> m_nBirth;
    size_t m_nTraceStart = 0;
    ActionTextRunner m_prevRun;
    SourceImporter m_prevImport;
    ProgramBirthTime m_prevBirth;
};

using Texts = std::vector<std::string>;

TEST_F(StartActions, ListsSplitAtCommasAndSemicolonsWithoutTrimming) {
    struct Case {
        const char* pszList;
        Texts runs;
    };
    // A separator ends an item, and only an empty rest after the last one is dropped: "a();" gives
    // one item, "," gives one empty item, and ";a()" gives an empty item before "a()".
    const Case cases[] = {
        {"a(),b();c()", {"a()", "b()", "c()"}},
        {"a(),,b()", {"a()", "", "b()"}},
        {"a()", {"a()"}},
        {"a();", {"a()"}},
        {"  ", {"  "}},
        {" a() ; b() ", {" a() ", " b() "}},
        {",", {""}},
        {";a()", {"", "a()"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        m_runs.clear();
        RunActionList(c.pszList);
        EXPECT_EQ(m_runs, c.runs) << '"' << c.pszList << '"';
    }
}

// The init and exit points run their fixed routine only when the list is empty; a list of
// blanks is not empty.
TEST_F(StartActions, InitAndExitRunTheirListOrTheFixedRoutine) {
    struct Case {
        void (*fnRun)();
        const char* pszKey;
        const char* pszValue;
        Texts runs;
    };
    // The post-init list has no fixed routine to fall back on, so its empty value runs nothing.
    const Case cases[] = {
        {RunInitActions, kInitActionsKey, "", {"RegisterActions()"}},
        {RunInitActions, kInitActionsKey, "  ", {"  "}},
        {RunInitActions, kInitActionsKey, "A(1);.B()", {"A(1)", ".B()"}},
        {RunExitActions, kExitActionsKey, "", {"TrolmCleanup()"}},
        {RunExitActions, kExitActionsKey, "Bye()", {"Bye()"}},
        {RunPostInitActions, kPostInitActionsKey, "", {}},
        {RunPostInitActions, kPostInitActionsKey, "P(),Q()", {"P()", "Q()"}},
    };
    for (const Case& c : cases) {
        m_runs.clear();
        // Asserted, since after a failed write the run would use whatever value the key had
        // before.
        ASSERT_TRUE(RegPutProductString("Settings", c.pszKey, c.pszValue));
        c.fnRun();
        EXPECT_EQ(m_runs, c.runs) << c.pszKey << " = \"" << c.pszValue << '"';
    }
}

TEST_F(StartActions, UpdateLevelIsTheFirstLinesNumber) {
    struct Case {
        const char* pszFile;  // null: no file
        int32_t nLevel;
    };
    // Leading blanks are skipped and the number ends at the first other character, so " 12abc" is
    // 12 while "x12" is 0. An empty first line is 0 even with a 5 below it, and a number too large
    // is held at INT32_MAX.
    const Case cases[] = {
        {nullptr, 0}, {"", 0},      {"4", 4},  {"17\r\n3\n", 17}, {" 12abc", 12},
        {"x12", 0},   {"\n5\n", 0}, {"-3", -3}, {"99999999999", INT32_MAX},
    };
    for (const Case& c : cases) {
        // Removes the previous row's file, so the null row really has none; removing a file that
        // is not there is no error.
        std::filesystem::remove(m_base.Path() / "UPDATE.DAT");
        if (c.pszFile) m_base.Write("UPDATE.DAT", c.pszFile);
        EXPECT_EQ(ReadUpdateLevel(), c.nLevel) << (c.pszFile ? c.pszFile : "(missing)");
        // The level just read is also the one kept for later callers.
        EXPECT_EQ(UpdateLevel(), c.nLevel);
    }
}

TEST_F(StartActions, AfterUpdateActionsRunOnceWhenTheLevelChanges) {
    RegPutProductString("Settings", kAfterUpdateActionsKey, "Upd1(),Upd2()");
    RegPutProductString("Settings", kLastUpdateLevelKey, "3");
    SetUpdateLevelFile("3\n");
    RunAfterUpdateActions();
    EXPECT_TRUE(m_runs.empty());
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(RegGetProductString("Settings", kLastUpdateLevelKey), "3");

    // Stored 3 against 4 in the file: the list runs, the change is traced and 4 is stored, so the
    // next call finds equal levels and runs nothing.
    SetUpdateLevelFile("4\n");
    RunAfterUpdateActions();
    EXPECT_EQ(m_runs, (Texts{"Upd1()", "Upd2()"}));
    EXPECT_EQ(Trace(), "AfterUpdateActions 3 -> 4\n");
    EXPECT_EQ(RegGetProductString("Settings", kLastUpdateLevelKey), "4");
    m_runs.clear();
    RunAfterUpdateActions();
    EXPECT_TRUE(m_runs.empty());
}

// Nothing stored counts as level 0, and a missing file is level 0: nothing runs, nothing is
// written.
TEST_F(StartActions, AMissingUpdateFileIsLevelZero) {
    RegPutProductString("Settings", kAfterUpdateActionsKey, "Upd()");
    ReadUpdateLevel();
    RunAfterUpdateActions();
    EXPECT_TRUE(m_runs.empty());
    // The default "unset" comes back only when no value is stored, which tells an absent level
    // from a written "0".
    EXPECT_EQ(RegGetProductString("Settings", kLastUpdateLevelKey, "unset"), "unset");
    // A level going back counts as a change too.
    RegPutProductString("Settings", kLastUpdateLevelKey, "2");
    // The level is still 0 from the read above, so the stored 2 differs and is replaced by 0.
    RunAfterUpdateActions();
    EXPECT_EQ(m_runs, Texts{"Upd()"});
    EXPECT_EQ(RegGetProductString("Settings", kLastUpdateLevelKey), "0");
}

TEST_F(StartActions, FirstStartActionsRunOncePerProgramFile) {
    RegPutProductString("Settings", kFirstStartActionsKey, "First()");
    // The time is kept as eight raw bytes in the machine's own byte order; a failed read gives an
    // empty optional, not 0.
    auto stored = [] {
        uint8_t bytes[8] = {};
        uint64_t nValue = 0;
        if (!RegGetProductBinary("History", kLastStartExeKey, bytes)) return std::optional<uint64_t>();
        std::memcpy(&nValue, bytes, 8);
        return std::optional<uint64_t>(nValue);
    };
    // Times that cannot be read: nothing runs and nothing is written.
    m_nBirth.reset();
    RunFirstStartActions();
    EXPECT_TRUE(m_runs.empty());
    EXPECT_FALSE(stored());

    // A value that fills all 64 bits would show a time cut to 32 bits on its way into the store.
    m_nBirth = 0x0123456789ABCDEFull;
    RunFirstStartActions();
    EXPECT_EQ(m_runs, Texts{"First()"});
    EXPECT_EQ(stored(), m_nBirth);
    RunFirstStartActions();
    EXPECT_EQ(m_runs.size(), 1u);
    // A new copy of the program file.
    m_nBirth = 0x0123456789ABCDF0ull;
    RunFirstStartActions();
    EXPECT_EQ(m_runs, (Texts{"First()", "First()"}));
    EXPECT_EQ(stored(), m_nBirth);
    // An empty list runs nothing but the time is still kept.
    RegPutProductString("Settings", kFirstStartActionsKey, "");
    m_nBirth = 7;
    RunFirstStartActions();
    EXPECT_EQ(m_runs.size(), 2u);
    EXPECT_EQ(stored(), 7u);
}

// The program's own check reads the running program's file, which has a time.
TEST_F(StartActions, TheRunningProgramsFileHasABirthTime) {
    // Null selects the program's own reading of the file time in place of the fixture's m_nBirth.
    SetProgramBirthTime(nullptr);
    RegPutProductString("Settings", kFirstStartActionsKey, "First()");
    RunFirstStartActions();
    EXPECT_EQ(m_runs, Texts{"First()"});
    std::optional<uint64_t> nBirth = platform::FileBirthTime(platform::ProgramFile().string());
    ASSERT_TRUE(nBirth);
    uint8_t bytes[8] = {};
    ASSERT_TRUE(RegGetProductBinary("History", kLastStartExeKey, bytes));
    uint64_t nStored = 0;
    std::memcpy(&nStored, bytes, 8);
    EXPECT_EQ(nStored, *nBirth);
    // The file's time now equals the stored one, so the list does not run again.
    RunFirstStartActions();
    EXPECT_EQ(m_runs.size(), 1u);
    EXPECT_FALSE(platform::FileBirthTime(m_base.Path().string() + "/missing"));
}

// The list of files to import is the current user's, split like an action list, and emptied
// whatever the imports did.
TEST_F(StartActions, PendingImportsAreEmptiedAfterUse) {
    // The closing comma adds no third, empty import.
    RegPutString("Settings", kToBeImportedKey, "A.UNI;B.UNI,");
    ImportPendingSources();
    EXPECT_EQ(m_imports, (Texts{"A.UNI", "B.UNI"}));
    // An empty text instead of "unset" shows that the value is still stored, but blank.
    EXPECT_EQ(RegGetString("Settings", kToBeImportedKey, "unset"), "");
    m_imports.clear();
    ImportPendingSources();
    EXPECT_TRUE(m_imports.empty());
    // The program's own import with no store and a missing file: nothing imported, and the
    // value is emptied all the same.
    SetSourceImporter(nullptr);
    RegPutString("Settings", kToBeImportedKey, "NOFILE.UNI");
    ImportPendingSources();
    EXPECT_EQ(RegGetString("Settings", kToBeImportedKey, "unset"), "");
}

}  // namespace
