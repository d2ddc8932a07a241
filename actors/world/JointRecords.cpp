// Joint records, the compact pose peers exchange and posture strings carry, and the pose as
// POSTURE text.
#include <algorithm>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/Instance.h"
#include "base/shell/Programs.h"
#include "net/wire/ActorPayloads.h"

namespace {

// Each whole record as (joint, angles, its bytes); a record cut short ends the walk.
template <class F>
void ForEachRecord(std::span<const uint8_t> records, F&& fn) {
    size_t i = 0;
    while (i < records.size()) {
        wire::CJointEntry e;
        const size_t n = wire::DecodeJointEntry(records.subspan(i), e);
        if (n == 0) return;
        fn(e.nJoint, CAngles{e.nFlex, e.nTwist, e.nPivot}, records.subspan(i, n));
        i += n;
    }
}

// One record at out; its length, 0 when it does not fit or the joint has no record form.
size_t PutRecord(uint32_t nJoint, const CAngles& a, std::span<uint8_t> out) {
    return wire::EncodeJointEntry(out, {nJoint, a[0], a[1], a[2]});
}

}  // namespace

size_t CInstance::EncodeJoints(std::span<uint8_t> buffer) const {
    size_t n = 0;
    for (uint32_t j = 0; j < m_pTarget.size(); ++j) {
        const size_t nPut = PutRecord(j, m_pTarget[j].m_angles, buffer.subspan(n));
        if (nPut == 0) break;
        n += nPut;
    }
    return n;
}

size_t CInstance::EncodePosture(const Posture& posture, std::span<uint8_t> buffer) const {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return 0;
    size_t n = 0;
    const CPosture& joints = posture.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        const CPostureJoint& e = joints.m_pJoints[i];
        int32_t nJoint = -1;
        if (!pTemplate->FindJoint(e.m_nAtom, nJoint)) continue;
        const size_t nPut =
            PutRecord(uint32_t(nJoint), {e.m_nValues[0], e.m_nValues[1], e.m_nValues[2]},
                      buffer.subspan(n));
        if (nPut == 0) break;
        n += nPut;
    }
    return n;
}

// Joint numbers come from peers and scripts: one the instance lacks is skipped.
void CInstance::DecodeRecords(std::span<const uint8_t> records, bool bLerp) {
    ForEachRecord(records, [&](uint32_t nJoint, const CAngles& a, std::span<const uint8_t>) {
        if (nJoint >= m_pTarget.size()) return;
        if (a == CAngles{0, 0, 0})
            bLerp ? ZeroJointLerp(int32_t(nJoint)) : ZeroJoint(int32_t(nJoint));
        else if (bLerp)
            AsActor()->SetJointAnglesLerp(int32_t(nJoint), a[0], a[1], a[2]);
        else
            AsActor()->SetJointAngles(int32_t(nJoint), a[0], a[1], a[2]);
    });
}

void CInstance::DecodeJoints(std::span<const uint8_t> records) { DecodeRecords(records, false); }

void CInstance::DecodeJointsLerp(std::span<const uint8_t> records) {
    DecodeRecords(records, true);
}

void CInstance::ReceiveJoints(std::span<const uint8_t> records) {
    std::swap(m_pRecvJoints, m_pRecvJoints2);
    m_nRecvJoints2 = m_nRecvJoints;
    m_nRecvJoints = 0;
    m_pRecvJoints.resize(m_pTarget.size() * kRecvBytesPerJoint);
    ForEachRecord(records, [&](uint32_t nJoint, const CAngles& a, std::span<const uint8_t> bytes) {
        if (nJoint >= m_pTarget.size()) return;
        // A joint named twice cannot push the kept records past their buffer.
        if (m_nRecvJoints + bytes.size() <= m_pRecvJoints.size()) {
            std::copy(bytes.begin(), bytes.end(), m_pRecvJoints.begin() + m_nRecvJoints);
            m_nRecvJoints += uint32_t(bytes.size());
        }
        if (a == CAngles{0, 0, 0})
            ZeroJointLerp(int32_t(nJoint));
        else
            AsActor()->SetJointAnglesLerp(int32_t(nJoint), a[0], a[1], a[2]);
    });
}

namespace {

// The current targets as a posture of the template's joints.
Posture PoseAsPosture(const CTemplate& tpl, const std::vector<CJointTarget>& targets) {
    std::vector<PostureJointEntry> entries;
    const std::vector<TemplatePart>& parts = tpl.Arrays().parts;
    for (size_t j = 0; j < parts.size() && j < targets.size(); ++j)
        if (parts[j].nJoint) entries.push_back({parts[j].nJoint, targets[j].m_angles});
    Posture posture;
    posture.SetJoints(entries);
    return posture;
}

}  // namespace

std::string CInstance::PostureText() const {
    const CTemplate* pTemplate = Template();
    return pTemplate ? PostureJointLines(PoseAsPosture(*pTemplate, m_pTarget)) : std::string();
}

bool CInstance::PostureToClipboard() const {
    const std::string s = PostureText();
    return CopyToClipboard(s.c_str(), s.size());
}

bool CInstance::PostureToSource(const std::string& strName) const {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return false;
    return StorePostureSource(PoseAsPosture(*pTemplate, m_pTarget), strName.c_str());
}
