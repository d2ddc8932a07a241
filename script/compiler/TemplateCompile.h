#pragma once

// The compiler's TEMPLATE and POSTURE entries. The actor model sits above the compiler, so the
// entries fill neutral records of their own, which the actor model copies into its templates and
// postures, and reach the template cache for PARENT through a hook the actor model installs.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCompiler;

inline constexpr uint32_t kMaxTemplateParts = 100;
inline constexpr uint32_t kMaxTemplateMuscles = 99;
inline constexpr uint32_t kMaxPostureJoints = 100;
inline constexpr uint32_t kMaxPostureMuscles = 100;

// A part's joint parent: the origin, or not jointed yet.
inline constexpr int32_t kJointOrigin = -1;
inline constexpr int32_t kJointNone = -2;

using TemplateVec = std::array<float, 3>;

// One part of a template with the joint that hangs it on its parent.
struct TemplatePart {
    uint16_t nName = 0;
    TemplateVec size{}, centre{};
    uint16_t nJoint = 0;
    int32_t nParent = kJointNone;
    TemplateVec flex{1, 0, 0}, twist{0, 1, 0}, pivot{0, 0, 1};
    TemplateVec from{}, to{};
    // Minimum and maximum of flex, twist and pivot, degrees.
    std::array<int32_t, 6> range{};
    std::array<int32_t, 3> rest{};
    int32_t nNonBBox = 0, nHeadPart = 0;
    int32_t nFirstMuscle = 0, nMuscleCount = 0;
    bool operator==(const TemplatePart&) const = default;
};

struct TemplateMuscle {
    uint16_t nName = 0;
    float fValue = 0;
    bool operator==(const TemplateMuscle&) const = default;
};

// Per part and for the origin (entry 0, the parts from entry 1): part indexes, -1 for none.
struct TemplateLink {
    int32_t nFirstChild = -1;
    int32_t nNextSibling = -1;
    bool operator==(const TemplateLink&) const = default;
};

// The part, joint and muscle arrays of a template; muscles grouped by part in part order.
struct TemplateArrays {
    std::vector<TemplatePart> parts;
    std::vector<TemplateMuscle> muscles;
};

// What a TEMPLATE compilation yields.
struct CompiledTemplate {
    uint32_t nName = 0;
    uint32_t nParent = 0;  // the parent template's atom, 0 for none
    TemplateArrays arrays;
    std::vector<TemplateLink> links;
};

struct PostureJointEntry {
    uint32_t nJoint = 0;
    std::array<int32_t, 3> angles{};  // flex, twist, pivot in 0..359
    bool operator==(const PostureJointEntry&) const = default;
};

struct PostureMuscleEntry {
    uint32_t nMuscle = 0;
    float fValue = 0;
    uint32_t nPart = 0;
    bool operator==(const PostureMuscleEntry&) const = default;
};

struct CompiledPosture {
    uint32_t nName = 0;
    std::vector<PostureJointEntry> joints;
    std::vector<PostureMuscleEntry> muscles;
};

// The third argument of CompileTemplate besides an editor: none, and none with any first PART.
inline void* const kTemplateNoEditor = reinterpret_cast<void*>(~uintptr_t(0));
inline void* const kTemplateAnyFirstPart = reinterpret_cast<void*>(~uintptr_t(1));

// 1, or 0 when a level -1 error ended the compilation (the record is then incomplete).
int CompileTemplate(CCompiler& c, const char* pszText, CompiledTemplate& out, void* pEditor);
int CompilePosture(CCompiler& c, const char* pszText, CompiledPosture& out, void* pEditor);

// Multiplies sizes, centres and the FROM and TO points by the scale.
void ScaleTemplateArrays(TemplateArrays& arrays, const TemplateVec& scale);

// The child links of the arrays: origin first, then every part, children in ascending order.
std::vector<TemplateLink> TemplateChildLinks(const std::vector<TemplatePart>& parts);

// The tree of a compiled template or posture as text: parts, joints, muscles and child links.
std::string TemplateTreeText(const CompiledTemplate& t);
std::string PostureTreeText(const CompiledPosture& p);
