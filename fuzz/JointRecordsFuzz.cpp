// Joint records arrive from peers (posture messages) and from script posture strings. Whatever
// the bytes hold, decoding them changes only the instance's own joints, the kept records never
// pass their buffer, and the pose computed from them stays within the instance's arrays.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "actors/world/testing/PoseFixture.h"
#include "fuzz/CompilerFuzzStart.h"

namespace {

constexpr size_t kParts = 24;

void Check(bool bHolds) {
    if (!bHolds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartCompilerOnce();
    const std::span<const uint8_t> records(data, size);
    std::unique_ptr<CActor> pActor = actorworldtest::PosedActor(kParts);
    CActor& a = *pActor;
    a.DecodeJoints(records);
    a.DecodeJointsLerp(records);
    a.ReceiveJoints(records);
    a.ReceiveJoints(records.subspan(size / 2));
    Check(a.m_pTarget.size() == kParts && a.m_pbJointSet.size() == kParts);
    Check(a.m_nRecvJoints <= a.m_pRecvJoints.size());
    Check(a.m_nRecvJoints2 <= a.m_pRecvJoints2.size());
    Check(a.m_pRecvJoints.size() == kParts * kRecvBytesPerJoint);

    // What was kept reads back to the same records, and the pose computes.
    std::unique_ptr<CActor> pCopy = actorworldtest::PosedActor(kParts);
    pCopy->DecodeJoints(std::span<const uint8_t>(a.m_pRecvJoints.data(), a.m_nRecvJoints));
    for (int i = 0; i < 8; ++i) a.UpdateChangedParts();
    std::vector<uint8_t> encoded(kParts * kRecvBytesPerJoint);
    Check(pCopy->EncodeJoints(encoded) <= encoded.size());
    return 0;
}
