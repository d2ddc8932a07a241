#pragma once

// Real actors made from descriptions, as servants are made: the script system with the BOX
// template in its store, the actor model's caches, the scene and the actors' own port.
#include <optional>
#include <string>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/Owner.h"
#include "actors/world/Servant.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace actorworldtest {

class CServantTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_env.emplace();
        SceneInit();
        Load("FUNCTION Nop\nRETURN 0\nCLASS SoulBOX\nx\nON SoulBOX Init\nRETURN NIL\n"
             "ON SoulBOX Connect(a)\nRETURN NIL\n");
        Store(kSourceTemplate, "BOX", nullptr, kOwnerBoxTemplate);
        ActorModelInit();
        ActorsWorldInit();
        ServantModuleInit();
    }
    void TearDown() override {
        ServantModuleExit();
        ActorsWorldExit();
        ActorModelExit();
        SceneExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }

    testsupport::CRegistryScope m_registry;
    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
};

}  // namespace actorworldtest
