// Part lists: merging compiled assemblies, recolouring, copies, reordering, the part record
// operations and the skeleton template text of a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/model/assembly/Assembly.h"
#include "actors/model/assembly/tests/AsmTestFixture.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/TemplateCompile.h"

namespace {

using asmtest::AsmTest;

// Each test gets a fresh fixture object, so m_list starts empty. Merge feeds the list from header
// text through the real parser, and the other helpers read it back by name in list order.
class AsmList : public AsmTest {
protected:
    // The ASSERT leaves only this helper when the text does not parse, so the calling test goes on
    // with m_list unchanged and fails in its own checks as well.
    void Merge(const char* pszText) {
        CAssembly a;
        ASSERT_TRUE(a.ParseHeader(pszText)) << pszText;
        EXPECT_TRUE(m_list.Merge(a));
    }
    // A null head stands for m_list, so the names of a copied chain are read by passing the copy's
    // own head.
    std::vector<std::string> Names(const AsmPart* pHead = nullptr) const {
        std::vector<std::string> names;
        for (const AsmPart* p = pHead ? pHead : m_list.m_pHead.get(); p; p = p->m_pNext.get())
            names.push_back(GetAtomText(p->m_nName));
        return names;
    }
    AsmPart& Get(const char* pszName) {
        AsmPart* p = m_list.Find(A(pszName));
        EXPECT_NE(p, nullptr) << pszName;
        return *p;
    }
    // A merge sets m_nRebuild on the parts it touches and nothing in these tests lowers it again,
    // so the marks are zeroed before a merge whose own marks are to be read.
    void ClearMarks() {
        for (AsmPart* p = m_list.m_pHead.get(); p; p = p->m_pNext.get()) p->m_nRebuild = 0;
    }
    // The part has a name and defaults otherwise, and is not linked to anything until Append takes
    // ownership of it.
    static std::unique_ptr<AsmPart> Named(const char* pszName) {
        auto p = std::make_unique<AsmPart>();
        p->m_nName = A(pszName);
        return p;
    }

    AsmPartList m_list;
};

TEST_F(AsmList, MergeRules) {
    Merge("Face PAINT skin ADD 0 0 d1 COL 0 RGB 1 1 1\nArm BOX");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Face", "Arm"}));
    EXPECT_EQ(Get("Face").m_decorations.size(), 1u);
    EXPECT_EQ(Get("Face").m_nRebuild, 1u);

    // The rows build on each other: the list is not reset between them, so each row's expectation
    // includes what the earlier rows left. For example, Leg from the third row is still listed in
    // the last two.
    struct Case {
        const char* pszText;
        std::vector<std::string> names;
        std::vector<std::string> decorations;  // of Face
        const char* pszTexture;                // of Face
        std::vector<std::string> marked;
    };
    for (const Case& c : std::initializer_list<Case>{
             // A skeleton change keeps paint and decorations.
             {"Face DIM 1 2 3", {"Face", "Arm"}, {"d1"}, "skin", {"Face"}},
             // An added decoration goes behind the old ones.
             {"Face ADD 5 5 d2", {"Face", "Arm"}, {"d1", "d2"}, "skin", {"Face"}},
             // An unknown part goes at the end.
             {"Leg BOX", {"Face", "Arm", "Leg"}, {"d1", "d2"}, "skin", {"Leg"}},
             // A new base paint clears the decorations on the old one.
             {"Face PAINT other", {"Face", "Arm", "Leg"}, {}, "other", {"Face"}},
             {"Face PAINT third ADD 1 1 d3", {"Face", "Arm", "Leg"}, {"d3"}, "third", {"Face"}}}) {
        SCOPED_TRACE(c.pszText);
        ClearMarks();
        Merge(c.pszText);
        EXPECT_EQ(Names(), c.names);
        std::vector<std::string> decorations;
        for (const AsmDecoration& d : Get("Face").m_decorations) decorations.push_back(d.strName);
        EXPECT_EQ(decorations, c.decorations);
        EXPECT_EQ(Get("Face").m_strPaintTexture, c.pszTexture);
        // Only the part named in the row may be marked. A merge that marked the whole list would
        // pass the name and decoration checks but fail here.
        std::vector<std::string> marked;
        for (const AsmPart* p = m_list.m_pHead.get(); p; p = p->m_pNext.get())
            if (p->m_nRebuild) marked.push_back(GetAtomText(p->m_nName));
        EXPECT_EQ(marked, c.marked);
    }
    // DIM came from the first row, and the later Face rows gave no size, so the value must have
    // outlived all the paint merges.
    EXPECT_EQ(Get("Face").m_size, (AsmVec{1, 2, 3}));
}

// The second merge names Arm with a flag and nothing else. Size, surface, wrap joints, paint and
// muscles must therefore keep the values of the first merge instead of being overwritten by the
// defaults of the new assembly's part.
TEST_F(AsmList, MergeCopiesOnlyTheAspectsWhoseBitsAreSet) {
    Merge("Arm DIM 1 1 1 SRF arm.srf WRAPS (a b) PAINT 8 8 RGB 1 2 3 MUSCLE m 2");
    Merge("Arm NOSHADOW");
    AsmPart& arm = Get("Arm");
    EXPECT_EQ(arm.m_size, (AsmVec{1, 1, 1}));
    EXPECT_EQ(arm.m_strSurface, "arm.srf");
    EXPECT_EQ(arm.m_wrapJoints.size(), 2u);
    // Red is the low byte: RGB 1 2 3 gives 1 + (2 << 8) + (3 << 16) = 0x030201.
    EXPECT_EQ(arm.m_nPaintColour, 0x030201u);
    EXPECT_EQ(arm.m_muscleNames.size(), 1u);
    // The flags always follow the assembly.
    EXPECT_EQ(arm.m_nFlags, kAsmPartFlagsStart | kAsmPartNoShadow);
    // BOX counts as a skeleton change that replaces the surface, so the surface file, the wrap
    // joints and the wrap mode go together.
    Merge("Arm BOX");
    EXPECT_TRUE(Get("Arm").m_strSurface.empty());
    EXPECT_TRUE(Get("Arm").m_wrapJoints.empty());
    EXPECT_EQ(Get("Arm").m_nWrapMode, kAsmWrapNone);
}

// The merge puts d2 at index 1 and sets m_nFirstRecolour to 1. Recolour starts at that index, so
// d1 at index 0 keeps its colours, while d2 takes the new block.
TEST_F(AsmList, OnlyTheAppendedDecorationIsRecoloured) {
    Merge("Face PAINT skin ADD 0 0 d1 COL 0 RGB 1 1 1");
    const AsmColourBlock first = Get("Face").m_decorations[0].colours;
    Merge("Face ADD 5 5 d2");
    AsmPart& head = Get("Face");
    EXPECT_EQ(head.m_nFirstRecolour, 1u);
    EXPECT_EQ(head.m_savedColours, first);
    AsmColourBlock red;
    red.fill(0xFF);
    AsmPartList::Recolour(m_list.m_pHead.get(), A("Face"), red);
    EXPECT_EQ(head.m_decorations[0].colours, first);
    EXPECT_EQ(head.m_decorations[1].colours, red);
    // Another name changes nothing.
    AsmPartList::Recolour(m_list.m_pHead.get(), A("Arm"), kAsmUnsetBlock);
    EXPECT_EQ(head.m_decorations[1].colours, red);
}

// The count may reach 127 but not 128: 126 + 1 is accepted, and 127 + 1 is refused as a whole,
// with the list and the recolour index left as they were.
TEST_F(AsmList, DecorationsStopBelow128) {
    AsmPart part;
    part.m_nName = A("Face");
    AsmPart other;
    other.m_decorations.resize(1);
    other.m_decorations[0].strName = "new";
    part.m_decorations.resize(126);
    // This call drops whatever was traced during set-up, so the check at the end sees exactly one
    // line, from the refused append.
    TraceSince();
    EXPECT_TRUE(part.AppendDecorations(other));
    EXPECT_EQ(part.m_decorations.size(), 127u);
    EXPECT_EQ(part.m_nFirstRecolour, 126u);
    // Zero differs from both 126 and 127, so a refused append that still wrote the index would
    // show.
    part.m_nFirstRecolour = 0;
    EXPECT_FALSE(part.AppendDecorations(other));
    EXPECT_EQ(part.m_decorations.size(), 127u);
    EXPECT_EQ(part.m_nFirstRecolour, 0u);
    EXPECT_EQ(TraceSince(), "F MrgSub Face\n");
}

// Copy duplicates the whole chain from the given head, in order, with owned strings and
// decorations of its own. Free takes the owning pointer by reference and leaves it null.
TEST_F(AsmList, CopyIsDeep) {
    Merge("Face PAINT skin ADD 0 0 d1 WRAPS (a)\nArm BOX\nLeg MUSCLE m");
    std::unique_ptr<AsmPart> pCopy = AsmPartList::Copy(m_list.m_pHead.get());
    EXPECT_EQ(AsmPartList::Count(pCopy.get()), 3u);
    EXPECT_EQ(Names(pCopy.get()), Names());
    // The cast to the base compares the part's data alone, leaving out the link to the next part,
    // which must differ between the two chains.
    EXPECT_EQ(static_cast<const AsmPartData&>(*pCopy), static_cast<const AsmPartData&>(Get("Face")));
    pCopy->m_decorations[0].strName = "changed";
    EXPECT_EQ(Get("Face").m_decorations[0].strName, "d1");
    AsmPartList::Free(pCopy);
    EXPECT_EQ(pCopy, nullptr);
    // The original is whole after the copy went (the sanitizer sees any shared block).
    EXPECT_EQ(Get("Leg").m_muscleNames, std::vector<std::string>{"m"});
    EXPECT_EQ(AsmPartList::Count(nullptr), 0u);
    EXPECT_EQ(AsmPartList::Copy(nullptr), nullptr);
}

// HeadFirst is silent on an empty list, traces a miss and keeps the order when no part is called
// HEAD, and otherwise moves that part to the front while the rest keep their order. A second call
// changes nothing.
TEST_F(AsmList, HeadFirstAndUnlink) {
    TraceSince();
    m_list.HeadFirst();
    EXPECT_EQ(TraceSince(), "");
    for (const char* psz : {"A", "B"}) m_list.Append(Named(psz));
    m_list.HeadFirst();
    EXPECT_EQ(TraceSince(), "MISS HEAD PASPL\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    // Names are atoms that match without regard to case, so "head" is found as HEAD and also reads
    // back in that spelling.
    m_list.Append(Named("head"));
    m_list.Append(Named("C"));
    m_list.HeadFirst();
    EXPECT_EQ(Names(), (std::vector<std::string>{"HEAD", "A", "B", "C"}));
    m_list.HeadFirst();
    EXPECT_EQ(Names(), (std::vector<std::string>{"HEAD", "A", "B", "C"}));
    EXPECT_EQ(TraceSince(), "");

    AsmPart stranger;
    EXPECT_EQ(m_list.Unlink(&stranger), nullptr);
    std::unique_ptr<AsmPart> pB = m_list.Unlink(&Get("B"));
    ASSERT_NE(pB, nullptr);
    // The part comes out with its link cleared. Had it kept the link, it would own C too, and C
    // would go with it when pB is destroyed.
    EXPECT_EQ(pB->m_pNext, nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"HEAD", "A", "C"}));
    // Last and first place are tried as well, since removing the first part has to replace m_pHead
    // itself. The returned pointers are dropped, which frees the parts.
    m_list.Unlink(&Get("C"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"HEAD", "A"}));
    m_list.Unlink(&Get("HEAD"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
}

// A long list frees without recursing once per part.
TEST_F(AsmList, LongListFreesFlat) {
    // Each part owns the next, so plain destruction would nest 200000 destructor calls and could
    // exhaust the stack; Clear has to release them in a loop. Pushing at the front builds the
    // chain without walking it.
    for (int i = 0; i < 200000; ++i) {
        auto p = std::make_unique<AsmPart>();
        p->m_pNext = std::move(m_list.m_pHead);
        m_list.m_pHead = std::move(p);
    }
    m_list.Clear();
    EXPECT_EQ(m_list.m_pHead, nullptr);
}

// The expected record starts from defaults and sets only what Reset leaves alone. The name, size,
// surface, wraps, texture, decorations and part flags of the parsed Arm must therefore all be back
// at their defaults.
TEST_F(AsmList, ResetKeepsIndexMusclesPaintFlagsAndSavedColours) {
    CAssembly a;
    ASSERT_TRUE(a.ParseHeader("Arm DIM 1 2 3 MUSCLE m 1 PAINT tex ADD 0 0 d SRF s WRAPS (j) NOCULL"));
    AsmPart& p = *a.m_parts[0];
    p.m_nTemplateIndex = 7;
    p.m_savedColours[0] = 5;
    p.Reset();
    AsmPartData expected;
    expected.m_nTemplateIndex = 7;
    expected.m_muscleNames = {"m"};
    expected.m_muscleValues = {1.0f};
    expected.m_nPaintFlags = 0;
    expected.m_savedColours[0] = 5;
    EXPECT_EQ(static_cast<const AsmPartData&>(p), expected);

    ASSERT_TRUE(a.ParseHeader("Arm PAINT tex ADD 0 0 d SRF s WRAPS TIGHT (j)"));
    AsmPart& q = *a.m_parts[0];
    // FreeOwned empties the surface, texture, decorations and wrap joints, and also sets the wrap
    // mode back to none, so TIGHT does not remain without joints.
    q.FreeOwned();
    EXPECT_TRUE(q.m_strSurface.empty() && q.m_strPaintTexture.empty() && q.m_decorations.empty() &&
                q.m_wrapJoints.empty());
    EXPECT_EQ(q.m_nWrapMode, kAsmWrapNone);
}

// The template part is looked up by the name of the list part. Without a match the record stays
// untouched; with one, size, centre and from become m_size, m_origin and m_jointOffset.
TEST_F(AsmList, TakeTemplatePart) {
    TemplatePart arm;
    arm.nName = uint16_t(A("Arm"));
    arm.nJoint = uint16_t(A("Shoulder"));
    arm.nParent = kJointOrigin;
    arm.size = {1, 2, 3};
    arm.centre = {4, 5, 6};
    arm.from = {7, 8, 9};
    CompiledTemplate compiled;
    compiled.nName = A("T");
    compiled.arrays.parts = {arm};
    // The links are computed from the parts array, so that array has to be filled first.
    compiled.links = TemplateChildLinks(compiled.arrays.parts);
    CTemplate t;
    t.Fill(compiled);

    AsmPart part;
    part.m_nName = A("Leg");
    part.TakeTemplatePart(t);
    EXPECT_EQ(static_cast<const AsmPartData&>(part), [] {
        AsmPartData d;
        d.m_nName = A("Leg");
        return d;
    }());
    // The template holds "Arm"; the lower-case name finds it because both spellings give the same
    // atom.
    part.m_nName = A("arm");
    part.TakeTemplatePart(t);
    EXPECT_EQ(part.m_size, (AsmVec{1, 2, 3}));
    EXPECT_EQ(part.m_origin, (AsmVec{4, 5, 6}));
    EXPECT_EQ(part.m_jointOffset, (AsmVec{7, 8, 9}));
}

// All PART pieces come first, then one JOINT piece per part in the same order. Chest names no
// joint and still gets a piece, with empty names and zeros. Each axis letter is preceded by a
// minus or a space, and a muscle without a value is written without a number.
TEST_F(AsmList, TemplateTextGoldens) {
    Merge("Arm: JOINT Elbow FROM Chest 1 2 3 AXES -X Y Z RANGE -10 20 -30 40 0 5 TO Arm 4 5 6 "
          "INIT 1 2 3\nChest NONBBOX HEADPART MUSCLE big 0.5 MUSCLE small");
    EXPECT_EQ(AsmTemplateText(m_list.m_pHead.get()),
              "PART Arm\nDIM 100.00 100.00 100.00\nORIGIN 50.00 50.00 50.00\n"
              "PART Chest\nDIM 100.00 100.00 100.00\nORIGIN 50.00 50.00 50.00\nNONBBOX\nHEADPART\n"
              "MUSCLE big 0.50\nMUSCLE small\n"
              "JOINT Elbow\nFROM Chest 1.00 2.00 3.00\nAXES -X  Y  Z\nRANGE -10,20 -30,40 0,5\n"
              "TO Arm 4.00 5.00 6.00\nINIT 1 2 3\n"
              "JOINT \nFROM  0.00 0.00 0.00\nAXES  X  Y  Z\nRANGE 0,0 0,0 0,0\n"
              "TO Chest 0.00 0.00 0.00\nINIT 0 0 0\n");
    EXPECT_EQ(AsmTemplateText(nullptr), "");
}

// Part texts that fill the part buffer leave no room for the joints, and the text stays whole
// pieces within the limit.
TEST_F(AsmList, FullPartBufferLosesTheJoints) {
    // Forty names of 2001 or 2002 characters make 80070 characters before any keyword is counted.
    // INIT ends a joint piece and cannot occur in these names, so searching for it finds joints
    // only.
    const std::string strLong(2000, 'p');
    for (int i = 0; i < 40; ++i) {
        auto p = Named((strLong + std::to_string(i)).c_str());
        p->m_nJoint = A("J");
        m_list.Append(std::move(p));
    }
    std::string text = AsmTemplateText(m_list.m_pHead.get());
    EXPECT_LT(text.size(), kAsmTemplateTextMax);
        EXPECT_EQ(text.size(), kAsmTemplateTextMax - 1);
    EXPECT_EQ(text.find("INIT"), std::string::npos);
}

// The text of a list made HEAD first compiles to a template of the same parts.
TEST_F(AsmList, HeadFirstTextCompiles) {
    // Neck hangs from HEAD but is merged before it. HeadFirst moves HEAD to the front, so the
    // parent part is written ahead of its child.
    Merge("Neck DIM 4 4 4 JOINT NeckJoint FROM HEAD 0 -5 0 TO Neck 0 2 0\n"
          "HEAD DIM 10 10 10 MUSCLE smile 0.5 JOINT Top FROM ORIGIN 0 0 0 TO HEAD 0 5 0\n"
          "Chest DIM 20 20 10 JOINT Spine FROM Neck 0 -2 0 AXES X -Y Z RANGE -10 10 0 90 0 0 "
          "TO Chest 0 10 0 INIT 5 0 0");
    m_list.HeadFirst();
    EXPECT_EQ(Names(), (std::vector<std::string>{"HEAD", "Neck", "Chest"}));
    // AsmTemplateText writes parts and joints but no TEMPLATE line, so the test supplies one
    // before compiling.
    std::string text = "TEMPLATE Doll\n" + AsmTemplateText(m_list.m_pHead.get());
    CompiledTemplate compiled;
    CCompiler c(CompilerUserOptions);
    ASSERT_TRUE(CompileTemplate(c, text.c_str(), compiled, nullptr)) << text;
    CTemplate t;
    t.Fill(compiled);
    ASSERT_EQ(t.PartCount(), 3u);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(t.GetPartName(i), Names()[size_t(i)]) << i;
    std::vector<char> written(40000);
    ASSERT_GE(t.WriteText(written.data(), written.size()), 0);
    std::string strWritten = written.data();
    size_t nAt = 0;
    for (const char* pszPart : {"PART HEAD", "PART Neck", "PART Chest"}) {
        // Each search starts where the previous part was found, so the names must appear in this
        // order and not merely somewhere in the text.
        size_t nFound = strWritten.find(pszPart, nAt);
        ASSERT_NE(nFound, std::string::npos) << pszPart << "\n" << strWritten;
        nAt = nFound;
    }
}

TEST_F(AsmList, TheStaticListIsEmptiedAtTheExit) {
    TheAsmPartList().Append(Named("A"));
    ActorModelExit();
    EXPECT_EQ(TheAsmPartList().m_pHead, nullptr);
    // The fixture's TearDown calls ActorModelExit again, so the model is started once more to keep
    // the calls paired.
    ActorModelInit();
}

}  // namespace
