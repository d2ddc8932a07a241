// The 388-byte description record both ways, and the life of descriptions shared by threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorDescRecord.h"
#include "base/errors/LogFile.h"
#include "platform/files/Path.h"
#include "testsupport/TempFolder.h"

namespace {

// Each test runs over its own temporary base folder with the error log open, so Trace() holds what
// that one test caused. Tests that expect a trace remember its length first and search from there.
class DescRecords : public ::testing::Test {
protected:
    // The base folder is set before the log is opened, and TearDown goes the other way round, so
    // the log is closed while its folder is still the base folder.
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        OpenProgramLog(EProgramLog::Error);
    }
    void TearDown() override {
        CloseProgramLog(EProgramLog::Error);
        platform::SetBaseFolder({});
    }
    // Reads the whole log file anew at every call and keeps no position. A caller that wants just
    // the new lines takes size() beforehand and passes it to find() as the start.
    static std::string Trace() {
        std::ifstream in(ErrorLogFile()->Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Gives nearly every field a value of its own, so a field written to the wrong place shows up
    // in the byte comparison. Adopt takes over the count of 1 that New starts with, and the
    // returned reference is then the sole owner.
    static CActorDescRef Filled() {
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->Init("House", "Nick", "TPL", "OUT", "SOUL");
        desc->SetPose({{1.0f, 2.0f, -3.0f}, 0.5f, -1.25f});
        desc->m_dwIPAddr = 0x0A000001;
        for (size_t i = 0; i < 16; ++i) desc->m_reserved[i] = uint8_t(0xA0 + i);
        const uint8_t blob[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        desc->SetBlob(sizeof blob, blob);
        return desc;
    }
    testsupport::CTempFolder m_base{"descrecord"};
};

// The expected bytes are laid out by literal offsets rather than by the record's own constants, so
// a moved field fails the test. A text takes 65 bytes, 64 and a terminator: the template at 130
// ends at 194, and 195 is padding before the word at 196. Whatever is not written here must be 0.
std::vector<uint8_t> Golden() {
    std::vector<uint8_t> b(kActorDescRecordSize, 0);
    auto text = [&](size_t o, const char* s) { std::memcpy(&b[o], s, std::strlen(s)); };
    // Words go low byte first whatever the host's own order is: 0x3F800000 at 200 becomes 00 00 80
    // 3F.
    auto word = [&](size_t o, uint32_t n) {
        for (int i = 0; i < 4; ++i) b[o + i] = uint8_t(n >> (8 * i));
    };
    text(0, "House");
    text(65, "Nick");
    text(130, "TPL");
    word(196, 1);
    word(200, 0x3F800000);  // 1.0
    word(204, 0x40000000);  // 2.0
    word(208, 0xC0400000);  // -3.0
    word(212, 0x3F000000);  // 0.5
    word(216, 0xBFA00000);  // -1.25
    text(220, "OUT");
    text(288, "SOUL");
    word(360, 0x0A000001);
    word(364, 12);
    // The sixteen reserved bytes close the record: 372 + 16 is 388.
    for (size_t i = 0; i < 16; ++i) b[372 + i] = uint8_t(0xA0 + i);
    return b;
}

TEST_F(DescRecords, GoldenBytesAndBackAgain) {
    CActorDescRef desc = Filled();
    ActorDescRecord record(*desc);
    std::vector<uint8_t> bytes(record.Bytes().begin(), record.Bytes().end());
    EXPECT_EQ(bytes, Golden());
    EXPECT_EQ(record.Blob().size(), 12u) << "the blob travels beside the record";

    // FromBytes gives an optional that is empty for a wrong size, so it has to be checked before
    // the record is used.
    std::optional<ActorDescRecord> received = ActorDescRecord::FromBytes(bytes);
    ASSERT_TRUE(received);
    CActorDescRef back = CActorDescRef::Adopt(NewActorDescFromRecord(*received));
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->m_szHouse, "House");
    EXPECT_STREQ(back->m_szNickname, "Nick");
    EXPECT_STREQ(back->m_szTemplate, "TPL");
    EXPECT_STREQ(back->m_szOutfit, "OUT");
    EXPECT_STREQ(back->m_szSoul, "SOUL");
    EXPECT_EQ(back->Pose().m_pos.z, -3.0f);
    EXPECT_EQ(back->Pose().m_fRotY, -1.25f);
    EXPECT_EQ(back->m_dwIPAddr, 0x0A000001u);
    EXPECT_EQ(back->m_reserved, desc->m_reserved);
    // The record's flags word was 1, yet the description made from it carries the received flag.
    // The two words have different meanings and are translated, not copied.
    EXPECT_EQ(back->m_dwFlags, kActorDescReceived);
    // The length arrives inside the record and the twelve bytes do not, so for a while a received
    // description has a blob length without a blob.
    EXPECT_EQ(back->BlobLength(), 12u);
    EXPECT_TRUE(back->Blob().empty()) << "the bytes come after the record";
    EXPECT_EQ(back->RefCount(), 1);

    // One byte short of 388 is refused outright; nothing is filled up with zeros.
    EXPECT_FALSE(ActorDescRecord::FromBytes(std::span(bytes).first(387)));
}

TEST_F(DescRecords, TextsOfSixtyFourSurviveAndLongerPeerTextsAreCut) {
    std::string str64(64, 'x');
    CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
    // 64 characters is the longest text a field can hold together with its terminator, so this is
    // the upper edge at which nothing may be lost.
    desc->Init(str64.c_str(), str64.c_str(), str64.c_str(), str64.c_str(), str64.c_str());
    ActorDescRecord record(*desc);
    // The last byte of each text field must stay 0: 0 + 64, 65 + 64 = 129, 130 + 64 = 194, 284 and
    // 352.
    for (size_t o : {0, 65, 130, 220, 288}) EXPECT_EQ(record.Bytes()[o + 64], 0) << o;
    std::array<uint8_t, kActorDescRecordSize> bytes = record.Bytes();
    CActorDescRef back = CActorDescRef::Adopt(NewActorDescFromRecord(record));
    EXPECT_EQ(std::string(back->m_szSoul), str64);
    // A peer's record without terminators: every text is cut at 64.
    for (size_t o : {0, 65, 130, 220, 288}) std::memset(&bytes[o], 'y', 65);
    // The 65 bytes of 'y' also cover the terminator's place, so house and nickname run into one
    // another from 0 to 129. Making the description has to stop at 64 characters by itself and
    // cannot rely on finding a 0.
    CActorDescRef cut = CActorDescRef::Adopt(NewActorDescFromRecord(*ActorDescRecord::FromBytes(bytes)));
    ASSERT_TRUE(cut);
    for (const char* psz : {cut->m_szHouse, cut->m_szNickname, cut->m_szTemplate,
                            cut->m_szOutfit, cut->m_szSoul})
        EXPECT_EQ(std::string(psz), std::string(64, 'y'));
}

// The flags word depends on the clear argument and on whether a file-based description has
// something to build from. Clear gives 0; otherwise a file with a block or a path gives 3, and one
// with neither gives 1 and a trace. A file-based description also travels under the default look,
// with MARK as template and soul and RED as outfit, in place of its own.
TEST_F(DescRecords, FlagsWord) {
    struct Case {
        const char* pszName;
        bool bFile, bBlock, bPath, bClear;
        uint32_t nFlags;
        bool bDefaultLook, bTrace;
    };
    const Case cases[] = {
        {"named, clear argument", false, false, false, true, 0, false, false},
        {"named", false, false, false, false, 1, false, false},
        {"file with a block", true, true, false, false, 3, true, false},
        {"file with a path", true, false, true, false, 3, true, false},
        {"file with neither", true, false, false, false, 1, true, true},
        {"file, clear argument", true, true, false, true, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->Init("", c.pszName, "HUMAN", "BLUE", "S");
        // This assignment replaces the flags left by Init. The texts stay HUMAN, BLUE and S, which
        // lets the checks below tell the default look from the description's own.
        if (c.bFile) desc->m_dwFlags = kActorDescFileBased;
        if (c.bBlock) desc->m_creationInfo = {1, 2};
        if (c.bPath) desc->m_strPath = "/a.actor";
        size_t nBefore = Trace().size();
        ActorDescRecord record;
        EXPECT_EQ(record.CopyFrom(*desc, c.bClear), 1);
        EXPECT_EQ(record.Flags(), c.nFlags);
        // The texts are read straight from the record at the offsets of template, outfit and soul,
        // which works because the fields are terminated.
        const char* pszTemplate = reinterpret_cast<const char*>(&record.Bytes()[130]);
        const char* pszOutfit = reinterpret_cast<const char*>(&record.Bytes()[220]);
        const char* pszSoul = reinterpret_cast<const char*>(&record.Bytes()[288]);
        EXPECT_STREQ(pszTemplate, c.bDefaultLook ? "MARK" : "HUMAN");
        EXPECT_STREQ(pszOutfit, c.bDefaultLook ? "RED" : "BLUE");
        EXPECT_STREQ(pszSoul, c.bDefaultLook ? "MARK" : "S");
        // The case's name is the description's nickname, so the trace line found belongs to this
        // case; the start offset leaves out lines of earlier cases.
        bool bTraced = Trace().find("F CF rep " + std::string(c.pszName) + "\n", nBefore) !=
                       std::string::npos;
        EXPECT_EQ(bTraced, c.bTrace);
    }
}

// Walks the edges of the blob length: 0 and 520 are taken, while 521, -1 and 0x7FFFFFFF make no
// description and leave a trace. Of the record's flags, 1 becomes 2, and both 3 and 7 become 3, so
// the bit worth 4 is dropped.
TEST_F(DescRecords, ReceivedFlagsAndBlobLengths) {
    struct Case {
        uint32_t nRecordFlags;
        int32_t nLength;
        bool bMade;
        uint32_t nFlags;
    };
    const Case cases[] = {
        {1, 0, true, 2},    {3, 0, true, 3},      {1, 40, true, 2},    {7, 520, true, 3},
        {1, 521, false, 0}, {1, -1, false, 0},    {3, 0x7FFFFFFF, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nRecordFlags << " " << c.nLength);
        ActorDescRecord record;
        record.SetFlags(c.nRecordFlags);
        record.PutWord(ActorDescRecord::kBlobLength, uint32_t(c.nLength));
        // A peer may send anything in these two words. They are filled with junk here to show
        // further down that it is not passed on when the description is sent again.
        record.PutWord(ActorDescRecord::kBlobWord, 0xDEADBEEF);
        record.PutWord(ActorDescRecord::kReservedWord, 0x12345678);
        size_t nBefore = Trace().size();
        CActorDescRef desc = CActorDescRef::Adopt(NewActorDescFromRecord(record));
        // This has to be an assertion: the checks after it dereference the description, which is
        // null for a refused length.
        ASSERT_EQ(bool(desc), c.bMade);
        if (!c.bMade) {
            EXPECT_NE(Trace().find("F ADR blob", nBefore), std::string::npos);
            continue;
        }
        EXPECT_EQ(desc->m_dwFlags, c.nFlags);
        EXPECT_EQ(desc->BlobLength(), uint32_t(c.nLength));
        EXPECT_TRUE(desc->Blob().empty());
        // Sent on: the address word and the reserved word are 0 again.
        ActorDescRecord again(*desc);
        EXPECT_EQ(again.Word(ActorDescRecord::kBlobWord), 0u);
        EXPECT_EQ(again.Word(ActorDescRecord::kReservedWord), 0u);
    }
}

TEST_F(DescRecords, CopyFromTakesOwnedCopiesButNotTheCountOrRecords) {
    CActorDescRef source = Filled();
    source->m_strPath = "/p.actor";
    source->m_creationInfo = {5, 6, 7};
    source->m_requests.push_back({"a.vtg", 3});
    // The source's count is raised to 2 while it is copied. Had CopyFrom taken the count along,
    // the copy would not show 1 below. The extra reference is given back right after the copy.
    source->AddRef();
    CActorDescRef copy = CActorDescRef::Adopt(CActorDesc::New());
    copy->CopyFrom(*source);
    source->Release();
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_STREQ(copy->m_szSoul, "SOUL");
    EXPECT_EQ(copy->m_strPath, "/p.actor");
    EXPECT_EQ(copy->m_creationInfo, source->m_creationInfo);
    EXPECT_EQ(copy->Blob(), source->Blob());
    EXPECT_EQ(copy->m_reserved, source->m_reserved);
    // The source has an outstanding file request, but requests belong to the description that made
    // them, and the copy starts without any.
    EXPECT_TRUE(copy->m_requests.empty());
    EXPECT_EQ(copy->m_dwIPAddr, 0x0A000001u);
}

// Eight readers take references, copy the blob and build records while this thread keeps replacing
// blob and pose. A blob seen half replaced would have a byte that differs from its length.
TEST(ActorDescLife, ThreadsShareAndReadWhileTheBlobIsRefreshed) {
    CActorDesc* pDesc = CActorDesc::New();
    EXPECT_TRUE(IsValidActorDesc(pDesc));
    std::atomic<bool> bStop{false};
    std::atomic<int> nTorn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t)
        readers.emplace_back([&] {
            while (!bStop) {
                pDesc->AddRef();
                // Blob() is held as a vector of the reader's own, so the size and the bytes
                // compared below come from one moment even when the writer has moved on.
                std::vector<uint8_t> blob = pDesc->Blob();
                // A whole blob holds one byte value throughout, its length its value.
                for (uint8_t b : blob)
                    if (b != blob.size()) ++nTorn;
                // The record is not looked at; building it reads the pose and the blob as well, at
                // the same time as the writer's SetPose and SetBlob.
                ActorDescRecord record(*pDesc);
                pDesc->Release();
            }
        });
    for (int i = 0; i < 2000; ++i) {
        // The lengths run from 8 to 207 and start over: i = 199 gives 207, i = 200 gives 8. They
        // must stay below 256, because the length is also the byte the blob is filled with.
        uint32_t n = uint32_t(8 + i % 200);
        std::vector<uint8_t> blob(n, uint8_t(n));
        pDesc->SetBlob(n, blob.data());
        pDesc->SetPose({{float(i), 0, 0}, 0, 0});
    }
    bStop = true;
    // The readers use the raw pointer, so they must all have ended before the count is checked and
    // the last reference released.
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(nTorn, 0);
    EXPECT_EQ(pDesc->RefCount(), 1);
    // The last release returns 0 and ends the description. IsValidActorDesc then has to answer no
    // for the same pointer value.
    EXPECT_EQ(pDesc->Release(), 0);
    EXPECT_FALSE(IsValidActorDesc(pDesc));
    EXPECT_FALSE(IsValidActorDesc(nullptr));
    CActorDesc onStack;
    EXPECT_FALSE(IsValidActorDesc(&onStack)) << "only descriptions made by New are known";
}

// A filled record cleared is the empty record: flags 1, address -1, every other byte 0, no blob;
// blobs set again keep their bytes and length word, and a length of 0 or less leaves none.
TEST_F(DescRecords, ClearAndSetBlob) {
    // The reference returned by Filled() ends with this statement, so the record must have copied
    // the fields and the blob instead of pointing into the description.
    ActorDescRecord record(*Filled());
    ASSERT_EQ(record.Blob().size(), 12u);
    record.Clear();
    std::vector<uint8_t> empty(kActorDescRecordSize, 0);
    empty[196] = 1;
    for (size_t i = 360; i < 364; ++i) empty[i] = 0xFF;
    EXPECT_EQ(std::vector<uint8_t>(record.Bytes().begin(), record.Bytes().end()), empty);
    EXPECT_TRUE(record.Blob().empty());

    struct Case {
        int32_t nLength;
        // An empty vector is passed on as a null pointer, which gives the case of a positive
        // length without data: length 4 with null must leave no blob and a length word of 0.
        std::vector<uint8_t> data;  // empty: no data at all
        std::vector<uint8_t> expect;
    };
    // One record serves all the cases, so each SetBlob has to replace what the case before left
    // behind: after five bytes, a blob of two must have exactly two.
    for (const Case& k : std::initializer_list<Case>{{5, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}},
                                                     {5, {9, 8, 7, 6, 5}, {9, 8, 7, 6, 5}},
                                                     {2, {42, 43}, {42, 43}},
                                                     {0, {1, 2}, {}},
                                                     {-7, {1, 2}, {}},
                                                     {4, {}, {}}}) {
        SCOPED_TRACE(k.nLength);
        record.SetBlob(k.nLength, k.data.empty() ? nullptr : k.data.data());
        EXPECT_EQ(record.Blob(), k.expect);
        EXPECT_EQ(record.BlobLength(), int32_t(k.expect.size()));
    }
}

}  // namespace
