#pragma once

// The 3-D view over a real room with the real own actor in it (the scene's furnished room): the
// view's window and services are the recording fakes, the Ctrl key is a field.
#include <memory>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/testing/PoseFixture.h"
#include "app/view/ViewKeys.h"
#include "app/view/tests/ViewFakes.h"
#include "base/program/AppHooks.h"
#include "scene/tests/FurnishedRoom.h"
#include "testsupport/RegistryScope.h"

namespace viewtest {

class CViewRoomTest : public furnishedroom::FurnishedRoomTest {
protected:
    CViewRoomTest() {
        OwnerModuleInit();
        m_pOwner = actorworldtest::PosedActor(3);
        // Short steps of its own, so that every step stays clear of the room's furniture.
        m_pOwner->m_afStep = {20, 60, 8, 24, 3, 9};
        SetOwnerActor(m_pOwner.get());
        m_env.m_pActors->m_fnOwnerPlace = [this](COwnerPlace& place) {
            place = {m_pOwner->m_vPos.x, m_pOwner->m_vPos.z, m_pOwner->m_fRotY};
            return true;
        };
        m_env.m_pActors->m_fnOwnerActor = [this] { return m_pOwner.get(); };
        SetViewKeyState([this](uint32_t nKey) { return nKey == kVkControl && m_bCtrl; });
        m_window.client = {0, 0, 640, 480};
        m_view.OnSize(640, 480);
        m_services.Take();
    }
    ~CViewRoomTest() override {
        SetViewKeyState(nullptr);
        FreePlacement = true;
        SetOwnerActor(nullptr);
        OwnerModuleExit();
        FreeBackBuffer();
        ViewFrame() = {};
    }
    // The owner stands at the point facing theta, no walk under way.
    void Stand(const CVector& at, float fTheta) {
        m_pOwner->m_vPos = at;
        m_pOwner->SetRotation(0.0f, fTheta);
        m_pOwner->m_mRoot.SetRotationYRad(fTheta);
        m_pOwner->m_vTarget = {kNoTarget, 0, 0};
        m_pOwner->m_fHeadingTarget = kNoTarget;
        m_pOwner->m_bFast = 0;
    }

    testsupport::CRegistryScope m_registry;
    std::unique_ptr<CActor> m_pOwner;
    bool m_bCtrl = false;
    viewtest::CWindowFake m_window;
    viewtest::CServicesFake m_services;
    CTessarandView m_view{m_window, m_services};
};

}  // namespace viewtest
