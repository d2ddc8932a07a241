#include "actors/model/Template.h"

void CTemplate::SetArrays(std::span<const TemplatePart> parts,
                          std::span<const TemplateMuscle> muscles) {
    m_arrays.parts.assign(parts.begin(), parts.end());
    m_arrays.muscles.assign(muscles.begin(), muscles.end());
}

uint32_t CTemplate::GetArrays(TemplateArrays& out, uint32_t& nMuscles, float sx, float sy,
                              float sz) const {
    out = m_arrays;
    ScaleTemplateArrays(out, {sx, sy, sz});
    nMuscles = uint32_t(out.muscles.size());
    return PartCount();
}

void CTemplate::Fill(const CompiledTemplate& compiled) {
    m_nName = compiled.nName;
    m_nParent = compiled.nParent;
    SetArrays(compiled.arrays.parts, compiled.arrays.muscles);
    m_links = compiled.links;
}

CompiledTemplate CTemplate::ToCompiled() const { return {m_nName, m_nParent, m_arrays, m_links}; }

void Posture::SetJoints(std::span<const PostureJointEntry> joints) {
    m_joints.clear();
    for (const PostureJointEntry& joint : joints)
        m_joints.push_back({joint.nJoint, {joint.angles[0], joint.angles[1], joint.angles[2]}});
    m_view = {uint32_t(m_joints.size()), m_joints.data()};
}

void Posture::SetMuscles(std::span<const PostureMuscleEntry> muscles) {
    m_muscles.assign(muscles.begin(), muscles.end());
}

void Posture::Fill(const CompiledPosture& compiled) {
    m_nName = compiled.nName;
    SetJoints(compiled.joints);
    SetMuscles(compiled.muscles);
}

CompiledPosture Posture::ToCompiled() const {
    CompiledPosture compiled{m_nName, {}, m_muscles};
    for (const CPostureJoint& joint : m_joints)
        compiled.joints.push_back(
            {joint.m_nAtom, {joint.m_nValues[0], joint.m_nValues[1], joint.m_nValues[2]}});
    return compiled;
}
