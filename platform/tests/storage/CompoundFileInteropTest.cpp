// Files of other implementations, files for other implementations, and broken files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "platform/storage/CompoundFile.h"
#include "platform/storage/CompoundFileDoc.h"
#include "platform/tests/storage/CompoundFileTestUtil.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

using namespace cfbtest;

class CompoundFileInterop : public ::testing::Test {
protected:
    testsupport::CTempFolder m_tmp{"cfbio"};
    std::string Path(const std::string& strName) { return (m_tmp.Path() / strName).string(); }
    // Opening takes an exclusive share lock, so tests running side by side must not open the
    // same fixture file: each opens its own copy.
    std::string Fixture(const std::string& strName) {
        CopyFile(FixturePath(strName), Path(strName));
        return Path(strName);
    }
};

// Copies one storage level and calls itself for nested storages. A failed ASSERT returns from the
// current call only, so the caller compares the finished copy with its source as well.
void CopyInto(CStorage& from, CStorage& to) {
    std::vector<CStatStg> elements;
    ASSERT_EQ(from.EnumElements(&elements), S_OK);
    for (const CStatStg& st : elements) {
        if (st.nType == STGTY_STREAM) {
            // The optional is empty when the stream could not be read; a question mark then goes
            // into the copy in its place.
            ASSERT_TRUE(PutStream(to, st.strName, GetStream(from, st.strName).value_or("?")));
            continue;
        }
        std::unique_ptr<CStorage> pFrom, pTo;
        ASSERT_EQ(from.OpenStorage(st.strName, kRO, &pFrom), S_OK);
        ASSERT_EQ(to.CreateStorage(st.strName, kRW, &pTo), S_OK);
        CopyInto(*pFrom, *pTo);
    }
}

TEST_F(CompoundFileInterop, ReadsFilesWrittenByGsf) {
    std::unique_ptr<CStorage> pRoot;
    ASSERT_EQ(CompoundFile::Open(Fixture("gsf_small.cfb"), kRO, &pRoot), S_OK);
    // Byte i is (7 * i + 3) modulo 256: byte 0 is 3, byte 36 is 255 and byte 37 wraps to 6. At
    // 5000 bytes the stream is above the 4096-byte cut-off and so lies in ordinary sectors, as
    // does x4096, which sits exactly on it.
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char((7 * i + 3) & 0xFF);
    // ReadAll gives a storage as a path ending in a slash with empty content, so a storage and an
    // empty stream stay distinct.
    EXPECT_EQ(ReadAll(*pRoot), (std::map<std::string, std::string>{
                                   {"hello.txt", "Hello, compound file!\r\n"},
                                   {"empty", ""},
                                   {"big.bin", big},
                                   {"Sub/", ""},
                                   {"Sub/inner.txt", "inner\r\n"},
                                   {"Sub/Deeper/", ""},
                                   {"Sub/Deeper/x4096", std::string(4096, 'x')}}));
    pRoot.reset();
    ASSERT_EQ(CompoundFile::Open(Fixture("gsf_many.cfb"), kRO, &pRoot), S_OK);
    auto all = ReadAll(*pRoot);
    ASSERT_EQ(all.size(), 60u);
    EXPECT_EQ(all["n07"], "stream 07\r\n");
    EXPECT_EQ(all["n59"], "stream 59\r\n");
}

// Read, write with our writer, read again: the same elements and bytes, for us and for olefile.
TEST_F(CompoundFileInterop, ReadWriteReadGivesIdenticalContent) {
    std::unique_ptr<CStorage> pFrom, pTo;
    ASSERT_EQ(CompoundFile::Open(Fixture("gsf_small.cfb"), kRO, &pFrom), S_OK);
    ASSERT_EQ(CompoundFile::Create(Path("copy.cfb"), kRW, &pTo), S_OK);
    CopyInto(*pFrom, *pTo);
    // Releasing the direct root commits the copy and gives up its exclusive lock; without that the
    // next open would be refused.
    pTo.reset();
    ASSERT_EQ(CompoundFile::Open(Path("copy.cfb"), kRO, &pTo), S_OK);
    EXPECT_EQ(ReadAll(*pTo), ReadAll(*pFrom));
    auto original = OlefileListing(FixturePath("gsf_small.cfb"));
    // Our own comparison has already run here, so the skip drops only the check by the other
    // reader.
    if (!original) GTEST_SKIP() << "python3-olefile is not installed";
    EXPECT_EQ(OlefileListing(Path("copy.cfb")), original);
}

TEST_F(CompoundFileInterop, OlefileReadsWhatWeWrite) {
    const Clsid clsid = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                         0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::unique_ptr<CStorage> pRoot;
    ASSERT_EQ(CompoundFile::Create(Path("ours.cfb"), kRW, &pRoot), S_OK);
    ASSERT_EQ(pRoot->SetClass(clsid), S_OK);
    uint32_t nSeed = 0;
    // 4095 bytes still go into the mini stream, 4096 do not. The seed goes up with each stream, so
    // contents swapped between two streams would show.
    for (size_t n : {0, 1, 64, 4095, 4096, 4097, 100000})
        ASSERT_TRUE(PutStream(*pRoot, "s" + std::to_string(n), Pattern(n, ++nSeed)));
    // The third name has single-byte characters above ASCII, which must reach the directory as
    // UTF-16.
    for (const char* name : {"FUNCTIONS", "CLASSES", "\xC4rger \xE9t\xE9"}) {
        std::unique_ptr<CStorage> pStg, pInner;
        ASSERT_EQ(pRoot->CreateStorage(name, kRW, &pStg), S_OK);
        ASSERT_EQ(pStg->SetStateBits(0xA5, 0xFF), S_OK);
        // Sizes run from 0 to 5850 in steps of 150: f27 with 4050 bytes is the last in the mini
        // stream, f28 with 4200 the first in ordinary sectors.
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(PutStream(*pStg, "f" + std::to_string(i), Pattern(i * 150, ++nSeed)));
        ASSERT_EQ(pStg->CreateStorage("Inner", kRW, &pInner), S_OK);
        ASSERT_EQ(pInner->SetClass(clsid), S_OK);
        ASSERT_TRUE(PutStream(*pInner, "__CLASS", "CLASS Inner\r\n"));
    }
    ASSERT_EQ(pRoot->Commit(), S_OK);
    pRoot.reset();
    ASSERT_EQ(CompoundFile::Open(Path("ours.cfb"), kRW, &pRoot), S_OK);
    // A second generation: some streams replaced, deleted, renamed, added.
    std::unique_ptr<CStorage> pStg;
    ASSERT_EQ(pRoot->OpenStorage("FUNCTIONS", kRW, &pStg), S_OK);
    for (int i = 0; i < 40; i += 3) ASSERT_EQ(pStg->DestroyElement("f" + std::to_string(i)), S_OK);
    // The new sizes, 4999 down to 4963, are above the cut-off, so the streams up to f25 move out
    // of the mini stream; s100000 below goes the other way, from 100000 bytes to 9. f2 is in
    // neither loop and so is still there to be renamed.
    for (int i = 1; i < 40; i += 3) ASSERT_TRUE(PutStream(*pStg, "f" + std::to_string(i), Pattern(5000 - i, i)));
    ASSERT_EQ(pStg->RenameElement("f2", "renamed"), S_OK);
    ASSERT_TRUE(PutStream(*pRoot, "s100000", "short now"));
    ASSERT_EQ(pRoot->Commit(), S_OK);
    pStg.reset();
    pRoot.reset();
    EXPECT_EQ(CheckTreesOnDisk(Path("ours.cfb")), "");
    ASSERT_EQ(CompoundFile::Open(Path("ours.cfb"), kRO, &pRoot), S_OK);
    auto listing = OlefileListing(Path("ours.cfb"));
    if (!listing) GTEST_SKIP() << "python3-olefile is not installed";
    EXPECT_EQ(*listing, ExpectedListing(*pRoot));
}

// gsf links siblings as a list of black nodes; our first change rebuilds it as a proper tree.
TEST_F(CompoundFileInterop, ChangingAGsfFileLeavesValidTrees) {
    CopyFile(FixturePath("gsf_many.cfb"), Path("many.cfb"));
    // The fixture has to fail the tree check first, or the empty result after our commit would
    // prove nothing.
    EXPECT_NE(CheckTreesOnDisk(Path("many.cfb")), "");
    std::unique_ptr<CStorage> pRoot;
    ASSERT_EQ(CompoundFile::Open(Path("many.cfb"), kRW, &pRoot), S_OK);
    for (const char* name : {"n03", "n30", "n59"}) ASSERT_EQ(pRoot->DestroyElement(name), S_OK);
    ASSERT_EQ(pRoot->RenameElement("n10", "ten"), S_OK);
    for (const char* name : {"new1", "new2", "zz"}) ASSERT_TRUE(PutStream(*pRoot, name, name));
    ASSERT_EQ(pRoot->Commit(), S_OK);
    pRoot.reset();
    EXPECT_EQ(CheckTreesOnDisk(Path("many.cfb")), "");
    ASSERT_EQ(CompoundFile::Open(Path("many.cfb"), kRO, &pRoot), S_OK);
    auto all = ReadAll(*pRoot);
    // Three streams went and three came, and the rename changes no count: 60 again.
    EXPECT_EQ(all.size(), 60u);
    EXPECT_EQ(all["ten"], "stream 10\r\n");
    EXPECT_EQ(all["zz"], "zz");
    EXPECT_EQ(all.count("n30"), 0u);
    if (auto listing = OlefileListing(Path("many.cfb"))) {
        EXPECT_EQ(*listing, ExpectedListing(*pRoot));
    }
}

// Files with 4096-byte sectors are read, and changed in their own format.
TEST_F(CompoundFileInterop, Version4FilesAreReadAndKeepTheirSectorSize) {
    const std::string path = Path("v4.cfb");
    {
        // CompoundFile::Create makes version 3 files with 512-byte sectors, so this one is built
        // straight on the document class; 12 is the sector shift, 2 to the 12th being 4096.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        cfb::CDocument doc(fd, true);
        ASSERT_EQ(doc.InitEmpty(12), S_OK);
        auto pStg = cfb::NewStorageNode(u"Store", 0);
        for (int i = 0; i < 50; ++i) {
            std::string name = "s" + std::to_string(i);
            // Widening char by char is enough because these names are plain ASCII.
            auto pStream = cfb::NewStreamNode(std::u16string(name.begin(), name.end()));
            pStream->pData->vBytes.resize(i * 300);
            std::string data = Pattern(i * 300, i);
            std::copy(data.begin(), data.end(), pStream->pData->vBytes.begin());
            pStg->children.emplace(pStream->strName, pStream);
        }
        doc.Root()->children.emplace(pStg->strName, pStg);
        // The nodes were put straight into the tree, so the document is told of the change before
        // it commits.
        doc.MarkDirty();
        ASSERT_EQ(doc.Commit(false), S_OK);
    }
    // Byte 0x1E of the header holds the sector shift: 12 here, 9 in a version 3 file.
    EXPECT_EQ(FileBytes(path)[0x1E], 12);
    EXPECT_EQ(FileBytes(path).size() % 4096, 0u);
    std::unique_ptr<CStorage> pRoot, pStg;
    ASSERT_EQ(CompoundFile::Open(path, kRW, &pRoot), S_OK);
    ASSERT_EQ(pRoot->OpenStorage("Store", kRW, &pStg), S_OK);
    EXPECT_EQ(GetStream(*pStg, "s20"), Pattern(6000, 20));
    EXPECT_EQ(GetStream(*pStg, "s3"), Pattern(900, 3));
    // s3 grows from 900 to 20000 bytes and so leaves the mini stream. Nothing commits explicitly;
    // the change is written when the root is released.
    ASSERT_TRUE(PutStream(*pStg, "s3", Pattern(20000, 33)));
    ASSERT_EQ(pStg->DestroyElement("s4"), S_OK);
    pStg.reset();
    pRoot.reset();
    EXPECT_EQ(FileBytes(path)[0x1E], 12);
    EXPECT_EQ(CheckTreesOnDisk(path), "");
    ASSERT_EQ(CompoundFile::Open(path, kRO, &pRoot), S_OK);
    ASSERT_EQ(pRoot->OpenStorage("Store", kRO, &pStg), S_OK);
    EXPECT_EQ(GetStream(*pStg, "s3"), Pattern(20000, 33));
    EXPECT_EQ(Names(*pStg).size(), 49u);
    pStg.reset();
    if (auto listing = OlefileListing(path)) {
        EXPECT_EQ(*listing, ExpectedListing(*pRoot));
    }
}

// Each broken file gives a clean error, read-only or not, and is left as it was.
TEST_F(CompoundFileInterop, BrokenFilesGiveCleanErrors) {
    std::unique_ptr<CStorage> pRoot;
    // A sound file opens first, so the refusals below cannot come from reading fixtures in
    // general.
    ASSERT_EQ(CompoundFile::Open(Fixture("minimal_valid.cfb"), kRO, &pRoot), S_OK);
    EXPECT_EQ(ReadAll(*pRoot), (std::map<std::string, std::string>{{"S", ""}}));
    pRoot.reset();
    for (const char* name :
         {"bad_sector_shift.cfb", "truncated_header.cfb", "sector_out_of_range.cfb",
          "cyclic_fat_chain.cfb", "cyclic_difat_chain.cfb", "cross_linked_chains.cfb",
          "size_disagrees_with_chain.cfb", "mini_sector_out_of_range.cfb", "directory_loop.cfb",
          "storage_loop.cfb", "root_is_not_a_root.cfb"}) {
        SCOPED_TRACE(name);
        EXPECT_LE(FileBytes(FixturePath(name)).size(), 1028u);
        EXPECT_EQ(CompoundFile::Open(Fixture(name), kRO, &pRoot), STG_E_INVALIDHEADER);
        EXPECT_FALSE(pRoot);
        // This opens the copy that the read-only attempt has just used, so the byte comparison
        // after it covers both attempts.
        EXPECT_EQ(CompoundFile::Open(Path(name), kRW, &pRoot), STG_E_INVALIDHEADER);
        EXPECT_EQ(FileBytes(Path(name)), FileBytes(FixturePath(name)));
    }
}

}  // namespace
}  // namespace platform
