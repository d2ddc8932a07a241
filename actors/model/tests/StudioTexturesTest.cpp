// The studio's temporary texture set: entries of a real store container copied into numbered
// files below a test base folder, found by name without regard to case, and cleared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "actors/model/StudioTextures.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/assembly/tests/AsmTestFixture.h"
#include "base/content/Store.h"
#include "base/ports/ActorsPort.h"
#include "platform/files/Path.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StudioTextures : public asmtest::AsmTest {
protected:
    void SetUp() override {
        AsmTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
        std::string strPath = (m_base.Path() / "p.outfit").string();
        CStoreCreator creator(strPath.c_str(), kStoreOutfit);
        creator.AddBuffer("jpeg bytes", 10, "FACE.JPG", 0);
        creator.AddBuffer("mesh bytes", 10, "BODY.SRF", kStoreCompressed);
        ASSERT_EQ(creator.Commit(), kResultOk);
        ASSERT_EQ(m_store.Open(strPath.c_str()), kResultOk);
    }
    void TearDown() override {
        m_store.Close();
        AsmTest::TearDown();
        platform::SetBaseFolder({});
    }
    int Register(const char* pszEntry) {
        return RegisterStudioTexture(m_store, *m_store.Find(pszEntry), pszEntry);
    }
    fs::path TextureFile(int n) const {
        return m_base.Path() / "Temp" / "AS" / (std::to_string(n) + ".tcf");
    }

    testsupport::CTempFolder m_base{"studio"};
    CStore m_store;
};

TEST_F(StudioTextures, EntriesAreFoundByNameWithTheirIdentity) {
    EXPECT_EQ(Register("FACE.JPG"), 0);
    EXPECT_EQ(Register("BODY.SRF"), 1);
    EXPECT_EQ(ReadText(TextureFile(0)), "jpeg bytes");
    EXPECT_EQ(ReadText(TextureFile(1)), "mesh bytes");  // as the container gives it

    std::string strPath;
    SubPartIdentity identity{};
    ASSERT_TRUE(GetTcfPath("face.jpg", strPath, &identity));
    EXPECT_EQ(strPath, StudioTextureFolder() + "0.tcf");
    EXPECT_EQ(platform::HostPath(strPath), TextureFile(0));
    EXPECT_STRNE(identity.data(), "");
    EXPECT_STREQ(identity.data(), m_store.Find("FACE.JPG")->InfoText());

    // The texture manager's lookup goes through the actor model's port.
    ASSERT_TRUE(ActorsPort()->GetTcfPath("Body.Srf", strPath));
    EXPECT_EQ(platform::HostPath(strPath), TextureFile(1));

    strPath = "unchanged";
    EXPECT_FALSE(GetTcfPath("HAND.JPG", strPath, &identity));
    EXPECT_FALSE(ActorsPort()->GetTcfPath("HAND.JPG", strPath));
    EXPECT_EQ(strPath, "unchanged");
}

TEST_F(StudioTextures, ClearingDeletesOnlyTextureFilesAndStartsAgainAtZero) {
    Register("FACE.JPG");
    Register("BODY.SRF");
    fs::path keep = m_base.Path() / "Temp" / "AS" / "keep.txt";
    std::ofstream(keep) << "keep";

    ClearStudioTextures();
    EXPECT_FALSE(fs::exists(TextureFile(0)));
    EXPECT_FALSE(fs::exists(TextureFile(1)));
    EXPECT_TRUE(fs::exists(keep));
    std::string strPath;
    EXPECT_FALSE(GetTcfPath("FACE.JPG", strPath));
    EXPECT_EQ(Register("BODY.SRF"), 0);
    ASSERT_TRUE(GetTcfPath("BODY.SRF", strPath));
    EXPECT_EQ(platform::HostPath(strPath), TextureFile(0));

    // The model's exit leaves neither the set nor the files it wrote behind, but spares the
    // ones it did not write.
    fs::path other = m_base.Path() / "Temp" / "AS" / "7.tcf";
    std::ofstream(other) << "another run's";
    ActorModelExit();
    ActorModelInit();
    EXPECT_FALSE(GetTcfPath("BODY.SRF", strPath));
    EXPECT_FALSE(fs::exists(TextureFile(0)));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(StudioTextures, AnEntryWhoseFileCannotBeWrittenIsNotTaken) {
    fs::create_directories(TextureFile(0));  // a folder where the file should go
    EXPECT_EQ(Register("FACE.JPG"), -1);
    std::string strPath;
    EXPECT_FALSE(GetTcfPath("FACE.JPG", strPath));
    fs::remove(TextureFile(0));
    EXPECT_EQ(Register("FACE.JPG"), 0);
    EXPECT_TRUE(GetTcfPath("FACE.JPG", strPath));
}

}  // namespace
