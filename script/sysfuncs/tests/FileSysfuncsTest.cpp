// The file functions of scripts over files of a program folder of the test's own: whole files,
// line reads, writes counted through a file that records its writes, handles that are forged,
// closed or of another class, sharing, the path guards, management, times and attributes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "platform/files/File.h"
#include "platform/files/FindData.h"
#include "platform/process/HandleTable.h"
#include "platform/process/LastError.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/RuntimeThread.h"
#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/testing/HostControl.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/files/ScriptFile.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::File;

// Script numbers are signed 32-bit INTs, so the top bit has to be cast: the script passes this
// flag as -2147483648.
constexpr int32_t kGenericRead = int32_t(0x80000000u);
constexpr int32_t kGenericWrite = 0x40000000;
constexpr int32_t kShareRead = 1;
constexpr int32_t kFileBegin = 0;
constexpr int32_t kFileCurrent = 1;
// The pointer value of a failed open. It differs from the pointer 0 that FOpen and FCreate give
// for an argument of the wrong type.
constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;
// The zone of the test: three hours east of UTC, no daylight saving, so the bias is known.
constexpr const char* kZone = "XST-3";
// File times count units of 100 ns, 10000000 to the second, so three hours are 108000000000 units.
// The LL makes the last product 64 bits wide; it would overflow an int.
constexpr int64_t kBias = 3 * 3600 * 10000000LL;

const CPoly kNil = CPoly::Nil();
const CPoly kTrue = CPoly::Bool(1);
const CPoly kFalse = CPoly::Bool(0);
CPoly I(int32_t n) { return CPoly::Int(n); }

// Reads past the script functions, so a test can judge them by what is on the disk. A missing file
// gives the same empty text as an empty one, which is why tests also ask fs::exists where that
// matters.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A file whose writes are counted and may be cut to a number of bytes, as a full disk cuts them.
class CCountingFile : public File {
public:
    CCountingFile(const std::string& strPath, size_t nCut) : File(strPath, modeReadWrite), m_nCut(nCut) {}
    size_t WritePart(const void* pBuf, size_t nCount) override {
        // Counted before the cut, so the number is that of attempts. With a cut of 50 a write of
        // 80 bytes passes 50 on and the caller sees a short count; SIZE_MAX cuts nothing.
        ++m_nWrites;
        return File::WritePart(pBuf, std::min(nCount, m_nCut));
    }
    int m_nWrites = 0;
    size_t m_nCut;
};

// Runs each test in a known time zone and a program folder of its own. Tests prepare files with
// Make, act through Call with the names scripts use, and check the outcome through Host and
// ReadAll, which do not depend on the functions under test.
class FileSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    void SetUp() override {
        const char* pszZone = getenv("TZ");
        m_bHadZone = pszZone != nullptr;
        // Copied into a string, since the setenv below may invalidate the pointer getenv gave. The
        // separate flag keeps a TZ that was set but empty apart from one that was not set.
        if (pszZone) m_strZone = pszZone;
        setenv("TZ", kZone, 1);
        tzset();
        CStringSysfuncTest::SetUp();  // the machine fixes its bias here
        platform::SetBaseFolder(m_program.Path());
    }
    void TearDown() override {
        platform::SetBaseFolder({});
        CStringSysfuncTest::TearDown();
        if (m_bHadZone)
            setenv("TZ", m_strZone.c_str(), 1);
        else
            unsetenv("TZ");
        // Without this the C library could go on using the zone of the test after the variable is
        // restored.
        tzset();
    }
    // A file of the program folder holding the text; its name as scripts write it.
    std::string Make(const std::string& strName, const std::string& strText) {
        m_program.Write(strName, strText);
        return In(strName);
    }
    // In gives the name a script would write, Host the path of the same file for std::filesystem;
    // handing one to the other side would bypass or confuse the path checks.
    std::string In(const std::string& strName) { return ProgramFolder() + strName; }
    fs::path Host(const std::string& strName) { return m_program.Path() / strName; }
    CPoly Name(const std::string& strName) { return Str(strName); }
    CPoly Call(const char* pszName, std::vector<CPoly> args) { return CallWith(pszName, args); }
    CPoly OpenRw(const std::string& strName) {
        CPoly h = Call("FOpen", {Name(strName)});
        // EXPECT and not ASSERT, because a fatal GoogleTest check needs a function that returns
        // void. A failed open therefore goes on with the invalid handle, and later checks of the
        // test fail as well.
        EXPECT_EQ(h.m_nTag, kPolyPointer);
        EXPECT_NE(h.PtrValue(), kInvalidHandle);
        return h;
    }
    // Element 1 is the last access and element 2 the last write. The index is not checked, so a
    // test has to make sure that it got a filled array first.
    CPoly Times(const CPoly& times, int i) { return times.Head()->m_pElements[i]; }

    testsupport::CTempFolder m_program{"program"};
    sysfunctest::CIgnoredBoxes m_boxes;
    bool m_bHadZone = false;
    std::string m_strZone;
};

TEST_F(FileSysfuncs, ReadLineEndsAndEndOfFile) {
    struct Case {
        const char* pszName;
        std::string strContent;
        CPoly maxLength;
        std::vector<std::string> lines;
    };
    // With a maximum of 3 the block "ab" plus CR ends just before the LF, which must be taken too
    // or the next line would be empty. After a lone CR the next byte is c, which must stay for the
    // next line. With a maximum of 4, "abcdefg" gives "abcd" and then "efg" together with its LF.
    const std::vector<Case> cases = {
        {"crlf", "ab\r\ncd", kNil, {"ab", "cd"}},
        {"lf and empty line", "a\n\nb\n", kNil, {"a", "", "b"}},
        {"cut at max length", "abcdefg\n", I(4), {"abcd", "efg"}},
        {"CR LF split by the block", "ab\r\ncd", I(3), {"ab", "cd"}},
        {"lone CR at the block end", "ab\rcd", I(3), {"ab", "cd"}},
        {"0x16 ends a line", "ab\x16" "cd", I(3), {"ab", "cd"}},
        {"CR at the end of the file", "ab\r", kNil, {"ab"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CPoly h = OpenRw(Make("lines.txt", c.strContent));
        for (const std::string& strLine : c.lines)
            EXPECT_EQ(Text(Call("FReadLine", {h, c.maxLength})), strLine);
        // An empty line and the end of the file both give an empty text; the last error 38 is what
        // tells them apart, so it is cleared first.
        platform::SetLastError(0);
        EXPECT_EQ(Text(Call("FReadLine", {h, c.maxLength})), "");
        EXPECT_EQ(platform::GetLastError(), 38u);
        // Every round writes lines.txt anew and opens it for itself alone, so the handle must be
        // closed before the next one.
        EXPECT_EQ(Call("FClose", {h}), kTrue);
    }
    // The pointer stands right after the d of a cut line.
    CPoly h = OpenRw(Make("cut.txt", "abcdefg\n"));
    EXPECT_EQ(Text(Call("FReadLine", {h, I(4)})), "abcd");
    // FSeek with the handle alone moves nothing and answers the position, which the tests use to
    // look at the pointer.
    EXPECT_EQ(Call("FSeek", {h}), I(4));
    EXPECT_EQ(Call("FClose", {h}), kTrue);
}

TEST_F(FileSysfuncs, NegativeAndZeroCountsAreArgumentErrors) {
    CPoly h = OpenRw(Make("n.txt", "abc\n"));
    struct Case { const char* pszName; CPoly count; };
    // Zero is an error for FReadLine but not for FReadStr, which accepts it below.
    for (auto [pszName, count] : std::initializer_list<Case>{
             {"FReadStr", I(-1)}, {"FReadLine", I(-5)}, {"FReadLine", I(0)}}) {
        SCOPED_TRACE(pszName);
        size_t nBefore = Errors().size();
        EXPECT_EQ(Text(Call(pszName, {h, count})), "");
        ExpectNewReport(nBefore, std::string("Arg error in sysfunc '") + pszName + "'");
    }
    EXPECT_EQ(Text(Call("FReadStr", {h, I(0)})), "");
    EXPECT_EQ(Call("FSeek", {h}), I(0));  // nothing was read
    // A count beyond the end is no error: 100 are asked for and the 4 bytes there are come back.
    EXPECT_EQ(Text(Call("FReadStr", {h, I(100)})), "abc\n");
    Call("FClose", {h});
}

TEST_F(FileSysfuncs, FileStrByNameAndHandle) {
    std::string strName = Make("whole.txt", "abcdefgh");
    struct Case { const char* pszName; CPoly length, offset; const char* expect; };
    // A negative offset counts from the end: 8 - 3 is 5, where "fgh" starts. A length of -1 is
    // taken as 4294967295, which is more than the file has, so everything is read.
    for (const Case& c : std::initializer_list<Case>{
             {"whole", kNil, kNil, "abcdefgh"},
             {"last three", kNil, I(-3), "fgh"},
             {"first two", I(2), kNil, "ab"},
             {"two from 1", I(2), I(1), "bc"},
             {"negative length is unsigned", I(-1), kNil, "abcdefgh"},
             {"offset at the end", kNil, I(8), ""}}) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Text(Call("FileStr", {Name(strName), c.length, c.offset})), c.expect);
    }
    EXPECT_EQ(Text(Call("FileStr", {Name(In("missing.txt"))})), "");

    // A handle is read from its pointer, its offsets are relative, and it stays open.
    CPoly h = OpenRw(strName);
    EXPECT_EQ(Call("FSeek", {h, I(0), I(2)}), I(8));
    // The seek to the end left nothing behind the pointer, so the same call that reads the whole
    // file from position 0 gives an empty text here.
    EXPECT_EQ(Text(Call("FileStr", {h})), "");
    EXPECT_EQ(Call("FSeek", {h, I(0), I(kFileBegin)}), I(0));
    EXPECT_EQ(Text(Call("FileStr", {h})), "abcdefgh");
    EXPECT_EQ(Call("FSeek", {h, I(1), I(kFileBegin)}), I(1));
    // The pointer stands at 1 and the offset adds 1, so reading starts at 2 with c. An offset
    // counted from the start of the file would give "bcd".
    EXPECT_EQ(Text(Call("FileStr", {h, I(3), I(1)})), "cde");
    EXPECT_EQ(Call("FClose", {h}), kTrue);
}

// A file of 4 GB and more keeps its whole length: the last bytes are found from the end, and
// the whole file, more than a string holds, is refused instead of read as a small one.
TEST_F(FileSysfuncs, FileStrOfFilesOver4GBDoesNotWrap) {
    std::string strName = Make("sparse.bin", "");
    {
        std::ofstream out(Host("sparse.bin"), std::ios::binary);
        // Seeking past the end and writing leaves a hole, so the file takes little room on file
        // systems that store holes. Its length is 4294967296 + 5, which cut to 32 bits would be 5.
        out.seekp(std::streamoff(4) << 30);
        out << "hello";
    }
    ASSERT_EQ(fs::file_size(Host("sparse.bin")), (uint64_t(4) << 30) + 5);
    // The last five bytes start at 4294967296. Kept in 32 bits that offset would be 0, and the
    // read would give zero bytes of the hole instead of "hello".
    EXPECT_EQ(Text(Call("FileStr", {Name(strName), kNil, I(-5)})), "hello");
    // What counts is the length asked for, not the size of the file: three bytes fit into a
    // string, and they come from the hole.
    EXPECT_EQ(Text(Call("FileStr", {Name(strName), I(3)})), std::string(3, '\0'));
    size_t nBefore = Errors().size();
    EXPECT_EQ(Text(Call("FileStr", {Name(strName)})), "");
    ExpectNewReport(nBefore, "Sysfunc 'FileStr': 4294967301 bytes are more than a string can hold");
}

// No read takes more than a string of the heap can hold: a large count reads what fits and
// leaves the file pointer after it, and a whole file that does not fit is refused.
TEST_F(FileSysfuncs, ReadsAreBoundedByWhatAStringCanHold) {
    RuntimeThread& thread = CurrentRuntimeThread();
    // The heap of this thread is held to 262144 bytes so that a file of 1 MiB is already too
    // large. The old reserve is kept to be set again at the end.
    size_t nOldReserve = DynSetReserve(thread, 0x40000);
    // An empty string already takes a block, so this is what remains of the reserve for
    // characters.
    const uint64_t nRoom = 0x40000 - StringBlockSize(0);
    // The text has no line end, so FReadLine too is stopped by the room and not by a line.
    std::string strName = Make("big.txt", std::string(0x100000, 'a'));
    CPoly h = OpenRw(strName);
    EXPECT_EQ(Call("FReadStr", {h, I(0x7FFFFFFF)}).Length(), nRoom);
    EXPECT_EQ(Call("FSeek", {h}), I(int32_t(nRoom)));
    EXPECT_EQ(Call("FReadLine", {h, I(0x7FFFFFFF)}).Length(), nRoom);
    // The second read went on where the first stopped; had the pointer moved by the count asked
    // for, it would stand far behind the end.
    EXPECT_EQ(Call("FSeek", {h}), I(int32_t(2 * nRoom)));
    EXPECT_EQ(Call("FClose", {h}), kTrue);
    size_t nBefore = Errors().size();
    EXPECT_EQ(Text(Call("FileStr", {Name(strName)})), "");
    ExpectNewReport(nBefore, "Sysfunc 'FileStr': 1048576 bytes are more than a string can hold");
    EXPECT_EQ(Text(Call("FileStr", {Name(strName), I(4)})), "aaaa");
    // The checks above are nonfatal, so this line is reached even when one fails. An ASSERT placed
    // before it would return early and skip the restore.
    DynSetReserve(thread, nOldReserve);
}

TEST_F(FileSysfuncs, StrFileStylesPositionsAndTruncation) {
    std::string strName = Make("out.txt", "hello");
    EXPECT_EQ(Call("StrFile", {Str("x"), Name(strName)}), I(1));  // style 0 empties
    EXPECT_EQ(ReadAll(Host("out.txt")), "x");
    // Style 2 adds at the end of a file and, as the next case shows, makes the file if it is
    // missing.
    EXPECT_EQ(Call("StrFile", {Str("y"), Name(strName), I(2)}), I(1));
    EXPECT_EQ(ReadAll(Host("out.txt")), "xy");
    EXPECT_EQ(Call("StrFile", {Str("z"), Name(In("new.txt")), I(2)}), I(1));
    EXPECT_EQ(ReadAll(Host("new.txt")), "z");
    // Style 1 writes into a file that is already there: a missing one gives 0 bytes and is not
    // made.
    EXPECT_EQ(Call("StrFile", {Str("q"), Name(In("none.txt")), I(1)}), I(0));
    EXPECT_FALSE(fs::exists(Host("none.txt")));
    // A create flag in the script's mode word is not the script's to give.
    EXPECT_EQ(Call("StrFile", {Str("q"), Name(In("none.txt")), I(1), kNil, kNil, I(0x1001)}), I(0));
    EXPECT_FALSE(fs::exists(Host("none.txt")));

    Make("mid.txt", "abcdef");
    // Offset -3 from the end of six bytes is 3. Z goes there and gives "abcZef", and the TRUE cuts
    // the file behind the written text.
    EXPECT_EQ(Call("StrFile", {Str("Z"), Name(In("mid.txt")), I(1), I(-3), kTrue}), I(1));
    EXPECT_EQ(ReadAll(Host("mid.txt")), "abcZ");
    // A number is written as its text, here two bytes from offset 1 over b and c. Without the last
    // flag the rest stays, so the Z survives.
    EXPECT_EQ(Call("StrFile", {I(42), Name(In("mid.txt")), I(1), I(1)}), I(2));
    EXPECT_EQ(ReadAll(Host("mid.txt")), "a42Z");

    // A handle is written at its end and stays open.
    CPoly h = OpenRw(strName);
    EXPECT_EQ(Call("StrFile", {Str("!"), h}), I(1));
    // FileStr reads a handle from its pointer, so the pointer has to go back to the start before
    // the whole file can be compared.
    EXPECT_EQ(Call("FSeek", {h, I(0), I(kFileBegin)}), I(0));
    EXPECT_EQ(Text(Call("FileStr", {h})), "xy!");
    EXPECT_EQ(Call("FClose", {h}), kTrue);
}

TEST_F(FileSysfuncs, WritesCountedThroughTheFile) {
    std::string strPath = Make("count.txt", "").substr(0);
    auto pCounting = std::make_unique<CCountingFile>(Host("count.txt").string(), SIZE_MAX);
    // The handle owns the file after the move. This plain pointer serves to read and set the
    // counters and is valid until FClose.
    CCountingFile* pFile = pCounting.get();
    CPoly h = NewFileHandle(std::move(pCounting));

    EXPECT_EQ(Call("FWriteLine", {h, Str(std::string(200, 'a'))}), I(202));
    // A line of 200 goes out as text and then separator, two writes; the line of 100 below is
    // joined with its CR LF first and needs one, so the count goes from 2 to 3.
    EXPECT_EQ(pFile->m_nWrites, 2);
    EXPECT_EQ(Call("FWriteLine", {h, Str(std::string(100, 'b'))}), I(102));
    EXPECT_EQ(pFile->m_nWrites, 3);
    // The count cuts the text and not the separator: two characters of "cde" and the bar make 3
    // bytes.
    EXPECT_EQ(Call("FWriteLine", {h, Str("cde"), I(2), Str("|")}), I(3));
    // A count larger than the text is held to its length, and -1 stands for the whole text, so
    // both calls write three bytes.
    EXPECT_EQ(Call("FWrite", {h, Str("xyz"), I(10)}), I(3));
    EXPECT_EQ(Call("FWrite", {h, Str("uvw"), I(-1)}), I(3));
    EXPECT_EQ(Call("FWrite", {h, I(42)}), I(2));
    EXPECT_EQ(ReadAll(Host("count.txt")), std::string(200, 'a') + "\r\n" + std::string(100, 'b') +
                                              "\r\ncd|xyzuvw42");

    // A short write is reported as a full disk; the separator does not follow a short text.
    pFile->m_nCut = 50;
    pFile->m_nWrites = 0;
    platform::SetLastError(0);
    EXPECT_EQ(Call("FWrite", {h, Str(std::string(80, 'c'))}), I(50));
    EXPECT_EQ(platform::GetLastError(), 39u);
    EXPECT_EQ(Call("FWriteLine", {h, Str(std::string(200, 'd'))}), I(50));
    // One write for FWrite and one for FWriteLine: neither tries the remaining bytes again, and a
    // third write would mean that the separator was sent after a text that was cut.
    EXPECT_EQ(pFile->m_nWrites, 2);
    EXPECT_EQ(Call("FClose", {h}), kTrue);
}

TEST_F(FileSysfuncs, OpenFailuresAndWrongTypes) {
    platform::SetLastError(0);
    // A file that cannot be opened gives the invalid handle and a last error; an argument of the
    // wrong type gives pointer 0 and a report. Both keep the file handle class.
    EXPECT_EQ(Call("FOpen", {Name(In("missing.txt"))}), CPoly::Pointer(kInvalidHandle, kAtomFileHandle));
    EXPECT_EQ(platform::GetLastError(), 2u);
    size_t nBefore = Errors().size();
    EXPECT_EQ(Call("FOpen", {I(5)}), CPoly::Pointer(0, kAtomFileHandle));
    ExpectNewReport(nBefore, "Arg 1 for sysfunc 'FOpen'");
    EXPECT_EQ(Call("FCreate", {I(5)}), CPoly::Pointer(0, kAtomFileHandle));

    // FClose takes this path differently: the wrong type comes up in a message box, which the
    // fixture collects, so the text is looked for there and not among the reports.
    EXPECT_EQ(Call("FClose", {I(5)}), kFalse);
    std::vector<std::string> boxes = m_boxes.Take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("CPoly has type INT instead of POINTER"), std::string::npos) << boxes[0];
}

TEST_F(FileSysfuncs, ForgedForeignAndClosedHandlesTouchNoFile) {
    CPoly closed = OpenRw(Make("closed.txt", "old"));
    EXPECT_EQ(Call("FClose", {closed}), kTrue);
    // Another file opened since must never be reached through the closed handle.
    CPoly other = OpenRw(Make("other.txt", "keep"));
    CPoly stream = NewPointer(kAtomStream, std::make_shared<int>(1));
    // One changed bit in the value of a live handle with the right class, so a check of the class
    // alone would let it through.
    CPoly forged = CPoly::Pointer(other.PtrValue() ^ (1u << 20), kAtomFileHandle);

    struct Call_ { const char* pszName; CPoly extra; CPoly neutral; };
    for (CPoly bad : {closed, stream, forged}) {
        SCOPED_TRACE(bad.PtrText());
        // Each entry holds the function, its second argument and the result that stands for
        // nothing done: no text, 0 bytes, position -1 or FALSE.
        for (const Call_& c : std::initializer_list<Call_>{{"FReadStr", I(4), Str("")},
                                                           {"FWrite", Str("x"), I(0)},
                                                           {"FSeek", I(0), I(-1)},
                                                           {"FClose", kNil, kFalse}}) {
            SCOPED_TRACE(c.pszName);
            size_t nBefore = Errors().size();
            CPoly result = Call(c.pszName, {bad, c.extra});
            if (c.neutral.m_nTag == kPolyString)
                EXPECT_EQ(Text(result), "");
            else
                EXPECT_EQ(result, c.neutral);
            ExpectNewReport(nBefore, std::string("Arg for sysfunc '") + c.pszName + "' has ptr");
            EXPECT_EQ(platform::GetLastError(), 6u);
        }
    }
    // The real handle still closes after the refused FClose calls, and the x that FWrite was given
    // is in neither file.
    EXPECT_EQ(Call("FClose", {other}), kTrue);
    EXPECT_EQ(ReadAll(Host("other.txt")), "keep");
    EXPECT_EQ(ReadAll(Host("closed.txt")), "old");
}

TEST_F(FileSysfuncs, HandleWorksOnAnotherScriptThread) {
    CPoly h = OpenRw(Make("shared.txt", ""));
    const SysfuncRecord* pWrite = SysfuncLookupName("FWrite");
    // Checked before the thread starts, since a fatal check inside the lambda would leave the
    // lambda and not the test.
    ASSERT_NE(pWrite, nullptr);
    CPoly result;
    std::thread([&] {
        // Script code needs a RuntimeThread on the thread it runs on, so one is made before the
        // string and ended after the call.
        RuntimeThread& thread = NewRuntimeThread();
        CPoly text = CPoly::String("from there", 10);
        CPoly args[] = {h, text};
        SimCallSysfunc(*pWrite, result, 2, args);
        SimThreadEnd(thread);
    }).join();
    // The join comes before this read, so there is no race on the result, and an INT can be read
    // after the script thread has ended.
    EXPECT_EQ(result, I(10));
    EXPECT_EQ(Call("FSeek", {h}), I(10));  // one file pointer for both
    EXPECT_EQ(Call("FClose", {h}), kTrue);
    EXPECT_EQ(ReadAll(Host("shared.txt")), "from there");
}

TEST_F(FileSysfuncs, SharingBetweenOpens) {
    std::string strName = Make("share.txt", "data");
    CPoly first = OpenRw(strName);
    platform::SetLastError(0);
    // FOpen with a name alone shares the file with nobody, so the second open fails while the
    // first handle lives.
    EXPECT_EQ(Call("FOpen", {Name(strName)}).PtrValue(), kInvalidHandle);
    EXPECT_EQ(platform::GetLastError(), 32u);
    EXPECT_EQ(Call("FClose", {first}), kTrue);

    CPoly a = Call("FOpen", {Name(strName), I(kGenericRead), I(kShareRead)});
    CPoly b = Call("FOpen", {Name(strName), I(kGenericRead), I(kShareRead)});
    ASSERT_NE(a.PtrValue(), kInvalidHandle);
    ASSERT_NE(b.PtrValue(), kInvalidHandle);
    // The script's flags are translated: reading with shared reading becomes an open that denies
    // others to write.
    EXPECT_EQ(FileOfHandle(a)->GetOpenFlags(), File::modeRead | File::shareDenyWrite);
    EXPECT_EQ(Text(Call("FReadStr", {a, I(2)})), "da");
    // Each open has a pointer of its own: b starts at 0 although a has already read two bytes.
    EXPECT_EQ(Text(Call("FReadStr", {b, I(4)})), "data");
    // A writer is refused while they read.
    EXPECT_EQ(Call("FOpen", {Name(strName), I(kGenericWrite), I(kShareRead)}).PtrValue(),
              kInvalidHandle);
    EXPECT_EQ(Call("FClose", {a}), kTrue);
    EXPECT_EQ(Call("FClose", {b}), kTrue);
}

TEST_F(FileSysfuncs, CreateEmptiesOrFailsAndSetsReadOnly) {
    std::string strName = Make("c.txt", "content");
    // The last argument asks to fail if the file exists. The content must survive, so the check
    // has to come before the file is emptied.
    CPoly h = Call("FCreate", {Name(strName), kNil, kNil, kNil, kTrue});
    EXPECT_EQ(h.PtrValue(), kInvalidHandle);
    EXPECT_EQ(platform::GetLastError(), 80u);
    EXPECT_EQ(ReadAll(Host("c.txt")), "content");

    h = Call("FCreate", {Name(strName)});
    ASSERT_NE(h.PtrValue(), kInvalidHandle);
    EXPECT_EQ(ReadAll(Host("c.txt")), "");
    EXPECT_EQ(Call("FWrite", {h, Str("new")}), I(3));
    EXPECT_EQ(Call("FFlush", {h}), kTrue);
    EXPECT_EQ(Call("FClose", {h}), kTrue);
    EXPECT_EQ(ReadAll(Host("c.txt")), "new");

    h = Call("FCreate", {Name(In("ro.txt")), I(1)});
    ASSERT_NE(h.PtrValue(), kInvalidHandle);
    // The read-only attribute bears on later opens; the handle that created the file can still
    // write.
    EXPECT_EQ(Call("FWrite", {h, Str("still")}), I(5));
    EXPECT_EQ(Call("FClose", {h}), kTrue);
    EXPECT_EQ(Call("GetFileAttributes", {Name(In("ro.txt"))}), I(1));
}

TEST_F(FileSysfuncs, SeekTruncateAndChangeSize) {
    CPoly h = OpenRw(Make("seek.txt", "0123456789"));
    struct Case { CPoly offset, from; CPoly expect; uint32_t nError; };
    // The cases build on each other through the file pointer. NIL as origin means the current
    // position, so 2 + 3 gives 5. From 9 a step of -20 would end at -11 and is refused. 2147483647
    // twice is 4294967294, too large for an INT and so a REAL; one more is refused, and the last
    // case shows the pointer where it was.
    for (const Case& c : std::initializer_list<Case>{
             {I(2), I(kFileBegin), I(2), 0},
             {kNil, kNil, I(2), 0},
             {I(3), kNil, I(5), 0},
             {I(-1), I(2), I(9), 0},
             {I(-20), I(kFileCurrent), I(-1), 131},
             {I(0), I(7), I(-1), 87},
             {I(0x7FFFFFFF), I(kFileBegin), I(0x7FFFFFFF), 0},
             {I(0x7FFFFFFF), I(kFileCurrent), CPoly::Real(4294967294.0), 0},
             {I(1), I(kFileCurrent), I(-1), 87},
             {kNil, kNil, CPoly::Real(4294967294.0), 0}}) {
        platform::SetLastError(0);
        EXPECT_EQ(Call("FSeek", {h, c.offset, c.from}), c.expect);
        EXPECT_EQ(platform::GetLastError(), c.nError);
    }
    // The new size comes from the argument and not from the pointer, which still stands at
    // 4294967294.
    EXPECT_EQ(Call("FChSize", {h, I(4)}), kTrue);
    EXPECT_EQ(ReadAll(Host("seek.txt")), "0123");
    EXPECT_EQ(Call("FChSize", {h, I(-1)}), kFalse);
    EXPECT_EQ(ReadAll(Host("seek.txt")), "0123");
    EXPECT_EQ(Call("FSeek", {h, I(1), I(kFileBegin)}), I(1));
    // FTrunc has no size argument and cuts at the pointer, so after the seek to 1 a single byte is
    // left.
    EXPECT_EQ(Call("FTrunc", {h}), kTrue);
    EXPECT_EQ(ReadAll(Host("seek.txt")), "0");
    EXPECT_EQ(Call("FClose", {h}), kTrue);
}

TEST_F(FileSysfuncs, GuardsRefuseAndChangeNothing) {
    testsupport::CTempFolder outside{"outside"};
    fs::path foreign = outside.Write("foreign.txt", "foreign");
    std::string strForeign = foreign.string();
    std::string strSource = Make("a.txt", "source");
    Make("x.exe", "program");
    struct Case { const char* pszName; std::vector<CPoly> args; const char* pszReport; };
    // Targets are refused as writes, by their kind of name or for lying outside the program
    // folder, and foreign sources as path accesses. FOpen with a name alone asks for writing too,
    // so x.exe gets the write report.
    const std::vector<Case> cases = {
        {"DeleteFile", {Name(strForeign)}, ".Attempt to write file"},
        {"DeleteFile", {Name(In("x.exe"))}, ".Attempt to write file"},
        {"FRename", {Name(strSource), Name(In("x.exe"))}, ".Attempt to write file"},
        // The new name is guarded first.
        {"FRename", {Name(strForeign), Name(In("app.desktop"))}, ".Attempt to write file"},
        {"FRename", {Name(strForeign), Name(In("b.txt"))}, ".Attempt to access path"},
        {"CopyFile", {Name(strSource), Name(In("app.desktop"))}, ".Attempt to write file"},
        {"CopyFile", {Name(strSource), Name((outside.Path() / "c.txt").string())},
         ".Attempt to write file"},
        {"MoveFile", {Name(strForeign), Name(In("b.txt"))}, ".Attempt to access path"},
        {"FileStr", {Name(strForeign)}, ".Attempt to access path"},
        {"StrFile", {Str("x"), Name(strForeign)}, ".Attempt to write file"},
        {"FOpen", {Name(In("x.exe"))}, ".Attempt to write file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        // A guard raises out of the call, unlike a missing file, which gives an ordinary result
        // and a last error.
        EXPECT_TRUE(Raises(c.pszName, c.args));
        ExpectNewReport(nBefore, c.pszReport);
    }
    // The reports alone do not prove that nothing happened, so the sources and every possible
    // target are looked at on the disk.
    EXPECT_EQ(ReadAll(foreign), "foreign");
    EXPECT_EQ(ReadAll(Host("a.txt")), "source");
    EXPECT_EQ(ReadAll(Host("x.exe")), "program");
    EXPECT_FALSE(fs::exists(Host("app.desktop")));
    EXPECT_FALSE(fs::exists(Host("b.txt")));
    EXPECT_FALSE(fs::exists(outside.Path() / "c.txt"));
}

// A FIFO or a device is no file to copy: the copy is refused before the target is made, and
// never waits for a writer.
TEST_F(FileSysfuncs, CopyFileRefusesFifosAndDevices) {
    // Nobody opens the other end, so a copy that opened this source in the usual way would hang
    // the test instead of failing it.
    ASSERT_TRUE(platformtest::MakeFifo(Host("fifo")));
    platform::SetLastError(0);
    EXPECT_EQ(Call("CopyFile", {Name(In("fifo")), Name(In("copy.txt"))}), kFalse);
    EXPECT_EQ(platform::GetLastError(), 5u);
    EXPECT_FALSE(fs::exists(Host("copy.txt")));
    EXPECT_TRUE(fs::is_fifo(Host("fifo")));
}

TEST_F(FileSysfuncs, CopyMoveRenameAndDelete) {
    std::string strA = Make("a.txt", "alpha");
    std::string strB = Make("b.txt", "bravo");
    platform::SetLastError(0);
    // The third argument TRUE forbids replacing an existing target.
    EXPECT_EQ(Call("CopyFile", {Name(strA), Name(strB), kTrue}), kFalse);
    EXPECT_EQ(platform::GetLastError(), 80u);
    EXPECT_EQ(ReadAll(Host("b.txt")), "bravo");
    // Only BOOL TRUE counts: an INT is reported and the copy replaces.
    EXPECT_EQ(Call("CopyFile", {Name(strA), Name(strB), I(1)}), kTrue);
    EXPECT_EQ(m_boxes.Take().size(), 1u);
    EXPECT_EQ(ReadAll(Host("b.txt")), "alpha");
    // The copy takes over the last write time of its source and does not get the time of the
    // copying.
    EXPECT_EQ(platform::FindDataOf(Host("b.txt"))->m_nLastWrite,
              platform::FindDataOf(Host("a.txt"))->m_nLastWrite);

    // The copy above has replaced the content, so the two files are made different again to show
    // which one survives a move.
    Make("b.txt", "bravo");
    EXPECT_EQ(Call("MoveFile", {Name(strA), Name(strB)}), kFalse);
    EXPECT_EQ(platform::GetLastError(), 183u);
    EXPECT_EQ(Call("MoveFile", {Name(strA), Name(strB), I(4)}), kFalse);  // after a restart
    EXPECT_EQ(platform::GetLastError(), 50u);
    EXPECT_EQ(Call("FRename", {Name(strA), Name(strB)}), kFalse);
    EXPECT_EQ(ReadAll(Host("a.txt")), "alpha");
    EXPECT_EQ(ReadAll(Host("b.txt")), "bravo");
    // With these flags the move replaces the target that stopped the plain move above; the same
    // two files show that the flags make the difference.
    EXPECT_EQ(Call("MoveFile", {Name(strA), Name(strB), I(1 + 8)}), kTrue);
    EXPECT_FALSE(fs::exists(Host("a.txt")));
    EXPECT_EQ(ReadAll(Host("b.txt")), "alpha");
    EXPECT_EQ(Call("FRename", {Name(strB), Name(In("c.txt"))}), kTrue);
    EXPECT_EQ(ReadAll(Host("c.txt")), "alpha");

    fs::create_directory(Host("folder"));
    struct Case { std::string strName; CPoly bProtected; CPoly expect; uint32_t nError; };
    // The order matters: the first case deletes c.txt, so the second meets a missing file and gets
    // error 2. A folder is refused with error 5 and stays.
    for (const Case& c : std::initializer_list<Case>{{In("c.txt"), kNil, kTrue, 0},
                                                     {In("c.txt"), kNil, kFalse, 2},
                                                     {In("folder"), kTrue, kFalse, 5}}) {
        SCOPED_TRACE(c.strName);
        platform::SetLastError(0);
        EXPECT_EQ(Call("DeleteFile", {Name(c.strName), c.bProtected}), c.expect);
        EXPECT_EQ(platform::GetLastError(), c.nError);
    }
    EXPECT_TRUE(fs::is_directory(Host("folder")));
    EXPECT_FALSE(fs::exists(Host("c.txt")));
}

TEST_F(FileSysfuncs, TimesByNameAndHandle) {
    std::string strName = Make("t.txt", "x");
    // Whole seconds and a part that a REAL of this size holds exactly.
    const uint64_t nUtcWrite = 130000000000000000ull + 1234560;
    ASSERT_EQ(platform::SetFileTimes(Host("t.txt"), nUtcWrite), 0u);
    CPoly times = Call("GetFileTimes", {Name(strName)});
    ASSERT_EQ(times.m_nTag, kPolyArray);
    ASSERT_EQ(times.Head()->m_nCount, 3u);
    // Scripts see local time: the time set on the file plus the bias. The host call above was
    // given one time, and it shows up as last access as well.
    EXPECT_EQ(Times(times, 2), CPoly::Real(double(nUtcWrite + kBias)));
    EXPECT_EQ(Times(times, 1), CPoly::Real(double(nUtcWrite + kBias)));

    const double dAccess = double(120000000000000000ull + kBias);
    const double dWrite = double(125000000000000000ull + 9876544 + kBias);
    // The first of the three times does not make the call fail, although 1.0 is even earlier than
    // the 5 that is refused as a last write below.
    EXPECT_EQ(Call("SetFileTimes", {Name(strName), CPoly::Real(1.0), CPoly::Real(dAccess),
                                    CPoly::Real(dWrite)}),
              kTrue);
    CPoly h = OpenRw(strName);
    times = Call("GetFileTimes", {h});
    ASSERT_EQ(times.m_nTag, kPolyArray);
    EXPECT_EQ(Times(times, 1), CPoly::Real(dAccess));
    EXPECT_EQ(Times(times, 2), CPoly::Real(dWrite));
    // On the way to the disk the bias is taken off again, so the file holds UTC.
    EXPECT_EQ(platform::FindDataOf(Host("t.txt"))->m_nLastWrite, uint64_t(dWrite) - kBias);
    // NIL leaves a time; through the handle too.
    EXPECT_EQ(Call("SetFileTimes", {h, kNil, kNil, CPoly::Real(dAccess)}), kTrue);
    times = Call("GetFileTimes", {h});
    EXPECT_EQ(Times(times, 1), CPoly::Real(dAccess));
    EXPECT_EQ(Times(times, 2), CPoly::Real(dAccess));
    // A time before any file time.
    EXPECT_EQ(Call("SetFileTimes", {h, kNil, kNil, I(5)}), kFalse);
    EXPECT_EQ(platform::GetLastError(), 87u);
    EXPECT_EQ(Call("FClose", {h}), kTrue);

    // A missing file and a folder give an empty array and not NIL, so a script has to look at the
    // length before it takes an element.
    for (const std::string& strMissing : {In("missing.txt"), ProgramFolder()}) {
        CPoly none = Call("GetFileTimes", {Name(strMissing)});
        ASSERT_EQ(none.m_nTag, kPolyArray);
        EXPECT_EQ(none.Head()->m_nCount, 0u);
    }
    EXPECT_EQ(Call("SetFileTimes", {Name(In("missing.txt")), kNil, kNil, CPoly::Real(dWrite)}),
              kFalse);
}

TEST_F(FileSysfuncs, TypesAndAttributes) {
    std::string strName = Make("plain.txt", "p");
    Make(".hidden", "h");
    fs::create_directory(Host("dir"));
    ASSERT_TRUE(platformtest::MakeFifo(Host("pipe")));
    struct Case { std::string strName; int32_t nType, nAttributes; };
    // A folder and a missing name both have type 0; the attributes tell them apart, 0x10 against
    // -1. The leading dot of the name is what makes a file hidden, and a pipe has the same
    // attributes as a plain file.
    for (const Case& c : std::initializer_list<Case>{{strName, 1, 0x80},
                                                     {In(".hidden"), 1, 0x02},
                                                     {In("dir"), 0, 0x10},
                                                     {In("pipe"), 3, 0x80},
                                                     {In("missing"), 0, -1}}) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(Call("GetFileType", {Name(c.strName)}), I(c.nType));
        EXPECT_EQ(Call("GetFileAttributes", {Name(c.strName)}), I(c.nAttributes));
    }
    // The device lies outside the program folder, where the path guard would refuse its name, so
    // the handle is made directly from a File.
    CPoly device = NewFileHandle(std::make_unique<File>("/dev/null", File::modeRead));
    EXPECT_EQ(Call("GetFileType", {device}), I(2));
    EXPECT_EQ(Call("FClose", {device}), kTrue);

    EXPECT_EQ(Call("SetFileAttributes", {Name(strName), I(1)}), kTrue);
    EXPECT_EQ(Call("GetFileAttributes", {Name(strName)}), I(1));
    // Opened for reading alone, because the file has just been made read-only.
    CPoly h = Call("FOpen", {Name(strName), I(kGenericRead)});
    EXPECT_EQ(Call("GetFileAttributes", {h}), I(1));
    EXPECT_EQ(Call("FClose", {h}), kTrue);
    EXPECT_EQ(Call("SetFileAttributes", {Name(strName), I(0x80)}), kTrue);
    EXPECT_EQ(Call("GetFileAttributes", {Name(strName)}), I(0x80));
    EXPECT_EQ(Call("SetFileAttributes", {Name(In("missing")), I(1)}), kFalse);
    EXPECT_EQ(platform::GetLastError(), 2u);
}

}  // namespace

namespace {

// The signatures scripts and the editor show: argument types, optional places, capability class.
TEST_F(FileSysfuncs, SignaturesAndHelp) {
    struct Case { const char* pszName; const char* pszSignature; };
    // Square brackets hold the arguments that may be left out, a slash joins types accepted in one
    // place, and the letters at the end are the capability class, which FClose does not have.
    for (auto [pszName, pszSignature] : std::initializer_list<Case>{
             {"FOpen", "POINTER <- ( STRING,[NUM, NUM]) Q"},
             {"FClose", "BOOL <- ( POINTER )"},
             {"MoveFile", "BOOL <- ( STRING, STRING,[NUM]) WR"},
             {"StrFile", "NUM <- ( ANY, STRING/POINTER,[NUM, NUM, BOOL, NUM]) W"},
             {"GetFileTimes", "ARRAY <- ( STRING/POINTER ) Q"}}) {
        SCOPED_TRACE(pszName);
        // The text is asked for through a script function and so passes the same way as a script's
        // own question about a signature.
        EXPECT_EQ(Text(CallByName("SysFunctionTypeString", {Str(pszName)})), pszSignature);
    }
    // STREQ compares the characters; a plain EQ on two C strings would compare their addresses.
    EXPECT_STREQ(SysfuncLookupName("FReadLine")->m_pszHelp,
                 "(FileHandle, [nMaxLength]) next line from <FileHandle>\nmax line length "
                 "including CR and LF is 256 / <nMaxLength>\nsee FWriteLine(), FReadStr(), "
                 "FileStr()");
}

}  // namespace
