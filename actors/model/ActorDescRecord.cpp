/*
 * Turns actor descriptions into the fixed-size record that peers exchange, and back. CopyFrom
 * writes the fields at their offsets and keeps the blob bytes beside them; NewActorDescFromRecord
 * reads the same offsets into a new description. Numbers go through Word and PutWord, so the byte
 * order does not depend on the machine. A peer's bytes enter through FromBytes, which checks only
 * their size; the blob length and the ends of the texts are dealt with when the description is
 * made.
 */
#include "actors/model/ActorDescRecord.h"

#include <algorithm>
#include <cstring>

#include "actors/model/ActorDesc.h"
#include "base/errors/LogFile.h"

namespace {

void PutText(uint8_t* pField, const char* psz) {
    // Zeroing first leaves nothing old behind the text and keeps byte 65 as the NUL.
    std::memset(pField, 0, kActorDescText);
    std::memcpy(pField, psz, strnlen(psz, kActorDescText - 1));
}

// A peer's text: at most 64 characters, terminated whatever the peer sent.
void TakeText(char (&field)[kActorDescText], const uint8_t* pField) {
    std::memcpy(field, pField, kActorDescText - 1);
    field[kActorDescText - 1] = 0;
}

}  // namespace

// Offsets are not checked here: the last one that fits is 384.
uint32_t ActorDescRecord::Word(size_t nOffset) const {
    const uint8_t* p = m_bytes.data() + nOffset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ActorDescRecord::PutWord(size_t nOffset, uint32_t n) {
    for (int i = 0; i < 4; ++i) m_bytes[nOffset + i] = uint8_t(n >> (8 * i));
}

void ActorDescRecord::SetText(size_t nOffset, std::string_view text, size_t nMax) {
    // Compared by subtraction, so a huge nMax cannot wrap. At offset 288 there are 100 bytes left:
    // an nMax of 99 fits with its NUL, 100 is refused.
    if (nOffset > m_bytes.size() || nMax >= m_bytes.size() - nOffset) return;
    // Without a NUL, find gives npos, the largest size_t, and one of the other two limits wins.
    const size_t nLength = std::min({text.find('\0'), text.size(), nMax});
    std::fill_n(m_bytes.begin() + std::ptrdiff_t(nOffset), nMax + 1, uint8_t(0));
    std::memcpy(m_bytes.data() + nOffset, text.data(), nLength);
}

std::string ActorDescRecord::GetText(size_t nOffset, size_t nMax) const {
    if (nOffset >= m_bytes.size()) return {};
    // Unlike SetText this clips at the record's end: offset 380 with nMax 64 reads at most 8
    // bytes.
    const size_t nEnd = std::min(m_bytes.size(), nOffset + nMax);
    const auto* pFirst = m_bytes.data() + nOffset;
    const auto* pEnd = std::find(pFirst, m_bytes.data() + nEnd, uint8_t(0));
    return std::string(pFirst, pEnd);
}

float ActorDescRecord::Float(size_t nOffset) const {
    uint32_t n = Word(nOffset);
    float f;
    // The bits are copied, not converted, so a float comes back exactly as it was put in.
    std::memcpy(&f, &n, 4);
    return f;
}

void ActorDescRecord::PutFloat(size_t nOffset, float f) {
    uint32_t n;
    std::memcpy(&n, &f, 4);
    PutWord(nOffset, n);
}

ActorDescRecord::ActorDescRecord(const CActorDesc& desc) { CopyFrom(desc, false); }

std::optional<ActorDescRecord> ActorDescRecord::FromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() != kActorDescRecordSize) return std::nullopt;
    ActorDescRecord record;
    std::memcpy(record.m_bytes.data(), bytes.data(), kActorDescRecordSize);
    return record;
}

int ActorDescRecord::CopyFrom(const CActorDesc& desc, bool bClear) {
    // The whole record is wiped, so bytes between the fields and the words not set below are 0.
    m_bytes.fill(0);
    uint32_t nFlags = kRecordBuiltHere;
    PutText(&m_bytes[kHouse], desc.m_szHouse);
    PutText(&m_bytes[kNickname], desc.m_szNickname);
    CActorDescPose pose = desc.Pose();
    PutFloat(kPosX, pose.m_pos.x);
    PutFloat(kPosX + 4, pose.m_pos.y);
    PutFloat(kPosX + 8, pose.m_pos.z);
    PutFloat(kRotX, pose.m_fRotX);
    PutFloat(kRotY, pose.m_fRotY);
    PutWord(kIPAddr, desc.m_dwIPAddr);
    std::memcpy(&m_bytes[kReserved], desc.m_reserved.data(), desc.m_reserved.size());
    // The blob goes beside the record; the word at 368 stays 0 (it once held an address).
    m_blob = desc.Blob();
    // The length is that of the copied bytes, not the description's own: while a received blob is
    // still awaited, 0 is written.
    PutWord(kBlobLength, uint32_t(m_blob.size()));
    if (desc.m_dwFlags & kActorDescFileBased) {
        // A file-based actor is never announced by its file.
        if (!desc.m_creationInfo.empty() || !desc.m_strPath.empty())
            nFlags |= kRecordCreationInfo;
        else
            DebugLogF("F CF rep %s\n", desc.m_szNickname);
        // Fixed names replace the look, as neither the path nor the creation information has a
        // field in the record; only the flag, giving 3 in all, tells of them.
        PutText(&m_bytes[kTemplate], "MARK");
        PutText(&m_bytes[kOutfit], "RED");
        PutText(&m_bytes[kSoul], "MARK");
    } else {
        PutText(&m_bytes[kTemplate], desc.m_szTemplate);
        PutText(&m_bytes[kOutfit], desc.m_szOutfit);
        PutText(&m_bytes[kSoul], desc.m_szSoul);
    }
    // bClear drops the built-here bit as well, so the word is 0 and not 1.
    PutWord(kFlags, bClear ? 0 : nFlags);
    return 1;
}

void ActorDescRecord::Clear() {
    m_bytes.fill(0);
    PutWord(kFlags, kRecordBuiltHere);
    PutWord(kIPAddr, 0xFFFFFFFFu);
    m_blob.clear();
}

void ActorDescRecord::SetBlob(int32_t nLength, const uint8_t* pData) {
    if (nLength <= 0 || !pData) {
        m_blob.clear();
        PutWord(kBlobLength, 0);
        return;
    }
    // assign keeps the block when the length is unchanged.
    m_blob.assign(pData, pData + nLength);
    PutWord(kBlobLength, uint32_t(nLength));
}

CActorDesc* NewActorDescFromRecord(const ActorDescRecord& record) {
    int32_t nLength = record.BlobLength();
    // Checked before New, so a refused record leaves no description to release. A length of 520
    // passes, 521 does not.
    if (nLength < 0 || uint32_t(nLength) > kMaxStateBlob) {
        DebugLogF("F ADR blob %d\n", nLength);
        return nullptr;
    }
    const uint8_t* p = record.Bytes().data();
    CActorDesc* pDesc = CActorDesc::New();
    TakeText(pDesc->m_szHouse, p + ActorDescRecord::kHouse);
    TakeText(pDesc->m_szNickname, p + ActorDescRecord::kNickname);
    TakeText(pDesc->m_szTemplate, p + ActorDescRecord::kTemplate);
    TakeText(pDesc->m_szOutfit, p + ActorDescRecord::kOutfit);
    TakeText(pDesc->m_szSoul, p + ActorDescRecord::kSoul);
    CActorDescPose pose;
    pose.m_pos = {record.Float(ActorDescRecord::kPosX), record.Float(ActorDescRecord::kPosX + 4),
                  record.Float(ActorDescRecord::kPosX + 8)};
    pose.m_fRotX = record.Float(ActorDescRecord::kRotX);
    pose.m_fRotY = record.Float(ActorDescRecord::kRotY);
    pDesc->SetPose(pose);
    pDesc->m_dwIPAddr = record.Word(ActorDescRecord::kIPAddr);
    std::memcpy(pDesc->m_reserved.data(), p + ActorDescRecord::kReserved,
                pDesc->m_reserved.size());
    // The peer's flags are translated, not copied, because the same bits mean different things on
    // the two sides: record flags 1 give 2, record flags 3 give 3.
    pDesc->m_dwFlags = (record.Flags() & kRecordCreationInfo)
                           ? kActorDescReceived | kActorDescFileBased
                           : kActorDescReceived;
    // The caller owns the one reference and passes the bytes to SetBlob once they have been read.
    pDesc->SetBlobLength(uint32_t(nLength));
    return pDesc;
}
