// The actor instance and the actor object with the real script system: templates bound to
// instances, the editor's copy, the destructor's calls, routines and soul calls through compiled
// soul classes, the live registry, names and the module's bootstrap routine.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorPose.h"
#include "actors/model/studio/PoseSetters.h"
#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/ActorTemplateFixture.h"
#include "actors/world/testing/ActorWindowHooksFake.h"
#include "base/errors/AppException.h"
#include "base/ports/ScenePort.h"
#include "base/testing/SoundPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/files/ScratchFolder.h"
#include "platform/process/HandleTable.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Routine.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::FixtureTemplate;

// Fixture for actor tests on the script system. It puts a recording fake in place of the sound
// port for the length of one test, so sound calls can be compared as text, and its helpers make
// actors and souls without going through the bootstrap routine.
class ActorWorld : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        // The script system comes up first and the actor world on top of it, and TearDown takes
        // them down in the reverse order.
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
        m_pPrevSound = InstallSoundPort(m_pSound);
    }
    void TearDown() override {
        // The owner and preview slots hold plain pointers to actors that belong to the test body,
        // so they are emptied before the actor world goes down.
        SetOwnerActor(nullptr);
        SetPreviewActor(nullptr);
        // Puts back the port that InstallSoundPort handed over in SetUp. Without this the fake
        // would stay installed after the test.
        InstallSoundPort(m_pPrevSound);
        ActorsWorldExit();
        CScriptSystemTest::TearDown();
    }
    // Gives an actor named Bob, bound to a fixture template. The returned pointer is its owner.
    // Nothing here enters it in the live registry, so a test that needs a live actor calls
    // RegisterLiveActor or makes it the owner or preview.
    std::shared_ptr<CActor> NewActor(const char* pszTemplate = "Walker") {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate(pszTemplate));
        return pActor;
    }
    // Gives the actor a new object of the class as its soul.
    static void GiveSoul(CActor& actor, const char* pszClass) {
        // The class must have been compiled by Load before. When it is missing, the assertion
        // leaves only this helper: the test is marked failed but runs on with the actor's former
        // soul.
        CScriptClass* pClass = ClassTable.GetClass(Symbols.Add(pszClass));
        ASSERT_NE(pClass, nullptr) << pszClass;
        // Slot 0 of m_aCall is the soul. Writing it directly leaves the m_apRoutine entries as
        // they were, so a test that swaps the class calls RebindRoutines itself.
        actor.m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
    }

    std::shared_ptr<basetest::CSoundPortFake> m_pSound =
        std::make_shared<basetest::CSoundPortFake>();
    std::shared_ptr<ISoundPort> m_pPrevSound;
};

// Looks at an instance before any template is bound, so these are the values SetTemplate and the
// soul calls start from.
TEST_F(ActorWorld, NewInstanceStartsWithTheRecordsValues) {
    std::shared_ptr<CActor> pActor = NewActorObject();
    const CActor& a = *pActor;
    EXPECT_EQ(a.SelfValue().Tag(), kPolyPointer);
    EXPECT_EQ(a.SelfValue().m_nWord2, uint32_t(kAtomActor));
    EXPECT_TRUE(a.Soul().IsNil());
    // FLT_MAX marks a target that has not been set. The editor's copy goes back to it too, while a
    // walk order writes real coordinates here.
    EXPECT_EQ(a.m_vTarget.x, FLT_MAX);
    EXPECT_EQ(a.m_fHeadingTarget, FLT_MAX);
    EXPECT_EQ(a.m_dwRandSeed, 1u);
    EXPECT_EQ(a.m_nMaxExpr, 5);
    EXPECT_FLOAT_EQ(a.m_fLerpFactor, 0.6f);
    // Checks the ratio and not a number, so the walk rate may change as long as running stays
    // three times as fast.
    EXPECT_FLOAT_EQ(a.m_fRotRun, 3.0f * a.m_fRotWalk);
    // The value for no foot has to be -1, because 0 is a valid part index: the fixture template's
    // left foot is part 0.
    EXPECT_EQ(a.m_nLeftFoot, -1);
    EXPECT_EQ(a.m_vPrevPos.m_nHeader, 0x80000006u);
    // IsFemale answers 0 or 1, so -1 can stand for a soul that has not been asked yet.
    EXPECT_EQ(a.m_nFemale, -1);
    EXPECT_EQ(a.m_dwIPAddr, 0xFFFFFFFFu);
    EXPECT_EQ(a.m_bGfxPending, 1);
}

// SetTemplate sizes the per-part arrays from the template's part count and the muscle array from
// its muscle count. The fixture template has four parts, feet at 0 and 1 and head parts at 2 and
// 3, and two muscles.
TEST_F(ActorWorld, SetTemplateFindsFeetHeadPartsTargetsAndMuscles) {
    std::shared_ptr<CActor> pActor = NewActor();
    EXPECT_EQ(pActor->m_nLeftFoot, 0);
    EXPECT_EQ(pActor->m_nRightFoot, 1);
    ASSERT_EQ(pActor->m_nHeadParts, 2u);
    // The entries are part indices, not flags: the two head parts are parts 2 and 3.
    EXPECT_EQ(pActor->m_abHeadPart[0], 2);
    EXPECT_EQ(pActor->m_abHeadPart[1], 3);
    ASSERT_EQ(pActor->m_pTarget.size(), 4u);
    // The targets begin with the template's own angles and in the changed state, although nobody
    // has moved a joint yet.
    EXPECT_EQ(pActor->m_pTarget[0].m_nState, kTargetChanged);
    EXPECT_EQ(pActor->m_pTarget[0].m_angles[0], 10);
    EXPECT_EQ(pActor->m_pTarget[0].m_angles[2], 30);
    EXPECT_EQ(pActor->m_pTarget[3].m_angles[2], 45);
    ASSERT_EQ(pActor->m_pfMuscle.size(), 2u);
    EXPECT_FLOAT_EQ(pActor->m_pfMuscle[1], 0.75f);
    EXPECT_EQ(pActor->m_ppPartMuscles[2], 0);
    // Five entries for each of the four parts, 20 in all, in one flat array.
    EXPECT_EQ(pActor->m_pRecvJoints.size(), 4u * 5u);
    EXPECT_EQ(pActor->m_pbPartMoved, (std::vector<int32_t>{1, 1, 1, 1}));

    // Nine head parts: the first eight are kept.
    std::vector<TemplatePart> parts(9);
    // Each of the nine parts is marked as a head part, so part index and slot number run together:
    // slot 7 holds part 7, and part 8 finds no room.
    for (size_t i = 0; i < parts.size(); ++i) parts[i].nHeadPart = 1;
    auto pNine = std::make_shared<CTemplate>();
    pNine->SetArrays(parts, {});
    std::shared_ptr<CActor> pOther = NewActorObject();
    pOther->SetTemplate(1, pNine);
    EXPECT_EQ(pOther->m_nHeadParts, 8u);
    EXPECT_EQ(pOther->m_abHeadPart[7], 7);
}

// ReplaceTemplate either takes the new template whole and drops both old ones, or refuses and
// leaves the actor as it was. The per-part arrays are indexed by part, which is why count and
// names have to agree.
TEST_F(ActorWorld, ReplaceTemplateNeedsTheSamePartNames) {
    struct Case {
        const char* pszWhat;
        std::shared_ptr<CTemplate> pNew;
        int nResult;
    };
    std::vector<TemplatePart> three(3);
    auto pThree = std::make_shared<CTemplate>();
    pThree->SetArrays(three, {});
    const Case cases[] = {
        {"same names", FixtureTemplate("Other"), 1},
        {"one part renamed", FixtureTemplate("Walker", 2, uint16_t(Symbols.Add("Chin"))), 0},
        {"other part count", pThree, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::shared_ptr<CActor> pActor = NewActor();
        // A private copy in use.
        auto pPrivate = std::make_shared<CTemplate>();
        pPrivate->CopyFrom(*pActor->m_templates.m_pCurrent);
        // The weak pointer watches the private copy without keeping it alive. After the move below
        // the actor holds the one strong reference, so expired() tells exactly whether
        // ReplaceTemplate let it go.
        std::weak_ptr<CTemplate> weakPrivate = pPrivate;
        // The shared template moves to the base slot before the current slot is overwritten, as
        // the next line would otherwise drop the actor's reference to it.
        pActor->m_templates.m_pBase = pActor->m_templates.m_pCurrent;
        pActor->m_templates.m_pCurrent = std::move(pPrivate);
        const CTemplate* pBefore = pActor->Template();
        EXPECT_EQ(pActor->ReplaceTemplate(c.pNew), c.nResult);
        if (c.nResult) {
            EXPECT_EQ(pActor->Template(), c.pNew.get());
            // With a shared template in use again there is no private copy, so the base slot must
            // be empty.
            EXPECT_EQ(pActor->m_templates.m_pBase, nullptr);
            EXPECT_TRUE(weakPrivate.expired());
            EXPECT_EQ(pActor->m_bFlagged, 1);
            // The scene reads and clears the program-wide flag through the port.
            EXPECT_TRUE(ActorsPort()->ActorsAreFlagged());
            // Cleared through the port and then read through the free function, which shows that
            // both work on the same flag.
            ActorsPort()->ClearActorsFlagged();
            EXPECT_FALSE(ActorsAreFlagged());
        } else {
            EXPECT_EQ(pActor->Template(), pBefore);
            EXPECT_FALSE(weakPrivate.expired());
            EXPECT_EQ(pActor->m_bFlagged, 0);
        }
    }
}

// Script functions that record calls in one global string. Each Note appends its text and a
// semicolon, so "init;connect;" shows both which calls ran and in what order. The string outlives
// a single Call, so tests run Reset before the part they measure.
constexpr const char* kTrailScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n";

// The source is first given values that differ from a new instance's, so that each check can tell
// a copied field from a reset one. The talk colour 3 comes across, while the clicked sub-part 4
// goes back to -1.
TEST_F(ActorWorld, EditorCopyHasNoSoulAndItsOwnTemplate) {
    Load(std::string(kTrailScripts) + "CLASS SoulWalker\nx\nON SoulWalker Init\nRETURN TRUE\n");
    std::shared_ptr<CActor> pSource = NewActor();
    GiveSoul(*pSource, "SoulWalker");
    auto pPrivate = std::make_shared<CTemplate>();
    pPrivate->CopyFrom(*pSource->m_templates.m_pCurrent);
    pSource->m_templates.m_pBase = pSource->m_templates.m_pCurrent;
    pSource->m_templates.m_pCurrent = pPrivate;
    // Drops the test's own reference, so that the source alone keeps the private template alive.
    // If the copy merely pointed at it, the later checks would read a dead template.
    pPrivate.reset();
    pSource->m_pbJointSet.assign(4, 1);
    pSource->m_pbPartMoved.assign(4, 0);
    pSource->m_vTarget = {5, 6, 7};
    // Just a non-null marker and not a real cell, so it must never be run. It is taken out again
    // before the source is destroyed.
    pSource->m_apRoutine[kRoutineExpr] = reinterpret_cast<const CCell*>(pSource.get());
    pSource->m_nTalkColor = 3;
    pSource->m_nClickedSubPart = 4;
    CActorDesc* pDesc = CActorDesc::New();
    // The source takes over the reference that New returned, so the count is 1 here. The copy adds
    // its own and makes it 2, and the source's end brings it back to 1.
    pSource->m_pDesc = pDesc;

    std::unique_ptr<CActor> pCopy = CActor::CopyConstruct(*pSource);
    EXPECT_TRUE(pCopy->Soul().IsNil());
    EXPECT_TRUE(pCopy->SelfValue().IsNil());
    EXPECT_EQ(pCopy->m_apRoutine[kRoutineExpr], nullptr);
    EXPECT_EQ(pCopy->m_pbJointSet, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(pCopy->m_pbPartMoved, (std::vector<int32_t>{1, 1, 1, 1}));
    EXPECT_EQ(pCopy->m_vTarget.x, FLT_MAX);
    EXPECT_EQ(pCopy->m_nTalkColor, 3);
    EXPECT_EQ(pCopy->m_nClickedSubPart, -1);
    EXPECT_EQ(pDesc->RefCount(), 2);
    // Copying does not register the new actor, so lookups that accept live actors only refuse it.
    EXPECT_FALSE(IsValidActorPtr(pCopy.get()));
    // The private template is a deep copy: the source's going leaves the copy's intact.
    ASSERT_NE(pCopy->Template(), nullptr);
    EXPECT_NE(pCopy->Template(), pSource->Template());
    pSource->m_apRoutine[kRoutineExpr] = nullptr;
    // Part files that arrive later must not reach the actor the description built.
    pDesc->m_pBuiltActor = pSource.get();
    pSource.reset();
    EXPECT_EQ(pDesc->m_pBuiltActor, nullptr);
    EXPECT_EQ(pCopy->Template()->PartCount(), 4u);
    EXPECT_EQ(pCopy->Template()->Arrays().parts[0].nName, kAtomLeftFoot);
    EXPECT_EQ(pDesc->RefCount(), 1);
}

// Runs the destructor once in normal running and once while the system is exiting. Both the soul's
// exit routine and the global one run in each case, the soul's first, and their second argument
// tells which case it is. The timer stop is called only when the system is not exiting.
TEST_F(ActorWorld, DestructorCallsExitRoutinesThenDeletesSoundsAndStalesTheValue) {
    Load(
        std::string(kTrailScripts) +
        "CLASS SoulWalker\nx\n"
        "ON SoulWalker Bye(a, b)\nIF b\nNote(\"exitT\")\nELSE\nNote(\"exitF\")\nENDIF\nRETURN NIL\n"
        "FUNCTION GlobalBye(a, b)\nIF b\nNote(\"globalT\")\nELSE\nNote(\"globalF\")\nENDIF\n"
        "RETURN NIL\n");
    Routine* pGlobal = Get("GlobalBye");
    ASSERT_NE(pGlobal, nullptr);
    // Handed over as a shared reference, so the setter can keep the compiled routine alive. The
    // test clears it at the end, since it would otherwise reach into later tests.
    SetActorExitRoutine(pGlobal->shared_from_this());
    int nStops = 0;
    bool bWhole = false;
    // The calls out meet the actor while it is still whole and live.
    SetActorTimerStop([&](CInstance* p) {
        ++nStops;
        // The graphics count is still 2 only if the destructor has not yet freed the parts, and
        // the pointer is valid only while the actor is still registered.
        bWhole = IsValidActorPtr(p) && static_cast<CActor*>(p)->m_nGD == 2;
    });
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    for (int nExiting : {0, 1}) {
        SCOPED_TRACE(nExiting);
        nStops = 0;
        Call("Reset");
        std::shared_ptr<CActor> pActor = NewActor();
        GiveSoul(*pActor, "SoulWalker");
        pActor->m_apRoutine[kRoutineExit] =
            pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("Bye")));
        ASSERT_NE(pActor->m_apRoutine[kRoutineExit], nullptr);
        pActor->m_pGD = NewActorGDArray(2);
        pActor->m_nGD = 2;
        RegisterLiveActor(pActor.get(), EActorHolder::Servant, 5);
        pActor->m_pSoundWalk = 11;
        pActor->m_pSoundRun = 12;
        // The handle number is kept as a plain word, because the actor can no longer be asked for
        // it after the reset.
        const uint32_t nHandle = pActor->SelfValue().Word();
        EXPECT_NE(pPort->SoulOf(nHandle), nullptr);
        // Throws away the calls made while the actor was set up, so the later comparison sees only
        // those of the destructor.
        m_pSound->m_rec.TakeCalls();
        // The global flag is raised for the destructor alone and lowered before the script calls
        // that follow.
        ExitSystem = uint32_t(nExiting);
        pActor.reset();
        ExitSystem = 0;
        EXPECT_EQ(nStops, nExiting ? 0 : 1);
        EXPECT_EQ(bWhole, !nExiting);
        // The next round does not call the hook, so a true left over from this one would look like
        // a call.
        bWhole = false;
        // The soul's method and the global routine each branch on b: with nExiting 0 the trail is
        // "exitF;globalF;", with 1 it is "exitT;globalT;".
        EXPECT_EQ(Call("Trail"), nExiting ? "exitT;globalT;" : "exitF;globalF;");
        EXPECT_EQ(m_pSound->m_rec.TakeCalls(),
                  (std::vector<std::string>{"SoundFXDeleteSound 11", "SoundFXDeleteSound 12"}));
        // The ACTOR value of the destroyed actor is refused, never followed.
        EXPECT_EQ(platform::HandleTable().ClassOf(nHandle), 0u);
        EXPECT_EQ(pPort->SoulOf(nHandle), nullptr);
    }
    SetActorTimerStop(nullptr);
    SetActorExitRoutine(nullptr);
}

// ResolveRoutine turns a symbol, a string or a routine handle into the cell of a method of the
// actor's soul class. What it cannot accept gives null and one report, which is why the test
// counts reports after each step.
TEST_F(ActorWorld, ResolveRoutineTakesMethodsOfTheSoulAndReportsTheRest) {
    Load(
        "CLASS SoulWalker\nx\nON SoulWalker Wave(a)\nRETURN 1\n"
        "CLASS SoulOther\ny\nON SoulOther Nod(a)\nRETURN 2\n"
        "FUNCTION Plain\nRETURN 3\n");
    std::shared_ptr<CActor> pActor = NewActor();
    // Without a soul a name finds nothing.
    EXPECT_EQ(pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("Wave"))), nullptr);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Routine '"), std::string::npos) << m_reports[0];
    m_reports.clear();
    GiveSoul(*pActor, "SoulWalker");
    const CCell* pWave = pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("Wave")));
    EXPECT_NE(pWave, nullptr);
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot text(thread, sim::NewStringCopy(thread, "Wave", 4));
    // A string is looked up by its spelling, so it must give the very same cell as the symbol did.
    EXPECT_EQ(pActor->ResolveRoutine(text.Value()), pWave);
    // Symbol 0 gives null without a report, so having no routine is a normal value and not an
    // error.
    EXPECT_EQ(pActor->ResolveRoutine(CPoly::Symbol(0)), nullptr);
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("Jump"))), nullptr);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_NE(m_reports[0].find("Routine 'Jump' invalid for 'Walker'"), std::string::npos)
        << m_reports[0];
    // A number is neither a name nor a handle. It is refused with a report, which brings the count
    // from 1 to 2.
    EXPECT_EQ(pActor->ResolveRoutine(CPoly::Int(7)), nullptr);
    EXPECT_EQ(m_reports.size(), 2u);

    // A routine handle is taken as it is when it names a method, refused when a FUNCTION.
    Routine* pOn = reinterpret_cast<Routine*>(uintptr_t(pWave[0].m_nWord));
    ASSERT_NE(pOn, nullptr);
    EXPECT_EQ(pActor->ResolveRoutine(CPoly::Pointer(pOn->OwnHandle(), kAtomRoutineHandle)), pWave);
    Routine* pPlain = Get("Plain");
    ASSERT_NE(pPlain, nullptr);
    EXPECT_EQ(pActor->ResolveRoutine(CPoly::Pointer(pPlain->OwnHandle(), kAtomRoutineHandle)),
              nullptr);
    EXPECT_EQ(m_reports.size(), 3u);

    // A new soul class without the method drops it.
    pActor->m_apRoutine[kRoutineExpr] = pWave;
    GiveSoul(*pActor, "SoulOther");
    pActor->RebindRoutines();
    EXPECT_EQ(pActor->m_apRoutine[kRoutineExpr], nullptr);
}

// The four calls run the same method but read its result differently, and callers depend on these
// differences.
TEST_F(ActorWorld, SoulCallsKeepTheirOwnResultRules) {
    // Each method returns what the member r holds; the trail records the arguments.
    Load(std::string(kTrailScripts) +
         "CLASS SoulWalker\nEXPORTED\nr\n"
         "ON SoulWalker Act(a, b, c)\nNote(AsString(b) + \"/\" + AsString(c))\nRETURN SELF.r\n"
         "FUNCTION AsString(x)\nRETURN SPrintF(\"%s\", x)\n");
    struct Result {
        const char* pszWhat;
        CPoly value;
        int nInteraction, nSoulCode, nSoulMethod, nFurn;
    };
    // StartInteraction accepts only TRUE, so INT 7 gives 0. CallSoulCode and CallSoulMethod pass a
    // number through as 7 but part on NIL, which is 1 for the first and 0 for the second.
    // FurnInteraction gives 0 for FALSE and 1 for the rest.
    const Result results[] = {
        {"TRUE", CPoly::Bool(1), 1, 1, 1, 1},
        {"FALSE", CPoly::Bool(0), 0, 0, 0, 0},
        {"INT 7", CPoly::Int(7), 0, 7, 7, 1},
        {"NIL", CPoly::Nil(), 0, 1, 0, 1},
    };
    std::shared_ptr<CActor> pActor = NewActor();
    std::shared_ptr<CActor> pOther = NewActor();
    RegisterLiveActor(pActor.get(), EActorHolder::Servant, 0);
    RegisterLiveActor(pOther.get(), EActorHolder::Servant, 1);
    GiveSoul(*pActor, "SoulWalker");
    const uint32_t nAct = Symbols.Add("Act");
    for (const Result& r : results) {
        SCOPED_TRACE(r.pszWhat);
        // Act returns this member, so each row changes the method's result without compiling the
        // class again.
        MemberSet(CurrentRuntimeThread(), pActor->Soul(), Symbols.Add("r"), r.value);
        EXPECT_EQ(pActor->StartInteraction(nAct, pOther.get()), r.nInteraction);
        EXPECT_EQ(pActor->CallSoulCode(nAct), r.nSoulCode);
        EXPECT_EQ(pActor->CallSoulMethod(nAct), r.nSoulMethod);
        EXPECT_EQ(pActor->FurnInteraction(nAct, nullptr), r.nFurn);
    }
    // No method, no soul.
    const uint32_t nNone = Symbols.Add("Nothing");
    // A method that does not exist is treated like one that returned NIL: 0, 1, 0, 1, the same as
    // the last row of the table.
    EXPECT_EQ(pActor->StartInteraction(nNone, pOther.get()), 0);
    EXPECT_EQ(pActor->CallSoulCode(nNone), 1);
    EXPECT_EQ(pActor->CallSoulMethod(nNone), 0);
    EXPECT_EQ(pActor->FurnInteraction(nNone, nullptr), 1);
    EXPECT_EQ(pActor->NotifyMoved(nullptr), 1);
    // An actor without a soul gives the same defaults, even for a method name that another soul
    // does have.
    EXPECT_EQ(pOther->CallSoulCode(nAct), 1);
    EXPECT_EQ(pOther->CallSoulMethod(nAct), 0);
    EXPECT_EQ(pOther->CallOnExpr(2), 1);

    // The arguments after the actor.
    Call("Reset");
    MemberSet(CurrentRuntimeThread(), pActor->Soul(), Symbols.Add("r"), CPoly::Bool(1));
    // This call must come first, because it stores the partner and the method that InteractWith
    // compares with.
    pActor->StartInteraction(nAct, pOther.get());
    pActor->InteractWith(nAct, pOther.get(), true);
    pActor->InteractWith(nAct, pOther.get(), false);
    pActor->InteractWith(nNone, pOther.get(), false);  // not the stored method: nothing runs
    pActor->CallSoulCode(nAct);
    pActor->CallSoulMethod(nAct);
    const std::string strOther = pOther->SelfValue().AsText();
    // StartInteraction passes the partner and -1. InteractWith passes 3 when its flag is true and
    // 2 when it is false. The last two calls have no partner: CallSoulCode passes -1 and
    // CallSoulMethod -3, and the third parameter they leave out reads as NIL.
    EXPECT_EQ(Call("Trail"), strOther + "/-1;" + strOther + "/3;" + strOther + "/2;-1/NIL;-3/NIL;");

    // A partner that is gone: 0 and nothing stored.
    CActor* pGone = pOther.get();
    pOther.reset();
    // The earlier calls have filled these two fields, so they are emptied to show that the refused
    // call writes neither.
    pActor->m_pPartner = nullptr;
    pActor->m_atomInteraction = 0;
    EXPECT_EQ(pActor->StartInteraction(nAct, pGone), 0);
    EXPECT_EQ(pActor->m_pPartner, nullptr);
    EXPECT_EQ(pActor->m_atomInteraction, 0u);
    UnregisterLiveActor(pActor.get());
}

// An actor becomes valid in three ways here: as owner, as preview or by registration with a
// holder. Its destructor takes it out again, so a pointer kept too long is answered with false and
// not followed.
TEST_F(ActorWorld, LiveRegistryAnswersValidityAndAGI) {
    std::shared_ptr<CActor> pOwner = NewActor();
    std::shared_ptr<CActor> pPreview = NewActor();
    std::shared_ptr<CActor> pServant = NewActor();
    SetOwnerActor(pOwner.get());
    SetPreviewActor(pPreview.get());
    RegisterLiveActor(pServant.get(), EActorHolder::Servant, 3);
    std::unique_ptr<CActor> pCopy = CActor::CopyConstruct(*pOwner);
    EXPECT_TRUE(IsValidActorPtr(pOwner.get()));
    EXPECT_TRUE(IsValidActorPtr(pPreview.get()));
    EXPECT_TRUE(IsValidActorPtr(pServant.get()));
    EXPECT_FALSE(IsValidActorPtr(pCopy.get()));
    EXPECT_FALSE(IsValidActorPtr(nullptr));

    pServant->m_fGroundY = 12.5f;
    float fGround = 0;
    // AGI checks the pointer itself and writes the ground height only when it returns 1. For a
    // dead actor it returns 0 and leaves the caller's variable alone, as the second call shows.
    EXPECT_EQ(AGI(pServant.get(), &fGround), 1);
    EXPECT_FLOAT_EQ(fGround, 12.5f);
    CActor* pGone = pServant.get();
    pServant.reset();
    EXPECT_FALSE(IsValidActorPtr(pGone));
    fGround = 0;
    EXPECT_EQ(AGI(pGone, &fGround), 0);
    EXPECT_EQ(fGround, 0.0f);
    pPreview.reset();
    EXPECT_EQ(PreviewActor(), nullptr);

    // Script threads ask while the main thread makes and ends actors.
    std::atomic<bool> bStop{false};
    std::vector<std::thread> readers;
    std::atomic<const void*> pLatest{nullptr};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!bStop) {
                float f;
                // The actor may already be gone when its address is read, or may end between the
                // two calls below. So AGI has to make its own check and cannot rely on the answer
                // of IsValidActorPtr.
                const void* p = pLatest.load();
                if (IsValidActorPtr(p)) AGI(const_cast<void*>(p), &f);
            }
        });
    for (int i = 0; i < 200; ++i) {
        // Each actor dies at the end of its round while pLatest still holds its address, so the
        // readers keep asking about dead pointers as well as live ones.
        std::shared_ptr<CActor> pActor = NewActorObject();
        RegisterLiveActor(pActor.get(), EActorHolder::Puppet, i);
        pLatest = pActor.get();
    }
    // The readers loop until they see this flag, so it is set before the joins. They also use
    // locals of this function by reference, so they must have ended before it returns.
    bStop = true;
    for (std::thread& t : readers) t.join();
}

TEST_F(ActorWorld, NamesQualifiedAndForLists) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    // The bootstrap routine that ActorModuleInit compiles calls these two functions, so they have
    // to exist first.
    Load("FUNCTION ActorWalkTo(p)\nRETURN 0\nFUNCTION ActorSoulPut(p, o)\nRETURN 0\n");
    ASSERT_EQ(ActorModuleInit(), 1);
    std::shared_ptr<CActor> pActor = NewActorObject();
    pActor->m_atomName = Symbols.Add("Bob");
    EXPECT_EQ(pActor->GetQualifiedName(), "Bob");
    pActor->m_atomHouse = Symbols.Add("Villa");
    EXPECT_EQ(pActor->GetQualifiedName(), "Bob of Villa");
    // The name is cut at 127, the whole at 131 characters.
    pActor->m_atomName = Symbols.Add(std::string(127, 'n').c_str());
    // 127 characters of name and 4 of " of " already make 131, so nothing of the house name fits.
    EXPECT_EQ(pActor->GetQualifiedName(), std::string(127, 'n') + " of ");
    pActor->m_atomName = Symbols.Add(std::string(140, 'm').c_str());
    EXPECT_EQ(pActor->GetQualifiedName(), std::string(127, 'm') + " of ");
    // Lists show the plain name without the house. Only the owner is listed as "Me", as the next
    // check shows.
    EXPECT_EQ(pActor->GetListName(), pActor->GetName());
    SetOwnerActor(pActor.get());
    EXPECT_EQ(pActor->GetListName(), "Me");
    // Threads read the qualified name at once without sharing a buffer.
    std::vector<std::thread> readers;
    std::atomic<int> nWrong{0};
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            for (int k = 0; k < 200; ++k)
                if (pActor->GetQualifiedName().size() != 131u) ++nWrong;
        });
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(nWrong, 0);
    ActorModuleExit();
    platform::UnloadResourcePack();
}

// IsFemale asks the soul's IsMale method and keeps the answer in the actor. Each case therefore
// needs a new actor.
TEST_F(ActorWorld, IsFemaleAsksTheSoulOnce) {
    Load(std::string(kTrailScripts) +
         "CLASS SoulPlain\nx\n"
         "CLASS SoulMale\nEXPORTED\nr\n"
         "ON SoulMale IsMale(a)\nNote(\"asked\")\nRETURN SELF.r\n");
    struct Case {
        const char* pszClass;
        CPoly value;
        int nFemale;
    };
    // A soul without IsMale counts as not female. With the method, only TRUE itself means male:
    // INT 1 is not TRUE, so the last row gives 1. The empty value in the first row means that
    // there is no member to set.
    const Case cases[] = {{"SoulPlain", {}, 0},
                          {"SoulMale", CPoly::Bool(1), 0},
                          {"SoulMale", CPoly::Bool(0), 1},
                          {"SoulMale", CPoly::Int(1), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszClass);
        Call("Reset");
        std::shared_ptr<CActor> pActor = NewActor();
        GiveSoul(*pActor, c.pszClass);
        if (!c.value.IsNil())
            MemberSet(CurrentRuntimeThread(), pActor->Soul(), Symbols.Add("r"), c.value);
        EXPECT_EQ(pActor->IsFemale(), c.nFemale);
        EXPECT_EQ(pActor->IsFemale(), c.nFemale);
        // Actor files and creation-info blocks ask through the port.
        EXPECT_EQ(ActorsPort()->ActorIsFemale(pActor.get()), c.nFemale != 0);
        // Three questions were put above, two direct and one through the port, but the trail holds
        // a single "asked;".
        EXPECT_EQ(Call("Trail"), c.value.IsNil() ? "" : "asked;");
    }
}

// ActorModuleInit compiles the bootstrap routine and keeps its source text in the store. A second
// call must succeed as well when the routine is already there.
TEST_F(ActorWorld, ModuleInitStoresTheBootstrapRoutineOnce) {
    // Stand-ins for the actor functions the routine calls.
    Load("FUNCTION ActorWalkTo(p)\nRETURN 0\nFUNCTION ActorSoulPut(p, o)\nRETURN 0\n");
    EXPECT_EQ(Get("__ActorPutSoul"), nullptr);
    EXPECT_EQ(ActorModuleInit(), 1);
    ASSERT_NE(Get("__ActorPutSoul"), nullptr);
    std::string strStored;
    {
        // The returned text is read only while the source lock is held, so it is copied out inside
        // this block. The lock is released before the module is initialised again.
        sysfunctest::CSourceLockGuard lock(SourceLock());
        uint32_t nLength = 0;
        const char* pText =
            TheAkasha()->RetrieveSource(kSourceFunction, "__ActorPutSoul", nullptr, &nLength);
        ASSERT_NE(pText, nullptr);
        // Copied by the length the store reports, so the text need not end in a zero.
        strStored.assign(pText, nLength);
    }
    EXPECT_EQ(strStored, kActorPutSoulText);
    EXPECT_EQ(ActorModuleInit(), 1);
    ActorModuleExit();
}

// Nothing is loaded here, unlike in the test above. The init has to report this with 0 and a trace
// line, and the exit must also cope with an init that failed.
TEST_F(ActorWorld, ModuleInitFailsWithoutAStore) {
    EXPECT_EQ(ActorModuleInit(), 0);
    EXPECT_NE(Trace().find("F APS Cr\n"), std::string::npos);
    ActorModuleExit();
}

// SetSoulByName takes the name without its prefix: "Walker" becomes the class SoulWalker, and
// GetSoulNameAtom gives "Walker" back. The new soul gets Init first and Connect after it.
TEST_F(ActorWorld, SetSoulByNameRunsTheBootstrapWithActorAndClassSymbol) {
    Load(std::string(kTrailScripts) +
         "CLASS SoulWalker\nx\n"
         "ON SoulWalker Init\nNote(\"init\")\nRETURN 0\n"
         "ON SoulWalker Connect(p)\nNote(\"connect\")\nRETURN 0\n");
    ASSERT_EQ(ActorModuleInit(), 1);
    std::shared_ptr<CActor> pActor = NewActor();
    // The actor table's ActorSoulPut takes live actors only.
    RegisterLiveActor(pActor.get(), EActorHolder::Puppet);
    // A position away from the origin, so that a target copied from it can be told from one that
    // is merely zero.
    pActor->m_vPos = {30, 0, 40};
    Call("Reset");
    EXPECT_TRUE(pActor->SetSoulByName("Walker"));
    EXPECT_EQ(Call("Trail"), "init;connect;");
    // ActorWalkTo(pActor) first: the actor stops where it stands.
    EXPECT_EQ(pActor->m_vTarget.x, 30.0f);
    EXPECT_EQ(pActor->m_vTarget.z, 40.0f);
    ASSERT_TRUE(pActor->HasSoul());
    EXPECT_EQ(GetAtomText(pActor->GetSoulNameAtom()), std::string("Walker"));
    Call("Reset");
    // The call returns true although no such class exists, so the result does not say that the
    // soul has changed. The check on the soul name does.
    EXPECT_TRUE(pActor->SetSoulByName("Nobody"));
    EXPECT_EQ(Call("Trail"), "");
    EXPECT_EQ(GetAtomText(pActor->GetSoulNameAtom()), std::string("Walker"))
        << "a missing class changes nothing";
    UnregisterLiveActor(pActor.get());
    ActorModuleExit();
}

// Goes through the interface other modules use and checks that each answer comes from the actor
// itself, whether as owner, servant or preview.
TEST_F(ActorWorld, InstalledPortAnswersFromRealActors) {
    Load(std::string(kTrailScripts) +
         "CLASS SoulWalker\nx\n"
         "ON SoulWalker Drop(a, s)\nNote(s)\nRETURN TRUE\n"
         "ON SoulWalker AF_Moved(a, g)\nNote(\"moved\")\nRETURN FALSE\n"
         "ON SoulWalker AF_Rotated(a, g, n)\nNote(\"rotated \" + SPrintF(\"%d\", n))\n"
         "RETURN FALSE\n");
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    std::shared_ptr<CActor> pOwner = NewActor();
    std::shared_ptr<CActor> pServant = NewActor();
    CPoly value;
    EXPECT_FALSE(pPort->ActorValue(nullptr, value)) << "no owner yet";
    SetOwnerActor(pOwner.get());
    RegisterLiveActor(pServant.get(), EActorHolder::Servant, 0);
    pServant->m_bServant = 1;
    GiveSoul(*pOwner, "SoulWalker");
    // A null actor stands for the owner. The same call failed above, when no owner had been set.
    ASSERT_TRUE(pPort->ActorValue(nullptr, value));
    EXPECT_EQ(value, pOwner->SelfValue());
    EXPECT_EQ(pPort->OwnerActor(), pOwner.get());
    EXPECT_TRUE(pPort->IsOwnActor(pOwner.get()));
    EXPECT_FALSE(pPort->IsOwnActor(pServant.get()));
    EXPECT_TRUE(pPort->IsServant(pServant.get()));
    EXPECT_FALSE(pPort->IsServant(pOwner.get()));
    // The studio publishes its preview and withdraws it.
    std::shared_ptr<CActor> pPreview = NewActor();
    pPort->SetPreviewActor(pPreview.get());
    EXPECT_TRUE(IsValidActorPtr(pPreview.get()));
    EXPECT_EQ(PreviewActor(), pPreview.get());
    pPort->SetPreviewActor(nullptr);
    EXPECT_FALSE(IsValidActorPtr(pPreview.get()));
    EXPECT_EQ(pPort->CreateActorForDesc(nullptr, "*Preview*"), nullptr);
    ASSERT_NE(pPort->OwnerSoul(), nullptr);
    EXPECT_EQ(*pPort->OwnerSoul(), pOwner->Soul());
    // Both ways lead to the same address, so the port hands out the actor's own soul slot and not
    // a copy of its value.
    EXPECT_EQ(pPort->SoulOf(pOwner->SelfValue().Word()), pPort->OwnerSoul());

    Call("Reset");
    CPoly result;
    EXPECT_FALSE(pPort->OfferItem(pOwner.get(), "a.txt", result)) << "no DropTarget routine";
    // OfferItem uses the routine stored under DropTarget and does not search the soul by name, so
    // it stays false until this slot is filled.
    pOwner->m_apRoutine[kRoutineDropTarget] =
        pOwner->ResolveRoutine(CPoly::Symbol(Symbols.Add("Drop")));
    EXPECT_TRUE(pPort->OfferItem(pOwner.get(), "C:\\in\\a.txt", result));
    EXPECT_EQ(result, CPoly::Bool(1));
    pPort->OwnerNotifyMoved(nullptr);
    // Without a part the method gets -1 as its part number, which is the "rotated -1" in the
    // trail.
    pPort->OwnerNotifyRotated(nullptr);
    EXPECT_EQ(Call("Trail"), "C:\\in\\a.txt;moved;rotated -1;");

    // A part's world position is its matrix's translation, for live actors only.
    pOwner->m_pPartMatrix[2].m[9] = 4.0f;
    pOwner->m_pPartMatrix[2].m[11] = -2.0f;
    CVector position;
    ASSERT_TRUE(pPort->ActorPartPosition(pOwner.get(), 2, position));
    EXPECT_EQ(position.x, 4.0f);
    EXPECT_EQ(position.z, -2.0f);
    // The fixture has parts 0 to 3, so 4 is the first index out of range.
    EXPECT_FALSE(pPort->ActorPartPosition(pOwner.get(), 4, position));
    std::unique_ptr<CActor> pCopy = CActor::CopyConstruct(*pOwner);
    EXPECT_FALSE(pPort->ActorPartPosition(pCopy.get(), 2, position));
    pOwner->m_pPartMatrix[2].SetIdentity();

    // The mesh rebuild's save and restore reach the instance's own per-part arrays.
    ASSERT_EQ(SaveMeshArrays(pOwner.get()), 1);
    pOwner->m_pTarget[2].m_angles[0] = 77;
    pOwner->m_pPartMatrix[1].m[3] = 5.0f;
    pOwner->m_pRecvJoints[4] = 9;
    ASSERT_EQ(RestoreMeshArrays(pOwner.get()), 1);
    EXPECT_EQ(pOwner->m_pTarget[2].m_angles[0], 0);
    EXPECT_EQ(pOwner->m_pPartMatrix[1].m[3], 0.0f);
    EXPECT_EQ(pOwner->m_pRecvJoints[4], 0);
}

// The actor model's joint and muscle setters reach the instance's own arrays through the port.
TEST_F(ActorWorld, PortJointsAndMusclesAreTheInstanceArrays) {
    std::shared_ptr<CActor> pActor = NewActor();
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    CActorJoints joints = pPort->ActorJoints(pActor.get());
    ASSERT_EQ(joints.size(), 4u);
    // Comparing addresses and not values shows that the port gives a view of the actor's arrays,
    // so a setter in the actor model writes straight into the instance.
    EXPECT_EQ(&joints[3], &pActor->m_pTarget[3]);
    EXPECT_EQ(joints.m_set.data(), pActor->m_pbJointSet.data());

    // A new target starts as changed. Clearing the state first makes it visible whether the next
    // call touches it.
    pActor->m_pTarget[3].m_nState = 0;
    // Part 3 already has 0, 0, 45 from the template. Equal angles return 0 and leave the state
    // alone, but the joint still counts as set.
    EXPECT_EQ(::SetJointAngles(pActor.get(), 3, 0, 0, 45), 0) << "the INIT angles it has";
    EXPECT_EQ(pActor->m_pbJointSet[3], 1);
    EXPECT_EQ(pActor->m_pTarget[3].m_nState, 0u);
    EXPECT_EQ(::SetJointAngles(pActor.get(), 3, 10, 20, 30), 1);
    EXPECT_EQ(pActor->m_pTarget[3].m_angles, (CAngles{10, 20, 30}));
    EXPECT_EQ(pActor->m_pTarget[3].m_nState, kTargetAtOnce);
    // Flex writes the first angle and leaves the other two at 0.
    SetJointFlex(pActor.get(), 1, 40);
    EXPECT_EQ(pActor->m_pTarget[1].m_angles, (CAngles{40, 0, 0}));
    EXPECT_EQ(pActor->m_pbJointSet[1], 1);
    EXPECT_EQ(::SetJointAngles(pActor.get(), 4, 1, 1, 1), 0) << "no such joint";
    EXPECT_EQ(pActor->m_pbJointSet, (std::vector<int32_t>{0, 1, 0, 1}));

    // Head (part 2) holds both muscles.
    std::fill(pActor->m_pbPartChanged.begin(), pActor->m_pbPartChanged.end(), 0);
    // Muscle 1 already stands at 0.75, so it is marked as set but part 2 is not marked as changed.
    // Muscle 0 below does get a new value and marks the part.
    SetPartMuscle(pActor.get(), 1, 0.75f, 2);
    EXPECT_EQ(pActor->m_pbMuscleSet, (std::vector<uint8_t>{0, 1})) << "set even when equal";
    EXPECT_EQ(pActor->m_pbPartChanged[2], 0);
    SetPartMuscle(pActor.get(), 0, 0.5f, 2);
    EXPECT_EQ(pActor->m_pfMuscle, (std::vector<float>{0.5f, 0.75f}));
    EXPECT_EQ(pActor->m_pbPartChanged, (std::vector<int32_t>{0, 0, 1, 0}));
    SetPartMuscle(pActor.get(), 2, 0.5f, 2);
    EXPECT_EQ(pActor->m_pbMuscleSet, (std::vector<uint8_t>{1, 1})) << "no third muscle";

    EXPECT_EQ(pPort->ActorJoints(nullptr).size(), 0u);
    EXPECT_EQ(pPort->ActorMuscles(nullptr), nullptr);
    std::shared_ptr<CActor> pBare = NewActorObject();
    EXPECT_EQ(pPort->ActorMuscles(pBare.get()), nullptr) << "no template";
}

// The same on the real scene and texture manager, for the part graphics.
class ActorGraphics : public ActorWorld {
protected:
    // The scratch and base folders are set before the scene starts, and TearDown ends the scene
    // before it clears them, so the scene has its folders for as long as it runs.
    void SetUp() override {
        ActorWorld::SetUp();
        platform::SetBaseFolder(m_folder.Path());
        platform::SetScratchFolder(m_folder.Path());
        SceneInit();
    }
    void TearDown() override {
        SceneExit();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
        ActorWorld::TearDown();
    }
    scenetest::CSceneEnv m_env;
};

// A frame clock of 0 means that it has not started. The first instance starts it and takes the
// same value as its last update time.
TEST_F(ActorGraphics, FirstInstanceStartsTheFrameClock) {
    SetFrameClock(0);
    std::shared_ptr<CActor> pFirst = NewActorObject();
    EXPECT_NE(FrameClock(), 0u);
    EXPECT_EQ(FrameClock(), pFirst->m_dwLastUpdate);
    SetFrameClock(1234);
    std::shared_ptr<CActor> pSecond = NewActorObject();
    EXPECT_EQ(ScenePort()->FrameClock(), 1234u) << "a running clock is left alone";
    // The clock is shared by the whole program, so it is put back to not started for whatever runs
    // next.
    SetFrameClock(0);
}

// Fills one graphics entry by hand and checks what the copy shares, what it makes anew and what it
// leaves out. Textures are shared by reference count, and chunk and vertex arrays are its own.
// Shadow, mesh name and morphs stay behind.
TEST_F(ActorGraphics, EditorCopyTakesSlotsChunkAndMeshButNoShadow) {
    CScene& scene = *TheScene();
    CTexMan& tm = *TheTexMan();
    std::shared_ptr<CActor> pSource = NewActor();
    pSource->m_pGD = NewActorGDArray(2);
    pSource->m_nGD = 2;
    const int32_t nSkin = tm.CreateBlankTex(8, 8, "skin");
    ASSERT_GE(nSkin, 0);
    ActorGD& gd = pSource->m_pGD.get()[1];
    gd.m_dwFlags = 0x203;
    gd.m_nLight = 2;
    gd.m_anTex = {nSkin, nSkin, -1, -1, -1, -1};
    // The two slots above were filled directly, so the references they stand for are added by
    // hand, one for each slot.
    tm.AddRefTex(nSkin);
    tm.AddRefTex(nSkin);
    gd.m_nChunk = scene.CreateFPolyChunk(4, kGDChunkKind, pSource.get(), 1);
    gd.m_nShadowChunk = scene.CreateFPolyChunk(1, kGDShadowKind, pSource.get(), 1);
    gd.m_strMesh = "cube";
    gd.m_nVerts = 2;
    gd.m_pVerts = std::make_unique<CVector[]>(2);
    gd.m_pVerts[1] = {1, 2, 3};
    gd.m_nPolys = 1;
    for (auto& p : gd.m_pPolyIdx) p = std::make_unique<int32_t[]>(1);
    gd.m_pPolyIdx[3][0] = 1;
    gd.m_nMorphs = 1;
    gd.m_pMorphVerts = std::make_unique<CVector[]>(2);
    // Taken after the set-up, so that the difference later on is due to the copy alone: two more
    // while it lives and none after its end.
    const int32_t nRefs = tm.RefCount(nSkin);

    std::unique_ptr<CActor> pCopy = CActor::CopyConstruct(*pSource);
    ASSERT_EQ(pCopy->m_nGD, 2);
    const ActorGD& copy = pCopy->m_pGD.get()[1];
    EXPECT_EQ(tm.RefCount(nSkin), nRefs + 2) << "one more reference per slot";
    EXPECT_EQ(copy.m_dwFlags, 0x203u);
    EXPECT_EQ(copy.m_nLight, 2);
    ASSERT_NE(scene.Chunk(copy.m_nChunk), nullptr);
    EXPECT_NE(copy.m_nChunk, gd.m_nChunk);
    const SceneClient* pClient = scene.Client(scene.Chunk(copy.m_nChunk)->Client());
    ASSERT_NE(pClient, nullptr);
    // The scene finds an actor through its chunk's client, so the new chunk must name the copy.
    // Naming the source would tie the copy's polygons to the wrong actor.
    EXPECT_EQ(pClient->owner, pCopy.get());
    EXPECT_EQ(copy.m_nShadowChunk, -1);
    EXPECT_TRUE(copy.m_strMesh.empty());
    EXPECT_EQ(copy.m_nMorphs, 0);
    EXPECT_FALSE(copy.m_pMorphVerts);
    EXPECT_EQ(copy.m_pVerts[1].z, 3.0f);
    // The vertices have equal values but their own memory, so either actor can end or change its
    // mesh without touching the other.
    EXPECT_NE(copy.m_pVerts.get(), gd.m_pVerts.get());
    EXPECT_EQ(copy.m_pPolyIdx[3][0], 1);

    // Ending the copy gives back its references and chunk; the source keeps its own.
    const int32_t nCopyChunk = copy.m_nChunk;
    actorworldtest::CActorWindowHooksFake windows;
    // The address of this local serves as a window handle that is only compared and printed. The
    // second slot stays null, so exactly one DestroyTalkWindow call is expected.
    int nWindow = 0;
    pCopy->m_TalkWnds = {&nWindow, nullptr};
    pCopy.reset();
    EXPECT_EQ(tm.RefCount(nSkin), nRefs);
    EXPECT_EQ(scene.Chunk(nCopyChunk), nullptr);
    EXPECT_NE(scene.Chunk(gd.m_nChunk), nullptr);
    EXPECT_EQ(windows.m_rec.Calls(),
              (std::vector<std::string>{"DestroyTalkWindow " +
                                        std::to_string(reinterpret_cast<uintptr_t>(&nWindow))}));
}

}  // namespace
