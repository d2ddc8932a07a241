#pragma once

// The 388-byte little-endian form of an actor description that peers exchange. The state-blob
// bytes travel after the record; the record keeps the sender's copy of them beside its bytes and
// never puts an address on the wire (offset 368 is always 0).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CActorDesc;

inline constexpr size_t kActorDescRecordSize = 388;

// Record flag bits: built here; rebuild from creation information; a file-transfer port in the
// high half.
inline constexpr uint32_t kRecordBuiltHere = 1;
inline constexpr uint32_t kRecordCreationInfo = 2;
inline constexpr uint32_t kRecordTransferPort = 4;

class ActorDescRecord {
public:
    static constexpr size_t kHouse = 0, kNickname = 65, kTemplate = 130, kFlags = 196,
                            kPosX = 200, kRotX = 212, kRotY = 216, kOutfit = 220, kSoul = 288,
                            kReservedWord = 356, kIPAddr = 360, kBlobLength = 364,
                            kBlobWord = 368, kReserved = 372;

    ActorDescRecord() = default;
    // CopyFrom with the clear argument 0.
    explicit ActorDescRecord(const CActorDesc& desc);
    // The record of a peer; none unless exactly kActorDescRecordSize bytes.
    static std::optional<ActorDescRecord> FromBytes(std::span<const uint8_t> bytes);

    // Fills the record; bClear (a peer that cannot take creation information) zeroes the flags
    // word. Returns 1.
    int CopyFrom(const CActorDesc& desc, bool bClear);
    // An empty record: no texts, flags 1, position and rotations 0, address -1, no blob, the
    // trailing words 0.
    void Clear();
    // The blob the record carries beside its bytes, copied, with its length word; a length of 0
    // or less (or no data) leaves none.
    void SetBlob(int32_t nLength, const uint8_t* pData);

    const std::array<uint8_t, kActorDescRecordSize>& Bytes() const { return m_bytes; }
    uint32_t Flags() const { return Word(kFlags); }
    void SetFlags(uint32_t n) { PutWord(kFlags, n); }
    // The length as the record gives it (signed: a peer may send anything).
    int32_t BlobLength() const { return int32_t(Word(kBlobLength)); }
    // The sender's copy of the blob bytes that follow the record.
    const std::vector<uint8_t>& Blob() const { return m_blob; }

    uint32_t Word(size_t nOffset) const;
    void PutWord(size_t nOffset, uint32_t n);
    float Float(size_t nOffset) const;
    void PutFloat(size_t nOffset, float f);
    // The text (up to its first NUL, at most nMax characters) and a NUL at the offset, the rest
    // of its nMax + 1 bytes zeroed; nothing when the field would pass the record's end.
    void SetText(size_t nOffset, std::string_view text, size_t nMax);
    // The text at the offset up to its NUL, at most nMax characters.
    std::string GetText(size_t nOffset, size_t nMax) const;

private:
    std::array<uint8_t, kActorDescRecordSize> m_bytes{};
    std::vector<uint8_t> m_blob;
};

// A new description (count 1, flags 2, or 3 with record bit 1) from a record, with the blob
// length but no blob bytes; null with a trace line when the length lies outside 0 ...
// kMaxStateBlob, and the caller drops the message before reading blob bytes.
CActorDesc* NewActorDescFromRecord(const ActorDescRecord& record);
