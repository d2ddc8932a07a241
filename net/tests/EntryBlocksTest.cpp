// The entry handshake's blocks byte for byte against tables written out here, and their readers
// on peers' blocks that break the rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/crypt/Scrambler.h"
#include "net/EntryBlocks.h"
#include "platform/net/Socket.h"

namespace {

// A block of nSize zero bytes with the listed runs put in at their offsets.
using Run = std::pair<size_t, std::vector<uint8_t>>;
// Bytes outside the runs are expected to be zero, so comparing with the result checks a block's
// padding too. A run that passes the end makes at() throw instead of writing outside the vector.
std::vector<uint8_t> Golden(size_t nSize, std::initializer_list<Run> runs) {
    std::vector<uint8_t> bytes(nSize, 0);
    for (const Run& run : runs)
        for (size_t i = 0; i < run.second.size(); ++i) bytes.at(run.first + i) = run.second[i];
    return bytes;
}
// Leaves out the NUL; in a golden block the zero fill supplies it.
std::vector<uint8_t> Text(const char* psz) { return {psz, psz + std::strlen(psz)}; }
template <class Bytes>
std::vector<uint8_t> Vec(const Bytes& bytes) {
    // Copies a block into a vector so that it can be compared with a golden one.
    return {bytes.begin(), bytes.end()};
}

// The sixteen values all differ, so two swapped bytes would show in the comparison.
constexpr uint8_t kGuidBytes[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                    0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
platform::GUID TestGuid() { return platform::GUID::FromBytes(kGuidBytes); }

// Writes each request, compares it whole, then reads it back. Byte 0 is 122, the nickname starts
// at 1, the GUID at 34 in the order of its bytes, and the protocol at 50 with the low byte first:
// 4097 is 0x1001, so 01 10 00 00.
TEST(EntryBlocks, TheEntryBlockIsWrittenFieldByField) {
    const std::vector<uint8_t> guid(std::begin(kGuidBytes), std::end(kGuidBytes));
    struct Case {
        std::string strNick;
        uint32_t nProtocol;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"", 4097,
         Golden(264, {{0, {122}}, {1, Text("Anonymous")}, {34, guid}, {50, {0x01, 0x10, 0, 0}}})},
        {"Vera", 4096,
         Golden(264, {{0, {122}}, {1, Text("Vera")}, {34, guid}, {50, {0x00, 0x10, 0, 0}}})},
        // 40 characters: 31 and the NUL.
        {std::string(40, 'n'), 4097,
         Golden(264, {{0, {122}},
                      {1, std::vector<uint8_t>(31, 'n')},
                      {34, guid},
                      {50, {0x01, 0x10, 0, 0}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strNick);
        const PorterRequest request = WriteEntryBlock({c.strNick, TestGuid(), c.nProtocol});
        EXPECT_EQ(Vec(request), c.expected);
        const CEntryBlock back = ReadEntryBlock(request);
        // The reader returns what the block holds, not what was passed in: an empty nickname comes
        // back as "Anonymous", and forty characters come back as 31.
        EXPECT_EQ(back.strNickName, c.strNick.empty() ? "Anonymous" : c.strNick.substr(0, 31));
        EXPECT_EQ(back.guid, TestGuid());
        EXPECT_EQ(back.nProtocol, c.nProtocol);
    }
}

// A peer's nickname without its NUL ends at 31 characters.
TEST(EntryBlocks, ANicknameWithoutItsZeroEndsAtItsField) {
    PorterRequest request{};
    request[0] = 122;
    // Fills bytes 1 to 33, right up to the GUID at 34, so no zero ends the name. The reader has to
    // stop by its own limit of 31 instead of running on into the GUID.
    std::memset(&request[1], 'x', 33);
    EXPECT_EQ(ReadEntryBlock(request).strNickName, std::string(31, 'x'));
}

// The marker is the one word every client shares; a changed value would cut peers off from
// each other's creation information.
TEST(EntryBlocks, TheCreationInfoMarkerIsPinned) { EXPECT_EQ(kCreationInfoMarker, 0x58494354u); }

TEST(EntryBlocks, EachReplyLetterCarriesItsFields) {
    // Protocol 4097 and then the marker 0x58494354, both with the low byte first, which puts them
    // at 1 and 5 of the reply.
    const std::vector<uint8_t> protocolAndMarker = {0x01, 0x10, 0, 0, 0x54, 0x43, 0x49, 0x58};
    struct Case {
        const char* pszName;
        PorterReply reply;
        std::vector<uint8_t> expected;
    };
    // 1.5f is 0x3FC00000, -2.25f is 0xC0100000.
    const Case cases[] = {
        {"first P", MakeFirstAck('P'), Golden(321, {{0, {'P'}}, {1, protocolAndMarker}})},
        {"first Q", MakeFirstAck('Q'), Golden(321, {{0, {'Q'}}, {1, protocolAndMarker}})},
        {"R", MakeLetterReply('R'), Golden(321, {{0, {'R'}}})},
        {"S", MakeLetterReply('S'), Golden(321, {{0, {'S'}}})},
        {"V", MakeLetterReply('V'), Golden(321, {{0, {'V'}}})},
        {"U", MakeOwnerTextReply("Not today"), Golden(321, {{0, {'U'}}, {1, Text("Not today")}})},
        {"U 300", MakeOwnerTextReply(std::string(300, 't')),
         Golden(321, {{0, {'U'}}, {1, std::vector<uint8_t>(255, 't')}})},
        {"final P", MakeFinalAck(1.5f, -2.25f),
         Golden(321, {{0, {'P'}}, {1, {0, 0, 0xC0, 0x3F}}, {9, {0, 0, 0x10, 0xC0}}})},
    };
    // Each reply is 321 bytes with its letter at 0. 'P' has two forms: the first acknowledgement
    // carries protocol and marker, the final one two floats at 1 and 9. The letter alone therefore
    // doesn't tell them apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Vec(c.reply), c.expected);
    }
    const CPorterReplyFields first = ReadPorterReply(MakeFirstAck('Q'));
    EXPECT_EQ(first.cLetter, 'Q');
    EXPECT_EQ(first.nProtocol, 4097u);
    EXPECT_TRUE(first.bMarker);
    // A bare letter leaves zeros where the marker would be, and the reader reports that as no
    // marker.
    EXPECT_FALSE(ReadPorterReply(MakeLetterReply('P')).bMarker);
    EXPECT_EQ(ReadPorterReply(MakeOwnerTextReply(std::string(300, 't'))).strText,
              std::string(255, 't'));
    const CPorterReplyFields last = ReadPorterReply(MakeFinalAck(1.5f, -2.25f));
    EXPECT_EQ(last.fX, 1.5f);
    // MakeFinalAck takes no middle coordinate; the four bytes between the two floats stay zero and
    // read as 0.0f. Exact comparison works because 1.5 and -2.25 have exact binary forms.
    EXPECT_EQ(last.fY, 0.0f);
    EXPECT_EQ(last.fZ, -2.25f);
}

TEST(EntryBlocks, AReplyTextWithoutItsZeroEndsAt255) {
    PorterReply reply{};
    reply[0] = 'U';
    // Fills the whole rest of the block, so no zero exists to end the text. The reader cuts at
    // 255, the same limit the writer keeps for a text of 300.
    std::memset(&reply[1], 'w', 320);
    EXPECT_EQ(ReadPorterReply(reply).strText, std::string(255, 'w'));
}

TEST(EntryBlocks, ThePasswordBlockIsScrambledWholeAndTheCancelBlockIsPlain) {
    std::vector<uint8_t> plain = Golden(32, {{0, Text("open sesame")}});
    // The expected block is scrambled over all 32 bytes, not just the eleven of the password. The
    // comparison thus fails if the padding were sent as plain zeros.
    ScrambleBytes(plain.data(), plain.size(), ScramblerKeyText());
    const PasswordBlock block = MakePasswordBlock("open sesame");
    EXPECT_EQ(Vec(block), plain);
    EXPECT_EQ(ReadPasswordBlock(block), "open sesame");
    EXPECT_FALSE(IsCancelBlock(block));
    // 40 characters: the block holds 31 and the NUL.
    EXPECT_EQ(ReadPasswordBlock(MakePasswordBlock(std::string(40, 'p'))), std::string(31, 'p'));

    const PasswordBlock cancel = MakeCancelBlock();
    EXPECT_EQ(Vec(cancel), Golden(32, {{0, {1, 255, 1, 255, 1, 255}}}));
    EXPECT_TRUE(IsCancelBlock(cancel));
    PasswordBlock almost = cancel;
    // Only the sixth byte is off by one, which shows that the match goes to the end of the
    // pattern.
    almost[5] = 254;
    EXPECT_FALSE(IsCancelBlock(almost));
}

TEST(EntryBlocks, TheSpaceDataComesInItsOrder) {
    const std::string strId = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    const CEntrySpaceData data{"Villa", strId, "HALL", 0x00020418u, 3};
    const auto bytes = WriteSpaceData(data);
    // The fields follow without gaps: 64 bytes of house, 39 of identifier (38 and the NUL), 64 of
    // room, then two four-byte numbers at 167 and 171, 175 in all. The rights 0x00020418 go low
    // byte first, as 18 04 02 00.
    EXPECT_EQ(Vec(bytes), Golden(175, {{0, Text("Villa")},
                                       {64, Text(strId.c_str())},
                                       {103, Text("HALL")},
                                       {167, {0x18, 0x04, 0x02, 0x00}},
                                       {171, {3, 0, 0, 0}}}));
    const std::optional<CEntrySpaceData> back = ReadSpaceData(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->strHouse, "Villa");
    EXPECT_EQ(back->strHostId, strId);
    EXPECT_EQ(back->strRoom, "HALL");
    EXPECT_EQ(back->nRights, 0x00020418u);
    EXPECT_EQ(back->nUsers, 3u);
}

// Texts without their NUL end at their fields; a host identifier that is no GUID text ends the
// entry (a folder is made from it).
TEST(EntryBlocks, SpaceDataOfABadHostIsCutOrRefused) {
    std::array<uint8_t, kSpaceDataSize> bytes{};
    // All 64 bytes are filled, yet 63 characters are expected back: the last place of the field
    // belongs to the NUL even when the peer put a letter there. The room below is cut the same
    // way.
    std::memset(bytes.data(), 'h', 64);
    const std::string strId = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
    std::memcpy(&bytes[64], strId.data(), 38);
    bytes[102] = 'z';  // no NUL after the identifier: the field still ends at 38
    std::memset(&bytes[103], 'r', 64);
    const std::optional<CEntrySpaceData> data = ReadSpaceData(bytes);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->strHouse, std::string(63, 'h'));
    EXPECT_EQ(data->strHostId, strId);
    EXPECT_EQ(data->strRoom, std::string(63, 'r'));
    // A path, an empty text, and one with the right length and shape whose only error is a 'Z'
    // where a hex digit belongs.
    for (const char* pszId : {"..\\..\\evil", "", "{01234567-89AB-CDEF-0123-456789ABCDEZ}"}) {
        SCOPED_TRACE(pszId);
        // The whole field is cleared first; otherwise the tail of the previous identifier would
        // still stand behind a shorter text.
        std::memset(&bytes[64], 0, 39);
        std::memcpy(&bytes[64], pszId, std::strlen(pszId));
        EXPECT_FALSE(ReadSpaceData(bytes));
    }
}

// A record of the table with the flags and blob length given.
std::vector<uint8_t> RecordBytes(uint32_t nFlags, uint32_t nBlob) {
    // Spells a number out low byte first by shifts, so the expected bytes don't depend on the
    // machine's byte order.
    auto le = [](uint32_t n) {
        return std::vector<uint8_t>{uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16),
                                    uint8_t(n >> 24)};
    };
    return Golden(388, {{0, Text("Villa")},
                        {65, Text("Vera")},
                        {130, Text("BOX")},
                        {196, le(nFlags)},
                        {360, le(0xFFFFFFFFu)},
                        {364, le(nBlob)}});
}

TEST(EntryBlocks, ADescriptionGroupIsRecordBlobAndCreationInfo) {
    const std::vector<uint8_t> blob = {9, 8, 7, 6, 5};
    const std::vector<uint8_t> info = {0xA1, 0xA2, 0xA3};
    const uint32_t nWord = WithTransferPort(kGroupCreationInfo | kGroupFileBased, 9795);
    // The port sits in the upper half of the word: 9795 is 0x2643. A word without a port, such as
    // 3, answers -1.
    EXPECT_EQ(nWord, 0x26430007u);
    EXPECT_EQ(TransferPortOf(nWord), 9795);
    EXPECT_EQ(TransferPortOf(3), -1);

    std::optional<ActorDescRecord> record = ActorDescRecord::FromBytes(RecordBytes(nWord, 5));
    ASSERT_TRUE(record);
    record->SetBlob(5, blob.data());
    std::vector<uint8_t> expected = RecordBytes(nWord, 5);
    expected.insert(expected.end(), blob.begin(), blob.end());
    // The creation info is preceded by its size as four bytes, so the group is 388 + 5 + 4 + 3 =
    // 400 bytes long.
    expected.insert(expected.end(), {3, 0, 0, 0, 0xA1, 0xA2, 0xA3});
    const std::vector<uint8_t> group = WriteDescriptionGroup(*record, true, info);
    EXPECT_EQ(group, expected);
    // Without the size: record and blob only.
    EXPECT_EQ(WriteDescriptionGroup(*record, false, info).size(), 388u + 5u);

    size_t nAt = 0;
    auto read = [&](uint8_t* p, size_t n) {
        // A read that would pass the end is refused whole and leaves nAt alone, so nAt counts
        // exactly the bytes handed out.
        if (nAt + n > group.size()) return false;
        std::memcpy(p, group.data() + nAt, n);
        nAt += n;
        return true;
    };
    std::vector<std::pair<EGroupStage, int32_t>> stages;
    CDescriptionGroup out;
    // The second argument decides from the record just read whether a creation size follows. It
    // has to agree with the flag given to the writer, or the reader would stop short of the size
    // or wait for bytes that never come.
    ASSERT_EQ(ReadDescriptionGroup(
                  read, [](const ActorDescRecord& r) { return (r.Flags() & 2) != 0; },
                  [&](EGroupStage s, int32_t n) { stages.emplace_back(s, n); }, out),
              EGroupError::None);
    // Nothing may be left over: on a stream, leftover bytes would be taken for the start of the
    // next read.
    EXPECT_EQ(nAt, group.size());
    EXPECT_EQ(Vec(out.record.Bytes()), RecordBytes(nWord, 5));
    EXPECT_EQ(out.blob, blob);
    EXPECT_EQ(out.creationInfo, info);
    // Each stage is reported in reading order with its byte count, 0 for the record.
    EXPECT_EQ(stages,
              (std::vector<std::pair<EGroupStage, int32_t>>{{EGroupStage::Record, 0},
                                                            {EGroupStage::Blob, 5},
                                                            {EGroupStage::CreationSize, 3},
                                                            {EGroupStage::CreationInfo, 3}}));
}

// Oversized counts end the read before anything is allocated from them or read after them.
TEST(EntryBlocks, OversizedGroupSizesEndTheRead) {
    struct Case {
        const char* pszName;
        uint32_t nBlob;
        uint32_t nCreation;
        EGroupError expected;
        size_t nRead;
    };
    // nRead shows where the reader gave up: 388 is the record alone, 392 the record and the four
    // size bytes. 100000 is still an accepted size, so that case fails only when the bytes
    // themselves are missing. 0xFFFFFFFF would be -1 as a signed number and must not slip under an
    // upper limit.
    const Case cases[] = {
        {"blob 521", 521, 0, EGroupError::BlobSize, 388},
        {"blob -1", 0xFFFFFFFFu, 0, EGroupError::BlobSize, 388},
        {"creation 100001", 0, 100001, EGroupError::CreationSize, 392},
        {"creation 4G", 0, 0xFFFFFFFFu, EGroupError::CreationSize, 392},
        {"creation 100000 missing", 0, 100000, EGroupError::Read, 392},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::vector<uint8_t> bytes = RecordBytes(3, c.nBlob);
        // The size directly follows the record because the cases that get this far have no blob.
        // In the blob cases these four bytes are there but stay unread.
        bytes.insert(bytes.end(), {uint8_t(c.nCreation), uint8_t(c.nCreation >> 8),
                                   uint8_t(c.nCreation >> 16), uint8_t(c.nCreation >> 24)});
        size_t nAt = 0;
        auto read = [&](uint8_t* p, size_t n) {
            if (nAt + n > bytes.size()) return false;
            std::memcpy(p, bytes.data() + nAt, n);
            nAt += n;
            return true;
        };
        CDescriptionGroup out;
        EXPECT_EQ(ReadDescriptionGroup(
                      read, [](const ActorDescRecord&) { return true; }, {}, out),
                  c.expected);
        EXPECT_EQ(nAt, c.nRead);
        EXPECT_TRUE(out.blob.empty());
        // Holds for the case of 100000 too: a failed read must not leave a buffer of that size
        // behind in the result.
        EXPECT_TRUE(out.creationInfo.empty());
    }
}

TEST(EntryBlocks, TheRemoteHouseKeyTakesTheFirstTwoNumbers) {
    struct Case {
        const char* pszHouse;
        uint32_t dwAddress;
        const char* pszKey;
    };
    const Case cases[] = {
        {"Villa", platform::MakeAddress(10, 1, 2, 3), "Villa10.1"},
        {"", platform::MakeAddress(192, 168, 100, 7), "192.168"},
        {"Hut", platform::MakeAddress(127, 0, 0, 2), "Hut127.0"},
    };
    for (const Case& c : cases) {
        // Starts with a text so that the test shows the key is replaced, not appended to.
        std::string strKey = "old";
        EXPECT_EQ(MakeRemoteHouseKey(c.pszHouse, c.dwAddress, strKey), 1);
        EXPECT_EQ(strKey, c.pszKey);
    }
}

}  // namespace
