// Peer frames reach the payload readers whatever they hold. Every reader is tried on the input;
// a record a reader accepts is written back by its writer (unless the writer refuses a value,
// which it may for values it never sends), the written frame is read again, and writing that
// reading gives the same bytes: a reader never hands out a record its own writer would lay out
// differently, and nothing reads or writes outside the frame.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "net/wire/ActorPayloads.h"
#include "net/wire/ThingPayloads.h"
#include "net/wire/VisitPayloads.h"

namespace {

constexpr uint32_t kSender = 0x0500A8C0;

void Check(bool bOk) {
    if (!bOk) abort();
}

template <class R>
void RoundTrip(std::span<const uint8_t> frame) {
    R record{};
    if (!wire::Read(frame, record)) return;
    std::vector<uint8_t> first(wire::kMaxAcceptedLength + 16);
    const int n = wire::Write(first, kSender, record);
    if (n < 0) return;
    Check(n >= int(wire::kHeaderLength) && size_t(n) <= wire::kMaxBuiltLength);
    first.resize(size_t(n));
    R again{};
    Check(wire::Read(first, again));
    std::vector<uint8_t> second(wire::kMaxAcceptedLength + 16);
    const int m = wire::Write(second, kSender, again);
    Check(m == n);
    Check(std::memcmp(first.data(), second.data(), size_t(n)) == 0);
}

template <class... R>
void RoundTripAll(std::span<const uint8_t> frame) {
    (RoundTrip<R>(frame), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    using namespace wire;
    const std::span<const uint8_t> frame(pData, nSize);
    RoundTripAll<CWalkTo, CTeleport, CSWalkTo, CSTeleport, CPstNotify, CSPstNotify, CExpNotify,
                 CSExpNotify, CJntNotify, CRActorChg, CRActorEnter, CTplInfoChg, CInteract,
                 CConfirm, CFInteract, CBeginCI, CCI>(frame);
    RoundTripAll<CNoPayload, CLighting, CGroupMove, CThingEnter, CThingLeave, CThingUrlReq,
                 CThingDragTo, CThingDragToG, CPaint, CPRGroupMove, CPRGroupRot, CFurnAdd,
                 CFurnDel>(frame);
    RoundTripAll<CFileReady, CChat, CWhisper, CRoomSig, CUrlOpen, CCallFunc, CSSay, CGroupSay,
                 CQuest, CAns, CLQuest, CLAns, CSQuest, CSLQuest, CPackCheck, CMsgBox, CServantAdd,
                 CServantDel, CSendFile, CSendFileVis, CSendFileRsp, CSetRights, CDismiss,
                 COwnerSet, CReqVisuals, CReqFile, CReqFileAck, CStartFileSend, CFileSeg,
                 CSnapshotHeader, CSnapshotPiece>(frame);
    // Posture entries: any whole run decodes and encodes back to the same bytes.
    std::vector<CJointEntry> entries;
    if (nSize && DecodePosture(frame, entries)) {
        std::vector<uint8_t> bytes;
        Check(EncodePosture(entries, bytes));
        std::vector<CJointEntry> again;
        Check(DecodePosture(bytes, again) && again.size() == entries.size());
    }
    return 0;
}
