// The resource cache on real table files below a base folder of the test's own: resources
// stored, replaced and read back in every form, refused identities, the local outfit and actor
// files copied once per change through the real store containers and the scene port, a cache
// made anew when its file is gone or damaged, and two threads at once.
#include "scene/ResCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/image/Jpeg.h"
#include "base/files/FileTools.h"
#include "base/text/TextTools.h"
#include "base/crypt/Scrambler.h"
#include "base/content/Store.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "geometry/TriMesh.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/ScratchFolder.h"
#include "platform/storage/TableKit.h"
#include "rooms/testing/RoomFakes.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Containers name their resources by GUID texts.
std::string Id(char c) { return std::string("{0000000") + c + "-0000-0000-0000-000000000000}"; }

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A file that does not exist gives an empty result and no error, so a comparison with expected
// content also checks that the file is there.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The temporary files the cache made ("Q7…" in the temporary folder).
size_t TempFiles() {
    // Makes a temporary file just to learn which folder is used. The count includes this probe,
    // hence the 1 taken off at the end, which relies on the probe having the Q7 prefix too. Files
    // left by other runs are counted as well, so compare two counts and do not expect zero.
    char szProbe[kMaxPath];
    if (!MakeTempFileName(szProbe)) return 0;
    fs::path probe = HostPathOf(szProbe);
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(probe.parent_path()))
        n += entry.path().filename().string().starts_with("Q7");
    fs::remove(probe);
    return n - 1;
}

Bytes SmallJpeg() {
    testsupport::CTempFolder folder("jpeg");
    // 64 pixels of pure red in 5-6-5 format. The 16 passed to the encoder is the row length: 8
    // pixels of 2 bytes.
    std::vector<uint16_t> pixels(8 * 8, 0xF800);
    fs::path file = folder.Path() / "red.jpg";
    EXPECT_TRUE(JpegEncode16(reinterpret_cast<const uint8_t*>(pixels.data()), 16, 8, 8,
                             file.c_str(), 90));
    // The bytes are read before the temporary folder goes away at the end of the function. A later
    // test compares a stored picture with a fresh call, so repeated calls have to encode to the
    // same bytes.
    return ReadFile(file);
}

// Fixture that gives each test a base folder of its own, a captured trace and a shell port that
// records the busy display. The cache is not opened here: the tests call InitResCache themselves,
// because many need files in place first or examine the closed state.
class ResCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        // The test's files are thrown away: their commits need no syncs.
        platform::SetScratchFolder(m_base.Path());
        SceneInit();
    }
    // Closes the cache before the scene ends and before the folders are reset, while the table
    // files still have their base folder. It also runs for tests that have already closed the
    // cache.
    void TearDown() override {
        ExitResCache();
        SceneExit();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
    }

    fs::path CacheFile(const char* pszName) const { return m_base.Path() / "Cache" / pszName; }
    // Works on a copy, because storing scrambles the caller's buffer in place. A test that wants
    // to see the scrambled bytes calls AddBinToRemoteCache directly.
    int Store(const char* pszId, int nKind, const std::string& strContent) {
        Bytes bytes = Of(strContent);
        return AddBinToRemoteCache(pszId, nKind, bytes.data(), bytes.size());
    }
    Bytes Plain(const char* pszId) {
        Bytes block;
        EXPECT_EQ(RemoteCacheToBinArray(pszId, block), 0) << pszId;
        return block;
    }
    // An outfit or actor container holding one picture under the identity.
    void WriteContainer(const std::string& strRelative, const std::string& strId, const std::string& strContent) {
        // The content doubles as the name of the source file, so it has to be usable as one, as
        // "A1" or "A2 longer" are.
        fs::path source = m_base.Write("src/" + strContent + ".jpg", strContent);
        fs::path target = m_base.Path() / strRelative;
        fs::create_directories(target.parent_path());
        CStoreCreator creator(target.c_str(), kStoreOutfit);
        // An ASSERT in a helper ends the helper and not the test that called it, so after a
        // failure here the test goes on without the container.
        ASSERT_EQ(creator.AddFile(source.c_str(), "PIC.JPG", kStoreOwnInfo, strId.c_str(), nullptr), 0);
        ASSERT_EQ(creator.Commit(), 0);
    }
    // The names of the files the last rescans copied, from the busy texts.
    Lines Copied() {
        // Takes the recorded calls and thereby empties the list, so each call reports the copies
        // made since the one before. Some tests call it for that effect alone.
        Lines names;
        for (const std::string& strCall : m_shell->m_rec.TakeCalls()) {
            // The file name is the last line of the busy text. Without a line break rfind gives
            // npos, and npos + 1 wraps to 0, so the whole call would be listed and the comparison
            // would fail visibly.
            size_t n = strCall.rfind('\n');
            if (strCall.starts_with("SetBusyText ")) names.push_back(strCall.substr(n + 1));
        }
        return names;
    }

    testsupport::CTempFolder m_base{"rescache"};
    roomstest::CTraceLogCapture m_trace;
    std::shared_ptr<basetest::CShellPortFake> m_shell = std::make_shared<basetest::CShellPortFake>();
    // Declared after m_shell because its initialiser uses that pointer. Members go in reverse
    // order, so the port scope ends before the fake, and the base folder declared first is removed
    // last.
    CScopedPort<IShellPort> m_shellPort{&InstallShellPort, m_shell};
};

TEST_F(ResCacheTest, AResourceStoredTwiceKeepsOneRecordOfTheSecond) {
    ASSERT_EQ(InitResCache(), 1);
    EXPECT_TRUE(fs::exists(CacheFile("REMCACHE.DAT")));
    EXPECT_TRUE(fs::exists(CacheFile("LOCSRC.DAT")));
    Bytes first = Of("first content");
    ASSERT_EQ(AddBinToRemoteCache("res", kResourceSurface, first.data(), first.size()), 1);
    EXPECT_NE(first, Of("first content")) << "scrambled in place";
    Bytes second = Of("the second, longer content");
    // The second store changes content, length and kind together, so any part left over from the
    // first record would be noticed below.
    ASSERT_EQ(AddBinToRemoteCache("res", kResourcePicture, second.data(), second.size()), 1);
    EXPECT_TRUE(IsInRemoteCache("res"));
    EXPECT_EQ(RemoteCacheGetSize("res"), second.size());
    EXPECT_EQ(Plain("res"), Of("the second, longer content"));

    fs::path out = m_base.Path() / "out.bin";
    // kResourceSurface was the kind of the replaced record. Asking for it now gives E_INVALIDARG,
    // which differs from the answer for an unknown identity.
    EXPECT_EQ(RemoteCacheToFile("res", out.c_str(), kResourceSurface), E_INVALIDARG);
    EXPECT_FALSE(fs::exists(out)) << "no file for the wrong kind";
    EXPECT_EQ(RemoteCacheToFile("res", out.c_str(), kResourcePicture), 0);
    EXPECT_EQ(ReadFile(out), Of("the second, longer content"));
    // The stream is a temporary, closed and flushed at the end of this statement, so the longer
    // content is on disk when the cache writes over it. Without truncation its tail would remain
    // after the shorter text.
    std::ofstream(out) << "an older and much longer file that is emptied first";
    EXPECT_EQ(RemoteCacheToFile("res", out.c_str(), kAnyResourceKind), 0);
    EXPECT_EQ(ReadFile(out), Of("the second, longer content"));

    // The first record of the id holds the second kind and the scrambled bytes as the caller
    // was left with them: the record was replaced, not added to.
    ExitResCache();
    // Reads the table file directly, so the cache has to be closed first. The seek works on the
    // selected tag, which is why the tag is chosen before it.
    auto table = platform::CTable::Open(CacheFile("REMCACHE.DAT"));
    ASSERT_TRUE(table);
    table->SelectTag(table->TagByName("ID_ID"));
    ASSERT_EQ(table->Seek("res"), platform::kTableFound);
    auto memo = table->MemoBytes(table->FieldByNumber(3));
    EXPECT_EQ(Bytes(memo.begin(), memo.end()), second);
    EXPECT_EQ(table->Number(table->FieldByNumber(2)), kResourcePicture);
}

TEST_F(ResCacheTest, MissingEmptyAndRefusedIdentitiesGiveTheFailureValues) {
    ASSERT_EQ(InitResCache(), 1);
    fs::path out = m_base.Path() / "out.bin";
    // Filled in advance so that it can be seen that a failed read empties the caller's block and
    // does not leave old bytes in it.
    Bytes block{1, 2, 3};
    EXPECT_EQ(RemoteCacheToBinArray("absent", block), E_ACCESSDENIED);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(RemoteCacheToFile("absent", out.c_str(), kAnyResourceKind), E_ACCESSDENIED);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(RemoteCacheGetSize("absent"), 0u);
    EXPECT_FALSE(IsInRemoteCache("absent"));

    // An empty resource is stored and counts as present, yet reading it gives E_FAIL. An absent
    // one gives E_ACCESSDENIED, so the two cases can be told apart.
    ASSERT_EQ(Store("empty", kResourcePicture, ""), 1);
    EXPECT_TRUE(IsInRemoteCache("empty"));
    block = {1};
    EXPECT_EQ(RemoteCacheToBinArray("empty", block), E_FAIL);
    EXPECT_TRUE(block.empty());

    // Identities come from peers: quotes are data, and the unusable ones are refused everywhere.
    const char* pszQuoted = "a'; DROP TABLE x;--";
    ASSERT_EQ(Store(pszQuoted, kResourcePicture, "quoted"), 1);
    EXPECT_EQ(Plain(pszQuoted), Of("quoted"));
    // 38 characters is the length of a GUID text with its braces, 36 + 2, and the longest identity
    // accepted.
    const std::string str38(38, 'i');
    ASSERT_EQ(Store(str38.c_str(), kResourcePicture, "longest"), 1);
    EXPECT_EQ(Plain(str38.c_str()), Of("longest"));
    const std::string str39(39, 'i');
    // Null, empty, one character too long, and three with control characters: tab, line feed and
    // 0x7F. Each goes through every operation, since a check in the store path alone would still
    // let them reach the lookups.
    for (const char* pszId : {(const char*)nullptr, "", str39.c_str(), "tab\there", "line\n", "del\x7F"}) {
        SCOPED_TRACE(pszId ? pszId : "null");
        Bytes bytes = Of("kept as it was");
        EXPECT_EQ(AddBinToRemoteCache(pszId, kResourcePicture, bytes.data(), bytes.size()), 0);
        // A refusal comes before the scrambling: the caller's buffer is as it was and can still be
        // used.
        EXPECT_EQ(bytes, Of("kept as it was"));
        EXPECT_FALSE(IsInRemoteCache(pszId));
        EXPECT_EQ(RemoteCacheGetSize(pszId), 0u);
        EXPECT_EQ(RemoteCacheToBinArray(pszId, block), E_ACCESSDENIED);
        EXPECT_EQ(RemoteCacheToFile(pszId, out.c_str(), kAnyResourceKind), E_ACCESSDENIED);
        EXPECT_FALSE(fs::exists(out));
    }
    // The refused identity begins with these 38 characters. Had it been cut to fit, this record
    // would now hold "kept as it was".
    EXPECT_EQ(Plain(str38.c_str()), Of("longest")) << "39 characters are not cut to 38";
}

TEST_F(ResCacheTest, EveryOperationFailsAtOnceWhileTheTablesAreClosed) {
    fs::path out = m_base.Path() / "out.bin";
    Bytes bytes = Of("content");
    Bytes block;
    ASSERT_FALSE(ResCacheIsOpen());
    EXPECT_EQ(AddBinToRemoteCache("id", kResourcePicture, bytes.data(), bytes.size()), 0);
    EXPECT_EQ(bytes, Of("content"));
    // Closed tables give E_FAIL, while an unknown identity in an open cache gives E_ACCESSDENIED.
    EXPECT_EQ(RemoteCacheToBinArray("id", block), E_FAIL);
    EXPECT_EQ(RemoteCacheToFile("id", out.c_str(), kAnyResourceKind), E_FAIL);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(RemoteCacheGetSize("id"), 0u);
    EXPECT_FALSE(IsInRemoteCache("id"));
    fs::path file = m_base.Write("a.actor", "x");
    EXPECT_EQ(AddLocalSourceToCache(file.c_str(), true), 0);
    EXPECT_FALSE(IsLocalSourceCurrent(file.c_str()));
    RescanLocalSources();
    EXPECT_TRUE(m_shell->m_rec.TakeCalls().empty()) << "no busy display";
    // The store containers' copies through the scene port find nothing open either.
    ScenePort()->AddBinToRemoteCache("id", kResourcePicture, bytes.data(), bytes.size());
    // Opening the cache afterwards shows that the earlier stores were dropped and not kept for
    // later.
    ASSERT_EQ(InitResCache(), 1);
    EXPECT_FALSE(IsInRemoteCache("id"));
    ExitResCache();
    EXPECT_FALSE(IsInRemoteCache("id"));
}

TEST_F(ResCacheTest, TypedLoadsReadTheirKindAndLeaveNoTemporaryFile) {
    ASSERT_EQ(InitResCache(), 1);
    // The baseline for the last check of the test: the loads that go through a temporary file have
    // to remove it, on failure as on success.
    size_t nTemp = TempFiles();
    Bytes jpeg = SmallJpeg();
    ASSERT_FALSE(jpeg.empty());
    ASSERT_EQ(AddBinToRemoteCache("pic", kResourcePicture, jpeg.data(), jpeg.size()), 1);
    DIBHandle hDIB;
    uint8_t* pHeader = nullptr;
    uint8_t* pBits = nullptr;
    ASSERT_EQ(RemoteCacheLoadJpeg("pic", hDIB, &pHeader, &pBits), 1);
    // The two extra pointers lead into the DIB that the handle owns and are not copies, so they
    // are good only as long as the handle keeps it.
    EXPECT_EQ(pHeader, hDIB.Lock());
    EXPECT_EQ(DIBBitCount(pHeader), 16);
    EXPECT_EQ(pBits, DIBBits(pHeader));

    CTriMesh mesh;
    mesh.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
    mesh.AddFace({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, nullptr);
    fs::path meshFile = m_base.Path() / "mesh.srf";
    {
        // The inner block closes the file before its bytes are read back.
        platform::File file(meshFile.string(), platform::File::modeCreate | platform::File::modeWrite);
        ASSERT_TRUE(mesh.Write(file));
    }
    Bytes meshBytes = ReadFile(meshFile);
    ASSERT_EQ(AddBinToRemoteCache("shape", kResourceSurface, meshBytes.data(), meshBytes.size()), 1);
    std::unique_ptr<CTriMesh> pMesh = RemoteCacheLoadMesh("shape");
    ASSERT_TRUE(pMesh);
    EXPECT_EQ(pMesh->FaceCount(), 2);
    ASSERT_EQ(Store("junk", kResourceSurface, "not a mesh"), 1);
    EXPECT_FALSE(RemoteCacheLoadMesh("junk"));

    auto actors = std::make_shared<basetest::CActorsPortFake>();
    CScopedPort<IActorsPort> actorsPort(&InstallActorsPort, actors);
    bool bPicture = true;
    // Stands in for the component loader. It checks that the temporary file it is given holds the
    // plain bytes, not the scrambled ones. bPicture is captured by reference, so the test can
    // switch the picture off between two loads.
    actors->m_fnLoadVTGFile = [&](const char* pszPath, CComponentImage& image) {
        EXPECT_EQ(ReadFile(HostPathOf(pszPath)), Of("vtg bytes"));
        if (bPicture) image.hPicture = DIBCreate(4, 4, 16);
        return true;
    };
    ASSERT_EQ(Store("bitmap", kResourceComponent, "vtg bytes"), 1);
    CComponentImage image;
    EXPECT_EQ(RemoteCacheLoadBitmap("bitmap", image, &pHeader, &pBits), 1);
    EXPECT_EQ(pHeader, image.hPicture.Lock());
    // The loader still returns true but supplies no picture, and that counts as a failure. The
    // image variable is the one filled by the load before, so its earlier picture must not be
    // taken for a result.
    bPicture = false;
    EXPECT_EQ(RemoteCacheLoadBitmap("bitmap", image, &pHeader, &pBits), 0) << "no picture";

    // A kind other than the load's is not read, and says so.
    EXPECT_EQ(RemoteCacheLoadJpeg("shape", hDIB, nullptr, nullptr), 0);
    EXPECT_FALSE(RemoteCacheLoadMesh("pic"));
    EXPECT_EQ(RemoteCacheLoadBitmap("absent", image, nullptr, nullptr), 0);
    // The trace carries the letter of the load, the identity and the error: 80070057 is
    // E_INVALIDARG for a record of another kind, 80070005 is E_ACCESSDENIED for one that is
    // absent.
    EXPECT_TRUE(m_trace.Has("F RCGS J shape x80070057\n")) << m_trace.Text();
    EXPECT_TRUE(m_trace.Has("F RCGS S pic x80070057\n"));
    EXPECT_TRUE(m_trace.Has("F RCGS M absent x80070005\n"));

    std::string strPath;
    ASSERT_TRUE(RemoteCacheToTempFile("pic", strPath));
    EXPECT_EQ(ReadFile(HostPathOf(strPath.c_str())), SmallJpeg());
    // The file belongs to the caller after a successful call, so the test deletes it; otherwise
    // the count below would be one too high. On failure the path comes back empty and there is
    // nothing to delete.
    fs::remove(HostPathOf(strPath.c_str()));
    EXPECT_FALSE(RemoteCacheToTempFile("shape", strPath));
    EXPECT_TRUE(strPath.empty());
    EXPECT_EQ(TempFiles(), nTemp);
}

TEST_F(ResCacheTest, ACachedPictureBecomesASixteenBitTextureOnce) {
    ASSERT_EQ(InitResCache(), 1);
    Bytes jpeg = SmallJpeg();
    ASSERT_EQ(AddBinToRemoteCache("{face}", kResourcePicture, jpeg.data(), jpeg.size()), 1);
    CTexMan& tm = *TheTexMan();
    int32_t n = tm.AccessCacheTex(16, "{face}");
    ASSERT_GE(n, 0);
    EXPECT_EQ(tm.BitCount(n), 16);
    EXPECT_EQ(tm.WidthTable()[n], 8);
    EXPECT_EQ(tm.FindTex("{face}"), n);
    // The second request finds the texture already loaded and returns the same slot. Asking for 24
    // bits fails although the picture is loaded, and the failed request for "{absent}" leaves no
    // entry behind.
    EXPECT_EQ(tm.AccessCacheTex(16, "{face}"), n);
    EXPECT_EQ(tm.AccessCacheTex(24, "{face}"), -1);
    EXPECT_EQ(tm.AccessCacheTex(16, "{absent}"), -1);
    EXPECT_EQ(tm.FindTex("{absent}"), -1);
}

TEST_F(ResCacheTest, LocalFilesAreCopiedOncePerChangeDepthFirst) {
    WriteContainer("Outfits/a.outfit", Id('A'), "A1");
    WriteContainer("Outfits/sub/deeper/d.outfit", Id('D'), "D1");
    WriteContainer("Outfits/sub/b.outfit", Id('B'), "B1");
    WriteContainer("Outfits/z.outfit", Id('F'), "Z1");
    WriteContainer("Actors/c.actor", Id('C'), "C1");
    m_base.Write("Outfits/notes.txt", "not an outfit");
    // Opening the cache runs the rescan itself, so the containers have to be written before this
    // line.
    ASSERT_EQ(InitResCache(), 1);
    Lines calls = m_shell->m_rec.TakeCalls();
    ASSERT_GE(calls.size(), 2u);
    std::string strText = LoadResourceString(143).value_or("");
    ASSERT_FALSE(strText.empty());
    EXPECT_EQ(calls.front(), "BeginBusy " + strText);
    EXPECT_EQ(calls.back(), "EndBusy");
    Lines copied;
    for (const std::string& strCall : calls)
        if (strCall.starts_with("SetBusyText ")) {
            // "SetBusyText " is 12 characters long. What follows must be the same text as in
            // BeginBusy, then a line break, then the bare file name.
            EXPECT_EQ(strCall.substr(12, strText.size() + 1), strText + "\n");
            copied.push_back(strCall.substr(12 + strText.size() + 1));
        }
    // The files of a folder come before those of its subfolders: a and z, then b in sub, then d in
    // sub/deeper. The outfits are finished before the actors begin.
    EXPECT_EQ(copied, (Lines{"a.outfit", "z.outfit", "b.outfit", "d.outfit", "c.actor"}));
    for (auto [cId, pszContent] : {std::pair{'A', "A1"}, {'B', "B1"}, {'D', "D1"}, {'C', "C1"}})
        EXPECT_EQ(Plain(Id(cId).c_str()), Of(pszContent)) << cId;

    // Nothing changed: nothing is copied again.
    EXPECT_EQ(OnResCacheMessage(), 1);
    EXPECT_TRUE(Copied().empty());

    // A new size with the old time is not a change; a new time is.
    fs::path a = m_base.Path() / "Outfits/a.outfit";
    fs::path z = m_base.Path() / "Outfits/z.outfit";
    uint64_t nTime = 0;
    ASSERT_TRUE(GetFileWriteTime(a.c_str(), nTime));
    WriteContainer("Outfits/a.outfit", Id('A'), "A2 longer");
    // Puts the old write time back after the content and size have changed. The time alone
    // decides, so this file is passed over and its cached copy stays "A1".
    ASSERT_TRUE(SetFileTimes(a.c_str(), nTime));
    WriteContainer("Outfits/z.outfit", Id('F'), "Z2");
    // Sets a time that surely differs from the recorded one. Two writes close together might
    // otherwise carry the same time and make the result depend on the speed of the run.
    ASSERT_TRUE(SetFileTimes(z.c_str(), nTime + 36'000'000'000));
    OnResCacheMessage();
    EXPECT_EQ(Copied(), (Lines{"z.outfit"}));
    EXPECT_EQ(Plain(Id('A').c_str()), Of("A1"));
    EXPECT_EQ(Plain(Id('F').c_str()), Of("Z2"));

    // Paths that differ only in the case of a-z are one source.
    ASSERT_EQ(AddLocalSourceToCache("Outfits\\a.outfit", true), 1);
    EXPECT_TRUE(IsLocalSourceCurrent("OUTFITS\\A.OUTFIT"));
    EXPECT_FALSE(IsLocalSourceCurrent("Outfits\\z.outfit")) << "recorded by its full path only";
    char szKey[kLocalSourceKeyMax + 1];
    // Only a to z change: the byte E4 stays as it is, and a slash is not turned into a backslash.
    // The limit of 3 in the next call counts characters without the closing zero, hence the + 1 in
    // the buffer.
    EXPECT_STREQ(UpperCaseCopy(szKey, "a\xE4z/\\b", kLocalSourceKeyMax), "A\xE4Z/\\B");
    EXPECT_STREQ(UpperCaseCopy(szKey, "abcdef", 3), "ABC");

    // A container that cannot be opened is recorded and not tried again until it changes.
    m_base.Write("Actors/broken.actor", "no container");
    // The failed file is named in the busy text once. Its time is recorded despite the failure, so
    // the second rescan leaves it alone.
    OnResCacheMessage();
    EXPECT_EQ(Copied(), (Lines{"broken.actor"}));
    EXPECT_TRUE(m_trace.Has("F sto Op ")) << m_trace.Text();
    OnResCacheMessage();
    EXPECT_TRUE(Copied().empty());
}

TEST_F(ResCacheTest, AMissingOrDamagedCacheIsMadeAnewAndRefilled) {
    WriteContainer("Outfits/a.outfit", Id('A'), "A1");
    WriteContainer("Actors/c.actor", Id('C'), "C1");
    ASSERT_EQ(InitResCache(), 1);
    ASSERT_EQ(Store("peer", kResourcePicture, "from a peer"), 1);
    // Called to empty the recorded list, so that the copies of the first opening are not mixed
    // with those of the next.
    Copied();
    ExitResCache();

    // The table of local sources stays and still lists both files as current. They must be copied
    // all the same, because their content went with the deleted table.
    fs::remove(CacheFile("REMCACHE.DAT"));
    EXPECT_EQ(InitResCache(), 1);
    EXPECT_EQ(Copied(), (Lines{"a.outfit", "c.actor"})) << "every file again";
    EXPECT_EQ(Plain(Id('A').c_str()), Of("A1"));
    // Resources from peers have no local file to be refilled from, so they are gone after the
    // table is made anew.
    EXPECT_FALSE(IsInRemoteCache("peer"));
    EXPECT_FALSE(m_trace.Has("I Del ResC"));
    ExitResCache();

    // Random bytes, as another program might leave them: deleted, made anew, refilled.
    {
        std::ofstream out(CacheFile("REMCACHE.DAT"), std::ios::binary | std::ios::trunc);
        // The bytes follow from i, so each run damages the file in the same way.
        for (int i = 0; i < 4096; ++i) out.put(char(i * 7919 % 251));
    }
    // 0 does not mean that the cache is unusable: it is open and refilled, as the reads below
    // show. It tells the caller that an existing table had to be thrown away, while a table that
    // was simply absent gives 1.
    EXPECT_EQ(InitResCache(), 0);
    EXPECT_TRUE(m_trace.Has("F CR ")) << m_trace.Text();
    EXPECT_TRUE(m_trace.Has("I Del ResC\n"));
    EXPECT_EQ(Copied(), (Lines{"a.outfit", "c.actor"}));
    EXPECT_EQ(Plain(Id('C').c_str()), Of("C1"));
    ExitResCache();

    // The local table in the remote table's place is not the remote table.
    fs::copy_file(CacheFile("LOCSRC.DAT"), CacheFile("REMCACHE.DAT"), fs::copy_options::overwrite_existing);
    EXPECT_EQ(InitResCache(), 0);
    EXPECT_EQ(Copied(), (Lines{"a.outfit", "c.actor"}));
}

TEST_F(ResCacheTest, TwoThreadsStoreAndReadTheirOwnResourcesAtOnce) {
    ASSERT_EQ(InitResCache(), 1);
    constexpr int kRounds = 1500;
    // Each thread uses identities that start with its own letter and a fault list of its own, so
    // the two share nothing in the test but the cache. Faults are collected and reported after the
    // joins.
    auto work = [](char cThread, std::vector<std::string>& faults) {
        for (int i = 0; i < kRounds; ++i) {
            // 100 identities over 1500 rounds: each record is replaced 14 times after it was first
            // stored. The length changes with i % 300, so replacements grow and shrink.
            std::string strId = cThread + std::to_string(i % 100);
            std::string strContent = strId + ":" + std::to_string(i) + std::string(size_t(i % 300), cThread);
            Bytes bytes = Of(strContent);
            if (AddBinToRemoteCache(strId.c_str(), kResourcePicture, bytes.data(), bytes.size()) != 1)
                faults.push_back("store " + strId);
            Bytes block;
            if (RemoteCacheToBinArray(strId.c_str(), block) != 0 || block != Of(strContent))
                faults.push_back("read " + strId);
        }
    };
    std::vector<std::string> faultsA, faultsB;
    std::thread a(work, 'a', std::ref(faultsA));
    std::thread b(work, 'b', std::ref(faultsB));
    a.join();
    b.join();
    EXPECT_TRUE(faultsA.empty()) << faultsA.front();
    EXPECT_TRUE(faultsB.empty()) << faultsB.front();
    // Every record holds its last round; a lock left held would stop this thread for good.
    std::thread check([&] {
        for (char c : {'a', 'b'})
            for (int k = 0; k < 100; ++k) {
                // The last round for each identity. For k = 5 that is i = 1405: identity "a5",
                // content "a5:1405" followed by 1405 % 300 = 205 times the letter.
                int i = kRounds - 100 + k;
                std::string strId = c + std::to_string(i % 100);
                EXPECT_EQ(Plain(strId.c_str()),
                          Of(strId + ":" + std::to_string(i) + std::string(size_t(i % 300), c)));
            }
    });
    check.join();
}

}  // namespace
