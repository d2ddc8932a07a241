/*
 * Drives the storage interface through real files in a temporary folder: a root is created or
 * opened, streams and storages are written through it, it is committed or released, and the
 * content is read back and compared. Where the writing is done in an inner block, the end of the
 * block matters: an open root locks the file, and a direct root commits when it is released. Some
 * tests also look at the raw bytes, for header fields, changed sectors and directory trees, or at
 * the listing of a second reader. Others fix the result codes for wrong modes, names, locks and
 * files.
 */
#include "platform/storage/CompoundFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <random>

#include "platform/storage/CompoundFileFormat.h"
#include "platform/text/Text1252.h"
#include "platform/tests/storage/CompoundFileTestUtil.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

using namespace cfbtest;

// CreateFile, OpenFile and Path share the default name a.cfb, so calls without a name work on one
// file. CreateFile passes no STGM_CREATE and so expects the name to be unused; OpenFile is
// read-only unless told otherwise.
class CompoundFiles : public ::testing::Test {
protected:
    testsupport::CTempFolder m_tmp{"cfb"};
    std::string Path(const std::string& strName = "a.cfb") {
        return (m_tmp.Path() / strName).string();
    }
    std::unique_ptr<CStorage> CreateFile(const std::string& strName = "a.cfb") {
        std::unique_ptr<CStorage> pRoot;
        EXPECT_EQ(CompoundFile::Create(Path(strName), kRW, &pRoot), S_OK);
        return pRoot;
    }
    std::unique_ptr<CStorage> OpenFile(uint32_t nMode = kRO, const std::string& strName = "a.cfb") {
        std::unique_ptr<CStorage> pRoot;
        EXPECT_EQ(CompoundFile::Open(Path(strName), nMode, &pRoot), S_OK);
        return pRoot;
    }
};

// Reads a 32-bit header field, stored low byte first; file must hold at least nOffset + 4 bytes.
uint32_t HeaderField(const std::string& file, size_t nOffset) {
    return cfb::Get32(reinterpret_cast<const uint8_t*>(file.data() + nOffset));
}

TEST_F(CompoundFiles, StreamsAroundTheMiniStreamCutOffSurviveReopen) {
    // The sizes lie on and on either side of the 64-byte mini sector, the 512-byte sector and the
    // 4096-byte cut-off, where the number of sectors or the place of storage changes. 70000 bytes
    // take 137 sectors, more than the 128 entries of one FAT sector.
    const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 70000};
    {
        auto pRoot = CreateFile();
        for (size_t n : sizes)
            ASSERT_TRUE(PutStream(*pRoot, "s" + std::to_string(n), Pattern(n, uint32_t(n))));
        ASSERT_EQ(pRoot->Commit(), S_OK);
    }
    auto pRoot = OpenFile();
    for (size_t n : sizes) {
        SCOPED_TRACE(n);
        EXPECT_EQ(GetStream(*pRoot, "s" + std::to_string(n)), Pattern(n, uint32_t(n)));
        std::unique_ptr<CStream> pStream;
        ASSERT_EQ(pRoot->OpenStream("s" + std::to_string(n), kRO, &pStream), S_OK);
        CStatStg st;
        ASSERT_EQ(pStream->Stat(&st), S_OK);
        EXPECT_EQ(st.nSize, n);
        EXPECT_EQ(st.nType, STGTY_STREAM);
    }
    EXPECT_EQ(FileBytes(Path()).size() % 512, 0u);
    EXPECT_EQ(CheckTreesOnDisk(Path()), "");
}

// A file's bytes opened in memory read as the file does; only reading is allowed, and bytes
// that are no compound file are refused as a file of them would be.
TEST_F(CompoundFiles, BytesInMemoryReadAsTheFileDoes) {
    const std::vector<size_t> sizes = {0, 63, 64, 4097, 70000, 300000};
    {
        auto pRoot = CreateFile();
        std::unique_ptr<CStorage> pSub;
        ASSERT_EQ(pRoot->CreateStorage("sub", kRW, &pSub), S_OK);
        for (size_t n : sizes)
            ASSERT_TRUE(PutStream(*pSub, "s" + std::to_string(n), Pattern(n, uint32_t(n))));
        ASSERT_EQ(pSub->Commit(), S_OK);
        pSub.reset();
        ASSERT_EQ(pRoot->Commit(), S_OK);
    }
    const std::string strFile = FileBytes(Path());
    const std::vector<uint8_t> bytes(strFile.begin(), strFile.end());
    std::unique_ptr<CStorage> pRoot;
    ASSERT_EQ(CompoundFile::OpenMemory(bytes, kRO, &pRoot), S_OK);
    std::unique_ptr<CStorage> pSub;
    ASSERT_EQ(pRoot->OpenStorage("sub", kRO, &pSub), S_OK);
    for (size_t n : sizes)
        EXPECT_EQ(GetStream(*pSub, "s" + std::to_string(n)), Pattern(n, uint32_t(n)));
    std::unique_ptr<CStream> pStream;
    EXPECT_NE(pSub->CreateStream("new", kRW, &pStream), S_OK);
    EXPECT_EQ(pRoot->Commit(), S_OK);  // nothing changed
    pSub.reset();
    pRoot.reset();

    EXPECT_EQ(CompoundFile::OpenMemory(bytes, kRW, &pRoot), STG_E_INVALIDFLAG);
    EXPECT_FALSE(pRoot);
    // Nothing at all, part of a header, a header without sectors, and a file that stops halfway.
    for (size_t nCut : {size_t(0), size_t(100), size_t(512), bytes.size() / 2}) {
        SCOPED_TRACE(nCut);
        const std::string strCut = strFile.substr(0, nCut);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before Open reads it.
        std::ofstream(Path("cut.cfb"), std::ios::binary | std::ios::trunc) << strCut;
        std::unique_ptr<CStorage> pFromFile;
        const StgResult nFile = CompoundFile::Open(Path("cut.cfb"), kRO, &pFromFile);
        const std::vector<uint8_t> cut(strCut.begin(), strCut.end());
        EXPECT_EQ(CompoundFile::OpenMemory(cut, kRO, &pRoot), nFile);
        EXPECT_EQ(bool(pRoot), bool(pFromFile));
    }
}

TEST_F(CompoundFiles, NewFileHasVersion3HeaderAndAMiniFat) {
    CreateFile().reset();
    std::string file = FileBytes(Path());
    // The header takes 512 bytes and the three sectors 512 each, 2048 together.
    ASSERT_EQ(file.size(), 2048u);  // header, FAT, directory, mini FAT
    EXPECT_EQ(uint8_t(file[0]), 0xD0);
    EXPECT_EQ(file[0x1A], 3);  // major version
    EXPECT_EQ(file[0x1E], 9);  // 512-byte sectors
    // The source store takes a file without a mini FAT for damaged.
    EXPECT_GE(int32_t(HeaderField(file, 60)), 0);
    EXPECT_EQ(HeaderField(file, 64), 1u);
    EXPECT_EQ(CompoundFile::IsCompoundFile(Path()), S_OK);
}

TEST_F(CompoundFiles, StoragesNestAndListInNameOrder) {
    {
        // Locals go in reverse order, so the storages are released before the root, and the root's
        // release writes the file.
        auto pRoot = CreateFile();
        for (const char* name : {"FUNCTIONS", "POSTURES", "TEMPLATES", "CLASSES"}) {
            std::unique_ptr<CStorage> pStg;
            ASSERT_EQ(pRoot->CreateStorage(name, kRW, &pStg), S_OK);
        }
        std::unique_ptr<CStorage> pClasses, pClass;
        ASSERT_EQ(pRoot->OpenStorage("classes", kRW, &pClasses), S_OK);
        ASSERT_EQ(pClasses->CreateStorage("Door", kRW, &pClass), S_OK);
        ASSERT_TRUE(PutStream(*pClass, "__CLASS", "CLASS Door\r\n"));
        ASSERT_TRUE(PutStream(*pClass, "OnOpen", "ON Open\r\n"));
        ASSERT_EQ(pClass->Commit(STGC_ONLYIFCURRENT), S_OK);
    }
    auto pRoot = OpenFile();
    // Directory order compares lengths first and only then upper-case letters: CLASSES has 7,
    // POSTURES 8, FUNCTIONS and TEMPLATES 9 each, so between those two F against T decides.
    EXPECT_EQ(Names(*pRoot),
              (std::vector<std::string>{"CLASSES", "POSTURES", "FUNCTIONS", "TEMPLATES"}));
    std::unique_ptr<CStorage> pClasses, pClass;
    ASSERT_EQ(pRoot->OpenStorage("CLASSES", kRO, &pClasses), S_OK);
    ASSERT_EQ(pClasses->OpenStorage("DOOR", kRO, &pClass), S_OK);  // names ignore case
    EXPECT_EQ(Names(*pClass), (std::vector<std::string>{"OnOpen", "__CLASS"}));
    EXPECT_EQ(GetStream(*pClass, "__class"), "CLASS Door\r\n");
}

TEST_F(CompoundFiles, AThousandStreamsInOneStorage) {
    // 7919 and 1000 share no factor, so i from 0 to 999 gives every number once, in scattered
    // order: 0, 919, 838 and so on. The tree is thus not filled with sorted names.
    auto name = [](int i) { return "Func" + std::to_string(i * 7919 % 1000); };
    {
        auto pRoot = CreateFile();
        std::unique_ptr<CStorage> pFunctions;
        ASSERT_EQ(pRoot->CreateStorage("FUNCTIONS", kRW, &pFunctions), S_OK);
        // Lengths are 10 to 5005 bytes: at i = 817 it is 4095, the last in the mini stream, and at
        // 818 it is 4100.
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(PutStream(*pFunctions, name(i), Pattern(10 + i * 5, uint32_t(i))));
        ASSERT_EQ(pRoot->Commit(), S_OK);
    }
    EXPECT_EQ(CheckTreesOnDisk(Path()), "");
    auto pRoot = OpenFile();
    std::unique_ptr<CStorage> pFunctions;
    ASSERT_EQ(pRoot->OpenStorage("FUNCTIONS", kRO, &pFunctions), S_OK);
    EXPECT_EQ(Names(*pFunctions).size(), 1000u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(GetStream(*pFunctions, name(i)), Pattern(10 + i * 5, uint32_t(i))) << i;
}

// 109 FAT sectors in the header cover 6.8 MB; a larger file needs a DIFAT sector.
TEST_F(CompoundFiles, FileOverSevenMegabytesChainsItsFatThroughTheDifat) {
    // 7600000 bytes need 14844 sectors of 512. A FAT sector has 128 entries, so at least 116 of
    // them are needed, seven more than the header has room for.
    const std::string big = Pattern(7600000, 7);
    {
        auto pRoot = CreateFile();
        ASSERT_TRUE(PutStream(*pRoot, "Big", big));
        ASSERT_TRUE(PutStream(*pRoot, "small", "abc"));
        ASSERT_EQ(pRoot->Commit(), S_OK);
    }
    std::string file = FileBytes(Path());
    EXPECT_GT(file.size(), 7600000u);
    EXPECT_GT(HeaderField(file, 0x2C), 109u);  // FAT sectors
    EXPECT_EQ(HeaderField(file, 0x48), 1u);    // DIFAT sectors
    {
        // A change after reopening keeps the DIFAT sound.
        auto pRoot = OpenFile(kRW);
        ASSERT_TRUE(PutStream(*pRoot, "small", "abcd"));
        ASSERT_EQ(pRoot->Commit(), S_OK);
    }
    auto pRoot = OpenFile();
    EXPECT_EQ(GetStream(*pRoot, "Big"), big);
    EXPECT_EQ(GetStream(*pRoot, "small"), "abcd");
    if (auto listing = OlefileListing(Path())) {
        EXPECT_EQ(*listing, ExpectedListing(*pRoot));
    }
}

// Random creations, renames and deletions, committed in batches, against a model.
TEST_F(CompoundFiles, RenameAndDeleteKeepTheTreeValid) {
    // Both maps have the upper-cased name as key: model gives the content, spelled the name in the
    // letters it was given. They must change together, or the comparison at the end fails.
    std::map<std::string, std::string> model;  // upper-case name -> (name, content)
    std::map<std::string, std::string> spelled;
    auto upper = [](std::string s) {
        for (char& c : s) c = char(AnsiUpper(uint8_t(c)));
        return s;
    };
    // The fixed seed gives the same operations on every run, so a failing batch can be repeated.
    std::mt19937 rng(7);
    {
        auto pRoot = CreateFile();
        std::unique_ptr<CStorage> pStg;
        ASSERT_EQ(pRoot->CreateStorage("S", kRW, &pStg), S_OK);
        for (int batch = 0; batch < 12; ++batch) {
            for (int op = 0; op < 40; ++op) {
                std::string name = "n" + std::to_string(rng() % 120);
                if (rng() % 2) name = upper(name);
                std::string key = upper(name);
                int kind = int(rng() % 3);
                // A name that is not there can be neither destroyed nor renamed, so it is created
                // whatever kind says.
                if (kind == 0 || !model.count(key)) {
                    std::string data = Pattern(rng() % 6000, rng());
                    if (model.count(key)) name = spelled[key];  // replacing keeps the name
                    ASSERT_TRUE(PutStream(*pStg, name, data));
                    model[key] = data;
                    spelled[key] = name;
                } else if (kind == 1) {
                    ASSERT_EQ(pStg->DestroyElement(name), S_OK);
                    model.erase(key);
                    spelled.erase(key);
                } else {
                    // Targets are r0 to r119 while operations pick from n0 to n119. A renamed
                    // stream is therefore never picked again; it stays and makes later renames to
                    // its name collide.
                    std::string to = "r" + std::to_string(rng() % 120);
                    std::string toKey = upper(to);
                    StgResult r = pStg->RenameElement(name, to);
                    if (model.count(toKey) && toKey != key) {
                        ASSERT_EQ(r, STG_E_FILEALREADYEXISTS);
                        // A refused rename must change nothing, so the model stays as it is.
                        continue;
                    }
                    ASSERT_EQ(r, S_OK);
                    std::string data = model[key];
                    model.erase(key);
                    spelled.erase(key);
                    model[toKey] = data;
                    spelled[toKey] = to;
                }
            }
            ASSERT_EQ(pRoot->Commit(), S_OK);
            ASSERT_EQ(CheckTreesOnDisk(Path()), "") << "batch " << batch;
        }
    }
    auto pRoot = OpenFile();
    std::unique_ptr<CStorage> pStg;
    ASSERT_EQ(pRoot->OpenStorage("S", kRO, &pStg), S_OK);
    std::map<std::string, std::string> expect;
    for (const auto& [key, data] : model) expect[spelled[key]] = data;
    EXPECT_EQ(ReadAll(*pStg), expect);
}

// A commit writes the changed sectors elsewhere and switches with the header: the rest of the
// file stays byte for byte.
TEST_F(CompoundFiles, CommitOfOneStreamRewritesOnlyAFewSectors) {
    {
        auto pRoot = CreateFile();
        std::unique_ptr<CStorage> pStg;
        ASSERT_EQ(pRoot->CreateStorage("FUNCTIONS", kRW, &pStg), S_OK);
        // Odd streams of 6500 bytes lie in ordinary sectors, even ones of 3500 in the mini stream.
        for (int i = 0; i < 1000; ++i)
            ASSERT_TRUE(PutStream(*pStg, "f" + std::to_string(i), Pattern(i % 2 ? 6500 : 3500, i)));
        ASSERT_EQ(pRoot->Commit(), S_OK);
    }
    struct Case { const char* name; size_t nSize; };
    // f1 goes from 6500 to 5000 bytes and stays in ordinary sectors, f2 from 3500 to 3000 and
    // stays in the mini stream, and f3 from 6500 to 100, which moves it from one to the other.
    for (auto [name, nSize] : std::initializer_list<Case>{{"f1", 5000}, {"f2", 3000}, {"f3", 100}}) {
        SCOPED_TRACE(name);
        std::string before = FileBytes(Path());
        {
            auto pRoot = OpenFile(kRW);
            std::unique_ptr<CStorage> pStg;
            ASSERT_EQ(pRoot->OpenStorage("FUNCTIONS", kRW, &pStg), S_OK);
            std::unique_ptr<CStream> pStream;
            ASSERT_EQ(pStg->OpenStream(name, kRW, &pStream), S_OK);
            // The new content is shorter than the old, so a plain write over it would leave the
            // old tail in place.
            ASSERT_EQ(pStream->SetSize(0), S_OK);
            std::string data = Pattern(nSize, 99);
            ASSERT_EQ(pStream->Write(data.data(), uint32_t(data.size())), S_OK);
            ASSERT_EQ(pStream->Commit(STGC_ONLYIFCURRENT), S_OK);
        }
        std::string after = FileBytes(Path());
        // 500 streams of 6500 and 500 of 3500 are 5000000 bytes before padding and tables, so the
        // few sectors allowed below are tiny against a full rewrite.
        EXPECT_GT(before.size(), 5000000u);
        EXPECT_LT(after.size(), before.size() + 24 * 512);
        // Besides the header, only sectors that were free before: the stream's, a directory
        // sector, a FAT sector or two.
        size_t nChanged = 0;
        for (size_t off = 0; off < std::min(before.size(), after.size()); off += 512)
            nChanged += before.compare(off, 512, after, off, 512) != 0;
        EXPECT_LE(nChanged, 16u);
    }
    auto pRoot = OpenFile();
    std::unique_ptr<CStorage> pStg;
    ASSERT_EQ(pRoot->OpenStorage("FUNCTIONS", kRO, &pStg), S_OK);
    EXPECT_EQ(GetStream(*pStg, "f1"), Pattern(5000, 99));
    EXPECT_EQ(GetStream(*pStg, "f3"), Pattern(100, 99));
    EXPECT_EQ(GetStream(*pStg, "f4"), Pattern(3500, 4));
}

TEST_F(CompoundFiles, ClassIdsStateBitsAndTimesAreKept) {
    const Clsid clsid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        auto pRoot = CreateFile();
        std::unique_ptr<CStorage> pStg;
        ASSERT_EQ(pRoot->CreateStorage("S", kRW, &pStg), S_OK);
        ASSERT_EQ(pStg->SetClass(clsid), S_OK);
        // Only bits under the mask are taken: 0x12345678 with 0xFFFF0000 sets 0x12340000 and
        // leaves the low half at its initial zero.
        ASSERT_EQ(pStg->SetStateBits(0x12345678, 0xFFFF0000), S_OK);
        ASSERT_EQ(pRoot->SetClass(clsid), S_OK);
        ASSERT_EQ(pRoot->SetElementTimes("S", 111, 0, 222), S_OK);
        ASSERT_TRUE(PutStream(*pRoot, "x", "1"));
    }
    {
        // A second commit changes the directory for x and y; the class, bits and times of S must
        // come through it unharmed.
        auto pRoot = OpenFile(kRW);
        ASSERT_TRUE(PutStream(*pRoot, "x", "2"));
        ASSERT_TRUE(PutStream(*pRoot, "y", "3"));
    }
    auto pRoot = OpenFile();
    std::vector<CStatStg> elements;
    ASSERT_EQ(pRoot->EnumElements(&elements), S_OK);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].strName, "S");
    EXPECT_EQ(elements[0].clsid, clsid);
    EXPECT_EQ(elements[0].nStateBits, 0x12340000u);
    EXPECT_EQ(elements[0].ftCreated, 111u);
    EXPECT_EQ(elements[0].ftModified, 222u);
    CStatStg st;
    ASSERT_EQ(pRoot->Stat(&st), S_OK);
    EXPECT_EQ(st.clsid, clsid);
    EXPECT_EQ(GetStream(*pRoot, "x"), "2");
}

TEST_F(CompoundFiles, NewStoragesGetTheTimeOfTheirCreation) {
    auto pRoot = CreateFile();
    std::unique_ptr<CStorage> pStg;
    ASSERT_EQ(pRoot->CreateStorage("S", kRW, &pStg), S_OK);
    CStatStg st;
    ASSERT_EQ(pStg->Stat(&st), S_OK);
    // 2020-01-01 in file time; a wrong epoch would be centuries off.
    EXPECT_GT(st.ftCreated, 132223104000000000ull);
    // File time counts steps of 100 nanoseconds, 10000000 to the second, so the upper bound is a
    // hundred years of 365 days later.
    EXPECT_LT(st.ftCreated, 132223104000000000ull + 100ull * 365 * 24 * 3600 * 10000000);
    EXPECT_EQ(st.ftModified, st.ftCreated);
}

TEST_F(CompoundFiles, SeekSetSizeAndWritesBeyondTheEnd) {
    auto pRoot = CreateFile();
    std::unique_ptr<CStream> pStream;
    ASSERT_EQ(pRoot->CreateStream("s", kRW, &pStream), S_OK);
    uint64_t nPos = 0;
    ASSERT_EQ(pStream->Seek(10, STREAM_SEEK_SET, &nPos), S_OK);
    ASSERT_EQ(pStream->Write("ab", 2), S_OK);  // the gap reads as zeros
    // The write at 10 left the position at 12; one back is 11, so XY replaces the b and adds one
    // byte, which makes the length 13.
    ASSERT_EQ(pStream->Seek(-1, STREAM_SEEK_CUR, &nPos), S_OK);
    EXPECT_EQ(nPos, 11u);
    ASSERT_EQ(pStream->Write("XY", 2), S_OK);
    ASSERT_EQ(pStream->Seek(0, STREAM_SEEK_END, &nPos), S_OK);
    EXPECT_EQ(nPos, 13u);
    // 13 - 14 would be before the start. The next call fails for its origin, as 3 is none of the
    // three defined.
    EXPECT_EQ(pStream->Seek(-14, STREAM_SEEK_END, &nPos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(pStream->Seek(0, 3, &nPos), STG_E_INVALIDFUNCTION);
    ASSERT_EQ(pStream->Seek(0, STREAM_SEEK_SET), S_OK);
    char buf[20] = {};
    uint32_t nRead = 0;
    // Asking for 20 bytes with 13 left is no error: the call succeeds and nRead tells how many
    // came.
    ASSERT_EQ(pStream->Read(buf, sizeof buf, &nRead), S_OK);
    EXPECT_EQ(std::string(buf, nRead), std::string(10, '\0') + "aXY");
    ASSERT_EQ(pStream->SetSize(5000), S_OK);  // grows past the cut-off, zero-filled
    ASSERT_EQ(pStream->SetSize(12), S_OK);
    // The read before left the position at 13, and the stream now has 12 bytes, so there is
    // nothing to read and the result is still S_OK.
    ASSERT_EQ(pStream->Read(buf, sizeof buf, &nRead), S_OK);  // at the end already
    EXPECT_EQ(nRead, 0u);
    // GetStream below opens the stream again, which is refused while this one is open.
    pStream.reset();
    ASSERT_EQ(pRoot->Commit(), S_OK);
    EXPECT_EQ(GetStream(*pRoot, "s"), std::string(10, '\0') + "aX");
}

TEST_F(CompoundFiles, ReleasingADirectRootCommitsWhatWasWritten) {
    {
        auto pRoot = CreateFile();
        std::unique_ptr<CStorage> pStg;
        ASSERT_EQ(pRoot->CreateStorage("S", kRW, &pStg), S_OK);
        ASSERT_TRUE(PutStream(*pStg, "x", "kept"));
    }
    auto pRoot = OpenFile();
    std::unique_ptr<CStorage> pStg;
    ASSERT_EQ(pRoot->OpenStorage("S", kRO, &pStg), S_OK);
    EXPECT_EQ(GetStream(*pStg, "x"), "kept");
}

TEST_F(CompoundFiles, TransactedRootKeepsChangesUntilCommit) {
    {
        auto pRoot = CreateFile();
        ASSERT_TRUE(PutStream(*pRoot, "a", "old"));
    }
    {
        std::unique_ptr<CStorage> pRoot;
        ASSERT_EQ(CompoundFile::Open(Path(), kRW | STGM_TRANSACTED, &pRoot), S_OK);
        ASSERT_TRUE(PutStream(*pRoot, "a", "new"));
        ASSERT_TRUE(PutStream(*pRoot, "b", "added"));
        std::unique_ptr<CStream> pStream;
        ASSERT_EQ(pRoot->OpenStream("a", kRO, &pStream), S_OK);
        ASSERT_EQ(pStream->Commit(), S_OK);  // a stream commit does not reach the file
        // Back to the last commit, which here is the state at opening: the new content of a and
        // the whole of b go.
        ASSERT_EQ(pRoot->Revert(), S_OK);
        char c;
        EXPECT_EQ(pStream->Read(&c, 1), STG_E_REVERTED);
        // The reverted stream object still exists but no longer holds a open, so a can be read
        // anew.
        EXPECT_EQ(GetStream(*pRoot, "a"), "old");
        EXPECT_EQ(Names(*pRoot), std::vector<std::string>{"a"});
        ASSERT_TRUE(PutStream(*pRoot, "c", "committed"));
        ASSERT_EQ(pRoot->Commit(STGC_ONLYIFCURRENT), S_OK);
        ASSERT_TRUE(PutStream(*pRoot, "d", "dropped at release"));
    }
    auto pRoot = OpenFile();
    EXPECT_EQ(ReadAll(*pRoot),
              (std::map<std::string, std::string>{{"a", "old"}, {"c", "committed"}}));
}

TEST_F(CompoundFiles, TransactedStorageHandsChangesToItsParentOnCommit) {
    auto pRoot = CreateFile();
    std::unique_ptr<CStorage> pStg;
    // The storage is transacted within a direct root, so its changes wait in it until its own
    // Commit, and the root's commits pass them by.
    ASSERT_EQ(pRoot->CreateStorage("T", kRW | STGM_TRANSACTED, &pStg), S_OK);
    ASSERT_TRUE(PutStream(*pStg, "x", "1"));
    ASSERT_EQ(pRoot->Commit(), S_OK);  // the file gets the empty storage only
    if (auto listing = OlefileListing(Path())) {
        EXPECT_EQ(*listing, "R \nD T  00000000\n");
    }
    ASSERT_EQ(pStg->Commit(), S_OK);  // into the direct root, and so into the file
    // These two are given up by Revert, which goes back to the storage's last commit, where x is 1
    // and y does not exist.
    ASSERT_TRUE(PutStream(*pStg, "x", "2"));
    ASSERT_TRUE(PutStream(*pStg, "y", "3"));
    ASSERT_EQ(pStg->Revert(), S_OK);
    EXPECT_EQ(ReadAll(*pStg), (std::map<std::string, std::string>{{"x", "1"}}));
    ASSERT_TRUE(PutStream(*pStg, "z", "4"));
    pStg.reset();  // released without commit: z is dropped
    pRoot.reset();
    auto pReopened = OpenFile();
    EXPECT_EQ(ReadAll(*pReopened), (std::map<std::string, std::string>{{"T/", ""}, {"T/x", "1"}}));
}

TEST_F(CompoundFiles, ElementErrorsUseThePlatformCodes) {
    auto pRoot = CreateFile();
    std::unique_ptr<CStorage> pStg;
    std::unique_ptr<CStream> pStream, pOther;
    ASSERT_EQ(pRoot->CreateStorage("S", kRW, &pStg), S_OK);
    ASSERT_TRUE(PutStream(*pRoot, "x", "data"));
    struct Case { const char* what; StgResult got, expect; };
    // The calls run in order while the list is built, before the first comparison. Names are
    // compared without case, so X collides with x. A directory entry has room for 31 characters
    // and a closing zero, so 32 are too many. Access values are 0, 1 and 2, which makes 3 invalid.
    for (auto [what, got, expect] : std::initializer_list<Case>{
             {"missing stream", pRoot->OpenStream("nope", kRO, &pStream), STG_E_FILENOTFOUND},
             {"storage as stream", pRoot->OpenStream("S", kRO, &pStream), STG_E_FILENOTFOUND},
             {"stream as storage", pRoot->OpenStorage("x", kRO, &pStg), STG_E_FILENOTFOUND},
             {"exists", pRoot->CreateStream("X", kRW, &pStream), STG_E_FILEALREADYEXISTS},
             {"slash", pRoot->CreateStream("a/b", kRW, &pStream), STG_E_INVALIDNAME},
             {"colon", pRoot->CreateStream("a:b", kRW, &pStream), STG_E_INVALIDNAME},
             {"bang", pRoot->OpenStream("a!", kRO, &pStream), STG_E_INVALIDNAME},
             {"empty", pRoot->CreateStream("", kRW, &pStream), STG_E_INVALIDNAME},
             {"32 chars", pRoot->CreateStream(std::string(32, 'n'), kRW, &pStream), STG_E_INVALIDNAME},
             {"not exclusive", pRoot->OpenStream("x", STGM_READ | STGM_SHARE_DENY_WRITE, &pStream),
              STG_E_INVALIDFUNCTION},
             {"transacted stream", pRoot->OpenStream("x", kRO | STGM_TRANSACTED, &pStream),
              STG_E_INVALIDFUNCTION},
             {"bad access", pRoot->OpenStream("x", 3 | STGM_SHARE_EXCLUSIVE, &pStream), STG_E_INVALIDFLAG},
             {"unknown flag", pRoot->OpenStream("x", kRO | 0x80, &pStream), STG_E_INVALIDFLAG},
             {"create on open", pRoot->OpenStream("x", kRO | STGM_CREATE, &pStream), STG_E_INVALIDFLAG},
             {"destroy missing", pRoot->DestroyElement("nope"), STG_E_FILENOTFOUND},
             {"rename missing", pRoot->RenameElement("nope", "x2"), STG_E_FILENOTFOUND},
             {"rename onto", pRoot->RenameElement("x", "S"), STG_E_FILEALREADYEXISTS},
         }) {
        SCOPED_TRACE(what);
        EXPECT_EQ(got, expect);
    }
    // Both spellings are the same name to the directory, so the stream must not collide with
    // itself.
    EXPECT_EQ(pRoot->RenameElement("x", "X"), S_OK);  // a change of case only
    ASSERT_EQ(pRoot->OpenStream("x", kRW, &pStream), S_OK);
    // An open element is exclusive: while it is open it can be neither opened again, renamed nor
    // replaced. DestroyElement below is allowed all the same.
    EXPECT_EQ(pRoot->OpenStream("x", kRO, &pOther), STG_E_ACCESSDENIED);  // open already
    EXPECT_EQ(pRoot->RenameElement("x", "y"), STG_E_ACCESSDENIED);
    EXPECT_EQ(pRoot->CreateStream("x", kRW | STGM_CREATE, &pOther), STG_E_ACCESSDENIED);
    CStatStg st;
    ASSERT_EQ(pStream->Stat(&st), S_OK);
    EXPECT_EQ(st.strName, "X");
    // Destroying an open element invalidates it.
    ASSERT_EQ(pRoot->DestroyElement("x"), S_OK);
    EXPECT_EQ(pStream->Write("a", 1), STG_E_REVERTED);
    EXPECT_EQ(pStream->Stat(&st), STG_E_REVERTED);
    // Releasing a storage invalidates what was opened through it.
    ASSERT_EQ(pRoot->OpenStorage("S", kRW, &pStg), S_OK);
    ASSERT_EQ(pStg->CreateStream("in", kRW, &pOther), S_OK);
    pStg.reset();
    EXPECT_EQ(pOther->Write("a", 1), STG_E_REVERTED);
    // What is read-only stays so.
    ASSERT_EQ(pRoot->OpenStorage("S", kRO, &pStg), S_OK);
    // The root may write, but the access of the storage in between decides: nothing writable comes
    // out of one opened read-only.
    EXPECT_EQ(pStg->CreateStream("n", kRW, &pStream), STG_E_ACCESSDENIED);
    EXPECT_EQ(pStg->OpenStream("in", kRW, &pStream), STG_E_ACCESSDENIED);
    ASSERT_EQ(pStg->OpenStream("in", kRO, &pStream), S_OK);
    EXPECT_EQ(pStream->Write("a", 1), STG_E_ACCESSDENIED);
    EXPECT_EQ(pStream->SetSize(3), STG_E_ACCESSDENIED);
}

TEST_F(CompoundFiles, FileErrorsUseThePlatformCodes) {
    CreateFile("exists.cfb").reset();
    // Opening a fifo for reading normally waits for a writer, so an open without care for that
    // would hang here and not return a code.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    m_tmp.Write("plain.txt", "just text, not a compound file at all; long enough to have a header? no");
    std::unique_ptr<CStorage> pRoot;
    struct Case { const char* what; StgResult got, expect; };
    // The same text file gives an error from Open but S_FALSE from IsCompoundFile: for the probe,
    // no is an answer and not a failure.
    for (auto [what, got, expect] : std::initializer_list<Case>{
             {"missing", CompoundFile::Open(Path("none.cfb"), kRO, &pRoot), STG_E_FILENOTFOUND},
             {"missing folder", CompoundFile::Open(Path("no/none.cfb"), kRO, &pRoot),
              STG_E_PATHNOTFOUND},
             {"create in missing folder", CompoundFile::Create(Path("no/none.cfb"), kRW, &pRoot),
              STG_E_PATHNOTFOUND},
             {"exists", CompoundFile::Create(Path("exists.cfb"), kRW, &pRoot),
              STG_E_FILEALREADYEXISTS},
             {"not compound", CompoundFile::Open(Path("plain.txt"), kRO, &pRoot), STG_E_INVALIDHEADER},
             {"folder", CompoundFile::Open(m_tmp.Path().string(), kRO, &pRoot), STG_E_ACCESSDENIED},
             {"fifo", CompoundFile::Open(Path("fifo"), kRO, &pRoot), STG_E_ACCESSDENIED},
             {"create on open", CompoundFile::Open(Path("exists.cfb"), kRW | STGM_CREATE, &pRoot),
              STG_E_INVALIDFLAG},
             {"read-only create", CompoundFile::Create(Path("new.cfb"), kRO, &pRoot), STG_E_INVALIDFLAG},
             {"probe missing", CompoundFile::IsCompoundFile(Path("none.cfb")), STG_E_FILENOTFOUND},
             {"probe text", CompoundFile::IsCompoundFile(Path("plain.txt")), S_FALSE},
             {"probe file", CompoundFile::IsCompoundFile(Path("exists.cfb")), S_OK},
         }) {
        SCOPED_TRACE(what);
        EXPECT_EQ(got, expect);
    }
    // The refused read-only create must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("new.cfb")));
}

TEST_F(CompoundFiles, CreateReplacesAndConvertKeepsTheOldBytes) {
    m_tmp.Write("a.cfb", "old plain bytes");
    std::unique_ptr<CStorage> pRoot;
    // STG_S_CONVERTED is a success code other than S_OK; it tells that the old bytes were moved
    // into the stream CONTENTS.
    ASSERT_EQ(CompoundFile::Create(Path(), kRW | STGM_CONVERT, &pRoot), STG_S_CONVERTED);
    EXPECT_EQ(ReadAll(*pRoot), (std::map<std::string, std::string>{{"CONTENTS", "old plain bytes"}}));
    pRoot.reset();
    ASSERT_EQ(CompoundFile::Create(Path(), kRW | STGM_CREATE, &pRoot), S_OK);
    EXPECT_TRUE(ReadAll(*pRoot).empty());
    pRoot.reset();
    ASSERT_EQ(CompoundFile::Create(Path("temp.cfb"), kRW | STGM_DELETEONRELEASE, &pRoot), S_OK);
    pRoot.reset();
    EXPECT_FALSE(std::filesystem::exists(Path("temp.cfb")));
}

TEST_F(CompoundFiles, ReadersThatLetOthersReadShareTheFile) {
    CreateFile().reset();
    const uint32_t kShared = STGM_READ | STGM_SHARE_DENY_WRITE;
    std::unique_ptr<CStorage> pA, pB, pC;
    // Both opens come from one process. Plain fcntl record locks would never conflict there, so
    // the refusals below need a lock that tells two opens of one process apart.
    ASSERT_EQ(CompoundFile::Open(Path(), kShared, &pA), S_OK);
    ASSERT_EQ(CompoundFile::Open(Path(), kShared, &pB), S_OK);
    EXPECT_EQ(CompoundFile::Open(Path(), kRW, &pC), STG_E_LOCKVIOLATION);
    // kRO also only reads, but asks for exclusive use and so cannot join the two readers.
    EXPECT_EQ(CompoundFile::Open(Path(), kRO, &pC), STG_E_LOCKVIOLATION);
    pA.reset();
    pB.reset();
    ASSERT_EQ(CompoundFile::Open(Path(), kRW, &pC), S_OK);
    EXPECT_EQ(CompoundFile::Open(Path(), kShared, &pA), STG_E_LOCKVIOLATION);
    EXPECT_EQ(CompoundFile::Create(Path(), kRW | STGM_CREATE, &pA), STG_E_LOCKVIOLATION);
}

TEST_F(CompoundFiles, FileCutShortBehindOurBackGivesReadFault) {
    {
        auto pRoot = CreateFile();
        ASSERT_TRUE(PutStream(*pRoot, "big", Pattern(100000, 1)));
    }
    auto pRoot = OpenFile();
    std::filesystem::resize_file(Path(), 50000);  // the lock is advisory
    std::unique_ptr<CStream> pStream;
    // This works because the directory was read when the file was opened; the content is fetched
    // only on Read.
    ASSERT_EQ(pRoot->OpenStream("big", kRO, &pStream), S_OK);
    std::string buf(100000, '\0');
    uint32_t nRead = 0;
    ASSERT_EQ(pStream->Seek(60000, STREAM_SEEK_SET), S_OK);
    // The stream's byte 60000 was stored past the 50000 bytes that are left.
    EXPECT_EQ(pStream->Read(buf.data(), 1000, &nRead), STG_E_READFAULT);
}

TEST_F(CompoundFiles, OnlyIfCurrentRefusesAFileChangedBehindOurBack) {
    auto pRoot = CreateFile();
    ASSERT_TRUE(PutStream(*pRoot, "a", "1"));
    ASSERT_EQ(pRoot->Commit(STGC_ONLYIFCURRENT), S_OK);
    // Something that ignores the lock rewrites the header.
    std::string file = FileBytes(Path());
    // Offset 0x34 is the transaction number in the header; one changed bit makes it differ from
    // what our root last wrote.
    file[0x34] ^= 1;
    {
        FILE* f = fopen(Path().c_str(), "r+b");
        ASSERT_TRUE(f);
        // Only the header is written back, and r+b keeps the rest of the file in place.
        fwrite(file.data(), 1, 512, f);
        fclose(f);
    }
    ASSERT_TRUE(PutStream(*pRoot, "a", "2"));
    EXPECT_EQ(pRoot->Commit(STGC_ONLYIFCURRENT), STG_E_NOTCURRENT);
    // Without the flag the foreign header is no obstacle, so the same root can commit over it.
    EXPECT_EQ(pRoot->Commit(), S_OK);
}

}  // namespace
}  // namespace platform
