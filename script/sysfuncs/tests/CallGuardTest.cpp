/*
 * Tests the checks that a system function makes before it opens a file, runs a restricted call,
 * works on the main thread or reads its arguments. The path tests turn script paths into paths
 * below a base folder set for each test. Most of the others register small stub handlers first,
 * because a guard is given the handler's address and finds the name, argument masks and flags in
 * the record registered for it. Results show up in the return value, in the collected error
 * reports and in the trace log, and the tests check which of these a guard uses. The base folder,
 * the settings reader and the routine table are shared by the whole process, so the tests put them
 * back.
 */
#include "script/sysfuncs/core/CallGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <thread>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/LogFile.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using sysfunctest::CSysfuncTest;

// The program folder is a folder of its own in each test, with a neighbour outside it.
class CallGuard : public CSysfuncTest {
protected:
    // The folder text is read only after the base folder has been set, so that it belongs to this
    // test's own folder.
    void SetUp() override {
        CSysfuncTest::SetUp();
        platform::SetBaseFolder(m_program.Path());
        m_strFolder = ProgramFolder();
    }
    // Runs before the fixture's members are destroyed, so the base folder is reset while the
    // temporary folder still exists.
    void TearDown() override {
        platform::SetBaseFolder({});
        CSysfuncTest::TearDown();
    }
    // What the trace log received while fn ran.
    template <class Fn>
    std::string Logged(Fn&& fn) {
        return sysfunctest::TraceLogWhile(fn);
    }

    testsupport::CTempFolder m_program{"program"};
    // Gives the refused paths and the symbolic links a real target outside the program folder.
    testsupport::CTempFolder m_outside{"outside"};
    // The program folder as a script spells it. It ends in a separator, so the tests append file
    // names directly.
    std::string m_strFolder;
};

// A path refused for reading is refused for writing too. Writing is also refused for executable
// names and for the installation drive, which can only be read. The extension is the part after
// the last full stop, compared without regard to case: "x.tar.exe" is executable,
// "readme.executable" is not. The last case shares the folder's leading text but not its
// separator, so a bare prefix comparison would wrongly accept it.
TEST_F(CallGuard, PathsInsideTheProgramFolderOnly) {
    struct Case { std::string strPath; bool bRead; bool bWrite; };
    const std::string& pf = m_strFolder;
    for (const Case& c : std::initializer_list<Case>{
             {pf + "A.TXT", true, true},
             {pf + "data\\sub/x.txt", true, true},
             {pf, true, true},
             {pf + "data.old\\..\\..\\x", false, false},
             {pf + "..\\x", false, false},
             {pf + "data/../../etc/passwd", false, false},
             {pf + "data\\..\\A.TXT", false, false},  // a parent step even when it stays inside
             {pf + "notes..txt", true, true},          // two full stops, but no parent step
             {pf + "setup.EXE", true, false},
             {pf + "Setup.Exe", true, false},
             {pf + "x.tar.exe", true, false},
             {pf + "tools\\run.BAT", true, false},
             {pf + "readme.executable", true, true},
             {pf + "launch.desktop", true, false},
             {"D:\\Tessarand\\data\\x.txt", true, false},
             {"d:\\TESSARAND\\x.txt", true, false},
             {"E:\\Tessarand\\x.txt", false, false},
             {"D:\\Tessarand\\..\\x", false, false},
             {"A.TXT", false, false},
             {"/etc/passwd", false, false},
             {m_outside.Path().string() + "/x.txt", false, false},
             {pf.substr(0, pf.size() - 1) + "-other/x.txt", false, false}}) {
        SCOPED_TRACE(c.strPath);
        EXPECT_EQ(IsAllowedPath(c.strPath), c.bRead);
        // An empty result is the refusal; the resolved path itself is checked in the tests below.
        EXPECT_EQ(ResolveWritablePath(c.strPath).has_value(), c.bWrite);
    }
}

TEST_F(CallGuard, AllowedPathsResolveBelowTheBaseFolder) {
    // Written in mixed case on purpose: the script's spellings differ from it, and the result must
    // carry the spelling on disk, or the file would not be found on a file system that tells cases
    // apart. The program folder and the installation drive both lead to the same base folder.
    m_program.Write("Data/Notes.txt", "x");
    EXPECT_EQ(ResolveAllowedPath(m_strFolder + "data\\NOTES.TXT"), m_program.Path() / "Data/Notes.txt");
    EXPECT_EQ(ResolveAllowedPath("D:\\Tessarand\\DATA\\notes.txt"), m_program.Path() / "Data/Notes.txt");
    EXPECT_EQ(ResolveAllowedPath(m_strFolder), m_program.Path());
}

TEST_F(CallGuard, SymlinksThatLeaveTheProgramFolderAreRefused) {
    m_outside.Write("secret.txt", "s");
    fs::create_directory_symlink(m_outside.Path(), m_program.Path() / "out");
    fs::create_symlink(m_outside.Path() / "secret.txt", m_program.Path() / "link.txt");
    // The target does not exist, as with "out\new.txt" below. A check that followed only existing
    // targets would accept both, and writing would then create a file outside the program folder.
    fs::create_symlink(m_outside.Path() / "missing.txt", m_program.Path() / "dangling.txt");
    for (const std::string& strPath :
         {m_strFolder + "out\\secret.txt", m_strFolder + "out", m_strFolder + "link.txt",
          m_strFolder + "dangling.txt", m_strFolder + "out\\new.txt"}) {
        SCOPED_TRACE(strPath);
        EXPECT_FALSE(IsAllowedPath(strPath));
        EXPECT_FALSE(ResolveWritablePath(strPath).has_value());
    }
}

TEST_F(CallGuard, ExecutableFilesMayNotBeWritten) {
    fs::path run = m_program.Write("run.sh", "#!/bin/sh\n");
    // Adds the execute permission that sets this file apart from plain.sh, which has the same
    // extension and stays writable. The permission decides here, not the name.
    fs::permissions(run, fs::perms::owner_exec, fs::perm_options::add);
    m_program.Write("plain.sh", "text\n");
    m_program.Write("setup.exe", "MZ");
    // The link's own name has a harmless extension, so the refusal must come from the file it
    // leads to.
    fs::create_symlink(m_program.Path() / "setup.exe", m_program.Path() / "innocent.txt");
    // Folders normally carry execute permission as well, where it means that they may be entered.
    // This case makes sure that it does not count as being executable.
    fs::create_directory(m_program.Path() / "folder");
    struct Case { const char* pszName; bool bWrite; };
    for (auto [pszName, bWrite] : std::initializer_list<Case>{
             {"run.sh", false}, {"plain.sh", true}, {"innocent.txt", false}, {"folder", true}}) {
        SCOPED_TRACE(pszName);
        // Reading stays allowed for all four; only the write check looks at whether a file can be
        // run.
        EXPECT_TRUE(IsAllowedPath(m_strFolder + pszName));
        EXPECT_EQ(ResolveWritablePath(m_strFolder + pszName).has_value(), bWrite);
    }
}

TEST_F(CallGuard, RefusedPathsReportAndRaise) {
    // The file name and the line in the exception are fixed values, 228 for access and 287 for
    // writing, so they must stay the same when the guard's code moves.
    struct Case { bool bWrite; std::string strPath; const char* pszReport; int nLine; };
    for (const Case& c : std::initializer_list<Case>{
             {false, "/etc/passwd", ".Attempt to access path '/etc/passwd'", 228},
             {true, m_strFolder + "setup.exe", ".Attempt to write file '%ssetup.exe'", 287}}) {
        SCOPED_TRACE(c.strPath);
        // Cleared for each case, because the comparison below expects exactly one report.
        m_errors.clear();
        try {
            c.bWrite ? CheckWriteAccess(c.strPath.c_str()) : CheckPathAccess(c.strPath.c_str());
            ADD_FAILURE() << "not raised";
        } catch (const CScriptException& e) {
            EXPECT_STREQ(e.File(), "Syscall.Cpp");
            EXPECT_EQ(e.Line(), c.nLine);
        }
        // The folder differs from run to run, so the expected text holds %s and the path is filled
        // in here. The first case has no placeholder and is compared as it stands.
        std::string strReport = c.pszReport;
        if (size_t n = strReport.find("%s"); n != std::string::npos) strReport.replace(n, 2, m_strFolder);
        EXPECT_EQ(Errors(), std::vector<std::string>{strReport});
    }
    // For an accepted path the checks return the resolved path on disk. The file need not exist:
    // a.txt is never created.
    EXPECT_EQ(CheckPathAccess((m_strFolder + "a.txt").c_str()), m_program.Path() / "a.txt");
    EXPECT_EQ(CheckWriteAccess((m_strFolder + "a.txt").c_str()), m_program.Path() / "a.txt");
}

// Without a setting the drive is D. A letter is used in upper case, so "c" gives C, and a
// character that is not a letter gives E. "@" is the character just before "A" and tests the lower
// edge of the range.
TEST_F(CallGuard, InstallationDriveComesFromTheSettings) {
    struct Case { const char* pszSetting; const char* expect; };
    for (auto [pszSetting, expect] : std::initializer_list<Case>{
             {nullptr, "D:\\Tessarand\\"}, {"c", "C:\\Tessarand\\"}, {"@", "E:\\Tessarand\\"},
             {"1", "E:\\Tessarand\\"}}) {
        SCOPED_TRACE(pszSetting ? pszSetting : "default");
        // The replacement reader answers for this one setting and hands back the caller's default
        // for the rest. A null pszSetting stands for a setting that is absent.
        SettingsReader fnOld = SetSettingsReader(
            [pszSetting](const char* pszSection, const char* pszName, const char* pszDef) {
                bool bDrive = std::string(pszSection) == "Initial" &&
                              std::string(pszName) == "InstallCDDrive" && pszSetting;
                return std::string(bDrive ? pszSetting : pszDef);
            });
        EXPECT_EQ(InstallDrivePrefix(), expect);
        // Shows that the path check follows the changed setting and does not keep the default
        // prefix.
        EXPECT_TRUE(IsAllowedPath(std::string(expect) + "x.txt"));
        // The checks above are expectations, not assertions, so a failing case still gets here and
        // restores the reader.
        SetSettingsReader(fnOld);
    }
}

TEST_F(CallGuard, ProgramDriveIsTheFolderRoot) {
    // Takes the first three characters of the folder as its root. The file there lies outside the
    // program folder but still counts as being on its drive.
    EXPECT_TRUE(IsOnProgramDrive(m_strFolder.substr(0, 3) + "x"));
    EXPECT_FALSE(IsOnProgramDrive("C:\\"));
}

// The stub passes its own address to the guard, which finds the record by it and takes the name
// for the message from there.
CPoly ClipboardGetStub(RuntimeThread&, CPoly*, uint32_t) {
    SysfuncRestrictedCall(ClipboardGetStub);
    return CPoly::String("", 0);
}
// This form of the guard also puts the argument into the message. It reads pArgs[0], so the stub
// needs at least one argument.
CPoly PutenvStub(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SysfuncRestrictedCallArgs(PutenvStub, pArgs[0]);
    return CPoly::Bool(0);
}

TEST_F(CallGuard, RestrictedCallsLogOrReport) {
    if (IsDeveloperMachine(ComputerName())) GTEST_SKIP() << "a developer machine reports both";
    // The flags decide where the message goes: CAP_DISABLED alone writes to the trace log, and
    // together with CAP_SYSTEM it becomes an error report.
    SysfuncRecord table[] = {
        {ClipboardGetStub, nullptr, CAP_DISABLED, 0, 0, 0, {}, kPolyString, "ClipboardGet", nullptr, nullptr},
        {PutenvStub, nullptr, CAP_SYSTEM | CAP_DISABLED, 1, 1, 0, {kPolyString}, kPolyBool, "putenv", nullptr, nullptr}};
    SysfuncRegisterTable(table);
    RuntimeThread& thread = CurrentRuntimeThread();

    CPoly result;
    // The guard only notes the call and does not stop it, so the stub still returns its own
    // result, which is checked below.
    std::string strLog = Logged([&] { result = ClipboardGetStub(thread, nullptr, 0); });
    EXPECT_NE(strLog.find("Attempt to call Sysfunc 'ClipboardGet()'\n"), std::string::npos) << strLog;
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(result.Length(), 0u);

    static const char kArg[] = "PATH=/tmp";
    CPoly arg = CPoly::String(kArg, sizeof kArg - 1);
    strLog = Logged([&] { PutenvStub(thread, &arg, 1); });
    EXPECT_EQ(Errors(), std::vector<std::string>{"Attempt to call Sysfunc 'putenv(PATH=/tmp)'"});
}

// Needs no fixture, as the answer depends on the name alone. Case does not matter, and the
// matching part may stand inside a longer name. An empty name is no match.
TEST(CallGuardNames, DeveloperMachines) {
    struct Case { const char* pszName; bool bDeveloper; };
    for (auto [pszName, bDeveloper] : std::initializer_list<Case>{
             {"quambleth-pc", true}, {"TOVINK", true}, {"lab-Tovink2", true}, {"builder", false}, {"", false}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(IsDeveloperMachine(pszName), bDeveloper);
    }
}

// Counts how often the stub got past its guard, so a test can tell a refused call from one that
// ran and returned the wrong value.
int g_nMainThreadRuns = 0;
// The guard reports by itself and returns false; the handler has to leave at once, before touching
// anything that belongs to the main thread.
CPoly MainThreadOnly(RuntimeThread&, CPoly*, uint32_t) {
    if (!SysfuncOnMainThread(MainThreadOnly)) return CPoly::Nil();
    ++g_nMainThreadRuns;
    return CPoly::Bool(1);
}

TEST_F(CallGuard, MainThreadGuardDoesNothingOnOtherThreads) {
    // Makes the thread that runs the test the main one, so the first call must pass and the call
    // from the second thread must not.
    platform::SetMainThreadId(platform::CurrentThreadId());
    SysfuncRecord table[] = {SysfuncMake({.name = "ActorSelect",
                                          .handler = MainThreadOnly,
                                          .result = kPolyBool,
                                          .cls = CAP_MAINTHREAD})};
    SysfuncRegisterTable(table);
    g_nMainThreadRuns = 0;

    EXPECT_EQ(MainThreadOnly(CurrentRuntimeThread(), nullptr, 0), CPoly::Bool(1));
    EXPECT_EQ(g_nMainThreadRuns, 1);
    EXPECT_TRUE(Errors().empty());

    // Starts with a value that the stub never returns, so the NIL checked below can only come from
    // the call.
    CPoly result = CPoly::Int(9);
    std::thread other([&] { result = MainThreadOnly(CurrentRuntimeThread(), nullptr, 0); });
    // The join comes before the checks, so that the result, the counter and the reports are
    // complete when this thread reads them.
    other.join();
    EXPECT_EQ(result, CPoly::Nil());
    EXPECT_EQ(g_nMainThreadRuns, 1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Sysfunc 'ActorSelect' asserts IsMainThread()"});
}

// Neither this stub nor the next one is called. Their addresses serve as the keys under which the
// records are found.
CPoly TypedStub(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }
CPoly FileStub(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

TEST_F(CallGuard, ArgumentAndPointerReports) {
    // Typed takes one or two arguments, the first a string or NIL, the second an INT. The help
    // text of a record follows the message on a new line, and FClose, which has none, gets the
    // message alone.
    SysfuncRecord table[] = {
        {TypedStub, nullptr, 0, 1, 2, 0, {kPolyString | kPolyMaskNil, kPolyInt}, kPolyInt, "Typed", nullptr, "(cText, nCount)\nsee Other"},
        {FileStub, nullptr, 0, 1, 1, 0, {kPolyPointer}, kPolyBool, "FClose", nullptr, nullptr}};
    SysfuncRegisterTable(table);
    static const char kText[] = "abc";
    struct Case { std::vector<CPoly> args; const char* expect; };
    for (const Case& c : std::initializer_list<Case>{
             {{CPoly::String(kText, 3), CPoly::Real(1.5)},
              "Arg 2 for sysfunc 'Typed' has type REAL instead of INT\n(cText, nCount)\nsee Other"},
             // NIL fits where the mask admits it, as in the runtime's argument exits.
             {{CPoly::Nil(), CPoly::Int(1)}, "Arg error in sysfunc 'Typed'\n(cText, nCount)\nsee Other"},
             {{CPoly::Nil(), CPoly::Nil()},
              "Arg 2 for sysfunc 'Typed' has type NIL instead of INT\n(cText, nCount)\nsee Other"},
             {{CPoly::String(kText, 3), CPoly::Int(1)}, "Arg error in sysfunc 'Typed'\n(cText, nCount)\nsee Other"},
             // Beyond the record's maximum nothing is checked.
             {{CPoly::String(kText, 3), CPoly::Int(1), CPoly::Bool(1)},
              "Arg error in sysfunc 'Typed'\n(cText, nCount)\nsee Other"}}) {
        m_errors.clear();
        // The copy gives the writable pointer that the constant case cannot.
        std::vector<CPoly> args = c.args;
        // Goes through the arguments again to find the first that does not match its mask and
        // names it by number. When all of them match, the report falls back to the general "Arg
        // error in" form.
        SysfuncArgTypeError(TypedStub, args.data(), uint32_t(args.size()));
        EXPECT_EQ(Errors(), std::vector<std::string>{c.expect});
    }

    m_errors.clear();
    // The pointer's value is only printed, in hexadecimal. The report names the class it has and
    // then the class that was wanted.
    SysfuncPtrClassError(FileStub, CPoly::Pointer(0x100005, kAtomActor), kAtomFileHandle);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Arg for sysfunc 'FClose' has ptr 'ACTOR' instead of 'FILE_HANDLE', value is: 0x100005"});
}

CPoly FitStub(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

// What a handler asks before it reads its arguments by type: each place against its mask, NIL
// where the mask admits it or the argument may be left out; the culprit is reported once, and
// the handler's neutral result is the default of its result type.
TEST_F(CallGuard, ArgumentsFitTheirMasksOrAreReported) {
    // Two arguments are required and the third is optional. SYSFUNC_MINUS1 in the result makes the
    // neutral result -1 instead of 0, as the last check shows.
    SysfuncRecord table[] = {{FitStub, nullptr, 0, 2, 3, 0,
                              {kPolyVector, kPolyString | kPolyMaskNil, kPolyArray},
                              SYSFUNC_MINUS1 | kPolyInt, "Fit", nullptr, "(v, s [, arr])"}};
    SysfuncRegisterTable(table);
    static const char kText[] = "abc";
    float afXYZ[3] = {1, 2, 3};
    const CPoly v = CPoly::Vector(afXYZ), s = CPoly::String(kText, 3);
    struct Case {
        std::vector<CPoly> args;
        const char* pszExpect;  // null: fits
    };
    // NIL passes in the third place although the mask does not list it, because the argument may
    // be left out. In the first place, which is required and whose mask lacks NIL, it is reported.
    for (const Case& c : std::initializer_list<Case>{
             {{v, s, CPoly::Nil()}, nullptr},
             {{v, CPoly::Nil(), CPoly::Nil()}, nullptr},
             {{CPoly::Nil(), s, CPoly::Nil()},
              "Arg 1 for sysfunc 'Fit' has type NIL instead of VECTOR\n(v, s [, arr])"},
             {{CPoly::Int(7), s, CPoly::Nil()},
              "Arg 1 for sysfunc 'Fit' has type INT instead of VECTOR\n(v, s [, arr])"},
             {{v, s, CPoly::Real(1.5)},
              "Arg 3 for sysfunc 'Fit' has type REAL instead of ARRAY\n(v, s [, arr])"}}) {
        m_errors.clear();
        SCOPED_TRACE(c.pszExpect ? c.pszExpect : "fits");
        EXPECT_EQ(SysfuncArgsFit(FitStub, c.args.data(), uint32_t(c.args.size())), !c.pszExpect);
        EXPECT_EQ(Errors(), c.pszExpect ? std::vector<std::string>{c.pszExpect}
                                        : std::vector<std::string>{});
    }
    // Only the places named are looked at.
    m_errors.clear();
    // Both the first and the third argument are wrong. The places in the list count from zero
    // while the report counts from one: {1} looks at the string alone and passes, {1, 2} adds the
    // REAL and reports it as argument 3. The wrong first argument is never mentioned, since place
    // 0 is not listed.
    const CPoly wrongFirst[] = {CPoly::Int(7), s, CPoly::Real(1.5)};
    EXPECT_TRUE(SysfuncArgsFit(FitStub, wrongFirst, 3, {1}));
    EXPECT_FALSE(SysfuncArgsFit(FitStub, wrongFirst, 3, {1, 2}));
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Arg 3 for sysfunc 'Fit' has type REAL instead of ARRAY\n(v, s [, arr])"});
    EXPECT_EQ(SysfuncNeutralResult(CurrentRuntimeThread(), FitStub), CPoly::Int(-1));
}

CPoly TimerStub(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Nil(); }

TEST_F(CallGuard, RoutineArgumentsResolveOrLog) {
    SysfuncRecord table[] = {SysfuncMake({.name = "SetTimerFunction",
                                          .handler = TimerStub,
                                          .result = kPolyBool,
                                          .cls = CAP_EXEC,
                                          .max = 1})};
    SysfuncRegisterTable(table);
    // The routine table holds one FUNCTION and compiles nothing: no source store runs.
    ASSERT_EQ(RoutineTableInit(), 1);
    auto pFunction = std::make_shared<Routine>();
    pFunction->m_nKind = kRoutineFunction;
    Routine& function = *pFunction;
    // The symbol's number is the key in the routine table. The lookup by text ignores case, so
    // "myfunction" below finds the same routine.
    uint32_t nKnown = Symbols.Add("MyFunction");
    RoutineTable()->Replace(nKnown, pFunction);

    // Never entered in the table, so it can only be found through its handle.
    auto pHeld = std::make_shared<Routine>();
    pHeld->m_nKind = kRoutineFunction;
    // A handle to a method is refused, although it is a valid routine handle: only functions are
    // accepted here.
    auto pMethod = std::make_shared<Routine>();
    pMethod->m_nKind = kRoutineMethod;
    CPoly handle = NewPointer(kAtomRoutineHandle, pHeld);
    CPoly method = NewPointer(kAtomRoutineHandle, pMethod);
    static const char kName[] = "myfunction";
    static const char kOther[] = "Nowhere";

    struct Case { CPoly value; Routine* expect; const char* pszLog; };
    // Symbol 0 and a string of length zero mean that no routine is wanted and give null without a
    // log line. NIL, an unknown name and the method also give null, but each leaves a line in the
    // log.
    for (const Case& c : std::initializer_list<Case>{
             {CPoly::Symbol(nKnown), &function, nullptr},
             {CPoly::String(kName, sizeof kName - 1), &function, nullptr},
             {handle, pHeld.get(), nullptr},
             {CPoly::Symbol(0), nullptr, nullptr},
             {CPoly::String("", 0), nullptr, nullptr},
             {CPoly::Nil(), nullptr, "SetTimerFunction(): Routine 'NIL' invalid\n"},
             {CPoly::String(kOther, sizeof kOther - 1), nullptr, "SetTimerFunction(): Routine 'Nowhere' invalid\n"},
             {method, nullptr, "SetTimerFunction(): Routine '"}}) {
        // Starts from an address that no result can have, so a null must come from the call. It is
        // only compared, never followed.
        Routine* pFound = reinterpret_cast<Routine*>(1);
        std::string strLog = Logged([&] { pFound = SysfuncRoutineInvalid(TimerStub, c.value); });
        EXPECT_EQ(pFound, c.expect);
        if (c.pszLog)
            EXPECT_NE(strLog.find(c.pszLog), std::string::npos) << strLog;
        else
            EXPECT_EQ(strLog.find("Routine"), std::string::npos) << strLog;
    }
    // A routine that cannot be resolved goes to the trace log only and is never an error report.
    EXPECT_TRUE(Errors().empty());
    // Called here and not in the teardown, because the last check needs the table gone. The symbol
    // still exists then, but there is nothing left to look it up in.
    RoutineTableExit();
    // Without the table no name resolves.
    Routine* pFound = reinterpret_cast<Routine*>(1);
    Logged([&] { pFound = SysfuncRoutineInvalid(TimerStub, CPoly::Symbol(nKnown)); });
    EXPECT_EQ(pFound, nullptr);
}

}  // namespace
