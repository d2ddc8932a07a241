// File conversion, debugging and library functions as scripts reach them, on files in the test's
// program folder: zlib streams against zlib's own, the raw picture's fields, uuencoded headers,
// MIME round trips, shell links that never replace a file, the debugging peek, and a shared
// object loaded from the program folder only.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "net/Porter.h"
#include "net/tests/VhNetFixture.h"
#include "platform/process/HandleTable.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged. A missing file gives an empty string, the same as an empty one, so
// tests for a file that must not exist ask fs::exists.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// file is complete when the script function opens it, and NUL bytes are kept.
void WriteFile(const fs::path& file, const std::string& strBytes) {
    std::ofstream(file, std::ios::binary) << strBytes;
}

// zlib's own one-call stream of the bytes at the level.
std::string ZlibStream(const std::string& strBytes, int nLevel) {
    // compressBound gives an upper limit for the buffer. compress2 then puts the real length into
    // nSize, and the string is cut to it.
    uLongf nSize = compressBound(uLong(strBytes.size()));
    std::string strOut(nSize, '\0');
    EXPECT_EQ(
        compress2(reinterpret_cast<Bytef*>(strOut.data()), &nSize,
                  reinterpret_cast<const Bytef*>(strBytes.data()), uLong(strBytes.size()), nLevel),
        Z_OK);
    strOut.resize(nSize);
    return strOut;
}

// Reads the lowest byte first: 0C 00 00 00 gives 12. The cast to uint8_t keeps bytes from 0x80 up
// from being sign-extended. The string must hold at least n + 4 bytes.
uint32_t Le32(const std::string& s, size_t n) {
    return uint32_t(uint8_t(s[n])) | uint32_t(uint8_t(s[n + 1])) << 8 |
           uint32_t(uint8_t(s[n + 2])) << 16 | uint32_t(uint8_t(s[n + 3])) << 24;
}

// An environment variable set for one scope and put back after it.
class CEnvScope {
public:
    // The old value is copied before setenv, since the pointer from getenv may not stay valid
    // after it. m_old stays empty if the variable was not set.
    CEnvScope(const char* pszName, const std::string& strValue) : m_strName(pszName) {
        if (const char* pszOld = getenv(pszName)) m_old = pszOld;
        setenv(pszName, strValue.c_str(), 1);
    }
    // A variable that did not exist is removed again and not left as an empty one, which programs
    // can tell apart.
    ~CEnvScope() {
        if (m_old)
            setenv(m_strName.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }
    // A copy would put the old value back a second time, at the wrong moment.
    CEnvScope(const CEnvScope&) = delete;
    CEnvScope& operator=(const CEnvScope&) = delete;

private:
    std::string m_strName;
    std::optional<std::string> m_old;
};

// Runs the script functions on files of a temporary program folder, with a shell fake that records
// what reaches the user interface.
class VhConvertTest : public nettest::CVhNetTest {
protected:
    // SetRan stores a number in a variable that Ran returns. Until SetRan has run, Ran gives NIL,
    // which is how a test sees whether a queued text was executed.
    const char* Scripts() const override {
        return "FUNCTION Ran\nEXTERN ran\nRETURN ran\n"
               "FUNCTION SetRan(n)\nEXTERN ran\nran := n\nRETURN 0\n";
    }
    // The path by which the test itself reaches a file. ProgramPath gives the form in which the
    // scripts name the same file.
    fs::path Host(const std::string& strName) { return m_folder.Path() / strName; }

    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    // Links never reach the desktop of the user who runs the tests.
    CEnvScope m_home{"HOME", (m_folder.Path() / "home").string()};
    // The user's XDG settings can name a desktop folder other than the one under HOME, so the
    // configuration folder is moved as well. Both values use m_folder, a member of the base class
    // and so already constructed.
    CEnvScope m_config{"XDG_CONFIG_HOME", (m_folder.Path() / "config").string()};
};

TEST_F(VhConvertTest, CompressWritesZlibsStreamAtLevelSixByDefault) {
    std::string strText;
    // The lines repeat after 97 numbers, which gives the compressor matches to find.
    for (int i = 0; i < 20000; ++i) strText += "line " + std::to_string(i % 97) + "\n";
    WriteFile(Host("in.txt"), strText);
    EXPECT_EQ(SysText("FileCompress", {ProgramPath("in.txt"), ProgramPath("six.z")}), "TRUE");
    // The files must agree byte for byte with zlib's own stream, header and checksum included.
    // Unpacking to the same text would not show the level.
    EXPECT_EQ(ReadFile(Host("six.z")), ZlibStream(strText, 6));
    EXPECT_EQ(SysText("FileCompress", {ProgramPath("in.txt"), ProgramPath("one.z"), Int(1)}),
              "TRUE");
    EXPECT_EQ(ReadFile(Host("one.z")), ZlibStream(strText, 1));
    // If both levels gave the same bytes for this text, the two comparisons above would say
    // nothing about the level argument.
    EXPECT_NE(ReadFile(Host("one.z")), ReadFile(Host("six.z")));
    EXPECT_EQ(SysText("FileDeCompress", {ProgramPath("six.z"), ProgramPath("back.txt")}), "TRUE");
    EXPECT_EQ(ReadFile(Host("back.txt")), strText);
    // Not a stream: FALSE, and the target is not made.
    EXPECT_EQ(SysText("FileDeCompress", {ProgramPath("in.txt"), ProgramPath("no.txt")}), "FALSE");
    EXPECT_FALSE(fs::exists(Host("no.txt")));
}

TEST_F(VhConvertTest, EveryFileNamePassesItsGuardFirst) {
    // The source exists in the program folder, so a refusal cannot come from a missing file.
    WriteFile(Host("in.txt"), "abc");
    struct CCase {
        const char* pszName;
        std::vector<std::string> names;
    };
    // Each row pairs a name that may pass with one that may not: a path outside the program
    // folder, one that climbs out of it, or a program file's ending such as .exe or .bat. The bad
    // name is the source in some rows and the target in others.
    const CCase kCases[] = {
        {"FileCompress", {"/etc/hostname", "out.z"}}, {"FileCompress", {"in.txt", "../out.z"}},
        {"FileDeCompress", {"in.txt", "run.exe"}},    {"FileProcPic", {"in.txt", "/tmp/out.raw"}},
        {"FileToMime", {"/etc/passwd", "out.mime"}},  {"FileFromMime", {"in.txt", "out.sh.exe"}},
        {"FileUUEncode", {"../in.txt", "out.uue"}},   {"FileUUDecode", {"in.txt", "x.bat"}},
        {"FileImportPic", {"/etc/passwd", "tex"}},    {"FileImportResize", {"/etc/passwd", "tex"}},
        {"FileConvertPic", {"in.txt", "/tmp/x.bmp"}},
    };
    for (const CCase& c : kCases) {
        std::vector<CPoly> args;
        // Names that begin with a slash reach the script as they are. The others are put under the
        // program folder, so "../out.z" becomes a path that leads out of it again.
        for (const std::string& strName : c.names)
            args.push_back(strName.starts_with("/") ? Str(strName) : ProgramPath(strName));
        // Two zeros stand in for the level or size numbers that some of these functions take, and
        // the others are called with them too.
        args.push_back(Int(0));
        args.push_back(Int(0));
        EXPECT_TRUE(Refused(c.pszName, args))
            << c.pszName << " " << c.names[0] << " " << c.names[1];
    }
    // A refusal leaves no trace: the permitted target of the first row was not created, and the
    // source is unchanged.
    EXPECT_FALSE(fs::exists(Host("out.z")));
    EXPECT_EQ(ReadFile(Host("in.txt")), "abc");
}

TEST_F(VhConvertTest, TheRawPictureHoldsTheHeaderFieldsAndTheRows) {
    // Three pixels of 24 bits are 9 bytes, padded to 12 for each row, as bitmap rows end on a
    // multiple of four. Two rows make 24 bytes.
    DIBHandle hDIB = DIBCreate(3, 2, 24);
    ASSERT_TRUE(hDIB);
    uint8_t* pBits = DIBBits(hDIB.Lock());
    // Fills the padding too. The values run from 1 to 254 without wrapping, so every byte differs
    // and a shifted or swapped row would show.
    for (int i = 0; i < 24; ++i) pBits[i] = uint8_t(i * 11 + 1);
    ASSERT_NE(DIBSave(hDIB, Host("pic.bmp").c_str()), 0);
    EXPECT_EQ(SysText("FileProcPic", {ProgramPath("pic.bmp"), ProgramPath("pic.raw")}), "TRUE");
    const std::string strRaw = ReadFile(Host("pic.raw"));
    // The header takes 16 bytes: two 16-bit fields, then three of 32 bits. With the 24 bytes of
    // the rows the file has 40.
    ASSERT_EQ(strRaw.size(), 16u + 12u * 2u);
    EXPECT_EQ(uint8_t(strRaw[0]) | uint8_t(strRaw[1]) << 8, 24) << "bits per pixel";
    EXPECT_EQ(uint8_t(strRaw[2]) | uint8_t(strRaw[3]) << 8, 0) << "compression";
    EXPECT_EQ(Le32(strRaw, 4), 3u) << "width";
    EXPECT_EQ(Le32(strRaw, 8), 12u) << "bytes per row";
    EXPECT_EQ(Le32(strRaw, 12), 2u) << "height";
    // The rows follow in the order they have in memory, padding included; nothing is flipped or
    // packed.
    EXPECT_EQ(strRaw.substr(16), std::string(reinterpret_cast<const char*>(pBits), 24));

    // Not a picture: FALSE, nothing written.
    WriteFile(Host("junk.bmp"), "BM not really");
    // The content begins with the two letters of a bitmap file, so it takes more than a look at
    // those to turn it down.
    EXPECT_EQ(SysText("FileProcPic", {ProgramPath("junk.bmp"), ProgramPath("junk.raw")}), "FALSE");
    EXPECT_FALSE(fs::exists(Host("junk.raw")));
}

TEST_F(VhConvertTest, UuencodedFilesNameTheModeAndTheFileAndComeBack) {
    // The length 26 is given because the text starts with a NUL, at which a plain C string would
    // end. With the 100 letters it comes to 126 bytes, more than one encoded line holds.
    const std::string strBytes =
        std::string("\0\x01\xFFhello world, uuencoded\n", 26) + std::string(100, 'z');
    fs::create_directories(Host("sub"));
    WriteFile(Host("sub/a.txt"), strBytes);
    // Read permission for all three classes is mode 444, which must appear in the first line of
    // the encoded file. That line holds the bare file name without "sub/".
    fs::permissions(Host("sub/a.txt"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(SysText("FileUUEncode", {ProgramPath("sub/a.txt"), ProgramPath("a.uue")}), "TRUE");
    const std::string strEncoded = ReadFile(Host("a.uue"));
    EXPECT_TRUE(strEncoded.starts_with("begin 444 a.txt\n")) << strEncoded;
    EXPECT_TRUE(strEncoded.ends_with("end\n"));
    // The body between the lines decodes to the bytes again.
    const size_t nBody = strEncoded.find('\n') + 1;
    // Cuts off the first line and the last four characters, "end" and its line break. FileUUDecode
    // is given the encoded lines alone.
    WriteFile(Host("body.uue"), strEncoded.substr(nBody, strEncoded.size() - nBody - 4));
    EXPECT_EQ(SysText("FileUUDecode", {ProgramPath("body.uue"), ProgramPath("back.bin")}), "TRUE");
    EXPECT_EQ(ReadFile(Host("back.bin")), strBytes);

    WriteFile(Host("b.dat"), "x");
    EXPECT_EQ(SysText("FileUUEncode", {ProgramPath("b.dat"), ProgramPath("b.uue")}), "TRUE");
    // A file left with the permissions it was created with is announced as 666.
    EXPECT_TRUE(ReadFile(Host("b.uue")).starts_with("begin 666 b.dat\n"));
    EXPECT_EQ(SysText("FileUUEncode", {ProgramPath("missing.txt"), ProgramPath("m.uue")}), "FALSE");
    fs::permissions(Host("sub/a.txt"), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(VhConvertTest, MimeTextsComeBackWhole) {
    std::string strBytes;
    // As 13 is odd, the first 256 bytes already hold every byte value, with the NUL and the line
    // breaks that a text encoding has to carry.
    for (int i = 0; i < 1000; ++i) strBytes += char(i * 13);
    WriteFile(Host("data.bin"), strBytes);
    EXPECT_EQ(SysText("FileToMime", {ProgramPath("data.bin"), ProgramPath("data.mime")}), "TRUE");
    EXPECT_NE(ReadFile(Host("data.mime")).find("Content-transfer-encoding: base64"),
              std::string::npos);
    EXPECT_EQ(SysText("FileFromMime", {ProgramPath("data.mime"), ProgramPath("data.out")}), "TRUE");
    EXPECT_EQ(ReadFile(Host("data.out")), strBytes);
}

TEST_F(VhConvertTest, ThePictureImportsAndTheFullScreenAnswerFalse) {
    // The names lie in the program folder, so these calls are answered with FALSE and not refused
    // as in the guard test. No target file appears either.
    WriteFile(Host("p.bmp"), "x");
    EXPECT_EQ(SysText("FileImportPic", {ProgramPath("p.bmp"), Str("tex")}), "FALSE");
    EXPECT_EQ(SysText("FileImportResize", {ProgramPath("p.bmp"), Str("tex"), Int(8), Int(8)}),
              "FALSE");
    EXPECT_EQ(SysText("FileConvertPic", {ProgramPath("p.bmp"), ProgramPath("q.bmp"), Int(1)}),
              "FALSE");
    EXPECT_FALSE(fs::exists(Host("q.bmp")));
    EXPECT_EQ(SysText("FileFullScreen"), "FALSE");
    EXPECT_EQ(SysText("FileFullScreen", {ProgramPath("p.bmp"), Int(10)}), "FALSE");
    EXPECT_EQ(SysText("DebugSetVal", {Int(5)}), "0");
    EXPECT_EQ(SysText("AfxCheckMemory"), "TRUE");
}

TEST_F(VhConvertTest, ALinkIsANewFileThroughTheWriteGuard) {
    WriteFile(Host("doc.txt"), "d");
    EXPECT_EQ(SysText("CreateLink",
                      {ProgramPath("doc.txt"), ProgramPath("doc.link"), Str("The document")}),
              "TRUE");
    const std::string strLink = ReadFile(Host("doc.link"));
    EXPECT_NE(strLink.find("Type=Link"), std::string::npos);
    EXPECT_NE(strLink.find("Name=The document"), std::string::npos);
    // An existing file is never replaced.
    EXPECT_EQ(SysText("CreateLink", {ProgramPath("doc.txt"), ProgramPath("doc.txt"), Str("x")}),
              "FALSE");
    EXPECT_EQ(ReadFile(Host("doc.txt")), "d");
}

// A link the program folder may not hold (a program file's name, another folder) becomes a new
// entry of the user's desktop, named after its title; there too nothing is replaced.
TEST_F(VhConvertTest, ALinkElsewhereIsANewEntryOfTheDesktop) {
    // HOME points here, but the folder is not made yet. The first call finds no desktop and
    // answers FALSE; the same call succeeds once the folder exists.
    const fs::path home = Host("home");
    WriteFile(Host("doc.txt"), "d");
    EXPECT_EQ(SysText("CreateLink", {ProgramPath("doc.txt"),
                                     Str("C:\\Windows\\Desktop\\My doc.lnk"), Str("Doc")}),
              "FALSE")
        << "no desktop folder";
    fs::create_directories(home / "Desktop");
    EXPECT_EQ(SysText("CreateLink", {ProgramPath("doc.txt"),
                                     Str("C:\\Windows\\Desktop\\My doc.lnk"), Str("Doc")}),
              "TRUE");
    // The entry's name comes from the last part of the Windows path, with .lnk replaced by
    // .desktop, and not from the third argument "Doc".
    const std::string strEntry = ReadFile(home / "Desktop" / "My doc.desktop");
    EXPECT_NE(strEntry.find("Type=Link"), std::string::npos);
    EXPECT_NE(strEntry.find("doc.txt"), std::string::npos);
    // The program folder may not hold a name ending in .desktop, so this link goes to the desktop
    // as well. There it meets the entry just made, which must stay as it was.
    EXPECT_EQ(SysText("CreateLink",
                      {ProgramPath("doc.txt"), ProgramPath("My doc.desktop"), Str("Other")}),
              "FALSE");
    EXPECT_EQ(ReadFile(home / "Desktop" / "My doc.desktop"), strEntry);
    // Nothing is left of ".lnk" once the ending is taken off, so the entry would have no name.
    EXPECT_EQ(SysText("CreateLink", {ProgramPath("doc.txt"), Str("/tmp/.lnk"), Str("x")}), "FALSE")
        << "no title";
}

TEST_F(VhConvertTest, DebugPeekReadsTheValuesAndRunsTheTwoCommands) {
    // Selectors without a value give -1, below, between and above the known ones alike.
    EXPECT_EQ(SysText("DebugPeek", {Int(99)}), "-1");
    EXPECT_EQ(SysText("DebugPeek", {Int(-1)}), "-1");
    EXPECT_EQ(SysText("DebugPeek", {Int(22)}), "-1");
    // Selectors 15, 16 and 17 give the connect, receive and send delays, which GetSocketDelay
    // numbers 0, 1 and 2.
    for (int32_t nSelector : {0, 1, 2})
        EXPECT_EQ(Sys("DebugPeek", {Int(15 + nSelector)}).IntValue(), GetSocketDelay(nSelector));
    for (bool bShown : {true, false}) {
        m_shell->m_bMainMenuShown = bShown;
        EXPECT_EQ(Sys("DebugPeek", {Int(14)}).IntValue(), bShown ? 1 : 0);
    }
    // The counter is shared with the program's code, so the test raises it by 3 and takes the same
    // amount off again. The answer "3" relies on no other entry being in progress.
    EntriesInProgress() += 3;
    EXPECT_EQ(SysText("DebugPeek", {Int(12)}), "3");
    EntriesInProgress() -= 3;
    m_shell->m_rec.TakeCalls();
    // Both selectors answer -1 like an unknown one. Their effect shows only in the shell's record,
    // emptied just before: one command each, in the order of the calls.
    EXPECT_EQ(SysText("DebugPeek", {Int(100)}), "-1");
    EXPECT_EQ(SysText("DebugPeek", {Int(101)}), "-1");
    EXPECT_EQ(m_shell->m_rec.TakeCalls(),
              (std::vector<std::string>{"ExecCommand 32818", "ExecCommand 32829"}));
}

TEST_F(VhConvertTest, ExecStrMsgReturnsBeforeTheTextRuns) {
    // TRUE says only that the text was accepted. It waits in the main queue and runs when
    // RunPending is called.
    EXPECT_EQ(SysText("ExecStrMsg", {Str("SetRan(7)")}), "TRUE");
    EXPECT_EQ(Call("Ran"), "NIL") << "nothing ran yet";
    platform::MainQueue().RunPending();
    EXPECT_EQ(Call("Ran"), "7");
}

TEST_F(VhConvertTest, TheVersionBoxShowsTheScratchTextOnlyForCodeOne) {
    RuntimeThread& thread = CurrentRuntimeThread();
    // The scratch text belongs to the runtime of the current thread. It is still there at the
    // second call, so the empty text in that box is due to the code 0.
    std::snprintf(thread.m_scratch, sizeof thread.m_scratch, "v 1.2");
    m_shell->m_rec.TakeCalls();
    Sys("DispDLLVer", {Int(1)});
    Sys("DispDLLVer", {Int(0)});
    std::vector<std::string> boxes;
    // Only the message boxes are compared, so other shell calls in the record do not matter. A box
    // appears for both codes.
    for (const std::string& strCall : m_shell->m_rec.TakeCalls())
        if (strCall.starts_with("MessageBox")) boxes.push_back(strCall);
    EXPECT_EQ(boxes, (std::vector<std::string>{"MessageBox 0 0 DLL Version Information v 1.2",
                                               "MessageBox 0 0 DLL Version Information "}));
}

TEST_F(VhConvertTest, ALibraryLoadsOnlyFromTheProgramFolder) {
    const fs::path plugin(TESS_TEST_PLUGIN);
    // The copy puts the object where loading is allowed. The file it was copied from serves below
    // as the one that must be refused.
    fs::copy_file(plugin, Host("answer.so"));
    const int32_t nHandle = Sys("LoadLibrary", {ProgramPath("answer.so")}).IntValue();
    ASSERT_GT(nHandle, 0);
    EXPECT_EQ(SysText("FreeLibrary", {Int(nHandle)}), "TRUE");
    // The first call gave up the handle, so the same number no longer names a library, and neither
    // does 0.
    EXPECT_EQ(SysText("FreeLibrary", {Int(nHandle)}), "FALSE");
    EXPECT_EQ(SysText("FreeLibrary", {Int(0)}), "FALSE");
    // A handle of another kind is no library.
    const uint32_t nSocket = uint32_t(Sys("SockCreate", {Int(2)}).IntValue());
    // The number is a live handle, so the kind must be checked as well. The socket is closed
    // afterwards by its own function.
    EXPECT_EQ(SysText("FreeLibrary", {Int(nSocket)}), "FALSE");
    Sys("SockClose", {Int(nSocket)});
    // The same object where it was built is outside the program folder.
    EXPECT_TRUE(Refused("LoadLibrary", {Str(plugin.string())}));
    WriteFile(Host("junk.so"), "not an object");
    // Inside the program folder a file that cannot be loaded, or does not exist, gives 0. A path
    // outside is refused before that.
    EXPECT_EQ(SysText("LoadLibrary", {ProgramPath("junk.so")}), "0");
    EXPECT_EQ(SysText("LoadLibrary", {ProgramPath("none.so")}), "0");
}

}  // namespace
