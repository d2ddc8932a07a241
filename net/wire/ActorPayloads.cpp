/*
 * Turns actor messages into wire frames and back. Each Write overload checks what its record
 * demands, opens a frame sized for the payload and appends the fields in order; the matching Read
 * takes them in the same order through ReadFields, so the two have to be changed together.
 * Postures are packed as entries of one or five bytes, and the posture messages use the same walk
 * to validate them when writing and when reading. Nothing is shared between calls, but a record
 * read from a frame is a view into it, so the frame's bytes must outlive it.
 */
#include "net/wire/ActorPayloads.h"

#include <optional>

namespace wire {

namespace {

// The top bit of an entry's first byte tells the two forms apart: set, the joint rests and the
// entry ends there; clear, four bytes of angles follow. Joint numbers must therefore stay below
// it.
constexpr uint8_t kRestingJoint = 0x80;
// One byte for the joint and four for the packed angles.
constexpr size_t kWordEntry = 5;

// The frame of the record's kind, read into a copy that replaces r only when every field lay
// inside the frame.
template <class R, class F>
bool ReadFields(std::span<const uint8_t> frame, R& r, F&& fields) {
    CFrameIn in(frame);
    // The kind in the frame must match the record type, so a caller can try a type and get false
    // instead of misread fields.
    if (!in.Ok() || in.Kind() != R::kKind) return false;
    R read;
    // Fields that the reader lambda does not set keep the defaults of the fresh copy, not values
    // from the caller's earlier message.
    if (!fields(in, read) || !in.Ok()) return false;
    r = read;
    return true;
}

// The record goes out without a length, so its size has to be exact; a different one would shift
// the fields behind it.
bool IsRecord(std::span<const uint8_t> record) { return record.size() == kActorRecordSize; }

// The sum as peers form it: a flex below zero borrows from the bits above the twist.
uint32_t JointWord(const CJointEntry& e) {
    // Pivot takes bits 0 to 8, twist 9 to 17 and flex the 14 bits from 18 up. Flex 1, twist 2,
    // pivot 3 give 0x40000 + 0x400 + 3 = 0x40403. Values come back unchanged while twist and pivot
    // lie in 0 … 511 and flex in -8192 … 8191.
    return uint32_t(e.nFlex) * 0x40000u + uint32_t(e.nTwist) * 0x200u + uint32_t(e.nPivot);
}

// Flex keeps its sign; twist and pivot come back as 0 … 511.
CJointEntry EntryOfWord(uint8_t nJoint, uint32_t w) {
    // The cast to a signed type before the shift is what carries the sign down: 0xFFFC0000 gives
    // flex -1. An unsigned shift would give 16383.
    return {nJoint, int32_t(w) >> 18, int32_t(w >> 9 & 0x1FF), int32_t(w & 0x1FF)};
}

}  // namespace

// Returns the bytes written. A written entry has at least one byte, so 0 clearly means failure: a
// joint out of range or too little room.
size_t EncodeJointEntry(std::span<uint8_t> out, const CJointEntry& entry) {
    if (entry.nJoint > kMaxJointIndex) return 0;
    // A joint with all three angles at zero is stored in the short form: joint 5 becomes the
    // single byte 0x85.
    if (entry.nFlex == 0 && entry.nTwist == 0 && entry.nPivot == 0) {
        if (out.empty()) return 0;
        out[0] = uint8_t(kRestingJoint + entry.nJoint);
        return 1;
    }
    if (out.size() < kWordEntry) return 0;
    const uint32_t w = JointWord(entry);
    out[0] = uint8_t(entry.nJoint);
    // The low byte goes first whatever the machine's own order. Joint 7 with the word 0x40403 is
    // stored as 07 03 04 04 00.
    for (size_t k = 0; k < 4; ++k) out[1 + k] = uint8_t(w >> (8 * k));
    return kWordEntry;
}

// Returns the bytes consumed, so a caller can step through a sequence. 0 means that no whole entry
// is there, and entry is then left as it was.
size_t DecodeJointEntry(std::span<const uint8_t> in, CJointEntry& entry) {
    if (in.empty()) return 0;
    if (in[0] >= kRestingJoint) {
        entry = {uint32_t(in[0] - kRestingJoint), 0, 0, 0};
        return 1;
    }
    if (in.size() < kWordEntry) return 0;
    // Each byte is widened before its shift; as a plain int, a fourth byte of 0x80 or more would
    // be shifted into the sign bit.
    const uint32_t w =
        uint32_t(in[1]) | uint32_t(in[2]) << 8 | uint32_t(in[3]) << 16 | uint32_t(in[4]) << 24;
    entry = EntryOfWord(in[0], w);
    return kWordEntry;
}

namespace {

// The number of whole entries, or none when the last one is cut short. The walk goes by runs
// of one kind of entry: a loop's branch, not arithmetic on each byte, finds where the next
// entry starts, so the steps do not wait for the bytes one after another.
std::optional<size_t> PostureEntries(std::span<const uint8_t> bytes) {
    const size_t nSize = bytes.size();
    // For 85 07 03 04 04 00 the second inner loop takes the resting joint (i = 1, n = 1), then the
    // first one takes the five-byte entry (i = 6, n = 2), and the end is met exactly.
    size_t i = 0, n = 0;
    while (i < nSize) {
        while (i < nSize && bytes[i] < kRestingJoint) i += kWordEntry, ++n;
        while (i < nSize && bytes[i] >= kRestingJoint) ++i, ++n;
    }
    // A cut-off last entry carries i past the end: 85 07 03 ends with i = 6 for a size of 3. Empty
    // input never enters the loop and counts as a whole posture of no entries.
    if (i != nSize) return std::nullopt;
    return n;
}

}  // namespace

// Postures arrive and are relayed many times a second: both directions size their output once
// and then write it straight, into the caller's vector and its room, words as whole loads and
// stores.
bool EncodePosture(std::span<const CJointEntry> entries, std::vector<uint8_t>& out) {
    // The first pass checks all joints and adds up the size before out is touched, so a refused
    // posture leaves the caller's bytes unchanged.
    size_t nBytes = 0;
    for (const CJointEntry& e : entries) {
        if (e.nJoint > kMaxJointIndex) return false;
        // The OR is zero exactly when all three angles are. The writing pass must use the same
        // test, or it would fill more or less than the room counted here.
        nBytes += (e.nFlex | e.nTwist | e.nPivot) == 0 ? 1 : kWordEntry;
    }
    // The posture is appended, so a caller can put other bytes in front. The write pointer is
    // formed after the resize, which may move the storage.
    const size_t nAt = out.size();
    out.resize(nAt + nBytes);
    uint8_t* p = out.data() + nAt;
    for (const CJointEntry& e : entries) {
        if ((e.nFlex | e.nTwist | e.nPivot) == 0) {
            *p++ = uint8_t(kRestingJoint + e.nJoint);
            continue;
        }
        p[0] = uint8_t(e.nJoint);
        StoreLittle32(p + 1, JointWord(e));
        p += kWordEntry;
    }
    return true;
}

// Replaces the content of entries, where EncodePosture appends. The bytes are checked as a whole
// first, so on false the caller's entries are still the old ones.
bool DecodePosture(std::span<const uint8_t> bytes, std::vector<CJointEntry>& entries) {
    const std::optional<size_t> nEntries = PostureEntries(bytes);
    if (!nEntries) return false;
    entries.clear();
    entries.reserve(*nEntries);
    const uint8_t* p = bytes.data();  // every entry is known to be whole
    for (size_t n = 0; n < *nEntries; ++n) {
        const uint8_t nFirst = *p;
        if (nFirst >= kRestingJoint) {
            entries.push_back({uint32_t(nFirst - kRestingJoint), 0, 0, 0});
            ++p;
            continue;
        }
        entries.push_back(EntryOfWord(nFirst, LoadLittle32(p + 1)));
        p += kWordEntry;
    }
    return true;
}

bool IsPosture(std::span<const uint8_t> bytes) { return PostureEntries(bytes).has_value(); }

// ---- writers ----

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CWalkTo& r) {
    // The payload is 20 bytes: 12 for the vector and 4 each for the direction and the mode. The
    // number must follow any change to the fields in the chain below.
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 20);
    return out.Vec(r.vTarget).F32(r.fDirection).I32(r.nMode).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CTeleport& r) {
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 20);
    return out.Vec(r.vPosition).F32(r.fRotX).F32(r.fRotY).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CSWalkTo& r) {
    // The name comes last, and TextSize counts it as Text stores it, including the closing zero
    // byte.
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 20 + TextSize(r.strServant));
    return out.Vec(r.vTarget).F32(r.fDirection).I32(r.nFast).Text(r.strServant).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CSTeleport& r) {
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 20 + TextSize(r.strServant));
    return out.Vec(r.vPosition).F32(r.fRotX).F32(r.fRotY).Text(r.strServant).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CPstNotify& r) {
    // Checked before the frame is opened, so a sender cannot put out a posture that the reader at
    // the other end would refuse.
    if (!IsPosture(r.posture)) return -1;
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + r.posture.size());
    return out.Bytes(r.posture).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CSPstNotify& r) {
    // The name's length is measured up to its first zero byte, because that is the part that goes
    // on the wire.
    if (UpToNul(r.strServant).size() > kMaxServantName || !IsPosture(r.posture)) return -1;
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + TextSize(r.strServant) + r.posture.size());
    return out.Text(r.strServant).Bytes(r.posture).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CExpNotify& r) {
    // A given expression has bytes, a numbered one none.
    if ((r.nExpression == CExpNotify::kGiven) == r.expression.empty()) return -1;
    // The expression has no length of its own: it runs to the end of the frame, and the reader
    // takes whatever is left. It must therefore stay the last field.
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 4 + r.expression.size());
    return out.I32(r.nExpression).Bytes(r.expression).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CSExpNotify& r) {
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 4 + TextSize(r.strServant));
    return out.I32(r.nExpression).Text(r.strServant).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CJntNotify& r) {
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 12);
    return out.I32(r.nAxis).I32(r.nJoint).I32(r.nAngle).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CRActorChg& r) {
    if (!IsRecord(r.record)) return -1;
    // The 4 is the blob's length, which is sent in front of it. The record needs none because its
    // size is fixed.
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + kActorRecordSize + 4 + r.blob.size());
    return out.Bytes(r.record).U32(uint32_t(r.blob.size())).Bytes(r.blob).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CRActorEnter& r) {
    if (!IsRecord(r.record)) return -1;
    // The 8 bytes are the actor's address and the blob's length. The filler after the blob is part
    // of the layout and the reader demands it.
    CFrameOut out(buf, r.kKind, dwSender,
                  kPayloadAt + kActorRecordSize + 8 + r.blob.size() + kActorEnterFiller);
    // Where the record goes on after its blob words. The record is sent in three pieces, with
    // zeros in place of those words, so the sender's own values stay at home while the total is
    // still kActorRecordSize.
    constexpr size_t kAfterWords = kActorRecordBlobWordsAt + kActorRecordBlobWordsSize;
    return out.Bytes(r.record.first(kActorRecordBlobWordsAt))
        .Zeros(kActorRecordBlobWordsSize)
        .Bytes(r.record.subspan(kAfterWords))
        .Address(r.dwActor)
        .U32(uint32_t(r.blob.size()))
        .Bytes(r.blob)
        .Zeros(kActorEnterFiller)
        .Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CTplInfoChg& r) {
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 4 + r.scales.size());
    return out.U32(uint32_t(r.scales.size())).Bytes(r.scales).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CInteract& r) {
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 4 + TextSize(r.strInteraction));
    return out.Address(r.dwActor).Text(r.strInteraction).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CConfirm& r) {
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 8 + TextSize(r.strInteraction));
    return out.Address(r.dwActor).I32(r.nAnswer).Text(r.strInteraction).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CFInteract& r) {
    // The name is cut at its first zero byte once and then used for the length, the size and the
    // text, so the three agree. "wave" is sent as the number 4 and five bytes, the last one zero;
    // the reader compares the number with the text it finds.
    const std::string_view name = UpToNul(r.strInteraction);
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 4 + name.size() + 1 + TextSize(r.strGroup));
    return out.U32(uint32_t(name.size())).Text(name).Text(r.strGroup).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CBeginCI& r) {
    // An empty transfer is refused as well as one above the limit, before any piece is announced.
    if (r.nTotal < 1 || r.nTotal > kMaxCITotal) return -1;
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 8);
    return out.U32(r.nTotal).U32(r.nPieces).Finish();
}

int Write(std::span<uint8_t> buf, uint32_t dwSender, const CCI& r) {
    // The same limit is given to CountedBytes in the reader, so a piece that passes here is not
    // too large there.
    if (r.bytes.size() > kMaxCIPiece) return -1;
    CFrameOut out(buf, r.kKind, dwSender, kPayloadAt + 8 + r.bytes.size());
    return out.U32(r.nPiece).U32(uint32_t(r.bytes.size())).Bytes(r.bytes).Finish();
}

// ---- readers ----

bool Read(std::span<const uint8_t> frame, CWalkTo& r) {
    // The chain follows the wire order and stops at the first field that does not fit. The readers
    // below are built in the same way.
    return ReadFields(frame, r, [](CFrameIn& in, CWalkTo& m) {
        return in.Vec(m.vTarget) && in.F32(m.fDirection) && in.I32(m.nMode);
    });
}

bool Read(std::span<const uint8_t> frame, CTeleport& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CTeleport& m) {
        return in.Vec(m.vPosition) && in.F32(m.fRotX) && in.F32(m.fRotY);
    });
}

bool Read(std::span<const uint8_t> frame, CSWalkTo& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CSWalkTo& m) {
        return in.Vec(m.vTarget) && in.F32(m.fDirection) && in.I32(m.nFast) &&
               in.Text(m.strServant);
    });
}

bool Read(std::span<const uint8_t> frame, CSTeleport& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CSTeleport& m) {
        return in.Vec(m.vPosition) && in.F32(m.fRotX) && in.F32(m.fRotY) && in.Text(m.strServant);
    });
}

bool Read(std::span<const uint8_t> frame, CPstNotify& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CPstNotify& m) {
        // Rest takes all that is left in the frame, so nothing can follow a posture. It is then
        // walked once to make sure that its last entry is whole.
        m.posture = in.Rest();
        return IsPosture(m.posture);
    });
}

bool Read(std::span<const uint8_t> frame, CSPstNotify& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CSPstNotify& m) {
        // The name has to be read first: its end is the only thing that shows where the posture
        // begins.
        if (!in.Text(m.strServant)) return false;
        m.posture = in.Rest();
        return IsPosture(m.posture);
    });
}

bool Read(std::span<const uint8_t> frame, CExpNotify& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CExpNotify& m) {
        if (!in.I32(m.nExpression)) return false;
        // A numbered expression is complete with its number, and the expression bytes stay empty.
        // The given kind needs at least one byte, the same rule the writer applies.
        if (m.nExpression != CExpNotify::kGiven) return true;
        m.expression = in.Rest();
        return !m.expression.empty();
    });
}

bool Read(std::span<const uint8_t> frame, CSExpNotify& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CSExpNotify& m) {
        return in.I32(m.nExpression) && in.Text(m.strServant);
    });
}

bool Read(std::span<const uint8_t> frame, CJntNotify& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CJntNotify& m) {
        return in.I32(m.nAxis) && in.I32(m.nJoint) && in.I32(m.nAngle);
    });
}

bool Read(std::span<const uint8_t> frame, CRActorChg& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CRActorChg& m) {
        // UINT32_MAX sets no limit of its own for the blob, leaving the frame's size as the bound.
        return in.Bytes(kActorRecordSize, m.record) && in.CountedBytes(UINT32_MAX, m.blob);
    });
}

bool Read(std::span<const uint8_t> frame, CRActorEnter& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CRActorEnter& m) {
        // The record is taken whole, including the words the writer filled with zeros. The filler
        // is skipped but must be present, so a frame that ends right after the blob is refused.
        return in.Bytes(kActorRecordSize, m.record) && in.Address(m.dwActor) &&
               in.CountedBytes(UINT32_MAX, m.blob) && in.Skip(kActorEnterFiller);
    });
}

bool Read(std::span<const uint8_t> frame, CTplInfoChg& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CTplInfoChg& m) {
        return in.CountedBytes(UINT32_MAX, m.scales);
    });
}

bool Read(std::span<const uint8_t> frame, CInteract& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CInteract& m) {
        return in.Address(m.dwActor) && in.Text(m.strInteraction);
    });
}

bool Read(std::span<const uint8_t> frame, CConfirm& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CConfirm& m) {
        return in.Address(m.dwActor) && in.I32(m.nAnswer) && in.Text(m.strInteraction);
    });
}

bool Read(std::span<const uint8_t> frame, CFInteract& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CFInteract& m) {
        uint32_t nLength = 0;
        // The length sent in front must equal the text's real length, or the frame is refused. The
        // comparison stands after the Text call because the name is known only then.
        return in.U32(nLength) && in.Text(m.strInteraction) && m.strInteraction.size() == nLength &&
               in.Text(m.strGroup);
    });
}

bool Read(std::span<const uint8_t> frame, CBeginCI& r) {
    return ReadFields(
        frame, r, [](CFrameIn& in, CBeginCI& m) { return in.U32(m.nTotal) && in.U32(m.nPieces); });
}

bool Read(std::span<const uint8_t> frame, CCI& r) {
    return ReadFields(frame, r, [](CFrameIn& in, CCI& m) {
        // A piece that claims more than kMaxCIPiece bytes is refused here, even if the frame is
        // long enough to hold them.
        return in.U32(m.nPiece) && in.CountedBytes(kMaxCIPiece, m.bytes);
    });
}

}  // namespace wire
