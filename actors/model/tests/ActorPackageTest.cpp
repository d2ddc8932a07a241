// Actor packages written from one temporary agency and unpacked into another, over the real
// compound files, item writers, copies, dialogs and source store.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorPackage.h"
#include "actors/model/OutfitCompiler.h"
#include "actors/model/PartLook.h"
#include "actors/model/tests/ActorStoreFixture.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "platform/storage/CompoundFile.h"
#include "platform/files/ResourcePack.h"
#include "script/compiler/Diagnostics.h"
#include "testsupport/Subprocess.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

namespace fs = std::filesystem;
using toolkittest::CDlgStep;
using Lines = std::vector<std::string>;

// Exports outfits of one template from a temporary agency into a compound file, imports the file
// into a second agency and compares the results on disk byte for byte. The fixture fills the
// source agency, while scripted dialogs answer the import's questions and a fake records the
// problem dialogs. A test queues its answers before the import that will ask for them. Switching
// the agency changes the folder that the path helpers resolve to, so whatever is needed from the
// first one is read beforehand. Two tests build packages stream by stream instead, to control
// exactly which storages, scripts and names they hold.
constexpr uint32_t kCreateMode =
    platform::STGM_CREATE | platform::STGM_READWRITE | platform::STGM_SHARE_EXCLUSIVE;

// A file that can't be opened gives an empty string, so a missing file shows up as a content
// mismatch wherever non-empty bytes are expected.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Parent folders are created first because an output stream doesn't make them. The temporary
// stream closes at the end of the statement, so a following read sees the whole content.
void WriteAll(const fs::path& path, const std::string& strContent) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << strContent;
}

std::string Hex(const std::string& strBytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string strHex;
    // The bytes are taken as unsigned: a signed char above 0x7F would shift to a negative index.
    // Byte 0xE9 gives 14 and 9, hence "e9".
    for (unsigned char c : strBytes) {
        strHex += kDigits[c >> 4];
        strHex += kDigits[c & 15];
    }
    return strHex;
}

// Every file below the folder with its content, by path relative to it.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    // The directory iterator throws on a folder that doesn't exist, so that case counts as empty.
    // Empty subfolders leave no trace in the map either, as it holds regular files alone.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadAll(entry.path());
    return files;
}

class ActorPackages : public actorstest::CActorStoreTest {
protected:
    void SetUp() override {
        CActorStoreTest::SetUp();
        // The tests compare dialog and message texts literally, so the English resources must be
        // loaded before any of them runs.
        ASSERT_TRUE(platform::LoadResourcePack("en"));
    }
    // Agency "a": outfit Red compiled from a text, Blue stored with textures in slots 1 and 5,
    // and the files they use, with some that no outfit uses.
    void FillAgency() {
        ASSERT_EQ(CreateOutfit(m_tmp.Write("OUTFIT.TXT",
                                           "TEMPLATE Dummy\nOUTFIT Red PIC Portrait\n"
                                           "Head: cube, wood1\nNeck: ball, bark . JPG NC\n")
                                   .string()),
                  1);
        COutfitItem blue;
        // One look for each of the two parts of Dummy.
        blue.m_looks.resize(2);
        blue.m_looks[0].SetSurface("cube");
        blue.m_looks[0].SetTexture(0, "stone");
        blue.m_looks[0].SetTexture(1, "__sys");
        // The file for slot 5 does exist in the agency, so its absence from the package shows that
        // the slot is skipped, not that the file was lacking.
        blue.m_looks[0].SetTexture(5, "hidden");
        blue.m_looks[1].SetSurface("gone");  // not in the agency
        blue.m_strPicture = "Portrait";
        ASSERT_EQ(SpacesPort()->StoreOutfit("Dummy", "Blue", blue), 1);
        for (const char* psz : {"cube", "ball", "unused"}) Item(0, psz, 2, std::string("srf ") + psz);
        // No outfit names wood2 or wood3; they lie here to be picked up along with wood1.
        for (const char* psz : {"wood1", "wood2", "wood3", "Portrait", "stone", "hidden"})
            Item(0, psz, 1, std::string("bmp ") + psz);
        Item(2, "__sys", 1, "system bmp");
        Item(0, "bark.JPG", 10, "jpg bark");
        // A sound belongs to the template by its bare name or to an outfit by template plus outfit
        // name. Other.WAV matches neither and must stay behind.
        for (const char* psz : {"Dummy.WAV", "DummyRed.WAV", "DummyBlue.WAV", "Other.WAV"})
            WriteAll(m_agency.SoundFolder() / psz, std::string("wave ") + psz);
    }
    void Item(int32_t nLocation, const char* pszName, int32_t nKind, const std::string& strContent) {
        WriteAll(m_agency.ItemPath(nLocation, pszName, nKind), strContent);
    }
    std::string Package(const char* pszName) { return (m_tmp.Path() / pszName).string(); }

    toolkittest::CScriptedRunnerScope m_runner;
    toolkittest::CProblemDlgFake m_problems;
};

TEST_F(ActorPackages, RoundTripIntoAnotherAgency) {
    FillAgency();
    ASSERT_EQ(ExportActorPackage("Dummy", "Red;Blue;", Package("a.pkg"), true, true), 1);
    ASSERT_EQ(ExportActorPackage("Dummy", "Red;Blue", Package("b.pkg"), true, true), 1);

    // An independent reader sees the files' bytes: no slot 5, no unused files, wood2 and wood3
    // as the frames of wood1, the sounds of the template and of each outfit.
    std::optional<std::string> listing =
        testsupport::OlefileListing(Package("a.pkg"), testsupport::EOlefileForm::Bytes);
    // The listing is empty when the Python reader isn't installed; the round trip below is still
    // checked then.
    if (listing) {
        // Builds one line of the expected listing: the stream name and the file's bytes in hex.
        // For BMP/__sys the content "system bmp" becomes "73797374656d20626d70". It reads from the
        // current agency, so it has to run before the switch to "b".
        auto file = [&](const char* pszStream, const fs::path& path) {
            return std::string("F ") + pszStream + " " + Hex(ReadAll(path));
        };
        // All storages are expected even when nothing goes into them, as with SPR here. UNI is
        // present but empty, which leaves its line ending in a blank.
        Lines expect{"D BMP", "D GRD", "D JPG", "D OUT", "D SND", "D SPR", "D SRF", "F UNI "};
        for (const char* psz : {"Portrait", "stone", "wood1", "wood2", "wood3"})
            expect.push_back(file((std::string("BMP/") + psz).c_str(), m_agency.ItemPath(0, psz, 1)));
        expect.push_back(file("BMP/__sys", m_agency.ItemPath(2, "__sys", 1)));
        expect.push_back(file("JPG/bark.JPG", m_agency.ItemPath(0, "bark.JPG", 10)));
        for (const char* psz : {"Blue", "Red"})
            expect.push_back(file((std::string("OUT/Dummy@") + psz).c_str(),
                                  m_agency.ItemPath(0, std::string("Dummy@") + psz, 9)));
        // Sound streams drop the ".WAV" of their files, whereas the JPG stream above keeps its
        // extension.
        for (const char* psz : {"Dummy", "DummyBlue", "DummyRed"})
            expect.push_back(file((std::string("SND/") + psz).c_str(),
                                  m_agency.SoundFolder() / (std::string(psz) + ".WAV")));
        for (const char* psz : {"ball", "cube"})
            expect.push_back(file((std::string("SRF/") + psz).c_str(), m_agency.ItemPath(0, psz, 2)));
        // The lines were added by group, and the comparison is of one joined text, so they are put
        // into the listing's order first.
        std::sort(expect.begin(), expect.end());
        std::string strExpect;
        for (const std::string& s : expect) strExpect += s + "\n";
        EXPECT_EQ(*listing, strExpect);
        // A list ending in ";" packs the same.
        EXPECT_EQ(testsupport::OlefileListing(Package("b.pkg"), testsupport::EOlefileForm::Bytes),
                  listing);
    } else {
        GTEST_LOG_(WARNING) << "python3-olefile is missing: the independent listing is skipped";
    }

    // Taken before the switch, because Base() then refers to the other agency.
    std::map<std::string, std::string> before = Tree(m_agency.Base());
    m_agency.Switch("b");
    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    ASSERT_EQ(ImportActorPackage(Package("a.pkg")), 1);
    EXPECT_TRUE(m_problems.Calls().empty());
    ASSERT_EQ(m_runner->RunCount(), 2u);  // the package, then its scripts
    std::map<std::string, std::string> after = Tree(m_agency.Base());
    // What came across is byte-identical; what was left out is all that is missing.
    for (const auto& [strPath, strContent] : after) {
        SCOPED_TRACE(strPath);
        // A path unknown to the first agency yields an empty string here, so an unexpected file
        // with content fails the comparison.
        EXPECT_EQ(before[strPath], strContent);
    }
    for (const char* psz : {"loc0/kind1/hidden.BMP", "loc0/kind2/unused.SRF", "sound/Other.WAV"}) {
        before.erase(psz);
    }
    // The loop above matched what arrived, so equal counts mean that nothing else was lost on the
    // way.
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(ActorPackages, QuestionsDecideWhatIsTouched) {
    FillAgency();
    ASSERT_EQ(ExportActorPackage("Dummy", "Red", Package("a.pkg"), false, false), 1);
    m_agency.Switch("b");

    // Declined: nothing is opened or copied.
    m_runner->AddScript({CDlgStep::Close()});
    EXPECT_EQ(ImportActorPackage(Package("a.pkg")), 0);
    EXPECT_TRUE(Tree(m_agency.Base() / "loc0").empty());
    // Declining the first question ends the import, with no second dialog.
    EXPECT_EQ(m_runner->RunCount(), 1u);
    EXPECT_EQ(m_runner->LastRun().m_afterInit.Control(kIdInfoText).m_strText,
              "Import the actor package \"a\"?\nIts outfits, pictures, surfaces, sounds and sprites "
              "are copied into your agency.");

    // A missing package.
    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    // The package is looked for only after the question was accepted, so an OK has to be queued
    // even for a file that doesn't exist.
    EXPECT_EQ(ImportActorPackage(Package("none.pkg")), 0);
    // Problem 887 stands for a package that can't be opened; a failure while unpacking gives 888
    // in the scripts test below.
    EXPECT_EQ(m_problems.TakeCalls(), Lines{"ProblemDlg 887 " + Package("none.pkg") + " null null null"});
}

TEST_F(ActorPackages, ExportFailuresAreReported) {
    FillAgency();
    struct Case { const char* name; std::string path; const char* outfits; std::string box; };
    // An empty box text is found in any message, so the first case requires just that some box was
    // shown. In the second, one unknown outfit fails the whole export although Red exists.
    for (const Case& c : {Case{"a folder that is not there", Package("none/a.pkg"), "Red", ""},
                          Case{"an outfit that is not there", Package("b.pkg"), "Red;Nope",
                               "Couldn't export the actor"}}) {
        SCOPED_TRACE(c.name);
        // Without this the second case could pass on the box left by the first.
        m_boxes.clear();
        EXPECT_EQ(ExportActorPackage("Dummy", c.outfits, c.path, true, true), 0);
        ASSERT_FALSE(m_boxes.empty());
        EXPECT_NE(m_boxes.back().find(c.box), std::string::npos) << m_boxes.back();
    }
}

TEST_F(ActorPackages, ScriptsComeOnlyAfterTheSecondQuestion) {
    // Builds a package by hand, each storage empty except OUT with its single outfit. The lambda
    // returns nothing because the ASSERT macros leave it by a plain return.
    auto make = [&](const char* pszName, bool bScripts, bool bSounds) {
        // Declared first so that it is destroyed last, after the streams and storages opened under
        // it.
        std::unique_ptr<platform::CStorage> pRoot;
        ASSERT_EQ(platform::CompoundFile::Create(Package(pszName), kCreateMode, &pRoot), platform::S_OK);
        for (const char* psz : kPackageStorageNames) {
            if (!bSounds && std::string(psz) == "SND") continue;
            std::unique_ptr<platform::CStorage> pStorage;
            ASSERT_EQ(pRoot->CreateStorage(psz, kCreateMode, &pStorage), platform::S_OK);
            if (std::string(psz) != "OUT") continue;
            std::unique_ptr<platform::CStream> pStream;
            ASSERT_EQ(pStorage->CreateStream("Dummy@Red", kCreateMode, &pStream), platform::S_OK);
            ASSERT_EQ(pStream->Write("red", 3), platform::S_OK);
        }
        if (!bScripts) return;
        std::unique_ptr<platform::CStream> pStream;
        ASSERT_EQ(pRoot->CreateStream("UNI", kCreateMode, &pStream), platform::S_OK);
        std::string strUni = "FUNCTION PackedHello()\r\n  RETURN 7\r\n";
        ASSERT_EQ(pStream->Write(strUni.data(), uint32_t(strUni.size())), platform::S_OK);
    };
    auto stored = [&] {
        // The lock covers the lookup and is released on return, before the next import starts.
        COwnerMutexGuard lock(SourceLock());
        return m_pStore->RetrieveSource(kSourceFunction, "PackedHello", nullptr) != nullptr;
    };
    make("scripts.pkg", true, true);
    make("plain.pkg", false, true);
    make("nosounds.pkg", false, false);

    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    m_runner->AddScript({CDlgStep::Close()});
    EXPECT_EQ(ImportActorPackage(Package("scripts.pkg")), 1);
    // Refusing the scripts doesn't fail the import, which still returned 1. This must be checked
    // before the accepting run below, since the function stays in the store from then on.
    EXPECT_FALSE(stored());
    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    EXPECT_EQ(ImportActorPackage(Package("scripts.pkg")), 1);
    EXPECT_TRUE(stored());
    EXPECT_EQ(m_runner->RunCount(), 4u);

    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    EXPECT_EQ(ImportActorPackage(Package("plain.pkg")), 1);
    EXPECT_EQ(m_runner->RunCount(), 5u);  // no scripts, no second question
    EXPECT_TRUE(m_problems.Calls().empty());

    // Without sounds the unpacking fails after the outfits were copied.
    fs::remove_all(m_agency.Base());
    // The fresh agency holds no outfit from the imports above, so the file found at the end can
    // only come from this package.
    m_agency.Switch("b");
    m_runner->AddScript({CDlgStep::Press(kDlgOK)});
    EXPECT_EQ(ImportActorPackage(Package("nosounds.pkg")), 0);
    EXPECT_EQ(m_problems.TakeCalls(),
              Lines{"ProblemDlg 888 " + Package("nosounds.pkg") + " null null null"});
    // The outfit stays on disk: a failed import doesn't take back what it already copied.
    EXPECT_EQ(ReadAll(m_agency.ItemPath(0, "Dummy@Red", 9)), "red");
}

TEST_F(ActorPackages, ForeignNamesNeverLeaveTheirFolder) {
    std::unique_ptr<platform::CStorage> pRoot;
    ASSERT_EQ(platform::CompoundFile::Create(Package("evil.pkg"), kCreateMode, &pRoot), platform::S_OK);
    std::unique_ptr<platform::CStorage> pBmp;
    ASSERT_EQ(pRoot->CreateStorage("BMP", kCreateMode, &pBmp), platform::S_OK);
    Lines written;
    for (const char* psz : {"../x", "a/b", ".", "..", "__sys", "__new", "fine"}) {
        std::unique_ptr<platform::CStream> pStream;
        // The writer may refuse some of these names. They are skipped, and the count below makes
        // sure that enough were carried for the test to mean something.
        if (platform::StgFailed(pBmp->CreateStream(psz, kCreateMode, &pStream))) continue;
        written.push_back(psz);
        // The content is the first two bytes of the name, so "fine" holds "fi" and "__new" holds
        // "__". For "." the second byte is the string's terminator.
        ASSERT_EQ(pStream->Write(psz, 2), platform::S_OK);
    }
    ASSERT_GE(written.size(), 4u) << "the writer refused the names it should carry";
    // The storage goes before its root, and both before the package is opened again for exclusive
    // use.
    pBmp.reset();
    pRoot.reset();

    Item(2, "__sys", 1, "system bmp");
    RegPutProductString("Settings", "NoOverwrite", "0");
    ASSERT_TRUE(platform::CompoundFile::Open(Package("evil.pkg"), platform::STGM_READ |
                                                 platform::STGM_SHARE_EXCLUSIVE, &pRoot) == platform::S_OK);
    // A refused name makes the result 0 but doesn't stop the loop over the rest, as the files
    // checked next show.
    EXPECT_EQ(ImportStorageFolder(*pRoot, kPackageBMP, 1), 0);  // the refused names failed
    // A name starting with "__" belongs in location 2. One already there keeps its content, while
    // the absent "__new" is added.
    EXPECT_EQ(ReadAll(m_agency.ItemPath(2, "__sys", 1)), "system bmp");
    EXPECT_EQ(ReadAll(m_agency.ItemPath(2, "__new", 1)), "__");
    EXPECT_EQ(ReadAll(m_agency.ItemPath(0, "fine", 1)), "fi");
    // Nothing was made outside the agency's folders.
    std::map<std::string, std::string> files = Tree(m_agency.Base().parent_path());
    for (const auto& [strPath, strContent] : files) {
        SCOPED_TRACE(strPath);
        EXPECT_TRUE(strPath.starts_with("b/") || strPath.starts_with("a/"));
    }
    // Asked directly as well, because the writer may have kept some of these names out of the
    // package.
    for (const char* psz : {"../x", "a/b", ".", ".."}) EXPECT_FALSE(IsPackageFileName(psz)) << psz;
    // The longest accepted name has 64 characters.
    EXPECT_FALSE(IsPackageFileName(std::string(65, 'n')));
    EXPECT_TRUE(IsPackageFileName(std::string(64, 'n')));
}

}  // namespace
