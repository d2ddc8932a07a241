// Mesh scaling and the scale record: encodings by hand, records carried from one actor to
// another, records that cannot be used, and the way back to the shared template.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/PartsFixture.h"
#include "base/ports/ActorsPort.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using actorworldtest::CPartMesh;

// The script system comes up before the actors' world and goes down after it. The test actors
// carry quads whose vertex 2 is (1, 1, 1), so a scaled coordinate of that vertex or of a morph
// target reads directly as the factor that was applied.
class ScaleRecord : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
    }
    void TearDown() override {
        ActorsWorldExit();
        CScriptSystemTest::TearDown();
    }
    // Three parts of different sizes, each with a quad whose morph target moves it by (1, 1, 1).
    static std::unique_ptr<CActor> NewActor(size_t nParts = 3) {
        auto pActor = std::make_unique<CActor>();
        pActor->SetTemplate(Symbols.Add("Sized"), actorworldtest::SizedTemplate(nParts));
        pActor->UpdatePartCorners();
        actorworldtest::GivePartRecords(*pActor);
        for (int32_t i = 0; i < int32_t(nParts); ++i) {
            CPartMesh mesh = actorworldtest::QuadMesh(1.0f);
            mesh.morphs.assign(4, CVector{1, 1, 1});
            actorworldtest::GivePartMesh(*pActor, i, mesh);
        }
        pActor->m_bBuilding = 0;
        return pActor;
    }
    static Bytes Encode(CActor& a) {
        Bytes out(64);
        // EncodeScales returns how many bytes it wrote. Cutting the buffer to that count makes an
        // unscaled actor compare equal to an empty record. The longest record for three parts
        // takes 1 + 3 * 3 = 10 bytes, so 64 leave room to spare.
        out.resize(a.EncodeScales(out));
        return out;
    }
    // Reads the template the actor stands on at the moment of the call. Once the actor is scaled
    // that is its own copy, so fetch the size again after each scaling.
    static TemplateVec Size(CActor& a, size_t nPart) {
        return a.Template()->Arrays().parts[nPart].size;
    }
    static CVector Vert(CActor& a, size_t nPart, size_t v) {
        return a.PartGraphics()[nPart].m_pVerts[v];
    }
};

// How each case scales a fresh actor.
using Scaler = void (*)(CActor&);

// The two defaulted fields come last so that most cases can leave them out. A case with another
// part count has to spell out bExact as well, as the two-part case does.
struct EncodeCase {
    const char* pszWhat;
    Scaler fnScale;
    Bytes expect;
    // False where the factor was raised to fit a byte: 0.01 * 32 = 0.32 becomes 1, which reads
    // back as 1/32 = 0.03125, so the second actor ends up about three times larger than the first.
    bool bExact = true;  // the bytes hold the factors themselves
    size_t nParts = 3;
};

// A factor is stored as 32 times its value in one byte: 1.5 gives 48 = 0x30, 0.75 gives 24 = 0x18.
// The first byte picks the form. 0xFF is followed by one triple for the whole actor, 0xFE by a
// triple per part in part order, and a smaller value is a part's index followed by that part's
// triple, repeated for each scaled part. The qualified calls run CInstance's own scaling, not a
// CActor member of the same name.
const EncodeCase kEncodeCases[] = {
    {"never scaled", [](CActor&) {}, {}},
    {"1.5 everywhere",
     [](CActor& a) { a.CInstance::ScaleAll(1.5f, 1.5f, 1.5f); },
     {0xFF, 0x30, 0x30, 0x30}},
    {"8 everywhere: 256 is 0", [](CActor& a) { a.CInstance::ScaleAll(8, 8, 8); }, {0xFF, 0, 0, 0}},
    {"0.01 is at least 1",
     [](CActor& a) { a.CInstance::ScaleAll(0.01f, 0.01f, 0.01f); },
     {0xFF, 1, 1, 1},
     false},
    {"each axis its own",
     [](CActor& a) { a.CInstance::ScaleAll(2, 0.5f, 1.25f); },
     {0xFF, 0x40, 0x10, 0x28}},
    {"every part, not alike",
     [](CActor& a) {
         // Parts 0 and 2 agree but part 1 does not, so the single-triple form is out and all three
         // triples are written.
         a.CInstance::ScalePart(0, 2, 2, 2);
         a.CInstance::ScalePart(1, 1.5f, 1.5f, 1.5f);
         a.CInstance::ScalePart(2, 2, 2, 2);
     },
     {0xFE, 0x40, 0x40, 0x40, 0x30, 0x30, 0x30, 0x40, 0x40, 0x40}},
    {"two parts, each its own",
     [](CActor& a) {
         a.CInstance::ScalePart(0, 2, 2, 2);
         a.CInstance::ScalePart(1, 1.5f, 1.5f, 1.5f);
     },
     {0xFE, 0x40, 0x40, 0x40, 0x30, 0x30, 0x30},
     true,
     2},
    {"every part alike, one by one",
     [](CActor& a) {
         // The form depends on the resulting factors, not on how they were reached: three equal
         // part scalings shrink to the four bytes of a whole-actor scaling.
         for (int32_t i = 0; i < 3; ++i) a.CInstance::ScalePart(i, 2, 2, 2);
     },
     {0xFF, 0x40, 0x40, 0x40}},
    {"one part of three",
     [](CActor& a) { a.CInstance::ScalePart(1, 2, 1, 0.75f); },
     {1, 0x40, 0x20, 0x18}},
    {"two parts of three",
     [](CActor& a) {
         // Part 1 is untouched, so the record names its parts: index 0 with 3 * 32 = 0x60 on each
         // axis, then index 2 with 0x20, 0x20, 0x10.
         a.CInstance::ScalePart(0, 3, 3, 3);
         a.CInstance::ScalePart(2, 1, 1, 0.5f);
     },
     {0, 0x60, 0x60, 0x60, 2, 0x20, 0x20, 0x10}},
};

TEST_F(ScaleRecord, EncodingsAndTheirWayToAnotherActor) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(c.pszWhat);
        std::unique_ptr<CActor> pA = NewActor(c.nParts);
        c.fnScale(*pA);
        const Bytes record = Encode(*pA);
        EXPECT_EQ(record, c.expect);
        // An unscaled actor has no record to carry, and applying an empty one returns 0, which
        // would fail the check below.
        if (record.empty()) continue;

        // Another actor takes the record and says the same; its parts have A's sizes.
        std::unique_ptr<CActor> pB = NewActor(c.nParts);
        EXPECT_EQ(pB->ApplyScales(record), 1);
        // Comparing bytes also covers the case whose factor was raised to 1/32; the size
        // comparison below has to leave that one out.
        EXPECT_EQ(Encode(*pB), record);
        for (size_t i = 0; i < c.nParts && c.bExact; ++i)
            for (size_t a = 0; a < 3; ++a)
                EXPECT_NEAR(Size(*pB, i)[a], Size(*pA, i)[a], 1e-3f * Size(*pA, i)[a]);
    }
}

// Zero cannot mean a factor of nothing, so it is read as 256, and 256 / 32 = 8. Part 2 is 12 by 24
// on its first two axes: x grows to 96, while 0x20, a factor of 1, leaves y at 24.
TEST_F(ScaleRecord, EightReadsBackAsEight) {
    std::unique_ptr<CActor> pActor = NewActor();
    ASSERT_EQ(pActor->ApplyScales(Bytes{2, 0, 0x20, 0x20}), 1);
    EXPECT_FLOAT_EQ(Size(*pActor, 2)[0], 8 * 12.0f);
    EXPECT_FLOAT_EQ(Size(*pActor, 2)[1], 24.0f);
    EXPECT_FLOAT_EQ(Vert(*pActor, 2, 1).x, 8.0f) << "the mesh grew with the part";
    EXPECT_EQ(pActor->m_pbPartChanged[2], 1);
}

TEST_F(ScaleRecord, TheSameRecordTwiceChangesNothingTheSecondTime) {
    std::unique_ptr<CActor> pActor = NewActor();
    const Bytes record{0xFF, 0x30, 0x30, 0x30};
    ASSERT_EQ(pActor->ApplyScales(record), 1);
    const CVector vert = Vert(*pActor, 0, 2);
    EXPECT_FLOAT_EQ(vert.x, 1.5f);
    const TemplateVec size = Size(*pActor, 1);
    // Cleared so that a flag raised by the second call would show. A record that matches the
    // present scale has to return 0 without touching the template, the mesh or this flag.
    pActor->m_bFlagged = 0;
    EXPECT_EQ(pActor->ApplyScales(record), 0);
    EXPECT_EQ(Size(*pActor, 1), size);
    EXPECT_EQ(Vert(*pActor, 0, 2).x, vert.x);
    EXPECT_EQ(pActor->m_bFlagged, 0);

    // Relative to the current size: a second record moves from 1.5 to 2.
    EXPECT_EQ(pActor->ApplyScales(Bytes{0xFE, 0x40, 0x40, 0x40}), 1) << "part 0 only";
    // The byte 0x40 asks for 2 relative to the template, not on top of the present 1.5. The size
    // goes from 15 to 20 and the vertex from 1.5 to 2; multiplying blindly would give 30 and 3.
    EXPECT_NEAR(Size(*pActor, 0)[0], 2 * 10.0f, 1e-3);
    EXPECT_NEAR(Vert(*pActor, 0, 2).x, 2.0f, 1e-5);
    EXPECT_NEAR(Size(*pActor, 1)[0], 1.5f * 11.0f, 1e-3) << "no triple for part 1";
}

TEST_F(ScaleRecord, RecordsThatCannotBeUsedChangeNothing) {
    const Bytes cases[] = {
        {0xFF, 0x30, 0x30},        // all alike needs four bytes
        {0xFE, 0x30, 0x30},        // no whole triple
        {3, 0x40, 0x40, 0x40},     // no part 3
        {0x40, 0x40, 0x40, 0x40},  // nor part 64
        {1, 0x40, 0x40},           // a record cut short
        {1, 0x20, 0x20, 0x20},     // asks for the size it has
    };
    for (const Bytes& record : cases) {
        SCOPED_TRACE(testing::PrintToString(record));
        std::unique_ptr<CActor> pActor = NewActor();
        // Held so that the sizes can be compared with the unscaled template whatever the actor
        // does with its own pointer.
        const std::shared_ptr<const CTemplate> pShared = pActor->m_templates.m_pCurrent;
        EXPECT_EQ(pActor->ApplyScales(record), 0);
        EXPECT_EQ(Encode(*pActor), Bytes{});
        EXPECT_EQ(Vert(*pActor, 1, 1).x, 1.0f);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Size(*pActor, i), pShared->Arrays().parts[i].size);
    }

    // The usable records of a partly cut sequence are taken; parts beyond the count skipped.
    std::unique_ptr<CActor> pActor = NewActor();
    // Records of four bytes are read in turn: part 9 does not exist and is stepped over, part 2 is
    // taken, and the last record has one factor byte of three and is dropped. One used record is
    // enough for the result 1.
    EXPECT_EQ(pActor->ApplyScales(Bytes{9, 0x40, 0x40, 0x40, 2, 0x40, 0x20, 0x20, 0, 0x40}), 1);
    EXPECT_EQ(Encode(*pActor), (Bytes{2, 0x40, 0x20, 0x20}));
    // More triples than parts: the parts' own only.
    pActor = NewActor();
    Bytes many{0xFE};
    // Five triples for three parts: the last two are ignored. The three that are used agree, so
    // encoding gives the short form and not the bytes that came in.
    for (int k = 0; k < 5; ++k) many.insert(many.end(), {0x30, 0x30, 0x30});
    EXPECT_EQ(pActor->ApplyScales(many), 1);
    EXPECT_EQ(Encode(*pActor), (Bytes{0xFF, 0x30, 0x30, 0x30}));
}

// Encoding stops before the first unit that does not fit and returns the length so far. With 9
// bytes, 0xFE and two triples make 7 and the third would need 10; with 7, one indexed record makes
// 4 and the second would need 8.
TEST_F(ScaleRecord, OnlyWholeRecordsFitTheBuffer) {
    struct Case {
        Bytes record;
        size_t nRoom, nLength;
    };
    const Case cases[] = {
        {{0xFF, 0x30, 0x30, 0x30}, 3, 0},
        {{0xFE, 0x40, 0x40, 0x40, 0x30, 0x30, 0x30, 0x40, 0x40, 0x40}, 9, 7},
        {{0, 0x60, 0x60, 0x60, 2, 0x20, 0x20, 0x10}, 7, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nRoom);
        std::unique_ptr<CActor> pActor = NewActor();
        ASSERT_EQ(pActor->ApplyScales(c.record), 1);
        // The filler 0xAA occurs in none of the records, so a counted byte that was not written
        // would fail the comparison.
        Bytes out(c.nRoom, 0xAA);
        ASSERT_EQ(pActor->EncodeScales(out), c.nLength);
        EXPECT_TRUE(
            std::equal(out.begin(), out.begin() + std::ptrdiff_t(c.nLength), c.record.begin()));
    }
}

TEST_F(ScaleRecord, PartScalingMultipliesTheMorphTargetsToo) {
    std::unique_ptr<CActor> pActor = NewActor();
    pActor->m_bFlagged = 0;
    pActor->ScalePart(1, 2, 3, 4, true);
    const ActorGD& gd = pActor->PartGraphics()[1];
    EXPECT_EQ(gd.m_pVerts[2].x, 2.0f);
    EXPECT_EQ(gd.m_pVerts[2].y, 3.0f);
    EXPECT_EQ(gd.m_pVerts[2].z, 4.0f);
    for (int32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(gd.m_pMorphVerts[size_t(v)].x, 2.0f);
        EXPECT_EQ(gd.m_pMorphVerts[size_t(v)].z, 4.0f);
    }
    EXPECT_EQ(pActor->m_bFlagged, 1);
    EXPECT_EQ(pActor->PartGraphics()[0].m_pVerts[2].x, 1.0f) << "other parts stay";
    // Part 7 of three is outside the part arrays; the index has to be turned away before anything
    // is read through it.
    pActor->ScalePart(7, 2, 2, 2, false);  // no such part: nothing
}

TEST_F(ScaleRecord, ResettingRestoresTheTemplateAndTheMeshes) {
    std::unique_ptr<CActor> pActor = NewActor();
    const std::shared_ptr<const CTemplate> pShared = pActor->m_templates.m_pCurrent;
    EXPECT_EQ(pActor->ResetScales(), 0) << "nothing to reset";
    ASSERT_EQ(pActor->ApplyScales(Bytes{1, 0x40, 0x10, 0x20, 2, 0x30, 0x30, 0x30}), 1);
    ASSERT_FLOAT_EQ(Vert(*pActor, 1, 2).x, 2.0f);
    ASSERT_FLOAT_EQ(Vert(*pActor, 1, 2).y, 0.5f);

    // The marks left by scaling are wiped, so those found afterwards come from the reset alone:
    // part 1 was scaled and gets its mark again, part 0 was not.
    std::fill(pActor->m_pbPartChanged.begin(), pActor->m_pbPartChanged.end(), 0);
    EXPECT_EQ(pActor->ResetScales(), 1);
    EXPECT_EQ(pActor->m_templates.m_pCurrent, pShared);
    // The base pointer holds the shared template while the actor stands on a scaled copy; null
    // means the actor is back on the shared one.
    EXPECT_EQ(pActor->m_templates.m_pBase, nullptr);
    EXPECT_EQ(Encode(*pActor), Bytes{});
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Vert(*pActor, i, 2).x, 1.0f, 1e-6);
        EXPECT_NEAR(Vert(*pActor, i, 2).y, 1.0f, 1e-6);
        EXPECT_NEAR(pActor->PartGraphics()[i].m_pMorphVerts[0].x, 1.0f, 1e-6);
    }
    EXPECT_EQ(pActor->m_pbPartChanged[1], 1);
    EXPECT_EQ(pActor->m_pbPartChanged[0], 0) << "an unscaled part keeps its mesh";

    // The empty record does the same without the rest of the reset.
    ASSERT_EQ(pActor->ApplyScales(Bytes{0xFF, 0x40, 0x40, 0x40}), 1);
    // An empty record stands for an unscaled actor, so it undoes the scaling and returns 1.
    // Applied once more there is nothing to undo and it returns 0.
    EXPECT_EQ(pActor->ApplyScales(Bytes{}), 1);
    EXPECT_EQ(pActor->m_templates.m_pCurrent, pShared);
    EXPECT_NEAR(Vert(*pActor, 0, 2).x, 1.0f, 1e-6);
    EXPECT_EQ(pActor->ApplyScales(Bytes{}), 0) << "already shared";
}

// The port takes a raw actor pointer and answers 0 for null. The buffer is larger than the record,
// so the returned count, not the buffer's size, tells how many bytes are valid.
TEST_F(ScaleRecord, ThePortCarriesRecords) {
    std::unique_ptr<CActor> pActor = NewActor();
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    const Bytes record{0xFF, 0x30, 0x30, 0x30};
    EXPECT_EQ(pPort->ActorApplyScales(pActor.get(), record), 1);
    Bytes out(16);
    EXPECT_EQ(pPort->ActorEncodeScales(pActor.get(), out), 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), record);
    pPort->ActorResetScales(pActor.get());
    EXPECT_EQ(pPort->ActorEncodeScales(pActor.get(), out), 0u);
    EXPECT_EQ(pPort->ActorApplyScales(nullptr, record), 0);
}

}  // namespace
