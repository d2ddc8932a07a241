// The texture manager with the recording renderer plug-in bound: file loads with and without key
// and where their paths come from, images handed over and replaced, the plug-in's own processing
// of a slot asked through PluginGetTexBits, slots given back, cache loads and file icons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/content/Store.h"
#include "base/image/Dib.h"
#include "base/ports/ScenePort.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/image/FileIcon.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/testing/TexAgencyFake.h"
#include "scene/tests/MockRenderer.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using Lines = std::vector<std::string>;

// Each test starts with the plug-in bound and an empty call record. The bodies then load or
// replace through m_tm and compare what the recorder took down. Take() hands over the recorded
// lines and empties the record, so every comparison covers just the calls made since the one
// before.
class PluginTexturesTest : public ::testing::Test {
protected:
    // A failed ASSERT_TRUE here makes gtest skip the test body, so no test runs against a plug-in
    // that did not bind.
    void SetUp() override {
        mockrenderer::AskFor("MockRaster.so");
        ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
        // The agency finds files only for names that begin with "have".
        m_spaces->m_fnFindTexturePath = [](const char* pszName, std::string& strPath) {
            // The path is filled in before the name is judged, so a refused name leaves a path
            // behind as well.
            strPath = std::string("/agency/tex/") + pszName + ".bmp";
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test: "haveRug" is found, "Gone" is not.
            return std::string(pszName).rfind("have", 0) == 0;
        };
        // Drops whatever the binding itself recorded, so that the tests can compare against whole
        // lists of calls.
        m_calls.Take();
    }
    // Runs before the members are destroyed, so m_tm goes away with no plug-in bound. Tests that
    // unbind for themselves reach this a second time.
    void TearDown() override { UnbindRendererPlugin(); }
    Lines Problems() { return m_problems.TakeCalls(); }

    testsupport::CRegistryScope m_registry;
    mockrenderer::CMockCalls m_calls{mockrenderer::Mock("complete")};
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    toolkittest::CProblemDlgFake m_problems;
    roomstest::CTraceLogCapture m_trace;
    // Declared last and therefore destroyed first, while the recorder and the fakes it may call
    // still exist.
    CTexMan m_tm;
};

TEST_F(PluginTexturesTest, FileLoadsPassTheirModeAndKeyAndMarkTheSlot) {
    // In both cases a slot held by the plug-in has kind bit 2. A key adds bit 4 and changes the
    // mode and key in the recorded call from "0 0" to "2 0x2000000".
    struct Case {
        const char* pszWhat;
        bool bKey;
        const char* pszCall;
        uint32_t nKind;
    } cases[] = {
        {"with key", true, "LoadTexture /agency/tex/haveRug.bmp 2 0x2000000", 2 | 4},
        {"without key", false, "LoadTexture /agency/tex/haveRug.bmp 0 0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        int32_t n = c.bKey ? m_tm.LoadPluginTexVariant("haveRug", 0x02000000)
                           : m_tm.LoadPluginTex("haveRug", false, 0);
        ASSERT_GE(n, 0);
        EXPECT_EQ(m_calls.Take(), Lines{c.pszCall});
        EXPECT_EQ(m_tm.Kind(n), c.nKind);
        EXPECT_NE(m_tm.PluginHandle(n), 0u);
        // The pixels stay with the plug-in. The manager's slot holds the handle and the sizes, but
        // neither bits nor header.
        EXPECT_EQ(m_tm.BitsTable()[n], nullptr);
        EXPECT_EQ(m_tm.Header(n), nullptr);
        EXPECT_EQ(m_tm.WidthTable()[n], 64);
        EXPECT_EQ(m_tm.HeightTable()[n], 32);
        // 64 pixels of two bytes each make 128.
        EXPECT_EQ(m_tm.StrideTable()[n], 128) << "the stride of 16 bits";
        // A load alone takes no reference; compare the icon load further down, which starts at 1.
        EXPECT_EQ(m_tm.RefCount(n), 0);
        EXPECT_STREQ(m_tm.Name(n), "haveRug");
        // The name alone finds the slot: the keyed case passes key 0 here, not the key it was
        // loaded with, and still gets n without a new call.
        EXPECT_EQ(m_tm.LoadPluginTex("haveRug", c.bKey, 0), n) << "the name's slot again";
        EXPECT_TRUE(m_calls.Take().empty());
        // The handle must be turned into text before FreeSlot, because the slot is empty
        // afterwards. The recorder writes handles as bare hexadecimal, hence "%llx".
        char szHandle[32];
        std::snprintf(szHandle, sizeof szHandle, "%llx",
                      static_cast<unsigned long long>(m_tm.PluginHandle(n)));
        // Besides checking the unload, this lets the next case work: with "haveRug" still in its
        // slot, the second load would find it and record no call.
        m_tm.FreeSlot(n);
        EXPECT_EQ(m_calls.Take(), Lines{std::string("UnloadTexture ") + szHandle});
        EXPECT_FALSE(m_tm.Occupied(n));
    }
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PluginTexturesTest, PathsComeFromTheAgencyElseTheComponentFile) {
    // Not found with the flag clear: the agency's last try goes to the plug-in, which refuses
    // it; the problem is reported and the slot stays free.
    m_spaces->m_fnFindTexturePath = [](const char*, std::string& strPath) {
        strPath = "/agency/tex/missing.bmp";
        return false;
    };
    EXPECT_EQ(m_tm.LoadPluginTex("Gone", false, 0), -1);
    EXPECT_EQ(m_calls.Take(), Lines{"LoadTexture /agency/tex/missing.bmp 0 0"});
    EXPECT_EQ(Problems(), Lines{"ProblemDlg 533 Gone null MissTexNoWarn null"});
    // A refused load must leave neither an occupied slot nor a mapped name, or a later request
    // would be given a slot with no texture.
    for (int32_t i = 0; i < m_tm.Count(); ++i) EXPECT_FALSE(m_tm.Occupied(i));
    EXPECT_EQ(m_tm.FindTex("Gone"), -1);

    // With the component-file flag the studio's file stands in; without one, a quiet -1.
    m_tm.SetComponentFile(true);
    // The studio knows just "Face", so "Nowhere" is refused by both sources. The agency still
    // writes its missing.bmp path, yet with the flag set that path is not tried.
    m_actors->m_fnGetTcfPath = [](const std::string& strName, std::string& strPath) {
        if (strName != "Face") return false;
        strPath = "/tmp/studio/face.tcf";
        return true;
    };
    int32_t n = m_tm.LoadPluginTex("Face", false, 0);
    EXPECT_GE(n, 0);
    EXPECT_EQ(m_calls.Take(), Lines{"LoadTexture /tmp/studio/face.tcf 0 0"});
    EXPECT_EQ(m_tm.LoadPluginTex("Nowhere", false, 0), -1);
    EXPECT_TRUE(m_calls.Take().empty()) << "nothing handed to the plug-in";
    // Problems() was emptied by the check above, so this shows that neither the load that
    // succeeded nor the quiet -1 reported anything.
    EXPECT_TRUE(Problems().empty());
}

TEST_F(PluginTexturesTest, ImagesAreHandedOverAndReplacedByPatching) {
    DIBHandle hDIB = DIBCreate(8, 8, 16);
    int32_t n = m_tm.AddDibTex("made", hDIB);
    ASSERT_GE(n, 0);
    EXPECT_TRUE(hDIB) << "the caller keeps its picture";
    // The 4 by 4 picture and the icon below record this same line, so its numbers do not give the
    // picture's size.
    EXPECT_EQ(m_calls.Take(), Lines{"LoadTextureMem 0 8"});
    EXPECT_EQ(m_tm.Kind(n), 2u);
    // The slot does carry the name, as Name(n) shows below, but a search by name does not reach
    // it. The caller has to keep the index.
    EXPECT_EQ(m_tm.FindTex("made"), -1) << "not mapped";
    EXPECT_EQ(m_tm.StoreTex(n), 0) << "no pixels here to store";
    EXPECT_EQ(m_tm.EnsureDibSection(n), 1);
    EXPECT_EQ(m_tm.Kind(n), 2u) << "still the plug-in's";
    const uint64_t hOld = m_tm.PluginHandle(n);
    // Raises the count to 1, so that the check after the replacement can tell a kept count from a
    // reset one.
    m_tm.AddRefTex(n);

    DIBHandle hOther = DIBCreate(4, 4, 16);
    ASSERT_EQ(m_tm.ReplaceDibTex(n, hOther), 1);
    const uint64_t hNew = m_tm.PluginHandle(n);
    char szOld[32], szNew[32];
    std::snprintf(szOld, sizeof szOld, "%llx", static_cast<unsigned long long>(hOld));
    std::snprintf(szNew, sizeof szNew, "%llx", static_cast<unsigned long long>(hNew));
    // The old texture is unloaded first, then the new one is loaded, and the patch names both
    // handles. That is why the old handle is read before the replacement and the new one after it.
    EXPECT_EQ(m_calls.Take(), (Lines{std::string("UnloadTexture ") + szOld, "LoadTextureMem 0 8",
                                     std::string("PatchTexture ") + szOld + " " + szNew}));
    EXPECT_NE(hNew, hOld);
    EXPECT_EQ(m_tm.RefCount(n), 1) << "references stay";
    EXPECT_STREQ(m_tm.Name(n), "made");

    // A picture the manager refuses reaches no plug-in.
    DIBHandle hNone;
    EXPECT_EQ(m_tm.AddDibTex("none", hNone), -1);
    EXPECT_TRUE(m_calls.Take().empty());
}

TEST_F(PluginTexturesTest, GetTexBitsProcessesUnkeyedTexturesOnFlagBitZero) {
    int32_t nPlain = m_tm.LoadPluginTex("havePlain", false, 0);
    int32_t nKeyed = m_tm.LoadPluginTexVariant("haveKeyed", 0x02000000);
    ASSERT_GE(nPlain, 0);
    ASSERT_GE(nKeyed, 0);
    m_calls.Take();
    const uint64_t hPlain = m_tm.PluginHandle(nPlain);
    auto hex = [](uint64_t h) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%llx", static_cast<unsigned long long>(h));
        return std::string(sz);
    };

    // Starts at a value other than 0, so the check below proves that the call wrote it.
    int32_t nOut = 7;
    EXPECT_EQ(m_tm.PluginTexture(nPlain, &nOut, 0), hPlain);
    EXPECT_EQ(nOut, 0);
    EXPECT_TRUE(m_calls.Take().empty()) << "no processing without flag bit 0";
    EXPECT_EQ(m_tm.PluginTexture(nPlain, &nOut, 1), hPlain) << "the plug-in kept its texture";
    // The plug-in answered with the handle it was given, so the slot stays as it was and neither a
    // patch nor an unload follows.
    EXPECT_EQ(m_calls.Take(), Lines{"ProcessTexture " + hex(hPlain) + " 1 4"});
    EXPECT_EQ(m_tm.PluginTexture(nKeyed, &nOut, 1), m_tm.PluginHandle(nKeyed));
    EXPECT_TRUE(m_calls.Take().empty()) << "keyed textures are not processed";

    // The mock answers flag bit 1 with a new texture: patched in, the old one given back.
    const uint64_t hNew = m_tm.PluginTexture(nPlain, &nOut, 3);
    EXPECT_NE(hNew, hPlain);
    EXPECT_EQ(m_tm.PluginHandle(nPlain), hNew);
    // Flags 3 hold bit 0, which asks for processing, and bit 1, which the mock reacts to. Here the
    // patch comes before the unload, the other way round from ReplaceDibTex.
    EXPECT_EQ(m_calls.Take(), (Lines{"ProcessTexture " + hex(hPlain) + " 3 4",
                                     "PatchTexture " + hex(hPlain) + " " + hex(hNew),
                                     "UnloadTexture " + hex(hPlain)}));

    // Slots without a plug-in texture answer 0.
    m_tm.SetQuiet(true);
    // -1 and Count() are the nearest indices outside the valid range on either side.
    EXPECT_EQ(m_tm.PluginTexture(-1, &nOut, 1), 0u);
    EXPECT_EQ(m_tm.PluginTexture(m_tm.Count(), &nOut, 1), 0u);
    m_tm.FreeSlot(nKeyed);
    // Drops the unload line that freeing the slot recorded, so the last check sees just the
    // request for the empty slot.
    m_calls.Take();
    EXPECT_EQ(m_tm.PluginTexture(nKeyed, &nOut, 1), 0u);
    EXPECT_TRUE(m_calls.Take().empty());
}

TEST_F(PluginTexturesTest, AContainersPictureGoesThroughATemporaryFileThatIsDeleted) {
    testsupport::CTempFolder folder{"plugin-store"};
    std::string strBmp = (folder.Path() / "w.bmp").string();
    ASSERT_NE(DIBSave(scenetest::PatternDib(3, 2, 24), strBmp.c_str()), 0);
    std::string strStore = (folder.Path() / "t.store").string();
    {
        // The creator has a scope of its own, so it is gone before the store is opened for
        // reading.
        CStoreCreator creator(strStore.c_str(), kStoreFurniture);
        // Stored as "WOOD.BMP" but asked for as "WOOD" below: the loader's name has no extension.
        creator.AddFile(strBmp.c_str(), "WOOD.BMP", kStoreCompressed, nullptr, nullptr);
        ASSERT_EQ(creator.Commit(), kResultOk);
    }
    CStore store;
    ASSERT_EQ(store.Open(strStore.c_str()), kResultOk);
    int32_t n = m_tm.LoadPluginTexFromStoreVariant(store, "WOOD", 0x02000000);
    ASSERT_GE(n, 0);
    EXPECT_EQ(m_tm.Kind(n), 2u | 4u);
    EXPECT_EQ(m_tm.FindTex("WOOD"), n);
    Lines calls = m_calls.Take();
    ASSERT_EQ(calls.size(), 1u);
    const std::string strPrefix = "LoadTexture ", strSuffix = " 2 0x2000000";
    ASSERT_EQ(calls[0].rfind(strPrefix, 0), 0u) << calls[0];
    // Guards the cuts below: the line must be longer than both ends together, which leaves at
    // least one character for the path.
    ASSERT_GT(calls[0].size(), strPrefix.size() + strSuffix.size());
    EXPECT_EQ(calls[0].substr(calls[0].size() - strSuffix.size()), strSuffix);
    // The temporary file's name cannot be known beforehand, so it is cut out from between the
    // fixed start and end of the recorded call.
    const std::string strTemp =
        calls[0].substr(strPrefix.size(), calls[0].size() - strPrefix.size() - strSuffix.size());
    EXPECT_FALSE(std::filesystem::exists(strTemp)) << strTemp << " is deleted after the load";
    EXPECT_EQ(m_tm.LoadPluginTexFromStore(store, "WOOD", true, 0), n);

    EXPECT_EQ(m_tm.LoadPluginTexFromStore(store, "GLASS", false, 0), -1);
    EXPECT_EQ(Problems(), Lines{"ProblemDlg 533 GLASS null MissTexNoWarn null"});
    // Covers both requests since the last Take(): the repeated "WOOD" came from its slot, and
    // "GLASS", which the store lacks, never got as far as the plug-in.
    EXPECT_TRUE(m_calls.Take().empty());
}

TEST_F(PluginTexturesTest, ACacheLoadThatFailsIsOnlyTraced) {
    EXPECT_EQ(m_tm.LoadPluginTexFromCacheVariant("abc123", 0x02000000), -1);
    EXPECT_TRUE(m_trace.Has("NF RC J abc123\n")) << m_trace.Text();
    EXPECT_TRUE(Problems().empty());
    EXPECT_TRUE(m_calls.Take().empty());
    for (int32_t i = 0; i < m_tm.Count(); ++i) EXPECT_FALSE(m_tm.Occupied(i));
}

TEST_F(PluginTexturesTest, AFileIconIsDrawnThenHandedOverUnderItsIconName) {
    platform::SetIconDataFolders({std::string(TESS_SCENE_FIXTURES) + "/icon-theme"});
    int32_t n = m_tm.LoadIconTex(16, "notes.txt");
    // Set back before the first assertion, because a failing ASSERT leaves the test at once and
    // would keep the fixture folder set for later tests.
    platform::SetIconDataFolders({});
    ASSERT_GE(n, 0);
    EXPECT_EQ(m_calls.Take(), Lines{"LoadTextureMem 0 8"});
    EXPECT_EQ(m_tm.Kind(n), 2u);
    EXPECT_STREQ(m_tm.Name(n), "ICO notes.txt");
    EXPECT_EQ(m_tm.BitsTable()[n], nullptr) << "the drawn picture is not kept";
    EXPECT_EQ(m_tm.RefCount(n), 1);
    // Both files get the same icon, so the second is given the first one's slot, which still bears
    // the name made from "notes.txt".
    EXPECT_EQ(m_tm.LoadIconTex(16, "other.txt"), n) << "one slot per icon";
}

// Furniture and materials reach the loaders through the scene port that SceneInit installs.
TEST_F(PluginTexturesTest, TheScenePortLoadsThroughThePluginWhileBound) {
    ASSERT_TRUE(SceneInit());
    int32_t n = ScenePort()->LoadPluginTexVariant("haveBrick", 0x02000000);
    ASSERT_GE(n, 0);
    EXPECT_EQ(m_calls.Take(), Lines{"LoadTexture /agency/tex/haveBrick.bmp 2 0x2000000"});
    // The port works on the manager behind TheTexMan(), not on the fixture's m_tm.
    EXPECT_EQ(TheTexMan()->Kind(n), 2u | 4u);
    EXPECT_EQ(ScenePort()->LoadPluginTex("haveBrick"), n) << "the name's slot";
    ASSERT_GE(ScenePort()->LoadPluginTex("haveVelvet"), 0);
    // One line only: the repeated "haveBrick" just before was answered from its slot, although it
    // was asked for without a key.
    EXPECT_EQ(m_calls.Take(), Lines{"LoadTexture /agency/tex/haveVelvet.bmp 0 0"});
    UnbindRendererPlugin();
    // The agency would find this name, so the -1 comes from the missing binding and not from a
    // missing file.
    EXPECT_EQ(ScenePort()->LoadPluginTex("haveOther"), -1);
    SceneExit();
}

TEST_F(PluginTexturesTest, UnboundTheLoadsRefuseAndSlotsGiveNothingBack) {
    int32_t n = m_tm.LoadPluginTex("haveRug", false, 0);
    ASSERT_GE(n, 0);
    UnbindRendererPlugin();
    // Drops the load and anything the unbinding recorded, so the final check concerns the refused
    // load and the freed slot alone.
    m_calls.Take();
    EXPECT_EQ(m_tm.LoadPluginTex("haveOther", false, 0), -1);
    // The slot becomes free although nobody is left to take the handle back, so no UnloadTexture
    // is recorded.
    m_tm.FreeSlot(n);
    EXPECT_FALSE(m_tm.Occupied(n));
    EXPECT_TRUE(m_calls.Take().empty());
}

}  // namespace
