/*
 * Turns records about things, groups, furniture, paints and lighting into frames and back. A
 * writer sums the exact frame length first, because CFrameOut takes it in its constructor, then
 * chains the fields and lets Finish give the result. Most readers pass a lambda with the field
 * order to ReadKindFields, while the two records that carry their kind as a value check it against
 * a short list instead. Nothing ties a writer to its reader but the order of the calls, so a
 * layout change has to be made in both.
 */
#include "net/wire/ThingPayloads.h"

namespace wire {

namespace {

// Sizes on the wire in bytes: an integer or a float takes one word, a vector three of them, 3 * 4
// = 12.
constexpr size_t kWord = 4;
constexpr size_t kVector = 12;

// Shared by the writer and the reader of CNoPayload, so a kind added here is accepted in both
// directions at once.
bool IsNoPayloadKind(uint16_t nKind) {
    return nKind == MG_PING || nKind == MG_RACTORLEAVE || nKind == MG_THINGALLGONE ||
           nKind == MG_FURNALLGONE || nKind == MG_PAINTALLGONE;
}

// Both kinds carry the same layout, so one record serves them and its nKind tells which it was.
bool IsThingEnterKind(uint16_t nKind) { return nKind == MG_THINGENTER || nKind == MG_THINGREFRESH; }

// The record is filled from a copy read to its end, so a frame refused halfway leaves it as it
// was.
template <class T, class Fields>
bool ReadKindFields(std::span<const uint8_t> frame, T& r, Fields fields) {
    CFrameIn in(frame);
    // Ok comes first, so the kind is only compared once the frame itself has been accepted.
    if (!in.Ok() || in.Kind() != T::kKind) return false;
    T read;
    // The lambdas join their reads with &&, so the first field that fails ends the reading and the
    // fields after it are not tried.
    if (!fields(in, read)) return false;
    // The texts are string views, which own no characters; the bytes behind them have to outlive
    // the record.
    r = read;
    return true;
}

}  // namespace

int Write(std::span<uint8_t> out, uint32_t dwSender, const CNoPayload& r) {
    // nKind is a plain field that a caller can set to anything, so it is checked before a frame is
    // begun.
    if (!IsNoPayloadKind(r.nKind)) return -1;
    return CFrameOut(out, r.nKind, dwSender, kHeaderLength).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CLighting& r) {
    // Three words and one vector make 3 * 4 + 12 = 24 bytes after the header.
    CFrameOut frame(out, CLighting::kKind, dwSender, kHeaderLength + 3 * kWord + kVector);
    return frame.I32(r.nAmbient).I32(r.nDiffuse).I32(r.nFlags).Vec(r.vDirection).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CGroupMove& r) {
    CFrameOut frame(out, CGroupMove::kKind, dwSender,
                    kHeaderLength + kWord + kVector + TextSize(r.strName));
    return frame.U32(r.nGroup).Vec(r.vPosition).Text(r.strName).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingEnter& r) {
    // Any other kind would put this long layout under a number whose reader expects different
    // fields.
    if (!IsThingEnterKind(r.nKind)) return -1;
    // Id, position, placement, five numbers, the 64-bit time, the size, three texts.
    const size_t nLength = kHeaderLength + kWord + kVector + r.afPlacement.size() * kWord +
                           5 * kWord + 2 * kWord + kWord + TextSize(r.strName) +
                           TextSize(r.strTitle) + TextSize(r.strLink);
    // Without the texts the fields take 4 + 12 + 48 + 20 + 8 + 4 = 96 bytes after the header; the
    // 48 are the twelve placement floats.
    CFrameOut frame(out, r.nKind, dwSender, nLength);
    frame.U32(r.nId).Vec(r.vPosition).F32s(r.afPlacement);
    // The 64-bit time travels as two words, the low one first: 0x0000000100000002 goes out as 2,
    // then 1. The cast to uint32_t drops the upper half for the first word, and the shift brings
    // it down for the second.
    frame.I32(r.nSupportGroup)
        .I32(r.nResolutionStep)
        .I32(r.nWallSizeStep)
        .I32(r.nPictureWidth)
        .I32(r.nPictureHeight)
        .U32(uint32_t(r.nWriteTime))
        .U32(uint32_t(r.nWriteTime >> 32))
        .U32(r.nSize)
        .Text(r.strName)
        .Text(r.strTitle)
        .Text(r.strLink);
    return frame.Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingLeave& r) {
    return CFrameOut(out, CThingLeave::kKind, dwSender, kHeaderLength + kWord).U32(r.nId).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingUrlReq& r) {
    return CFrameOut(out, CThingUrlReq::kKind, dwSender, kHeaderLength + kWord).U32(r.nId).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingDragTo& r) {
    // The four words are the id, the type, the section and the extra value; the position lies
    // between the second and the third.
    CFrameOut frame(out, CThingDragTo::kKind, dwSender, kHeaderLength + 4 * kWord + kVector);
    return frame.U32(r.nId).I32(r.nType).Vec(r.vPosition).I32(r.nSection).I32(r.nExtra).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CThingDragToG& r) {
    CFrameOut frame(out, CThingDragToG::kKind, dwSender,
                    kHeaderLength + 2 * kWord + kVector + TextSize(r.strGroup));
    // The group number follows the position here, whereas CGroupMove puts it before. The byte
    // count would be the same either way, so a swapped order would not show in the length.
    return frame.U32(r.nId).Vec(r.vPosition).U32(r.nGroup).Text(r.strGroup).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CPaint& r) {
    CFrameOut frame(out, CPaint::kKind, dwSender, kHeaderLength + kWord + TextSize(r.strText));
    return frame.U32(r.nNumber).Text(r.strText).Finish();
}

// Unlike CGroupMove this layout has no group number, so the name alone identifies the group.
int Write(std::span<uint8_t> out, uint32_t dwSender, const CPRGroupMove& r) {
    CFrameOut frame(out, CPRGroupMove::kKind, dwSender,
                    kHeaderLength + kVector + TextSize(r.strName));
    return frame.Vec(r.vPosition).Text(r.strName).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CPRGroupRot& r) {
    // The angle is a signed whole number, so a negative turn survives the trip but a fraction of a
    // degree cannot be sent.
    CFrameOut frame(out, CPRGroupRot::kKind, dwSender, kHeaderLength + kWord + TextSize(r.strName));
    return frame.I32(r.nDegrees).Text(r.strName).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CFurnAdd& r) {
    // The furniture record is sent as one text and is not parsed here, in either direction.
    CFrameOut frame(out, CFurnAdd::kKind, dwSender,
                    kHeaderLength + kVector + TextSize(r.strRecord));
    return frame.Vec(r.vPosition).Text(r.strRecord).Finish();
}

int Write(std::span<uint8_t> out, uint32_t dwSender, const CFurnDel& r) {
    CFrameOut frame(out, CFurnDel::kKind, dwSender, kHeaderLength + TextSize(r.strName));
    return frame.Text(r.strName).Finish();
}

bool Read(std::span<const uint8_t> frame, CNoPayload& r) {
    CFrameIn in(frame);
    // With no fields to read, the kind is the whole message. It is stored only after the check, so
    // no temporary record is needed.
    if (!in.Ok() || !IsNoPayloadKind(in.Kind())) return false;
    r.nKind = in.Kind();
    return true;
}

bool Read(std::span<const uint8_t> frame, CLighting& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CLighting& l) {
        return in.I32(l.nAmbient) && in.I32(l.nDiffuse) && in.I32(l.nFlags) && in.Vec(l.vDirection);
    });
}

bool Read(std::span<const uint8_t> frame, CGroupMove& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CGroupMove& m) {
        return in.U32(m.nGroup) && in.Vec(m.vPosition) && in.Text(m.strName);
    });
}

// ReadKindFields needs a fixed T::kKind, which this record lacks, so its steps are repeated here
// with a test for two kinds.
bool Read(std::span<const uint8_t> frame, CThingEnter& r) {
    CFrameIn in(frame);
    if (!in.Ok() || !IsThingEnterKind(in.Kind())) return false;
    CThingEnter t;
    t.nKind = in.Kind();
    // The halves of the time are read into locals, since the record holds only the joined value.
    uint32_t nTimeLow = 0, nTimeHigh = 0;
    const bool bOk =
        in.U32(t.nId) && in.Vec(t.vPosition) && in.F32s(t.afPlacement) && in.I32(t.nSupportGroup) &&
        in.I32(t.nResolutionStep) && in.I32(t.nWallSizeStep) && in.I32(t.nPictureWidth) &&
        in.I32(t.nPictureHeight) && in.U32(nTimeLow) && in.U32(nTimeHigh) && in.U32(t.nSize) &&
        in.Text(t.strName) && in.Text(t.strTitle) && in.Text(t.strLink);
    if (!bOk) return false;
    // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    // The halves 2 and 1 give back 0x0000000100000002.
    t.nWriteTime = uint64_t(nTimeHigh) << 32 | nTimeLow;
    r = t;
    return true;
}

bool Read(std::span<const uint8_t> frame, CThingLeave& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CThingLeave& t) { return in.U32(t.nId); });
}

bool Read(std::span<const uint8_t> frame, CThingUrlReq& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CThingUrlReq& t) { return in.U32(t.nId); });
}

bool Read(std::span<const uint8_t> frame, CThingDragTo& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CThingDragTo& t) {
        return in.U32(t.nId) && in.I32(t.nType) && in.Vec(t.vPosition) && in.I32(t.nSection) &&
               in.I32(t.nExtra);
    });
}

bool Read(std::span<const uint8_t> frame, CThingDragToG& r) {
    // The order inside the lambda is the wire order, because && evaluates from left to right.
    return ReadKindFields(frame, r, [](CFrameIn& in, CThingDragToG& t) {
        return in.U32(t.nId) && in.Vec(t.vPosition) && in.U32(t.nGroup) && in.Text(t.strGroup);
    });
}

bool Read(std::span<const uint8_t> frame, CPaint& r) {
    return ReadKindFields(
        frame, r, [](CFrameIn& in, CPaint& p) { return in.U32(p.nNumber) && in.Text(p.strText); });
}

bool Read(std::span<const uint8_t> frame, CPRGroupMove& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CPRGroupMove& m) {
        return in.Vec(m.vPosition) && in.Text(m.strName);
    });
}

bool Read(std::span<const uint8_t> frame, CPRGroupRot& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CPRGroupRot& m) {
        return in.I32(m.nDegrees) && in.Text(m.strName);
    });
}

bool Read(std::span<const uint8_t> frame, CFurnAdd& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CFurnAdd& a) {
        return in.Vec(a.vPosition) && in.Text(a.strRecord);
    });
}

bool Read(std::span<const uint8_t> frame, CFurnDel& r) {
    return ReadKindFields(frame, r, [](CFrameIn& in, CFurnDel& d) { return in.Text(d.strName); });
}

}  // namespace wire
