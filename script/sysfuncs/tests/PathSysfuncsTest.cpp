// System information and path functions over the test's own program folder: path texts, the
// program drive's space, temporary files with collisions and the write guard, byte-range locks
// through file handles, pointer texts, the idle release, the extra log files with a writer
// running, and the disabled functions.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/math/Numeric.h"
#include "base/program/StartupChecks.h"
#include "platform/threads/Clock.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/web/WebRequest.h"
#include "script/compiler/WorkBuf.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/files/PathSysfuncs.h"
#include "script/sysfuncs/files/ScriptFile.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Runs the path, disk, temporary-file, lock, system and log-switch functions against a temporary
// folder that plays the program folder. The first tests call the path helpers directly with
// made-up folders; the later ones go through the functions by name, as scripts do. The fixture
// points the platform layer at the folder before a test and takes that back afterwards. A refused
// call shows up in Errors(), a type error in the ignored boxes, so a test can tell which check
// stopped a call.
const CPoly kNil = CPoly::Nil();
const CPoly kTrue = CPoly::Bool(1);
const CPoly kFalse = CPoly::Bool(0);
CPoly I(int32_t n) { return CPoly::Int(n); }

// Gives each test a program folder of its own and helpers that call by name with a braced argument
// list, which may be empty.
class PathSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    void SetUp() override {
        CStringSysfuncTest::SetUp();
        // Script paths below the program folder, and the host files behind them, resolve into the
        // temporary folder from here on. Calls made earlier would look elsewhere.
        platform::SetBaseFolder(m_program.Path());
    }
    void TearDown() override {
        // The logs are process-wide, so one left open would carry over into the next test. Tests
        // that opened none run through this loop too.
        for (EProgramLog which :
             {EProgramLog::Sleep, EProgramLog::Xfer, EProgramLog::Net, EProgramLog::Error})
            CloseProgramLog(which);
        platform::SetBaseFolder({});
        CStringSysfuncTest::TearDown();
    }
    // Appends without a separator, as the program folder's text already ends in one.
    std::string In(const std::string& strName) { return ProgramFolder() + strName; }
    CPoly Call(const char* pszName, std::vector<CPoly> args) { return CallWith(pszName, args); }
    std::string CallText(const char* pszName, std::vector<CPoly> args) {
        return Text(Call(pszName, std::move(args)));
    }
    static Texts TextsOf(const CPoly& array) {
        Texts texts;
        EXPECT_EQ(array.m_nTag, kPolyArray);
        // The expectation above does not end the function, so this return keeps Head() from being
        // read on a value that is no array.
        if (array.m_nTag != kPolyArray) return texts;
        for (uint32_t i = 0; i < array.Head()->m_nCount; ++i)
            texts.push_back(array.Head()->m_pElements[i].AsText());
        return texts;
    }
    // The drive number (1 = A) of the installation drive, and of a drive that is not it.
    static int32_t ProgramDriveNumber() { return InstallDrivePrefix()[0] - 'A' + 1; }
    // Picks C (3), or D (4) when the program itself is on C. The drive need not exist, as calls
    // for it are refused.
    static int32_t OtherDriveNumber() { return ProgramDriveNumber() == 3 ? 4 : 3; }

    // As a member it outlives TearDown, so the logs are closed and the base folder is reset before
    // the folder goes.
    testsupport::CTempFolder m_program{"program"};
    // Catches the boxes that type errors raise; a test counts them with Take().
    sysfunctest::CIgnoredBoxes m_boxes;
};

TEST(PathTexts, ValidPathNameReplacesWhatANameMayNotHold) {
    struct Case {
        std::string strIn, strOut;
    };
    // A forbidden character is replaced one for one by an underscore, control characters and NUL
    // included, so the length stays the same up to the limit of 259. The third input passes its
    // length explicitly because of the NUL inside.
    for (const Case& c : std::vector<Case>{
             {"a:b/c?.txt", "a_b_c_.txt"},
             {"\"<x>|*\\", "__x____"},
             {std::string("t\x01\x1F\0z", 5), "t___z"},
             {"\x80\x81\x8D\x8E\x8F\x90\x9D\x9E", "________"},
             {"\x82\x8C\x91\x9C\x9F\xE4 ok", "\x82\x8C\x91\x9C\x9F\xE4 ok"},  // kept
             {std::string(300, 'n'), std::string(259, 'n')},
         }) {
        SCOPED_TRACE(c.strIn);
        EXPECT_EQ(sysfuncs::ValidPathName(c.strIn), c.strOut);
    }
}

TEST(PathTexts, SplitPathAsTheRuntimeSplits) {
    struct Case {
        const char* pszPath;
        Texts parts;
    };
    // The four parts joined give the path back. The folder keeps its closing separator, and the
    // extension starts at the last dot of the name, so "name.tar.gz" splits before ".gz" while the
    // dot in "b.c/" is ignored. A name that starts with its sole dot is all extension.
    for (const Case& c : std::vector<Case>{
             {"C:\\dir\\sub\\name.tar.gz", {"C:", "\\dir\\sub\\", "name.tar", ".gz"}},
             {"name", {"", "", "name", ""}},
             {"a/b.c/d", {"", "a/b.c/", "d", ""}},
             {".profile", {"", "", "", ".profile"}},
             {"x:", {"x:", "", "", ""}},
             {"dir\\trail.", {"", "dir\\", "trail", "."}},
         }) {
        SCOPED_TRACE(c.pszPath);
        sysfuncs::CPathParts parts = sysfuncs::SplitPathParts(c.pszPath);
        EXPECT_EQ((Texts{parts.m_strDrive, parts.m_strDir, parts.m_strName, parts.m_strExt}),
                  c.parts);
    }
}

TEST(PathTexts, FullPathNameTakesTheProgramFolderAsCurrentFolder) {
    // "C:\" and 256 letters make 259 characters, the longest path still accepted.
    const std::string strLong = "C:\\" + std::string(256, 'l');
    struct Case {
        std::string strIn, strOut;
    };
    // Extra ".." steps stop at the root: "sub\..\..\..\y" climbs one level too many and ends as
    // "D:\y". A drive letter without a backslash means the program folder on its own drive, in
    // either case, but the root on another drive. The "/base/" prefix is matched as a whole folder
    // name and without regard to case, so "/basement" is an ordinary folder. For a network path
    // the share is the root, and a NUL ends the input.
    for (const Case& c : std::vector<Case>{
             {"x.txt", "D:\\Tessarand\\x.txt"},
             {".", "D:\\Tessarand"},
             {"sub/", "D:\\Tessarand\\sub\\"},
             {"sub\\..\\..\\..\\y", "D:\\y"},
             {"\\root\\x", "D:\\root\\x"},
             {"d:x", "D:\\Tessarand\\x"},
             {"C:x", "C:\\x"},
             {"C:\\a\\.\\b\\..\\c\\", "C:\\a\\c\\"},
             {"C:\\..", "C:\\"},
             {"/base/TROLM/x.uni", "D:\\Tessarand\\TROLM\\x.uni"},
             {"/BASE", "D:\\Tessarand"},
             {"/basement/x", "D:\\basement\\x"},
             {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
             {std::string("x\0y", 3), "D:\\Tessarand\\x"},
             {"", ""},
             {strLong, strLong},
             {strLong + "x", ""},  // 260 characters
         }) {
        SCOPED_TRACE(c.strIn);
        // Prefix and folder are passed in, so the expected texts do not depend on where the test
        // runs.
        EXPECT_EQ(sysfuncs::FullPathName(c.strIn, "/base/", "D:\\Tessarand\\"), c.strOut);
    }
    EXPECT_EQ(sysfuncs::FilePartOf("D:\\Tessarand\\x.txt"), "x.txt");
    EXPECT_EQ(sysfuncs::FilePartOf("C:\\a\\"), "");
}

TEST_F(PathSysfuncs, FullAndShortNamesOfScripts) {
    // Written with capitals and asked for in small letters below, which shows that the lookup
    // ignores case.
    m_program.Write("Sub/Name.txt", "n");
    const std::string strDrive = InstallDrivePrefix();
    // TRUE asks for the file part alone, which is why a path ending in a backslash gives an empty
    // text further down.
    EXPECT_EQ(CallText("GetFullPathName", {Str("x.txt"), kTrue}), "x.txt");
    EXPECT_EQ(CallText("GetFullPathName", {Str("x.txt")}), strDrive + "x.txt");
    // A host path into the program folder is turned into its form on the installation drive.
    EXPECT_EQ(CallText("GetFullPathName", {Str(In("sub/name.txt"))}), strDrive + "sub\\name.txt");
    EXPECT_EQ(CallText("GetFullPathName", {Str("sub\\"), kTrue}), "");
    // A flag of another type is the type error and counts as FALSE.
    EXPECT_EQ(CallText("GetFullPathName", {Str("x.txt"), I(1)}), strDrive + "x.txt");
    EXPECT_EQ(m_boxes.Take().size(), 1u);

    // No short names here: an existing path answers its full form, whichever form it came in.
    for (const std::string& strName :
         {std::string("sub\\name.txt"), In("sub/name.txt"), strDrive + "sub\\name.txt"}) {
        SCOPED_TRACE(strName);
        EXPECT_EQ(CallText("GetShortPathName", {Str(strName)}), strDrive + "sub\\name.txt");
    }
    // The answer keeps the caller's spelling and does not take over the one on disk.
    EXPECT_EQ(CallText("GetShortPathName", {Str("SUB\\NAME.TXT")}), strDrive + "SUB\\NAME.TXT");
    EXPECT_EQ(CallText("GetShortPathName", {Str("sub\\missing.txt")}), "");
    // What lies outside the program folder is never looked at.
    testsupport::CTempFolder outside("outside");
    // The file really exists, so the empty answer cannot come from a missing file.
    fs::path there = outside.Write("there.txt", "t");
    EXPECT_EQ(CallText("GetShortPathName", {Str(there.string())}), "");

    EXPECT_EQ(CallText("ValidatePathName", {Str("a:b/c?.txt")}), "a_b_c_.txt");
    EXPECT_EQ(TextsOf(Call("SplitPath", {Str("C:\\dir\\sub\\name.tar.gz")})),
              (Texts{"C:", "\\dir\\sub\\", "name.tar", ".gz"}));
    // The two TempFile rows test one argument each: the second passes NIL as start path, which is
    // allowed, so that the extension is what gets reported.
    ExpectArgErrors({{"GetFullPathName", {I(1)}},
                     {"GetShortPathName", {I(1)}},
                     {"ValidatePathName", {I(1)}},
                     {"SplitPath", {I(1)}},
                     {"TempFile", {I(1)}},
                     {"TempFile", {kNil, I(1)}}});
}

TEST_F(PathSysfuncs, TempFileCreatesANewEmptyFileUnderAUniqueName) {
    // TempFile does not create folders, as the missing one at the end of this test shows.
    fs::create_directory(m_program.Path() / "tmp");
    const std::string strFolder = In("tmp\\");
    struct Case {
        std::string strStart;
        CPoly ext;
        std::string strSuffix;
    };
    // The start path is a plain prefix: "x" after the folder begins the file name. An extension is
    // cut to three characters, so "html" gives ".htm", and NIL adds neither extension nor dot.
    for (const Case& c : std::vector<Case>{{strFolder, Str("html"), ".htm"},
                                           {strFolder, kNil, ""},
                                           {strFolder + "x", Str("t"), ".t"}}) {
        SCOPED_TRACE(c.strStart + c.strSuffix);
        std::string strName = CallText("TempFile", {Str(c.strStart), c.ext});
        // Must stop the test on a mismatch, because the substr calls below rely on prefix, eight
        // digits and suffix being there.
        ASSERT_EQ(strName.size(), c.strStart.size() + 8 + c.strSuffix.size()) << strName;
        EXPECT_EQ(strName.substr(0, c.strStart.size()), c.strStart);
        EXPECT_EQ(strName.substr(c.strStart.size() + 8), c.strSuffix);
        std::string strDigits = strName.substr(c.strStart.size(), 8);
        EXPECT_EQ(strDigits.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        // Takes the program folder off the script path and maps the rest to the host, so the file
        // is checked without going through the script functions.
        fs::path host = platform::HostPath(strName.substr(ProgramFolder().size()));
        EXPECT_TRUE(fs::is_regular_file(host));
        EXPECT_EQ(fs::file_size(host), 0u);
    }
    // A start path is cut at 247 characters.
    std::string strLong = strFolder + std::string(300, 'p');
    EXPECT_EQ(CallText("TempFile", {Str(strLong)}).substr(0, 247), strLong.substr(0, 247));
    // Without a start path the host's temporary folder is outside the program folder: refused.
    EXPECT_TRUE(Raises("TempFile", {}));
    EXPECT_TRUE(Raises("TempFile", {Str(strFolder), Str("exe")}));  // a program file
    // A missing folder is a failure without a message.
    size_t nBefore = Errors().size();
    EXPECT_EQ(CallText("TempFile", {Str(In("missing\\"))}), "");
    EXPECT_EQ(Errors().size(), nBefore);
}

TEST_F(PathSysfuncs, TempFileTakesTheNextNameWhenOneIsTaken) {
    ETickSource previous = TickSource();
    // The name's eight digits come from the tick count. Choosing this source and holding the clock
    // still makes the first candidate known in advance, 1234ABCD.
    SetTickSource(ETickSource::TickCount);
    platform::CManualClock clock(0x1234ABCD);
    platform::CScopedClock scoped(clock);
    // Two taken names in a row force two steps, from ...CD over ...CE to the free ...CF.
    m_program.Write("tmp/t1234ABCD", "kept");
    m_program.Write("tmp/t1234ABCE", "kept too");
    EXPECT_EQ(CallText("TempFile", {Str(In("tmp\\t"))}), In("tmp\\t1234ABCF"));
    SetTickSource(previous);
    // The sizes show that the taken files kept their content: 4 bytes of "kept" and 8 of "kept
    // too", against 0 for the new file.
    EXPECT_EQ(fs::file_size(m_program.Path() / "tmp" / "t1234ABCD"), 4u);
    EXPECT_EQ(fs::file_size(m_program.Path() / "tmp" / "t1234ABCE"), 8u);
    EXPECT_EQ(fs::file_size(m_program.Path() / "tmp" / "t1234ABCF"), 0u);
}

TEST_F(PathSysfuncs, DiskSpaceOnlyOfTheProgramDrive) {
    const double dSize = double(fs::space(m_program.Path()).capacity);
    // Drive letter, colon and backslash, the shortest text accepted for a drive.
    const std::string strRoot = InstallDrivePrefix().substr(0, 3);
    // These all name the program's drive: NIL and 0 by default, its number, a REAL that rounds to
    // it, its root, a folder on it and the host path of the program folder.
    for (CPoly drive :
         {kNil, I(0), I(ProgramDriveNumber()), CPoly::Real(ProgramDriveNumber() + 0.2),
          Str(strRoot), Str(InstallDrivePrefix() + "TROLM\\"), Str(ProgramFolder())}) {
        SCOPED_TRACE(drive.AsText());
        CPoly free = Call("DiskFree", {drive});
        ASSERT_EQ(free.m_nTag, kPolyReal);
        // Free space can change while the test runs, so it is held between bounds; the capacity is
        // compared exactly.
        EXPECT_GT(free.RealValue(), 0.0);
        EXPECT_LE(free.RealValue(), dSize);
        EXPECT_EQ(Call("DiskSize", {drive}), CPoly::Real(dSize));
    }
    EXPECT_TRUE(Errors().empty());
    struct Case {
        const char* pszName;
        CPoly drive;
        std::string strReport;
    };
    std::string strOther(1, char('A' + OtherDriveNumber() - 1));
    // The report quotes the argument as text. Even the program's own drive is refused when the
    // backslash after the colon is missing, and 27 lies past Z.
    for (const Case& c : std::vector<Case>{
             {"DiskFree", I(OtherDriveNumber()),
              "Attempt to call Sysfunc 'DiskFree(" + std::to_string(OtherDriveNumber()) + ")'"},
             {"DiskSize", Str(strOther + ":\\"),
              "Attempt to call Sysfunc 'DiskSize(" + strOther + ":\\)'"},
             {"DiskFree", Str(strRoot.substr(0, 2)),
              "Attempt to call Sysfunc 'DiskFree(" + strRoot.substr(0, 2) + ")'"},
             {"DiskFree", I(27), "Attempt to call Sysfunc 'DiskFree(27)'"},
         }) {
        SCOPED_TRACE(c.strReport);
        size_t nBefore = Errors().size();
        // A refused call still returns a REAL, so a script can calculate with the result.
        EXPECT_EQ(Call(c.pszName, {c.drive}), CPoly::Real(0.0));
        ExpectNewReport(nBefore, c.strReport);
    }
    // Another type is the type error, without a look at any drive.
    EXPECT_EQ(Call("DiskFree", {kTrue}), CPoly::Real(0.0));
    EXPECT_EQ(m_boxes.Take().size(), 1u);
}

TEST_F(PathSysfuncs, FileLocksGoThroughCheckedFileHandles) {
    fs::path host = m_program.Write("locked.dat", "0123456789");
    // Sharing must be open on both handles, or the second open of the same file would fail and no
    // byte range would be tested.
    constexpr uint32_t kShared = platform::File::modeReadWrite | platform::File::shareDenyNone;
    CPoly first = NewFileHandle(std::make_unique<platform::File>(host.string(), kShared));
    CPoly second = NewFileHandle(std::make_unique<platform::File>(host.string(), kShared));
    // Arguments are offset and length. The first handle takes bytes 0 to 5, so the second is
    // refused 4 to 7 but gets 6 to 9. Once the first lock is gone, bytes 4 and 5 are free for it
    // too.
    EXPECT_EQ(Call("FLock", {first, I(0), I(6)}), kTrue);
    EXPECT_EQ(Call("FLock", {second, I(4), I(4)}), kFalse);  // overlaps
    EXPECT_EQ(Call("FLock", {second, I(6), I(4)}), kTrue);
    EXPECT_EQ(Call("FUnlock", {first, I(0), I(6)}), kTrue);
    EXPECT_EQ(Call("FLock", {second, I(4), I(2)}), kTrue);
    // Offsets read unsigned: -1 is the last byte of a 4 GB range.
    EXPECT_EQ(Call("FLock", {first, I(-1), I(1)}), kTrue);
    // Refused because the first handle holds that byte, which also shows that a lock may lie far
    // beyond the file's ten bytes.
    EXPECT_EQ(Call("FLock", {second, I(-1), I(1)}), kFalse);

    // A closed, forged or mistyped handle never reaches a file.
    ASSERT_TRUE(CloseFileHandle(first));
    size_t nBefore = Errors().size();
    // The closed handle still has its old value; that it no longer stands for an open file is what
    // stops the call.
    EXPECT_EQ(Call("FLock", {first, I(0), I(1)}), kFalse);
    // The address is that of an open file but the pointer's type is another, so a right address
    // alone is not accepted.
    EXPECT_EQ(Call("FUnlock", {CPoly::Pointer(second.PtrValue(), kAtomStream), I(0), I(1)}),
              kFalse);
    EXPECT_EQ(Errors().size(), nBefore + 2);
    // A plain INT with the handle's value is a type error, so it is counted in the boxes and not
    // among the two reports above.
    EXPECT_EQ(Call("FLock", {I(second.PtrValue()), I(0), I(1)}), kFalse);
    EXPECT_EQ(m_boxes.Take().size(), 1u);
    // The refused calls left the second handle's locks alone.
    CPoly third = NewFileHandle(std::make_unique<platform::File>(host.string(), kShared));
    // Byte 6 belongs to the range 6 to 9 that the second handle locked earlier; had a refused call
    // released it, this lock would succeed.
    EXPECT_EQ(Call("FLock", {third, I(6), I(1)}), kFalse);
    CloseFileHandle(second);
    CloseFileHandle(third);
}

TEST_F(PathSysfuncs, PointerTextsAndMachineFacts) {
    // The type is shown in hex with its symbol's name, 83 being 0x53. A number without a symbol
    // leaves the brackets empty, and a value that is no pointer gives an empty text.
    EXPECT_EQ(CallText("PtrStr", {CPoly::Pointer(0x1234, 83)}), "Ptr(0x1234, 0x53(STREAM))");
    EXPECT_EQ(CallText("PtrStr", {CPoly::Pointer(0xABCDEF01, 0x7FFFFFF)}),
              "Ptr(0xABCDEF01, 0x7ffffff())");
    EXPECT_EQ(CallText("PtrStr", {I(5)}), "");

    // The version word is shared by the whole process, so the old value is kept here and put back
    // after the call.
    uint32_t nVersion = WindowsVersion.exchange(kWindowsVersionWord);
    EXPECT_EQ(TextsOf(Call("GetVersionInfo", {})), (Texts{"5", "1", "2600", "2", ""}));
    WindowsVersion = nVersion;

    CPoly info = Call("GetSystemInfo", {});
    ASSERT_EQ(info.m_nTag, kPolyArray);
    // Stops the test before the ten elements are read through the bare pointer below.
    ASSERT_EQ(info.Head()->m_nCount, 10u);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(info.Head()->m_pElements[i].m_nTag, kPolyInt);
    const CPoly* p = info.Head()->m_pElements;
    // Checked as a multiple, since hosts with pages larger than 4096 bytes are valid as well.
    EXPECT_EQ(p[1].IntValue() % 4096, 0);  // page size
    EXPECT_EQ(p[7], I(65536));             // allocation granularity
    EXPECT_GE(p[5].IntValue(), 1);         // processors
#if defined(__x86_64__)
    EXPECT_EQ(p[0], I(0));  // the Intel architecture, as a 32-bit program sees it
    EXPECT_EQ(p[6], I(586));
#endif

    std::string strName = CallText("GetComputerName", {});
    EXPECT_LE(strName.size(), 15u);
    EXPECT_FALSE(strName.empty());
    // A longer host name is cut to 15 characters, so the result is compared with the start of the
    // full name.
    EXPECT_EQ(platform::HostName().substr(0, strName.size()), strName);
    EXPECT_EQ(CallText("DirectXVersion", {}), "");
}

TEST_F(PathSysfuncs, IdleReleasesTheCompilersBuffersAfterAMinute) {
    platform::CManualClock clock(5000);
    platform::CScopedClock scoped(clock);
    {
        // The inner block ends the buffer's life, which hands its memory to the pool and not back
        // to the system.
        CWorkBuf buf;
        buf.AllocVirtualBuf(EWorkBuf::Scratch);
    }
    // The idle time counts from this moment, with the clock at 5000.
    CompilerNoteFinished();
    ASSERT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 1u);
    // Half a minute is too short, so Idle must leave the pooled buffer in place.
    clock.Advance(30000);
    EXPECT_EQ(Call("Idle", {}), kNil);
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 1u);
    // Brings the total to 60001 milliseconds, just over the minute.
    clock.Advance(30001);
    Call("Idle", {});
    EXPECT_EQ(PooledWorkBufs(EWorkBuf::Scratch), 0u);
}

TEST_F(PathSysfuncs, LogFilesSwitchOpensEachLogOnceAndKeepsTheErrorLog) {
    std::atomic<bool> bStop{false};
    std::atomic<int> nWritten{0};
    // A writer of the network log all along: it must never reach a log that was freed.
    std::thread writer([&] {
        while (!bStop) {
            // Holding its own shared pointer keeps the log object alive through the write, even
            // when the switch drops the log in between.
            if (std::shared_ptr<CLogFile> pLog = NetLogFile()) {
                pLog->Write("entry\n");
                // Counted so that the main thread can wait until some entries were really written;
                // otherwise the test might end before the writer had run.
                ++nWritten;
            }
            std::this_thread::yield();
        }
    });
    Call("LogFilesSwitch", {kTrue});
    // The pointers are kept to compare later: an equal pointer means the log was not opened a
    // second time.
    std::shared_ptr<CLogFile> pNet = NetLogFile();
    std::shared_ptr<CLogFile> pError = ErrorLogFile();
    ASSERT_TRUE(pNet && XferLogFile() && SleepLogFile() && pError);
    struct Case {
        std::shared_ptr<CLogFile> pLog;
        const char* pszName;
    };
    for (const Case& c : {Case{pNet, "Q7Net.LOG"}, Case{XferLogFile(), "Q7Xfer.LOG"},
                          Case{SleepLogFile(), "Q7Sleep.LOG"}, Case{pError, "Q7Error.Log"}})
        EXPECT_EQ(fs::path(c.pLog->Path()).filename(), c.pszName);
    Call("LogFilesSwitch", {kNil});  // NIL is on: nothing opens twice
    EXPECT_EQ(NetLogFile(), pNet);
    EXPECT_EQ(ErrorLogFile(), pError);
    // Even rounds switch off and odd ones on, while the writer runs. The last round, 19, leaves
    // the logs on, so the writer can still reach its ten entries and the next call has something
    // to switch off.
    for (int i = 0; i < 20; ++i) {
        Call("LogFilesSwitch", {i % 2 ? kTrue : kFalse});
        if (i % 2 == 0) {
            EXPECT_FALSE(NetLogFile() || XferLogFile() || SleepLogFile());
        }
    }
    while (nWritten < 10) std::this_thread::yield();
    // The wrong type is reported in a box and then counts as FALSE, so the three logs close.
    Call("LogFilesSwitch", {I(1)});  // the type error, then off
    bStop = true;
    writer.join();
    EXPECT_EQ(m_boxes.Take().size(), 1u);
    EXPECT_FALSE(NetLogFile() || XferLogFile() || SleepLogFile());
    // The error log is still the object from the first call, as switching off leaves it open.
    EXPECT_EQ(ErrorLogFile(), pError);
}

TEST_F(PathSysfuncs, DisabledFunctionsOnlyReport) {
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        std::string strResult;
        std::string strReport;
    };
    const std::vector<Case> cases = {
        {"GetSpecialDirectory", {I(5)}, "", "Attempt to call Sysfunc 'GetSpecialDirectory(5)'"},
        {"GetSystemDirectory", {}, "", "Attempt to call Sysfunc 'GetSystemDirectory()'"},
        {"GetWindowsDirectory", {}, "", "Attempt to call Sysfunc 'GetWindowsDirectory()'"},
        {"GetUserName", {}, "", "Attempt to call Sysfunc 'GetUserName()'"},
        {"GetTempPath", {}, "", "Attempt to call Sysfunc 'GetTempPath()'"},
        {"DirName", {I(3)}, "", "Attempt to call Sysfunc 'DirName(3)'"},
        {"DriveType", {Str("C:\\")}, "0", "Attempt to call Sysfunc 'DriveType(C:\\)'"},
        {"FindPath", {Str("a.txt")}, "", "Attempt to call Sysfunc 'FindPath(a.txt)'"},
        {"GetLogicalDriveStrings", {}, "{}", "Attempt to call Sysfunc 'GetLogicalDriveStrings()'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        CPoly result;
        // Without arguments the report is a trace line away from the developers' machines.
        std::string strTrace =
            sysfunctest::TraceLogWhile([&] { result = Call(c.pszName, c.args); });
        // A call without arguments is looked for in the trace log and must add nothing to
        // Errors(); one with arguments must add a report that quotes them.
        if (c.args.empty()) {
            EXPECT_EQ(Errors().size(), nBefore);
            EXPECT_NE(strTrace.find(c.strReport + "\n"), std::string::npos) << strTrace;
        } else {
            ExpectNewReport(nBefore, c.strReport);
        }
        // The expected result is a marker: "{}" stands for an empty array, "0" for the INT 0, and
        // the rest for an empty text.
        if (c.strResult == "{}") {
            EXPECT_EQ(TextsOf(result), Texts{});
        } else if (c.strResult == "0") {
            EXPECT_EQ(result, I(0));
        } else {
            EXPECT_EQ(Text(result), "");
        }
    }
}

}  // namespace
