/*
 * Translates between the handshake's fixed byte layouts and plain structures, for both sides of an
 * entry. Each writer starts from a zeroed block and places texts, little-endian words and floats
 * at the offsets of the header; the readers take them from the same offsets. The description group
 * is the exception: it has variable length and is read through a callback, where each size is
 * checked before the bytes behind it are fetched. No state is kept between calls.
 */
#include "net/EntryBlocks.h"

#include <algorithm>
#include <cstring>

#include "actors/model/ActorDesc.h"
#include "base/crypt/Scrambler.h"
#include "platform/net/Socket.h"

namespace {

// Lowest byte first whatever the machine's own order: 4097 (0x1001) becomes 01 10 00 00.
void Put32(uint8_t* p, uint32_t n) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(n >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutFloat(uint8_t* p, float f) {
    uint32_t n = 0;
    // Copies the bit pattern rather than converting the value, so GetFloat gets back exactly the
    // same float.
    std::memcpy(&n, &f, sizeof n);
    Put32(p, n);
}
float GetFloat(const uint8_t* p) {
    const uint32_t n = Get32(p);
    float f = 0;
    std::memcpy(&f, &n, sizeof f);
    return f;
}

// Starts a cancel block, which travels unscrambled with 26 zero bytes behind it. IsCancelBlock
// compares these six bytes alone.
constexpr uint8_t kCancelBytes[6] = {1, 255, 1, 255, 1, 255};

}  // namespace

std::string FieldText(std::span<const uint8_t> field) {
    const char* p = reinterpret_cast<const char*>(field.data());
    // strnlen stops at the field's end, so a field without a NUL yields its full length.
    return std::string(p, strnlen(p, field.size()));
}

void PutFieldText(std::span<uint8_t> field, std::string_view strText) {
    std::fill(field.begin(), field.end(), uint8_t(0));
    if (field.empty()) return;
    const size_t nEnd = strText.find('\0');
    // Without a NUL in the text nEnd is npos, the largest size_t, and drops out of the minimum.
    // One byte is held back for the terminator: a 64-byte field takes 63 characters.
    const size_t n = std::min({strText.size(), nEnd, field.size() - 1});
    std::memcpy(field.data(), strText.data(), n);
}

PorterRequest WriteEntryBlock(const CEntryBlock& block) {
    PorterRequest request{};
    request[0] = HMG_ENTER_GUID;
    const std::string_view strNick =
        block.strNickName.empty() ? std::string_view(kAnonymousNick) : block.strNickName;
    // The span is 32 bytes, one less than the field's 33, so the nickname is cut to 31 characters
    // and the field's last byte stays zero.
    PutFieldText({&request[kEntryNickAt], kEntryNickMax + 1}, strNick);
    const std::array<uint8_t, 16> guid = block.guid.ToBytes();
    std::memcpy(&request[kEntryGuidAt], guid.data(), guid.size());
    Put32(&request[kEntryProtocolAt], block.nProtocol);
    return request;
}

CEntryBlock ReadEntryBlock(const PorterRequest& request) {
    CEntryBlock block;
    block.strNickName = FieldText({&request[kEntryNickAt], kEntryNickMax});
    block.guid =
        platform::GUID::FromBytes(std::span<const uint8_t, 16>(&request[kEntryGuidAt], 16));
    block.nProtocol = Get32(&request[kEntryProtocolAt]);
    return block;
}

PorterReply MakeLetterReply(char cLetter) {
    PorterReply reply{};
    reply[0] = uint8_t(cLetter);
    return reply;
}

PorterReply MakeFirstAck(char cLetter) {
    PorterReply reply = MakeLetterReply(cLetter);
    Put32(&reply[kReplyProtocolAt], kEntryProtocol);
    Put32(&reply[kReplyMarkerAt], kCreationInfoMarker);
    return reply;
}

PorterReply MakeOwnerTextReply(std::string_view strText) {
    PorterReply reply = MakeLetterReply('U');
    PutFieldText({&reply[kReplyTextAt], kReplyTextMax + 1}, strText);
    return reply;
}

PorterReply MakeFinalAck(float fX, float fZ) {
    PorterReply reply = MakeLetterReply('P');
    PutFloat(&reply[kReplyPositionAt], fX);
    PutFloat(&reply[kReplyPositionAt + 4], 0.0f);
    PutFloat(&reply[kReplyPositionAt + 8], fZ);
    return reply;
}

// Protocol, text and position all start at byte 1, so every form is decoded from the same bytes.
// The caller has to choose the meaningful fields by the letter and the stage of the handshake, as
// 'P' serves both as a first and as a final acknowledgement.
CPorterReplyFields ReadPorterReply(const PorterReply& reply) {
    CPorterReplyFields fields;
    fields.cLetter = char(reply[0]);
    fields.nProtocol = Get32(&reply[kReplyProtocolAt]);
    fields.bMarker = Get32(&reply[kReplyMarkerAt]) == kCreationInfoMarker;
    fields.strText = FieldText({&reply[kReplyTextAt], kReplyTextMax});
    fields.fX = GetFloat(&reply[kReplyPositionAt]);
    fields.fY = GetFloat(&reply[kReplyPositionAt + 4]);
    fields.fZ = GetFloat(&reply[kReplyPositionAt + 8]);
    return fields;
}

PasswordBlock MakePasswordBlock(std::string_view strPassword) {
    PasswordBlock block{};
    PutFieldText(block, strPassword);
    // The zero padding is scrambled along with the text. ReadPasswordBlock runs the same routine
    // with the same key to get the text back, so the two calls must stay matched.
    ScrambleBytes(block.data(), block.size(), ScramblerKeyText());
    return block;
}

PasswordBlock MakeCancelBlock() {
    PasswordBlock block{};
    std::memcpy(block.data(), kCancelBytes, sizeof kCancelBytes);
    return block;
}

bool IsCancelBlock(const PasswordBlock& block) {
    return std::memcmp(block.data(), kCancelBytes, sizeof kCancelBytes) == 0;
}

std::string ReadPasswordBlock(const PasswordBlock& block) {
    PasswordBlock plain = block;
    ScrambleBytes(plain.data(), plain.size(), ScramblerKeyText());
    std::string strText = FieldText({plain.data(), kPasswordMax});
    std::fill(plain.begin(), plain.end(), uint8_t(0));
    return strText;
}

std::array<uint8_t, kSpaceDataSize> WriteSpaceData(const CEntrySpaceData& data) {
    std::array<uint8_t, kSpaceDataSize> bytes{};
    uint8_t* p = bytes.data();
    PutFieldText({p, kSpaceHouseField}, data.strHouse);
    p += kSpaceHouseField;
    PutFieldText({p, kSpaceHostIdField}, data.strHostId);
    p += kSpaceHostIdField;
    PutFieldText({p, kSpaceRoomField}, data.strRoom);
    p += kSpaceRoomField;
    Put32(p, data.nRights);
    Put32(p + 4, data.nUsers);
    return bytes;
}

std::optional<CEntrySpaceData> ReadSpaceData(std::span<const uint8_t, kSpaceDataSize> bytes) {
    CEntrySpaceData data;
    const uint8_t* p = bytes.data();
    // One byte less than the field, matching the writer's cut, so a text without its NUL still
    // stays within 63 characters.
    data.strHouse = FieldText({p, kSpaceHouseField - 1});
    p += kSpaceHouseField;
    data.strHostId = FieldText({p, kSpaceHostIdField - 1});
    p += kSpaceHostIdField;
    data.strRoom = FieldText({p, kSpaceRoomField - 1});
    p += kSpaceRoomField;
    data.nRights = Get32(p);
    data.nUsers = Get32(p + 4);
    // A malformed host identifier rejects the whole block, including the fields already read.
    if (!platform::GuidFromText(data.strHostId)) return std::nullopt;
    return data;
}

uint32_t WithTransferPort(uint32_t nWord, uint16_t nPort) {
    // The low half is kept and the old high half replaced: word 3 with port 5000 (0x1388) becomes
    // 0x13880007.
    return (nWord & 0xFFFFu) | kGroupTransferPort | uint32_t(nPort) << 16;
}

int32_t TransferPortOf(uint32_t nWord) {
    // The bit decides, not the port's value, so a port of 0 stays distinct from no port, which is
    // -1.
    return (nWord & kGroupTransferPort) ? int32_t(nWord >> 16) : -1;
}

std::vector<uint8_t> WriteDescriptionGroup(const ActorDescRecord& record, bool bSizeFollows,
                                           std::span<const uint8_t> creationInfo) {
    std::vector<uint8_t> out(record.Bytes().begin(), record.Bytes().end());
    if (record.BlobLength() > 0) out.insert(out.end(), record.Blob().begin(), record.Blob().end());
    // The size goes out even when it is 0, because a reader told to expect it takes four bytes
    // regardless. The flag must therefore agree with what the reader's fnSizeFollows concludes
    // from the record.
    if (bSizeFollows) {
        uint8_t size[4];
        Put32(size, uint32_t(creationInfo.size()));
        out.insert(out.end(), size, size + 4);
        out.insert(out.end(), creationInfo.begin(), creationInfo.end());
    }
    return out;
}

EGroupError ReadDescriptionGroup(const GroupReadFn& fnRead,
                                 const std::function<bool(const ActorDescRecord&)>& fnSizeFollows,
                                 const GroupStageFn& fnStage, CDescriptionGroup& out) {
    std::array<uint8_t, kActorDescRecordSize> bytes{};
    // A failure here leaves out as it was; once the record is in, the other fields are reset so
    // that a reused group carries nothing over.
    if (!fnRead(bytes.data(), bytes.size())) return EGroupError::Read;
    out.record = *ActorDescRecord::FromBytes(bytes);
    out.blob.clear();
    out.creationInfo.clear();
    out.bSizeRead = false;
    if (fnStage) fnStage(EGroupStage::Record, 0);
    const int32_t nBlob = out.record.BlobLength();
    // The negative test comes first because the cast would turn such a length into a huge one.
    // After a size error the unread bytes are still in the stream, so no further group can be read
    // from it.
    if (nBlob < 0 || uint32_t(nBlob) > kMaxStateBlob) return EGroupError::BlobSize;
    if (nBlob > 0) {
        out.blob.resize(size_t(nBlob));
        if (!fnRead(out.blob.data(), out.blob.size())) {
            // Cleared so that a partly filled buffer is not taken for a blob.
            out.blob.clear();
            return EGroupError::Read;
        }
        if (fnStage) fnStage(EGroupStage::Blob, nBlob);
    }
    if (!fnSizeFollows(out.record)) return EGroupError::None;
    uint8_t size[4];
    if (!fnRead(size, sizeof size)) return EGroupError::Read;
    const uint32_t nSize = Get32(size);
    // Set before the limit check, so an oversized announcement can be told from a size that never
    // arrived.
    out.bSizeRead = true;
    if (nSize > kMaxEntryCreationInfo) return EGroupError::CreationSize;
    if (fnStage) fnStage(EGroupStage::CreationSize, int32_t(nSize));
    if (nSize > 0) {
        out.creationInfo.resize(nSize);
        if (!fnRead(out.creationInfo.data(), nSize)) {
            out.creationInfo.clear();
            return EGroupError::Read;
        }
        if (fnStage) fnStage(EGroupStage::CreationInfo, int32_t(nSize));
    }
    return EGroupError::None;
}

int MakeRemoteHouseKey(std::string_view strHouse, uint32_t dwAddress, std::string& strKey) {
    const std::string strDotted = platform::AddressToDotted(dwAddress);
    size_t nSecondDot = strDotted.find('.');
    if (nSecondDot != std::string::npos) nSecondDot = strDotted.find('.', nSecondDot + 1);
    strKey.assign(strHouse);
    strKey += strDotted.substr(0, nSecondDot);
    return 1;
}
