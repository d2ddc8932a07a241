// The program file's name, the disabled getenv, file sizes by name and handle and the fixed
// positions of an open file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/files/File.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/files/ScriptFile.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a program folder of its own, because GoogleTest builds a new fixture, and with it
// m_program, for every test. Make writes a file there and gives its script name; Open turns that
// name into a handle without going through FOpen.
class FilePosSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    void SetUp() override {
        CStringSysfuncTest::SetUp();
        platform::SetBaseFolder(m_program.Path());
    }
    void TearDown() override {
        // The base folder is set back while m_program still exists, so that no later code resolves
        // names against the folder of a finished test.
        platform::SetBaseFolder({});
        CStringSysfuncTest::TearDown();
    }
    // A file of the program folder holding the text; answers its name as scripts write it.
    std::string Make(const char* pszName, const std::string& strText) {
        m_program.Write(pszName, strText);
        // The two parts are joined as they are, so ProgramFolder() has to end with the separator.
        return ProgramFolder() + pszName;
    }
    CPoly Open(const std::string& strName) {
        // The path check turns the script's name into the host path; the File is then moved into
        // the handle, which owns it from there on.
        auto pFile = std::make_unique<platform::File>(CheckPathAccess(strName.c_str()).string(),
                                                      platform::File::modeRead);
        return NewFileHandle(std::move(pFile));
    }

    testsupport::CTempFolder m_program{"program"};
};

TEST_F(FilePosSysfuncs, SizesByName) {
    std::string strTen = Make("ten.bin", "0123456789");
    EXPECT_EQ(Call("GetFileSize", Str(strTen)), CPoly::Int(10));
    EXPECT_EQ(Call("GetFileSize", Str(ProgramFolder() + "missing.bin")), CPoly::Int(-1));
    EXPECT_EQ(Call("GetFileSize", Str(ProgramFolder())), CPoly::Int(-1));  // a folder

    // 3 GiB without data: the exact REAL.
    std::string strBig = Make("big.bin", "");
    // 3 * 2^30 is 3221225472, above the 2147483647 an INT can hold, so the size comes back as a
    // REAL. The ull keeps the shift itself from overflowing an int.
    fs::resize_file(m_program.Path() / "big.bin", 3ull << 30);
    EXPECT_EQ(Call("GetFileSize", Str(strBig)), CPoly::Real(3221225472.0));

    // An ordinary file gives its plain size, not the whole blocks it takes.
    EXPECT_EQ(Call("GetCompressedFileSize", Str(strTen)), CPoly::Int(10));
    EXPECT_EQ(Call("GetCompressedFileSize", Str(Make("five.bin", "abcde"))), CPoly::Int(5));
    EXPECT_EQ(Call("GetCompressedFileSize", Str(Make("empty.bin", ""))), CPoly::Int(0));
    CPoly sparse = Call("GetCompressedFileSize", Str(strBig));
    // The tag is checked first because the number below is read as an INT. The file has a length
    // but no data, so the blocks it takes stay under 1 MiB; this needs a temporary folder whose
    // file system stores holes.
    ASSERT_EQ(sparse.m_nTag, kPolyInt);
    EXPECT_LT(sparse.IntValue(), 1 << 20);
    // A missing file is -1, not the REAL of an all-ones word.
    EXPECT_EQ(Call("GetCompressedFileSize", Str(ProgramFolder() + "missing.bin")), CPoly::Int(-1));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FilePosSysfuncs, PositionsOfAnOpenFile) {
    CPoly file = Open(Make("five.bin", "abcde"));
    ASSERT_EQ(file.m_nTag, kPolyPointer);
    EXPECT_EQ(file.PtrClass(), uint32_t(kAtomFileHandle));
    EXPECT_EQ(Call("GetFileSize", file), CPoly::Int(5));
    // FEnd moves the pointer and answers the new position; FTell after it shows that the pointer
    // really went there.
    EXPECT_EQ(Call("FEnd", file), CPoly::Int(5));
    EXPECT_EQ(Call("FTell", file), CPoly::Int(5));
    EXPECT_EQ(Call("FRewind", file), CPoly::Int(0));
    EXPECT_EQ(Call("FTell", file), CPoly::Int(0));
    EXPECT_TRUE(Errors().empty());

    // A closed handle is stale: -1 and last error 6 from every function, no report.
    ASSERT_TRUE(CloseFileHandle(file));
    for (const char* pszName : {"GetFileSize", "FTell", "FRewind", "FEnd"}) {
        SCOPED_TRACE(pszName);
        // Cleared in every round, so the 6 must come from this call and not from the function
        // before.
        platform::SetLastError(0);
        EXPECT_EQ(Call(pszName, file), CPoly::Int(-1));
        EXPECT_EQ(platform::GetLastError(), 6u);
    }
    EXPECT_EQ(Call("FTell", CPoly::Pointer(0x123456, kAtomFileHandle)), CPoly::Int(-1));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(FilePosSysfuncs, PointersOfAnotherClassAreArgumentErrors) {
    CPoly file = Open(Make("one.bin", "x"));
    // The pointer value is that of a file that is still open, so the class alone can be the reason
    // for the refusal.
    CPoly other = CPoly::Pointer(file.PtrValue(), kAtomThreadHandle);
    for (const char* pszName : {"GetFileSize", "FTell", "FEnd"}) {
        size_t nBefore = Errors().size();
        EXPECT_EQ(Call(pszName, other), CPoly::Int(-1));
        ExpectNewReport(nBefore, std::string("Arg 1 for sysfunc '") + pszName +
                                     "' has PTR 'THREAD_HANDLE' instead of 'FILE_HANDLE'");
    }
    size_t nBefore = Errors().size();
    EXPECT_EQ(Call("FRewind", CPoly::Int(3)), CPoly::Int(-1));
    ExpectNewReport(nBefore, "Arg 1 for sysfunc 'FRewind' has type INT");
    CloseFileHandle(file);
}

TEST_F(FilePosSysfuncs, ProgramNameAndTheDisabledGetenv) {
    CPoly app = CallByName("AppName", {});
    EXPECT_FALSE(Text(app).empty());
    EXPECT_EQ(Text(app), Text(CallByName("ExeName", {})));
    // Both names share one handler, so a change made for one of them changes the other too.
    EXPECT_EQ(SysfuncLookupName("AppName")->m_pHandler, SysfuncLookupName("ExeName")->m_pHandler);

    const SysfuncRecord* pGetEnv = SysfuncLookupName("getenv");
    ASSERT_NE(pGetEnv, nullptr);
    EXPECT_EQ(pGetEnv->m_nClass, 0x82);
    size_t nBefore = Errors().size();
    EXPECT_EQ(Text(Call("getenv", Str("HOME"))), "");
    ExpectNewReport(nBefore, "Attempt to call Sysfunc 'getenv(HOME)'");
}

}  // namespace
