/*
 * Checks writing and reading of nested RIFF chunks. One test creates a form with a list inside it,
 * compares the file byte by byte with a hand-built string and then finds the chunks again through
 * Descend and Ascend. Another feeds in files whose sizes do not fit together and expects the
 * search to tell damage from a plain miss. Chunks are closed from the inside out, because a
 * parent's size depends on what its children wrote.
 */
#include "platform/files/RiffFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/TempFolder.h"

namespace {

using namespace platform;

std::string ReadAll(const std::string& strPath) {
    std::ifstream in(strPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lowest byte first, as RIFF stores its sizes: 38 becomes 26 00 00 00 in hex.
std::string Le32(uint32_t n) {
    return {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

class RiffFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char* pszName) const { return (m_folder.Path() / pszName).string(); }
    testsupport::CTempFolder m_folder{"riff"};
};

// Sizes are written when a chunk is closed, with the pad byte after an odd size counted by the
// parent but not by the chunk.
TEST_F(RiffFileTest, CreatedChunksGetTheirSizesAndPadBytes) {
    const std::string strPath = PathOf("nested.riff");
    uint32_t nError = 1;
    auto pFile = CRiffFile::Open(strPath, CRiffFile::EMode::Create, &nError);
    ASSERT_TRUE(pFile);
    // ck serves for two chunks in turn; it is ascended from before it is used again.
    CRiffChunk ckForm, ckList, ck;
    ckForm.nType = RiffId("TEST");
    ASSERT_EQ(pFile->CreateChunk(ckForm, kRiffCreateRiff), 0u);
    ckList.nType = RiffId("INFO");
    ASSERT_EQ(pFile->CreateChunk(ckList, kRiffCreateList), 0u);
    ck.nId = RiffId("odd ");
    ASSERT_EQ(pFile->CreateChunk(ck, 0), 0u);
    ASSERT_EQ(pFile->Write("abc", 3), 3);
    ASSERT_EQ(pFile->Ascend(ck), 0u);
    ASSERT_EQ(pFile->Ascend(ckList), 0u);
    ck.nId = RiffId("even");
    ASSERT_EQ(pFile->CreateChunk(ck, 0), 0u);
    ASSERT_EQ(pFile->Write("xy", 2), 2);
    ASSERT_EQ(pFile->Ascend(ck), 0u);
    ASSERT_EQ(pFile->Ascend(ckForm), 0u);
    ASSERT_EQ(pFile->Close(), 0u);

    // The list's 16 bytes are 4 for INFO, 8 for the header of "odd ", 3 of data and 1 pad byte.
    // The chunk's own size stays 3.
    const std::string strList = "LIST" + Le32(16) + "INFO" + "odd " + Le32(3) + std::string("abc\0", 4);
    // The form holds 4 bytes of type, 24 for the list (8 of header and 16 of content) and 10 for
    // "even" (8 and 2), 38 in all.
    const std::string strExpected = "RIFF" + Le32(4 + 24 + 10) + "TEST" + strList + "even" + Le32(2) + "xy";
    EXPECT_EQ(ReadAll(strPath), strExpected);

    // Found again by form type and identifier.
    pFile = CRiffFile::Open(strPath, CRiffFile::EMode::Read, &nError);
    ASSERT_TRUE(pFile);
    CRiffChunk ckFound, ckInList, ckItem;
    ckFound.nType = RiffId("TEST");
    ASSERT_EQ(pFile->Descend(ckFound, nullptr, kRiffFindRiff), 0u);
    EXPECT_EQ(ckFound.nSize, 38u);
    ckItem.nId = RiffId("even");
    ASSERT_EQ(pFile->Descend(ckItem, &ckFound, kRiffFindChunk), 0u);
    char buf[2];
    ASSERT_EQ(pFile->Read(buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "xy");
    // The search for "even" has already moved past the list, so the position goes back to the
    // form's first child: 4 bytes of RIFF, 4 of size and 4 of type.
    ASSERT_EQ(pFile->Seek(12, CRiffFile::EOrigin::Begin), 12);
    ckInList.nType = RiffId("INFO");
    ASSERT_EQ(pFile->Descend(ckInList, &ckFound, kRiffFindList), 0u);
    ckItem.nId = RiffId("odd ");
    ASSERT_EQ(pFile->Descend(ckItem, &ckInList, kRiffFindChunk), 0u);
    EXPECT_EQ(ckItem.nSize, 3u);
    ASSERT_EQ(pFile->Ascend(ckItem), 0u);
    // 12 for the form's header, 12 for the list's, 8 for the chunk's, 3 of data and 1 pad byte.
    EXPECT_EQ(pFile->Tell(), 36);  // behind the pad byte
    ckItem.nId = RiffId("none");
    // The list ends at 36 as well (12 + 8 + 16), so the search stops there and does not run on
    // into "even".
    EXPECT_EQ(pFile->Descend(ckItem, &ckInList, kRiffFindChunk), kRiffErrChunkNotFound);
}

TEST_F(RiffFileTest, SearchesStopAtChunksThatRunPastWhatHoldsThem) {
    // The form's type and two chunks, each with an 8-byte header and 4 bytes of data.
    const std::string strHead = "RIFF" + Le32(4 + 12 + 12) + "TEST";
    struct Case {
        const char* pszName;
        std::string strFile;
        uint32_t nExpect;
    };
    // A miss is reported only if the chunks end exactly where the form does. The form ends at byte
    // 36, and a junk chunk of 40 bytes starting at 12 would reach 60, which is an overrun. In the
    // fourth case the form leaves 4 bytes for an 8-byte header, which counts as an overrun too.
    for (const Case& c : std::initializer_list<Case>{
             {"chunk passed over runs past the form", strHead + "junk" + Le32(40) + "1234" + "want" + Le32(4) + "5678", kRiffErrChunkOverrun},
             {"chunk passed over runs past the file", "RIFF" + Le32(1000) + "TEST" + "junk" + Le32(400) + "1234", kRiffErrChunkOverrun},
             {"header cut by the file", "RIFF" + Le32(1000) + "TEST" + "jun", kRiffErrChunkOverrun},
             {"header cut by the form", "RIFF" + Le32(4 + 12 + 4) + "TEST" + "junk" + Le32(4) + "1234" + "want" + Le32(4), kRiffErrChunkOverrun},
             {"clean end of the form", strHead + "junk" + Le32(4) + "1234" + "more" + Le32(4) + "5678", kRiffErrChunkNotFound},
             {"found", strHead + "junk" + Le32(4) + "1234" + "want" + Le32(4) + "5678", 0},
         }) {
        SCOPED_TRACE(c.pszName);
        const std::string strPath = PathOf("case.riff");
        std::ofstream(strPath, std::ios::binary) << c.strFile;
        uint32_t nError = 1;
        auto pFile = CRiffFile::Open(strPath, CRiffFile::EMode::Read, &nError);
        ASSERT_TRUE(pFile);
        CRiffChunk ckForm, ck;
        // Without flags the first chunk is taken whatever it is, and its type is filled in.
        ASSERT_EQ(pFile->Descend(ckForm, nullptr, 0), 0u);
        EXPECT_EQ(ckForm.nType, RiffId("TEST"));
        ck.nId = RiffId("want");
        EXPECT_EQ(pFile->Descend(ck, &ckForm, kRiffFindChunk), c.nExpect);
    }
}

TEST_F(RiffFileTest, MissingFileCannotBeOpened) {
    uint32_t nError = 0;
    EXPECT_FALSE(CRiffFile::Open(PathOf("missing"), CRiffFile::EMode::Read, &nError));
    EXPECT_EQ(nError, kRiffErrCannotOpen);
}

}  // namespace
