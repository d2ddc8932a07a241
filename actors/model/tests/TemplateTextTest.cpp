// Templates and postures as text, their copies and scaling, the actors made from templates and
// the joint setters, over the real script system (compiler, source store and machine).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/testing/ActorRecordsPort.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actormodeltest::CActorRecordsPort;

// Adding a text that is already known gives its number again, which lets the tests compare by
// atom. The cast narrows it to the 16 bits that the part fields are filled from here.
uint16_t A(const char* psz) { return uint16_t(Symbols.Add(psz)); }

// Gives every part the same box of 10 with its centre at 5, and leaves the rest at its defaults.
// The parent is an index into the part list; -1 hangs the joint on the origin.
TemplatePart MakePart(const char* pszName, const char* pszJoint, int32_t nParent) {
    TemplatePart p;
    p.nName = A(pszName);
    p.nJoint = A(pszJoint);
    p.nParent = nParent;
    p.size = {10, 10, 10};
    p.centre = {5, 5, 5};
    return p;
}

// Goes through a CompiledTemplate and Fill, as Compile below does, so templates built by hand and
// compiled ones are set up in the same way.
CTemplate MakeTemplate(const char* pszName, std::vector<TemplatePart> parts,
                       std::vector<TemplateMuscle> muscles = {}, const char* pszParent = nullptr) {
    CompiledTemplate c;
    c.nName = Symbols.Add(pszName);
    c.nParent = pszParent ? Symbols.Add(pszParent) : 0;
    c.arrays.parts = std::move(parts);
    c.arrays.muscles = std::move(muscles);
    // The links are worked out from the parts, so the parts have to be in place first.
    c.links = TemplateChildLinks(c.arrays.parts);
    CTemplate t;
    t.Fill(c);
    return t;
}

std::string Text(const CTemplate& t, std::vector<int32_t> except = {}) {
    std::vector<char> buffer(40000);
    // A refusal would be -1, which fails both checks below. The length does not include the
    // closing NUL.
    int32_t n = t.WriteTextExcept(buffer.data(), buffer.size(), except);
    EXPECT_GE(n, 0);
    EXPECT_EQ(size_t(n), std::strlen(buffer.data()));
    return buffer.data();
}

class TemplateText : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The actor model comes up after the script system and goes down before it in TearDown.
        ActorModelInit();
    }
    void TearDown() override {
        ActorModelExit();
        CScriptSystemTest::TearDown();
    }
    // The template the text compiles to; false with the compiler's verdict.
    bool Compile(const std::string& strText, CTemplate& t) {
        CompiledTemplate compiled;
        CCompiler c(CompilerUserOptions);
        // The template is touched only after a successful compile, so a failure leaves the
        // caller's object as it was.
        if (!CompileTemplate(c, strText.c_str(), compiled, nullptr)) return false;
        t.Fill(compiled);
        return true;
    }
};

// A doll of two parts that shows every rule of the layout.
CTemplate Doll() {
    TemplatePart head = MakePart("HEAD", "NECK", kJointOrigin);
    head.size = {12.5f, 20, 0.75f};
    head.centre = {50, 50, 50};
    head.to = {0, -0.25f, 0};
    head.nNonBBox = 1;
    head.nHeadPart = 1;
    // Muscles lie in one array for the whole template and each part names a run of it: HEAD has
    // entries 0 and 1, and BODY starts at 2 with none.
    head.nFirstMuscle = 0;
    head.nMuscleCount = 2;
    TemplatePart body = MakePart("BODY", "SPINE", 0);
    // One axis away from its default is enough for the whole AXES line, here "-X Y Z". The joint
    // of HEAD keeps the defaults and gets no such line.
    body.flex = {-1, 0, 0};
    // Six numbers are three pairs of limits, written as "10,0 0,360 0,0".
    body.range = {10, 0, 0, 360, 0, 0};
    body.rest = {270, 10, 0};
    body.from = {0, -1, 0};
    body.to = {0, 1, 0};
    body.nFirstMuscle = 2;
    // A muscle with the value 0 is written by name alone, and 0.5 adds ".50".
    return MakeTemplate("Doll", {head, body}, {{A("SMILE"), 0}, {A("JAW"), 0.5f}}, "Human");
}

TEST_F(TemplateText, WriterLayout) {
    TemplatePart tilted = MakePart("HEAD", "NECK", kJointOrigin);
    // Of unit length (0.36 + 0.64 = 1) but along none of the axes, so no letter fits and the
    // writer has to give the three numbers.
    tilted.flex = {0, 0.6f, 0.8f};
    tilted.from = {1, 0, 0};
    tilted.size = {100, 100, 100};
    tilted.centre = {50, 50, 50};
    struct Case {
        const char* pszName;
        CTemplate t;
        std::vector<int32_t> except;
        std::string strText;
    };
    // Numbers follow one rule throughout: whole ones have no decimals, others have two and no
    // leading zero, so 12.5 is "12.50" and -0.25 is "-.25". A FROM or TO point at zero is left
    // out, and so are AXES and INIT at their defaults.
    const std::vector<Case> cases = {
        {"no parts: the header alone", MakeTemplate("Empty", {}), {}, "TEMPLATE Empty\r\n"},
        {"a name with a blank quoted", MakeTemplate("Big Guy", {}), {}, "TEMPLATE \"Big Guy\"\r\n"},
        {"every rule, with the parent as a comment", Doll(), {},
         "TEMPLATE Doll // PARENT Human\r\n\r\n"
         "PART HEAD\r\n\tDIM 12.50 20 .75\r\n\tORIGIN 50 50 50\r\n\tNONBBOX\r\n\tHEADPART\r\n"
         "\tMUSCLE SMILE\r\n\tMUSCLE JAW .50\r\n\r\n"
         "PART BODY\r\n\tDIM 10 10 10\r\n\tORIGIN 5 5 5\r\n\r\n\r\n"
         "JOINT NECK\r\n\tFROM ORIGIN\r\n\tRANGE 0,0 0,0 0,0\r\n\tTO HEAD 0 -.25 0\r\n\r\n"
         "JOINT SPINE\r\n\tFROM HEAD 0 -1 0\r\n\tAXES -X Y Z\r\n\tRANGE 10,0 0,360 0,0\r\n"
         "\tTO BODY 0 1 0\r\n\tINIT 270 10 0\r\n\r\n"},
        {"an axis off the unit axes as numbers", MakeTemplate("Tilt", {tilted}), {},
         "TEMPLATE Tilt\r\n\r\nPART HEAD\r\n\tDIM 100 100 100\r\n\tORIGIN 50 50 50\r\n\r\n\r\n"
         "JOINT NECK\r\n\tFROM ORIGIN 1 0 0\r\n\tAXES 0.000000, 0.600000, 0.800000 Y Z\r\n"
         "\tRANGE 0,0 0,0 0,0\r\n\tTO HEAD\r\n\r\n"},
        {"the excepted part and its joint left out",
         MakeTemplate("Four", {MakePart("HEAD", "J0", -1), MakePart("A", "J1", 0),
                               MakePart("B", "J2", 0), MakePart("C", "J3", 2)}),
         {3},
         "TEMPLATE Four\r\n\r\n"
         "PART HEAD\r\n\tDIM 10 10 10\r\n\tORIGIN 5 5 5\r\n\r\n"
         "PART A\r\n\tDIM 10 10 10\r\n\tORIGIN 5 5 5\r\n\r\n"
         "PART B\r\n\tDIM 10 10 10\r\n\tORIGIN 5 5 5\r\n\r\n\r\n"
         "JOINT J0\r\n\tFROM ORIGIN\r\n\tRANGE 0,0 0,0 0,0\r\n\tTO HEAD\r\n\r\n"
         "JOINT J1\r\n\tFROM HEAD\r\n\tRANGE 0,0 0,0 0,0\r\n\tTO A\r\n\r\n"
         "JOINT J2\r\n\tFROM HEAD\r\n\tRANGE 0,0 0,0 0,0\r\n\tTO B\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(Text(c.t, c.except), c.strText);
    }
}

TEST_F(TemplateText, ATextThatDoesNotFitIsRefusedWhole) {
    std::vector<TemplatePart> parts;
    for (int i = 0; i < 100; ++i) {
        std::string strName = i ? "P" + std::to_string(i) : "HEAD";
        // Every part hangs on the one before it, and the first gets -1, the origin.
        parts.push_back(MakePart(strName.c_str(), ("J" + std::to_string(i)).c_str(), i - 1));
    }
    CTemplate t = MakeTemplate("Hundred", parts);
    std::string strText = Text(t);
    // Room for the text and its NUL, room for the text without the NUL, and a single byte. Only
    // the first is enough.
    for (size_t nSize : {strText.size() + 1, strText.size(), size_t(1)}) {
        // Exactly that many bytes, so that a write past them is caught.
        std::vector<char> buffer(nSize, 'x');
        int32_t n = t.WriteText(buffer.data(), buffer.size());
        if (nSize > strText.size()) {
            EXPECT_EQ(n, int32_t(strText.size()));
        } else {
            EXPECT_EQ(n, -1);
            // A refused text leaves an empty string and not a truncated one, although the buffer
            // was filled with 'x' before.
            EXPECT_EQ(buffer[0], '\0');
        }
    }
    // With no room at all, not even the empty string may be written.
    EXPECT_EQ(t.WriteText(nullptr, 0), -1);
}

TEST_F(TemplateText, WrittenTextsCompileBackToTheSameText) {
    CTemplate edges;
    ASSERT_TRUE(Compile("TEMPLATE Edges\nPART HEAD\nJOINT N FROM ORIGIN\nRANGE 10,360 0,360 0,0\n"
                        "TO HEAD\nINIT -90 370 0\n",
                        edges));
    const TemplatePart& head = edges.Arrays().parts[0];
    // An upper limit of 360 is kept only beside a lower limit of 0: "0,360" stays a full turn,
    // while "10,360" is stored as 10,0.
    EXPECT_EQ(head.range, (std::array<int32_t, 6>{10, 0, 0, 360, 0, 0}));
    // Rest angles are wrapped into one turn: -90 becomes 270 and 370 becomes 10.
    EXPECT_EQ(head.rest, (std::array<int32_t, 3>{270, 10, 0}));

    CTemplate spaced = Doll();
    spaced.m_nName = Symbols.Add("Big Doll");
    std::vector<CTemplate> corpus = {Doll(), edges, spaced};
    // A fixed seed, and the engine's output is used directly. The standard fixes the engine's
    // sequence but not that of its distributions, so the corpus is the same with every library.
    std::mt19937 random(117);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    // Hundredths from -200.00 to 200.00, since the text carries two decimals: a pick of 12345
    // gives -7655 / 100 = -76.55. Finer values would be rounded when written.
    auto number = [&] { return float(pick(40001) - 20000) / 100.0f; };
    const TemplateVec axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int k = 0; k < 200; ++k) {
        std::vector<TemplatePart> parts;
        std::vector<TemplateMuscle> muscles;
        int nParts = 1 + pick(12);
        for (int i = 0; i < nParts; ++i) {
            std::string strName = i ? "Q" + std::to_string(i) : "HEAD";
            // The parent is picked from -1 to i - 1, so it is the origin or an earlier part. For i
            // = 3 pick(4) gives 0 to 3, less one is -1 to 2. No part can hang on itself or on a
            // later one.
            TemplatePart p = MakePart(strName.c_str(), ("K" + std::to_string(i)).c_str(),
                                      i ? pick(i + 1) - 1 : -1);
            // From 0.01 to 50.00, so no side of a box is ever zero.
            p.size = {float(1 + pick(5000)) / 100.0f, float(1 + pick(5000)) / 100.0f,
                      float(1 + pick(5000)) / 100.0f};
            p.centre = {number(), number(), number()};
            // About one point in three stays at zero, so that lines with and without the numbers
            // are both read back.
            p.from = pick(3) ? TemplateVec{number(), number(), number()} : TemplateVec{};
            p.to = pick(3) ? TemplateVec{number(), number(), number()} : TemplateVec{};
            p.flex = axes[pick(6)];
            p.twist = axes[pick(6)];
            p.pivot = axes[pick(6)];
            for (int32_t& n : p.range) n = pick(360);
            for (int32_t& n : p.rest) n = pick(3) ? 0 : pick(360);
            p.nNonBBox = pick(2);
            p.nHeadPart = pick(2);
            // Taken before the part's own muscles are added, so the runs follow each other without
            // gaps.
            p.nFirstMuscle = int32_t(muscles.size());
            p.nMuscleCount = pick(3);
            for (int m = 0; m < p.nMuscleCount; ++m)
                muscles.push_back({A(("M" + std::to_string(i) + "_" + std::to_string(m)).c_str()),
                                   pick(2) ? number() : 0.0f});
            parts.push_back(p);
        }
        corpus.push_back(MakeTemplate(("R" + std::to_string(k)).c_str(), parts, muscles,
                                      pick(2) ? "Human" : nullptr));
    }
    for (const CTemplate& t : corpus) {
        std::string strText = Text(t);
        SCOPED_TRACE(strText);
        CTemplate back;
        ASSERT_TRUE(Compile(strText, back));
        // The parent is a comment: the text read back is complete in itself.
        EXPECT_EQ(back.m_nParent, 0u);
        // Put back by hand because the writer prints it in the header comment; without it the two
        // first lines would differ.
        back.m_nParent = t.m_nParent;
        // The texts are compared, not the arrays: this asks that writing, compiling and writing
        // again changes nothing.
        EXPECT_EQ(Text(back), strText);
    }
}

TEST_F(TemplateText, CopiesOwnTheirArraysAndScalingKeepsJointsOnTheBoxes) {
    CTemplate t = MakeTemplate("Chain", {MakePart("HEAD", "J0", -1), MakePart("A", "J1", 0),
                                         MakePart("B", "J2", 1)});
    std::vector<TemplatePart> parts = t.Arrays().parts;
    // FROM and TO get the same uneven point, so the checks below can tell which of the two was
    // scaled, and on which axis.
    for (TemplatePart& p : parts) p.from = p.to = {1, 2, 3};
    t.SetArrays(parts, {});
    // Held by pointer so that the copy can be destroyed in the middle of the test, and the
    // original checked after that.
    auto pCopy = std::make_unique<CTemplate>();
    pCopy->CopyFrom(t);
    EXPECT_EQ(pCopy->ToCompiled().arrays.parts, t.Arrays().parts);
    EXPECT_EQ(pCopy->m_links, t.m_links);
    pCopy->ScalePart(1, 2, 3, 4);
    // Part 1's box and TO point, and the FROM point of the joint hung on it; not its own FROM.
    const std::vector<TemplatePart>& scaled = pCopy->Arrays().parts;
    // The box grows from 10 to 20, 30, 40. The point 1, 2, 3 becomes 2, 6, 12, both as this part's
    // TO and as the FROM of J2, which keeps the child joint at the same place on the box.
    EXPECT_EQ(scaled[1].size, (TemplateVec{20, 30, 40}));
    EXPECT_EQ(scaled[1].centre, (TemplateVec{10, 15, 20}));
    EXPECT_EQ(scaled[1].to, (TemplateVec{2, 6, 12}));
    // This point lies on the box of part 0, which was not scaled.
    EXPECT_EQ(scaled[1].from, (TemplateVec{1, 2, 3}));
    EXPECT_EQ(scaled[2].from, (TemplateVec{2, 6, 12}));
    EXPECT_EQ(scaled[2].to, (TemplateVec{1, 2, 3}));
    EXPECT_EQ(scaled[0].size, (TemplateVec{10, 10, 10}));
    pCopy->ScalePart(3, 9, 9, 9);  // no such part
    pCopy->ScaleAll(0.5, 1, 1);
    // Scaling the whole template also moves the FROM points, even that of the first joint, which
    // ScalePart leaves to the parent's box.
    EXPECT_EQ(pCopy->Arrays().parts[0].from, (TemplateVec{0.5f, 2, 3}));
    pCopy->Free();
    EXPECT_EQ(pCopy->PartCount(), 0u);
    pCopy.reset();
    // Neither the scaling nor the freeing of the copy has reached the original.
    EXPECT_EQ(t.Arrays().parts, parts);

    int32_t nIndex = -1;
    EXPECT_TRUE(t.FindJoint(Symbols.Add("J2"), nIndex));
    EXPECT_EQ(nIndex, 2);
    EXPECT_FALSE(t.FindJoint(Symbols.Add("J9"), nIndex));
    EXPECT_STREQ(t.GetPartName(1), "A");
    // Valid indexes are 0 to 2 here; one past the end and a negative one both give null.
    EXPECT_EQ(t.GetPartName(3), nullptr);
    EXPECT_EQ(t.GetPartName(-1), nullptr);

    Posture rest;
    rest.m_nName = Symbols.Add("Rest");
    parts[1].rest = {10, 20, 30};
    // parts is a copy, so the new rest angles count only once they are handed back to the
    // template.
    t.SetArrays(parts, {});
    // The posture gets a muscle beforehand, so the empty list further down shows that FromTemplate
    // replaces what was there.
    rest.SetMuscles(std::vector<PostureMuscleEntry>{{1, 0.5f, 2}});
    rest.FromTemplate(t);
    const CPosture& joints = rest.Joints();
    ASSERT_EQ(joints.m_nJoints, 3u);
    EXPECT_EQ(joints.m_pJoints[1].m_nAtom, Symbols.Add("J1"));
    EXPECT_EQ(std::vector<int32_t>(joints.m_pJoints[1].m_nValues, joints.m_pJoints[1].m_nValues + 3),
              (std::vector<int32_t>{10, 20, 30}));
    EXPECT_TRUE(rest.Muscles().empty());

    // A copy keeps its own name and its own joints.
    Posture other;
    other.m_nName = Symbols.Add("Other");
    other.CopyFrom(rest);
    EXPECT_EQ(other.m_nName, Symbols.Add("Other"));
    // Clears the joints of the source while the copy is in use. The copy still has all three, so
    // they do not share an array, and the cleared posture keeps its name.
    rest.Clear();
    EXPECT_EQ(rest.m_nName, Symbols.Add("Rest"));
    ASSERT_EQ(other.Joints().m_nJoints, 3u);
    EXPECT_EQ(other.Joints().m_pJoints[2].m_nAtom, Symbols.Add("J2"));
    // The same check for copy construction: the data of the source is freed before the new object
    // is read.
    Posture copied = other;
    other.FreeData();
    ASSERT_EQ(copied.Joints().m_nJoints, 3u);
    EXPECT_EQ(copied.Joints().m_pJoints[0].m_nAtom, Symbols.Add("J0"));
}

TEST_F(TemplateText, StoredPosturesAreWrittenAndCompiledBack) {
    Load("FUNCTION Nothing\nRETURN 0\n");
    struct Case {
        const char* pszName;
        const char* pszHeader;
    } const cases[] = {{"Sit Down", "POSTURE \"Sit Down\"\r\n"}, {"Sit", "POSTURE Sit\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        Posture p;
        p.m_nName = Symbols.Add(c.pszName);
        // Angles are wrapped when written, so 365 is stored as 5, while 0 and 359 stay. Each angle
        // is set right in three columns.
        p.SetJoints(std::vector<PostureJointEntry>{{Symbols.Add("ELBOW"), {365, 0, 359}},
                                                   {Symbols.Add("KNEE"), {5, 10, 15}}});
        // Not part of the stored text: the source below has joint lines only, and the posture
        // compiled back has no muscles.
        p.SetMuscles(std::vector<PostureMuscleEntry>{{Symbols.Add("SMILE"), 1, 0}});
        // The cache is asked before the source exists, so the lookup after storing has to find the
        // new text in spite of the earlier one.
        std::shared_ptr<const Posture> pBefore = PostureCache::Get(p.m_nName);
        ASSERT_TRUE(StorePostureSource(p));
        const char* pszText = TheAkasha()->RetrieveSource(kSourcePosture, c.pszName, nullptr);
        ASSERT_TRUE(pszText);
        EXPECT_EQ(std::string(pszText),
                  std::string(c.pszHeader) + "  5   0 359 ELBOW\r\n  5  10  15 KNEE\r\n");
        std::shared_ptr<const Posture> pBack = PostureCache::Get(p.m_nName);
        ASSERT_TRUE(pBack);
        ASSERT_EQ(pBack->Joints().m_nJoints, 2u);
        EXPECT_EQ(pBack->Joints().m_pJoints[0].m_nValues[0], 5);
        EXPECT_TRUE(pBack->Muscles().empty());
    }
    Posture quoted;
    // Names are put in quotes when they need it, and a quote inside the name would end them early,
    // so the posture is refused and not stored.
    quoted.m_nName = Symbols.Add("Say \"hi\"");
    EXPECT_FALSE(StorePostureSource(quoted));
}

TEST_F(TemplateText, CreateActorBindsTemplateThenSoulThenTellsTheScript) {
    // Heard keeps its two arguments in extern variables, and the two small functions hand them
    // back, so the test can see what the init routine was given.
    Load("FUNCTION Heard(actor, result)\nEXTERN seenActor, seenResult\nseenActor := actor\n"
         "seenResult := result\nRETURN 0\n"
         "FUNCTION SeenResult\nEXTERN seenResult\nRETURN seenResult\n"
         "FUNCTION SeenActor\nEXTERN seenActor\nRETURN seenActor\n");
    auto pPort = std::make_shared<CActorRecordsPort>();
    // The port is installed for the whole process. The previous one is kept and has to be put back
    // before the test ends.
    std::shared_ptr<IActorsPort> pPrevious = InstallActorsPort(pPort);
    CTemplate t = Doll();
    // Answers with the routine it replaces: null here, and Heard when it is taken out again below.
    EXPECT_EQ(SetActorInitRoutine(RoutineTable()->Get(Symbols.Add("Heard"))->shared_from_this()),
              nullptr);

    std::shared_ptr<CActor> pActor;
    EXPECT_EQ(t.CreateActor(pActor, 0, 0), 1);
    ASSERT_TRUE(pActor);
    // Without atoms the template's own name serves for both.
    EXPECT_EQ(CActorRecordsPort::Of(pActor.get()).m_nTemplate, Symbols.Add("Doll"));
    EXPECT_EQ(CActorRecordsPort::Of(pActor.get()).m_nSoul, Symbols.Add("Doll"));
    EXPECT_EQ(Call("SeenResult"), "TRUE");
    CPoly seen;
    ASSERT_TRUE(SimCallFunction(Symbols.Add("SeenActor"), seen, 0, nullptr,
                                CurrentRuntimeThread()));
    // The script receives the actor itself, as a pointer value of the actor class, and not a name
    // or a number.
    EXPECT_EQ(seen.Tag(), kPolyPointer);
    EXPECT_EQ(seen.PtrClass(), uint32_t(kAtomActor));

    // A template that does not bind: the actor is handed out all the same, no soul is made.
    pPort->m_bTemplateBinds = false;
    // Discards the calls of the first actor, so that the list below holds just those of the
    // second.
    pPort->m_rec.TakeCalls();
    std::shared_ptr<CActor> pFailed;
    EXPECT_EQ(t.CreateActor(pFailed, Symbols.Add("Other"), Symbols.Add("Soul")), 0);
    EXPECT_TRUE(pFailed);
    // The atom passed in is used instead of the template's own name, and the list ends there: no
    // call for the soul follows a failed binding.
    EXPECT_EQ(pPort->m_rec.TakeCalls(),
              (std::vector<std::string>{"NewActor",
                                        "SetTemplate " + std::to_string(Symbols.Add("Other"))}));
    // The init routine runs after a failure as well and learns of it from its second argument.
    EXPECT_EQ(Call("SeenResult"), "FALSE");

    EXPECT_TRUE(SetActorInitRoutine(nullptr));
    InstallActorsPort(pPrevious);
    // Without the actors there is no actor.
    std::shared_ptr<CActor> pNone;
    EXPECT_EQ(t.CreateActor(pNone, 0, 0), 0);
    EXPECT_FALSE(pNone);
}

TEST_F(TemplateText, JointSettersMarkSetAndChanged) {
    auto pPort = std::make_shared<CActorRecordsPort>();
    // Two joints, so the valid indexes are 0 and 1.
    pPort->m_nJoints = 2;
    std::shared_ptr<IActorsPort> pPrevious = InstallActorsPort(pPort);
    std::shared_ptr<CActor> pActor = pPort->NewActor();
    // References into the actor's own record, valid only while pActor is alive. They follow each
    // setter without being fetched again.
    std::vector<CActorJoint>& joints = CActorRecordsPort::Of(pActor.get()).m_joints;
    std::vector<int32_t>& set = CActorRecordsPort::Of(pActor.get()).m_jointSet;

    SetJointFlex(pActor.get(), 2, 40);  // the joint count: no such joint
    SetJointFlex(pActor.get(), -1, 40);
    // An index outside the list changes nothing, not even the mark that a joint was set.
    EXPECT_EQ(set, (std::vector<int32_t>{0, 0}));
    SetJointTwist(pActor.get(), 1, 0);  // the angle it has
    // The two marks are separate. Setting a joint to the angle it already has counts as set, but
    // its state stays 0, since nothing changed.
    EXPECT_EQ(set[1], 1);
    EXPECT_EQ(joints[1].m_nState, 0u);
    SetJointFlex(pActor.get(), 1, 40);
    SetJointTwist(pActor.get(), 0, 7);
    EXPECT_EQ(joints[1].m_nState, 1u);
    EXPECT_EQ(joints[0].m_nState, 1u);
    EXPECT_EQ(set[0], 1);
    // Flex is the first of the three angles and twist the second; setting one leaves the others
    // alone.
    EXPECT_EQ(joints[1].m_angles, (std::array<int32_t, 3>{40, 0, 0}));
    EXPECT_EQ(joints[0].m_angles, (std::array<int32_t, 3>{0, 7, 0}));
    InstallActorsPort(pPrevious);
}

}  // namespace
