// Compound files made and read by compiled scripts: a file another reader lists as the script
// built it, enumeration through a FUNCTION, reads and seeks near the end, whole files into and
// out of streams, and the path guards of names from scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/files/Path.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/Subprocess.h"

namespace fs = std::filesystem;

namespace {

// A STRING whose characters stay for the whole test program, so that tables of cases can hold it.
CPoly S(const std::string& str) {
    // A deque never moves its elements when it grows, so the character pointers in earlier STRINGs
    // stay valid. In a vector, growth would move the strings, and short texts stored inside the
    // string object would move with them.
    static std::deque<std::string> kept;
    const std::string& strKept = kept.emplace_back(str);
    return CPoly::String(strKept.c_str(), uint32_t(strKept.size()));
}

// Binary mode keeps each byte as it is on disk for the comparison. A file that cannot be opened
// gives an empty string, not a failure.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The modes scripts write for a new file or element, and for an element of a file.
std::string Modes(std::string strSource) {
    // The replacement is textual and case-sensitive: CREATE is replaced wherever it stands in
    // capitals, while StorageCreateStream is left alone. A source passed in must therefore not
    // spell out ##STGM_CREATE itself.
    for (auto [pszName, pszMode] :
         {std::pair{"CREATE", "##STGM_CREATE + ##STGM_READWRITE + ##STGM_SHARE_EXCLUSIVE"},
          std::pair{"ELEMENT", "##STGM_READWRITE + ##STGM_SHARE_EXCLUSIVE"}})
        for (size_t n = 0; (n = strSource.find(pszName, n)) != std::string::npos;
             n += std::strlen(pszMode))
            strSource.replace(n, std::strlen(pszName), pszMode);
    return strSource;
}

// Scripts reach the test folder through the names In builds, while the C++ side reaches the same
// files through m_folder. MakeFile prepares input that does not depend on the script functions
// under test.
class StorageScripts : public sysfunctest::CBaseFolderScriptTest {
protected:
    // The FUNCTION's result itself; NIL when the call did not reach its RETURN.
    CPoly Value(const char* pszName, std::vector<CPoly> args = {}) {
        // Unlike Call, which gives text to compare, this keeps the tag and pointer class of the
        // result, which the tests of opened handles need.
        CPoly result;
        if (!SimCallFunction(Symbols.Add(pszName), result, uint32_t(args.size()), args.data(),
                             CurrentRuntimeThread()))
            return CPoly::Nil();
        return result;
    }
    // No separator is added here, so ProgramFolder() has to end with one. Names may carry
    // backslashes and "..", which are left for the functions under test to resolve.
    std::string In(const char* pszName) { return ProgramFolder() + pszName; }
    // A compound file of the test's own: the streams with their contents, and empty storages.
    void MakeFile(const char* pszName,
                  const std::vector<std::pair<const char*, const char*>>& streams,
                  const std::vector<const char*>& storages = {}) {
        // The root is owned here and let go when MakeFile returns, so its exclusive share mode no
        // longer stands in the way when a script opens the file. The ASSERT macros need a void
        // function and leave only MakeFile, not the calling test.
        std::unique_ptr<platform::CStorage> pRoot;
        ASSERT_EQ(platform::CompoundFile::Create((m_folder.Path() / pszName).string(),
                                                 platform::STGM_CREATE | platform::STGM_READWRITE |
                                                     platform::STGM_SHARE_EXCLUSIVE,
                                                 &pRoot),
                  platform::S_OK);
        uint32_t nElement = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
        for (auto [pszStream, pszContent] : streams) {
            std::unique_ptr<platform::CStream> pStream;
            ASSERT_EQ(pRoot->CreateStream(pszStream, nElement, &pStream), platform::S_OK);
            // The length comes from strlen, so contents are plain text without NULs. An empty
            // content still makes the stream, with a write of zero bytes that must succeed too.
            ASSERT_EQ(pStream->Write(pszContent, uint32_t(std::strlen(pszContent))),
                      platform::S_OK);
        }
        // Each storage is let go at the end of its round with nothing put into it, which leaves it
        // empty in the file.
        for (const char* pszStorage : storages) {
            std::unique_ptr<platform::CStorage> pSub;
            ASSERT_EQ(pRoot->CreateStorage(pszStorage, nElement, &pSub), platform::S_OK);
        }
    }
};

// The script releases both streams before it renames one and destroys the other, and the root
// last. The file is then read twice over: through the script's own results, and through a separate
// reader that shares no code with the functions that wrote it.
TEST_F(StorageScripts, BuildsAFileThatAnotherReaderLists) {
    Load(Modes(
        "FUNCTION Build(path)\n"
        "LOCAL root := StgCreateDocfile(path, CREATE)\n"
        "LOCAL sub := StorageCreateStorage(root, \"sub\", CREATE)\n"
        "LOCAL a := StorageCreateStream(root, \"a\", CREATE)\n"
        "LOCAL b := StorageCreateStream(root, \"b\", CREATE)\n"
        "LOCAL r := Str(StreamWrite(a, \"abc\")) + \" \" + Str(StreamWrite(b, \"abcdef\", 2))\n"
        "r := r + \" \" + Str(StreamRelease(a)) + Str(StreamRelease(b))\n"
        "r := r + \" \" + AsString(StorageRenameElement(root, \"b\", \"c\"))\n"
        "r := r + \" \" + AsString(StorageDestroyElement(root, \"a\"))\n"
        "r := r + \" \" + Str(StorageRelease(sub)) + Str(StorageRelease(root))\n"
        "RETURN r\n"));
    // StreamWrite returns the bytes written: 3 for "abc", and 2 for "abcdef" because its third
    // argument limits the write. Each pair of zeros is two releases, and the two TRUEs are the
    // rename and the destroy.
    EXPECT_EQ(Call("Build", {S(In("built.stg"))}), "3 2 00 TRUE TRUE 00");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    std::optional<std::string> listing = testsupport::OlefileListing(
        (m_folder.Path() / "built.stg").string(), testsupport::EOlefileForm::Bytes);
    // The skip comes after the script's own results are checked, so a machine without the reader
    // still tests those.
    if (!listing) GTEST_SKIP() << "python3-olefile is not installed";
    // Stream a was destroyed and b now goes by the name c. Its content 6162 is "ab" in hex, the
    // two bytes the limited write let through.
    EXPECT_EQ(*listing, "D sub\nF c 6162\n");
}

TEST_F(StorageScripts, EnumeratesReadsAndSeeks) {
    // The three elements cover a stream with ten bytes, a stream with none and an empty storage,
    // so enumeration meets both kinds and also a storage without elements.
    MakeFile("read.stg", {{"x", "0123456789"}, {"y", ""}}, {"s"});
    Load(Modes(
        "FUNCTION Collect(name)\nEXTERN names\nnames := names + name + \";\"\nRETURN 7\n"
        "FUNCTION Names(path)\nEXTERN names\nnames := \"\"\n"
        "LOCAL root := StgOpenStorage(path, ##STGM_READ + ##STGM_SHARE_DENY_WRITE)\n"
        "LOCAL n := StorageEnumerate(root, #Collect)\n"
        "LOCAL s := StorageOpenStorage(root, \"s\", ##STGM_READ + ##STGM_SHARE_EXCLUSIVE)\n"
        "LOCAL m := StorageEnumerate(s, #Collect)\n"
        "StorageRelease(s)\nStorageRelease(root)\n"
        "RETURN Str(n) + \" \" + Str(m) + \" \" + names\n"
        "FUNCTION Reads(path)\n"
        "LOCAL root := StgOpenStorage(path, ##STGM_READ + ##STGM_SHARE_DENY_WRITE)\n"
        "LOCAL x := StorageOpenStream(root, \"x\", ##STGM_READ + ##STGM_SHARE_EXCLUSIVE)\n"
        "LOCAL r := Str(StreamSeek(x, -2, ##STREAM_SEEK_END)) + \" \" + StreamRead(x, 10)\n"
        "r := r + \" [\" + StreamRead(x, 10) + \"] \" + Str(StreamSeek(x, -1, ##STREAM_SEEK_END))\n"
        "r := r + \" \" + StreamRead(x, 10) + \" \" + Str(StorageRelease(x))\n"
        "r := r + \" [\" + StreamRead(x, 10) + \"]\"\n"
        "StorageRelease(root)\n"
        "RETURN r\n"));
    // The result counts elements, not what the callback returns: Collect returns 7 each time, yet
    // the root gives 3 and the empty storage 0. The names arrive as s, x, y although MakeFile made
    // the streams first.
    EXPECT_EQ(Call("Names", {S(In("read.stg"))}), "3 0 s;x;y;");
    // Stream x has 10 bytes, so a seek to 2 before the end returns 8 and a read of 10 gives only
    // "89". The next read is at the end and gives "". A seek to 1 before the end returns 9 and
    // reads "9". StorageRelease takes the stream as well and returns 0, after which a read gives
    // "" without a report.
    EXPECT_EQ(Call("Reads", {S(In("read.stg"))}), "8 89 [] 9 9 0 []");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(StorageScripts, StorageFilesAreToldApart) {
    MakeFile("real.stg", {{"x", "1"}});
    // This file exists and can be read, so a refusal has to come from its content, unlike
    // missing.stg, which is refused because it is not there.
    m_folder.Write("plain.txt", "not a compound file, but long enough to hold a header........");
    Load(
        "FUNCTION Is(path)\nRETURN StgIsStorageFile(path)\n"
        "FUNCTION Open(path)\nRETURN StgOpenStorage(path, ##STGM_READ + "
        "##STGM_SHARE_DENY_WRITE)\n");
    EXPECT_EQ(Call("Is", {S(In("missing.stg"))}), "FALSE");
    EXPECT_EQ(Call("Is", {S(In("plain.txt"))}), "FALSE");
    EXPECT_EQ(Call("Is", {S(In("real.stg"))}), "TRUE");
    // A failed open returns a null pointer, not NIL. As Value gives NIL for a call that broke off,
    // this also shows that the script ran on to its RETURN.
    EXPECT_EQ(Value("Open", {S(In("plain.txt"))}), CPoly::Pointer(0, 0));
    EXPECT_EQ(Value("Open", {S(In("missing.stg"))}), CPoly::Pointer(0, 0));
    CPoly opened = Value("Open", {S(In("real.stg"))});
    // The class of the pointer tells a real storage from the null pointer of the failed opens
    // above.
    EXPECT_EQ(opened.PtrClass(), uint32_t(kAtomStorage));
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// The stream takes the file's name; the copy back replaces a file that is there, whatever
// NoOverwrite says.
TEST_F(StorageScripts, WholeFilesIntoStreamsAndBack) {
    // The length is given because the text holds a NUL: built from the bare pointer, the string
    // would stop after 17 of its 19 bytes, and the copy would not be tested on binary data.
    m_folder.Write("pic.JPG", std::string("\xFF\xD8 picture bytes \x00\x01", 19));
    // The old file makes the copy back replace something. Its content differs from the picture, so
    // a copy that left it in place would show in the comparison below.
    m_folder.Write("out/pic.JPG", "old");
    MakeFile("files.stg", {});
    Load(
        Modes("FUNCTION Copy(stg, from, to)\n"
              "LOCAL root := StgOpenStorage(stg, ELEMENT)\n"
              "LOCAL r := AsString(CopyFileToStream(root, from))\n"
              "r := r + \" \" + AsString(CopyStreamToFile(root, to))\n"
              "LOCAL s := StorageOpenStream(root, \"pic.JPG\", ELEMENT)\n"
              "r := r + \" \" + AsString(s)\n"
              "StreamRelease(s)\nStorageRelease(root)\nRETURN r\n"));
    // CopyStreamToFile gets only the target path, so it finds the stream by the last part of that
    // path, pic.JPG. The stream opened afterwards shows that the name kept its case.
    EXPECT_EQ(Call("Copy", {S(In("files.stg")), S(In("pic.JPG")), S(In("out\\pic.JPG"))}),
              "TRUE TRUE Stream 'pic.JPG'");
    // The whole content is compared, bytes behind the NUL included.
    EXPECT_EQ(ReadFile(m_folder.Path() / "out" / "pic.JPG"), ReadFile(m_folder.Path() / "pic.JPG"));
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// A refused name raises the guard's error before anything is made, opened or copied.
TEST_F(StorageScripts, NamesPassThePathGuards) {
    testsupport::CTempFolder outside{"outside"};
    // The file outside does exist, so an error on it cannot come from a missing file.
    fs::path outsideFile = outside.Write("f.txt", "secret");
    MakeFile("g.stg", {{"x", "stream bytes"}});
    MakeFile("old.exe", {{"x", "1"}});
    // Each script catches the error and returns the caught value, so a refusal reaches the test as
    // a result and does not end the call. Those that open a root release it on both paths, which
    // leaves g.stg free for the next case.
    Load(Modes(
        "FUNCTION Create(path)\nLOCAL x\nTRY\nStgCreateDocfile(path, CREATE)\nCATCH x\n"
        "RETURN x\nEND\nRETURN 0\n"
        "FUNCTION OpenAs(path, mode)\nLOCAL x, h\nTRY\nh := StgOpenStorage(path, mode)\n"
        "CATCH x\nRETURN x\nEND\nRETURN Str(StorageRelease(h))\n"
        "FUNCTION Is(path)\nLOCAL x\nTRY\nStgIsStorageFile(path)\nCATCH x\nRETURN x\nEND\n"
        "RETURN 0\n"
        "FUNCTION ToFile(stg, path)\nLOCAL root := StgOpenStorage(stg, ELEMENT), x, r := 0\n"
        "TRY\nr := CopyStreamToFile(root, path)\nCATCH x\nr := x\nEND\n"
        "StorageRelease(root)\nRETURN r\n"
        "FUNCTION Nop(name)\nRETURN 0\n"
        "FUNCTION ToStream(stg, path)\nLOCAL root := StgOpenStorage(stg, ELEMENT), x, r := 0\n"
        "TRY\nr := CopyFileToStream(root, path)\nCATCH x\nr := x\nEND\n"
        "r := Str(r) + \" \" + Str(StorageEnumerate(root, #Nop))\n"
        "StorageRelease(root)\nRETURN r\n"));
    std::string strOutside = (outside.Path() / "x.stg").string();
    // An empty strReport means that the call must make no report. Otherwise it is text to be found
    // within the first report, so a case may give only its beginning.
    struct Case {
        const char* pszFunction;
        std::vector<CPoly> args;
        const char* pszResult;
        std::string strReport;
    };
    // The cases cross two conditions: where the path leads (outside the folder, directly or
    // through "..") and what kind of file it names. A location outside is refused for reading too,
    // a program file only for writing. In "100000 1" the second number counts the elements of
    // g.stg after the refused copy: still only x.
    const Case cases[] = {
        {"Create", {S(strOutside)}, "100000", "Attempt to write file '" + strOutside + "'"},
        {"Create", {S(In("..\\x.stg"))}, "100000", "Attempt to write file '"},
        {"Create", {S(In("x.exe"))}, "100000", "Attempt to write file '"},
        {"Is", {S(outsideFile.string())}, "100000", "Attempt to access path '"},
        {"OpenAs",
         {S(outsideFile.string()), CPoly::Int(0x20)},
         "100000",
         "Attempt to access path '"},
        // Open for reading, a program file is only read; for writing it is refused.
        {"OpenAs", {S(In("old.exe")), CPoly::Int(0x20)}, "0", ""},
        {"OpenAs", {S(In("old.exe")), CPoly::Int(0x12)}, "100000", "Attempt to write file '"},
        {"ToFile", {S(In("g.stg")), S(In("x.exe"))}, "100000", "Attempt to write file '"},
        {"ToFile",
         {S(In("g.stg")), S(outside.Path().string() + "/x")},
         "100000",
         "Attempt to write file '"},
        {"ToStream",
         {S(In("g.stg")), S(outsideFile.string())},
         "100000 1",
         "Attempt to access path '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszFunction) + " " + c.args[0].AsText());
        // Reports would pile up across the cases, and m_reports[0] below has to be the first of
        // this one.
        m_reports.clear();
        EXPECT_EQ(Call(c.pszFunction, c.args), c.pszResult);
        if (c.strReport.empty()) {
            EXPECT_TRUE(m_reports.empty()) << m_reports.front();
        } else {
            // This has to be an ASSERT, since the next line reads the first element.
            ASSERT_FALSE(m_reports.empty());
            EXPECT_NE(m_reports[0].find(c.strReport), std::string::npos) << m_reports[0];
        }
    }
    // Nothing was made, in the base folder or outside.
    EXPECT_FALSE(fs::exists(outside.Path() / "x.stg"));
    EXPECT_FALSE(fs::exists(outside.Path() / "x"));
    // This is where the name with ".." would have landed had it been followed.
    EXPECT_FALSE(fs::exists(m_folder.Path().parent_path() / "x.stg"));
    std::vector<std::string> made;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder.Path()))
        made.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before the comparison. The order is
    // by bytes, which puts the capitals of TARN2.AKA first.
    std::sort(made.begin(), made.end());
    // The exact list also catches files under names the test did not think of, such as a temporary
    // left by a refused call. Of the four, only g.stg and old.exe are made by name in this test.
    EXPECT_EQ(made, (std::vector<std::string>{"TARN2.AKA", "g.stg", "old.exe", "test.uni"}));
}

}  // namespace
