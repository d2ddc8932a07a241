// The servant table over real actors made from descriptions: the 32 slots and the full table,
// removal by actor and by name, the map kept with the slots, and validity.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "actors/world/tests/ServantFixture.h"
#include "base/settings/Registry.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"

namespace {

using actorworldtest::CServantTest;

// The number is both the creation order and, in a table with no gaps, the slot, so Name(5) is
// expected in slot 5.
std::string Name(int n) { return "Bot" + std::to_string(n); }

TEST_F(CServantTest, ThirtyTwoSlotsThenTheTableIsFull) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    // Kept in creation order, so made[n] is what slot n and the name map must both give back, even
    // after the refused servant.
    std::vector<CActor*> made;
    for (int n = 0; n < kServantSlots; ++n) {
        CActor* pActor = CreateServant(Name(n).c_str(), "BOX", "BOX", nullptr);
        ASSERT_NE(pActor, nullptr) << n << m_env->m_trace.Text();
        made.push_back(pActor);
    }
    CActor* pFirst = made[0];
    EXPECT_EQ(pFirst->m_bServant, 1);
    EXPECT_EQ(pFirst->m_bVisible, 0) << "hidden until its caller shows it";
    EXPECT_EQ(pFirst->m_vPos.x, 0.0f);
    EXPECT_EQ(pFirst->m_vPos.z, 0.0f);
    EXPECT_EQ(pFirst->GetQualifiedName(), "Bot0") << "a servant has no house";
    ASSERT_NE(pFirst->m_pDesc, nullptr);
    EXPECT_EQ(pFirst->m_pDesc->RefCount(), 1) << "only the actor's own reference is left";
    // Filling all the slots must raise no report. The reports taken after the next call are then
    // the refusal's own, and there has to be exactly one.
    EXPECT_TRUE(m_env->TakeReports().empty());

    // One more than the table holds. The call returns null, and the name Extra must not stay
    // behind in the map.
    EXPECT_EQ(CreateServant("Extra", "BOX", "BOX", nullptr), nullptr);
    const std::vector<std::string> reports = m_env->TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Servant.cpp"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("32 servants"), std::string::npos) << reports[0];
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Extra")), nullptr) << "the map is unchanged";
    for (int n = 0; n < kServantSlots; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ServantSlot(n), made[size_t(n)]);
        EXPECT_EQ(FindServantByAtom(Symbols.Add(Name(n).c_str())), made[size_t(n)]);
    }
    platform::UnloadResourcePack();
}

TEST_F(CServantTest, RemovalClearsSlotMapAndValidityTogether) {
    CActor* pA = CreateServant("Bot0", "BOX", "BOX", nullptr);
    CActor* pB = CreateServant("Bot1", "BOX", "BOX", nullptr);
    ASSERT_TRUE(pA && pB);
    EXPECT_TRUE(IsValidActorPtr(pA));
    EXPECT_EQ(ServantSlot(1), pB);

    // Both pieces of state are put in the opposite position first, so that the removal itself has
    // to flag the actors and drop the saved background.
    SceneState().bBackgroundSaved = true;
    ClearActorsFlagged();
    EXPECT_EQ(RemoveServant(pA), 1);
    EXPECT_FALSE(IsValidActorPtr(pA));
    EXPECT_EQ(ServantSlot(0), nullptr);
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Bot0")), nullptr);
    EXPECT_TRUE(ActorsAreFlagged());
    EXPECT_FALSE(SceneState().bBackgroundSaved) << "the saved background is stale";
    EXPECT_EQ(ServantSlot(1), pB) << "the other servant keeps its slot";

    CActor* pC = CreateServant("Bot2", "BOX", "BOX", nullptr);
    // A freed slot is used again before the untouched slot 2. Slot order therefore stops being
    // creation order, and Servants() lists pC ahead of the older pB.
    EXPECT_EQ(ServantSlot(0), pC) << "the first free slot";

    // A stranger: a live actor that is no servant.
    std::shared_ptr<CActor> pStranger = NewActorObject();
    EXPECT_EQ(RemoveServant(pStranger.get()), 0);
    char szPointer[32];
    // The trace names the actor by its address in lower-case hex without a prefix, so the expected
    // text is built the same way. Sixteen digits and the ending zero fit well within 32
    // characters.
    std::snprintf(szPointer, sizeof szPointer, "%" PRIxPTR,
                  reinterpret_cast<uintptr_t>(pStranger.get()));
    EXPECT_NE(m_env->m_trace.Text().find(std::string("RemoveServant failed for ") + szPointer),
              std::string::npos)
        << m_env->m_trace.Text();
    EXPECT_EQ(Servants(), (std::vector<CActor*>{pC, pB}));
}

TEST_F(CServantTest, RenamingRekeysTheMapAndRefusesAStranger) {
    CActor* pA = CreateServant("Bot0", "BOX", "BOX", nullptr);
    CActor* pB = CreateServant("Bot1", "BOX", "BOX", nullptr);
    ASSERT_TRUE(pA && pB);
    // A rename has to change the actor's atom and the map's key together: the new name finds the
    // actor, the old one finds nothing, and the slot is left alone.
    EXPECT_TRUE(RenameServant(pA, Symbols.Add("Butler")));
    EXPECT_EQ(pA->m_atomName, Symbols.Add("Butler"));
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Butler")), pA);
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Bot0")), nullptr);
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Bot1")), pB);
    EXPECT_EQ(ServantSlot(0), pA) << "the slot stays";

    std::shared_ptr<CActor> pStranger = NewActorObject();
    pStranger->m_atomName = Symbols.Add("Guest");
    // The wanted name belongs to a servant. Refusing must come before any change, or the map entry
    // for Bot1 would point at an actor that has no slot.
    EXPECT_FALSE(RenameServant(pStranger.get(), Symbols.Add("Bot1")));
    EXPECT_EQ(pStranger->m_atomName, Symbols.Add("Guest"));
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Bot1")), pB);
    // Removal after a rename must drop the entry under the current name, or Butler would go on
    // leading to a removed actor.
    EXPECT_EQ(RemoveServant(pA), 1);
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Butler")), nullptr);
}

TEST_F(CServantTest, RemovalByNameIgnoresCaseAndSkipsEmptySlots) {
    CActor* pA = CreateServant("Bot0", "BOX", "BOX", nullptr);
    CActor* pB = CreateServant("Bot1", "BOX", "BOX", nullptr);
    // Leaves a null slot ahead of Bot1, so the search by name has to step over it before it finds
    // a match.
    ASSERT_EQ(RemoveServant(pA), 1);  // slot 0 empty, slot 1 taken

    EXPECT_EQ(RemoveServantByName("nobody"), 0);
    EXPECT_NE(m_env->m_trace.Text().find("RemoveServant failed for nobody"), std::string::npos);
    EXPECT_EQ(ServantSlot(1), pB);

    EXPECT_EQ(RemoveServantByName("bot1"), 1);
    // From here pB serves just as an address to ask about and must not be dereferenced.
    EXPECT_FALSE(IsValidActorPtr(pB));
    EXPECT_EQ(FindServantByAtom(Symbols.Add("Bot1")), nullptr);
    EXPECT_TRUE(Servants().empty());
}

TEST_F(CServantTest, ExitDeletesEveryServant) {
    CActor* pA = CreateServant("Bot0", "BOX", "BOX", nullptr);
    ASSERT_NE(pA, nullptr);
    // The fixture's TearDown calls ServantModuleExit again after this, so the exit has to bear a
    // second call on an empty table.
    EXPECT_EQ(ServantModuleExit(), 1);
    EXPECT_FALSE(IsValidActorPtr(pA));
    EXPECT_EQ(ServantSlot(0), nullptr);
}

TEST_F(CServantTest, FurnitureAddRoutineFromTheSettings) {
    struct Case {
        // Absent and empty are different settings: with no value the default name is used, while
        // an empty value switches the routine off and gives atom 0.
        std::optional<std::string> setting;
        std::string expect;  // empty: no routine
    };
    for (const Case& c : std::initializer_list<Case>{
             {std::nullopt, "__FurnitureAdd"}, {"OnFurn", "OnFurn"}, {"", ""}}) {
        SCOPED_TRACE(c.expect);
        // The case without a setting has to run first, since the values written here stay in the
        // registry for the cases after it. Each case has its own init and exit, so the setting is
        // read anew.
        if (c.setting) RegPutString("Settings", "FurnAddFunc", *c.setting);
        EXPECT_EQ(FurnAddFuncInit(), 1);
        EXPECT_EQ(FurnAddFunc(), c.expect.empty() ? 0u : Symbols.Add(c.expect.c_str()));
        EXPECT_EQ(FurnAddFuncExit(), 1);
    }
}

}  // namespace

namespace {

TEST_F(CServantTest, TheScenesActorsAndLeavingASpaceReachTheServants) {
    CActor* pA = CreateServant("Bot0", "BOX", "BOX", nullptr);
    CActor* pB = CreateServant("Bot1", "BOX", "BOX", nullptr);
    ASSERT_TRUE(pA && pB);
    // Servants are created hidden, so they are shown here; without that, the checks after
    // ActorsLeaveRoom would hold from the start.
    pA->SetVisible(true, false);
    pB->SetVisible(true, false);
    std::vector<CActor*> listed;
    for (const CSceneActor& actor : ActorsPort()->SceneActors()) {
        EXPECT_FALSE(actor.m_bOwner);
        listed.push_back(actor.m_pActor);
    }
    EXPECT_EQ(listed, (std::vector<CActor*>{pA, pB})) << "no owner yet: the servants in slot order";
    ActorsPort()->ActorsLeaveRoom();
    EXPECT_EQ(pA->m_bVisible, 0);
    EXPECT_EQ(pB->m_bVisible, 0);
    EXPECT_EQ(ServantSlot(0), pA) << "leaving hides, it does not remove";
}

}  // namespace
