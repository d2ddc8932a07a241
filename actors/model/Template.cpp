/*
 * Holds skeleton templates and postures in the form the runtime uses, and turns them back into
 * source text. A compilation's result enters through Fill; from there a template can be scaled,
 * searched, written as TEMPLATE text or made into an actor, and a posture can be stored again as
 * POSTURE source. Actor creation and joint changes go through the actors port. The actor init
 * routine is shared program state behind its own lock, and a posture's joint view must be renewed
 * whenever its joint array changes.
 */
#include "actors/model/Template.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "base/shell/Programs.h"
#include "base/sync/SpinLock.h"
#include "base/math/Vector.h"
#include "base/ports/ActorsPort.h"
#include "geometry/VectorOps.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"

namespace {

constexpr size_t kClipboardText = 32767;

const char* AtomName(uint32_t nAtom) {
    const char* psz = nAtom ? GetAtomText(nAtom) : nullptr;
    return psz ? psz : "";
}

// One number with two decimals, compacted: ".00" goes (100.00 gives 100, 0.00 gives 0), else a
// lone zero before the point goes (0.50 gives .50, -0.25 gives -.25).
std::string Number(double f) {
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.2f", f);
    std::string s = sz;
    // This test has to come before the next two: 0.00 would otherwise lose its leading zero and
    // become .00. Only a full .00 is cut, so 10.50 stays 10.50.
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, ".00") == 0) return s.substr(0, s.size() - 3);
    if (s.compare(0, 2, "0.") == 0) return s.substr(1);
    if (s.compare(0, 3, "-0.") == 0) return "-" + s.substr(2);
    return s;
}

std::string Numbers(const TemplateVec& v) {
    return " " + Number(v[0]) + " " + Number(v[1]) + " " + Number(v[2]);
}

bool IsZero(const TemplateVec& v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

std::string Format(const char* pszFormat, auto... args) {
    // The first call only measures, the second writes. The extra byte in the second size is the
    // string's own terminator, and a failed measurement (negative) gives an empty string.
    int n = std::snprintf(nullptr, 0, pszFormat, args...);
    std::string s(size_t(std::max(n, 0)), '\0');
    std::snprintf(s.data(), s.size() + 1, pszFormat, args...);
    return s;
}

// Writes all PART blocks before the JOINT blocks, so that joints refer to parts listed above them.
// Excluded entries are skipped by index and the arrays are not renumbered, because nParent and
// nFirstMuscle count in the full arrays. A template without parts gives the heading line alone.
std::string TemplateText(const CTemplate& t, std::span<const int32_t> except) {
    const TemplateArrays& a = t.Arrays();
    auto excluded = [&](size_t i) {
        return std::find(except.begin(), except.end(), int32_t(i)) != except.end();
    };
    // A name with a blank reads back only as a quoted string.
    std::string strName = AtomName(t.m_nName);
    if (strName.find_first_of(" \t") != std::string::npos) strName = "\"" + strName + "\"";
    std::string s = t.m_nParent ? Format("TEMPLATE %s // PARENT %s\r\n", strName.c_str(),
                                         AtomName(t.m_nParent))
                                : Format("TEMPLATE %s\r\n", strName.c_str());
    if (a.parts.empty()) return s;
    s += "\r\n";
    for (size_t i = 0; i < a.parts.size(); ++i) {
        if (excluded(i)) continue;
        const TemplatePart& p = a.parts[i];
        s += Format("PART %s\r\n", AtomName(p.nName));
        s += "\tDIM" + Numbers(p.size) + "\r\n";
        s += "\tORIGIN" + Numbers(p.centre) + "\r\n";
        if (p.nNonBBox) s += "\tNONBBOX\r\n";
        if (p.nHeadPart) s += "\tHEADPART\r\n";
        // A part's muscles are a run in the template's common list: first 3 and count 2 gives
        // muscles 3 and 4. The bounds keep a negative start or a run past the end from reading
        // outside the list.
        for (int32_t m = p.nFirstMuscle; m >= 0 && m < p.nFirstMuscle + p.nMuscleCount &&
                                         size_t(m) < a.muscles.size();
             ++m) {
            const TemplateMuscle& muscle = a.muscles[size_t(m)];
            if (muscle.fValue == 0.0f)
                s += Format("\tMUSCLE %s\r\n", AtomName(muscle.nName));
            else
                s += Format("\tMUSCLE %s", AtomName(muscle.nName)) +
                     " " + Number(muscle.fValue) + "\r\n";
        }
        s += "\r\n";
    }
    s += "\r\n";
    for (size_t i = 0; i < a.parts.size(); ++i) {
        if (excluded(i)) continue;
        const TemplatePart& p = a.parts[i];
        s += Format("JOINT %s\r\n", AtomName(p.nJoint));
        // A parent index outside the parts, such as a negative one, means that the joint hangs on
        // the origin.
        const char* pszFrom = p.nParent >= 0 && size_t(p.nParent) < a.parts.size()
                                  ? AtomName(a.parts[size_t(p.nParent)].nName)
                                  : "ORIGIN";
        s += Format("\tFROM %s", pszFrom) + (IsZero(p.from) ? "" : Numbers(p.from)) + "\r\n";
        std::string strFlex = VectorToText(CVector{p.flex[0], p.flex[1], p.flex[2]});
        std::string strTwist = VectorToText(CVector{p.twist[0], p.twist[1], p.twist[2]});
        std::string strPivot = VectorToText(CVector{p.pivot[0], p.pivot[1], p.pivot[2]});
        // The axes are written only when they differ from X, Y, Z; likewise a zero FROM or TO
        // point and all-zero rest angles are left out below.
        if (strFlex != "X" || strTwist != "Y" || strPivot != "Z")
            s += "\tAXES " + strFlex + " " + strTwist + " " + strPivot + "\r\n";
        s += Format("\tRANGE %d,%d %d,%d %d,%d\r\n", p.range[0], p.range[1], p.range[2],
                    p.range[3], p.range[4], p.range[5]);
        s += Format("\tTO %s", AtomName(p.nName)) + (IsZero(p.to) ? "" : Numbers(p.to)) + "\r\n";
        if (p.rest[0] || p.rest[1] || p.rest[2])
            s += Format("\tINIT %d %d %d\r\n", p.rest[0], p.rest[1], p.rest[2]);
        s += "\r\n";
    }
    return s;
}

int32_t Deliver(const std::string& s, char* pBuffer, size_t nSize) {
    if (!pBuffer || nSize == 0) return -1;
    // The terminator counts too: a text of 10 characters needs 11 bytes. A text that does not fit
    // is refused whole, never cut.
    if (s.size() + 1 > nSize) {
        pBuffer[0] = '\0';
        return -1;
    }
    std::memcpy(pBuffer, s.data(), s.size());
    pBuffer[s.size()] = '\0';
    return int32_t(s.size());
}

// Guards the pointer only; the routine itself is called after the lock is released.
std::mutex g_initLock;
std::shared_ptr<Routine> g_pActorInit;

}  // namespace

// The spans must not view this template's own arrays, since assigning a vector from its own
// elements is not allowed.
void CTemplate::SetArrays(std::span<const TemplatePart> parts,
                          std::span<const TemplateMuscle> muscles) {
    m_arrays.parts.assign(parts.begin(), parts.end());
    m_arrays.muscles.assign(muscles.begin(), muscles.end());
}

uint32_t CTemplate::GetArrays(TemplateArrays& out, uint32_t& nMuscles, float sx, float sy,
                              float sz) const {
    // The scaling works on the caller's copy, so the stored arrays keep their sizes.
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

// The fields are given by position, so this must follow the order of CompiledTemplate's members.
CompiledTemplate CTemplate::ToCompiled() const { return {m_nName, m_nParent, m_arrays, m_links}; }

void CTemplate::Clear() {
    m_arrays = {};
    m_links.clear();
}

void CTemplate::CopyFrom(const CTemplate& source) {
    // Besides saving work, this keeps SetArrays from being handed its own arrays.
    if (this == &source) return;
    m_nName = source.m_nName;
    m_nParent = source.m_nParent;
    SetArrays(source.m_arrays.parts, source.m_arrays.muscles);
    m_links = source.m_links;
}

namespace {

void Scale(TemplateVec& v, double x, double y, double z) {
    v[0] = float(v[0] * x);
    v[1] = float(v[1] * y);
    v[2] = float(v[2] * z);
}

}  // namespace

// Axes, ranges and rest angles are left alone, since they hold directions and angles, not lengths.
void CTemplate::ScaleAll(double x, double y, double z) {
    for (TemplatePart& p : m_arrays.parts) {
        Scale(p.size, x, y, z);
        Scale(p.centre, x, y, z);
        Scale(p.from, x, y, z);
        Scale(p.to, x, y, z);
    }
}

// The part's own FROM point is not touched, because it lies on the parent's box. Doubling x on
// part 0 takes its size from 3 to 6 and a child's FROM from 1 to 2, while the child's size stays.
void CTemplate::ScalePart(int32_t nPart, double x, double y, double z) {
    if (nPart < 0 || size_t(nPart) >= m_arrays.parts.size()) return;
    TemplatePart& part = m_arrays.parts[size_t(nPart)];
    Scale(part.size, x, y, z);
    Scale(part.centre, x, y, z);
    Scale(part.to, x, y, z);
    for (TemplatePart& p : m_arrays.parts)
        if (p.nParent == nPart) Scale(p.from, x, y, z);
}

// Each part holds the joint that ties it to its parent, so the index found is also the part's
// index. On a miss nIndex is left as it was.
bool CTemplate::FindJoint(uint32_t nJoint, int32_t& nIndex) const {
    for (size_t i = 0; i < m_arrays.parts.size(); ++i)
        if (m_arrays.parts[i].nJoint == nJoint) {
            nIndex = int32_t(i);
            return true;
        }
    return false;
}

bool CTemplate::FindMuscle(uint32_t nPartAtom, uint32_t nMuscleAtom, int32_t& nPart,
                           int32_t& nMuscle) const {
    const auto& parts = m_arrays.parts;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].nName != nPartAtom) continue;
        for (int32_t n = 0; n < parts[i].nMuscleCount; ++n) {
            // The result counts in the whole muscle list, not within the part: with a first muscle
            // of 3, the part's second one is 4.
            const size_t k = size_t(parts[i].nFirstMuscle + n);
            if (k < m_arrays.muscles.size() && m_arrays.muscles[k].nName == nMuscleAtom) {
                nPart = int32_t(i);
                nMuscle = int32_t(k);
                return true;
            }
        }
        // The first part of that name decides; a later part with the same name is not searched.
        return false;
    }
    return false;
}

const char* CTemplate::GetPartName(int32_t nPart) const {
    if (nPart < 0 || size_t(nPart) >= m_arrays.parts.size()) return nullptr;
    return GetAtomText(m_arrays.parts[size_t(nPart)].nName);
}

int32_t CTemplate::WriteText(char* pBuffer, size_t nSize) const {
    return Deliver(TemplateText(*this, {}), pBuffer, nSize);
}

int32_t CTemplate::WriteTextExcept(char* pBuffer, size_t nSize,
                                   std::span<const int32_t> except) const {
    return Deliver(TemplateText(*this, except), pBuffer, nSize);
}

bool CTemplate::ToClipboard() const {
    std::vector<char> buffer(kClipboardText);
    int32_t nLength = WriteText(buffer.data(), buffer.size());
    // The length is tested first, so the -1 of a text that did not fit never reaches the cast to
    // size_t.
    return nLength >= 0 && CopyToClipboard(buffer.data(), size_t(nLength));
}

// Each zero atom falls back to the template's own name, the soul independently of nName: with own
// name 3, nName 7 and nSoul 0, the template is bound under 7 and the soul under 3. Without a new
// actor it returns 0 and the init routine is not called.
int CTemplate::CreateActor(std::shared_ptr<CActor>& pActor, uint32_t nName,
                           uint32_t nSoul) const {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    pActor = pPort->NewActor();
    if (!pActor) return 0;
    // The actor is bound to this template, whether or not the cache holds it (an actor file's
    // own template is not cached); one that no shared pointer owns cannot be bound.
    const bool bBound =
        pPort->ActorSetTemplate(pActor.get(), nName ? nName : m_nName, weak_from_this().lock());
    int nResult = bBound ? 1 : 0;
    // The soul is tried only once the template is bound.
    if (nResult) nResult = pPort->ActorBindSoul(pActor.get(), nSoul ? nSoul : m_nName) ? 1 : 0;
    std::shared_ptr<Routine> pInit;
    {
        // Copying the pointer under the lock keeps the routine alive during the call even if
        // another thread replaces it, and lets the routine call SetActorInitRoutine itself without
        // a deadlock on this mutex.
        std::lock_guard guard(g_initLock);
        pInit = g_pActorInit;
    }
    if (pInit && pInit->m_pCode) {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPoly actor;
        pPort->ActorValue(pActor.get(), actor);
        CPolyRoot actorRoot(thread, actor);
        // The routine runs after a failed bind as well and learns of it from the second argument.
        // Its own result is not used.
        const CPoly args[2] = {*actorRoot, CPoly::Bool(uint32_t(nResult))};
        CPolyRoot result(thread, CPoly{});
        SimCallRoutine(pInit->Code(), result.Value(), 2, args, thread);
    }
    return nResult;
}

std::shared_ptr<Routine> ActorInitRoutine() {
    std::lock_guard guard(g_initLock);
    return g_pActorInit;
}

std::shared_ptr<Routine> SetActorInitRoutine(std::shared_ptr<Routine> pRoutine) {
    std::lock_guard guard(g_initLock);
    // The old routine goes out through the return value, so its last reference is not released
    // while the lock is held.
    std::swap(g_pActorInit, pRoutine);
    return pRoutine;
}

void Posture::SetJoints(std::span<const PostureJointEntry> joints) {
    m_joints.clear();
    for (const PostureJointEntry& joint : joints)
        m_joints.push_back({joint.nJoint, {joint.angles[0], joint.angles[1], joint.angles[2]}});
    // The view is a raw pointer and a count, so it is renewed after the last push_back, which may
    // have moved the array.
    SetView();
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

void Posture::Clear() {
    m_joints.clear();
    m_muscles.clear();
    SetView();
}

void Posture::CopyFrom(const Posture& source) {
    if (this == &source) return;
    m_joints = source.m_joints;
    m_muscles = source.m_muscles;
    // The view is taken from this posture's own array; copying the source's view would leave it
    // pointing into the source.
    SetView();
}

void Posture::FromTemplate(const CTemplate& source) {
    m_joints.clear();
    // Joint i of the posture belongs to part i of the template.
    for (const TemplatePart& p : source.Arrays().parts)
        m_joints.push_back({p.nJoint, {p.rest[0], p.rest[1], p.rest[2]}});
    m_muscles.clear();
    SetView();
}

std::string PostureJointLines(const Posture& posture) {
    std::string s;
    const CPosture& joints = posture.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        const CPostureJoint& j = joints.m_pJoints[i];
        // Takes off 360 once and leaves negative angles alone: 370 is written as 10, 725 as 365,
        // -20 as -20.
        auto lowered = [](int32_t n) { return n >= 360 ? n - 360 : n; };
        s += Format("%3d %3d %3d %s\r\n", lowered(j.m_nValues[0]), lowered(j.m_nValues[1]),
                    lowered(j.m_nValues[2]), AtomName(j.m_nAtom));
    }
    return s;
}

// The name serves both as the heading of the text and as the key in the store, so the two agree. A
// posture without a name atom and without pszName has an empty name and is refused.
bool StorePostureSource(const Posture& posture, const char* pszName) {
    std::string strName = pszName ? pszName : AtomName(posture.m_nName);
    // A quotation mark or a line end in the name would change what the text says.
    if (strName.empty() || strName.find_first_of("\"\r\n") != std::string::npos) return false;
    std::string s = "POSTURE ";
    s += strName.find_first_of(" \t") != std::string::npos ? "\"" + strName + "\"" : strName;
    s += "\r\n";
    s += PostureJointLines(posture);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return false;
    // The text is complete before the source lock is taken, so the lock covers only the store
    // call.
    COwnerMutexGuard guard(SourceLock());
    pStore->StoreSource(kSourcePosture, strName.c_str(), nullptr, s.c_str(), int32_t(s.size()));
    return true;
}

namespace {

void SetJointAngle(CActor* pActor, int32_t nJoint, size_t nAxis, int32_t nAngle) {
    if (!pActor || nJoint < 0) return;
    CActorJoints joints = ActorsPort()->ActorJoints(pActor);
    if (size_t(nJoint) >= joints.size()) return;
    // Set takes all three angles, so the present ones are read first and only the one of nAxis is
    // replaced.
    std::array<int32_t, 3> angles = joints[size_t(nJoint)].m_angles;
    angles[nAxis] = nAngle;
    joints.Set(size_t(nJoint), angles);
}

}  // namespace

void SetJointFlex(CActor* pActor, int32_t nJoint, int32_t nAngle) {
    SetJointAngle(pActor, nJoint, 0, nAngle);
}

void SetJointTwist(CActor* pActor, int32_t nJoint, int32_t nAngle) {
    SetJointAngle(pActor, nJoint, 1, nAngle);
}
