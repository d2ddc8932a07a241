#pragma once

// The actors in the world as the actor model's tests need them: the actor model's own port (the
// real template and posture caches) with small actor records in place of the actor objects. An
// actor's handle names its record; its script value is a POINTER of class ACTOR to the record.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "actors/model/ActorModelPortImpl.h"
#include "base/testing/CallRecorder.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"

namespace actormodeltest {

struct CActorRecord {
    uint32_t m_nTemplate = 0;
    uint32_t m_nSoul = 0;
    std::vector<CActorJoint> m_joints;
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
        // The handle is never looked into by the actor model; it only comes back here.
        return std::shared_ptr<CActor>(pRecord, reinterpret_cast<CActor*>(pRecord.get()));
    }
    bool ActorSetTemplate(CActor* pActor, uint32_t nTemplate) override {
        m_rec.Record("SetTemplate", nTemplate);
        Of(pActor).m_nTemplate = nTemplate;
        return m_bTemplateBinds;
    }
    bool ActorBindSoul(CActor* pActor, uint32_t nSoul) override {
        m_rec.Record("BindSoul", nSoul);
        Of(pActor).m_nSoul = nSoul;
        return m_bSoulBinds;
    }
    std::span<CActorJoint> ActorJoints(CActor* pActor) override { return Of(pActor).m_joints; }
    bool ActorValue(CActor* pActor, CPoly& value) override {
        value = NewPointer(kAtomActor, std::shared_ptr<void>(std::shared_ptr<void>{}, pActor));
        return true;
    }
};

}  // namespace actormodeltest
