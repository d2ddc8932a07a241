/*
 * Packs a shot record into a peer frame and unpacks it again, with a tail that depends on the
 * target type; both directions must keep the same field order.
 */
#include "net/wire/ShotPayloads.h"

namespace wire {

int Write(std::span<uint8_t> out, uint32_t dwSender, const CShotDesc& r) {
    // The 54 includes the frame header: the fields themselves take 4 + 2 * 12 + 3 * 4 = 40 bytes.
    size_t nLength = kShotFixedLength;
    if (r.nTargetType == CT_ACTOR) nLength += 4;
    if (r.nTargetType == CT_GROUP) nLength += TextSize(r.strGroup);
    CFrameOut frame(out, CShotDesc::kKind, dwSender, nLength);
    frame.U32(r.nId).Vec(r.vFrom).Vec(r.vTo).I32(r.nTargetType).I32(r.nTargetData).I32(r.nFlags);
    if (r.nTargetType == CT_ACTOR) frame.Address(r.dwTarget);
    if (r.nTargetType == CT_GROUP) frame.Text(r.strGroup);
    return frame.Finish();
}

bool Read(std::span<const uint8_t> frame, CShotDesc& r) {
    CFrameIn in(frame);
    if (!in.Ok() || in.Kind() != CShotDesc::kKind) return false;
    CShotDesc s;
    if (!in.U32(s.nId) || !in.Vec(s.vFrom) || !in.Vec(s.vTo) || !in.I32(s.nTargetType) ||
        !in.I32(s.nTargetData) || !in.I32(s.nFlags))
        return false;
    // The type read just above decides whether a tail is expected, so it has to be read first.
    if (s.nTargetType == CT_ACTOR && !in.Address(s.dwTarget)) return false;
    if (s.nTargetType == CT_GROUP && !in.Text(s.strGroup)) return false;
    r = s;
    return true;
}

}  // namespace wire
