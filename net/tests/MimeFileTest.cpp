// The MIME converter on files of a temporary folder: the encoder's exact lines (checked against
// Python's base64 too), round trips, and the decoder's parts, names and refusals.
#include "net/mime/MimeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Runs encoding and decoding on real files in a temporary folder that belongs to one test, and
// compares what lands on disk byte for byte. Encode writes an input, converts it and returns the
// text; the input and out.mime stay behind, and later steps of the same test read them. Expected
// texts are Header plus base64 worked by hand or by Python. Where files must not appear, Listing
// or an existence check decides, because ReadAll gives an empty string for a missing file as well
// as for an empty one.
constexpr char kHeader[] =
    "Content-Type: text/plain; charset=US-ASCII; name=%s\r\n"
    "Content-transfer-encoding: base64\r\n\r\n";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Header(const std::string& strName) {
    std::string strOut = kHeader;
    // The name goes in by plain replacement, not by printf, so a percent sign in it would stay as
    // it is.
    strOut.replace(strOut.find("%s"), 2, strName);
    return strOut;
}

std::string RandomBytes(size_t n, unsigned nSeed) {
    std::mt19937 rng(nSeed);
    std::string s(n, '\0');
    // The cast keeps the low byte of each 32-bit value. The same seed gives the same bytes on
    // every run, so a failure can be repeated.
    for (char& c : s) c = char(rng());
    return s;
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    // The walk is recursive and lists folders as well as files, so a file "out/first" appears as
    // the two entries "out" and "out/first".
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no defined order; the expected lists are therefore written in sorted
    // order.
    std::sort(names.begin(), names.end());
    return names;
}

class MimeFile : public ::testing::Test {
protected:
    std::string Path(const char* pszName) const { return (m_dir.Path() / pszName).string(); }
    // Encodes the bytes from a file of that name; the MIME text.
    std::string Encode(const std::string& strBytes, const char* pszName = "in.bin") {
        m_dir.Write(pszName, strBytes);
        // A failed conversion is only recorded here, not fatal: the caller still gets whatever
        // out.mime holds.
        EXPECT_EQ(EncodeFileToMime(Path(pszName), Path("out.mime")), 1);
        return ReadAll(Path("out.mime"));
    }

    testsupport::CTempFolder m_dir{"mime"};
};

TEST_F(MimeFile, TheEncoderWritesTheHeaderAndLinesOf60) {
    struct Case {
        std::string bytes;
        std::string body;
    };
    const std::string str45(45, '\xff'), str46(46, '\xff');
    // 45 bytes are 15 groups of three and fill one line of 15 * 4 = 60 characters. The 46th byte,
    // 0xff, starts a second line: six bits give '/', the remaining two bits padded with zeros give
    // 110000 = 48 = 'w', and two '=' complete the group. An empty input gives the header alone,
    // without an empty data line.
    for (const Case& c :
         std::initializer_list<Case>{{"", ""},
                                     {"M", "TQ==\r\n"},
                                     {"Ma", "TWE=\r\n"},
                                     {"Man", "TWFu\r\n"},
                                     {str45, std::string(60, '/') + "\r\n"},
                                     {str46, std::string(60, '/') + "\r\n/w==\r\n"}}) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(Encode(c.bytes, "Data.BIN"), Header("Data.BIN") + c.body);
    }
    // The name is the input's without its folder, in either notation.
    m_dir.Write("sub/x.txt", "abc");
    // The backslash is joined by hand because the path library on this platform would not add one.
    // The call must both find the file through it and cut the name after it.
    ASSERT_EQ(EncodeFileToMime(Path("sub") + "\\x.txt", Path("o2")), 1);
    EXPECT_EQ(ReadAll(Path("o2")), Header("x.txt") + "YWJj\r\n");
    // An input that cannot be read writes nothing; an output that cannot be made gives 0.
    EXPECT_EQ(EncodeFileToMime(Path("missing"), Path("o3")), 0);
    EXPECT_FALSE(fs::exists(Path("o3")));
    // Here the input exists but is a folder, which counts as unreadable.
    EXPECT_EQ(EncodeFileToMime(Path("sub"), Path("o3")), 0);
    // Data.BIN is still there from the loop above, so the missing output folder is the reason for
    // the 0.
    EXPECT_EQ(EncodeFileToMime(Path("Data.BIN"), Path("nofolder/o4")), 0);
    // The memory form for short texts.
    EXPECT_EQ(
        Base64Encode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("user:pass"), 9)),
        "dXNlcjpwYXNz");
}

// The data lines are the standard base64 of the input, cut at 60 characters, as Python's
// base64 module writes it.
TEST_F(MimeFile, TheDataLinesArePythonsBase64) {
    // 5000 bytes are 111 lines of 45 and a rest of 5, so the text has full lines as well as a
    // short padded one of 8 characters.
    const std::string strBytes = RandomBytes(5000, 7);
    const std::string strText = Encode(strBytes);
    m_dir.Write("py.py",
                "import base64, sys\n"
                "b = base64.b64encode(open(sys.argv[1], 'rb').read()).decode()\n"
                "open(sys.argv[2], 'w', newline='').write(''.join(b[i:i + 60] + '\\r\\n' for i in "
                "range(0, len(b), 60)))\n");
    // The script reads the same in.bin that Encode left in the folder, and the exit code is
    // checked before its output is used.
    testsupport::CChildEnd end = testsupport::RunProgram(
        {"/usr/bin/python3", Path("py.py"), Path("in.bin"), Path("py.out")});
    ASSERT_EQ(end.ExitCode(), 0);
    EXPECT_EQ(strText, Header("in.bin") + ReadAll(Path("py.out")));
}

TEST_F(MimeFile, WhatTheEncoderWroteDecodesToTheSameBytes) {
    // The sizes lie around the two boundaries that matter: 1, 2 and 3 give each kind of padding,
    // and 44, 45 and 46 end just before, at and after a full line.
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(44), size_t(45), size_t(46),
                     size_t(100), size_t(1001), size_t(10000)}) {
        SCOPED_TRACE(n);
        const std::string strBytes = RandomBytes(n, unsigned(n));
        Encode(strBytes);
        // Without this, a decode that wrote nothing could pass on the file of the round before.
        fs::remove(Path("back.bin"));
        ASSERT_EQ(DecodeFileFromMime(Path("out.mime"), Path("back.bin")), 1);
        // An empty input makes a part without data, which leaves no file.
        if (n == 0)
            EXPECT_FALSE(fs::exists(Path("back.bin")));
        else
            EXPECT_EQ(ReadAll(Path("back.bin")), strBytes);
    }
    // Line ends of either kind, and lines longer than the decoder reads at once.
    const std::string strBytes = RandomBytes(300, 3);
    std::string strText = Encode(strBytes);
    std::string strLf;
    for (char c : strText)
        if (c != '\r') strLf += c;
    m_dir.Write("lf.mime", strLf);
    ASSERT_EQ(DecodeFileFromMime(Path("lf.mime"), Path("lf.bin")), 1);
    EXPECT_EQ(ReadAll(Path("lf.bin")), strBytes);
    // The header with its blank line is kept as it is; the loop below joins only the data lines.
    // 300 bytes give 400 base64 characters in one line.
    std::string strOneLine = strLf.substr(0, strLf.find("\n\n") + 2);
    for (char c : strLf.substr(strOneLine.size()))
        if (c != '\n') strOneLine += c;
    m_dir.Write("long.mime", strOneLine + "\n");
    ASSERT_EQ(DecodeFileFromMime(Path("long.mime"), Path("long.bin")), 1);
    EXPECT_EQ(ReadAll(Path("long.bin")), strBytes);
}

TEST_F(MimeFile, TheDecodersParts) {
    struct Case {
        const char* pszWhat;
        std::string text;
        std::vector<std::pair<std::string, std::string>> files;  // in the folder "parts"
    };
    // In the case with "RE-VG" the decoder has taken R and E when it meets the '-'. Their 12 bits
    // 010001 000100 hold one whole byte, 01000100 = 'D', so the part ends as "ABCD" and the REVG
    // after it is not decoded. In the last case the '-' comes before any data, so that whole line
    // is passed over and REVG is the data, "DEF".
    for (const Case& c : std::initializer_list<Case>{
             {"a text whose first line is base64", "QUJD\r\nREVG\r\n", {{"first", "ABCDEF"}}},
             {"a part that is not base64",
              "Content-Type: text/plain; name=a.txt\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
              "hello\r\nworld\r\n",
              {}},
             {"a base64 part after one that is not",
              "Content-Type: text/plain; name=a.txt\r\ncontent-transfer-encoding: "
              "quoted-printable\r\n\r\n"
              "hello\r\n"
              "Content-Type: application/octet-stream; name=b.bin\r\nContent-transfer-encoding: "
              "base64\r\n\r\n"
              "QUI=\r\n",
              {{"b.bin", "AB"}}},
             {"later parts by their names",
              "QQ==\r\n--b\r\nContent-Type: text/plain; name=\"two "
              "words.txt\"\r\n\r\nQkM=\r\n--b\r\n"
              "Content-Type: text/plain; NAME=c.txt\r\n\r\nQ0Q=\r\n",
              {{"c.txt", "CD"}, {"first", "A"}, {"two words.txt", "BC"}}},
             {"a part without data", "Content-Type: text/plain; name=x\r\n\r\n", {}},
             {"the first character outside the alphabet ends a part",
              "QUJD\r\nRE-VG\r\nREVG\r\n",
              {{"first", "ABCD"}}},
             {"a line with other characters before any data is a header",
              "QUJD-REVG\r\nREVG\r\n",
              {{"first", "DEF"}}}}) {
        SCOPED_TRACE(c.pszWhat);
        // Each case starts with an empty folder, otherwise the files of the case before would show
        // up in the listing.
        fs::remove_all(m_dir.Path() / "parts");
        fs::create_directories(m_dir.Path() / "parts");
        m_dir.Write("in.mime", c.text);
        // The result is 1 even for texts that yield no file: it does not tell whether a part was
        // written.
        ASSERT_EQ(DecodeFileFromMime(Path("in.mime"), Path("parts") + "/first"), 1);
        std::vector<std::string> names;
        for (const auto& [strName, strBytes] : c.files) {
            names.push_back(strName);
            EXPECT_EQ(ReadAll(m_dir.Path() / "parts" / strName), strBytes) << strName;
        }
        // This also fails on extra files, which the loop above would not notice. The files of a
        // case must be listed in sorted order for it.
        EXPECT_EQ(Listing(m_dir.Path() / "parts"), names);
    }
    EXPECT_EQ(DecodeFileFromMime(Path("missing"), Path("x")), 0);
    // A first part whose file cannot be made.
    EXPECT_EQ(DecodeFileFromMime(Path("in.mime"), Path("nofolder") + "/x"), 0);
}

// A later part's name is a plain file name of the output's folder; any other is skipped, and
// nothing is written outside that folder.
TEST_F(MimeFile, LaterPartsStayInTheOutputFolder) {
    fs::create_directories(m_dir.Path() / "out");
    // Separators of both notations count, as do the empty name and ".". The refused part does not
    // make the whole decode fail: the first part is still written and the result is 1.
    for (const char* pszName : {"..\\x", "../x", "/etc/x", "a\\b", "a/b", "", "."}) {
        SCOPED_TRACE(pszName);
        m_dir.Write("in.mime", std::string("QQ==\r\n--b\r\nContent-Type: text/plain; name=") +
                                   pszName + "\r\n\r\nQkM=\r\n");
        ASSERT_EQ(DecodeFileFromMime(Path("in.mime"), Path("out") + "/first"), 1);
        // The listing starts at the folder above "out", so a file that "../x" put beside in.mime
        // would be seen.
        EXPECT_EQ(Listing(m_dir.Path()), (std::vector<std::string>{"in.mime", "out", "out/first"}));
    }
}

// A part named as the input replaces the input whole once it is complete.
TEST_F(MimeFile, APartNamedAsTheInputReplacesItWhole) {
    const std::string strBytes = RandomBytes(20000, 11);
    m_dir.Write("payload", strBytes);
    ASSERT_EQ(EncodeFileToMime(Path("payload"), Path("enc")), 1);
    std::string strPart = ReadAll(Path("enc"));
    // Both texts are 12 characters long, and the new name is that of the file being decoded, in
    // the same folder as the output.
    strPart.replace(strPart.find("name=payload"), 12, "name=IN.MIME");
    m_dir.Write("IN.MIME", "QQ==\r\n--b\r\n" + strPart);
    ASSERT_EQ(DecodeFileFromMime(Path("IN.MIME"), Path("first")), 1);
    // The decoder is still reading IN.MIME while it produces this part. Writing straight into that
    // file would destroy the text not yet read, so all 20000 bytes arriving shows that the
    // exchange came last.
    EXPECT_EQ(ReadAll(Path("IN.MIME")), strBytes);
    EXPECT_EQ(ReadAll(Path("first")), "A");
    // The list also shows that no intermediate file stays behind.
    EXPECT_EQ(Listing(m_dir.Path()),
              (std::vector<std::string>{"IN.MIME", "enc", "first", "payload"}));
}

}  // namespace
