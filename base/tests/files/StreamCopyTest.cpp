// The tool library's copies between files, compound-file streams and file objects.
#include "base/files/StreamCopy.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/files/FileTools.h"
#include "base/settings/Registry.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/storage/CompoundFile.h"
#include "platform/files/File.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;
namespace fs = std::filesystem;
using platform::CStorage;
using platform::CStream;
using platform::File;

// Used both for the compound file itself and for the streams PutStream makes. STGM_CREATE lets a
// second PutStream with the same name start from an empty stream instead of failing.
constexpr uint32_t kCreateRW =
    platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kStreamRW = platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;

// Bytes that show a shifted or dropped block.
std::string StreamCopyPattern(size_t n) {
    // Seven times the index alone would repeat every 256 bytes, so a block shifted by a multiple
    // of 256 would look right. The added i / 251 breaks that period: byte 0 is 0, while byte 256
    // is (1792 + 1) & 0xFF = 1.
    std::string strBytes(n, '\0');
    for (size_t i = 0; i < n; ++i) strBytes[i] = char((i * 7 + i / 251) & 0xFF);
    return strBytes;
}

// Two lower-case digits for each byte, high half first, in the form the olefile listing is
// compared with. The casts to uint8_t matter where char is signed: 0xab would otherwise be
// negative and give a negative index into kDigits.
std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string strHex;
    for (char ch : bytes) {
        strHex += kDigits[uint8_t(ch) >> 4];
        strHex += kDigits[uint8_t(ch) & 15];
    }
    return strHex;
}

// Gives each test its own temporary folder with a new, empty compound file in it, open as m_pRoot.
// Tests put files in that folder and streams in that storage, then check what the copy functions
// did through GetStream, ReadFile and FolderNames, along with the boxes and traces that were
// recorded.
class MisctoolStreamTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
        ASSERT_EQ(platform::CompoundFile::Create(Store(), kCreateRW, &m_pRoot), platform::S_OK);
    }
    void TearDown() override {
        // The storage is let go first, while its file and folder still exist. The rest undoes
        // SetUp in reverse order, with the base class last.
        m_pRoot.reset();
        platform::SetBaseFolder({});
        ReportTest::TearDown();
    }
    std::string Store() const { return (m_base.Path() / "store.cfb").string(); }
    std::string Path(const std::string& strName) const { return (m_base.Path() / strName).string(); }
    // The ASSERTs leave only this helper when they fail, not the test that called it. The stream
    // object is gone on return, so a test can then open the stream with exclusive sharing.
    void PutStream(const std::string& strName, const std::string& strBytes) {
        std::unique_ptr<CStream> pStream;
        ASSERT_EQ(m_pRoot->CreateStream(strName, kCreateRW, &pStream), platform::S_OK);
        ASSERT_EQ(pStream->Write(strBytes.data(), uint32_t(strBytes.size())), platform::S_OK);
    }
    std::string GetStream(const std::string& strName) {
        std::unique_ptr<CStream> pStream;
        if (m_pRoot->OpenStream(strName, kStreamRW, &pStream) != platform::S_OK) return "<none>";
        std::string strBytes(1 << 20, '\0');
        uint32_t nRead = 0;
        pStream->Read(strBytes.data(), uint32_t(strBytes.size()), &nRead);
        strBytes.resize(nRead);
        return strBytes;
    }
    // The names in the test folder: a failed copy leaves nothing of its own there.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_base.Path()))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives its entries in no fixed order. Two listings can be compared
        // with each other only after sorting.
        std::sort(names.begin(), names.end());
        return names;
    }

    // std::in_place builds the scope together with the fixture; a plain optional would start out
    // empty. As the first member it outlives the folder and the storage.
    std::optional<testsupport::CRegistryScope> m_registry{std::in_place};
    testsupport::CTempFolder m_base{"streams"};
    // Declared after m_base so that it is destroyed before the folder that holds its file, even
    // when TearDown did not get to reset it.
    std::unique_ptr<CStorage> m_pRoot;
};

// Both kinds of slash end the folder part, so the dot in "a.b\\Tree.jpeg" is not taken for the
// start of an extension. Only "jpg" is kept, in either case of letters; "jpeg" is cut off like
// "bmp".
TEST_F(MisctoolStreamTest, DefaultStreamNamesKeepOnlyJpgExtensions) {
    struct Case { const char* pszPath; const char* pszName; };
    for (auto [pszPath, pszName] : std::initializer_list<Case>{
             {"C:\\pics\\Tree.jpg", "Tree.jpg"},
             {"pics/Tree.JpG", "Tree.JpG"},
             {"Tree.bmp", "Tree"},
             {"a.b\\Tree.jpeg", "Tree"},
             {"noext", "noext"}}) {
        SCOPED_TRACE(pszPath);
        EXPECT_EQ(DefaultStreamName(pszPath), pszName);
    }
}

// A null pszStream marks the case that passes a stream name of its own. In the other cases the
// function gets no name and has to derive it from the file, as "big" from "big.dat". The sizes
// cover no data, a single block and several blocks.
TEST_F(MisctoolStreamTest, FilesGoIntoStreamsAndBackByteForByte) {
    struct Case { const char* pszFile; size_t nSize; const char* pszStream; };
    for (auto [pszFile, nSize, pszStream] : std::initializer_list<Case>{
             {"Tree.jpg", 0, "Tree.jpg"},
             {"Tree.bmp", 32'001, "Tree"},       // one block, then an empty read
             {"big.dat", 100'000, "big"},
             {"named.dat", 64'002, nullptr}}) {
        SCOPED_TRACE(pszFile);
        std::string strBytes = StreamCopyPattern(nSize);
        m_base.Write(std::string("in/") + pszFile, strBytes);
        std::string strIn = Path(std::string("in/") + pszFile);
        // Exactly one of the two names is in play: either null goes to the function and pszStream
        // is what it should derive, or "given" goes in and must be used as it stands.
        const char* pszGiven = pszStream ? nullptr : "given";
        std::string strName = pszStream ? pszStream : "given";
        ASSERT_EQ(CopyFileToStream(strIn.c_str(), m_pRoot.get(), false, pszGiven), 1);
        EXPECT_EQ(GetStream(strName), strBytes);

        std::string strOut = Path(std::string("out.") + strName);
        ASSERT_EQ(CopyStreamToFile(false, strOut.c_str(), m_pRoot.get(), strName.c_str()), 1);
        EXPECT_EQ(ReadFile(strOut), strBytes);
    }
    // The store is read by another program next, so the changes have to be committed and the
    // exclusively opened file closed first. TearDown can still reset m_pRoot, as resetting a null
    // pointer does nothing.
    ASSERT_EQ(m_pRoot->Commit(), platform::S_OK);
    m_pRoot.reset();
    std::optional<std::string> listing =
        testsupport::OlefileListing(Store(), testsupport::EOlefileForm::Bytes);
    // The round trips above have been checked by now, so a machine without the module loses only
    // the check by an independent reader.
    if (!listing) GTEST_SKIP() << "python3-olefile is not installed";
    // The lines come in byte order of the names, upper case before lower, and not in the order the
    // loop wrote them. The empty stream shows as its name and a space with no digits behind.
    EXPECT_EQ(*listing, "F Tree " + Hex(StreamCopyPattern(32'001)) + "\n" +
                            "F Tree.jpg \n" +
                            "F big " + Hex(StreamCopyPattern(100'000)) + "\n" +
                            "F given " + Hex(StreamCopyPattern(64'002)) + "\n");
}

// The third argument is the quiet flag. The result is 0 either way; the flag decides only whether
// a box appears.
TEST_F(MisctoolStreamTest, FileThatCannotBeOpenedIsReportedUnlessQuiet) {
    RecordBoxes();
    EXPECT_EQ(CopyFileToStream(Path("missing.bmp").c_str(), m_pRoot.get(), true, nullptr), 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(CopyFileToStream(Path("missing.bmp").c_str(), m_pRoot.get(), false, nullptr), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].strText.find("missing.bmp"), std::string::npos) << m_boxes[0].strText;
    EXPECT_NE(m_boxes[0].strCaption.find("Misctool.cpp"), std::string::npos);
    // "missing" is the name that would have been derived from missing.bmp. A file that doesn't
    // open must not leave an empty stream behind under that name.
    EXPECT_EQ(GetStream("missing"), "<none>");
    // A name the storage refuses goes to the storage's report.
    m_base.Write("ok.dat", "x");
    EXPECT_EQ(CopyFileToStream(Path("ok.dat").c_str(), m_pRoot.get(), false, "a/b"), 0);
    EXPECT_EQ(m_boxes.size(), 2u);
}

// With a null stream name the name comes from the target path, so Tree.bmp is filled from the
// stream "Tree". The first call runs before the test has written any setting, and the existing
// file is kept then.
TEST_F(MisctoolStreamTest, SkipFlagKeepsAnExistingTargetUnlessNoOverwriteIsOff) {
    PutStream("Tree", "stream bytes");
    std::string strTarget = Path("Tree.bmp");
    m_base.Write("Tree.bmp", "old");
    // A skipped copy counts as success, so the result does not tell a skip from a copy. Only the
    // content of the file does.
    EXPECT_EQ(CopyStreamToFile(true, strTarget.c_str(), m_pRoot.get(), nullptr), 1);
    EXPECT_EQ(ReadFile(strTarget), "old");
    RegPutProductString("Settings", "NoOverwrite", "0");
    // The flag is still true here; the setting "0" alone makes the call overwrite.
    EXPECT_EQ(CopyStreamToFile(true, strTarget.c_str(), m_pRoot.get(), nullptr), 1);
    EXPECT_EQ(ReadFile(strTarget), "stream bytes");
    // A missing target is copied whatever the setting.
    RegPutProductString("Settings", "NoOverwrite", "1");
    EXPECT_EQ(CopyStreamToFile(true, Path("new.bmp").c_str(), m_pRoot.get(), "Tree"), 1);
    EXPECT_EQ(ReadFile(Path("new.bmp")), "stream bytes");
}

// The listings before and after a failed copy have to be equal, which catches a half-made target
// as well as a temporary file under another name.
TEST_F(MisctoolStreamTest, FailedCopiesLeaveNoFileAndOldTargetsAsTheyWere) {
    CaptureTrace();
    std::vector<std::string> before = FolderNames();
    EXPECT_EQ(CopyStreamToFile(false, Path("gone.bmp").c_str(), m_pRoot.get(), "nosuch"), 0);
    EXPECT_EQ(FolderNames(), before);
    m_base.Write("kept.bmp", "old content");
    // Taken anew, because kept.bmp has just been added to the folder.
    before = FolderNames();
    EXPECT_EQ(CopyStreamToFile(false, Path("kept.bmp").c_str(), m_pRoot.get(), "nosuch"), 0);
    EXPECT_EQ(ReadFile(Path("kept.bmp")), "old content");
    EXPECT_EQ(FolderNames(), before);
    // A later copy with the skip flag does not take an earlier failure for a copy.
    PutStream("late", "late bytes");
    EXPECT_EQ(CopyStreamToFile(true, Path("gone.bmp").c_str(), m_pRoot.get(), "late"), 1);
    // The result 1 alone would prove nothing, as a skip gives it too. Had the first failure left
    // an empty gone.bmp, the copy would have been skipped and the content would be missing here.
    EXPECT_EQ(ReadFile(Path("gone.bmp")), "late bytes");

    // A target that cannot be made is traced only.
    std::string strNoFolder = Path("nofolder/x.bmp");
    EXPECT_EQ(CopyStreamToFile(false, strNoFolder.c_str(), m_pRoot.get(), "late"), 0);
    EXPECT_NE(Trace().find("E CSTF " + strNoFolder + "\n"), std::string::npos) << Trace();
}

TEST_F(MisctoolStreamTest, OpenStreamsAreCopiedFromTheirStart) {
    PutStream("open", StreamCopyPattern(40'000));
    std::unique_ptr<CStream> pStream;
    ASSERT_EQ(m_pRoot->OpenStream("open", kStreamRW, &pStream), platform::S_OK);
    // Moves the stream off its start. A copy that began at the current position would hold only
    // 40,000 - 1,234 = 38,766 bytes.
    ASSERT_EQ(StreamSeek(pStream.get(), 1234), 1);
    ASSERT_EQ(CopyOpenStreamToFile(Path("open.bin").c_str(), pStream.get()), 1);
    EXPECT_EQ(ReadFile(Path("open.bin")), StreamCopyPattern(40'000));
    RecordBoxes();
    // For the same kind of bad target CopyStreamToFile only writes a trace line, while this
    // function shows a box.
    EXPECT_EQ(CopyOpenStreamToFile(Path("nofolder/open.bin").c_str(), pStream.get()), 0);
    EXPECT_EQ(m_boxes.size(), 1u);
}

// nSize is the room in the buffer including the final NUL, so "abcdefg" with 5 gives "abcd". The
// result is 1 only when a line feed was met; the line feed is dropped, but a carriage return
// before it stays. Without one the result is 0, yet the text read so far is still in the buffer.
TEST_F(MisctoolStreamTest, StreamLinesAreReadUpToTheirLineFeed) {
    struct Case { const char* pszName; std::string strBytes; size_t nSize; const char* pszLine; int nEnd; };
    for (const auto& [pszName, strBytes, nSize, pszLine, nEnd] : std::initializer_list<Case>{
             {"cut", "abcdefg", 5, "abcd", 0},
             {"line", "ab\ncd", 5, "ab", 1},
             {"crlf", "ab\r\ncd", 10, "ab\r", 1},
             {"short", "xy", 10, "xy", 0},
             {"empty", "", 10, "", 0}}) {
        SCOPED_TRACE(pszName);
        PutStream(pszName, strBytes);
        std::unique_ptr<CStream> pStream;
        ASSERT_EQ(m_pRoot->OpenStream(pszName, kStreamRW, &pStream), platform::S_OK);
        char buf[16];
        // The filling has no NUL in it, so the comparison works only if the function ends the text
        // itself, also for the empty stream.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(ReadStreamString(pStream.get(), buf, nSize), nEnd);
        EXPECT_STREQ(buf, pszLine);
    }
}

TEST_F(MisctoolStreamTest, TextStreamsAreWrittenWithTheirNulAndReadAsALine) {
    CaptureTrace();
    ASSERT_EQ(WriteStreamString(m_pRoot.get(), "Version", "1.2\nrest"), 1);
    // Eight characters and the NUL make nine bytes. The length has to be given, as a string built
    // from the bare literal would stop before the NUL.
    EXPECT_EQ(GetStream("Version"), std::string("1.2\nrest\0", 9));
    EXPECT_EQ(StreamExists(m_pRoot.get(), "Version"), 1);
    EXPECT_EQ(StreamExists(m_pRoot.get(), "Other"), 0);
    // The old text must be replaced. Of the stored text only the part before the line feed comes
    // back, though the stream holds all of it.
    char buf[32] = "stale";
    EXPECT_EQ(OpenStreamReadString(m_pRoot.get(), "Version", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "1.2");
    // A missing stream is traced with the letter E and its name, a name the storage refuses with
    // F. In both cases the caller sees only 0.
    EXPECT_EQ(OpenStreamReadString(m_pRoot.get(), "Other", buf, sizeof buf), 0);
    EXPECT_NE(Trace().find("E SRS OpSt x80030002 Other\n"), std::string::npos) << Trace();
    EXPECT_EQ(WriteStreamString(m_pRoot.get(), "bad/name", "x"), 0);
    EXPECT_NE(Trace().find("F SWS CrSt x800300fc bad/name\n"), std::string::npos) << Trace();
}

// TMPDIR points to a folder of the test's own, so that a temporary file left behind can be
// noticed.
TEST_F(MisctoolStreamTest, PictureStreamsLoadAsDIBsThroughATemporaryFile) {
    testsupport::CTempFolder tmp("dibtmp");
    const char* pszOld = getenv("TMPDIR");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    std::string strOld = pszOld ? pszOld : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);

    DIBHandle hPicture = DIBCreate(5, 3, 24);
    ASSERT_TRUE(hPicture);
    ASSERT_EQ(DIBSave(hPicture, Path("Tree.bmp").c_str()), 1);
    ASSERT_EQ(CopyFileToStream(Path("Tree.bmp").c_str(), m_pRoot.get(), false, nullptr), 1);
    DIBHandle hLoaded = CopyStreamToDIB(m_pRoot.get(), "Tree");
    ASSERT_TRUE(hLoaded);
    EXPECT_EQ(DIBWidth(hLoaded.Lock()), 5);
    EXPECT_EQ(DIBHeight(hLoaded.Lock()), 3);
    EXPECT_FALSE(CopyStreamToDIB(m_pRoot.get(), "nosuch"));
    // Checked after one load that worked and one that failed, so both ways out have to remove the
    // temporary file.
    EXPECT_TRUE(fs::is_empty(tmp.Path()));

    // A variable that was not set is removed again rather than set to an empty text, which would
    // be a different state for later tests.
    if (pszOld)
        setenv("TMPDIR", strOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Each text is stored as a four-byte count, low byte first, followed by its characters without a
// NUL. A null pointer is stored like an empty text, as a count of zero.
TEST_F(MisctoolStreamTest, LengthPrefixedTextsInFiles) {
    std::string strPath = Path("texts.bin");
    {
        File file(strPath, File::modeCreate | File::modeReadWrite | File::shareExclusive);
        EXPECT_EQ(ArchiveWriteString(file, nullptr), 1);
        EXPECT_EQ(ArchiveWriteString(file, ""), 1);
        EXPECT_EQ(ArchiveWriteString(file, "abc"), 1);
        EXPECT_EQ(ArchiveWriteString(file, "long text"), 1);
        file.SeekToBegin();
        char buf[5] = "####";
        EXPECT_EQ(ArchiveReadString(file, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "");
        // The offset is relative: the first read ended at 4, and four more bytes pass over the
        // second empty text to 8, where the count of "abc" begins.
        EXPECT_EQ(ArchiveSeek(file, 4), 1);
        EXPECT_EQ(ArchiveReadString(file, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "abc");
        EXPECT_EQ(ArchiveReadString(file, buf, sizeof buf), 1);
        EXPECT_STREQ(buf, "long");  // cut to the buffer
    }
    // 4 + 4 + (4 + 3) + (4 + 9) = 28 bytes. The length is given because the literal is full of
    // NULs.
    EXPECT_EQ(ReadFile(strPath), std::string("\0\0\0\0\0\0\0\0\3\0\0\0abc\x09\0\0\0long text", 28));

    EXPECT_EQ(StringToFile("plain", Path("plain.txt").c_str()), 1);
    EXPECT_EQ(ReadFile(Path("plain.txt")), "plain");
    EXPECT_EQ(StringToFile("plain", Path("nofolder/plain.txt").c_str()), 0);
    {
        // Opened without modeCreate, which would empty the file. After the seek to the end, the
        // copied bytes follow the four texts.
        File file(strPath, File::modeWrite | File::shareExclusive);
        file.SeekToEnd();
        EXPECT_EQ(CopyFileToArchive(file, Path("plain.txt").c_str()), 1);
        EXPECT_EQ(CopyFileToArchive(file, Path("missing.txt").c_str()), 0);
    }
    // "plain" being the very end also shows that the missing source added nothing.
    EXPECT_TRUE(ReadFile(strPath).ends_with("long textplain"));
}

TEST_F(MisctoolStreamTest, FileObjectFailuresAreShownWithThePath) {
    CaptureTrace();
    RecordBoxes();
    std::string strPath = m_base.Write("ro.bin", "1234").string();
    // Read access only, so that the write below has to fail inside the file object.
    File file(strPath, File::modeRead | File::shareDenyNone);
    EXPECT_EQ(ArchiveWrite(file, "x", 1), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    std::string strExpected = "Error in the file " + strPath + ":\n";
    // The wording of the system's message is left open. The text must start with the path, and the
    // next check asks that something follows it.
    EXPECT_TRUE(m_boxes[0].strText.starts_with(strExpected)) << m_boxes[0].strText;
    EXPECT_GT(m_boxes[0].strText.size(), strExpected.size());
    EXPECT_EQ(m_boxes[0].strCaption, "File Error");
    EXPECT_EQ(m_boxes[0].nType, MB_ICONERROR);
    EXPECT_NE(Trace().find("FF " + strExpected), std::string::npos) << Trace();

    char buf[8];
    EXPECT_EQ(ArchiveRead(file, buf, 4), 1);
    // All four bytes were read by the call before. Running into the end gives 0 but no box, unlike
    // the seek to before the start that follows, which raises the count to 2.
    EXPECT_EQ(ArchiveRead(file, buf, 1), 0);  // short: no report
    EXPECT_EQ(ArchiveSeek(file, -100), 0);
    EXPECT_EQ(m_boxes.size(), 2u);
    // With no error object to describe, no box is shown.
    FileErrorBox(nullptr, "x");
    EXPECT_EQ(m_boxes.size(), 2u);
}

TEST_F(MisctoolStreamTest, CloseFileDeleteIfEmptyDeletesOnlyEmptyFiles) {
    // Starts as true to show that the flag is set on each call, even for a null file, which counts
    // as a failure and not as empty.
    bool bEmpty = true;
    EXPECT_EQ(CloseFileDeleteIfEmpty(nullptr, bEmpty), 0);
    EXPECT_FALSE(bEmpty);
    File empty(Path("empty.bin"), File::modeCreate | File::modeWrite | File::shareExclusive);
    EXPECT_EQ(CloseFileDeleteIfEmpty(&empty, bEmpty), 1);
    EXPECT_TRUE(bEmpty);
    EXPECT_FALSE(fs::exists(Path("empty.bin")));
    EXPECT_FALSE(empty.IsOpen());
    File full(Path("full.bin"), File::modeCreate | File::modeWrite | File::shareExclusive);
    full.Write("x", 1);
    EXPECT_EQ(CloseFileDeleteIfEmpty(&full, bEmpty), 1);
    EXPECT_FALSE(bEmpty);
    EXPECT_EQ(ReadFile(Path("full.bin")), "x");
}

// The block starts with a four-byte count, low byte first. The result is 0 for success and an
// error code otherwise, the reverse of most functions tested above.
TEST_F(MisctoolStreamTest, CountedBlocksAreCheckedBeforeAnythingIsWritten) {
    std::string strBlock = StreamCopyPattern(9'000);
    std::string strSource(4, '\0');
    // 9,000 is 0x2328, so the count bytes are 0x28, 0x23, 0 and 0.
    strSource[0] = char(9'000 & 0xFF);
    strSource[1] = char(9'000 >> 8);
    strSource += strBlock + "trailer";
    m_base.Write("src.bin", strSource);
    File source(Path("src.bin"), File::modeRead | File::shareDenyWrite);
    EXPECT_EQ(CopyCountedBlockToFile(source, Path("block.bin").c_str()), 0);
    EXPECT_EQ(ReadFile(Path("block.bin")), strBlock);
    // The four count bytes and the block have been consumed; the trailer is left for the next
    // reader.
    EXPECT_EQ(source.GetPosition(), 9'004u);

    // The counts claim 11 bytes where 10 follow, and 0xffffffff where 4 follow; the last file ends
    // inside the count. The literals are split after the NULs, since \0 followed by the digits 0
    // and 1 would be read as one octal escape.
    struct Case { const char* pszName; std::string strBytes; };
    for (const auto& [pszName, strBytes] : std::initializer_list<Case>{
             {"beyond", std::string("\x0b\0\0\0" "0123456789", 14)},
             {"huge", std::string("\xff\xff\xff\xff" "0123", 8)},
             {"nocount", std::string("\x01\0", 2)}}) {
        SCOPED_TRACE(pszName);
        m_base.Write(pszName, strBytes);
        m_base.Write("kept.bin", "old");
        // Taken with kept.bin already there. Equal listings afterwards mean that new.bin was not
        // created, and the content check covers the existing target.
        std::vector<std::string> before = FolderNames();
        File bad(Path(pszName), File::modeRead | File::shareDenyWrite);
        EXPECT_EQ(CopyCountedBlockToFile(bad, Path("new.bin").c_str()), E_ACCESSDENIED);
        EXPECT_EQ(CopyCountedBlockToFile(bad, Path("kept.bin").c_str()), E_ACCESSDENIED);
        EXPECT_EQ(FolderNames(), before);
        EXPECT_EQ(ReadFile(Path("kept.bin")), "old");
    }
    // Back at the count, so the block itself is good again and the error can come only from the
    // missing target folder.
    source.SeekToBegin();
    EXPECT_EQ(CopyCountedBlockToFile(source, Path("nofolder/b.bin").c_str()),
              int32_t(platform::SystemErrorFromErrno(ENOENT)));
}

}  // namespace
