/*
 * Checks how a thing gets its model from its file extension and what applying that model does: the
 * missing private picture is made, a box chunk is built, and the new chunk replaces the old one.
 * CFakeThing records the pictures it is asked for and the chunk fake records the geometry calls,
 * so the tests compare both lists with exact texts. The fixture creates the symbols and then the
 * default models, and takes them down in reverse order.
 */
#include "rooms/ThingModel.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "geometry/testing/ChunkFake.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"

namespace {

using Calls = std::vector<std::string>;

// A thing with a file name and a set of private pictures it already has; the pictures it is
// asked to make are recorded.
class CFakeThing : public CThingBase {
public:
    explicit CFakeThing(std::string strExtension) : m_strExtension(std::move(strExtension)) {}
    std::string FilePath() override { return "C:\\files\\x" + m_strExtension; }
    std::string FileExtension() override {
        // Lets a test make the name lookup fail inside GetModelForThing.
        if (m_bThrows) throw std::runtime_error("name");
        return m_strExtension;
    }
    bool HasPrivatePicture(int32_t nPicture) override { return m_has.count(nPicture) != 0; }
    void CreatePrivateTex(uint32_t nPictureFlags, uint32_t nLogoFlags) override {
        // Recorded as picture flags, then logo flags: "1 0" asks for the picture, "0 1" for the
        // logo.
        m_made.push_back(std::to_string(nPictureFlags) + " " + std::to_string(nLogoFlags));
    }

    std::string m_strExtension;
    bool m_bThrows = false;
    std::set<int32_t> m_has;
    Calls m_made;
};

class ThingModelTest : public ::testing::Test {
protected:
    ThingModelTest() {
        EXPECT_TRUE(SymbolsInit());
        CreateDefaultModels();
    }
    ~ThingModelTest() override {
        // Also runs after a test that has already deleted the models itself, so a second call has
        // to be harmless.
        DeleteDefaultModels();
        SymbolsExit();
    }

    geometrytest::CChunkFake m_chunks;
    sysfunctest::CTexManHooksFake m_textures;
};

TEST_F(ThingModelTest, TheFileExtensionChoosesTheModel) {
    CFakeThing jpeg(".jpeg"), text(".txt"), none("");
    EXPECT_EQ(GetModelForThing(&jpeg), PictureModel());
    EXPECT_EQ(GetModelForThing(&text), StandardModel());
    EXPECT_EQ(GetModelForThing(&none), StandardModel());

    roomstest::CTraceLogCapture trace;
    jpeg.m_bThrows = true;
    // The exception does not leave GetModelForThing: it is logged and the standard model is the
    // answer.
    EXPECT_EQ(GetModelForThing(&jpeg), StandardModel());
    EXPECT_TRUE(trace.Has("C GetModelForThing\n"));
}

TEST_F(ThingModelTest, ApplyingMakesTheMissingPicturesAndTheChunk) {
    struct Case { const char* pszName; std::string strExt; std::set<int32_t> has; int bForce;
                  Calls made; };
    // Each model looks at its own picture: the .txt thing that has kPicture still gets its logo
    // made, and a force of 1 makes the picture again even when it is there.
    for (const Case& c : std::initializer_list<Case>{
             {"a picture without its picture", ".jpg", {}, 0, {"1 0"}},
             {"a picture that has it", ".jpg", {CThingBase::kPicture}, 0, {}},
             {"forced", ".jpg", {CThingBase::kPicture}, 1, {"1 0"}},
             {"a file without its logo", ".txt", {CThingBase::kPicture}, 0, {"0 1"}},
             {"a file that has its logo", ".txt", {CThingBase::kLogoPicture}, 0, {}},
             {"a file, forced", ".txt", {CThingBase::kLogoPicture}, 1, {"0 1"}}}) {
        SCOPED_TRACE(c.pszName);
        CFakeThing thing(c.strExt);
        thing.m_has = c.has;
        int32_t nOld = m_chunks.AddChunk({});
        thing.m_nChunk = nOld;
        CVector point{10, 0, 20};
        // Drops what was recorded so far, so that the list below holds the calls of
        // ApplyModelToThing alone.
        m_chunks.TakeCalls();
        ASSERT_EQ(ApplyModelToThing(&thing, &point, c.bForce), 1);
        EXPECT_EQ(thing.m_made, c.made);
        EXPECT_EQ(thing.m_pModel, c.strExt == ".jpg" ? PictureModel() : StandardModel());
        int32_t nNew = thing.m_nChunk;
        ASSERT_NE(nNew, nOld);
        std::string n = std::to_string(nNew);
        int32_t nValue = c.strExt == ".jpg" ? -100 : -200;
        Calls expected{"CreateBoxChunk " + n + " 3 30 30 30 2 0"};
        for (int f = 0; f < 6; ++f)
            expected.push_back("FaceLook " + n + " " + std::to_string(f) + " " +
                               std::to_string(nValue) + " 2");
        expected.push_back("Move " + n + " 10 0 20");
        // The old chunk goes last, once the new one is built, painted and moved.
        expected.push_back("DeleteChunk " + std::to_string(nOld));
        EXPECT_EQ(m_chunks.TakeCalls(), expected);
    }
}

TEST_F(ThingModelTest, AChunkThatCannotBeBuiltLeavesTheThingAsItWas) {
    CFakeThing thing(".txt");
    int32_t nOld = m_chunks.AddChunk({});
    thing.m_nChunk = nOld;
    // The build fails before the old chunk is given up, so the thing keeps a chunk that still
    // exists.
    m_chunks.m_bCreateSucceeds = false;
    EXPECT_EQ(ApplyModelToThing(&thing, nullptr, 0), 0);
    EXPECT_EQ(thing.m_nChunk, nOld);
    EXPECT_EQ(m_chunks.m_chunks.count(nOld), 1u);

    // Without models there is nothing to apply.
    DeleteDefaultModels();
    EXPECT_EQ(ApplyModelToThing(&thing, nullptr, 0), 0);
}

}  // namespace
