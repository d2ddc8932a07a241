// Actors given their part graphics from the real agency over a temporary base folder (outfits
// and part descriptors written by its own writers) and from actor packages, on the real scene
// chunks and texture manager.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/PartLook.h"
#include "actors/model/PartMesh.h"
#include "actors/model/SubPartRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/ActorTemplateFixture.h"
#include "base/content/Store.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ScratchFolder.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/Agency.h"
#include "spaces/SpacesPortImpl.h"
#include "testsupport/RegistryScope.h"

namespace {

// The real spaces port, counting the agency's look-ups of part looks.
class CCountingSpaces : public CSpacesPortImpl {
public:
    // The call is logged before it is forwarded, so a look-up that the real port answers with
    // false is logged too. Reading four parts of Walker's Suit leaves "ReadOutfitParts Walker Suit
    // 4".
    bool ReadOutfitParts(const std::string& strTemplate, const std::string& strOutfit,
                         std::vector<PartLook>& looks, size_t nCount) override {
        m_calls.push_back("ReadOutfitParts " + strTemplate + " " + strOutfit + " " +
                          std::to_string(nCount));
        return CSpacesPortImpl::ReadOutfitParts(strTemplate, strOutfit, looks, nCount);
    }
    bool LoadGraphDesc(const std::string& strTemplate, const std::string& strPart,
                       PartLook& look) override {
        m_calls.push_back("LoadGraphDesc " + strTemplate + " " + strPart);
        return CSpacesPortImpl::LoadGraphDesc(strTemplate, strPart, look);
    }
    // Both overrides write to this one list, so it also shows the order in which outfit and
    // descriptor look-ups took place.
    std::vector<std::string> m_calls;
};

PartLook LookOf(const std::string& strSurface) {
    PartLook look;
    look.SetSurface(strSurface);
    look.m_nRed = 0x40;
    return look;
}

// Runs a real Actor build with two taps on it: the spaces port logs which looks are asked for, and
// the part builder logs which parts are built and can be told to fail. The tests read both logs
// and then the chunk numbers left in the actor's part records.
class ActorOutfitBuild : public sysfunctest::CScriptSystemTest {
protected:
    // The order matters: the folders and the registry value must stand before AgencyCreate, which
    // takes its base folder from them, and the scene must be up before a part can be built into a
    // chunk.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        Load("FUNCTION Unused\nRETURN 0\n");
        m_env.emplace();
        ActorsWorldInit();
        platform::SetBaseFolder(m_base.Path());
        platform::SetScratchFolder(m_base.Path());
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        // The install call hands back the port it replaces, which is kept so that TearDown can put
        // it back.
        m_prevSpaces = InstallSpacesPort(m_pSpaces);
        SceneInit();
        // Wraps the real chunked builder. Each call is logged first and only then fails, throws or
        // goes on, so the part that stops a build is in the log as well.
        m_prevBuilder =
            SetPartMeshBuilder([this](CActor* pActor, const CTemplate& tpl, int32_t nPart,
                                      ActorGD& gd, PartLook& look, CStore* pPackage) {
                // An entry reads part number, surface, flags: part 0 with surface "s0" and flags 1
                // becomes "0:s0:1". The flags are taken before the real builder gets the look.
                m_built.push_back(std::to_string(nPart) + ":" + look.Surface() + ":" +
                                  std::to_string(look.m_nFlags));
                if (nPart == m_nFailAt) return 0;
                if (nPart == m_nThrowAt) throw std::runtime_error("part");
                return BuildPartMeshChunked(pActor, tpl, nPart, gd, look, pPackage);
            });
        m_pActor = NewActorObject();
    }
    // Undoes SetUp from the end. The actor goes before SceneExit because its part records name
    // scene chunks, and the wrapped builder must be taken out because it captures this fixture and
    // would otherwise outlive it.
    void TearDown() override {
        m_pActor.reset();
        SetPartMeshBuilder(std::move(m_prevBuilder));
        SceneExit();
        InstallSpacesPort(m_prevSpaces);
        AgencyDelete();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
        ActorsWorldExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    // An actor of the four-part template of that name, described with the outfit.
    CActor& Actor(const char* pszTemplate, const char* pszOutfit) {
        m_pActor->SetTemplate(Symbols.Add("Bob"), actorworldtest::FixtureTemplate(pszTemplate));
        // Each call gives the actor a new description and overwrites the pointer, so a test that
        // calls this twice has to release the first description itself.
        m_pActor->m_pDesc = CActorDesc::New();
        // The outfit name goes into a fixed array. Bounding the write by the size of the array
        // cuts a longer name short and still ends it with a zero.
        std::snprintf(m_pActor->m_pDesc->m_szOutfit, sizeof m_pActor->m_pDesc->m_szOutfit, "%s",
                      pszOutfit);
        return *m_pActor;
    }
    // Gives the chunk number of each part record in part order. A record for which no mesh was
    // built holds -1.
    std::vector<int32_t> Chunks() {
        std::vector<int32_t> chunks;
        for (const ActorGD& gd : m_pActor->PartGraphics()) chunks.push_back(gd.m_nChunk);
        return chunks;
    }
    // Dereferences the global agency, so it may be called only between AgencyCreate and
    // AgencyDelete.
    CAgency& Agency() { return *TheAgency(); }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"outfit"};
    // Optional so that the scene environment can be made after the base class's SetUp and
    // destroyed before its TearDown, instead of living as long as the fixture object.
    std::optional<scenetest::CSceneEnv> m_env;
    std::shared_ptr<CCountingSpaces> m_pSpaces = std::make_shared<CCountingSpaces>();
    std::shared_ptr<ISpacesPort> m_prevSpaces;
    PartMeshBuilder m_prevBuilder;
    std::vector<std::string> m_built;
    // Part number at which the builder answers 0. Parts count from 0, so -1 matches none and
    // leaves the real builder in charge.
    int32_t m_nFailAt = -1;
    // Part number at which the builder throws instead of answering, with -1 again for none.
    int32_t m_nThrowAt = -1;
    std::shared_ptr<CActor> m_pActor;
};

// The "box" template still gets its four part records and Build answers 1, but no look is fetched
// and no part built, although the actor names an outfit.
TEST_F(ActorOutfitBuild, BoxTemplateBuildsNoMesh) {
    CActor& actor = Actor("box", "Suit");
    ASSERT_EQ(actor.Build(), 1);
    EXPECT_EQ(actor.m_nGD, 4);
    EXPECT_TRUE(m_built.empty());
    EXPECT_TRUE(m_pSpaces->m_calls.empty()) << "the agency is not asked";
    EXPECT_EQ(Chunks(), (std::vector<int32_t>{-1, -1, -1, -1}));
    EXPECT_EQ(actor.m_bBuilding, 0);
    EXPECT_EQ(actor.m_bGfxPending, 0);
    EXPECT_EQ(actor.m_bPartsStale, 1);
    EXPECT_EQ(actor.m_bFlagged, 1);
}

TEST_F(ActorOutfitBuild, AnOutfitIsReadInOneCall) {
    ASSERT_TRUE(Agency().WriteOutfit(
        "Walker", "Suit", {LookOf("s0"), LookOf("s1"), LookOf("s2"), LookOf("s3")}, "", ""));
    CActor& actor = Actor("Walker", "Suit");
    ASSERT_EQ(actor.Build(), 1);
    // One entry with the count 4 proves that all looks came from a single read, with no descriptor
    // look-up after it.
    EXPECT_EQ(m_pSpaces->m_calls, (std::vector<std::string>{"ReadOutfitParts Walker Suit 4"}));
    EXPECT_EQ(m_built, (std::vector<std::string>{"0:s0:1", "1:s1:1", "2:s2:1", "3:s3:1"}));
    // A number other than -1 would not be enough: the scene must really hold a chunk under it.
    for (int32_t nChunk : Chunks()) EXPECT_NE(TheScene()->Chunk(nChunk), nullptr) << nChunk;
}

TEST_F(ActorOutfitBuild, WithoutTheOutfitEachPartHasItsDescriptor) {
    // Part 2 (Head) has none.
    for (const char* pszPart : {"LeftFoot", "RightFoot", "Jaw"})
        ASSERT_TRUE(Agency().StoreGraphDesc("Walker", pszPart, LookOf(std::string("d") + pszPart)));
    // A named outfit that does not exist is tried once before the descriptors are used, while an
    // empty outfit name goes to the descriptors at once.
    for (const char* pszOutfit : {"Missing", ""}) {
        SCOPED_TRACE(pszOutfit);
        // Both logs run on through the whole test, so they are emptied for each pass.
        m_pSpaces->m_calls.clear();
        m_built.clear();
        CActor& actor = Actor("Walker", pszOutfit);
        ASSERT_EQ(actor.Build(), 1);
        // Part names as the atoms spell them.
        std::vector<std::string> calls;
        for (int32_t n = 0; n < 4; ++n)
            calls.push_back(std::string("LoadGraphDesc Walker ") +
                            actor.Template()->GetPartName(n));
        // Only the pass with a name expects the failed outfit read, and expects it ahead of the
        // four descriptor look-ups.
        if (*pszOutfit) calls.insert(calls.begin(), "ReadOutfitParts Walker Missing 4");
        EXPECT_EQ(m_pSpaces->m_calls, calls);
        // "2::4" is the part without a descriptor: its surface is empty and its flags are 4
        // instead of 1, yet it is built and gets a chunk like the others.
        EXPECT_EQ(m_built, (std::vector<std::string>{"0:dLeftFoot:1", "1:dRightFoot:1", "2::4",
                                                     "3:dJaw:1"}));
        for (int32_t nChunk : Chunks()) EXPECT_NE(TheScene()->Chunk(nChunk), nullptr) << nChunk;
        // The next pass stores a new description over this pointer, so the old one is released
        // here, and the pointer is cleared so that the actor does not keep it after the last pass.
        actor.m_pDesc->Release();
        actor.m_pDesc = nullptr;
    }
}

TEST_F(ActorOutfitBuild, AFailingPartLeavesTheRestCleared) {
    // The builder answers 0 for part 2, so parts 0 and 1 keep their chunks, part 3 is never tried,
    // and Build still answers 1.
    m_nFailAt = 2;
    CActor& actor = Actor("Walker", "");
    ASSERT_EQ(actor.Build(), 1);
    EXPECT_EQ(m_built.size(), 3u) << "stops at the failing part";
    std::vector<int32_t> chunks = Chunks();
    EXPECT_GE(chunks[0], 0);
    EXPECT_GE(chunks[1], 0);
    EXPECT_EQ(chunks[2], -1);
    EXPECT_EQ(chunks[3], -1);
    // A failed part does not leave the graphics pending, so a new attempt needs another call of
    // Build, as below.
    EXPECT_EQ(actor.m_bGfxPending, 0);

    // A rebuild starts from fresh records and builds every part.
    m_nFailAt = -1;
    ASSERT_EQ(actor.Build(), 1);
    for (int32_t nChunk : Chunks()) EXPECT_NE(TheScene()->Chunk(nChunk), nullptr);
}

TEST_F(ActorOutfitBuild, AThrowingPartIsReportedAndTheBusyDisplayEnds) {
    m_nThrowAt = 2;
    m_env->m_pShell->m_fnBeginBusy = [](const std::string&) { return true; };
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    CActor& actor = Actor("Walker", "");
    // The trace already holds text from the set-up. Searching from this position finds only what
    // the build adds.
    const size_t nBefore = Trace().size();
    // Empties both recorders, so the lists compared below hold only calls made during Build.
    m_env->m_pShell->m_rec.TakeCalls();
    toolkit->m_rec.TakeCalls();
    EXPECT_EQ(actor.Build(), 1) << "the graphics step reports, the build goes on";
    // The exception is caught inside the build, and the trace line ends with the number of the
    // part that threw.
    EXPECT_NE(Trace().find("C Act::UGD 2\n", nBefore), std::string::npos) << Trace();
    std::vector<std::string> shell;
    // BeginBusy is recorded with its argument. Cutting at nine characters leaves the bare name and
    // does not touch the shorter "EndBusy".
    for (const std::string& s : m_env->m_pShell->m_rec.Calls())
        if (s.rfind("BeginBusy", 0) == 0 || s == "EndBusy") shell.push_back(s.substr(0, 9));
    // The busy display is entered twice, one inside the other, and each begin has its end although
    // the exception leaves the part loop early.
    EXPECT_EQ(shell, (std::vector<std::string>{"BeginBusy", "BeginBusy", "EndBusy", "EndBusy"}));
    std::vector<std::string> cursor;
    for (const std::string& s : toolkit->m_rec.Calls())
        if (s.rfind("ShowBusyCursor", 0) == 0) cursor.push_back(s);
    // The cursor changes only at the outermost level: two nested begins show it once and two ends
    // hide it once.
    EXPECT_EQ(cursor, (std::vector<std::string>{"ShowBusyCursor 1", "ShowBusyCursor 0"}));
}

// ---- packages ----

class ActorPackageBuild : public ActorOutfitBuild {
protected:
    // A package with a first-format outfit of four looks and, when asked, the sub-part records.
    std::string Package(bool bOutfit, bool bOutfit2) {
        // The checks in this helper are EXPECTs, because an ASSERT can only be used in a function
        // that returns void.
        std::string strPath = (m_base.Path() / "bob.act").string();
        CStoreCreator creator(strPath.c_str(), kStoreActor);
        // The count, then each part's look as its descriptor item's writer lays it out.
        std::string outfit(4, '\0');
        // The count is a four-byte little-endian number, so setting the first byte to 4 and
        // leaving three zeros gives 4.
        outfit[0] = 4;
        for (int n = 0; n < 4; ++n) {
            const std::string strItem = (m_base.Path() / "look.item").string();
            EXPECT_TRUE(StoreGraphDescItem(strItem, LookOf("p" + std::to_string(n))));
            std::ifstream in(strItem, std::ios::binary);
            outfit += std::string(std::istreambuf_iterator<char>(in), {});
        }
        // Four count bytes and four records of kOutfitRecordSize. A mismatch means that the item
        // writer and the package format no longer agree on the record's length.
        EXPECT_EQ(outfit.size(), 4 + 4 * kOutfitRecordSize);
        if (bOutfit) creator.AddBuffer(outfit.data(), uint32_t(outfit.size()), kStoreOutfitName, 0);
        // Four default records are enough, as the tests only need the item to be present with one
        // record for each part.
        std::vector<SubPartMesh> records(4);
        std::string outfit2 = SubPartStreamBytes(records, ESubPartStream::Names);
        if (bOutfit2)
            creator.AddBuffer(outfit2.data(), uint32_t(outfit2.size()), kStoreOutfit2Name, 0);
        EXPECT_EQ(creator.Commit(), kResultOk);
        return strPath;
    }
};

// The package holds both formats. The empty builder log shows that the first format was passed
// over, not built and then replaced.
TEST_F(ActorPackageBuild, SubPartRecordsWinOverTheFirstFormat) {
    CStore store;
    ASSERT_EQ(store.Open(Package(true, true).c_str()), kResultOk);
    CActor& actor = Actor("Walker", "");
    ASSERT_EQ(actor.BuildFromPackage(store), 1);
    EXPECT_TRUE(m_built.empty()) << "the part builder of the first format is not used";
    EXPECT_EQ(actor.m_nGD, 4);
    EXPECT_EQ(actor.m_bGfxPending, 0);
    EXPECT_EQ(actor.m_bBuilding, 0);
}

TEST_F(ActorPackageBuild, FirstFormatBuildsEveryPart) {
    CStore store;
    ASSERT_EQ(store.Open(Package(true, false).c_str()), kResultOk);
    CActor& actor = Actor("Walker", "");
    ASSERT_EQ(actor.BuildFromPackage(store), 1);
    // The surfaces p0 to p3 exist only in the package, so the looks cannot have come from the
    // agency's folder.
    EXPECT_EQ(m_built, (std::vector<std::string>{"0:p0:1", "1:p1:1", "2:p2:1", "3:p3:1"}));
    for (int32_t nChunk : Chunks()) EXPECT_NE(TheScene()->Chunk(nChunk), nullptr) << nChunk;
}

// With neither outfit item the build answers 0, and the trace line carries the package's full
// path.
TEST_F(ActorPackageBuild, NoOutfitIsReportedWithThePackage) {
    const std::string strPath = Package(false, false);
    CStore store;
    ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);
    CActor& actor = Actor("Walker", "");
    const size_t nBefore = Trace().size();
    EXPECT_EQ(actor.BuildFromPackage(store), 0);
    EXPECT_NE(Trace().find("C UGDFAF: no outfit (" + strPath + ")\n", nBefore), std::string::npos)
        << Trace();
    EXPECT_EQ(actor.m_nGD, 4) << "cleared records stay";
    EXPECT_EQ(Chunks(), (std::vector<int32_t>{-1, -1, -1, -1}));
    // Here the graphics stay pending, unlike in Build, where a failing part still ends with the
    // flag at 0.
    EXPECT_EQ(actor.m_bGfxPending, 1);
}

}  // namespace
