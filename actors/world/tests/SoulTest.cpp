// Soul binding, instances built from template text and actor files, the eye camera and the views
// from the head, scaling with remeasuring, the random generator and the setup check, with the
// real script system, compiled souls and compiled templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "actors/model/ActorPose.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/ActorTemplateFixture.h"
#include "base/errors/AppException.h"
#include "base/ports/ActorsPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "scene/Scene.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SrcEdit.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::FixtureTemplate;

// The scripts leave a trail of what ran: Note adds its text and a semicolon to one global string,
// so a test can compare the order of several calls with a single literal. Reset comes first, to
// create the string and drop earlier notes.
constexpr const char* kSoulTrailScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n";

// A head on a body; the neck's INIT flex tilts the head.
std::string BodyText(const char* pszName, int nHeadFlex = 0, const char* pszBody = "BODY") {
    std::string s = "TEMPLATE " + std::string(pszName) + "\n";
    // HEAD comes first and is part 0, the body is part 1; the tests index parts and joints in this
    // order. The heights of 20 and 100 give a standing actor of about 120 units.
    s += "PART HEAD\n\tDIM 20 20 20\n\tORIGIN 10 10 10\n";
    s += "PART " + std::string(pszBody) + "\n\tDIM 40 100 20\n\tORIGIN 20 100 10\n";
    s += "JOINT NECK\n\tFROM ORIGIN\n\tRANGE 0,360 0,360 0,360\n\tTO HEAD\n\tINIT " +
         std::to_string(nHeadFlex) + " 0 0\n";
    // The spine's 5 is a value of its own, so a test can tell that INIT angles were taken over and
    // not just zeroed: joint 1 rests at {0, 5, 0}.
    s += "JOINT SPINE\n\tFROM HEAD 0 -10 0\n\tRANGE 0,360 0,360 0,360\n\tTO " +
         std::string(pszBody) + "\n\tINIT 0 5 0\n";
    return s;
}

// The text without its TEMPLATE line, as the program writes an actor's own template.
std::string Headless(const std::string& strText) { return strText.substr(strText.find('\n') + 1); }

// Count of non-overlapping occurrences.
size_t Count(const std::string& s, const std::string& what) {
    // The search goes on behind each hit, so "aaaa" holds "aa" twice, not three times. The text
    // looked for must not be empty, since the position would then stand still.
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size()))
        ++n;
    return n;
}

// Real scripts and templates are compiled for each test, and the texts of application reports are
// caught in m_boxes. State outside the object, such as the report hook, the global exit and init
// routines and the owner, is put back in TearDown.
class SoulWorld : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
        // Templates compiled from an earlier test's store must not answer for this one's.
        TemplateCache::DropAll();
        // The hook captures this fixture, so the previous one is kept and must be put back before
        // the object goes away.
        m_prevHook = SetAppReportHook(
            [this](const std::string&, const std::string& strText) { m_boxes.push_back(strText); });
    }
    void TearDown() override {
        SetAppReportHook(std::move(m_prevHook));
        SetActorExitRoutine(nullptr);
        SetActorInitRoutine(nullptr);
        // The owner is set from a raw pointer to an actor held by a test's local variable, which
        // is gone by now; the pointer is cleared before the world is taken down.
        SetOwnerActor(nullptr);
        ActorsWorldExit();
        CScriptSystemTest::TearDown();
    }
    // An actor on the template compiled from the text: a template of the text's name rebuilt
    // from the rest, as the program rebuilds an actor.
    std::shared_ptr<CActor> TextActor(const std::string& strText) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        // A template with nothing but a name. The rebuild text has no TEMPLATE line, so the
        // compiled template takes its name from the one the actor already has, which the last
        // check here confirms.
        auto pNamed = std::make_shared<CTemplate>();
        const std::string strHead = strText.substr(0, strText.find('\n'));
        // From "TEMPLATE Walker" this takes what follows the first space, "Walker".
        pNamed->m_nName = Symbols.Add(strHead.substr(strHead.find(' ') + 1).c_str());
        pActor->SetTemplate(Symbols.Add("Bob"), pNamed);
        // ASSERT macros return without a value and cannot stand in a function that returns an
        // actor, hence EXPECT.
        EXPECT_EQ(pActor->BuildFromTemplateText(Headless(strText)), 1);
        EXPECT_EQ(pActor->Template()->m_nName, pNamed->m_nName);
        return pActor;
    }
    // The setup check's gate: debug option, internal output, offline, and a developer's house.
    void OpenGate(bool bDeveloper) {
        // Sets every switch of the gate but the online state, which a case sets through
        // SetClientOnline. The list is parted by semicolons, and its entry "tester" is found in
        // the house name although the case differs; an empty list means no developer.
        CompilerUserOptions.Set(kOptDebug, 1);
        ShowInternal = 1;
        RegPutString("Owner", "OwnerHouseName", "House of Tessa Tester");
        RegPutString("Settings", "DeveloperNames", bDeveloper ? "nobody;tester" : "");
    }
    // Second argument of each report, in order of arrival. Texts that go just to the trace do not
    // appear here, and that is how the tests tell a box from a log line.
    std::vector<std::string> m_boxes;
    AppReportHook m_prevHook;
};

// ---- soul binding ----

constexpr const char* kSouls =
    "CLASS SoulWalker\nx\n"
    "ON SoulWalker Init\nNote(\"walker init\")\nRETURN NIL\n"
    "ON SoulWalker Connect(a)\nNote(\"walker connect\")\nRETURN NIL\n"
    "ON SoulWalker PreChange(a)\nNote(\"walker prechange\")\nRETURN NIL\n"
    "CLASS SoulPlain\nx\n"
    "ON SoulPlain Init\nNote(\"plain init\")\nRETURN NIL\n"
    "ON SoulPlain Connect(a)\nNote(\"plain connect\")\nRETURN NIL\n"
    "CLASS SoulNoInit\nx\n"
    "ON SoulNoInit Connect(a)\nNote(\"noinit connect\")\nRETURN NIL\n"
    "CLASS SoulNoConnect\nx\n"
    "ON SoulNoConnect Init\nNote(\"noconnect init\")\nRETURN NIL\n"
    "CLASS SoulBOX\nx\n"
    "ON SoulBOX Init\nRETURN NIL\n"
    "ON SoulBOX Connect(a)\nRETURN NIL\n";

// Binding looks for the class "Soul" plus the name. When another soul than the template's own is
// asked for, the own class is told through PreChange, if it has that method, before the new one is
// looked up. A failed bind leaves no connect note and returns 0.
TEST_F(SoulWorld, BindingTable) {
    Load(std::string(kSoulTrailScripts) + kSouls);
    struct Case {
        const char* pszTemplate;
        const char* pszSoul;
        int nResult;
        const char* pszTrail;
        // How often the log names a missing class. Lonely is its own soul and is reported once;
        // Ghost is foreign to its template, is tried twice and reported twice.
        size_t nMissingClass;
        const char* pszMissingMethod;
    };
    const Case cases[] = {
        {"Walker", "Walker", 1, "walker init;walker connect;", 0, nullptr},
        {"Lonely", "Lonely", 0, "", 1, nullptr},
        // The own class hears of the change on both tries.
        {"Walker", "Ghost", 0, "walker init;walker prechange;walker init;walker prechange;", 2,
         nullptr},
        // Without PreChange the own class is not even initialised.
        {"Plain", "Ghost", 0, "", 2, nullptr},
        {"Plain", "Walker", 1, "walker init;walker connect;", 0, nullptr},
        {"NoInit", "NoInit", 0, "", 0, "Missing: ON SoulNoInit Init()\n"},
        {"NoConnect", "NoConnect", 0, "", 0, "Missing: ON SoulNoConnect Connect()\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszTemplate) + " / " + c.pszSoul);
        // The trace keeps growing over the whole test, so its length is noted first and just the
        // part behind it is examined.
        const std::string strBefore = Trace();
        Call("Reset");
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate(c.pszTemplate));
        EXPECT_EQ(pActor->BindSoul(Symbols.Add(c.pszSoul)), c.nResult);
        EXPECT_EQ(Call("Trail"), c.pszTrail);
        const std::string strLog = Trace().substr(strBefore.size());
        EXPECT_EQ(Count(strLog, "Missing actor soul class '"), c.nMissingClass) << strLog;
        if (c.nMissingClass) {
            EXPECT_NE(
                strLog.find(std::string("Missing actor soul class 'Soul") + c.pszSoul + "'\n"),
                std::string::npos);
        }
        if (c.pszMissingMethod) {
            EXPECT_NE(strLog.find(c.pszMissingMethod), std::string::npos) << strLog;
            // A class without Init or Connect exists but cannot be bound; the soul has to be nil
            // afterwards and not a half-made object.
            EXPECT_TRUE(pActor->Soul().IsNil());
        }
        if (c.nResult) {
            ASSERT_TRUE(pActor->HasSoul());
            EXPECT_EQ(GetAtomText(pActor->GetSoulNameAtom()), std::string(c.pszSoul));
        }
    }
}

// BindSoul itself runs the check, and its heading in the trace shows that it ran. The first case
// opens every condition; each later one spoils one of them. BOX is left out even with its own
// soul.
TEST_F(SoulWorld, TheSetupCheckRunsOnlyForTheOwnSoulInADevelopersSetting) {
    Load(std::string(kSoulTrailScripts) + kSouls);
    struct Case {
        const char* pszWhat;
        const char* pszTemplate;
        const char* pszSoul;
        bool bDeveloper;
        bool bOnline;
        bool bRuns;
    };
    const Case cases[] = {
        {"own soul, developer", "Walker", "Walker", true, false, true},
        {"foreign soul", "Plain", "Walker", true, false, false},
        {"BOX", "BOX", "BOX", true, false, false},
        {"no developer names", "Walker", "Walker", false, false, false},
        {"online", "Walker", "Walker", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        OpenGate(c.bDeveloper);
        SetClientOnline(c.bOnline);
        const std::string strBefore = Trace();
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate(c.pszTemplate));
        pActor->BindSoul(Symbols.Add(c.pszSoul));
        const std::string strLog = Trace().substr(strBefore.size());
        EXPECT_EQ(strLog.find("Missing initializations:") != std::string::npos, c.bRuns) << strLog;
    }
    // The online state is global and the last case left it on, so it is taken back before the next
    // part, where the debug option alone is to keep the check away.
    SetClientOnline(false);
    // Any one of the gate's switches off keeps it shut.
    OpenGate(true);
    CompilerUserOptions.Set(kOptDebug, 0);
    const std::string strBefore = Trace();
    std::shared_ptr<CActor> pActor = NewActorObject();
    pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate("Walker"));
    pActor->BindSoul(Symbols.Add("Walker"));
    EXPECT_EQ(Trace().find("Missing initializations:", strBefore.size()), std::string::npos);
}

TEST_F(SoulWorld, CreatedActorsGetBoundSouls) {
    Load(std::string(kSoulTrailScripts) + kSouls + BodyText("Walker"));
    Call("Reset");
    // The cache compiles the template from the script store on demand, so the text has to be
    // loaded before this call.
    std::shared_ptr<const CTemplate> pTemplate = TemplateCache::Get(0, "Walker");
    ASSERT_NE(pTemplate, nullptr);
    std::shared_ptr<CActor> pActor;
    EXPECT_EQ(pTemplate->CreateActor(pActor, 0, 0), 1);
    ASSERT_NE(pActor, nullptr);
    EXPECT_TRUE(pActor->HasSoul());
    // CreateActor binds the soul by itself; the test makes no BindSoul call, and each of the two
    // methods has run once.
    EXPECT_EQ(Call("Trail"), "walker init;walker connect;");
    // Bound and measured: a standing body of about 120 units.
    EXPECT_GT(pActor->m_vSize.y, 100.0f);
}

// The actor takes the very template it was made from, under its own name, whether or not the
// cache holds that template (an actor file's own template is not cached).
TEST_F(SoulWorld, CreatedActorsKeepTheirTemplateUnderTheirName) {
    Load(std::string(kSoulTrailScripts) + kSouls + BodyText("Walker"));
    std::shared_ptr<const CTemplate> pCached = TemplateCache::Get(0, "Walker");
    ASSERT_NE(pCached, nullptr);
    // A copy with the same name and content that the cache knows nothing about. Comparing the
    // pointer below shows that the actor did not fetch its template again by name.
    auto pOwn = std::make_shared<const CTemplate>(*pCached);
    for (const std::shared_ptr<const CTemplate>& pTemplate : {pCached, pOwn}) {
        std::shared_ptr<CActor> pActor;
        EXPECT_EQ(pTemplate->CreateActor(pActor, Symbols.Add("Nick"), 0), 1);
        ASSERT_NE(pActor, nullptr);
        EXPECT_EQ(pActor->Template(), pTemplate.get());
        EXPECT_EQ(pActor->m_atomName, Symbols.Add("Nick"));
    }
}

TEST_F(SoulWorld, PortReachesSoulsTemplateTextTheEyeCameraAndTheEditorsActor) {
    Load(std::string(kSoulTrailScripts) + kSouls + BodyText("Other") +
         BodyText("Third", 0, "TRUNK"));
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    std::shared_ptr<CActor> pActor = NewActorObject();
    pActor->m_atomName = Symbols.Add("Bob");
    ASSERT_TRUE(pPort->ActorBuildFromTemplateText(pActor.get(), Headless(BodyText("Walker"))));
    // A lone PART has no name and cannot be compiled. The port turns the failure into false, and
    // the actor keeps the template built a line above.
    EXPECT_FALSE(pPort->ActorBuildFromTemplateText(pActor.get(), "PART"));
    ASSERT_TRUE(pPort->ActorBindSoul(pActor.get(), Symbols.Add("Walker")));
    EXPECT_FALSE(pPort->ActorBindSoul(pActor.get(), Symbols.Add("Nobody")));

    COwnerEyeCamera camera;
    EXPECT_FALSE(pPort->StudioActorPresent());
    // Without an owner there is no actor for the editor and no eye camera to hand out, so both
    // questions are answered with false.
    EXPECT_FALSE(pPort->OwnerEyeCamera(camera));
    SetOwnerActor(pActor.get());
    // The failed change to Nobody came before, so the soul is bound again; the queries that follow
    // need one.
    ASSERT_TRUE(pPort->ActorBindSoul(pActor.get(), Symbols.Add("Walker")));
    EXPECT_TRUE(pPort->StudioActorPresent());
    CPoly soul;
    CScriptClass* pClass = nullptr;
    CPoly block[2];
    ASSERT_TRUE(pPort->StudioActorSoul(soul, pClass, block));
    EXPECT_EQ(soul, pActor->Soul());
    ASSERT_NE(pClass, nullptr);
    EXPECT_EQ(pClass->GetName(), std::string("SoulWalker"));
    // The first element of the block is the actor's self value, as a routine called on the actor
    // would see it.
    EXPECT_EQ(block[0], pActor->SelfValue());

    // The camera is worked out by the update and then merely read, so this call has to come first.
    // The port's target is the same point the actor code calls m_vLook.
    pPort->OwnerUpdateEyeCamera(false);
    ASSERT_TRUE(pPort->OwnerEyeCamera(camera));
    EXPECT_FLOAT_EQ(camera.m_vEye.y, EyeCamera().m_vEye.y);
    EXPECT_FLOAT_EQ(camera.m_vTarget.z, EyeCamera().m_vLook.z);

    CSrcEditBox box;
    ASSERT_TRUE(pPort->StudioActorRefreshBox(box));
    // The refreshed box has to be as high as the actor was measured, so editor and actor agree on
    // the size.
    EXPECT_NEAR(box.m_max[1] - box.m_min[1], pActor->m_vSize.y, 0.01);
    const std::array<double, 2> angles = pPort->StudioActorOrientation();
    EXPECT_NEAR(angles[0], 0.0, 1e-4);
    EXPECT_NEAR(angles[1], 0.0, 1e-4);
    // The editor adopts a template with the same parts only.
    EXPECT_TRUE(pPort->StudioActorReplaceTemplate(Symbols.Add("Other")));
    // Other has HEAD and BODY like the actor. Third calls its second part TRUNK, so it is refused
    // although the number of parts is the same.
    EXPECT_EQ(pActor->Template()->m_nName, Symbols.Add("Other"));
    EXPECT_FALSE(pPort->StudioActorReplaceTemplate(Symbols.Add("Third")));
}

// ---- building from template text ----

TEST_F(SoulWorld, BadTemplateTextChangesNothing) {
    Load(kSoulTrailScripts);
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Walker"));
    const CTemplate* pBefore = pActor->Template();
    // The buffer's address is kept along with the values, to catch a rebuild that reallocates the
    // joint targets and only then finds the text bad.
    const CJointTarget* pTargets = pActor->m_pTarget.data();
    const std::vector<CJointTarget> targets = pActor->m_pTarget;
    const CVector size = pActor->m_vSize;
    // The joint starts from a name that is no part, so the compile fails. The actor's template may
    // be exchanged only after a successful compile.
    EXPECT_EQ(pActor->BuildFromTemplateText("PART HEAD\nJOINT NECK FROM NOWHERE\nTO 12\n"), 0);
    EXPECT_EQ(pActor->Template(), pBefore);
    EXPECT_EQ(pActor->m_pTarget.data(), pTargets);
    // An ASSERT, since the loop below indexes both arrays with the old count.
    ASSERT_EQ(pActor->m_pTarget.size(), targets.size());
    for (size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(pActor->m_pTarget[i].m_angles, targets[i].m_angles);
    EXPECT_EQ(pActor->m_vSize.y, size.y);
    // The fault is logged: a box would stop the script that asked for the rebuild.
    EXPECT_EQ(m_boxes, std::vector<std::string>{});
}

// The studio writes an actor's template to a file without its TEMPLATE line and rebuilds an
// actor from such a file: that actor keeps its template's name and gets the file's parts.
TEST_F(SoulWorld, TheStudiosTemplateFileRebuildsAnActor) {
    Load(kSoulTrailScripts);
    // The source's second part is TRUNK and the receiver's is BODY, so it shows whose parts the
    // actor has after the file is applied.
    std::shared_ptr<CActor> pSource = TextActor(BodyText("Walker", 0, "TRUNK"));
    const std::string strFile = (m_folder.Path() / "owner.tpl").string();
    ASSERT_TRUE(WriteActorTemplateFile(pSource.get(), strFile));
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Mark"));
    ASSERT_TRUE(ApplyTemplateFile(pActor.get(), strFile));
    // The file has no name in it. The receiver goes on being called Mark although its parts now
    // come from Walker's text.
    EXPECT_EQ(pActor->Template()->m_nName, Symbols.Add("Mark"));
    ASSERT_EQ(pActor->Template()->Arrays().parts.size(), 2u);
    EXPECT_EQ(pActor->Template()->Arrays().parts[1].nName, Symbols.Add("TRUNK"));

    const CTemplate* pBefore = pActor->Template();
    const std::filesystem::path bad =
        m_folder.Write("bad.tpl", "PART HEAD\nJOINT NECK FROM NOWHERE\nTO HEAD\n");
    // A file that can be read but not compiled is refused in the same way as bad text, and the
    // actor stays on the template it got from the first file.
    EXPECT_FALSE(ApplyTemplateFile(pActor.get(), bad.string()));
    EXPECT_EQ(pActor->Template(), pBefore);
    EXPECT_EQ(m_boxes, std::vector<std::string>{});
}

TEST_F(SoulWorld, RebuildKeepsArraysStandsAtInitAndCallsExitThenInit) {
    Load(std::string(kSoulTrailScripts) + kSouls +
         "ON SoulWalker Bye(a, b)\nIF b\nNote(\"exitT\")\nELSE\nNote(\"exitF\")\nENDIF\n"
         "RETURN NIL\n"
         "FUNCTION GlobalBye(a, b)\nIF b\nNote(\"globalT\")\nELSE\nNote(\"globalF\")\nENDIF\n"
         "RETURN NIL\n"
         "FUNCTION GlobalHello(a, b)\nIF b\nNote(\"initT\")\nELSE\nNote(\"initF\")\nENDIF\n"
         "RETURN NIL\n");
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Walker"));
    ASSERT_EQ(pActor->BindSoul(Symbols.Add("Walker")), 1);
    // This actor's own exit routine is found through the bound soul, so the binding has to come
    // before it. The global pair is set separately and applies beside it.
    pActor->m_apRoutine[kRoutineExit] = pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("Bye")));
    SetActorExitRoutine(Get("GlobalBye")->shared_from_this());
    SetActorInitRoutine(Get("GlobalHello")->shared_from_this());
    // A weak pointer, so that the test does not itself keep the template alive; it has to expire
    // once the actor lets go of it.
    std::weak_ptr<const CTemplate> first = pActor->m_templates.m_pCurrent;
    const CJointTarget* pTargets = pActor->m_pTarget.data();
    const int32_t* pSet = pActor->m_pbJointSet.data();
    // Set by hand to a value the rebuild must overwrite. The same address with a zero in it proves
    // that the array was refilled and not merely left alone.
    pActor->m_pbJointSet[1] = 1;
    Call("Reset");

    ASSERT_EQ(pActor->BuildFromTemplateText(Headless(BodyText("Walker", 30))), 1);
    // The actor's own exit routine runs first, then the global exit, both with a false second
    // argument, and the global init comes last with a true one.
    EXPECT_EQ(Call("Trail"), "exitF;globalF;initT;");
    // Same part count: the same arrays, refilled.
    EXPECT_EQ(pActor->m_pTarget.data(), pTargets);
    EXPECT_EQ(pActor->m_pbJointSet.data(), pSet);
    EXPECT_EQ(pActor->m_pbJointSet[1], 0);
    // The stand posture is the template's INIT angles, made by the instance.
    ASSERT_NE(pActor->m_pOwnStand, nullptr);
    EXPECT_EQ(pActor->m_pPostureStand, pActor->m_pOwnStand.get());
    EXPECT_EQ(pActor->m_bOwnPostureStand, 1);
    // The neck's flex of 30 comes from the new text; the first text had 0 there.
    EXPECT_EQ(pActor->m_pRest[0], (std::array<int32_t, 3>{30, 0, 0}));
    EXPECT_EQ(pActor->m_pRest[1], (std::array<int32_t, 3>{0, 5, 0}));
    // The soul stays as it was bound.
    EXPECT_TRUE(pActor->HasSoul());
    EXPECT_EQ(pActor->m_bFlagged, 1);

    // Replaced twice and destroyed: every compiled template is let go.
    ASSERT_EQ(pActor->BuildFromTemplateText(Headless(BodyText("Walker", 10, "TRUNK"))), 1);
    std::weak_ptr<const CTemplate> third = pActor->m_templates.m_pCurrent;
    // After two replacements nothing may still hold the template the actor started with. The third
    // one expires when the actor itself is destroyed.
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(pActor->Template()->Arrays().parts[1].nName, Symbols.Add("TRUNK"));
    pActor->m_apRoutine[kRoutineExit] = nullptr;
    pActor.reset();
    EXPECT_TRUE(third.expired());
}

TEST_F(SoulWorld, ApplyActorFileBuildsFromTheWholeFileAndSetsTheSoulAgain) {
    Load(std::string(kSoulTrailScripts) + kSouls + "FUNCTION ActorWalkTo(p)\nRETURN 0\n");
    ASSERT_EQ(ActorModuleInit(), 1);
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Walker"));
    // The actor table's ActorSoulPut takes live actors only.
    RegisterLiveActor(pActor.get(), EActorHolder::Puppet);
    ASSERT_EQ(pActor->BindSoul(Symbols.Add("Walker")), 1);
    const CTemplate* pBefore = pActor->Template();
    Call("Reset");
    // A file that is not there must fail before the template or the soul is touched, so the trail
    // stays empty as well.
    EXPECT_EQ(pActor->ApplyActorFile((m_folder.Path() / "missing.actor").string()), 0);
    EXPECT_EQ(pActor->Template(), pBefore);
    EXPECT_EQ(Call("Trail"), "");

    // Longer than any shared text buffer: the text is whole, or its last part would be lost.
    std::string strText;
    while (strText.size() < 40000) strText += "// padding padding padding padding padding\n";
    // The template stands behind more than 40000 characters of comment. If the text were cut
    // anywhere, the part TRUNK would be missing or the compile would fail.
    strText += Headless(BodyText("Walker", 0, "TRUNK"));
    const std::filesystem::path file = m_folder.Write("big.actor", strText);
    EXPECT_EQ(pActor->ApplyActorFile(file.string()), 1);
    EXPECT_EQ(pActor->Template()->Arrays().parts[1].nName, Symbols.Add("TRUNK"));
    // Applying the file connects the soul of the same name once more, so both notes appear again
    // although the test did not ask for a bind.
    EXPECT_EQ(Call("Trail"), "walker init;walker connect;");
    EXPECT_EQ(GetAtomText(pActor->GetSoulNameAtom()), std::string("Walker"));
    // The registration holds a raw pointer, so it is taken back while the actor is still alive and
    // before the module exits.
    UnregisterLiveActor(pActor.get());
    ActorModuleExit();
}

// ---- the eye camera and the views ----

TEST_F(SoulWorld, EyeCameraFollowsCrouchesInStepsAndJumpsAtOnce) {
    Load(kSoulTrailScripts);
    std::shared_ptr<CActor> pActor = NewActorObject();
    pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate());
    // Puts the head at (7, y, -4): elements 9 to 11 of the matrix are its position. The eight
    // corners lie 5 below and 5 above, so their middle is y too and both sources of the head's
    // height agree.
    auto place = [&](float y) {
        pActor->m_pPartMatrix[0].SetIdentity();
        pActor->m_pPartMatrix[0].m[9] = 7;
        pActor->m_pPartMatrix[0].m[10] = y;
        pActor->m_pPartMatrix[0].m[11] = -4;
        for (size_t k = 0; k < 8; ++k)
            pActor->m_pCorners[0][k] = {0, y + (k < 4 ? -5.0f : 5.0f), 0};
    };
    CEyeCamera& eye = EyeCamera();
    // The camera is shared by the whole program, so whatever an earlier test left in it would
    // count as a previous eye height.
    eye = {};
    uint32_t dwClock = 10000;
    // Moves the frame clock on by a step in milliseconds and clears the flag, so a flag found
    // afterwards was raised by this one update.
    auto update = [&](uint32_t dwStep) {
        dwClock += dwStep;
        SetFrameClock(dwClock);
        pActor->m_bFlagged = 0;
        pActor->UpdateEyeCamera(0);
    };
    place(150);
    update(0);
    EXPECT_FLOAT_EQ(eye.m_vEye.y, 150);
    EXPECT_FLOAT_EQ(eye.m_vEye.x, 7);
    EXPECT_FLOAT_EQ(eye.m_vEye.z, -4);
    // Looking along +z: six ahead, up straight above the look point.
    EXPECT_FLOAT_EQ(eye.m_vLook.z, 2);
    EXPECT_FLOAT_EQ(eye.m_vLook.y, 150);
    EXPECT_FLOAT_EQ(eye.m_vUp.y, 151);
    EXPECT_FLOAT_EQ(eye.m_vUp.z, 2);

    place(130);  // a crouch of 20
    std::vector<float> heights;
    for (int n = 0; n < 8; ++n) {
        update(40);
        heights.push_back(eye.m_vEye.y);
    }
    // From 150 towards 130 the eye sinks by 3 for each 40 ms: 147, 144 and so on down to 132. The
    // 2 that are left are smaller than a step, so it stays there and does not tremble around the
    // target.
    EXPECT_EQ(heights, (std::vector<float>{147, 144, 141, 138, 135, 132, 132, 132}));
    // The eye is at 132, so the change is 40 and is taken at once, while the crouch of 20 was
    // spread over several frames.
    place(172);  // a jump of 40
    update(40);
    EXPECT_FLOAT_EQ(eye.m_vEye.y, 172);
    place(165);
    update(40);
    EXPECT_FLOAT_EQ(eye.m_vEye.y, 169);
    // At 169 the eye is still 4 short of its target and the actor is flagged. Once it reaches 165
    // in a single step there is nothing left to follow and the flag stays clear.
    EXPECT_EQ(pActor->m_bFlagged, 1);
    update(250);  // after a pause any change is taken at once
    EXPECT_FLOAT_EQ(eye.m_vEye.y, 165);
    EXPECT_EQ(pActor->m_bFlagged, 0);
}

TEST_F(SoulWorld, ViewsFromTheHead) {
    Load(kSoulTrailScripts);
    std::shared_ptr<CActor> pActor = NewActorObject();
    pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate());
    // Heading a quarter turn: the head looks along -x.
    CMatrix& head = pActor->m_pPartMatrix[0];
    head.SetRotationYRadFull(std::numbers::pi / 2);
    head.m[9] = 10;
    head.m[10] = 170;
    head.m[11] = 20;
    for (size_t k = 0; k < 8; ++k) pActor->m_pCorners[0][k] = {0, k < 4 ? 160.0f : 180.0f, 0};
    CVector from, to;
    // The look point lies 6 units ahead of the head. With the head turned to -x, that leads from
    // (10, 170, 20) to (4, 170, 20).
    pActor->GetView(from, to);
    EXPECT_FLOAT_EQ(from.x, 10);
    EXPECT_FLOAT_EQ(from.y, 170);
    EXPECT_NEAR(to.x, 4, 1e-4);
    EXPECT_NEAR(to.y, 170, 1e-4);
    EXPECT_NEAR(to.z, 20, 1e-4);

    pActor->m_vSize.y = 180;
    pActor->m_fGroundY = 50;
    struct Case {
        float fMin;
        float fEyeY;
    };
    // The distance asked for counts from the ground: 50 + 1000 = 1050. A distance of 100 would put
    // the eye at 150, below the head, so a larger height is used and the eye stands at 250.
    for (Case c : {Case{1000, 1050}, Case{100, 250}}) {
        SCOPED_TRACE(c.fMin);
        CVector eye, look, up;
        pActor->GetBirdsEyeView(c.fMin, eye, look, up);
        EXPECT_FLOAT_EQ(eye.y, c.fEyeY);
        EXPECT_FLOAT_EQ(eye.x, 10);
        // The view goes straight down to a point 6 below the eye. Up therefore cannot be +y; it is
        // one unit along +z from the look point, 21 against 20.
        EXPECT_FLOAT_EQ(look.y, c.fEyeY - 6);
        EXPECT_FLOAT_EQ(look.z, 20);
        EXPECT_FLOAT_EQ(up.y, c.fEyeY - 6);
        EXPECT_FLOAT_EQ(up.z, 21);
    }
}

// ---- scaling ----

TEST_F(SoulWorld, ScalingCopiesTheTemplateAndScalesTheTunables) {
    Load(kSoulTrailScripts);
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Walker"));
    const CTemplate* pShared = pActor->Template();
    const float H = pActor->m_vSize.y;
    ASSERT_GT(H, 0.0f);
    // Values from before the scaling, one for each kind of tunable. Lengths, speeds and steps must
    // follow the height; turning rates must not.
    const float fNear = pActor->m_fNear2Walk, fSpeed = pActor->m_fSpeedRun,
                fRot = pActor->m_fRotWalk, fStep = pActor->m_afStep[4];
    pActor->m_aSets[kSetWalk].m_fDistance = 10;
    pActor->m_aSets[kSetRotateLeft].m_fDistance = 10;

    // A change of half a thousandth counts as none. The call returns 0 before a copy is made, so
    // the actor stays on the shared template.
    EXPECT_EQ(pActor->ScaleAll(1.0005f, 1, 1), 0);
    EXPECT_EQ(pActor->Template(), pShared);
    EXPECT_EQ(pActor->m_templates.m_pBase, nullptr);

    EXPECT_EQ(pActor->ScaleAll(2, 2, 2), 1);
    EXPECT_NE(pActor->Template(), pShared);
    // Scaling works on a private copy, since other actors may use the shared template. The
    // original stays reachable as the base, to be put back later.
    EXPECT_EQ(pActor->m_templates.m_pBase.get(), pShared);
    EXPECT_NEAR(pActor->m_vSize.y, 2 * H, 0.01);
    EXPECT_NEAR(pActor->m_fNear2Walk, 2 * fNear, 0.1);  // by f, not f²
    EXPECT_NEAR(pActor->m_fSpeedRun, 2 * fSpeed, 1e-5);
    EXPECT_NEAR(pActor->m_afStep[4], 2 * fStep, 1e-4);
    EXPECT_NEAR(pActor->m_fDistFactor, 2, 1e-5);
    EXPECT_NEAR(pActor->m_aSets[kSetWalk].m_fDistance, 20, 1e-4);
    // The walking set's distance is a length and doubles from 10 to 20; a turning set's is not,
    // and it stays at 10, like the rotation speed below.
    EXPECT_FLOAT_EQ(pActor->m_aSets[kSetRotateLeft].m_fDistance, 10);
    EXPECT_FLOAT_EQ(pActor->m_fRotWalk, fRot);

    // Undoing must work through the tunables as well: the actor is measured again and the distance
    // factor returns from 2 to 1.
    pActor->RestoreSharedTemplate();
    EXPECT_EQ(pActor->Template(), pShared);
    EXPECT_EQ(pActor->m_templates.m_pBase, nullptr);
    EXPECT_NEAR(pActor->m_vSize.y, H, 0.01);
    EXPECT_NEAR(pActor->m_fDistFactor, 1, 1e-5);

    EXPECT_EQ(pActor->ScalePart(5, 2, 2, 2), 0);
    // Cleared so that the changed bit found below can only come from ScalePart. Joint 1 belongs to
    // the scaled part and has to be worked out afresh.
    pActor->m_pTarget[1].m_nState = 0;
    EXPECT_EQ(pActor->ScalePart(1, 1, 3, 1), 1);
    EXPECT_EQ(pActor->m_pTarget[1].m_nState & kTargetChanged, kTargetChanged);
    EXPECT_NEAR(pActor->m_vSize.y, H, 0.01) << "not remeasured";
}

TEST_F(SoulWorld, RemeasureOfANeverMeasuredInstanceKeepsTheTunables) {
    Load(kSoulTrailScripts);
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Walker"));
    // A size of zero stands for an instance that was not measured yet. Tunables are scaled by new
    // height over old height, and with no old height there is no ratio, so they must stay as they
    // are with a factor of 1.
    pActor->m_vSize = {};
    const float fNear = pActor->m_fNear2Walk, fSpeed = pActor->m_fSpeedWalk;
    pActor->Remeasure();
    EXPECT_GT(pActor->m_vSize.y, 0.0f);
    EXPECT_FLOAT_EQ(pActor->m_fNear2Walk, fNear);
    EXPECT_FLOAT_EQ(pActor->m_fSpeedWalk, fSpeed);
    EXPECT_FLOAT_EQ(pActor->m_fDistFactor, 1.0f);
}

TEST_F(SoulWorld, RandomGeneratorFromSeedOne) {
    CActor actor;
    // These are the first three numbers the Microsoft C runtime's rand() gives from seed 1; the
    // first is (1 * 214013 + 2531011) >> 16 = 41. Scripts that rely on a seed depend on this exact
    // sequence.
    EXPECT_EQ(actor.Rand(), 41);
    EXPECT_EQ(actor.Rand(), 18467);
    EXPECT_EQ(actor.Rand(), 6334);
    const uint32_t dwSeed = actor.m_dwRandSeed;
    // SeedRand returns the seed it replaces, so a caller can store the generator's state and put
    // it back later. That is why the second call gives 1.
    EXPECT_EQ(actor.SeedRand(1), dwSeed);
    EXPECT_EQ(actor.SeedRand(7), 1u);
    // The same seed, the same numbers, whoever draws them.
    CActor other;
    other.SeedRand(7);
    // Each actor has a generator of its own: both start at 7 and draw in turn without disturbing
    // each other.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(actor.Rand(), other.Rand());
}

// ---- the setup check ----

class SetupCheck : public SoulWorld {
protected:
    // An actor standing with a declared stand posture and everything declared but the sounds.
    std::shared_ptr<CActor> Declared(const std::string& strText) {
        std::shared_ptr<CActor> pActor = TextActor(strText);
        pActor->m_vLastPos = {0, pActor->m_vSize.y / 2, 0};
        // The check wants to know whether a set has postures at all, so a count of one is enough
        // and no posture is filled in.
        for (CPostureSet& set : pActor->m_aSets) set.m_nPostures = 1;
        // A copy of the stand posture measures exactly the standing height, so the declared factor
        // of 1.0 is right for both lists and raises no report.
        m_crouch.CopyFrom(*pActor->m_pPostureStand);
        m_crouch.m_nName = Symbols.Add("Crouch");
        pActor->m_lower = {{&m_crouch, 1.0f}};
        pActor->m_higher = {{&m_crouch, 1.0f}};
        return pActor;
    }
    // The actor's lower and higher lists point at this posture. As a member of the fixture it
    // outlives the actor, which is a local of the test.
    Posture m_crouch;
    std::string Run(CActor& actor) {
        // The boxes are emptied and the trace's length is noted, so a test that runs the check
        // twice sees the second run's reports alone.
        m_boxes.clear();
        const std::string strBefore = Trace();
        actor.CheckSetup();
        return Trace().substr(strBefore.size());
    }
};

TEST_F(SetupCheck, EverythingButTheSoundsIsOneTraceLine) {
    Load(std::string(kSoulTrailScripts) + BodyText("Mark"));
    OpenGate(true);
    std::shared_ptr<CActor> pActor = Declared(BodyText("Walker"));
    const std::string strLog = Run(*pActor);
    // With nothing but sounds missing, the list goes to the trace and no box is shown, since an
    // actor without sounds can still be used.
    EXPECT_NE(strLog.find("Missing initializations:\nSoundWalk\nSoundRun\nfor Bob, Walker\n"),
              std::string::npos)
        << strLog;
    EXPECT_EQ(m_boxes, std::vector<std::string>{});
    EXPECT_EQ(ZombieMode.load(), 0u);
}

TEST_F(SetupCheck, NoStandPostureShowsEveryMissingItemInABox) {
    Load(std::string(kSoulTrailScripts) + BodyText("Mark"));
    OpenGate(true);
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Walker"));
    // Without a stand posture the same list is shown as a box. The items have a fixed order and
    // the text is compared whole, so a new item in the check has to be added here in its place.
    pActor->m_pPostureStand = nullptr;
    Run(*pActor);
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes[0],
              "Missing initializations:\nPostureStand\nPosturesWalk\nPosturesRun\nPosturesBack\n"
              "PosturesLeft\nPosturesRight\nPosturesRotateLeft\nPosturesRotateRight\n"
              "PosturesLower\nPosturesHigher\nSoundWalk\nSoundRun\nfor Bob, Walker");
}

TEST_F(SetupCheck, ReferenceSkeletonReports) {
    // The reference template Mark is left out of the store on purpose here, while the other setup
    // tests load it.
    Load(kSoulTrailScripts);
    OpenGate(true);
    std::shared_ptr<CActor> pActor = Declared(BodyText("Walker"));
    Run(*pActor);
    EXPECT_NE(std::find(m_boxes.begin(), m_boxes.end(), "Missing Template 'Mark'"), m_boxes.end());

    // A reference whose second part the actor lacks.
    Store(kSourceTemplate, "Mark", nullptr, BodyText("Mark", 0, "CHEST"));
    // Dropped so that the next check asks the store again, where Mark now exists with a second
    // part the actor does not have.
    TemplateCache::DropAll();
    const std::string strLog = Run(*pActor);
    EXPECT_NE(strLog.find("No part 'CHEST' for 'Bob' (Walker)\n"), std::string::npos) << strLog;
    EXPECT_EQ(std::find(m_boxes.begin(), m_boxes.end(), "Missing Template 'Mark'"), m_boxes.end());
}

TEST_F(SetupCheck, FactorTextsOfLowerAndHigherDiffer) {
    Load(std::string(kSoulTrailScripts) + BodyText("Mark"));
    OpenGate(true);
    std::shared_ptr<CActor> pActor = Declared(BodyText("Walker"));
    const float H = pActor->m_vSize.y;
    // Both lists still point at the copy of the stand posture, which measures 1.0. Declaring 0.5
    // and 1.5 makes each list report a mismatch of its own.
    pActor->m_lower[0].m_fHeight = 0.5f;
    pActor->m_higher[0].m_fHeight = 1.5f;
    Run(*pActor);
    const std::string strH = std::to_string(int(H));
    char lower[200], higher[200];
    // The two reports differ in their spacing: the text for lower postures has no space before
    // "(Walker)", the one for higher postures has. Both are compared to the character.
    std::snprintf(lower, sizeof lower,
                  "PosturesLower() got factor 1.0000 instead of 0.5000 at [0] (Crouch) for "
                  "'Bob'(Walker)\n%.02f / %.02f",
                  double(H), double(H));
    std::snprintf(higher, sizeof higher,
                  "PosturesHigher() got factor 1.0000 instead of 1.5000 at [0] (Crouch) for "
                  "'Bob' (Walker)\n%.02f / %.02f",
                  double(H), double(H));
    EXPECT_NE(std::find(m_boxes.begin(), m_boxes.end(), lower), m_boxes.end())
        << testing::PrintToString(m_boxes);
    EXPECT_NE(std::find(m_boxes.begin(), m_boxes.end(), higher), m_boxes.end());
}

TEST_F(SetupCheck, AHeadNotUprightGivesBothHeadReports) {
    Load(std::string(kSoulTrailScripts) + BodyText("Mark"));
    OpenGate(true);
    // A neck flex of 90 tips the head right over in the template's own stand posture, and one such
    // posture has to raise the flex report and the twist report alike.
    std::shared_ptr<CActor> pActor = Declared(BodyText("Walker", 90));
    Run(*pActor);
    for (const char* psz : {"PostureStand() with Head twist diff for 'Bob' (Walker)",
                            "PostureStand() with Head flex for 'Bob' (Walker)"}) {
        SCOPED_TRACE(psz);
        EXPECT_NE(std::find(m_boxes.begin(), m_boxes.end(), psz), m_boxes.end());
    }
}

TEST_F(SetupCheck, WithoutDeveloperNamesItsBoxesAreSilent) {
    Load(std::string(kSoulTrailScripts) + BodyText("Mark"));
    OpenGate(false);
    std::shared_ptr<CActor> pActor = TextActor(BodyText("Walker"));
    // Without a stand posture the check is sure to show a box, so the hook below is certain to be
    // called.
    pActor->m_pPostureStand = nullptr;
    ZombieMode = 0;
    bool bSilent = false;
    // This takes the place of the fixture's hook and refers to a local variable. TearDown puts the
    // earlier hook back as its first step, after that local is gone.
    SetAppReportHook([&](const std::string&, const std::string&) { bSilent = ZombieMode != 0; });
    pActor->CheckSetup();
    EXPECT_TRUE(bSilent);
    EXPECT_EQ(ZombieMode.load(), 0u) << "restored";
}

TEST_F(SetupCheck, LowerPosturesAreMixedHalfwayAndTheMiddleChecked) {
    Load(std::string(kSoulTrailScripts) + BodyText("Mark"));
    OpenGate(true);
    std::shared_ptr<CActor> pActor = Declared(BodyText("Walker"));
    const float H = pActor->m_vSize.y;
    // The body swung out sideways: far lower than standing, and its halfway mix is no midpoint.
    Posture bend;
    bend.m_nName = Symbols.Add("Bend");
    const PostureJointEntry joints[] = {{Symbols.Add("NECK"), {0, 0, 0}},
                                        {Symbols.Add("SPINE"), {0, 5, 90}}};
    bend.SetJoints(joints);
    // The bent height is measured and not assumed: the posture is applied, the corners are brought
    // up to date and the box is marked stale, so that GetBBox works it out again from the new
    // pose.
    pActor->ApplyPosture(bend);
    pActor->UpdatePartCorners();
    pActor->m_bBoxStale = 1;
    CBounds box;
    pActor->GetBBox(box);
    const float fBent = (box.max.y - box.min.y) / H;
    // If the bent body were nearly as high as the standing one, the halfway mix could pass and the
    // test would show nothing.
    ASSERT_LT(fBent, 0.9f);
    // Back to the stand posture, so the check starts from the same pose as in the other tests.
    pActor->ResetJoints();
    // Bend is declared with exactly its measured factor, so both postures are right by themselves.
    // Just the mix between them can be at fault, which the loop below confirms: no report of a
    // wrong factor, and one for the pair.
    pActor->m_lower = {{&m_crouch, 1.0f}, {&bend, fBent}};
    Run(*pActor);
    const std::string strBetween = "between [0] (Crouch) and [1] (Bend) for 'Bob' (Walker)\n";
    size_t nMix = 0;
    for (const std::string& strBox : m_boxes) {
        EXPECT_EQ(strBox.find("PosturesLower() got factor"), std::string::npos) << strBox;
        if (strBox.starts_with("PosturesLower() results in factor") &&
            strBox.find(strBetween) != std::string::npos)
            ++nMix;
    }
    EXPECT_EQ(nMix, 1u) << testing::PrintToString(m_boxes);
    // The check leaves the actor standing.
    EXPECT_EQ(pActor->m_pTarget[1].m_angles, (std::array<int32_t, 3>{0, 5, 0}));
}

}  // namespace
