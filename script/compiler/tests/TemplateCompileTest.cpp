// The TEMPLATE and POSTURE entries: results, messages and the records they fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/TemplateCompile.h"
#include "script/compiler/testing/TemplateParentFake.h"
#include "script/compiler/tests/CompilerTestUtil.h"

namespace compilertest {
namespace {

// Despite the name it holds two parts, HEAD as number 0 and BODY as number 1, with one muscle on
// HEAD. It ends in a line break, so tests can append further lines directly.
constexpr const char* kHeadOnly =
    "TEMPLATE BASE\n"
    "PART HEAD\n DIM 2 4 6\n MUSCLE SMILE 0.5\n"
    "PART BODY\n DIM 10 20 30\n"
    "JOINT NECK FROM ORIGIN 0 0 0\n TO HEAD 1 2 3\n"
    "JOINT SPINE FROM HEAD 0 -1 0\n TO BODY 0 1 0\n";

// Runs the two entries on a text and keeps the filled record for the checks. Both helpers clear
// the messages and reset their record first, so a failed compilation cannot pass on values left by
// the one before it.
class TemplateCompile : public CCompilerTest {
protected:
    int Template(const std::string& strText, void* pMode = nullptr,
                 CompilerOptionBlock options = kUserOptionDefaults) {
        m_messages.clear();
        std::unique_ptr<CCompiler> p = MakeCompiler(strText, options);
        m_template = {};
        return CompileTemplate(*p, m_strSource.c_str(), m_template, pMode);
    }
    int Posture(const std::string& strText, void* pEditor = nullptr) {
        m_messages.clear();
        std::unique_ptr<CCompiler> p = MakeCompiler(strText);
        m_posture = {};
        return CompilePosture(*p, m_strSource.c_str(), m_posture, pEditor);
    }
    // Names are compared as symbol numbers. The reference points into m_template, so it must not
    // be used after the next call of Template.
    const TemplatePart& Part(const char* pszName) const {
        for (const TemplatePart& part : m_template.arrays.parts)
            if (part.nName == Symbols.Find(pszName)) return part;
        static const TemplatePart none;
        // Records a failure without ending the test, so a reference must still be returned; the
        // static empty part outlives the call.
        ADD_FAILURE() << "no part " << pszName;
        return none;
    }
    // Matches a piece of the text at exactly the given level. An empty strText is found in every
    // message, so Said("", kMsgFatal) asks whether there was a fatal message at all.
    bool Said(const std::string& strText, int nLevel) const {
        for (const CMessage& m : m_messages)
            if (m.nLevel == nLevel && m.strText.find(strText) != std::string::npos) return true;
        return false;
    }

    CompiledTemplate m_template;
    CompiledPosture m_posture;
};

// Replaces each # by the number of the repetition, counted from 0, so Repeat("M# 1\n", 2) gives
// "M0 1\nM1 1\n". The limit tests need this to get distinct names, because a repeated muscle name
// would change the entry already there.
std::string Repeat(const std::string& strLine, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        for (char ch : strLine) s += ch == '#' ? std::to_string(i) : std::string(1, ch);
    return s;
}

TEST_F(TemplateCompile, TextsGiveTheirResultAndMessage) {
    struct Case {
        const char* pszName;
        std::string strText;
        void* pMode;
        int nResult;
        const char* pszMessage;  // "" for none of level -1
    };
    // A complete, valid template by itself, so a case that appends to it fails because of what it
    // adds.
    const std::string strHead = "TEMPLATE T\nPART HEAD\nJOINT J FROM ORIGIN X\nTO HEAD Y\n";
    // The limits are tested from both sides. HEAD plus 99 parts makes 100 and passes, and one more
    // fails; for muscles 99 pass and the 100th fails. Where two parts hang on each other, both
    // have a joint, yet following the parents never reaches ORIGIN, and the first of them is
    // named.
    const std::vector<Case> cases = {
        {"first part not HEAD", "TEMPLATE T\nPART BODY\nJOINT J FROM ORIGIN X\nTO BODY X\n",
         nullptr, 0, "Expected HEAD as first PART"},
        {"first part not HEAD, mode -2",
         "TEMPLATE T\nPART BODY\nJOINT J FROM ORIGIN X\nTO BODY X\n", kTemplateAnyFirstPart, 1, ""},
        {"part never the TO of a joint", strHead + "PART ARM\n", nullptr, 0,
         "PART 'ARM' not jointed to ORIGIN"},
        {"two parts hung on each other",
         strHead + "PART A\nPART B\nJOINT J1 FROM A X\nTO B X\nJOINT J2 FROM B X\nTO A X\n",
         nullptr, 0, "PART 'A' not jointed to ORIGIN"},
        {"no keyword", "PART HEAD\n", nullptr, 0, "Missing keyword TEMPLATE"},
        {"no name", "TEMPLATE 12\n", nullptr, 0, "Missing or bad template name"},
        {"no parts", "TEMPLATE T\n\n", nullptr, 0, "Missing PART/JOINT"},
        {"trailing token", strHead + "MUSCLE M\n", nullptr, 0, "Syntax error: MUSCLE"},
        {"joint without FROM", strHead + "JOINT K TO HEAD\n", nullptr, 0, "Missing FROM in JOINT"},
        {"joint without TO", strHead + "JOINT K FROM ORIGIN X\n", nullptr, 0,
         "Missing TO in JOINT"},
        {"unknown part, like a known one", strHead + "JOINT K FROM DAHE X\nTO HEAD X\n", nullptr, 0,
         "Unknown PART 'DAHE', may be 'HEAD'"},
        {"bad vector", strHead + "JOINT K FROM ORIGIN W\nTO HEAD X\n", nullptr, 0,
         "Bad VECTOR 'W'"},
        {"unknown parent", "TEMPLATE T\nPARENT NOSUCH\n", nullptr, 0,
         "PARENT template 'NOSUCH' invalid"},
        {"parent without name", "TEMPLATE T\nPARENT\n", nullptr, 0,
         "Missing template name after PARENT"},
        {"100 parts", strHead + Repeat("PART P#\nJOINT J# FROM HEAD X\nTO P# X\n", 99), nullptr, 1,
         ""},
        {"101 parts", strHead + Repeat("PART P#\nJOINT J# FROM HEAD X\nTO P# X\n", 100), nullptr, 0,
         "Too many PART declarations"},
        {"99 muscles", strHead + "PART HEAD\n" + Repeat(" MUSCLE M# 1\n", 99), nullptr, 1, ""},
        {"the 100th muscle", strHead + "PART HEAD\n" + Repeat(" MUSCLE M# 1\n", 100), nullptr, 0,
         "Too many MUSCLE declarations for template"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.pszName);
        EXPECT_EQ(Template(tc.strText, tc.pMode), tc.nResult);
        // A row with an empty message demands that nothing fatal was said, but lets lesser
        // messages through.
        if (*tc.pszMessage)
            EXPECT_TRUE(Said(tc.pszMessage, kMsgFatal)) << LastMessage();
        else
            EXPECT_FALSE(Said("", kMsgFatal)) << LastMessage();
    }
}

TEST_F(TemplateCompile, PartsJointsAndMusclesAreStored) {
    // The text mixes the accepted spellings: commas may be left out, an axis may be given as a
    // letter with or without a sign, even with a blank after the sign, and Init shows that case
    // does not matter.
    ASSERT_EQ(Template(std::string(kHeadOnly) +
                       "PART ARM\n ORIGIN -1 2.5 3\n NONBBOX\n HEADPART\n MUSCLE FIST\n"
                       "JOINT ELBOW FROM BODY 1, 2, 3\n AXES 0 0 2 - Y 3 4 0\n"
                       " RANGE -10, 90 10, 360 0, 360\n TO ARM -X\n Init -90 370 5\n"),
              1)
        << LastMessage();
    EXPECT_EQ(m_template.nName, Symbols.Find("BASE"));
    const TemplatePart& head = Part("HEAD");
    EXPECT_EQ(head.size, (TemplateVec{2, 4, 6}));
    // HEAD has no ORIGIN line, so its centre is half of its size: 2 4 6 gives 1 2 3.
    EXPECT_EQ(head.centre, (TemplateVec{1, 2, 3}));
    EXPECT_EQ(head.nParent, kJointOrigin);
    EXPECT_EQ(head.to, (TemplateVec{1, 2, 3}));
    const TemplatePart& arm = Part("ARM");
    // ARM has no DIM line, and 10 is the size it gets in each direction.
    EXPECT_EQ(arm.size, (TemplateVec{10, 10, 10}));
    EXPECT_EQ(arm.centre, (TemplateVec{-1, 2.5f, 3}));
    EXPECT_EQ(arm.nNonBBox, 1);
    EXPECT_EQ(arm.nHeadPart, 1);
    EXPECT_EQ(arm.nJoint, Symbols.Find("ELBOW"));
    // This is the number of the parent part, and BODY is part 1. A part hung on the origin has
    // kJointOrigin instead, as HEAD does above.
    EXPECT_EQ(arm.nParent, 1);
    EXPECT_EQ(arm.from, (TemplateVec{1, 2, 3}));
    EXPECT_EQ(arm.to, (TemplateVec{-1, 0, 0}));
    // Axes are stored in the order flex, twist, pivot and scaled to length 1: 0 0 2 becomes 0 0 1,
    // and 3 4 0 with length 5 becomes 0.6 0.8 0.
    EXPECT_EQ(arm.flex, (TemplateVec{0, 0, 1}));
    EXPECT_EQ(arm.twist, (TemplateVec{0, -1, 0}));
    EXPECT_EQ(arm.pivot, (TemplateVec{0.6f, 0.8f, 0}));
    // A maximum of 360 with a non-zero minimum is 0; with minimum 0 it stays.
    EXPECT_EQ(arm.range, (std::array<int32_t, 6>{-10, 90, 10, 0, 0, 360}));
    // Rest angles are brought into the circle: -90 becomes 270, 370 becomes 10, and 5 stays.
    EXPECT_EQ(arm.rest, (std::array<int32_t, 3>{270, 10, 5}));
    ASSERT_EQ(m_template.arrays.muscles.size(), 2u);
    // A MUSCLE without a number gets the value 0. SMILE of HEAD is entry 0 of the shared list, so
    // the muscles of ARM start at 1.
    EXPECT_EQ(m_template.arrays.muscles[1], (TemplateMuscle{uint16_t(Symbols.Find("FIST")), 0}));
    EXPECT_EQ(arm.nFirstMuscle, 1);
    EXPECT_EQ(arm.nMuscleCount, 1);
}

TEST_F(TemplateCompile, ALaterJointToAPartReplacesTheEarlier) {
    // BODY already hangs on HEAD by SPINE. The second joint must replace the name, parent, both
    // points and the range together, or the part would mix values of two joints.
    ASSERT_EQ(Template(std::string(kHeadOnly) +
                       "JOINT WAIST FROM ORIGIN 5 5 5\n RANGE 1 2 3 4 5 6\n TO BODY Z\n"),
              1)
        << LastMessage();
    const TemplatePart& body = Part("BODY");
    EXPECT_EQ(body.nJoint, Symbols.Find("WAIST"));
    EXPECT_EQ(body.nParent, kJointOrigin);
    EXPECT_EQ(body.from, (TemplateVec{5, 5, 5}));
    EXPECT_EQ(body.to, (TemplateVec{0, 0, 1}));
    EXPECT_EQ(body.range, (std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}));
    // Entry 0 belongs to the origin and entry n + 1 to part n, each holding first child and next
    // sibling, with -1 for none. HEAD, in entry 1, has lost BODY as its child and now has it as
    // its sibling.
    EXPECT_EQ(m_template.links[0], (TemplateLink{0, -1}));
    EXPECT_EQ(m_template.links[1], (TemplateLink{-1, 1}));
}

TEST_F(TemplateCompile, WarningsReplaceTheValueAndGoOn) {
    ASSERT_EQ(Template("TEMPLATE T\nPART HEAD DIM 0.0005 2 -3\n"
                       "JOINT J FROM ORIGIN X\n AXES 0 0 0 Y 0 0 0\n TO HEAD X\n"),
              1)
        << LastMessage();
    // These messages have level kMsgError, yet the compilation above returned 1: the values are
    // replaced and parsing goes on.
    EXPECT_TRUE(Said("Number to small, got: 5e-04", kMsgError)) << LastMessage();
    EXPECT_TRUE(Said("Number to small, got: 3", kMsgError));
    EXPECT_TRUE(Said("Zero vector for Flex axis", kMsgError));
    EXPECT_TRUE(Said("Zero vector for Pivot axis", kMsgError));
    EXPECT_FALSE(Said("Zero vector for Twist axis", kMsgError));
    const TemplatePart& head = Part("HEAD");
    // 0.0005 and -3 are both replaced by 1, while the valid 2 between them is kept.
    EXPECT_EQ(head.size, (TemplateVec{1, 2, 1}));
    // An axis of length zero cannot be scaled to length 1, so flex falls back to X and pivot to Z.
    // Twist was given as Y and raises nothing.
    EXPECT_EQ(head.flex, (TemplateVec{1, 0, 0}));
    EXPECT_EQ(head.pivot, (TemplateVec{0, 0, 1}));
}

// A muscle of an earlier part goes in after that part's muscles and shifts the later ones.
TEST_F(TemplateCompile, AMuscleAddedToAnEarlierPartShiftsTheLaterParts) {
    // BELLY first lands at entry 1, behind SMILE. FROWN is then inserted at 1 as the second muscle
    // of HEAD and pushes BELLY to 2. The second SMILE is already known for HEAD, so its value
    // changes from 0.5 to 3 and no entry is added.
    ASSERT_EQ(
        Template(std::string(kHeadOnly) + "PART BODY\n MUSCLE BELLY 1\nPART HEAD\n MUSCLE FROWN 2\n"
                                          " MUSCLE SMILE 3\n"),
        1)
        << LastMessage();
    const std::vector<TemplateMuscle>& m = m_template.arrays.muscles;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], (TemplateMuscle{uint16_t(Symbols.Find("SMILE")), 3}));
    EXPECT_EQ(m[1], (TemplateMuscle{uint16_t(Symbols.Find("FROWN")), 2}));
    EXPECT_EQ(m[2], (TemplateMuscle{uint16_t(Symbols.Find("BELLY")), 1}));
    EXPECT_EQ(Part("HEAD").nMuscleCount, 2);
    // The start index of BODY has to move from 1 to 2 with the insertion, or BODY would point at
    // FROWN.
    EXPECT_EQ(Part("BODY").nFirstMuscle, 2);
    EXPECT_EQ(Part("BODY").nMuscleCount, 1);
}

// Parts 0..4: HEAD on the origin, 1 and 3 on HEAD, 2 on 1, 4 on the origin.
TEST_F(TemplateCompile, ChildLinksOfFiveParts) {
    // The joints are given in the reverse order of the parts. P3 is jointed to HEAD before P1, yet
    // P1 comes first among the children, so siblings are ordered by part number and not by joint.
    ASSERT_EQ(Template("TEMPLATE T\nPART HEAD\nPART P1\nPART P2\nPART P3\nPART P4\n"
                       "JOINT J4 FROM ORIGIN X\nTO P4 X\nJOINT J3 FROM HEAD X\nTO P3 X\n"
                       "JOINT J2 FROM P1 X\nTO P2 X\nJOINT J1 FROM HEAD X\nTO P1 X\n"
                       "JOINT J0 FROM ORIGIN X\nTO HEAD X\n"),
              1)
        << LastMessage();
    const std::vector<TemplateLink> expected = {
        {0, -1},   // origin: HEAD, then P4
        {1, 4},    // HEAD: P1, P3; next P4
        {2, 3},    // P1: P2; next P3
        {-1, -1},  // P2
        {-1, -1},  // P3
        {-1, -1},  // P4
    };
    EXPECT_EQ(m_template.links, expected);
}

TEST_F(TemplateCompile, ParentPartsAreScaledAndModifiedOnlyWhereNamed) {
    ASSERT_EQ(Template(kHeadOnly), 1) << LastMessage();
    // A copy, because the next call of Template resets m_template.
    TemplateArrays base = m_template.arrays;
    CTemplateParentFake parents;
    parents.Add(Symbols.Find("BASE"), base);
    ASSERT_EQ(Template("TEMPLATE KID\nPARENT BASE\nSCALE 2, 2 2\nPART BODY\n DIM 1 1 1\n"), 1)
        << LastMessage();
    EXPECT_EQ(m_template.nParent, Symbols.Find("BASE"));
    const TemplatePart& head = Part("HEAD");
    // SCALE multiplies the inherited sizes, centres and joint points by 2: the size 2 4 6 becomes
    // 4 8 12.
    EXPECT_EQ(head.size, (TemplateVec{4, 8, 12}));
    EXPECT_EQ(head.centre, (TemplateVec{2, 4, 6}));
    EXPECT_EQ(head.to, (TemplateVec{2, 4, 6}));
    // The DIM of the child replaces the scaled 20 40 60 and is not scaled itself. The joint point
    // of BODY is not named again, so it keeps its scaled value, 0 -1 0 times 2.
    EXPECT_EQ(Part("BODY").size, (TemplateVec{1, 1, 1}));
    EXPECT_EQ(Part("BODY").from, (TemplateVec{0, -2, 0}));
    // Muscle values are strengths of the parent taken over unchanged; SCALE does not touch them.
    EXPECT_EQ(m_template.arrays.muscles, base.muscles);
    // A new first part is not held to HEAD under a parent.
    EXPECT_EQ(Template("TEMPLATE KID\nPARENT BASE\nPART TAIL\nJOINT T FROM BODY X\nTO TAIL X\n"), 1)
        << LastMessage();
    // The two KID compilations account for the two lookups; BASE itself was compiled before this
    // fake existed.
    EXPECT_EQ(parents.Asked().size(), 2u);
}

TEST_F(TemplateCompile, UnknownParentSuggestsAStoredTemplateOfTheSameLetters) {
    // The hook offers a name for the list of stored templates alone. TOBOR has the letters of
    // Robot in another order and case, which is enough for the suggestion.
    CompilerNameListHook prev = SetCompilerNameListHook(
        [](ENameList list, const std::function<bool(std::string_view)>& fnOffer) {
            if (list == ENameList::StoredTemplates) fnOffer("Robot");
        });
    EXPECT_EQ(Template("TEMPLATE T\nPARENT TOBOR\n"), 0);
    // The hook is set for the whole program, so the earlier one goes back before the checks end
    // the test; otherwise later tests would be offered Robot too.
    SetCompilerNameListHook(std::move(prev));
    EXPECT_TRUE(Said("PARENT template 'TOBOR' invalid, may be 'Robot'", kMsgFatal))
        << LastMessage();
}

// A parent from outside with more parts than a template may hold is refused, not copied.
TEST_F(TemplateCompile, AnOversizedParentIsRefused) {
    CTemplateParentFake parents;
    TemplateArrays big;
    // One part above the limit. The parts stay empty, since their number alone must cause the
    // refusal.
    big.parts.resize(kMaxTemplateParts + 1);
    // Add and not Find, as no text with the name BIG has been compiled in this test yet.
    parents.Add(Symbols.Add("BIG"), big);
    EXPECT_EQ(Template("TEMPLATE T\nPARENT BIG\n"), 0);
    EXPECT_TRUE(Said("Too many PART declarations", kMsgFatal)) << LastMessage();
}

TEST_F(TemplateCompile, RunTimeTextHasNoHeaderAndTheEditorGetsStatistics) {
    CompilerOptionBlock options = kUserOptionDefaults;
    // With this option the text may start at PART. By default the same omission is fatal, as the
    // "no keyword" case shows.
    options[kOptRefresh] = -1;
    EXPECT_EQ(Template("PART HEAD\nJOINT J FROM ORIGIN X\nTO HEAD X\n", nullptr, options), 1)
        << LastMessage();
    std::vector<std::string> lines;
    // The lambda holds a reference to the local lines, so the earlier hook must be back in place
    // before this test returns.
    CompilerStatisticsHook prev = SetCompilerStatisticsHook(
        [&](void*, const std::string& strLine) { lines.push_back(strLine); });
    // Just a variable whose address serves as an editor pointer different from the special mode
    // values.
    int nEditor = 0;
    const std::string strText = "TEMPLATE T\nPART HEAD\nJOINT J FROM ORIGIN X\nTO HEAD X\n";
    EXPECT_EQ(Template(strText, &nEditor), 1);
    EXPECT_EQ(Template(strText, kTemplateNoEditor), 1);
    EXPECT_EQ(Template(strText, kTemplateAnyFirstPart), 1);
    EXPECT_EQ(Posture("POSTURE P\n0 0 0 J\n1 0 0 K\nM 1\n", &nEditor), 1);
    SetCompilerStatisticsHook(std::move(prev));
    // Four compilations give two lines: kTemplateNoEditor and kTemplateAnyFirstPart are modes and
    // not editors, so they report nothing. SR is the length of the source, for the posture 10 + 8
    // + 8 + 4 = 30.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"OK (SR: " + std::to_string(strText.size()) + ", P/J: 1)",
                                        "OK (SR: 30, DS: 44, J: 2, NJ: 1, M: 1)"}));
}

TEST_F(TemplateCompile, PostureEntriesAreStored) {
    // A line that starts with a number is a joint entry, one that starts with a name is a muscle
    // entry. Angles are brought into the circle, so 370 becomes 10 and -10 becomes 350.
    ASSERT_EQ(Posture("POSTURE \"Wave\"\n\n370, -10, 0 ELBOW\nSMILE 0.5\nFIST -1 ARM\n"), 1)
        << LastMessage();
    EXPECT_EQ(m_posture.nName, Symbols.Find("Wave"));
    EXPECT_EQ(m_posture.joints,
              (std::vector<PostureJointEntry>{{Symbols.Find("ELBOW"), {10, 350, 0}}}));
    // SMILE names no part and is assigned to HEAD; FIST names ARM.
    EXPECT_EQ(m_posture.muscles,
              (std::vector<PostureMuscleEntry>{{Symbols.Find("SMILE"), 0.5f, Symbols.Find("HEAD")},
                                               {Symbols.Find("FIST"), -1, Symbols.Find("ARM")}}));
}

TEST_F(TemplateCompile, PostureTextsGiveTheirResultAndMessage) {
    struct Case {
        const char* pszName;
        std::string strText;
        int nResult;
        const char* pszMessage;
    };
    // A posture takes 100 muscles, one more than the 99 of a template, and likewise 100 joints.
    // The last row shows that a joint line ends after the joint name.
    const std::vector<Case> cases = {
        {"no keyword", "TEMPLATE P\n", 0, "Missing keyword POSTURE"},
        {"no name", "POSTURE\n", 0, "Missing or bad posture name"},
        {"joint without name", "POSTURE P\n1 2 3\n", 0, "Missing JOINT name"},
        {"muscle without value", "POSTURE P\nSMILE\n", 0, "Expected numeric value"},
        {"100 muscles", "POSTURE P\n" + Repeat("M# 1\n", 100), 1, ""},
        {"101 muscles", "POSTURE P\n" + Repeat("M# 1\n", 101), 0, "Too many MUSCLE declarations"},
        {"100 joints", "POSTURE P\n" + Repeat("1 2 3 J#\n", 100), 1, ""},
        {"101 joints", "POSTURE P\n" + Repeat("1 2 3 J#\n", 101), 0, "Too many JOINT declarations"},
        {"extra token", "POSTURE P\n1 2 3 J K\n", 0, "Syntax error: K"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.pszName);
        EXPECT_EQ(Posture(tc.strText), tc.nResult);
        if (*tc.pszMessage)
            EXPECT_TRUE(Said(tc.pszMessage, kMsgFatal)) << LastMessage();
        else
            EXPECT_FALSE(Said("", kMsgFatal)) << LastMessage();
    }
}

TEST_F(TemplateCompile, TreeTextShowsPartsLinksAndEntries) {
    ASSERT_EQ(Template(kHeadOnly), 1);
    std::string strTree = TemplateTreeText(m_template);
    // BODY has no ORIGIN line, so the text shows half its size as the origin.
    EXPECT_NE(strTree.find("PART 1 BODY DIM(10, 20, 30) ORIGIN(5, 10, 15)"), std::string::npos)
        << strTree;
    EXPECT_NE(strTree.find("JOINT SPINE PARENT 0 FROM(0, -1, 0) TO(0, 1, 0)"), std::string::npos)
        << strTree;
    EXPECT_NE(strTree.find("MUSCLE 0 SMILE 0.5"), std::string::npos) << strTree;
    // The link line shows part numbers: the first child of HEAD is part 1, BODY, and -1 means that
    // no sibling follows.
    EXPECT_NE(strTree.find("LINK HEAD first 1 next -1"), std::string::npos) << strTree;
    ASSERT_EQ(Posture("POSTURE P\n1 2 3 J\nM 2 ARM\n"), 1);
    EXPECT_EQ(PostureTreeText(m_posture), "POSTURE P\nJOINT J 1 2 3\nMUSCLE M 2 ARM\n");
}

}  // namespace
}  // namespace compilertest
