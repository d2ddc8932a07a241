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
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps a platform that translates line ends from changing the bytes being compared.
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
        // Stored compressed, unlike the first entry, so that the test can tell unpacked content
        // from a raw copy of the stored bytes.
        creator.AddBuffer("mesh bytes", 10, "BODY.SRF", kStoreCompressed);
        ASSERT_EQ(creator.Commit(), kResultOk);
        ASSERT_EQ(m_store.Open(strPath.c_str()), kResultOk);
    }
    void TearDown() override {
        // The store's file lies inside the temporary folder, so the store is closed before that
        // folder goes. m_base is also declared ahead of m_store and is therefore destroyed after
        // it.
        m_store.Close();
        AsmTest::TearDown();
        platform::SetBaseFolder({});
    }
    // Answers the number of the texture file, or -1 when the entry is not taken. The name must be
    // in the container, since the result of Find is used directly.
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
    // Numbers are given in order of registration from 0, and the number names the file: the second
    // entry becomes 1.tcf.
    EXPECT_EQ(Register("FACE.JPG"), 0);
    EXPECT_EQ(Register("BODY.SRF"), 1);
    EXPECT_EQ(ReadText(TextureFile(0)), "jpeg bytes");
    EXPECT_EQ(ReadText(TextureFile(1)), "mesh bytes");  // as the container gives it

    std::string strPath;
    SubPartIdentity identity{};
    ASSERT_TRUE(GetTcfPath("face.jpg", strPath, &identity));
    EXPECT_EQ(strPath, StudioTextureFolder() + "0.tcf");
    // GetTcfPath answers a path in the program's own form; HostPath turns it into the one the file
    // system uses.
    EXPECT_EQ(platform::HostPath(strPath), TextureFile(0));
    // Checked first because two empty identities would also pass the comparison that follows.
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
    // BODY.SRF was number 1 before the clearing and now gets 0, so the count restarts with the
    // set.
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
    // The failed attempt used up no number: once the folder is gone, the same entry gets 0.
    EXPECT_EQ(Register("FACE.JPG"), 0);
    EXPECT_TRUE(GetTcfPath("FACE.JPG", strPath));
}

// Outfit packages merged into the set: names and identities decide between a new texture, a
// renamed one and none, and the part list follows the renames.
class StudioTextureMerge : public asmtest::AsmTest {
protected:
    void SetUp() override {
        AsmTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
        // The set is not part of the fixture, so entries from an earlier test are cleared here and
        // again in TearDown. Clearing deletes files below the base folder, which is why it comes
        // after the folder is set and, at the end, before it is reset.
        ClearStudioTextures();
        // The spaces' item table as far as the set needs it.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnItemTypeFromExtension,
                     [](const std::string& strName) -> int32_t {
                         // The extension includes its dot and is compared without regard to case:
                         // face.jpg gives .jpg and so 10. A name without a dot, such as *TPL, gets
                         // an empty extension and the answer -1.
                         const size_t nDot = strName.rfind('.');
                         const std::string strExt =
                             nDot == std::string::npos ? "" : strName.substr(nDot);
                         for (auto [psz, n] :
                              {std::pair{".SRF", 2}, {".JPG", 10}, {".VTG", 14}, {".WAV", 7}})
                             if (platform::AnsiCompareNoCase(strExt, psz) == 0) return n;
                         return -1;
                     });
    }
    void TearDown() override {
        ClearStudioTextures();
        AsmTest::TearDown();
        platform::SetBaseFolder({});
    }
    // Writes a container with the given entries, uncompressed, and answers its path. The contents
    // matter as much as the names: equal text gives entries the same identity, different text
    // another one, and the merge tests rely on both.
    std::string Package(const std::string& strName,
                        std::vector<std::pair<std::string, std::string>> entries) {
        std::string strPath = (m_base.Path() / strName).string();
        CStoreCreator creator(strPath.c_str(), kStoreOutfit);
        for (const auto& [strEntry, strContent] : entries)
            creator.AddBuffer(strContent.data(), uint32_t(strContent.size()), strEntry.c_str(), 0);
        EXPECT_EQ(creator.Commit(), kResultOk);
        return strPath;
    }
    // Builds a part that is in no list yet; the caller hands it over with Append. The flags
    // matter, because they decide whether the paint name counts as a reference to a texture.
    static std::unique_ptr<AsmPart> Part(const std::string& strSurface, const std::string& strPaint,
                                         uint32_t nFlags, std::vector<std::string> decorations) {
        auto p = std::make_unique<AsmPart>();
        p->m_strSurface = strSurface;
        p->m_strPaintTexture = strPaint;
        p->m_nFlags = nFlags;
        for (const std::string& strName : decorations) p->m_decorations.push_back({0, 0, strName});
        return p;
    }
    // Goes through the set's own lookup, so the case of the name does not matter. The marker text
    // tells a name the set does not hold from a file that is empty.
    static std::string Content(const std::string& strName) {
        std::string strPath;
        if (!GetTcfPath(strName, strPath)) return "<none>";
        std::ifstream in(platform::HostPath(strPath), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::CTempFolder m_base{"merge"};
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
};

TEST_F(StudioTextureMerge, ATakenNameWithAnotherIdentityGetsTheFirstFreeNumber) {
    EXPECT_EQ(RegisterPackageTextures(
                  Package("a.outfit", {{"FACE.JPG", "first face"}, {"NOTE.WAV", "not a texture"}}),
                  nullptr),
              0);
    AsmPartList list;
    list.Append(Part("", "face.jpg", kAsmPartFlagsStart, {}));
    list.Append(Part("", "FACE.JPG", kAsmPartPlainColour, {}));  // plain colour: not a reference
    list.Append(Part("", "FACE.JPG", 0x4, {}));
    EXPECT_EQ(RegisterPackageTextures(Package("b.outfit", {{"FACE.JPG", "second face"}}),
                                      list.m_pHead.get()),
              1);
    // Of three parts with the same paint name one follows the rename: the plain-colour part and
    // the one with flags 0x4 keep theirs. The package's face differs from the one held as
    // FACE.JPG, and 0 is the first number free, hence FACE0.JPG.
    EXPECT_EQ(list.m_pHead->m_strPaintTexture, "FACE0.JPG");
    EXPECT_EQ(list.m_pHead->m_pNext->m_strPaintTexture, "FACE.JPG");
    EXPECT_EQ(list.m_pHead->m_pNext->m_pNext->m_strPaintTexture, "FACE.JPG");

    RegisterPackageTextures(Package("c.outfit", {{"face.jpg", "third face"}}), nullptr);
    EXPECT_EQ(Content("Face.Jpg"), "first face");
    EXPECT_EQ(Content("face0.jpg"), "second face");
    EXPECT_EQ(Content("FACE1.JPG"), "third face");  // the base keeps the case it was given
    EXPECT_EQ(Content("NOTE.WAV"), "<none>");

    // Taken again, nothing is extracted; its FACE.JPG is still the one held as FACE0.JPG.
    list.Append(Part("", "FACE.JPG", kAsmPartFlagsStart, {}));
    EXPECT_EQ(RegisterPackageTextures(Package("b.outfit", {{"FACE.JPG", "second face"}}),
                                      list.m_pHead.get()),
              1);
    // The appended part is the one that changes this time. The first part already says FACE0.JPG,
    // a name the package has no entry for, so it is left alone.
    EXPECT_EQ(list.m_pHead->m_pNext->m_pNext->m_pNext->m_strPaintTexture, "FACE0.JPG");
    EXPECT_EQ(Content("FACE2.JPG"), "<none>");
}

TEST_F(StudioTextureMerge, TheSameTextureUnderAnotherNameIsNotTakenAgain) {
    RegisterPackageTextures(Package("a.outfit", {{"SKIN.VTG", "pattern"}, {"BODY.SRF", "mesh"}}),
                            nullptr);
    AsmPartList list;
    // The name DOTS.VTG appears twice in different case and both have to follow the rename, while
    // stripe.vtg is not in the package and stays.
    list.Append(Part("LEGS.SRF", "", kAsmPartFlagsStart, {"DOTS.VTG", "stripe.vtg", "dots.vtg"}));
    list.Append(Part("legs.srf", "", kAsmPartFlagsStart, {}));
    EXPECT_EQ(RegisterPackageTextures(
                  Package("b.outfit", {{"DOTS.VTG", "pattern"}, {"LEGS.SRF", "mesh"}}),
                  list.m_pHead.get()),
              2);
    const AsmPart& first = *list.m_pHead;
    EXPECT_EQ(first.m_strSurface, "BODY.SRF");
    EXPECT_EQ(first.m_pNext->m_strSurface, "BODY.SRF");
    ASSERT_EQ(first.m_decorations.size(), 3u);
    EXPECT_EQ(first.m_decorations[0].strName, "SKIN.VTG");
    EXPECT_EQ(first.m_decorations[1].strName, "stripe.vtg");
    EXPECT_EQ(first.m_decorations[2].strName, "SKIN.VTG");
    EXPECT_EQ(Content("DOTS.VTG"), "<none>");
    EXPECT_EQ(Content("LEGS.SRF"), "<none>");
    // Package a took files 0 and 1, so 2.tcf would be the next one; its absence shows that nothing
    // was extracted.
    EXPECT_FALSE(std::filesystem::exists(m_base.Path() / "Temp" / "AS" / "2.tcf"));
}

TEST_F(StudioTextureMerge, ANameHeldByAnotherTextureDoesNotHideTheIdentity) {
    RegisterPackageTextures(Package("a.outfit", {{"A.JPG", "apple"}, {"B.JPG", "banana"}}),
                            nullptr);
    AsmPartList list;
    list.Append(Part("", "A.JPG", kAsmPartFlagsStart, {}));
    // This package's A.JPG is the texture the set holds as B.JPG.
    EXPECT_EQ(RegisterPackageTextures(Package("b.outfit", {{"A.JPG", "banana"}}),
                                      list.m_pHead.get()),
              1);
    // The identity has to be looked for across the whole set before a free number is sought.
    // Stopping at the name would find A.JPG holding apple, and banana would be stored a second
    // time as A0.JPG.
    EXPECT_EQ(list.m_pHead->m_strPaintTexture, "B.JPG");
    EXPECT_EQ(Content(list.m_pHead->m_strPaintTexture), "banana");
    EXPECT_EQ(Content("A0.JPG"), "<none>");
}

TEST_F(StudioTextureMerge, AnEntryThatCannotBeTakenLosesItsReferences) {
    const fs::path folder = m_base.Path() / "Temp" / "AS";
    AsmPartList list;
    list.Append(Part("", "FACE.JPG", kAsmPartFlagsStart, {}));
    // A folder where texture file 0 should go: the new face is not taken, and the part does not
    // keep a name the set does not hold.
    fs::create_directories(folder / "0.tcf");
    EXPECT_EQ(RegisterPackageTextures(Package("a.outfit", {{"FACE.JPG", "first face"}}),
                                      list.m_pHead.get()),
              1);
    EXPECT_EQ(list.m_pHead->m_strPaintTexture, "");
    EXPECT_EQ(Content("FACE.JPG"), "<none>");
    fs::remove(folder / "0.tcf");

    // Held now; a second face under the same name whose file cannot be written does not leave
    // its parts showing the first.
    RegisterPackageTextures(Package("a.outfit", {{"FACE.JPG", "first face"}}), nullptr);
    list.Append(Part("", "FACE.JPG", kAsmPartFlagsStart, {}));
    // The first face holds file 0 by now, so the next texture would go to 1.tcf, and the folder
    // there makes that write fail.
    fs::create_directories(folder / "1.tcf");
    EXPECT_EQ(RegisterPackageTextures(Package("b.outfit", {{"FACE.JPG", "second face"}}),
                                      list.m_pHead.get()),
              1);
    EXPECT_EQ(list.m_pHead->m_pNext->m_strPaintTexture, "");
    EXPECT_EQ(Content("FACE.JPG"), "first face");
    EXPECT_EQ(Content("FACE0.JPG"), "<none>");
    fs::remove(folder / "1.tcf");
}

TEST_F(StudioTextureMerge, ActorFilesAreTakenWholeAndMissingContainersAddNothing) {
    // A container that does not exist, or an empty path, is no error for the caller: the answer is
    // 0 and the set stays as it was.
    EXPECT_EQ(RegisterActorFileTextures((m_base.Path() / "none.actor").string()), 0);
    EXPECT_EQ(RegisterActorFileTextures(""), 0);
    EXPECT_EQ(RegisterPackageTextures((m_base.Path() / "none.outfit").string(), nullptr), 0);
    // Four entries go in and three are taken: *TPL has no extension, so the item table answers -1
    // for it. The answer here is the number of textures taken.
    EXPECT_EQ(RegisterActorFileTextures(Package(
                  "x.actor", {{"A.JPG", "a"}, {"B.SRF", "b"}, {"C.VTG", "c"}, {"*TPL", "t"}})),
              3);
    EXPECT_EQ(Content("a.jpg"), "a");
    EXPECT_EQ(Content("b.srf"), "b");
    EXPECT_EQ(Content("c.vtg"), "c");
    EXPECT_EQ(Content("*TPL"), "<none>");
}

}  // namespace
