#pragma once

// The fixed blocks of the entry handshake: the visitor's entry block, the host's 321-byte
// replies, the password block and its cancel form, an actor's description group and the space
// data. Writers fill every byte a block names and zero the rest; readers take a peer's block as
// it comes: texts end at their field even without a NUL, and sizes are checked against their
// limits before anything is allocated from them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "net/Porter.h"
#include "platform/crypto/Guid.h"

inline constexpr uint8_t HMG_ENTER_GUID = 122;
// The handshake's protocol numbers: the current one, and the one a retry offers an older host.
inline constexpr uint32_t kEntryProtocol = 4097;
inline constexpr uint32_t kEntryOldProtocol = 4096;
// The word a first acknowledgement carries when the host exchanges creation information; the
// same in every client ("TCIX" read as a little-endian word).
inline constexpr uint32_t kCreationInfoMarker = 0x58494354u;

inline constexpr size_t kPorterReplySize = 321;
inline constexpr size_t kPasswordBlockSize = 32;
inline constexpr size_t kPasswordMax = kPasswordBlockSize - 1;
// Entry block fields.
inline constexpr size_t kEntryNickAt = 1, kEntryNickField = 33, kEntryNickMax = 31,
                        kEntryGuidAt = 34, kEntryProtocolAt = 50;
inline constexpr char kAnonymousNick[] = "Anonymous";
// Reply fields.
inline constexpr size_t kReplyProtocolAt = 1, kReplyMarkerAt = 5, kReplyTextAt = 1,
                        kReplyTextMax = 255, kReplyPositionAt = 1;
// The space data's fields in their order.
inline constexpr size_t kSpaceHouseField = 64, kSpaceHostIdField = 39, kSpaceRoomField = 64;
inline constexpr size_t kSpaceDataSize = kSpaceHouseField + kSpaceHostIdField + kSpaceRoomField + 8;
// The largest creation information either side takes.
inline constexpr uint32_t kMaxEntryCreationInfo = 100000;

using PorterReply = std::array<uint8_t, kPorterReplySize>;
using PasswordBlock = std::array<uint8_t, kPasswordBlockSize>;

// ---- the entry block ----
struct CEntryBlock {
    std::string strNickName;  // at most 31 characters; empty goes out as "Anonymous"
    platform::GUID guid;
    uint32_t nProtocol = kEntryProtocol;
};
PorterRequest WriteEntryBlock(const CEntryBlock& block);
// Any 264 bytes read: the nickname up to its NUL, at most 31 characters.
CEntryBlock ReadEntryBlock(const PorterRequest& request);

// ---- the host's replies ----
// A first acknowledgement ('P' or 'Q') with the host's protocol number and the marker.
PorterReply MakeFirstAck(char cLetter);
// A reply of the letter alone ('P', 'Q', 'R', 'S', 'V').
PorterReply MakeLetterReply(char cLetter);
// 'U' with the owner's text, cut to 255 characters.
PorterReply MakeOwnerTextReply(std::string_view strText);
// The final 'P' with the entry position (y is always 0).
PorterReply MakeFinalAck(float fX, float fZ);
struct CPorterReplyFields {
    char cLetter = 0;
    uint32_t nProtocol = 0;  // a first acknowledgement's
    bool bMarker = false;
    std::string strText;           // 'U': at most 255 characters
    float fX = 0, fY = 0, fZ = 0;  // the final 'P'
};
CPorterReplyFields ReadPorterReply(const PorterReply& reply);

// ---- the password block ----
// The password (cut to 31 characters), its NUL and zeros, scrambled as a whole.
PasswordBlock MakePasswordBlock(std::string_view strPassword);
PasswordBlock MakeCancelBlock();
bool IsCancelBlock(const PasswordBlock& block);
// The unscrambled text up to its NUL, at most 31 characters.
std::string ReadPasswordBlock(const PasswordBlock& block);

// ---- the space data ----
struct CEntrySpaceData {
    std::string strHouse;   // at most 63 characters
    std::string strHostId;  // a GUID text of 38 characters
    std::string strRoom;    // at most 63 characters
    uint32_t nRights = 0;
    uint32_t nUsers = 0;
};
std::array<uint8_t, kSpaceDataSize> WriteSpaceData(const CEntrySpaceData& data);
// Reads the fields; nothing when the host identifier is no GUID text.
std::optional<CEntrySpaceData> ReadSpaceData(std::span<const uint8_t, kSpaceDataSize> bytes);
// A fixed text field: the text up to its NUL or the field's end.
std::string FieldText(std::span<const uint8_t> field);
// The text cut to the field less one and zero-filled.
void PutFieldText(std::span<uint8_t> field, std::string_view strText);

// ---- the description group ----
// State word bits of the records the entry exchanges.
inline constexpr uint32_t kGroupCreationInfo = kRecordBuiltHere;     // bit 0
inline constexpr uint32_t kGroupFileBased = kRecordCreationInfo;     // bit 1
inline constexpr uint32_t kGroupTransferPort = kRecordTransferPort;  // bit 2

// The record's state word with the file-transfer port in bits 16 to 31 and bit 2 set.
uint32_t WithTransferPort(uint32_t nWord, uint16_t nPort);
// The port of a state word with bit 2, else -1.
int32_t TransferPortOf(uint32_t nWord);

// The group as it travels: record, blob when its length is above 0, and with bSizeFollows the
// creation-information size and bytes.
std::vector<uint8_t> WriteDescriptionGroup(const ActorDescRecord& record, bool bSizeFollows,
                                           std::span<const uint8_t> creationInfo);

struct CDescriptionGroup {
    ActorDescRecord record;
    std::vector<uint8_t> blob;
    bool bSizeRead = false;
    std::vector<uint8_t> creationInfo;
};
// The stages a group's reader reports as it goes, with the count they carry.
enum class EGroupStage { Record, Blob, CreationSize, CreationInfo };
// Reads exactly nCount bytes into the buffer; false when they did not come.
using GroupReadFn = std::function<bool(uint8_t* pBuf, size_t nCount)>;
using GroupStageFn = std::function<void(EGroupStage stage, int32_t nValue)>;
// Why a group could not be read.
enum class EGroupError { None, Read, BlobSize, CreationSize };
// Reads one group: the blob only up to the largest state blob, the creation information only
// up to kMaxEntryCreationInfo; a size beyond either ends the read before anything is
// allocated. fnSizeFollows decides from the record whether a size follows. fnStage hears each
// part once it has arrived (the creation size before its bytes are read).
EGroupError ReadDescriptionGroup(const GroupReadFn& fnRead,
                                 const std::function<bool(const ActorDescRecord&)>& fnSizeFollows,
                                 const GroupStageFn& fnStage, CDescriptionGroup& out);

// The key of a visited house: the house name and the first two numbers of the host's dotted
// address ("Villa" at 10.1.2.3: "Villa10.1"). 1.
int MakeRemoteHouseKey(std::string_view strHouse, uint32_t dwAddress, std::string& strKey);
