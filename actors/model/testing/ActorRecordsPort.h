#pragma once

// The actors in the world as the actor model's tests need them: the actor model's own port (the
// real template and posture caches) with small actor records in place of the actor objects. An
// actor's handle names its record; its script value is a POINTER of class ACTOR to the record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/ActorModelPortImpl.h"
#include "actors/model/Template.h"
#include "base/testing/CallRecorder.h"
#include "base/world/SceneItems.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"

namespace actormodeltest {

struct CActorRecord {
    uint32_t m_nTemplate = 0;
    uint32_t m_nSoul = 0;
    std::vector<CActorJoint> m_joints;
    std::vector<int32_t> m_jointSet;  // beside m_joints, as an instance keeps them
    // What actor descriptions set.
    CActorDescRef m_desc;
    uint32_t m_nHouse = 0;
    CActorLiveState m_state;
    std::array<uint32_t, 2> m_words{};
    uint32_t m_nLanguage = 0;
    std::vector<uint8_t> m_scales;
    // What the part builders reach.
    ActorGDArray m_parts;
    CActorTemplates m_templates;
    std::vector<std::array<CVector, 8>> m_corners;
    std::vector<std::array<float, 12>> m_matrices;
    bool m_bBoxStale = false;
    // What actor files and creation-info blocks set and ask.
    bool m_bFemale = false;
    bool m_bBuildFlagsCleared = false;
    // The actor's mesh arrays (the first vertex array, 16 bytes a vertex), which recomputing
    // the part corners overwrites as the actor's would.
    std::vector<uint8_t> m_meshArray;
};

class CActorRecordsPort : public CActorModelPort {
public:
    // Records "NewActor", "SetTemplate atom", "BindSoul atom".
    basetest::CCallRecorder m_rec;
    bool m_bTemplateBinds = true;
    bool m_bSoulBinds = true;
    // Joints a new actor gets.
    size_t m_nJoints = 0;

    static CActorRecord& Of(CActor* pActor) { return *reinterpret_cast<CActorRecord*>(pActor); }

    std::shared_ptr<CActor> NewActor() override {
        m_rec.Record("NewActor");
        auto pRecord = std::make_shared<CActorRecord>();
        pRecord->m_joints.resize(m_nJoints);
        pRecord->m_jointSet.resize(m_nJoints);
        // The handle is never looked into by the actor model; it only comes back here.
        return std::shared_ptr<CActor>(pRecord, reinterpret_cast<CActor*>(pRecord.get()));
    }
    bool ActorSetTemplate(CActor* pActor, uint32_t nName,
                          std::shared_ptr<const CTemplate>) override {
        m_rec.Record("SetTemplate", nName);
        Of(pActor).m_nTemplate = nName;
        return m_bTemplateBinds;
    }
    bool ActorBindSoul(CActor* pActor, uint32_t nSoul) override {
        m_rec.Record("BindSoul", nSoul);
        Of(pActor).m_nSoul = nSoul;
        return m_bSoulBinds;
    }
    CActorJoints ActorJoints(CActor* pActor) override {
        CActorRecord& record = Of(pActor);
        record.m_jointSet.resize(record.m_joints.size());
        return {record.m_joints, record.m_jointSet};
    }

    // Records "BuildGraphics outfit", "MoveTo x y z update start", "SetRotation x y",
    // "PlaceOnGround x y z rx ry update", "SetVisible v update", "MarkChanged", "Tick",
    // "SetIdentity ignored colour ip".
    bool m_bGraphicsBuild = true;
    std::vector<uint32_t> m_handlers;
    void ActorSetDesc(CActor* pActor, CActorDesc* pDesc) override {
        Of(pActor).m_desc = CActorDescRef::Adopt(pDesc);
    }
    void ActorSetHouse(CActor* pActor, uint32_t nHouse) override { Of(pActor).m_nHouse = nHouse; }
    bool ActorBuildGraphics(CActor*, const std::string& strOutfit) override {
        m_rec.Record("BuildGraphics", strOutfit);
        return m_bGraphicsBuild;
    }
    void ActorMoveTo(CActor* pActor, const CVector& pos, bool bUpdate, bool bStart) override {
        m_rec.Record("MoveTo", pos.x, pos.y, pos.z, bUpdate, bStart);
        Of(pActor).m_state.m_pos = pos;
    }
    void ActorSetRotation(CActor* pActor, float fRotX, float fRotY) override {
        m_rec.Record("SetRotation", fRotX, fRotY);
        Of(pActor).m_state.m_fRotX = fRotX;
        Of(pActor).m_state.m_fRotY = fRotY;
    }
    void ActorPlaceOnGround(CActor* pActor, const CVector& pos, float fRotX, float fRotY,
                            bool bUpdate) override {
        m_rec.Record("PlaceOnGround", pos.x, pos.y, pos.z, fRotX, fRotY, bUpdate);
        Of(pActor).m_state.m_pos = pos;
        Of(pActor).m_state.m_fRotX = fRotX;
        Of(pActor).m_state.m_fRotY = fRotY;
    }
    std::array<uint32_t, 2> ActorStateWords(CActor* pActor) override { return Of(pActor).m_words; }
    void ActorSetStateWords(CActor* pActor, std::array<uint32_t, 2> words) override {
        Of(pActor).m_words = words;
    }
    uint32_t ActorLanguage(CActor* pActor) override { return Of(pActor).m_nLanguage; }
    void ActorSetLanguage(CActor* pActor, uint32_t nAtom) override {
        Of(pActor).m_nLanguage = nAtom;
    }
    size_t ActorEncodeScales(CActor* pActor, std::span<uint8_t> out) override {
        const std::vector<uint8_t>& scales = Of(pActor).m_scales;
        size_t n = std::min(scales.size(), out.size());
        std::copy_n(scales.begin(), n, out.begin());
        return n;
    }
    int32_t ActorApplyScales(CActor* pActor, std::span<const uint8_t> bytes) override {
        Of(pActor).m_scales.assign(bytes.begin(), bytes.end());
        return 1;
    }
    bool ActorLiveState(CActor* pActor, CActorLiveState& state) override {
        state = Of(pActor).m_state;
        return true;
    }
    void ActorSetVisible(CActor* pActor, bool bVisible, bool bUpdate) override {
        m_rec.Record("SetVisible", bVisible, bUpdate);
        Of(pActor).m_state.m_bVisible = bVisible;
    }
    void ActorMarkChanged(CActor*) override { m_rec.Record("MarkChanged"); }
    void ActorTick(CActor*) override { m_rec.Record("Tick"); }
    void ActorSetIdentity(CActor* pActor, bool bIgnored, int32_t nTalkColor,
                          uint32_t dwIPAddr) override {
        m_rec.Record("SetIdentity", bIgnored, nTalkColor, dwIPAddr);
        CActorLiveState& state = Of(pActor).m_state;
        state.m_bIgnored = bIgnored;
        state.m_nTalkColor = nTalkColor;
        state.m_dwIPAddr = dwIPAddr;
    }
    std::vector<uint32_t> HouseHandlers(int32_t nEvent) override {
        m_rec.Record("HouseHandlers", nEvent);
        return m_handlers;
    }
    // Records "UpdatePartCorners part", "BoxStale", "UpdateParts notify tick",
    // "AddPartChunk part"; a new part chunk is m_nPartChunk (-1 by default: none).
    int32_t m_nPartChunk = -1;
    std::span<ActorGD> ActorPartGraphics(CActor* pActor) override {
        return ActorGDSpan(Of(pActor).m_parts);
    }
    CActorTemplates* ActorTemplates(CActor* pActor) override { return &Of(pActor).m_templates; }
    std::span<std::array<CVector, 8>> ActorPartCorners(CActor* pActor) override {
        return Of(pActor).m_corners;
    }
    bool ActorPartMatrix(CActor* pActor, int32_t nPart, std::array<float, 12>& m) override {
        const auto& matrices = Of(pActor).m_matrices;
        if (nPart < 0 || size_t(nPart) >= matrices.size()) return false;
        m = matrices[size_t(nPart)];
        return true;
    }
    void ActorUpdatePartCorners(CActor* pActor, int32_t nPart) override {
        m_rec.Record("UpdatePartCorners", nPart);
        std::fill(Of(pActor).m_meshArray.begin(), Of(pActor).m_meshArray.end(), uint8_t(0xEE));
    }
    void ActorMarkBoxStale(CActor* pActor) override {
        m_rec.Record("BoxStale");
        Of(pActor).m_bBoxStale = true;
    }
    void ActorUpdateParts(CActor*, bool bNotify, bool bTick) override {
        m_rec.Record("UpdateParts", bNotify, bTick);
    }
    int32_t ActorAddPartChunk(CActor*, int32_t nPart) override {
        m_rec.Record("AddPartChunk", nPart);
        return m_nPartChunk;
    }
    bool MeshArrays(void* pMesh, CMeshArrayView& view) override {
        std::vector<uint8_t>& bytes = reinterpret_cast<CActorRecord*>(pMesh)->m_meshArray;
        view = CMeshArrayView{};
        view.nVertices = int32_t(bytes.size() / kMeshVertexStrides[0]);
        view.vertexArrays[0] = bytes.data();
        return true;
    }

    // Records "BuildFromActorFile"; the build answers m_bFileBuilds.
    bool m_bFileBuilds = true;
    bool ActorBuildFromActorFile(CActor*, CStore&) override {
        m_rec.Record("BuildFromActorFile");
        return m_bFileBuilds;
    }
    bool ActorIsFemale(CActor* pActor) override { return Of(pActor).m_bFemale; }
    void ActorNewPartGraphics(CActor* pActor, int32_t nCount) override {
        Of(pActor).m_parts = NewActorGDArray(nCount);
    }
    void ActorClearBuildFlags(CActor* pActor) override { Of(pActor).m_bBuildFlagsCleared = true; }
    CActorDesc* ActorDescOf(CActor* pActor) override { return Of(pActor).m_desc.get(); }
    // Records "Rebuilding on" and "BuildFromTemplateText"; the text becomes the actor's current
    // template through m_fnTemplateFromText (none: the build fails).
    std::function<std::shared_ptr<const CTemplate>(const std::string&)> m_fnTemplateFromText;
    void ActorSetRebuilding(CActor*, bool bRebuilding) override {
        m_rec.Record("Rebuilding", bRebuilding);
    }
    bool ActorBuildFromTemplateText(CActor* pActor, const std::string& strText) override {
        m_rec.Record("BuildFromTemplateText");
        std::shared_ptr<const CTemplate> pTemplate =
            m_fnTemplateFromText ? m_fnTemplateFromText(strText) : nullptr;
        if (!pTemplate) return false;
        Of(pActor).m_templates.m_pCurrent = pTemplate;
        Of(pActor).m_corners.resize(pTemplate->PartCount());
        Of(pActor).m_matrices.resize(pTemplate->PartCount());
        return true;
    }

    bool ActorValue(CActor* pActor, CPoly& value) override {
        value = NewPointer(kAtomActor, std::shared_ptr<void>(std::shared_ptr<void>{}, pActor));
        return true;
    }
};

}  // namespace actormodeltest
