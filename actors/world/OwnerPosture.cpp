// The owner's postures, expressions, single joint angles and scale record, each announced to the
// peers; and the actor's current posture and pivot setter they rest on.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "actors/model/Expression.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/studio/PostureFiles.h"
#include "actors/world/Actor.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "base/files/FileTools.h"
#include "base/ports/ShellPort.h"
#include "platform/files/File.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"

namespace {

// The joint name by which a posture text is known as a face posture.
constexpr const char* kFaceJoint = "browlup";
constexpr const char* kPostureFileHook = "__OwnerSPFF";

// MG_PSTNOTIFY with the posture's joint records, or every joint's without one.
bool AnnouncePosture(CActor& owner, const Posture* pPosture) {
    return OwnerAnnounce(wire::MG_PSTNOTIFY, [&](std::span<uint8_t> out) {
        // The entries are cut where the frame would end.
        std::vector<uint8_t> records(kMgMaxLength - kMgPayloadAt);
        const size_t n =
            pPosture ? owner.EncodePosture(*pPosture, records) : owner.EncodeJoints(records);
        return MgWritten(
            wire::Write(out, OwnerMgSender(), wire::CPstNotify{std::span(records).first(n)}));
    });
}

bool AnnounceExpression(int32_t nExpression, std::span<const uint8_t> packed) {
    return OwnerAnnounceRecord(wire::CExpNotify{nExpression, packed});
}

int MakeCurrent(CActor& owner, const Posture& posture, bool bAnnounce) {
    owner.SetCurrentPosture(posture);
    owner.Flag();
    if (bAnnounce) AnnouncePosture(owner, owner.m_pPostureCurrent.get());
    return 1;
}

// The FUNCTION atom of the posture file hook when the store has it; 0 otherwise.
uint32_t PostureFileHook() {
    const uint32_t nAtom = Symbols.Find(kPostureFileHook);
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return nAtom && pStore && pStore->IsSource(kSourceFunction, nAtom, nullptr) ? nAtom : 0;
}

// Whole or not at all: a file that is missing, unreadable or too long gives false.
bool ReadPostureFile(const std::string& strPath, std::string& strText) {
    platform::File file;
    if (!file.Open(HostPathOf(strPath.c_str()).string(),
                   platform::File::modeRead | platform::File::shareDenyWrite))
        return false;
    try {
        const uint64_t nLength = file.GetLength();
        if (nLength >= kOwnerPostureFileLimit) return false;
        strText.assign(size_t(nLength), '\0');
        strText.resize(file.Read(strText.data(), strText.size()));
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

int SetJointAxis(int32_t nAxis, int32_t nJoint, int32_t nAngle) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    if (nAxis == kAxisFlex)
        SetJointFlex(pOwner, nJoint, nAngle);
    else if (nAxis == kAxisTwist)
        SetJointTwist(pOwner, nJoint, nAngle);
    else
        pOwner->SetJointPivot(nJoint, nAngle);
    pOwner->UpdateParts(true, true);
    OwnerAnnounceRecord(wire::CJntNotify{nAxis, nJoint, nAngle});
    return 1;
}

}  // namespace

void CActor::SetCurrentPosture(const Posture& posture) {
    // The copy is taken first: the posture given may be the previous one about to go.
    auto pCopy = std::make_unique<Posture>(posture);
    m_pPostureLast = std::move(m_pPostureCurrent);
    m_pPostureCurrent = std::move(pCopy);
    ApplyPosture(*m_pPostureCurrent);
}

void CActor::SetJointPivot(int32_t nJoint, int32_t nAngle) {
    if (nJoint < 0 || size_t(nJoint) >= m_pTarget.size()) return;
    if (size_t(nJoint) < m_pbJointSet.size()) m_pbJointSet[size_t(nJoint)] = 1;
    CJointTarget& target = m_pTarget[size_t(nJoint)];
    if (target.m_angles[2] == nAngle) return;
    target.m_angles[2] = nAngle;
    target.m_nState |= kTargetChanged;
}

int OwnerApplyPosture(uint32_t nPosture) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    std::shared_ptr<const Posture> pPosture = PostureCache::Get(nPosture);
    if (!pPosture) return 0;
    return MakeCurrent(*pOwner, *pPosture, true);
}

int OwnerApplyPostureText(const std::string& strText, bool bQuiet) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    CompiledPosture compiled;
    CCompiler c(CompilerUserOptions);
    if (!CompilePosture(c, strText.c_str(), compiled, nullptr)) return 0;
    Posture posture;
    posture.Fill(compiled);
    return MakeCurrent(*pOwner, posture, !bQuiet);
}

int OwnerApplyPostureFile(const std::string& strPath) {
    if (const uint32_t nHook = PostureFileHook()) {
        RuntimeThread& thread = CurrentRuntimeThread();
        CPolyRoot path(thread,
                       sim::NewStringCopy(thread, strPath.data(), uint32_t(strPath.size())));
        CPoly result;
        SimCallFunction(nHook, result, 1, &path.Value(), thread);
        if (result.Tag() != kPolyBool || result.Word() == 0) return 1;
    }
    std::string strText;
    if (!ReadPostureFile(strPath, strText)) return 0;
    if (!OwnerPeersPresent() || strText.find(kFaceJoint) == std::string::npos) {
        if (!strText.empty() && std::isdigit(static_cast<unsigned char>(strText[0])))
            return OwnerApplyExpression(std::atoi(strText.c_str()));
        return OwnerApplyPostureText(strText, false);
    }
    // Peers know a face posture by its packed values, not by its joint records.
    if (!OwnerApplyPostureText(strText, true)) return 0;
    std::vector<uint8_t> packed(kExpressionPackMax);
    const int32_t nPacked = E2B(EditorFileBaseName(strPath).c_str(), strText.c_str(),
                                packed.data(), packed.size());
    if (nPacked <= 0) return 0;
    packed.resize(size_t(nPacked));
    AnnounceExpression(-1, packed);
    return 1;
}

int OwnerApplyExpression(int32_t nExpression) {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    pOwner->SetExpression(nExpression, true);
    if (nExpression >= 2) ShellPort()->LogViewAddAtomEntry(nExpression);
    AnnounceExpression(nExpression, {});
    return 1;
}

int OwnerSetJointFlex(int32_t nJoint, int32_t nAngle) {
    return SetJointAxis(kAxisFlex, nJoint, nAngle);
}
int OwnerSetJointTwist(int32_t nJoint, int32_t nAngle) {
    return SetJointAxis(kAxisTwist, nJoint, nAngle);
}
int OwnerSetJointPivot(int32_t nJoint, int32_t nAngle) {
    return SetJointAxis(kAxisPivot, nJoint, nAngle);
}

int OwnerSendTplInfo() {
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    auto write = [&](std::span<uint8_t> out) {
        // The scales are cut where the frame would end: its count word comes first.
        std::vector<uint8_t> scales(kMgMaxLength - kMgPayloadAt - 4);
        const size_t n = pOwner->EncodeScales(scales);
        return MgWritten(wire::Write(out, OwnerMgSender(),
                                     wire::CTplInfoChg{std::span(scales).first(n)}));
    };
    return OwnerAnnounce(wire::MG_TPLINFOCHG, write) ? 1 : 0;
}
