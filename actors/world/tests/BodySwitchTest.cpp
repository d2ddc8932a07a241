// The owner and a servant trade bodies (command 905) with real actors made from descriptions,
// the servant table and the owner module: identities, slots, the name map, the registry, the
// visibilities, the eye camera's message, the soul's ActorVeltoAround and the stored body.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorMenu.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/Owner.h"
#include "actors/world/Servant.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

// The message number that Posted looks for among the recorded shell calls.
constexpr uint32_t kMsgEyeOwnerChanged = 1239;

// Only SoulVelto has ActorVeltoAround, which stores its second argument in a global. ResetVelto
// puts the integer 0 there and Velto reads it back, so a test can tell whether the method ran and
// what it was given. SoulBOX lacks the method and serves as the soul that cannot be told.
constexpr const char* kScripts =
    "FUNCTION Velto\nRETURN DictGlobalGet(#velto)\n"
    "FUNCTION ResetVelto\nDictGlobalPut(#velto, 0)\nRETURN 0\n"
    "CLASS SoulBOX\nx\nON SoulBOX Init\nRETURN NIL\nON SoulBOX Connect(a)\nRETURN NIL\n"
    "CLASS SoulVelto\nx\nON SoulVelto Init\nRETURN NIL\nON SoulVelto Connect(a)\nRETURN NIL\n"
    "ON SoulVelto ActorVeltoAround(a, b)\nDictGlobalPut(#velto, b)\nRETURN NIL\n";

// Builds an owner and one servant through the real modules, with marks that differ between the
// two, so that each test can see which of them moved. The script functions and the recorded shell
// calls show the side effects of a switch.
class BodySwitch : public sysfunctest::CScriptSystemTest {
protected:
    // The order matters: the scene, the scripts and the BOX template must exist before the modules
    // start, and the modules before the owner and the servant are made from that template.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_env.emplace();
        SceneInit();
        Load(kScripts);
        Store(kSourceTemplate, "BOX", nullptr, kOwnerBoxTemplate);
        ActorModelInit();
        ActorsWorldInit();
        ServantModuleInit();
        OwnerModuleInit();
        m_pOwner = OwnerCreateActor(nullptr, false, true);
        ASSERT_NE(m_pOwner, nullptr) << m_env->m_trace.Text();
        m_pOwner->m_atomName = Symbols.Add("Tessa");
        m_pOwner->m_atomHouse = Symbols.Add("Oak House");
        m_pOwner->m_nTalkColor = 3;
        m_pOwner->m_dwIPAddr = 0x0A000001;
        m_pOwner->m_bVisible = 1;
        m_pServant = CreateServant("Bot0", "BOX", "GREEN", nullptr);
        ASSERT_NE(m_pServant, nullptr);
        // The soul is bound by the name without its prefix: Velto finds the class SoulVelto. The
        // same short name is later expected in the registry.
        ASSERT_EQ(m_pServant->BindSoul(Symbols.Add("Velto")), 1);
        m_pServant->m_nTalkColor = 7;
    }
    // Takes the modules down in the reverse order of SetUp, then the scene, and the scripts last.
    void TearDown() override {
        OwnerModuleExit();
        ServantModuleExit();
        ActorsWorldExit();
        ActorModelExit();
        SceneExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    CPoly Velto() {
        CPoly result;
        SimCallFunction(Symbols.Add("Velto"), result, 0, nullptr, CurrentRuntimeThread());
        return result;
    }
    // Counts the eye owner messages since the last call. Taking the calls empties the record, so a
    // test may also call this just to drop what SetUp left.
    size_t Posted() {
        size_t n = 0;
        for (const std::string& strCall : m_env->m_pShell->m_rec.TakeCalls())
            if (strCall.starts_with("PostUserMessage " + std::to_string(kMsgEyeOwnerChanged))) ++n;
        return n;
    }
    // An actor that is not live fails the EXPECT and gives Preview, a holder that no test here
    // expects.
    static EActorHolder Holder(const CActor* pActor) {
        EActorHolder holder = EActorHolder::Preview;
        EXPECT_TRUE(LiveActorHolder(pActor, holder));
        return holder;
    }

    testsupport::CRegistryScope m_registry;
    // Optional, so that it can be built after the base SetUp and destroyed before the base
    // TearDown.
    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    // These two names follow the objects, not the roles: after a switch m_pOwner is the servant
    // and m_pServant the owner.
    CActor* m_pOwner = nullptr;
    CActor* m_pServant = nullptr;
};

TEST_F(BodySwitch, ServantAndOwnerTradeEverything) {
    // Saved now, because after the switch this atom belongs to the other actor.
    const uint32_t nBot = m_pServant->m_atomName;
    // Makes sure the arrival callbacks differ beforehand; otherwise the later checks could pass
    // without a trade.
    ASSERT_EQ(m_pOwner->m_pfnArrived, &OwnerMoveCallback);
    ASSERT_EQ(m_pServant->m_pfnArrived, nullptr);
    Call("ResetVelto");
    // The count is dropped on purpose, so that the 1 expected below covers the switch alone.
    Posted();

    // The command goes to the servant that is to become the owner, not to the present owner.
    EXPECT_EQ(m_pServant->OnCommand(kActorCmdBodySwitch), 1);
    EXPECT_EQ(OwnerActor(), m_pServant);
    EXPECT_EQ(OwnerActorShared().get(), m_pServant) << "the owner module holds the new owner";
    EXPECT_EQ(ServantSlot(0), m_pOwner);
    EXPECT_EQ(FindServantByAtom(nBot), m_pOwner) << "the map entry under the name it now has";
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Tessa")), nullptr);
    EXPECT_EQ(Holder(m_pServant), EActorHolder::Owner);
    EXPECT_EQ(Holder(m_pOwner), EActorHolder::Servant) << "the old owner stays live";
    EXPECT_EQ(m_pServant->m_bServant, 0);
    EXPECT_EQ(m_pOwner->m_bServant, 1);

    // The identity goes with the role: name, house, talk color, address and arrival callback are
    // now on the new body, and the old owner has the values of the servant.
    EXPECT_EQ(m_pServant->GetName(), "Tessa");
    EXPECT_EQ(m_pServant->GetQualifiedName(), "Tessa of Oak House");
    EXPECT_EQ(m_pServant->m_nTalkColor, 3);
    EXPECT_EQ(m_pServant->m_dwIPAddr, 0x0A000001u);
    EXPECT_EQ(m_pServant->m_pfnArrived, &OwnerMoveCallback);
    EXPECT_EQ(m_pOwner->m_atomName, nBot);
    EXPECT_EQ(m_pOwner->m_atomHouse, 0u);
    EXPECT_EQ(m_pOwner->m_nTalkColor, 7);
    EXPECT_EQ(m_pOwner->m_dwIPAddr, 0xFFFFFFFFu);
    EXPECT_EQ(m_pOwner->m_pfnArrived, nullptr);
    // The new owner is shown and the body left behind is hidden.
    EXPECT_EQ(m_pServant->m_bVisible, 1);
    EXPECT_EQ(m_pOwner->m_bVisible, 0);

    EXPECT_EQ(Posted(), 1u) << "in the eye camera's view";
    // ResetVelto left the integer 0, so the FALSE read here was put there by ActorVeltoAround of
    // the new owner's soul.
    EXPECT_EQ(Velto(), CPoly::Bool(0));
    // Template, outfit and soul of the new body are written to the registry under the owner's
    // keys.
    EXPECT_EQ(RegGetString("Owner", "OwnerTemplate"), "BOX");
    EXPECT_EQ(RegGetString("Owner", "OwnerOutfit"), "GREEN");
    EXPECT_EQ(RegGetString("Owner", "OwnerSoul"), "Velto");

    // And back, in stage mode: the old owner's soul has no ActorVeltoAround.
    TheScene()->m_bRoomCamera = true;
    // The old owner now sits in slot 0, so the same command on it undoes the trade.
    EXPECT_EQ(m_pOwner->OnCommand(kActorCmdBodySwitch), 1);
    EXPECT_EQ(OwnerActor(), m_pOwner);
    EXPECT_EQ(ServantSlot(0), m_pServant);
    EXPECT_EQ(FindServantByAtom(nBot), m_pServant);
    EXPECT_EQ(m_pOwner->GetName(), "Tessa");
    EXPECT_EQ(m_pOwner->m_bVisible, 1);
    EXPECT_EQ(m_pServant->m_bVisible, 0);
    EXPECT_EQ(Posted(), 0u) << "not in stage mode";
    EXPECT_EQ(RegGetString("Owner", "OwnerSoul"), "") << "the template's own soul is not stored";
    TheScene()->m_bRoomCamera = false;
}

// OwnerSwitchBody may name any actor: one outside the servant slots changes nothing.
TEST_F(BodySwitch, ActorOutsideTheSlotsChangesNothing) {
    std::shared_ptr<CActor> pVisitor = NewActorObject();
    pVisitor->m_atomName = Symbols.Add("Guest");
    // Live, but held as a puppet and in no servant slot, which is what the switch goes by.
    RegisterLiveActor(pVisitor.get(), EActorHolder::Puppet, 0);
    pVisitor->m_bServant = 1;  // the flag alone does not make a slot
    Call("ResetVelto");
    // The present owner is tried as well: it is not in a slot either, so a switch with itself has
    // no effect.
    for (CActor* pActor : {pVisitor.get(), m_pOwner}) {
        SCOPED_TRACE(pActor->GetName());
        // The command still answers 1, so the return value does not tell whether bodies were
        // traded.
        EXPECT_EQ(pActor->OnCommand(kActorCmdBodySwitch), 1);
        EXPECT_EQ(OwnerActor(), m_pOwner);
        EXPECT_EQ(ServantSlot(0), m_pServant);
        EXPECT_EQ(m_pOwner->GetName(), "Tessa");
        EXPECT_EQ(pVisitor->GetName(), "Guest");
    }
    EXPECT_EQ(Posted(), 0u);
    EXPECT_EQ(Velto(), CPoly::Int(0)) << "no soul was told";
    // The registration uses the bare pointer, so it has to end before pVisitor frees the actor.
    UnregisterLiveActor(pVisitor.get());
}

}  // namespace
