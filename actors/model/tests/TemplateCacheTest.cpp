// The template and posture caches over a real source store: compiled once, dropped when the
// store changes, and reached by the compiler's PARENT and the runtime's posture lookup.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "actors/model/TemplateCache.h"
#include "actors/model/tests/ModelStoreFixture.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/tests/SimOpsFixture.h"
#include "testsupport/TempFolder.h"

namespace {

// Human has two parts and one muscle. Giant has no parts of its own and takes them from Human at
// three times the size. Loop names itself as parent, and Wave has angles outside 0 to 359, so that
// their wrapping can be seen.
constexpr const char* kStoredScripts =
    "----#V2\n"
    "TEMPLATE Human\n"
    "PART HEAD\n DIM 2 2 2\n MUSCLE SMILE 0.5\n"
    "PART BODY\n DIM 4 6 2\n"
    "JOINT NECK FROM ORIGIN 0 0 0\n TO HEAD 0 1 0\n"
    "JOINT SPINE FROM HEAD 0 -1 0\n TO BODY 0 3 0\n"
    "TEMPLATE Giant\n"
    "PARENT Human\nSCALE 3 3 3\n"
    "TEMPLATE Loop\n"
    "PARENT Loop\n"
    "POSTURE Wave\n"
    "370 -10 0 ELBOW\n0 0 0 KNEE\nSMILE 1\n";

class TemplateCaches : public actorstest::CModelStoreTest {
protected:
    TemplateCaches() : CModelStoreTest("templates") {}
    // Each test opens the store with the original texts again, so what one test replaces or
    // deletes does not reach the next.
    void SetUp() override { OpenStore(kStoredScripts); }
    void Store(const char* pszName, uint32_t nKind, const std::string& strText) {
        // The source lock is held just for the change and is released on return, before a test
        // asks a cache again.
        COwnerMutexGuard lock(SourceLock());
        m_pStore->StoreSource(nKind, pszName, nullptr, strText.c_str());
    }
};

TEST_F(TemplateCaches, GetCompilesOnceAndAChangedTextIsSeenNextTime) {
    // Asked for by name here and by atom further down. Equal pointers show that both ways lead to
    // the same cached object.
    std::shared_ptr<const CTemplate> p = TemplateCache::Get(0, "Human");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_nName, Atom("Human"));
    EXPECT_EQ(p->PartCount(), 2u);
    EXPECT_EQ(TemplateCache::Get(Atom("Human")), p);

    // The new text has one part instead of two, so the part count tells which text a template was
    // compiled from.
    Store("Human", kSourceTemplate,
          "TEMPLATE Human\r\nPART HEAD\r\nJOINT NECK FROM ORIGIN X\r\nTO HEAD X\r\n");
    std::shared_ptr<const CTemplate> pNew = TemplateCache::Get(Atom("Human"));
    ASSERT_TRUE(pNew);
    // Comparing addresses is sound only because p still holds the old template; once freed, its
    // memory could be used for the new one.
    EXPECT_NE(pNew, p);
    EXPECT_EQ(pNew->PartCount(), 1u);
    // The old one lives on for its holders.
    EXPECT_EQ(p->PartCount(), 2u);

    {
        // Deleted under the lock, which the block gives up before the cache is asked. A template
        // that was cached a moment ago must not outlast its source.
        COwnerMutexGuard lock(SourceLock());
        m_pStore->DeleteSource(kSourceTemplate, "Human", nullptr);
    }
    EXPECT_FALSE(TemplateCache::Get(Atom("Human")));
}

TEST_F(TemplateCaches, ParentComesFromTheCacheScaled) {
    std::shared_ptr<const CTemplate> p = TemplateCache::Get(0, "Giant");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->m_nParent, Atom("Human"));
    TemplateArrays arrays;
    uint32_t nMuscles = 0;
    // The factors 1, 2, 1 come on top of the SCALE 3 3 3 in the text. BODY is 4 6 2 in Human,
    // which gives 4*3*1 = 12, 6*3*2 = 36 and 2*3*1 = 6. Its TO point 0 3 0 becomes 0 18 0 in the
    // same way.
    ASSERT_EQ(p->GetArrays(arrays, nMuscles, 1, 2, 1), 2u);
    EXPECT_EQ(nMuscles, 1u);
    EXPECT_EQ(arrays.parts[1].size, (TemplateVec{12, 36, 6}));
    EXPECT_EQ(arrays.parts[1].to, (TemplateVec{0, 18, 0}));
    // The parent was compiled on the way and is cached.
    EXPECT_EQ(TemplateCache::Get(Atom("Human")), TemplateCache::Get(Atom("Human")));
    // A template that is its own parent fails instead of compiling itself without end.
    EXPECT_FALSE(TemplateCache::Get(0, "Loop"));
}

TEST_F(TemplateCaches, DropAllAfterARefreshAndOtherThreads) {
    std::shared_ptr<const CTemplate> p = TemplateCache::Get(0, "Human");
    std::shared_ptr<const Posture> q = PostureCache::Get(0, "Wave");
    ASSERT_TRUE(p && q);
    // One flush of the store empties both caches. p and q are still held, so the new objects
    // cannot have the old addresses.
    m_pStore->FlushCompiled();
    EXPECT_NE(TemplateCache::Get(0, "Human"), p);
    EXPECT_NE(PostureCache::Get(0, "Wave"), q);
    // Templates are for the main thread only.
    std::shared_ptr<const CTemplate> pOther = p;
    // pOther starts out as a valid template, so finding it empty shows that the call on the thread
    // answered with nothing. The join comes before the check, so the two threads never touch it at
    // the same time.
    std::thread([&] { pOther = TemplateCache::Get(0, "Human"); }).join();
    EXPECT_FALSE(pOther);
    EXPECT_FALSE(PostureCache::Get(0, "Nothing"));
}

TEST_F(TemplateCaches, PostureToJointArrReadsAStoredPosture) {
    // The array is flat with four elements for each joint, its symbol and then three angles, so
    // two joints make eight. The muscle line of the posture does not appear in it.
    CPolyRoot array(Handler(SimPostureToJointArr, {CPoly::Symbol(Atom("Wave"))}));
    std::vector<CPoly> e = simopstest::Elements(*array);
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0], CPoly::Symbol(Atom("ELBOW")));
    // Angles are brought into one turn: 370 becomes 10 and -10 becomes 350.
    EXPECT_EQ(e[1], CPoly::Int(10));
    EXPECT_EQ(e[2], CPoly::Int(350));
    EXPECT_EQ(e[3], CPoly::Int(0));
    EXPECT_EQ(e[4], CPoly::Symbol(Atom("KNEE")));
    EXPECT_EQ(TakeErrors(), "");

    Store("Wave", kSourcePosture, "POSTURE Wave\r\n5 6 7 WRIST\r\n");
    array = Handler(SimPostureToJointArr, {CPoly::Symbol(Atom("Wave"))});
    e = simopstest::Elements(*array);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0], CPoly::Symbol(Atom("WRIST")));
    std::shared_ptr<const Posture> p = PostureCache::Get(Atom("Wave"));
    ASSERT_TRUE(p);
    // The replaced text has no muscle line, and the SMILE of the earlier posture is not carried
    // over.
    EXPECT_EQ(p->Muscles().size(), 0u);
}

}  // namespace
