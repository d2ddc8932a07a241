// The actor rows that work on stored postures and templates without an actor, through the real
// source store and posture and template caches: joint arrays both ways, mirrored joints, the
// lists and a template's parent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/world/testing/ActorRowsFixture.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "script/compiler/Akasha.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"

namespace {

// Runs posture and template sysfuncs by name and then checks two places: the text in the source
// store and the parsed posture in the cache. A write can reach one and not the other, and the two
// may differ on purpose, so most tests read both through the helpers here. The helpers answer with
// an empty value instead of failing, which lets a test compare a missing posture or joint like any
// other result.
class ActorPostureSourceRows : public actorworldtest::CActorRowsTest {
protected:
    // Gives an empty vector both for an empty array and for a value that is no array, so a test
    // that cares about the difference must check the tag as well.
    static std::vector<CPoly> Elements(const CPoly& array) {
        if (array.Tag() != kPolyArray) return {};
        const ArrayHead* pHead = array.Head();
        return {pHead->m_pElements, pHead->m_pElements + pHead->m_nCount};
    }
    // The stored POSTURE text of the name, "" for none.
    static std::string StoredPosture(const char* pszName) {
        // The guard is still held while the return value is built, so the text is copied into the
        // string before the store is unlocked.
        COwnerMutexGuard lock(SourceLock());
        const char* psz = TheAkasha()->RetrieveSource(kSourcePosture, pszName, nullptr);
        return psz ? psz : "";
    }
    // Returns the angles of the first joint with that name, or an empty vector when the posture or
    // the joint is missing. The first match matters for a posture that lists a joint twice: "Arm"
    // below has J1 as 30 40 0 and again as 50 0 0, and only the former is seen here.
    static std::vector<int32_t> CachedAngles(const char* pszName, const char* pszJoint) {
        std::shared_ptr<const Posture> p = PostureCache::Get(0, pszName);
        if (!p) return {};
        const CPosture& joints = p->Joints();
        for (uint32_t i = 0; i < joints.m_nJoints; ++i)
            if (joints.m_pJoints[i].m_nAtom == Symbols.Find(pszJoint))
                return {joints.m_pJoints[i].m_nValues[0], joints.m_pJoints[i].m_nValues[1],
                        joints.m_pJoints[i].m_nValues[2]};
        return {};
    }
};

// ---- joint arrays ----

TEST_F(ActorPostureSourceRows, AJointArrayStoredUnderAnotherNameKeepsJointsButNotMuscles) {
    // Angles are brought into range on the way to the array: 370 - 360 = 10 and -10 + 360 = 350.
    // Each joint takes four elements, the symbol and then three angles, so two joints give 8 and
    // the SMILE muscle adds none.
    StorePostures({{"Wave", "370 -10 0 ELBOW\r\n0 5 20 KNEE\r\nSMILE 1\r\n"}});
    CPolyRoot array(Sysfunc("PostureToJointArr", {Sym("Wave")}));
    const std::vector<CPoly> e = Elements(*array);
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0], Sym("ELBOW"));
    EXPECT_EQ(e[1], I(10));
    EXPECT_EQ(e[2], I(350));
    EXPECT_EQ(e[4], Sym("KNEE"));
    EXPECT_EQ(e[7], I(20));

    // A name that was never a symbol is stored and found again.
    EXPECT_EQ(Sysfunc("JointArrToPosture", {*array, S("Wave Copy")}), kTrue);
    // The text is rebuilt from the array: the name in quotes, then each angle right-aligned to
    // three places.
    EXPECT_EQ(StoredPosture("Wave Copy"),
              "POSTURE \"Wave Copy\"\r\n 10 350   0 ELBOW\r\n  0   5  20 KNEE\r\n");
    std::shared_ptr<const Posture> pCopy = PostureCache::Get(0, "Wave Copy");
    ASSERT_TRUE(pCopy);
    EXPECT_EQ(pCopy->Muscles().size(), 0u);
    // The source posture still has its muscle; only the copy made from the array goes without.
    EXPECT_EQ(PostureCache::Get(0, "Wave")->Muscles().size(), 1u);
    EXPECT_EQ(CachedAngles("Wave Copy", "ELBOW"), (std::vector<int32_t>{10, 350, 0}));
    EXPECT_EQ(CachedAngles("Wave Copy", "KNEE"), (std::vector<int32_t>{0, 5, 20}));
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ActorPostureSourceRows, PostureToJointArrEntersAStringAsASymbolAndReportsAnUnknownOne) {
    StorePostures({});
    Store(kSourcePosture, "NeverNamedBefore", nullptr,
          "POSTURE NeverNamedBefore\r\n1 2 3 J1\r\n");
    // Storing enters the name; a lookup by text must find it whichever way it came.
    EXPECT_EQ(Elements(Sysfunc("PostureToJointArr", {S("NeverNamedBefore")})).size(), 4u);
    const CPoly missing = Sysfunc("PostureToJointArr", {S("NoSuchPosture")});
    // An unknown posture gives an empty array and not NIL. The tag is checked because Elements()
    // would be empty for either.
    EXPECT_EQ(missing.Tag(), kPolyArray);
    EXPECT_TRUE(Elements(missing).empty());
    EXPECT_TRUE(Reported("Posture 'NoSuchPosture' invalid"));
    // A name no symbol has is looked up, not entered into the dictionary.
    const uint32_t nCount = Symbols.Count();
    EXPECT_TRUE(Elements(Sysfunc("PostureToJointArr", {S("zzNoSuchPostureName")})).empty());
    EXPECT_EQ(Symbols.Count(), nCount);
    EXPECT_EQ(Symbols.Find("zzNoSuchPostureName"), 0u);
    EXPECT_TRUE(Reported("Posture 'zzNoSuchPostureName' invalid"));
}

TEST_F(ActorPostureSourceRows, JointArraysThatStoreAndThoseThatStoreNothing) {
    // "Kept" is the target of most failing cases, so a partial or mistaken write would show as a
    // change to its text.
    StorePostures({{"Kept", "1 2 3 J1\r\n"}});
    const std::string strKept = StoredPosture("Kept");
    const std::string strLong(200, 'J');
    // 400 groups whose lines would each take 12 characters of angles, 200 of name and 2 of line
    // end: 214 * 400 = 85600 characters, more than the store accepts.
    std::vector<CPoly> longGroups;
    for (int i = 0; i < 400; ++i)
        for (CPoly v : {Sym(strLong.c_str()), I(1), I(2), I(3)}) longGroups.push_back(v);
    struct Case {
        const char* pszWhat;
        std::vector<CPoly> elements;
        CPoly name;
        bool bStored;
        std::string strText;  // the stored text when bStored
    };
    // Only whole groups of four count: 7 / 4 = 1, so J2 and its two angles are dropped, and 1 / 4
    // = 0 leaves just the first line. Angles wrap, -90 to 270 and 720 to 0. One bad element
    // rejects the whole array: in the second-group case the good first group is not stored either.
    const Case cases[] = {
        {"seven elements: one group", {Sym("J1"), I(5), I(6), I(7), Sym("J2"), I(1), I(2)},
         S("Seven"), true, "POSTURE \"Seven\"\r\n  5   6   7 J1\r\n"},
        {"angles into 0..359", {Sym("J1"), I(-90), I(720), I(359)}, Sym("Turned"), true,
         "POSTURE \"Turned\"\r\n270   0 359 J1\r\n"},
        {"no group: the first line only", {Sym("J1")}, S("Bare"), true, "POSTURE \"Bare\"\r\n"},
        {"a REAL angle", {Sym("J1"), I(1), R(2.0), I(3)}, S("Kept"), false, ""},
        {"a STRING joint", {S("J1"), I(1), I(2), I(3)}, S("Kept"), false, ""},
        {"a bad second group", {Sym("J1"), I(1), I(2), I(3), I(4), I(1), I(2), I(3)}, S("Kept"),
         false, ""},
        {"past the store's text limit", longGroups, S("Kept"), false, ""},
        {"a name the first line cannot carry", {Sym("J1"), I(1), I(2), I(3)}, S("Ke\"pt"), false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CPolyRoot array(Array(c.elements));
        EXPECT_EQ(Sysfunc("JointArrToPosture", {*array, c.name}), CPoly::Bool(c.bStored));
        if (c.bStored) {
            // The name may come as a symbol or as a string, and each keeps its text in a different
            // place.
            const std::string strName = c.name.Tag() == kPolySymbol
                                            ? std::string(GetAtomText(c.name.Atom()))
                                            : std::string(c.name.Chars(), c.name.Length());
            EXPECT_EQ(StoredPosture(strName.c_str()), c.strText);
        }
        // Checked after the successful cases too, since storing one posture must leave the others
        // alone.
        EXPECT_EQ(StoredPosture("Kept"), strKept);
    }
    // The loop watches only "Kept", so the rejected name needs its own check that nothing was
    // stored under it.
    EXPECT_EQ(StoredPosture("Ke\"pt"), "");
    // Wrong argument types: the type report, nothing stored.
    EXPECT_EQ(Sysfunc("JointArrToPosture", {I(3), S("Kept")}), kFalse);
    EXPECT_TRUE(Reported("Arg 1 for sysfunc 'JointArrToPosture' has type INT instead of"));
    EXPECT_EQ(StoredPosture("Kept"), strKept);
}

// ---- mirroring ----

TEST_F(ActorPostureSourceRows, MirroredAnglesReachTheCacheAndTheStoredText) {
    StorePostures({{"Arm", " 30  40   0 J1\r\n  0  10  20 J2\r\n 50   0   0 J1\r\n"}});
    // Held across the mirroring to show that a new posture takes its place in the cache and the
    // old object is not edited.
    std::shared_ptr<const Posture> pBefore = PostureCache::Get(0, "Arm");
    ASSERT_TRUE(pBefore);
    // The three flags pick the angles to mirror, each a becoming 360 - a. With only the first set,
    // 30 becomes 330 while 40 and 0 stay.
    EXPECT_EQ(Sysfunc("PostureMirrorSource", {Sym("Arm"), Sym("J1"), kTrue, kFalse, kFalse}),
              kTrue);
    EXPECT_EQ(CachedAngles("Arm", "J1"), (std::vector<int32_t>{330, 40, 0}));
    // The posture handed out before stays as it was.
    EXPECT_EQ(pBefore->Joints().m_pJoints[0].m_nValues[0], 30);
    // A joint by the text of a symbol; 0 becomes 360 in the cache and 0 in the text.
    EXPECT_EQ(Sysfunc("PostureMirrorSource", {S("Arm"), S("J2"), kTrue, kFalse, kTrue}), kTrue);
    // The 360 shows that the cache gets the mirrored values directly: a reload of the stored text,
    // which says 0, could not give it.
    EXPECT_EQ(CachedAngles("Arm", "J2"), (std::vector<int32_t>{360, 10, 340}));
    // Only the first J1 line is mirrored; the later 50 0 0 stays. The first line keeps its
    // unquoted name, unlike text written by JointArrToPosture.
    EXPECT_EQ(StoredPosture("Arm"),
              "POSTURE Arm\r\n330  40   0 J1\r\n  0  10 340 J2\r\n 50   0   0 J1\r\n");

    const std::string strBefore = StoredPosture("Arm");
    // Every case returns FALSE and changes nothing; they differ in whether a report is made. A
    // wrong type or a missing posture is reported, while a call with nothing to mirror fails
    // silently.
    struct Case {
        const char* pszWhat;
        std::vector<CPoly> args;
        const char* pszReport;  // null for none
    };
    const Case cases[] = {
        {"NIL for a flag", {Sym("Arm"), Sym("J1"), kTrue, kNil, kFalse},
         "Arg 4 for sysfunc 'PostureMirrorSource' has type NIL instead of"},
        {"an INT joint", {Sym("Arm"), I(1), kTrue, kFalse, kFalse},
         "Arg 2 for sysfunc 'PostureMirrorSource' has type INT instead of"},
        {"no flag TRUE", {Sym("Arm"), Sym("J1"), kFalse, kFalse, kFalse}, nullptr},
        {"a joint the posture lacks", {Sym("Arm"), Sym("J3"), kTrue, kTrue, kTrue}, nullptr},
        {"a text that is no symbol", {Sym("Arm"), S("NotAJointSymbol"), kTrue, kTrue, kTrue},
         nullptr},
        {"a posture not stored", {Sym("Gone"), Sym("J1"), kTrue, kTrue, kTrue},
         "PostureMirrorSource(): Posture 'Gone' is missing or invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Reports pile up across calls, and the silent cases need the list empty to prove
        // anything.
        m_reports.clear();
        EXPECT_EQ(Sysfunc("PostureMirrorSource", c.args), kFalse);
        if (c.pszReport)
            EXPECT_TRUE(Reported(c.pszReport));
        else
            EXPECT_TRUE(m_reports.empty());
        EXPECT_EQ(StoredPosture("Arm"), strBefore);
        EXPECT_EQ(CachedAngles("Arm", "J1"), (std::vector<int32_t>{330, 40, 0}));
    }
    // Looking up a joint by text must not enter that text as a symbol.
    EXPECT_EQ(Symbols.Find("NotAJointSymbol"), 0u);
}

// ---- lists and parents ----

class ActorEntityLists : public ActorPostureSourceRows {
protected:
    // Points the outfit folder at a temporary one for location 0 and kind 9 only; any other
    // request gets an empty path. ROBOT has no parts of its own and names HUMAN as its parent,
    // which gives the tests one template with a parent and one without.
    void SetUp() override {
        ActorPostureSourceRows::SetUp();
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnAgencyItemFolder,
                     [this](int nLocation, int nKind) {
                         return nLocation == 0 && nKind == 9 ? m_folder.Path().string() + "/"
                                                             : std::string();
                     });
        StorePostures({{"Sit", "1 2 3 J1\r\n"}, {"Stand", "0 0 0 J1\r\n"}});
        const char* kSkeleton = "PART HEAD\r\n DIM 2 2 2\r\nJOINT NECK FROM ORIGIN 0 0 0\r\n"
                                " TO HEAD 0 1 0\r\n";
        Store(kSourceTemplate, "HUMAN", nullptr, std::string("TEMPLATE HUMAN\r\n") + kSkeleton);
        Store(kSourceTemplate, "ROBOT", nullptr,
              std::string("TEMPLATE ROBOT\r\nPARENT HUMAN\r\nSCALE 2 2 2\r\n"));
    }
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // next sysfunc runs.
    void Touch(const char* pszName) { std::ofstream(m_folder.Path() / pszName) << "x"; }

    testsupport::CTempFolder m_folder;
    // Declared after the folder and so destroyed before it, because the lambda set on the fake
    // reads the folder's path.
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
};

TEST_F(ActorEntityLists, ListsFollowTheStoreAndOutfitFilesPickTemplates) {
    EXPECT_EQ(Elements(Sysfunc("PostureList", {})),
              (std::vector<CPoly>{Sym("Sit"), Sym("Stand")}));
    EXPECT_EQ(Elements(Sysfunc("TemplateList", {})),
              (std::vector<CPoly>{Sym("HUMAN"), Sym("ROBOT")}));
    // With TRUE only templates that have an outfit file are listed, and the folder is still empty.
    EXPECT_TRUE(Elements(Sysfunc("TemplateList", {kTrue})).empty());
    Touch("ROBOT@RED.OUT");
    Touch("HUMAN.OUT");
    Touch("HUMANOID@X.OUT");
    EXPECT_EQ(Elements(Sysfunc("TemplateList", {kTrue})), (std::vector<CPoly>{Sym("ROBOT")}));
    // Another type counts as FALSE after its report.
    EXPECT_EQ(Elements(Sysfunc("TemplateList", {I(1)})).size(), 2u);
    // This type message goes to the boxes, not to the reports. The count of one also shows that
    // the earlier calls raised none.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "CPoly has type INT instead of BOOL, value is: 1");
}

// Symbol zero stands for three outcomes: a template without a parent, an unknown template and a
// wrong argument type. The result alone does not tell them apart.
TEST_F(ActorEntityLists, ParentTemplateNamesTheParentOrTheSymbolZero) {
    EXPECT_EQ(Sysfunc("ParentTemplate", {Sym("ROBOT")}), Sym("HUMAN"));
    EXPECT_EQ(Sysfunc("ParentTemplate", {S("ROBOT")}), Sym("HUMAN"));
    EXPECT_EQ(Sysfunc("ParentTemplate", {Sym("HUMAN")}), CPoly::Symbol(0));
    EXPECT_EQ(Sysfunc("ParentTemplate", {Sym("NOBODY")}), CPoly::Symbol(0));
    EXPECT_EQ(Sysfunc("ParentTemplate", {I(2)}), CPoly::Symbol(0));
    EXPECT_TRUE(Reported("Arg 1 for sysfunc 'ParentTemplate' has type INT instead of"));
}

}  // namespace
