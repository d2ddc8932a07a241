#pragma once

// The actor records with what the posture and face editors change: muscle state, face data,
// the current posture and the update flag, kept per actor beside its record.
#include <map>
#include <optional>

#include "actors/model/testing/ActorRecordsPort.h"
#include "base/testing/ActorsPortFake.h"
#include "script/runtime/SimSpecial.h"

namespace actormodeltest {

struct CStudioActorState {
    basetest::CActorMuscleStore m_muscles;
    std::optional<CActorFace> m_face;
    uint32_t m_nCurrentPosture = 0;
    int m_nFlagged = 0;
};

class CStudioActorPort : public CActorRecordsPort {
public:
    std::map<const CActor*, CStudioActorState> m_studio;
    CActor* m_pOwner = nullptr;

    CStudioActorState& StateOf(CActor* pActor) { return m_studio[pActor]; }

    CActorMuscles* ActorMuscles(CActor* pActor) override { return m_studio[pActor].m_muscles.View(); }
    const CActorFace* ActorFace(CActor* pActor) override {
        auto& face = m_studio[pActor].m_face;
        return face ? &*face : nullptr;
    }
    void ActorFlagUpdate(CActor* pActor) override {
        m_rec.Record("FlagUpdate");
        ++m_studio[pActor].m_nFlagged;
    }
    uint32_t ActorCurrentPosture(CActor* pActor) override {
        return m_studio[pActor].m_nCurrentPosture;
    }
    void ActorSetCurrentPosture(CActor*, const CPosture* pPosture) override {
        m_rec.Record("SetCurrentPosture", pPosture ? int(pPosture->m_nJoints) : -1);
    }
    CActor* OwnerActor() override { return m_pOwner; }
};

}  // namespace actormodeltest
