/*
 * Checks a container format and its writer and reader against bytes assembled by hand, a separate
 * Python tool, damaged fixture files and round trips. The usual path fills a CStoreCreator,
 * commits it to a file in the test's own folder, opens that file with a CStore and compares
 * entries, information fields, result codes and traces. Source files have to survive until the
 * commit, which reads them again. Further tests kill a commit, make syncs fail or plant leftover
 * files, then look at what remains on disk. Where entries become meshes, assemblies or pictures, a
 * fake answers for the other side and records what it was asked.
 */
#include "base/content/Store.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "base/content/SharedBuffers.h"
#include "base/testing/StorePortsFake.h"
#include "base/tests/ReportTestUtil.h"
#include "base/files/FileTools.h"
#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "platform/threads/Thread.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace reporttest;

const std::string kFixtures = std::string(TESS_BASE_FIXTURES) + "/store/";
const std::string kTool = std::string(TESS_BASE_TESTS) + "/store_tool.py";

// The MD5 digest of "abc" (RFC 1321) read as a GUID, and the field of thumbnails.
constexpr const char* kInfoAbc = "{98500190-D23C-B04F-D696-3F7D28E17F72}";
constexpr const char* kInfoZero = "{00000000-0000-0000-0000-000000000000}";

// Lowest byte first, whatever the byte order of the host: 0x10000 becomes 00 00 01 00. The shift
// by 8 * i brings byte i down and the cast to char drops the rest.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
    return s;
}
// The information field has a fixed width on disk. A braced GUID takes 38 characters and the
// resize fills the rest with NUL bytes, so that a comparison of whole directories also covers the
// padding.
std::string Field(const std::string& strInfo) {
    std::string s = strInfo;
    s.resize(kStoreInfoSize, '\0');
    return s;
}
// Mirrors the order of a directory entry on disk: four numbers, the fixed information field, the
// length of the name, then the name without a terminator. The stored size therefore sits 12 bytes
// into an entry, which the golden test uses to read it back.
std::string DirEntry(uint32_t nOffset, uint32_t nFlags, uint32_t nSize, uint32_t nStored,
                     const std::string& strInfo, const std::string& strName) {
    return Le32(nOffset) + Le32(nFlags) + Le32(nSize) + Le32(nStored) + Field(strInfo) +
           Le32(uint32_t(strName.size())) + strName;
}
// nSize is the room given to zlib, and n comes back as the number of bytes really produced. A
// shorter result shrinks the string and so shows up in the comparison; damaged input, or data that
// needs more room than nSize, gives the marker text instead.
std::string Inflated(const std::string& packed, size_t nSize) {
    std::string out(nSize, '\0');
    uLongf n = uLongf(nSize);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                   reinterpret_cast<const Bytef*>(packed.data()), uLong(packed.size())) != Z_OK)
        return "<not zlib>";
    out.resize(n);
    return out;
}

// A container file taken apart by fixed offsets.
struct CParts {
    // The header and the data are kept as they stand in the file, while strDir holds the directory
    // after inflating. Compressed entries inside strData are still packed.
    std::string strHeader, strDir, strData;
};
// Finds the pieces without the reader under test. Offset 52 holds the size of the inflated
// directory and offset 56 its packed size; the packed directory follows the header directly, and
// the data of the entries begins where it ends.
CParts Split(const std::string& strFile) {
    CParts parts;
    parts.strHeader = strFile.substr(0, kStoreHeaderSize);
    uint32_t nDir = dib::Get32(reinterpret_cast<const uint8_t*>(strFile.data()) + 52);
    uint32_t nPacked = dib::Get32(reinterpret_cast<const uint8_t*>(strFile.data()) + 56);
    parts.strDir = Inflated(strFile.substr(kStoreHeaderSize, nPacked), nDir);
    parts.strData = strFile.substr(kStoreHeaderSize + nPacked);
    return parts;
}
// Builds the 60 bytes expected at the start of a container: 12 of magic, three numbers, 24 zero
// bytes and three more numbers, so 12 + 12 + 24 + 12. The magic is taken as exactly 12 characters
// and no terminator is written, so a shorter string must not be passed.
std::string Header(const char* pszMagic, uint32_t nDir, uint32_t nPacked) {
    return std::string(pszMagic, 12) + Le32(0) + Le32(60) + Le32(0x10000) + std::string(24, '\0') +
           Le32(60) + Le32(nDir) + Le32(nPacked);
}

// A 16-bit thumbnail of w × h with every pixel set to its index.
std::vector<uint8_t> Thumbnail16(int32_t w, int32_t h) {
    DIBHandle hDIB = DIBCreate(w, h, 16);
    // Copied into a vector so that a test can alter the header fields of its own copy, as
    // ThumbnailsOf16And32Bits does.
    std::vector<uint8_t> block(hDIB.Lock(), hDIB.Lock() + hDIB.Size());
    // The rows follow the header and the three masks.
    for (size_t i = kDIBHeaderSize + 12; i < block.size(); ++i) block[i] = uint8_t(i * 7);
    // Each row byte is now the low eight bits of seven times its offset in the block. The first
    // one, at offset 40 + 12 = 52, is 364 - 256 = 108. Neighbouring bytes differ, so shifted or
    // swapped rows would not compare equal.
    return block;
}

// Shared ground for the container tests. GoogleTest builds a new fixture object for each test, so
// the folder and the trace position start afresh. SetUp runs the base class first and then starts
// the capture that TraceSince reads from.
class StoreTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
    }
    std::string PathOf(const std::string& strName) const { return (m_folder.Path() / strName).string(); }
    // Runs one whole write: fill adds the entries, Commit puts the container in place, and the
    // writer is destroyed before the path is returned. Whatever fill refers to must therefore live
    // until Make returns. The commit is checked with EXPECT because the ASSERT macros of
    // GoogleTest need a function returning void.
    std::string Make(const std::string& strName, int nKind,
                     const std::function<void(CStoreCreator&)>& fill) {
        std::string strPath = PathOf(strName);
        CStoreCreator creator(strPath.c_str(), nKind);
        fill(creator);
        EXPECT_EQ(creator.Commit(), kResultOk);
        return strPath;
    }
    // Gives the unpacked bytes of an entry as text. The two markers keep a missing name apart from
    // a failed read, so a failing comparison tells which of them happened.
    std::string EntryText(CStore& store, const char* pszName) {
        const StoreEntry* pEntry = store.Find(pszName);
        if (!pEntry) return "<missing>";
        std::string s(pEntry->nSize, '\0');
        if (store.Read(pEntry, s.data(), pEntry->nSize) != pEntry->nSize) return "<unreadable>";
        return s;
    }

    // The trace written since the last call.
    std::string TraceSince() {
        std::string strAll = Trace();
        // The min keeps substr in range: it throws when the start lies beyond the end, which would
        // happen if the trace had become shorter than what was seen before.
        std::string strNew = strAll.substr(std::min(m_nSeen, strAll.size()));
        m_nSeen = strAll.size();
        return strNew;
    }

    testsupport::CTempFolder m_folder{"store"};
    // Length of the trace at the last call of TraceSince; what lies before it has already been
    // handed out.
    size_t m_nSeen = 0;
};

// Writes one entry by each way of adding, then compares the file with a header and directory put
// together by hand. The entries lie in the order they were added, not sorted by name: B.BIN,
// C.DAT, D.TXT, A.TXT and then the thumbnail.
TEST_F(StoreTest, GoldenContainerHasTheExactHeaderDirectoryAndData) {
    std::string strSource = m_folder.Write("c.dat", "file").string();
    std::string strOther = Make("other.store", kStoreActor, [](CStoreCreator& c) {
        EXPECT_EQ(c.AddBuffer("copy", 4, "D.TXT", 0), kResultOk);
    });
    // Opened before the golden container is written and declared outside the lambda, so that it is
    // still open when Make commits the entry copied from it.
    CStore other;
    ASSERT_EQ(other.Open(strOther.c_str()), kResultOk);
    std::vector<uint8_t> thumb = Thumbnail16(2, 1);
    const uint8_t* pRows = thumb.data() + kDIBHeaderSize + 12;

    // A kind outside 0..8 is written as kind 0.
    std::string strPath = Make("golden.store", 42, [&](CStoreCreator& c) {
        EXPECT_EQ(c.AddBuffer("hello", 5, "B.BIN", 0), kResultOk);
        EXPECT_EQ(c.AddFile(strSource.c_str(), "C.DAT", 0, nullptr, nullptr), kResultOk);
        EXPECT_EQ(c.AddFromStore(other, "D.TXT"), kResultOk);
        EXPECT_EQ(c.AddBuffer("abc", 3, "A.TXT", kStoreCompressed), kResultOk);
        EXPECT_EQ(c.AddThumbnail(thumb.data(), pRows), kResultOk);
    });
    std::string strFile = ReadFile(strPath);
    CParts parts = Split(strFile);
    std::string strThumbBytes(thumb.begin(), thumb.begin() + kDIBHeaderSize);
    // The expected thumbnail is the 40 header bytes followed directly by the rows; the 12 bytes of
    // masks between them are not stored. Two pixels of 16 bits make one row of 4 bytes, hence 44.
    // The cast gives both ends of the range the same pointer type, which the string constructor
    // needs.
    strThumbBytes += std::string(pRows, const_cast<const uint8_t*>(thumb.data() + thumb.size()));
    ASSERT_EQ(strThumbBytes.size(), 40u + 4u);

    // Stored sizes of compressed entries depend on the zlib version: read them from the file.
    const uint8_t* pDir = reinterpret_cast<const uint8_t*>(parts.strDir.data());
    // Start of the A.TXT entry: the four bytes of the entry count, then three entries whose names
    // are five characters long.
    size_t nA = 4 + 3 * (kStoreEntryFixedSize + 5);
    // Both stored sizes are read straight from the buffer below, so the directory has to reach
    // past the four numbers of the fifth entry first.
    ASSERT_GT(parts.strDir.size(), nA + kStoreEntryFixedSize + 5 + 16);
    uint32_t nStoredA = dib::Get32(pDir + nA + 12);
    uint32_t nStoredT = dib::Get32(pDir + nA + kStoreEntryFixedSize + 5 + 12);
    // Offsets count from the start of the data area and add up the stored sizes before them: 0,
    // then 5 after "hello", 9 after "file", 13 after "copy", and 13 + nStoredA for the thumbnail.
    std::string strDir =
        Le32(5) + DirEntry(0, 0, 5, 5, "{2A40415D-4BBC-762A-B971-9D911017C592}", "B.BIN") +
        DirEntry(5, 0, 4, 4, "{22D97D8C-47AD-4F49-C02C-388E12C00EAC}", "C.DAT") +
        DirEntry(9, 0, 4, 4, "{EEA3CB12-CF81-794A-3796-A51B6327C678}", "D.TXT") +
        DirEntry(13, kStoreCompressed, 3, nStoredA, kInfoAbc, "A.TXT") +
        DirEntry(13 + nStoredA, kStoreCompressed, 44, nStoredT, kInfoZero, "*TB*");
    // The packed length of the directory also depends on zlib and is taken from the file. The size
    // check of the data below ties it down, since the data must then be exactly the 13 plain bytes
    // and the two packed entries.
    uint32_t nPacked = uint32_t(strFile.size() - kStoreHeaderSize - parts.strData.size());
    EXPECT_EQ(parts.strHeader, Header("VELTO_STORE1", uint32_t(strDir.size()), nPacked));
    EXPECT_EQ(parts.strDir, strDir);
    ASSERT_EQ(parts.strData.size(), 13u + nStoredA + nStoredT);
    EXPECT_EQ(parts.strData.substr(0, 13), "hellofilecopy");
    EXPECT_EQ(Inflated(parts.strData.substr(13, nStoredA), 3), "abc");
    EXPECT_EQ(Inflated(parts.strData.substr(13 + nStoredA), 44), strThumbBytes);
}

// Guards against a writer and a reader that share the same mistake: the Python tool lists a
// container of ours, and our reader opens one written by the tool.
TEST_F(StoreTest, AnIndependentReaderAndWriterAgreeWithOurs) {
    std::string strSource = m_folder.Write("f.dat", std::string(5000, 'q')).string();
    std::string strOurs = Make("ours.store", kStoreRoom, [&](CStoreCreator& c) {
        c.AddBuffer("abc", 3, "A.TXT", kStoreCompressed);
        c.AddBuffer("hello", 5, "B.BIN", 0);
        c.AddFile(strSource.c_str(), "F.DAT", kStoreCompressed, nullptr, nullptr);
    });
    std::string strOut;
    ASSERT_EQ(testsupport::CommandOutput("python3 " + kTool + " read " + strOurs, &strOut), 0);
    // The last column is the MD5 digest in plain hex and the fourth is the same digest as a GUID.
    // The first three groups have their bytes reversed: for "hello", 5d41402a becomes 2A40415D,
    // bc4b becomes 4BBC and 2a76 becomes 762A, while the remaining bytes keep their order.
    EXPECT_EQ(strOut, std::string("A.TXT|1|3|") + kInfoAbc + "|900150983cd24fb0d6963f7d28e17f72\n" +
                          "B.BIN|0|5|{2A40415D-4BBC-762A-B971-9D911017C592}|"
                          "5d41402abc4b2a76b9719d911017c592\n"
                          "F.DAT|1|5000|{B722492C-9B65-ABEF-6AB4-0A98E2774A4B}|"
                          "2c4922b7659befab6ab40a98e2774a4b\n");

    std::string strTheirs = PathOf("theirs.store");
    ASSERT_EQ(testsupport::CommandOutput(
                  "python3 " + kTool + " write " + strTheirs + " x.jpg=packed:z y=plain", &strOut),
              0);
    CStore store;
    ASSERT_EQ(store.Open(strTheirs.c_str()), kResultOk);
    EXPECT_EQ(store.Kind(), kStoreGeneral);
    EXPECT_EQ(EntryText(store, "x.jpg"), "packed");
    EXPECT_EQ(EntryText(store, "y"), "plain");
    // Without this check the next line would also pass if both lookups returned null.
    ASSERT_NE(store.Find("y"), nullptr);
    EXPECT_EQ(store.FindByInfo("{D43879AC-FC0C-0723-E2BF-325D28E7884E}"), store.Find("y"));
}

// A container without entries still has a packed directory, which inflates to a count of zero. The
// magic in the header follows the kind, and the reader gets the kind back from it.
TEST_F(StoreTest, AnEmptyContainerIsTheHeaderAndFourZeroBytes) {
    std::string strPath = Make("empty.store", kStoreThing, [](CStoreCreator&) {});
    CParts parts = Split(ReadFile(strPath));
    EXPECT_EQ(parts.strHeader.substr(0, 12), "VELTO_THING1");
    EXPECT_EQ(parts.strDir, Le32(0));
    EXPECT_EQ(parts.strData, "");
    CStore store;
    EXPECT_EQ(store.Open(strPath.c_str()), kResultOk);
    EXPECT_EQ(store.Kind(), kStoreThing);
    EXPECT_TRUE(store.Entries().empty());
}

TEST_F(StoreTest, MagicsAndVersionsDecideWhetherAContainerOpens) {
    struct Case {
        const char* pszFixture;  // a fixture file, or a magic for a container of our own
        int32_t nResult;
        int nKind;
        // The expected trace up to the opening quote; the loop appends the path, the closing quote
        // and the line end, as the path differs between machines.
        const char* pszTrace;
    };
    // Kinds that have a magic of their own. The round trip through Make and Open shows that the
    // magic alone brings back the same kind.
    for (auto [pszMagic, nKind] : std::initializer_list<std::pair<const char*, int>>{
             {"VELTO_STORE1", 0}, {"VELTO_DOOR_1", 5}, {"VELTO_ROOM_1", 6}, {"VELTO_THING1", 8}}) {
        SCOPED_TRACE(pszMagic);
        EXPECT_STREQ(StoreMagic(nKind), pszMagic);
        std::string strPath = Make("k.store", nKind, [](CStoreCreator&) {});
        CStore store;
        EXPECT_EQ(store.Open(strPath.c_str()), kResultOk);
        EXPECT_EQ(store.Kind(), nKind);
    }
    for (const Case& c : std::initializer_list<Case>{
             {"unknown_magic", E_FAIL, -1, "U 'VELTO_STORE2'\nF mS '"},
             {"version_10001", E_FAIL, -1, "UV x10001\nF mS '"},
             {"name_length_32001", E_FAIL, -1, "F mS bl 32001\nF mS '"},
         }) {
        SCOPED_TRACE(c.pszFixture);
        // Called for its side effect: it moves the position past whatever has been traced so far,
        // so that the comparison below sees nothing but the lines of this Open.
        TraceSince();
        CStore store;
        std::string strPath = kFixtures + c.pszFixture + ".store";
        EXPECT_EQ(store.Open(strPath.c_str()), c.nResult);
        EXPECT_EQ(store.Kind(), c.nKind);
        EXPECT_FALSE(store.IsOpen());
        EXPECT_EQ(TraceSince(), c.pszTrace + strPath + "'\n");
    }
    // A file that is not there gives another result and another trace than a file with bad
    // contents, so callers can tell the two apart.
    CStore store;
    EXPECT_EQ(store.Open(PathOf("missing.store").c_str()), E_ACCESSDENIED);
    EXPECT_EQ(TraceSince(), "NO mS '" + PathOf("missing.store") + "'\n");
}

// Damage is noticed at two points. A directory that does not add up makes Open fail, while a bad
// size or count inside an entry lets Open succeed and fails the call that uses the entry.
TEST_F(StoreTest, HostileContainersFailCleanly) {
    for (const char* pszName : {"count_past_directory", "name_past_directory", "directory_size_4gb"}) {
        SCOPED_TRACE(pszName);
        CStore store;
        std::string strPath = kFixtures + pszName + ".store";
        EXPECT_EQ(store.Open(strPath.c_str()), E_FAIL);
        EXPECT_FALSE(store.IsOpen());
        // A failed Open leaves the object as if nothing had been opened: no entries, and lookups
        // that return null.
        EXPECT_TRUE(store.Entries().empty());
        EXPECT_EQ(store.Find("A"), nullptr);
    }
    {
        // Byte 63 of an information field is a terminator whatever the file holds.
        CStore store;
        ASSERT_EQ(store.Open((kFixtures + "info_without_nul.store").c_str()), kResultOk);
        ASSERT_EQ(store.Entries().size(), 1u);
        EXPECT_EQ(std::string(store.Entries()[0].InfoText()), std::string(63, '{'));
        EXPECT_EQ(EntryText(store, "A"), "abc");
    }
    {
        // Bytes after the last entry are left alone.
        CStore store;
        ASSERT_EQ(store.Open((kFixtures + "bytes_after_last_entry.store").c_str()), kResultOk);
        EXPECT_EQ(EntryText(store, "A"), "abc");
    }
    {
        CStore store;
        ASSERT_EQ(store.Open((kFixtures + "stored_size_past_end.store").c_str()), kResultOk);
        std::vector<uint8_t> buf(1000);
        // Reads of an entry whose stored bytes run past the end return 0 and not a short count,
        // for the unpacked and the raw read alike. Saving it to a file reports E_FAIL.
        EXPECT_EQ(store.Read(store.Find("A"), buf.data(), 100), 0u);
        EXPECT_EQ(store.Read(store.Find("B"), buf.data(), 1000), 0u);
        EXPECT_EQ(store.ReadRaw(store.Find("B"), buf.data(), 1000), 0u);
        EXPECT_EQ(store.SaveToFile("B", PathOf("b.out").c_str()), E_FAIL);
    }
    {
        CStore store;
        ASSERT_EQ(store.Open((kFixtures + "outfit_count_too_large.store").c_str()), kResultOk);
        // Room for one record. The huge count has to be turned down before anything is copied, and
        // the modest count of 1 is turned down as well.
        std::vector<uint8_t> records(kOutfitRecordSize);
        EXPECT_FALSE(store.ReadOutfit(records, 0x7FFFFFFF));
        EXPECT_FALSE(store.ReadOutfit(records, 1));
    }
    {
        CStore store;
        ASSERT_EQ(store.Open((kFixtures + "thumbnail_wider_than_bytes.store").c_str()), kResultOk);
        DIBHandle hDIB;
        int32_t w = 0, h = 0;
        EXPECT_EQ(store.ReadThumbnail(hDIB, w, h), E_FAIL);
        // The handle must stay empty on failure, so that a caller cannot mistake a half-built
        // picture for a result.
        EXPECT_FALSE(hDIB);
    }
}

// Walks through the rules for names, flags and result codes. The writer compares pending names
// without regard to case, but Find on the finished container wants the exact spelling.
TEST_F(StoreTest, NamesEntriesAndFlags) {
    std::string strSource = m_folder.Write("src.dat", "source bytes").string();
    std::string strPath = Make("n.store", kStoreGeneral, [&](CStoreCreator& c) {
        EXPECT_EQ(c.AddBuffer("first", 5, "Tex.jpg", 0), kResultOk);
        // Accepted with kResultOk but not added, because "Tex.jpg" is already pending. The first
        // entry wins, which the count of 2 (Tex.jpg and S) and the text "first" confirm below.
        EXPECT_EQ(c.AddBuffer("second", 6, "TEX.JPG", kStoreCompressed), kResultOk);
        EXPECT_EQ(c.AddBuffer("x", 1, "N", kStoreUnsupported), E_NOTIMPL);
        EXPECT_EQ(c.AddFile(strSource.c_str(), "S", kStoreUnsupported, nullptr, nullptr), E_NOTIMPL);
        EXPECT_EQ(c.AddFile(PathOf("none").c_str(), "S", 0, nullptr, nullptr), E_ACCESSDENIED);
        EXPECT_EQ(c.AddFile(strSource.c_str(), "S", kStoreDeleteSource, nullptr, nullptr), kResultOk);
        EXPECT_EQ(c.PendingCount(), 2u);
    });
    // The source handed over with kStoreDeleteSource is gone once the commit is done and the
    // writer destroyed.
    EXPECT_FALSE(fs::exists(strSource));
    CStore store;
    ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);
    EXPECT_EQ(EntryText(store, "Tex.jpg"), "first");
    EXPECT_EQ(store.Find("tex.jpg"), nullptr);
    EXPECT_EQ(store.Find("TEX.JPG"), nullptr);
    EXPECT_EQ(EntryText(store, "S"), "source bytes");
    const StoreEntry* pEntry = store.Find("Tex.jpg");
    EXPECT_EQ(pEntry->nSize, pEntry->nStoredSize);
    EXPECT_EQ(ms::GetEntrySize(pEntry), 5u);
    EXPECT_EQ(ms::GetEntrySize(nullptr), 0u);
    char buf[8];
    // Asking for 6 bytes of an entry of 5 gives 0 and not a short read, although the buffer would
    // have room. Asking for fewer than the entry holds is allowed and returns that many.
    EXPECT_EQ(store.Read(pEntry, buf, 6), 0u);
    EXPECT_EQ(store.Read(pEntry, buf, 3), 3u);
    EXPECT_EQ(store.ReadRaw(pEntry, buf, 6), 0u);

    EXPECT_EQ(store.SaveToFile("S", PathOf("s.out").c_str()), kResultOk);
    EXPECT_EQ(ReadFile(PathOf("s.out")), "source bytes");
    // A missing entry and a target that cannot be created give the same code, so the result alone
    // does not tell them apart.
    EXPECT_EQ(store.SaveToFile("nothing", PathOf("n.out").c_str()), E_ACCESSDENIED);
    EXPECT_EQ(store.SaveToFile("S", PathOf("no/such/folder/x").c_str()), E_ACCESSDENIED);
    std::string strTemp;
    EXPECT_EQ(store.SaveEntryTemp(store.Find("S"), strTemp), kResultOk);
    EXPECT_EQ(ReadFile(HostPathOf(strTemp.c_str())), "source bytes");
    // The temporary file belongs to the caller, who has to remove it. HostPathOf turns the
    // returned path into one the file system library can use.
    fs::remove(HostPathOf(strTemp.c_str()));
    {
        // Into an open file, after what it holds.
        platform::File file(PathOf("archive"), platform::File::modeCreate | platform::File::modeWrite);
        file.Write("head:", 5);
        EXPECT_EQ(store.SaveArchiveToTempFile(file, store.Find("S")), kResultOk);
        // A null entry is refused without touching the file: the archive read back below holds
        // nothing after the first entry's bytes.
        EXPECT_EQ(store.SaveArchiveToTempFile(file, store.Find("none")), E_ACCESSDENIED);
    }
    EXPECT_EQ(ReadFile(PathOf("archive")), "head:source bytes");
    EXPECT_EQ(store.Close(), kResultOk);
    EXPECT_EQ(store.Find("S"), nullptr);
    // After Close, an entry pointer obtained earlier yields 0 bytes and no longer any data.
    EXPECT_EQ(store.Read(pEntry, buf, 1), 0u);
}

TEST_F(StoreTest, AnUncommittedWriterDeletesOnlyTheFilesHandedOverForDeletion) {
    std::string strOwned = m_folder.Write("owned.tmp", "temporary copy").string();
    std::string strKept = m_folder.Write("kept.dat", "user's file").string();
    {
        // The inner block ends without a Commit, so what is checked after it is the work of the
        // destructor alone.
        CStoreCreator c(PathOf("never.store").c_str(), kStoreGeneral);
        EXPECT_EQ(c.AddFile(strOwned.c_str(), "O", kStoreDeleteSource, nullptr, nullptr), kResultOk);
        EXPECT_EQ(c.AddFile(strKept.c_str(), "K", 0, nullptr, nullptr), kResultOk);
    }
    EXPECT_FALSE(fs::exists(strOwned));
    EXPECT_TRUE(fs::exists(strKept));
    EXPECT_FALSE(fs::exists(PathOf("never.store")));
}

// Follows the information field from AddFile through the container into a copy. For an entry added
// without a field of its own it is the MD5 digest of the contents, known as soon as AddFile
// returns.
TEST_F(StoreTest, InformationFieldsOfFilesAndCopies) {
    std::string strA = m_folder.Write("a.dat", "abc").string();
    std::string strB = m_folder.Write("b.dat", "hello").string();
    StoreInfoField out{};
    std::string strFirst = Make("f.store", kStoreGeneral, [&](CStoreCreator& c) {
        // A supplied field is written as given; one that is no braced GUID gets the file's own.
        EXPECT_EQ(c.AddFile(strA.c_str(), "A", kStoreOwnInfo | kStoreCompressed,
                            "{01234567-89AB-CDEF-0123-456789ABCDEF}", &out),
                  kResultOk);
        EXPECT_STREQ(out.data(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
        EXPECT_EQ(c.AddFile(strB.c_str(), "B", kStoreOwnInfo, "not a guid", &out), kResultOk);
        EXPECT_STREQ(out.data(), "{2A40415D-4BBC-762A-B971-9D911017C592}");
        // A pending name hands out the pending entry's field.
        EXPECT_EQ(c.AddFile(strA.c_str(), "b", 0, nullptr, &out), kResultOk);
        EXPECT_STREQ(out.data(), "{2A40415D-4BBC-762A-B971-9D911017C592}");
    });
    CStore first;
    ASSERT_EQ(first.Open(strFirst.c_str()), kResultOk);
    EXPECT_STREQ(first.Find("A")->InfoText(), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    EXPECT_STREQ(first.Find("B")->InfoText(), "{2A40415D-4BBC-762A-B971-9D911017C592}");

    std::string strCopy = Make("c.store", kStoreGeneral, [&](CStoreCreator& c) {
        EXPECT_EQ(c.AddFromStore(first, "A"), kResultOk);
        // The source container is searched by exact spelling, so "a" is not found there. Adding
        // "A" a second time succeeds but leaves a single pending entry.
        EXPECT_EQ(c.AddFromStore(first, "a"), E_ACCESSDENIED);
        EXPECT_EQ(c.AddFromStore(first, "A"), kResultOk);
        EXPECT_EQ(c.PendingCount(), 1u);
    });
    CStore copy;
    ASSERT_EQ(copy.Open(strCopy.c_str()), kResultOk);
    const StoreEntry* pSource = first.Find("A");
    const StoreEntry* pCopy = copy.Find("A");
    ASSERT_NE(pCopy, nullptr);
    // The field of A was supplied and is not the digest of "abc", so finding it again shows that
    // the copy takes over the field and does not compute a new one. Flags, stored size and raw
    // bytes are taken over in the same way.
    EXPECT_STREQ(pCopy->InfoText(), pSource->InfoText());
    EXPECT_EQ(pCopy->nFlags, pSource->nFlags);
    EXPECT_EQ(pCopy->nStoredSize, pSource->nStoredSize);
    std::string strRaw1(pSource->nStoredSize, '\0'), strRaw2(pCopy->nStoredSize, '\0');
    first.ReadRaw(pSource, strRaw1.data(), pSource->nStoredSize);
    copy.ReadRaw(pCopy, strRaw2.data(), pCopy->nStoredSize);
    EXPECT_EQ(strRaw1, strRaw2);
    EXPECT_EQ(EntryText(copy, "A"), "abc");
}

TEST_F(StoreTest, ThumbnailsOf16And32Bits) {
    std::vector<uint8_t> thumb = Thumbnail16(64, 32);
    const uint8_t* pRows = thumb.data() + kDIBHeaderSize + 12;
    std::string strPath = Make("t.store", kStoreActor, [&](CStoreCreator& c) {
        EXPECT_EQ(c.AddThumbnail(thumb.data(), pRows), kResultOk);
        // A second thumbnail reports success but does not add a second entry; the count stays at
        // 1.
        EXPECT_EQ(c.AddThumbnail(thumb.data(), pRows), kResultOk);
        DIBHandle h8 = DIBCreate(4, 4, 8);
        EXPECT_EQ(c.AddThumbnail(h8.Lock(), DIBBits(h8.Lock())), E_NOTIMPL);
        // Top-down rows and pictures larger than a record could never be read back.
        for (int32_t nHeight : {-32, 600}) {
            std::vector<uint8_t> odd = thumb;
            // Offset 8 of the bitmap header is the height and offset 4 the width. The rounds try
            // 64 × -32, whose rows run top-down, and 1000 × 600, which would need 1,200,000 bytes
            // of rows at 16 bits. pRows still covers just 64 × 32, so the refusal has to come from
            // the header before any rows are read.
            dib::Put32(odd.data() + 8, uint32_t(nHeight));
            dib::Put32(odd.data() + 4, uint32_t(nHeight < 0 ? 64 : 1000));
            EXPECT_EQ(c.AddThumbnail(odd.data(), pRows), E_FAIL);
            EXPECT_EQ(TraceSince(), "C mSC AF TB\n");
        }
        EXPECT_EQ(c.PendingCount(), 1u);
    });
    CStore store;
    ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);
    // A row of 64 pixels at 16 bits takes 128 bytes, so the entry is 40 + 128 * 32 = 4136 bytes
    // long, again without the masks.
    EXPECT_EQ(ms::GetEntrySize(store.Find("*TB*")), 40u + 128u * 32u);
    EXPECT_STREQ(store.Find("*TB*")->InfoText(), kInfoZero);
    DIBHandle hDIB;
    int32_t w = 0, h = 0;
    ASSERT_EQ(store.ReadThumbnail(hDIB, w, h), kResultOk);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    const uint8_t* p = hDIB.Lock();
    EXPECT_EQ(DIBBitCount(p), 16);
    // The masks are not in the container, so the reader has to put them back between the header
    // and the rows for the block to be a complete 16-bit picture.
    EXPECT_EQ(dib::Get32(p + 40), kMask565Red);
    EXPECT_EQ(dib::Get32(p + 44), kMask565Green);
    EXPECT_EQ(dib::Get32(p + 48), kMask565Blue);
    EXPECT_TRUE(std::equal(pRows, pRows + 128 * 32, DIBBits(p)));

    // Built by hand because a 32-bit picture has no masks here: the rows of 3 × 2 × 4 = 24 bytes
    // start right after the header.
    DIBHandle h32 = DIBHandle::Alloc(kDIBHeaderSize + 3 * 2 * 4);
    CDIBInfoHeader header32;
    header32.biWidth = 3;
    header32.biHeight = 2;
    header32.biBitCount = 32;
    header32.Write(h32.Lock());
    for (size_t i = kDIBHeaderSize; i < h32.Size(); ++i) h32.Lock()[i] = uint8_t(i);
    std::string strPath32 = Make("t32.store", kStoreActor, [&](CStoreCreator& c) {
        EXPECT_EQ(c.AddThumbnail(h32.Lock(), DIBBits(h32.Lock())), kResultOk);
    });
    CStore store32;
    ASSERT_EQ(store32.Open(strPath32.c_str()), kResultOk);
    ASSERT_EQ(store32.ReadThumbnail(hDIB, w, h), kResultOk);
    EXPECT_EQ(DIBBitCount(hDIB.Lock()), 32);
    EXPECT_TRUE(std::equal(DIBBits(h32.Lock()), h32.Lock() + h32.Size(), DIBBits(hDIB.Lock())));

    CStore none;
    ASSERT_EQ(none.Open(Make("e.store", 0, [](CStoreCreator&) {}).c_str()), kResultOk);
    // A container without a thumbnail is told apart from one with a damaged thumbnail, for which
    // ReadThumbnail returns E_FAIL.
    EXPECT_EQ(none.ReadThumbnail(hDIB, w, h), E_ACCESSDENIED);
}

// AddFile succeeds while the source exists, but the bytes are fetched again at the commit.
// Removing the file in between therefore makes Commit fail, for plain and for compressed entries.
TEST_F(StoreTest, ACommitThatFailsLeavesNoContainer) {
    std::string strSource = m_folder.Write("gone.dat", "bytes").string();
    std::string strTarget = PathOf("fail.store");
    for (uint32_t nFlags : {0u, kStoreCompressed}) {
        SCOPED_TRACE(nFlags);
        // Written anew in each round, as the round before has removed it.
        m_folder.Write("gone.dat", "bytes");
        CStoreCreator creator(strTarget.c_str(), kStoreGeneral);
        creator.AddBuffer("abc", 3, "A", 0);
        ASSERT_EQ(creator.AddFile(strSource.c_str(), "G", nFlags, nullptr, nullptr), kResultOk);
        fs::remove(strSource);
        EXPECT_EQ(creator.Commit(), E_FAIL);
        EXPECT_FALSE(fs::exists(strTarget));
    }
    // Nothing but the files of the test are left in the folder.
    for (const auto& item : fs::directory_iterator(m_folder.Path()))
        EXPECT_EQ(item.path().extension(), ".dat") << item.path();

    // The constructor does not report a folder that is missing; the error comes out of Commit.
    CStoreCreator unwritable(PathOf("no/such/folder/x.store").c_str(), kStoreGeneral);
    EXPECT_EQ(unwritable.Commit(), E_ACCESSDENIED);
}

// A container is replaced as a whole. Whatever moment the kill hits, the target holds either the
// old bytes or a complete new container, and no mixture of them.
TEST_F(StoreTest, AKilledCommitLeavesTheOldContainer) {
    std::string strTarget = Make("old.store", kStoreGeneral, [](CStoreCreator& c) {
        c.AddBuffer("old", 3, "OLD", 0);
    });
    std::string strOld = ReadFile(strTarget);
    fs::copy_file(strTarget, PathOf("old.bak"));
    for (int nDelayMs : {1, 5, 20}) {
        SCOPED_TRACE(nDelayMs);
        int nExit = testsupport::InChild([&] {
            // SIGKILL ends the whole child process, not just this thread. The delays are spread so
            // that the kill can land at different stages of the write.
            std::thread killer([nDelayMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
                std::raise(SIGKILL);
            });
            // 64 entries of 256 KiB give the compressor 16 MiB of work, so that the writer is
            // likely to be busy when the kill arrives.
            std::vector<uint8_t> block(256 * 1024);
            for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 31 / 7);
            CStoreCreator creator(strTarget.c_str(), kStoreGeneral);
            for (int i = 0; i < 64; ++i)
                creator.AddBuffer(block.data(), uint32_t(block.size()), std::to_string(i).c_str(),
                                  kStoreCompressed);
            creator.Commit();
            // If the commit finishes early, the child waits here for the signal. It therefore ends
            // by the kill in either case and InChild returns -1.
            killer.join();
            return 0;
        });
        EXPECT_EQ(nExit, -1);
        std::string strNow = ReadFile(strTarget);
        if (strNow == strOld) continue;
        // Or the commit was complete before the kill.
        CStore store;
        ASSERT_EQ(store.Open(strTarget.c_str()), kResultOk);
        EXPECT_EQ(store.Entries().size(), 64u);
        // Puts the old container back, so that the next delay starts from the same state and
        // strOld stays valid for the comparison.
        fs::copy_file(PathOf("old.bak"), strTarget, fs::copy_options::overwrite_existing);
    }
    // What the killed writers left beside the container goes with the next write, and so does
    // a working file of a process number no process can have; a live writer's file stays.
    std::string strPrefix = "." + fs::path(strTarget).filename().string() + ".";
    // Carries the number of this very process, which is also the one that writes next. The cleanup
    // has to spare files of its own process too.
    std::string strLive =
        strPrefix + std::to_string(platform::CurrentProcessId()) + ".live00.part";
    m_folder.Write(strLive, "in use");
    std::ifstream pidMax("/proc/sys/kernel/pid_max");
    long nPidMax = 0;
    ASSERT_TRUE(pidMax >> nPidMax);
    // Linux hands out process numbers below pid_max, so a file named with that value counts as
    // left by a dead writer.
    m_folder.Write(strPrefix + std::to_string(nPidMax) + ".dead00.part", "left");
    Make("old.store", kStoreGeneral, [](CStoreCreator& c) { c.AddBuffer("new", 3, "NEW", 0); });
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(m_folder.Path()))
        if (item.path().extension() == ".part") left.push_back(item.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{strLive});
}

// Entries extracted for reading go through "Q7" files in the temporary folder; a reader that
// was killed leaves them behind, and the next write takes them away. Files of a live process
// and names of another pattern stay.
TEST_F(StoreTest, TempFilesOfKilledProcessesGoWithTheNextWrite) {
    testsupport::CTempFolder tmp("storetmp");
    const char* pszOld = getenv("TMPDIR");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    std::string strOld = pszOld ? pszOld : "";
    setenv("TMPDIR", tmp.Path().c_str(), 1);
    std::ifstream pidMax("/proc/sys/kernel/pid_max");
    long nPidMax = 0;
    ASSERT_TRUE(pidMax >> nPidMax);
    std::string strOwn = std::to_string(platform::CurrentProcessId());
    tmp.Write("Q7" + std::to_string(nPidMax) + ".dead00.TMP", "left");
    tmp.Write("Q7" + strOwn + ".live00.TMP", "in use");
    tmp.Write("Q7abcdef.TMP", "another pattern");
    tmp.Write("Q7" + std::to_string(nPidMax) + ".dead00.BMP", "another extension");
    char szMade[kMaxPath];
    // Creates a real file in the new TMPDIR under the number of this process. It must still be
    // there after the write, like the planted live one.
    ASSERT_NE(MakeTempFileName(szMade), nullptr);
    std::string strMade = fs::path(szMade).filename().string();
    EXPECT_TRUE(strMade.starts_with("Q7" + strOwn + ".")) << strMade;

    // The container goes to the folder of the fixture, not to tmp, so this shows that a commit
    // also clears the temporary folder.
    Make("n.store", kStoreGeneral, [](CStoreCreator& c) { c.AddBuffer("x", 1, "X", 0); });
    if (pszOld)
        setenv("TMPDIR", strOld.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // A set, because the order in which a directory lists its files is not fixed.
    std::set<std::string> left;
    for (const auto& item : fs::directory_iterator(tmp.Path()))
        left.insert(item.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"Q7" + strOwn + ".live00.TMP", "Q7abcdef.TMP",
                                           "Q7" + std::to_string(nPidMax) + ".dead00.BMP",
                                           strMade}));
}

// With the device refusing every sync, the commit fails before the name moves: the old
// container stays whole.
TEST_F(StoreTest, TheCommitSyncsBeforeItReplacesTheContainer) {
    std::string strTarget = Make("synced.store", kStoreGeneral, [](CStoreCreator& c) {
        c.AddBuffer("old", 3, "OLD", 0);
    });
    std::string strOld = ReadFile(strTarget);
    // The failing syncs are set up in a child so that they do not reach the rest of the tests.
    // Exit code 2 means that the setup was not possible, 0 that Commit failed as expected, and 1
    // that it returned something else.
    int nExit = testsupport::InChild([&] {
        if (!platformtest::MakeFileSyncsFail()) return 2;
        CStoreCreator creator(strTarget.c_str(), kStoreGeneral);
        creator.AddBuffer("new", 3, "NEW", 0);
        return creator.Commit() == E_FAIL ? 0 : 1;
    });
    if (nExit == 2) GTEST_SKIP() << "the host cannot filter system calls";
    EXPECT_EQ(nExit, 0);
    EXPECT_EQ(ReadFile(strTarget), strOld);
    for (const auto& item : fs::directory_iterator(m_folder.Path()))
        EXPECT_NE(item.path().extension(), ".part") << item.path();
}

// Reads entries back as records, meshes, assemblies and component images, with a fake recording
// what it receives. Each entry is stored under the name its reader looks for, and NOTE.TXT is
// there to be passed over.
TEST_F(StoreTest, RecordReadersAndTypedReaders) {
    basetest::CStorePortsFake fake;
    // An outfit is a count of four bytes followed by that many records of fixed size. ReadOutfit
    // copies the records without the count, hence the comparison from offset 4.
    std::vector<uint8_t> outfit(4 + 2 * kOutfitRecordSize);
    dib::Put32(outfit.data(), 2);
    for (size_t i = 4; i < outfit.size(); ++i) outfit[i] = uint8_t(i);
    std::string strOutfit2 = Le32(2) + "abcdef";
    std::string strPath = Make("r.store", kStoreOutfit, [&](CStoreCreator& c) {
        c.AddBuffer(outfit.data(), uint32_t(outfit.size()), "*OUTFIT", kStoreCompressed);
        c.AddBuffer(strOutfit2.data(), uint32_t(strOutfit2.size()), "*OUTFIT2", 0);
        c.AddBuffer("ASM x\nLEVEL 1\n", 14, "*ASM", kStoreCompressed);
        c.AddBuffer("mesh bytes", 10, "BODY.SRF", kStoreCompressed);
        c.AddBuffer("vtg bytes", 9, "PART.VTG", 0);
        c.AddBuffer("unused", 6, "NOTE.TXT", 0);
    });
    CStore store;
    ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);

    std::vector<uint8_t> records(2 * kOutfitRecordSize);
    EXPECT_FALSE(store.ReadOutfit(records, 3));
    ASSERT_TRUE(store.ReadOutfit(records, 2));
    EXPECT_TRUE(std::equal(records.begin(), records.end(), outfit.begin() + 4));

    // The addresses of two ints serve as distinct tokens for the parts. The test compares them as
    // pointers to see which part received which bytes.
    int nParts[2];
    SubPartMesh* parts[2] = {reinterpret_cast<SubPartMesh*>(&nParts[0]),
                             reinterpret_cast<SubPartMesh*>(&nParts[1])};
    // The count asked for must equal the stored one; 1 is refused although the entry holds 2. The
    // trace names the wanted count first and the stored one second.
    EXPECT_FALSE(store.ReadOutfit2(parts, 1));
    EXPECT_EQ(TraceSince(), "F ms RO2 1 != 2\n");
    ASSERT_TRUE(store.ReadOutfit2(parts, 2));
    ASSERT_EQ(fake.m_parts.size(), 2u);
    // The fake takes three bytes for a part, so "abcdef" is shared out as "abc" and "def". This
    // shows that each part continues where the one before it stopped.
    EXPECT_EQ(fake.m_parts[1], std::make_pair(parts[1], std::string("def")));
    // With four bytes to a part the first takes "abcd", and the two that remain are too few for
    // the second, so the whole call fails.
    fake.m_nPartBytes = 4;  // the second part runs out of bytes
    EXPECT_FALSE(store.ReadOutfit2(parts, 2));

    int nAssembly = 0;
    EXPECT_TRUE(store.ReadAssembly(*reinterpret_cast<CAssembly*>(&nAssembly)));
    EXPECT_EQ(fake.m_assemblyTexts, std::vector<std::string>{"ASM x\nLEVEL 1\n"});

    std::shared_ptr<CTriMesh> pMesh = store.ReadSurfaces("BODY");
    ASSERT_TRUE(pMesh);
    EXPECT_EQ(basetest::CStorePortsFake::TokenText(pMesh), "mesh bytes");
    fake.m_bMeshReads = false;
    // An entry that is present but cannot be read gives null; the agency is not asked in its
    // place. HEAD, which is not in the container, does come from the agency even with this switch
    // off.
    EXPECT_FALSE(store.ReadSurfaces("BODY"));
    pMesh = store.ReadSurfaces("HEAD");
    ASSERT_TRUE(pMesh);
    EXPECT_EQ(basetest::CStorePortsFake::TokenText(pMesh), "agency HEAD");
    store.SetAgencyFallback(false);
    EXPECT_FALSE(store.ReadSurfaces("HEAD"));
    // Switched on again because the OTHER.VTG check below depends on the agency.
    store.SetAgencyFallback(true);

    CComponentImage image;
    ASSERT_TRUE(store.ReadComponentImage("PART.VTG", image));
    EXPECT_EQ(std::string(image.mask.begin(), image.mask.end()), "vtg bytes");
    EXPECT_FALSE(store.ReadComponentImage("OTHER.VTG", image));
    fake.m_agencyFiles["OTHER.VTG"] = m_folder.Write("other.vtg", "agency vtg").string();
    ASSERT_TRUE(store.ReadComponentImage("OTHER.VTG", image));
    EXPECT_EQ(std::string(image.mask.begin(), image.mask.end()), "agency vtg");

    // Hands the surface and component entries to the cache with their information fields, in the
    // order of the container, and skips the others. The mesh was stored compressed and arrives
    // unpacked.
    EXPECT_EQ(store.CreateResourceCopy(), 1);
    ASSERT_EQ(fake.m_cache.size(), 2u);
    EXPECT_EQ(fake.m_cache[0].nType, kResourceSurface);
    EXPECT_EQ(fake.m_cache[0].strBytes, "mesh bytes");
    EXPECT_EQ(fake.m_cache[0].strInfo, store.Find("BODY.SRF")->InfoText());
    EXPECT_EQ(fake.m_cache[1].nType, kResourceComponent);
    EXPECT_EQ(fake.m_cache[1].strBytes, "vtg bytes");

    // Without the geometry and the actor model nothing is readable.
    CScopedPort<IGeometryPort> noGeometry(&InstallGeometryPort, nullptr);
    CScopedPort<IActorsPort> noActors(&InstallActorsPort, nullptr);
    EXPECT_FALSE(store.ReadSurfaces("BODY"));
    EXPECT_FALSE(store.ReadAssembly(*reinterpret_cast<CAssembly*>(&nAssembly)));
    EXPECT_FALSE(store.ReadOutfit2(parts, 2));
}

// The pictures differ in width, 3 in the container and 2 from the agency, so the width tells which
// source answered.
TEST_F(StoreTest, PicturesFromTheContainerOrTheAgency) {
    basetest::CStorePortsFake fake;
    DIBHandle h24 = DIBCreate(3, 2, 24);
    std::string strBmp = PathOf("p.bmp");
    ASSERT_NE(DIBSave(h24, strBmp.c_str()), 0);
    std::string strPath = Make("p.store", kStoreFurniture, [&](CStoreCreator& c) {
        c.AddFile(strBmp.c_str(), "WOOD.BMP", kStoreCompressed, nullptr, nullptr);
    });
    CStore store;
    ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);

    DIBHandle hDIB;
    uint8_t* pHeader = nullptr;
    uint8_t* pBits = nullptr;
    // The name is given without an extension and finds WOOD.BMP. The 24-bit picture arrives
    // converted to 16 bits, and pBits points at the rows of the same block as pHeader.
    ASSERT_EQ(store.ReadPictureDIB("WOOD", hDIB, &pHeader, &pBits), 1);
    EXPECT_EQ(DIBBitCount(pHeader), 16);
    EXPECT_EQ(DIBWidth(pHeader), 3);
    EXPECT_EQ(pBits, DIBBits(pHeader));
    // Not in the container: the agency's loader, converted to 16 bits.
    ASSERT_EQ(store.ReadPictureDIB("STONE", hDIB, &pHeader, &pBits), 1);
    EXPECT_EQ(DIBWidth(pHeader), 2);
    EXPECT_EQ(DIBBitCount(pHeader), 16);
    EXPECT_EQ(fake.m_asked.back(), "dib STONE");

    char szPath[kMaxPath];
    // Starts at -1 so that both 0 and 1 can only have been set by the call.
    int bDelete = -1;
    ASSERT_NE(store.SavePictureBMP("WOOD", szPath, sizeof szPath, &bDelete), nullptr);
    EXPECT_EQ(bDelete, 1);
    // Saving hands out the stored file byte for byte, still at 24 bits, unlike ReadPictureDIB.
    // With bDelete at 1, the caller has to remove the temporary file.
    EXPECT_EQ(ReadFile(HostPathOf(szPath)), ReadFile(strBmp));
    fs::remove(HostPathOf(szPath));
    EXPECT_EQ(store.SavePictureBMP("GLASS.JPG", szPath, sizeof szPath, &bDelete), nullptr);
    EXPECT_EQ(fake.m_asked.back(), "texture GLASS.JPG");
    fake.m_agencyFiles["GLASS.JPG"] = "/agency/GLASS.JPG";
    ASSERT_NE(store.SavePictureBMP("GLASS.JPG", szPath, sizeof szPath, &bDelete), nullptr);
    EXPECT_STREQ(szPath, "/agency/GLASS.JPG");
    // The path is the agency's own file and not a copy, so the caller must not delete it.
    EXPECT_EQ(bDelete, 0);
}

// A shared buffer has one user at a time: until it is released, a second request gets null,
// whatever its size.
TEST(SharedBuffers, BusyBuffersAndJpgNames) {
    uint8_t* p = GetSharedLoadBuffer(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetSharedLoadBuffer(10), nullptr);
    {
        // A busy buffer still means a buffer of one's own.
        CSharedBufferLease lease(CSharedBufferLease::kLoad, 50);
        EXPECT_FALSE(lease.Shared());
        EXPECT_NE(lease.Data(), nullptr);
    }
    ReleaseSharedLoadBuffer();
    // Refusing a request above the maximum does not mark the buffer as busy or drop its block; the
    // next request still gets the same address.
    EXPECT_EQ(GetSharedLoadBuffer(kSharedBufferMax + 1), nullptr);
    EXPECT_EQ(GetSharedLoadBuffer(50), p);  // grow-only: the same block
    ReleaseSharedLoadBuffer();
    FreeSharedBuffers();
    EXPECT_NE(GetSharedPackBuffer(1), nullptr);
    ReleaseSharedPackBuffer();

    // The extension is matched without regard to case, but something has to stand before it, so
    // ".JPG" alone does not count. A null name is allowed and gives false.
    for (auto [pszName, bJpg] : std::initializer_list<std::pair<const char*, bool>>{
             {"a.jpg", true}, {"X.JPG", true}, {".JPG", false}, {"a.jpeg", false}, {nullptr, false}}) {
        SCOPED_TRACE(pszName ? pszName : "null");
        EXPECT_EQ(IsJpgName(pszName), bJpg);
    }
}

}  // namespace
