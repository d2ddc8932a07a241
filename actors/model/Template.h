#pragma once

// The skeleton template and the compiled posture as the compiler fills them.
#include <cstdint>
#include <span>
#include <vector>

#include "script/compiler/TemplateCompile.h"
#include "script/runtime/SimSpecial.h"

class CTemplate {
public:
    uint32_t m_nName = 0;
    uint32_t m_nParent = 0;  // the parent template's atom, 0 for none
    // Entry 0 the origin, entry n + 1 part n.
    std::vector<TemplateLink> m_links;

    // Copies the part arrays (with their joints) and the muscle list in.
    void SetArrays(std::span<const TemplatePart> parts, std::span<const TemplateMuscle> muscles);
    // Copies them out with sizes and points multiplied by (sx, sy, sz): the part count.
    uint32_t GetArrays(TemplateArrays& out, uint32_t& nMuscles, float sx, float sy, float sz) const;
    uint32_t PartCount() const { return uint32_t(m_arrays.parts.size()); }
    const TemplateArrays& Arrays() const { return m_arrays; }

    // Takes a compilation's result.
    void Fill(const CompiledTemplate& compiled);
    // Back to the compiler's form, for the tree print.
    CompiledTemplate ToCompiled() const;

private:
    TemplateArrays m_arrays;
};

class Posture {
public:
    uint32_t m_nName = 0;

    void SetJoints(std::span<const PostureJointEntry> joints);
    void SetMuscles(std::span<const PostureMuscleEntry> muscles);
    // The joints as the runtime reads them; valid while the posture lives.
    const CPosture& Joints() const { return m_view; }
    const std::vector<PostureMuscleEntry>& Muscles() const { return m_muscles; }

    void Fill(const CompiledPosture& compiled);
    CompiledPosture ToCompiled() const;

private:
    std::vector<CPostureJoint> m_joints;
    std::vector<PostureMuscleEntry> m_muscles;
    CPosture m_view;
};
