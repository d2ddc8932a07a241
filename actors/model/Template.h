#pragma once

// The skeleton template and the compiled posture as the compiler fills them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "script/compiler/TemplateCompile.h"
#include "script/runtime/SimSpecial.h"

class CActor;
struct Routine;

// Shared ownership lets an actor made from a template keep that very template.
class CTemplate : public std::enable_shared_from_this<CTemplate> {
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
    // Part nPart to change in place (the part editors); null outside the parts.
    TemplatePart* Part(int32_t nPart) {
        return nPart >= 0 && size_t(nPart) < m_arrays.parts.size() ? &m_arrays.parts[size_t(nPart)]
                                                                   : nullptr;
    }
    // The first part named by the atom (a bone's part); -1 for none or atom 0.
    int32_t PartOfName(uint32_t nAtom) const {
        if (nAtom == 0) return -1;
        for (size_t i = 0; i < m_arrays.parts.size(); ++i)
            if (m_arrays.parts[i].nName == nAtom) return int32_t(i);
        return -1;
    }

    // Takes a compilation's result.
    void Fill(const CompiledTemplate& compiled);
    // Back to the compiler's form, for the tree print.
    CompiledTemplate ToCompiled() const;

    // No parts, no muscles, no links; name and parent stay.
    void Clear();
    void Free() { Clear(); }
    // Everything of the source, in arrays of this template's own.
    void CopyFrom(const CTemplate& source);
    // Sizes, origins, FROM and TO points of every part, component-wise.
    void ScaleAll(double x, double y, double z);
    // The part's size, origin and TO point, and the FROM points of the joints hung on it, so
    // that every joint stays on the scaled box. Nothing for a part that does not exist.
    void ScalePart(int32_t nPart, double x, double y, double z);
    // The index of the joint of the atom; false when the template has none of that name.
    bool FindJoint(uint32_t nJoint, int32_t& nIndex) const;
    // The part of the name atom and, among its muscles, the one of the muscle atom (its index in
    // the template's muscle array); false when either is missing.
    bool FindMuscle(uint32_t nPartAtom, uint32_t nMuscleAtom, int32_t& nPart,
                    int32_t& nMuscle) const;
    // The name of part nPart; null outside the parts.
    const char* GetPartName(int32_t nPart) const;

    // The template as text (a name with a blank quoted), NUL-terminated in nSize bytes: its
    // length, or -1 with an empty text when it does not fit (a cut text would compile to another
    // skeleton).
    int32_t WriteText(char* pBuffer, size_t nSize) const;
    // The same without the PART and JOINT blocks of the listed parts.
    int32_t WriteTextExcept(char* pBuffer, size_t nSize, std::span<const int32_t> except) const;
    // The text on the clipboard; false when it does not fit 32767 bytes or the clipboard fails.
    bool ToClipboard() const;

    // Makes an actor of this template: pActor is set first, then the template is bound (the
    // atom nName, or this template's own), then the soul (nSoul, or the template's name), and
    // the routine of SetActorInitRoutine hears of it. Non-zero when template and soul were
    // bound; on failure pActor still holds the actor, for the caller to let go.
    int CreateActor(std::shared_ptr<CActor>& pActor, uint32_t nName, uint32_t nSoul) const;

private:
    TemplateArrays m_arrays;
};

class Posture {
public:
    uint32_t m_nName = 0;

    Posture() = default;
    // The joint view points into this posture's own array.
    Posture(const Posture& other) : m_nName(other.m_nName) { CopyFrom(other); }
    Posture& operator=(const Posture& other) {
        if (this != &other) {
            m_nName = other.m_nName;
            CopyFrom(other);
        }
        return *this;
    }

    // No joints, no muscles; the name stays.
    void Clear();
    void FreeData() { Clear(); }
    // The joints and muscles of the source; the name stays.
    void CopyFrom(const Posture& source);
    // One joint per template joint at its rest angles, no muscles: the rest posture.
    void FromTemplate(const CTemplate& source);

    void SetJoints(std::span<const PostureJointEntry> joints);
    void SetMuscles(std::span<const PostureMuscleEntry> muscles);
    // The joints as the runtime reads them; valid while the posture lives.
    const CPosture& Joints() const { return m_view; }
    const std::vector<PostureMuscleEntry>& Muscles() const { return m_muscles; }

    void Fill(const CompiledPosture& compiled);
    CompiledPosture ToCompiled() const;

private:
    void SetView() { m_view = {uint32_t(m_joints.size()), m_joints.data()}; }

    std::vector<CPostureJoint> m_joints;
    std::vector<PostureMuscleEntry> m_muscles;
    CPosture m_view;
};

// The routine that hears of every actor CTemplate::CreateActor makes, with the actor and the
// result; null for none. Answers the previous one.
std::shared_ptr<Routine> SetActorInitRoutine(std::shared_ptr<Routine> pRoutine);
std::shared_ptr<Routine> ActorInitRoutine();

// The joint lines of POSTURE text: "%3d %3d %3d %s\r\n" per joint, 360 taken off angles of 360
// and more.
std::string PostureJointLines(const Posture& posture);
// Writes the posture as POSTURE text (joints only) and stores it as the POSTURE source of
// pszName (null: the posture's own name), which drops its compiled form. False without a store
// or for a name that the text cannot carry.
bool StorePostureSource(const Posture& posture, const char* pszName = nullptr);

// The joint setters of an actor: nothing for a joint the actor does not have; else the joint is
// marked set, and a new angle is stored and marks the joint changed.
void SetJointFlex(CActor* pActor, int32_t nJoint, int32_t nAngle);
void SetJointTwist(CActor* pActor, int32_t nJoint, int32_t nAngle);
