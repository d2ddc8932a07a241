// Actors from actor files and from creation-info blocks, over a real source store, template
// cache, scene and resource cache, with the actor records in place of actors and recording
// fakes of the peer link and the space manager.
#include "actors/model/ActorFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/PartMesh.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/assembly/AsmContainer.h"
#include "actors/model/assembly/Assembly.h"
#include "actors/model/testing/ActorRecordsPort.h"
#include "actors/model/tests/PartMeshTestUtil.h"
#include "base/content/Store.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/StoreTamper.h"
#include "geometry/TriMesh.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/files/ScratchFolder.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/tests/MockRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "platform/testing/HostControl.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"

namespace {

namespace fs = std::filesystem;
using actormodeltest::CActorRecord;
using actormodeltest::CActorRecordsPort;

// The class SoulKnight is what makes the soul Knight usable: a soul named in an actor file counts
// only when its class is in the store. Mark is the template for the defaults.
constexpr const char* kScripts =
    "CLASS SoulKnight\nFUNCTION Nothing\nRETURN 0\n"
    "TEMPLATE Mark\nPART HEAD\nJOINT N FROM ORIGIN\nTO HEAD\n";

// Two parts, HEAD and NECK, as an actor file's "*TEMPLATE" holds them: no head line.
constexpr const char* kTemplateBody =
    "PART HEAD\r\n DIM 2 2 2\r\n"
    "PART NECK\r\n DIM 1 1 1\r\n"
    "JOINT J1 FROM ORIGIN 0 0 0\r\n TO HEAD 0 1 0\r\n"
    "JOINT J2 FROM HEAD 0 -1 0\r\n TO NECK 0 1 0";

std::string AtomText(uint32_t nAtom) { return GetAtomText(nAtom); }

// Takes a view and not a C string, so a terminator can be part of the bytes: a view of "Knight"
// with length 7 includes the 0.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// n is the room on the way in and the size used on the way out. compressBound gives room enough
// for any input of that size, and the resize cuts off what was not needed.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& plain) {
    uLongf n = compressBound(uLong(plain.size()));
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress2(out.data(), &n, plain.data(), uLong(plain.size()), 9), Z_OK);
    out.resize(n);
    return out;
}

// Appends low byte first, the order in which WordAt reads: 0x02445566 goes out as 66 55 44 02.
void PutWord(std::vector<uint8_t>& out, uint32_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
}
// Each byte is widened before it is shifted; otherwise a byte of 0x80 or more would be shifted
// into the sign bit of an int. The caller sees to it that four bytes follow the offset.
uint32_t WordAt(const std::vector<uint8_t>& b, size_t o) {
    return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 |
           uint32_t(b[o + 3]) << 24;
}

// Limits the address space to what the process holds and nMore bytes: false when it cannot.
bool LimitAddressSpaceTo(uint64_t nMore) {
    long nPages = 0;
    if (FILE* pFile = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the size of the process in pages. If it cannot be read, 0
        // remains and the function answers false without setting a limit.
        if (std::fscanf(pFile, "%ld", &nPages) != 1) nPages = 0;
        std::fclose(pFile);
    }
    // Counts pages of 4096 bytes: with 10000 pages held and 64 MB more, the limit is 40960000 +
    // 67108864 bytes.
    return nPages > 0 && platformtest::LimitAddressSpace(uint64_t(nPages) * 4096 + nMore);
}

// A block laid out field by field, each length free to lie.
struct CBlockParts {
    uint32_t nFlags = 0;
    std::vector<uint8_t> outfit;
    uint32_t u1 = 0;
    std::vector<uint8_t> tpl;
    uint32_t u2 = 0;
    std::vector<uint8_t> soul;
    // Lengths to write in place of the real ones. When left empty, the size of the bytes is used
    // and the block is consistent.
    std::optional<uint32_t> c1, c2, s;
    // The block is a 0 word, the flags, then outfit and template, each with its stored length and
    // its inflated length in front, and last the soul with one length. That makes seven words, 28
    // bytes besides the contents, with the outfit's stored length at offset 8.
    std::vector<uint8_t> Make() const {
        std::vector<uint8_t> b;
        PutWord(b, 0);
        PutWord(b, nFlags);
        PutWord(b, c1.value_or(uint32_t(outfit.size())));
        PutWord(b, u1);
        b.insert(b.end(), outfit.begin(), outfit.end());
        PutWord(b, c2.value_or(uint32_t(tpl.size())));
        PutWord(b, u2);
        b.insert(b.end(), tpl.begin(), tpl.end());
        PutWord(b, s.value_or(uint32_t(soul.size())));
        b.insert(b.end(), soul.begin(), soul.end());
        return b;
    }
};

SubPartMesh Record(const char* pszSurfaceId) {
    SubPartMesh rec;
    rec.m_surfaceId = SubPartIdentityOf(pszSurfaceId);
    rec.m_nPaintColour = 0x02445566;
    return rec;
}

// The stream with identities is the form that travels in blocks and *OUTFIT2X entries; the other
// form, with names, is used further down for a list's paint.
std::vector<uint8_t> OutfitStream(const std::vector<SubPartMesh>& records) {
    return Bytes(SubPartStreamBytes(records, ESubPartStream::Identities));
}

// The actors in the world bind an actor's template; the records take the newest dynamic one
// when the part graphics are made.
class CDynamicActorsPort : public CActorRecordsPort {
public:
    void ActorNewPartGraphics(CActor* pActor, int32_t nCount) override {
        CActorRecordsPort::ActorNewPartGraphics(pActor, nCount);
        // The number asked for is the next free one, so the template just stored for this actor
        // has the number below it. This holds as long as nothing else stores a dynamic template in
        // between.
        std::string strName = "__tdyn" + std::to_string(NextDynamicTemplateNumber() - 1);
        Of(pActor).m_templates.m_pCurrent = TemplateCache::Get(0, strName.c_str());
        // One entry for each part, as code that builds the parts indexes these arrays by part
        // number.
        Of(pActor).m_corners.resize(size_t(nCount));
        Of(pActor).m_matrices.resize(size_t(nCount));
    }
};

class ActorFiles : public sysfunctest::CScriptSystemTest {
protected:
    // The folders come first because the later steps put files into them. The scene starts before
    // the resource cache, and the assertion stops the test if the cache did not open.
    void SetUp() override {
        CScriptSystemTest::SetUp();
        platform::SetBaseFolder(m_folder.Path());
        platform::SetScratchFolder(m_folder.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        Load(kScripts);
        ActorModelInit();
        SceneInit();
        InitResCache();
        ASSERT_TRUE(ResCacheIsOpen());
        RegPutProductString("Settings", "DefActTemplate", "MARK");
        RegPutProductString("Settings", "DefActOutfit", "RED");
        // The agency has the default pair and nothing else, so any fallback ends at MARK with RED.
        m_pSpaces->m_fnAgencyHasOutfit = [](const std::string& t, const std::string& o) {
            return t == "MARK" && o == "RED";
        };
        // By default this side is the visitor, which sends a file request to the host through
        // RequestPeerFile, and the fake accepts it.
        m_pPeer->m_fnVisiting = [] { return true; };
        m_pPeer->m_fnRequestPeerFile = [](int32_t, const std::string&, int32_t, void*) {
            return true;
        };
        m_ports.emplace(m_pActors, m_pSpaces, m_pPeer, m_pShell, m_pSound);
    }
    // Undoes SetUp in reverse: the ports go first, then cache, scene and actor model, and the
    // folders last, because the cache and the model may still use them while they close.
    void TearDown() override {
        m_ports.reset();
        ExitResCache();
        SceneExit();
        ActorModelExit();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }

    // Keeps the five ports installed while it exists; TearDown ends it by resetting the optional
    // that holds it.
    struct CPorts {
        CPorts(std::shared_ptr<IActorsPort> a, std::shared_ptr<ISpacesPort> s,
               std::shared_ptr<IPeerPort> p, std::shared_ptr<IShellPort> sh,
               std::shared_ptr<ISoundPort> so)
            : m_a(&InstallActorsPort, a),
              m_s(&InstallSpacesPort, s),
              m_p(&InstallPeerPort, p),
              m_sh(&InstallShellPort, sh),
              m_so(&InstallSoundPort, so) {}
        CScopedPort<IActorsPort> m_a;
        CScopedPort<ISpacesPort> m_s;
        CScopedPort<IPeerPort> m_p;
        CScopedPort<IShellPort> m_sh;
        CScopedPort<ISoundPort> m_so;
    };

    // An actor file with the entries given (null: left out).
    std::string ActorFile(const char* pszName, const char* pszTemplate,
                          const std::optional<std::vector<uint8_t>>& outfit,
                          const std::optional<std::vector<uint8_t>>& soul,
                          int nKind = kStoreActor) {
        std::string strPath = (m_folder.Path() / pszName).string();
        CStoreCreator creator(strPath.c_str(), nKind);
        if (pszTemplate) {
            // The length leaves out the terminator, so a reader of the entry gets plain text
            // without a 0 at its end.
            EXPECT_EQ(creator.AddBuffer(pszTemplate, uint32_t(std::strlen(pszTemplate)),
                                        kActorTemplateEntry, kStoreCompressed),
                      0);
        }
        if (outfit) {
            EXPECT_EQ(creator.AddBuffer(outfit->data(), uint32_t(outfit->size()),
                                        kActorOutfit2XEntry, kStoreCompressed),
                      0);
        }
        if (soul) {
            // The soul is stored without compression, unlike the other two entries, and goes into
            // a block as it stands.
            EXPECT_EQ(creator.AddBuffer(soul->data(), uint32_t(soul->size()), kActorSoulEntry, 0),
                      0);
        }
        // The file is complete only after Commit, so a path is returned for reading and not
        // before.
        EXPECT_EQ(creator.Commit(), 0);
        return strPath;
    }
    CActorDescRef FileDesc(const std::string& strPath) {
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->InitFromFile("Home", "Ann", strPath.c_str());
        return desc;
    }
    // Stands for a description that came from a peer: it has no path, both flags are set, and all
    // it can be built from is the block.
    CActorDescRef PackageDesc(std::vector<uint8_t> block) {
        CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
        desc->InitFromFile("", "Ann", nullptr);
        desc->m_dwFlags = kActorDescFileBased | kActorDescReceived;
        desc->m_creationInfo = std::move(block);
        return desc;
    }
    // A block of the two-part template with the records.
    std::vector<uint8_t> Block(const std::vector<SubPartMesh>& records, const char* pszBody,
                               const char* pszSoul = "Knight") {
        CBlockParts parts;
        std::vector<uint8_t> outfit = OutfitStream(records);
        parts.outfit = Deflate(outfit);
        // u1 and u2 are the sizes after inflating, and the reader holds the streams to them
        // exactly.
        parts.u1 = uint32_t(outfit.size());
        parts.tpl = Deflate(Bytes(pszBody));
        parts.u2 = uint32_t(std::strlen(pszBody));
        // One more than strlen, so that the terminator travels too; a soul without it is refused.
        parts.soul = Bytes(std::string_view(pszSoul, std::strlen(pszSoul) + 1));
        return parts.Make();
    }
    // Puts a real surface into the cache under the given identity, so a part whose record names it
    // can be built without asking a peer.
    void CacheCube(const char* pszId) {
        fs::path path = m_folder.Path() / (std::string(pszId) + ".srf");
        CTriMesh mesh;
        mesh.AddBox(CVector{0, 0, 0}, CVector{10, 10, 10});
        {
            // The inner block ends the file object before the bytes are read back, so everything
            // written has reached the file.
            platform::File file(path.string(),
                                platform::File::modeCreate | platform::File::modeWrite);
            ASSERT_TRUE(mesh.Write(file));
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(AddBinToRemoteCache(pszId, kResourceSurface, bytes.data(), bytes.size()), 1);
    }
    static CActorRecord& Of(const std::shared_ptr<CActor>& p) {
        return CActorRecordsPort::Of(p.get());
    }
    static bool Stored(uint32_t nKind, const std::string& strName) {
        // Find is used and not Add, so asking for a name does not create it: an unknown name gives
        // 0 and counts as not stored.
        uint32_t nAtom = Symbols.Find(strName.c_str());
        return nAtom && TheAkasha()->IsSource(nKind, nAtom, nullptr);
    }
    // Taking the calls also empties the record, so a second call returns just what was requested
    // since the first. The prefix matches requests to the host as well as those on a given
    // connection.
    std::vector<std::string> Requests() {
        std::vector<std::string> out;
        for (const std::string& s : m_pPeer->m_rec.TakeCalls())
            if (s.starts_with("RequestPeerFile")) out.push_back(s);
        return out;
    }

    scenetest::CSceneEnv m_env;
    // Shared with the installed port, so the tests can set its flags and read its calls while the
    // code under test is using it.
    std::shared_ptr<CDynamicActorsPort> m_pActors = std::make_shared<CDynamicActorsPort>();
    std::shared_ptr<basetest::CSpacesPortFake> m_pSpaces =
        std::make_shared<basetest::CSpacesPortFake>();
    std::shared_ptr<basetest::CPeerPortFake> m_pPeer = std::make_shared<basetest::CPeerPortFake>();
    std::shared_ptr<basetest::CShellPortFake> m_pShell =
        std::make_shared<basetest::CShellPortFake>();
    std::shared_ptr<basetest::CSoundPortFake> m_pSound =
        std::make_shared<basetest::CSoundPortFake>();
    std::optional<CPorts> m_ports;
};

// ---- the creation-info block of an actor file ----

TEST_F(ActorFiles, TheBlockCarriesTheThreeEntriesAsStored) {
    std::vector<uint8_t> outfit = OutfitStream({Record("S1"), Record("S2")});
    std::vector<uint8_t> soul = Bytes(std::string_view("Knight", 7));
    std::string strPath = ActorFile("golden.actor", kTemplateBody, outfit, soul);
    CActorDescRef desc = FileDesc(strPath);
    std::shared_ptr<CActor> pActor = m_pActors->NewActor();
    // The sex of the actor decides the block's flags word: 1 for a female actor, and 0 for a male
    // one or for none at all.
    Of(pActor).m_bFemale = true;
    ASSERT_EQ(AD::ERCI(*desc, pActor.get()), 1);

    CStore store;
    ASSERT_EQ(store.Open(strPath.c_str()), 0);
    const StoreEntry* pOutfit = store.Find(kActorOutfit2XEntry);
    const StoreEntry* pTemplate = store.Find(kActorTemplateEntry);
    // The sizes as stored, not inflated: the block carries the compressed bytes of outfit and
    // template unchanged, so nothing is unpacked and packed again on the sending side.
    uint32_t c1 = ms::GetEntryStoredSize(pOutfit), c2 = ms::GetEntryStoredSize(pTemplate);
    std::vector<uint8_t> storedOutfit(c1), storedTemplate(c2);
    // Reads the entries without inflating them, so the expected block is put together
    // independently of ERCI.
    ASSERT_EQ(store.ReadRaw(pOutfit, storedOutfit.data(), c1), c1);
    ASSERT_EQ(store.ReadRaw(pTemplate, storedTemplate.data(), c2), c2);

    CBlockParts expect;
    expect.nFlags = 1;
    expect.outfit = storedOutfit;
    expect.u1 = uint32_t(outfit.size());
    expect.tpl = storedTemplate;
    expect.u2 = uint32_t(std::strlen(kTemplateBody));
    expect.soul = soul;
    const std::vector<uint8_t>& block = desc->m_creationInfo;
    EXPECT_EQ(block, expect.Make());
    EXPECT_EQ(block.size(), 28 + c1 + c2 + soul.size());
    EXPECT_EQ(WordAt(block, 8), c1);

    // A block once made stays; a male actor's would have flag 0.
    Of(pActor).m_bFemale = false;
    // The second call answers 1 and leaves the block alone. The flags word is still 1 although the
    // actor is male by now.
    EXPECT_EQ(AD::ERCI(*desc, pActor.get()), 1);
    EXPECT_EQ(WordAt(desc->m_creationInfo, 4), 1u);
    CActorDescRef male = FileDesc(strPath);
    ASSERT_EQ(AD::ERCI(*male, pActor.get()), 1);
    EXPECT_EQ(WordAt(male->m_creationInfo, 4), 0u);
    CActorDescRef noActor = FileDesc(strPath);
    ASSERT_EQ(AD::ERCI(*noActor, nullptr), 1);
    EXPECT_EQ(WordAt(noActor->m_creationInfo, 4), 0u);

    // Seeds of the fuzz target of the block reader come from here.
    if (const char* pszSeeds = std::getenv("TESS_CREATION_INFO_SEEDS")) {
        // Runs only when the environment names a folder, and writes the block made above as a file
        // there.
        std::ofstream(fs::path(pszSeeds) / "erci-two-parts", std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    }
}

TEST_F(ActorFiles, NoBlockForOtherDescriptionsPathsOrFiles) {
    CActorDescRef plain = CActorDescRef::Adopt(CActorDesc::New());
    plain->Init("", "Ann", "MARK", "RED", nullptr);
    // A description that is not file based needs no block. That is a success, not a failure, and
    // the block stays empty.
    EXPECT_EQ(AD::ERCI(*plain, nullptr), 1);
    EXPECT_TRUE(plain->m_creationInfo.empty());

    // File based but without a path, there is nothing to read and the answer is 0.
    EXPECT_EQ(AD::ERCI(*FileDesc(""), nullptr), 0);

    std::string strMissing = (m_folder.Path() / "none.actor").string();
    EXPECT_EQ(AD::ERCI(*FileDesc(strMissing), nullptr), 0);
    EXPECT_NE(Trace().find("F AD::ERCI O " + strMissing), std::string::npos);

    std::string strPath = ActorFile("nooutfit.actor", kTemplateBody, std::nullopt,
                                    Bytes(std::string_view("Knight", 7)));
    CActorDescRef desc = FileDesc(strPath);
    // An actor file without its outfit gives no block at all: template and soul are there, but no
    // partial block is left in the description.
    EXPECT_EQ(AD::ERCI(*desc, nullptr), 0);
    EXPECT_TRUE(desc->m_creationInfo.empty());
    EXPECT_NE(Trace().find("NF AD::ERCI *OUTFIT2X in " + strPath), std::string::npos);
}

TEST_F(ActorFiles, EntrySizesBeyondTheFileAreRefusedBeforeAnyAllocation) {
    // Each a file of little more than a hundred bytes whose entry claims nearly 4 GB.
    struct Case {
        const char* pszName;
        const char* pszEntry;
        uint32_t nFlags;
        // A 0 here means that the size already in the entry stays, so a case can falsify the
        // inflated size, the stored size or both.
        uint32_t nSize, nStored;  // 0: as stored
    };
    const Case cases[] = {
        {"soul size", kActorSoulEntry, 0, 0xFFFFFFF0u, 0},
        {"plain outfit size", kActorOutfit2XEntry, 0, 0xFFFFFFF0u, 0xFFFFFFF0u},
        {"plain outfit beyond its bytes", kActorOutfit2XEntry, 0, 0xFFFFFFF0u, 0},
        {"packed outfit stored size", kActorOutfit2XEntry, kStoreCompressed, 0, 0xFFFFFFF0u},
        {"template size", kActorTemplateEntry, kStoreCompressed, 0xFFFFFFF0u, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strPath =
            ActorFile(("huge" + std::to_string(n++) + ".actor").c_str(), "PART A",
                      Bytes(std::string_view("\0\0\0\0", 4)), Bytes(std::string_view("K", 2)));
        {
            CStore store;
            ASSERT_EQ(store.Open(strPath.c_str()), 0);
            const StoreEntry* pEntry = store.Find(c.pszEntry);
            ASSERT_NE(pEntry, nullptr);
            // The sizes are sound before they are changed, so the refusal further down is due to
            // the changed size and not to the way the file was made.
            EXPECT_TRUE(store.EntrySizesHold(pEntry));
            // Must happen while the store is still open, because the entry supplies the sizes that
            // are to stay as they are.
            ASSERT_TRUE(basetest::TamperStoreEntry(strPath, c.pszEntry, c.nFlags,
                                                   c.nSize ? c.nSize : pEntry->nSize,
                                                   c.nStored ? c.nStored : pEntry->nStoredSize));
        }
        EXPECT_LT(fs::file_size(strPath), 400u);
        CStore store;
        ASSERT_EQ(store.Open(strPath.c_str()), 0);
        // The same check as above now fails for a file of under 400 bytes. Readers can ask this
        // before they allocate a buffer of the claimed size.
        EXPECT_FALSE(store.EntrySizesHold(store.Find(c.pszEntry)));
        store.Close();

        // Within 64 MB more than the process holds: 4 GB asked for would end the child.
        CActorDescRef desc = FileDesc(strPath);
        // Done in a child process, because the limit on the address space would hold for the rest
        // of the test program too. The exit code tells which step failed: 10 the limit, 11 the
        // result, 12 a block left behind.
        const int nChild = testsupport::InChild([&] {
            if (!LimitAddressSpaceTo(64u << 20)) return 10;
            if (AD::ERCI(*desc, nullptr) != 0) return 11;
            if (!desc->m_creationInfo.empty()) return 12;
            CActorDescRef again = FileDesc(strPath);
            // The result does not matter here; building from such a file just has to return
            // without running into the memory limit.
            static_cast<void>(CActorDesc::MakeFromActorFile(*again));
            return 0;
        });
        EXPECT_EQ(nChild, 0);
        // Done once more in this process without the limit, and then the trace is searched for the
        // path and the name of the damaged entry.
        EXPECT_EQ(AD::ERCI(*desc, nullptr), 0);
        EXPECT_NE(Trace().find("F AD::ERCI actor file " + strPath + " damaged: " + c.pszEntry),
                  std::string::npos)
            << Trace();
    }
}

// ---- souls and dynamic templates ----

TEST_F(ActorFiles, SoulsComeFromTheFileOnlyWhenTheirClassIsStored) {
    struct Case {
        const char* pszName;
        std::optional<std::vector<uint8_t>> soul;
        const char* pszSoul;
    };
    // Male is the answer whenever the entry is of no use: absent, empty, 256 bytes long, or naming
    // a soul without a stored class. Bishop has no class SoulBishop, whereas kScripts defines
    // SoulKnight.
    const Case cases[] = {
        {"no entry", std::nullopt, "Male"},
        {"0 bytes", std::vector<uint8_t>{}, "Male"},
        {"256 bytes", std::vector<uint8_t>(256, 'K'), "Male"},
        {"class missing", Bytes(std::string_view("Bishop", 7)), "Male"},
        {"class stored", Bytes(std::string_view("Knight", 7)), "Knight"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strPath = ActorFile(("soul" + std::to_string(n++) + ".actor").c_str(),
                                        kTemplateBody, OutfitStream({}), c.soul);
        CStore store;
        ASSERT_EQ(store.Open(strPath.c_str()), 0);
        EXPECT_EQ(AtomText(SoulFromActorFile(store)), c.pszSoul);
    }
}

TEST_F(ActorFiles, ActorsFromFilesTakeTheNextDynamicTemplates) {
    std::string strPath = ActorFile("two.actor", kTemplateBody, OutfitStream({}),
                                    Bytes(std::string_view("Knight", 7)));
    // The number is noted before the first actor because it depends on what ran earlier; the
    // checks count on from it.
    int32_t nFirst = NextDynamicTemplateNumber();
    std::vector<std::shared_ptr<CActor>> actors;
    for (int i = 0; i < 2; ++i) {
        // The description here is a temporary whose own reference ends with the statement, so an
        // actor that goes on using it must hold a reference itself.
        std::shared_ptr<CActor> pActor = CActorDesc::MakeFromActorFile(*FileDesc(strPath));
        ASSERT_TRUE(pActor);
        EXPECT_EQ(AtomText(Of(pActor).m_nSoul), "Knight");
        EXPECT_EQ(AtomText(Of(pActor).m_nHouse), "Home");
        actors.push_back(pActor);
    }
    // Two actors from one file get two templates: with nFirst = 5, they would be __tdyn5 and
    // __tdyn6. The names are not shared, although the text is the same.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Stored(kSourceTemplate, "__tdyn" + std::to_string(nFirst + i))) << i;
    EXPECT_EQ(NextDynamicTemplateNumber(), nFirst + 2);
    std::shared_ptr<const CTemplate> pTemplate =
        TemplateCache::Get(0, ("__tdyn" + std::to_string(nFirst)).c_str());
    ASSERT_TRUE(pTemplate);
    EXPECT_EQ(pTemplate->PartCount(), 2u);
}

TEST_F(ActorFiles, ActorFileFailuresAreTraced) {
    // A sound container of the wrong kind: it can be opened, but it is marked as an outfit and not
    // as an actor.
    std::string strOutfit =
        ActorFile("outfit.pkg", kTemplateBody, std::nullopt, std::nullopt, kStoreOutfit);
    std::string strNoTemplate = ActorFile("notpl.actor", nullptr, OutfitStream({}), std::nullopt);
    std::string strJunk = (m_folder.Path() / "junk.actor").string();
    // The stream is a temporary, so the file is written and closed by the end of this statement.
    std::ofstream(strJunk) << "not a container at all, not at all";
    std::string strMissing = (m_folder.Path() / "missing.actor").string();
    struct Case {
        std::string strPath;
        std::string strTrace;
    };
    // The failures in the order in which they can occur: file not there, not a container, the
    // wrong kind of container, no template entry. The traces differ, so the log tells which step
    // ended the build.
    const Case cases[] = {
        {strMissing, "NF .a '" + strMissing + "'"},
        {strJunk, "F mso '" + strJunk + "'"},
        {strOutfit, "F ms '" + strOutfit + "' not .a (2)"},
        {strNoTemplate, "F ms '" + strNoTemplate + "' tpl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strPath);
        EXPECT_FALSE(CActorDesc::MakeFromActorFile(*FileDesc(c.strPath)));
        EXPECT_NE(Trace().find(c.strTrace), std::string::npos);
    }
    std::string strGood = ActorFile("good.actor", kTemplateBody, OutfitStream({}), std::nullopt);
    // The file itself is good here; the failure comes from the actor's own build, the last step.
    m_pActors->m_bFileBuilds = false;
    EXPECT_FALSE(CActorDesc::MakeFromActorFile(*FileDesc(strGood)));
    EXPECT_NE(Trace().find("F ms '" + strGood + "' bld"), std::string::npos);
}

TEST_F(ActorFiles, CreateBuildsFromTheFileOrFallsBackToTheDefaults) {
    std::string strPath = ActorFile("create.actor", kTemplateBody, OutfitStream({}),
                                    Bytes(std::string_view("Knight", 7)));
    CActorDescRef desc = FileDesc(strPath);
    std::shared_ptr<CActor> pActor = desc->Create(true);
    ASSERT_TRUE(pActor);
    // The file flag stays when the file could be used. The second half of the test shows it
    // cleared once the defaults have taken over.
    EXPECT_EQ(desc->m_dwFlags & kActorDescFileBased, kActorDescFileBased);
    EXPECT_EQ(AtomText(Of(pActor).m_nSoul), "Knight");
    std::vector<std::string> calls = m_pActors->m_rec.TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "BuildFromActorFile"), calls.end());
    // BuildGraphics is the way of agency outfits; an actor from a file must not go through it as
    // well.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "BuildGraphics RED"), calls.end());

    CActorDescRef missing = FileDesc((m_folder.Path() / "gone.actor").string());
    // Create itself still succeeds when the file is gone: the description is turned into MARK with
    // RED and built in the ordinary way.
    pActor = missing->Create(true);
    ASSERT_TRUE(pActor);
    EXPECT_EQ(missing->m_dwFlags & kActorDescFileBased, 0u);
    EXPECT_STREQ(missing->m_szTemplate, "MARK");
    calls = m_pActors->m_rec.TakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "BuildGraphics RED"), calls.end());
}

// ---- actors from blocks ----

TEST_F(ActorFiles, ARecordCountOtherThanThePartCountBuildsNoActor) {
    // One record for a template of two parts. Records are matched to parts by position, so a
    // different count is refused instead of leaving a part without its record.
    CActorDescRef desc = PackageDesc(Block({Record("S1")}, kTemplateBody));
    EXPECT_FALSE(CActorDesc::MakeFromPackage(*desc));
    EXPECT_NE(Trace().find("F ms R 'Ann' 1 != 2"), std::string::npos);
    EXPECT_EQ(desc->m_pBuiltActor, nullptr);
    // The records read from the block are freed again on this failure, and no half-built actor is
    // remembered in the description.
    EXPECT_TRUE(desc->m_partRecords.empty());
}

// With both surfaces in the cache nothing has to be waited for: the parts are built during the
// call, no request is sent, and the records, needed just for building, are freed before it
// returns.
TEST_F(ActorFiles, WithEveryFileCachedEveryPartIsBuiltAtOnce) {
    CacheCube("S1");
    CacheCube("S2");
    CActorDescRef desc = PackageDesc(Block({Record("S1"), Record("S2")}, kTemplateBody));
    std::shared_ptr<CActor> pActor = CActorDesc::MakeFromPackage(*desc);
    ASSERT_TRUE(pActor);
    EXPECT_EQ(AtomText(Of(pActor).m_nSoul), "Knight");
    std::span<ActorGD> parts = ActorGDSpan(Of(pActor).m_parts);
    ASSERT_EQ(parts.size(), 2u);
    // The first record went to HEAD and the second to NECK, in the order of the template.
    EXPECT_EQ(parts[0].m_strMesh, "S1");
    EXPECT_EQ(parts[1].m_strMesh, "S2");
    EXPECT_GE(parts[0].m_nChunk, 0);
    EXPECT_TRUE(desc->m_partRecords.empty()) << "records freed";
    EXPECT_TRUE(Requests().empty());
    // The actor is shown once it is built, and the marks of a build in progress are gone.
    EXPECT_TRUE(Of(pActor).m_state.m_bVisible);
    EXPECT_TRUE(Of(pActor).m_bBuildFlagsCleared);
}

TEST_F(ActorFiles, AMissingSurfaceIsAskedForOnceAndBuiltWhenItArrives) {
    CacheCube("S1");
    CActorDescRef desc = PackageDesc(Block({Record("S1"), Record("S2")}, kTemplateBody));
    m_pPeer->m_rec.TakeCalls();
    std::shared_ptr<CActor> pActor = CActorDesc::MakeFromPackage(*desc);
    ASSERT_TRUE(pActor);
    std::span<ActorGD> parts = ActorGDSpan(Of(pActor).m_parts);
    EXPECT_EQ(parts[0].m_strMesh, "S1");
    // A part whose surface is not there yet gets the placeholder mesh, so the actor can be shown
    // at once with the other part complete.
    EXPECT_EQ(parts[1].m_strMesh, kPlaceholderMesh);
    EXPECT_EQ(Requests(), std::vector<std::string>{"RequestPeerFile 2 S2 17"});
    ASSERT_NE(desc->FindRequest("S2"), nullptr);
    // A file already asked for counts as requested: the answer is 1, but no second request goes
    // out.
    EXPECT_EQ(desc->RequestFile("S2", 2, false, nullptr), 1);
    EXPECT_TRUE(Requests().empty()) << "asked once";
    EXPECT_TRUE(Of(pActor).m_state.m_bVisible);
    // Both records are kept, including that of the finished part, as long as one part still waits
    // for its surface.
    EXPECT_EQ(desc->m_partRecords.size(), 2u);

    // The surface has to be in the cache before its arrival is announced, because RequestArrived
    // builds the waiting parts from there.
    CacheCube("S2");
    desc->RequestArrived("S2");
    EXPECT_EQ(desc->FindRequest("S2"), nullptr);
    // Looks through the span taken before the arrival: the part is rebuilt in place, and the array
    // of parts is not replaced.
    EXPECT_EQ(parts[1].m_strMesh, "S2");
    EXPECT_TRUE(desc->m_partRecords.empty());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(ActorFiles, RequestsGoToTheConnectionTheHostOrThePeersVisitor) {
    CActorDescRef desc = PackageDesc({});
    desc->m_dwIPAddr = 0x0100007Fu;
    // The number's value is never used; its address serves as a connection that can be recognised.
    int nConnection = 0;
    m_pPeer->m_fnRequestPeerFileOn = [&](void* p, int32_t, const std::string&, int32_t, void*) {
        return p == &nConnection;
    };
    // A connection that is given is used directly, without asking first whether this side is
    // visiting.
    EXPECT_EQ(desc->RequestFile("A", 10, false, &nConnection), 1);
    EXPECT_EQ(m_pPeer->m_rec.TakeCalls(), std::vector<std::string>{"RequestPeerFileOn 10 A 17"});

    // Without a connection, a visitor asks the host by RequestPeerFile. The calls show that the
    // question about visiting comes first.
    EXPECT_EQ(desc->RequestFile("B", 14, false, nullptr), 1);
    EXPECT_EQ(m_pPeer->m_rec.TakeCalls(),
              (std::vector<std::string>{"Visiting", "RequestPeerFile 14 B 17"}));

    m_pPeer->m_fnVisiting = [] { return false; };
    // On the host's side the request goes to the visitor with the description's address. As long
    // as none is found the answer is 0, and the request is not remembered either, so it can be
    // made again later.
    EXPECT_EQ(desc->RequestFile("C", 2, false, nullptr), 0) << "no visitor of that address";
    m_pSpaces->m_fnFindVisitor = [&](uint32_t dw) {
        return dw == 0x0100007Fu ? &nConnection : nullptr;
    };
    EXPECT_EQ(desc->RequestFile("C", 2, false, nullptr), 1);
    // A, B and C. The failed attempt for C left no entry, and the later one that succeeded left
    // one.
    ASSERT_EQ(desc->m_requests.size(), 3u);
    EXPECT_EQ(desc->m_requests[2].m_nKind, 2);

    // A renewed request is sent again and not remembered twice.
    m_pPeer->m_rec.TakeCalls();
    // The remembered kind is used for the renewal, so the name alone is enough; a name never
    // requested gives 0.
    EXPECT_EQ(desc->RenewRequest("C"), 1);
    EXPECT_EQ(m_pPeer->m_rec.TakeCalls(),
              (std::vector<std::string>{"Visiting", "RequestPeerFileOn 2 C 17"}));
    EXPECT_EQ(desc->m_requests.size(), 3u);
    EXPECT_EQ(desc->RenewRequest("unknown"), 0);
}

// ---- hostile blocks ----

TEST_F(ActorFiles, HostileBlocksBuildNothing) {
    std::vector<uint8_t> outfit = OutfitStream({Record("S1"), Record("S2")});
    // Builds a sound block anew for every case, so one case's damage does not reach the next.
    auto good = [&] {
        CBlockParts p;
        p.outfit = Deflate(outfit);
        p.u1 = uint32_t(outfit.size());
        p.tpl = Deflate(Bytes(kTemplateBody));
        p.u2 = uint32_t(std::strlen(kTemplateBody));
        p.soul = Bytes(std::string_view("Knight", 7));
        return p;
    };
    // The outfit claims three records, one past the inflated bytes.
    std::vector<uint8_t> three = outfit;
    // Raises the record count from 2 to 3 while the bytes stay those of two records. The stream
    // inflates without error, and just the reading of the third record can notice.
    three[0] = 3;
    struct Case {
        const char* pszName;
        std::function<void(CBlockParts&)> fnSpoil;
        // Set where the damage lies in the template's stream or inflated size. CGD2 reads the
        // records alone and still succeeds there, but no actor may come of it.
        bool bRecordsRead = false;  // the spoilt field is not the outfit's
    };
    // The lengths are spoilt by one as well as hugely, as an off-by-one is caught by other checks
    // than a huge value. The limits count too: u1 may not exceed 4 MiB, so 4194305 is refused
    // before anything is inflated.
    const Case cases[] = {
        {"c1 too large", [](CBlockParts& p) { p.c1 = uint32_t(p.outfit.size() + 1); }},
        {"c2 huge", [](CBlockParts& p) { p.c2 = 0xFFFFFFF0u; }},
        {"s short", [](CBlockParts& p) { p.s = uint32_t(p.soul.size() - 1); }},
        {"u1 huge", [](CBlockParts& p) { p.u1 = 0xFFFFFFFFu; }},
        {"u1 above 4 MiB", [](CBlockParts& p) { p.u1 = (4u << 20) + 1; }},
        {"u2 huge", [](CBlockParts& p) { p.u2 = 0x7FFFFFFFu; }},
        {"u2 at the store's limit", [](CBlockParts& p) { p.u2 = 65531; }},
        {"u1 one short", [](CBlockParts& p) { --p.u1; }},
        {"u2 one long", [](CBlockParts& p) { ++p.u2; }, true},
        {"soul without NUL", [](CBlockParts& p) { p.soul = Bytes("Knight"); }},
        {"soul of 256 bytes", [](CBlockParts& p) { p.soul.assign(256, 0); }},
        {"template not zlib", [](CBlockParts& p) { p.tpl = Bytes(kTemplateBody); }, true},
        {"records past the bytes",
         [&](CBlockParts& p) {
             // The inflated size is set to match the changed stream, so the record count is the
             // one thing that is wrong.
             p.outfit = Deflate(three);
             p.u1 = uint32_t(three.size());
         }},
    };
    {
        CActorDescRef desc = PackageDesc(good().Make());
        // The control: without damage the block is read and gives two records. Otherwise the cases
        // below could fail for a reason they all share.
        ASSERT_TRUE(ReadCreationInfo(desc->m_creationInfo)) << "the unspoilt block is sound";
        ASSERT_EQ(AD::CGD2(*desc), 1);
        EXPECT_EQ(desc->m_partRecords.size(), 2u);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CBlockParts p = good();
        c.fnSpoil(p);
        CActorDescRef desc = PackageDesc(p.Make());
        m_pActors->m_rec.TakeCalls();
        EXPECT_FALSE(CActorDesc::MakeFromPackage(*desc));
        // Whatever was read before the failure has been freed again, so the CGD2 call after this
        // starts from an empty list.
        EXPECT_TRUE(desc->m_partRecords.empty());
        EXPECT_EQ(AD::CGD2(*desc), c.bRecordsRead ? 1 : 0);
    }
}

// The text of a peer's template is stored as source, so it may hold no head line of another
// definition and no command line. Either would put something besides the one template into the
// store.
TEST_F(ActorFiles, TemplateTextsWithHeadersOrCommandsAreRefused) {
    // The headers for a function, a class and a second template, and the command line both at the
    // start of a line and indented, since leading blanks must not hide it.
    const char* texts[] = {
        "PART HEAD\r\nFUNCTION Evil\r\nRETURN 0",
        "PART HEAD\r\n----#E Beep()\r\n",
        "PART HEAD\r\n  ----#E Beep()",
        "CLASS Evil\r\nPART HEAD",
        "TEMPLATE Other\r\nPART HEAD",
    };
    for (const char* pszText : texts) {
        SCOPED_TRACE(pszText);
        EXPECT_FALSE(IsPlainTemplateText(pszText));
        int32_t nBefore = NextDynamicTemplateNumber();
        CActorDescRef desc = PackageDesc(Block({Record("S1"), Record("S2")}, pszText));
        EXPECT_FALSE(CActorDesc::MakeFromPackage(*desc));
        // The number would have moved on if the text had reached the store, so the refusal comes
        // before that.
        EXPECT_EQ(NextDynamicTemplateNumber(), nBefore) << "nothing stored";
        EXPECT_NE(Trace().find("F ms R 'Ann' tpl"), std::string::npos);

        std::string strPath = ActorFile("evil.actor", pszText, OutfitStream({}), std::nullopt);
        // The same text in an actor file is refused too: the rule holds for files as well as for
        // blocks from peers.
        EXPECT_FALSE(CActorDesc::MakeFromActorFile(*FileDesc(strPath)));
    }
    // Looks in the store itself after all the texts have been tried, in case a refused text had
    // left a definition there.
    EXPECT_FALSE(Stored(kSourceFunction, "Evil"));
    EXPECT_FALSE(Stored(kSourceClass, "Evil"));
    EXPECT_FALSE(Stored(kSourceTemplate, "Other"));
    EXPECT_TRUE(IsPlainTemplateText(kTemplateBody));
}

TEST_F(ActorFiles, InflateFillsExactlyTheGivenBytes) {
    std::vector<uint8_t> plain = Bytes("0123456789");
    std::vector<uint8_t> packed = Deflate(plain);
    // The stream inflates to ten bytes. Nine is too little room and eleven would leave a byte
    // unfilled; both are failures, because the size has to match exactly.
    for (size_t n : {size_t(9), size_t(10), size_t(11)}) {
        SCOPED_TRACE(n);
        // Four bytes more than are handed over, all 0xAB, so a write beyond the end of the span
        // can be seen.
        std::vector<uint8_t> out(n + 4, 0xAB);
        EXPECT_EQ(InflateExact(packed, std::span<uint8_t>(out).first(n)), n == 10);
        EXPECT_EQ(out[n], 0xAB) << "nothing past the bytes given";
    }
    std::vector<uint8_t> empty = Deflate({});
    // An empty stream into no room is an exact match, while ten bytes into no room are not.
    EXPECT_TRUE(InflateExact(empty, {}));
    EXPECT_FALSE(InflateExact(packed, {}));
}

// ---- part lists from live actors ----

constexpr const char* kThreeParts =
    "PART HEAD\r\n DIM 2 2 2\r\n"
    "PART Neck\r\n DIM 1 1 1\r\n"
    "PART Chest\r\n DIM 3 3 3\r\n"
    "JOINT J1 FROM ORIGIN 0 0 0\r\n TO HEAD 0 1 0\r\n"
    "JOINT J2 FROM HEAD 0 -1 0\r\n TO Neck 0 1 0\r\n"
    "JOINT J3 FROM Neck 0 0 0\r\n TO Chest 0 0 0";

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST_F(ActorFiles, AListFromAnActorHoldsHeadFirstThenTheRestReversed) {
    // Built straight from the text, without a number or a place among the dynamic templates.
    std::shared_ptr<const CTemplate> pTemplate = TemplateFromText(kThreeParts, "test");
    ASSERT_TRUE(pTemplate);
    std::shared_ptr<CActor> pActor = m_pActors->NewActor();
    Of(pActor).m_templates.m_pCurrent = pTemplate;
    Of(pActor).m_parts = NewActorGDArray(3);
    std::span<ActorGD> parts = ActorGDSpan(Of(pActor).m_parts);
    parts[1].m_strMesh = "neck";
    parts[1].m_dwFlags = kGDPlainColour | 0x1;
    parts[1].m_crColor = 0x02112233;
    // A file-based actor whose file is gone: the list comes from the graphics alone.
    std::string strGone = (m_folder.Path() / "gone.actor").string();
    Of(pActor).m_desc = FileDesc(strGone);

    AsmPartList list;
    // Starts with a part already in the list; the three names found below show that FromActor
    // replaces the old contents and does not add to them.
    list.Append(std::make_unique<AsmPart>());
    // A missing file is traced, but the answer is still 0, since template and graphics are enough
    // for a list.
    EXPECT_EQ(list.FromActor(pActor.get()), 0);
    std::vector<std::string> names;
    for (const AsmPart* p = list.m_pHead.get(); p; p = p->m_pNext.get())
        names.push_back(Upper(AtomText(p->m_nName)));
    // The template's order is HEAD, Neck, Chest. HEAD is kept in front and the others are put in
    // behind it one after the other, which turns them round.
    EXPECT_EQ(names, (std::vector<std::string>{"HEAD", "CHEST", "NECK"}));
    EXPECT_NE(Trace().find("F IFA " + strGone), std::string::npos);

    const AsmPart& neck = *list.m_pHead->m_pNext->m_pNext;
    // The place in the list has changed, but the part still knows its number in the actor's
    // template.
    EXPECT_EQ(neck.m_nTemplateIndex, 1);
    EXPECT_EQ(Upper(AtomText(neck.m_nParent)), "HEAD");
    EXPECT_EQ(Upper(AtomText(list.m_pHead->m_nParent)), "ORIGIN");
    EXPECT_EQ(neck.m_strSurface, "neck");
    // The flags of the part's graphics are taken over, and the prelit flag is added because no
    // record was there to make the part from.
    EXPECT_EQ(neck.m_nFlags, kGDPlainColour | 0x1 | kAsmPartPrelit);
    EXPECT_EQ(neck.m_nPaintColour, 0x02112233u);
    EXPECT_EQ(neck.m_nPaintWidth, -1);
    // Both ends come from joint J2: the offset is the point on HEAD, 0 -1 0, and the end is the
    // point on Neck, 0 1 0. The size is Neck's DIM.
    EXPECT_EQ(neck.m_jointOffset, (AsmVec{0, -1, 0}));
    EXPECT_EQ(neck.m_jointEnd, (AsmVec{0, 1, 0}));
    EXPECT_EQ(neck.m_size, (AsmVec{1, 1, 1}));

    // Not a live actor: the list stays.
    std::shared_ptr<CActor> pBare = m_pActors->NewActor();
    // An actor without a template gives nothing to read. The answer is again 0, so the result
    // alone does not tell that the list was left as it was.
    EXPECT_EQ(list.FromActor(pBare.get()), 0);
    EXPECT_EQ(AsmPartList::Count(list.m_pHead.get()), 3u);
}

TEST_F(ActorFiles, AListFromAFileBasedActorTakesThePaintOfItsRecords) {
    std::shared_ptr<const CTemplate> pTemplate = TemplateFromText(kThreeParts, "test");
    ASSERT_TRUE(pTemplate);
    std::vector<SubPartMesh> records(3);
    // Records go by part number: 2 is Chest, which gets a texture, and 1 is Neck, which gets just
    // a decoration.
    records[2].m_strTexture = "cloth";
    records[2].m_nPaintWidth = 64;
    SubPartDecoration star;
    star.strName = "star";
    records[1].m_decorations = {star};
    std::string strRecords = SubPartStreamBytes(records, ESubPartStream::Names);
    std::string strPath = (m_folder.Path() / "painted.actor").string();
    {
        CStoreCreator creator(strPath.c_str(), kStoreActor);
        // The one entry in the file is the outfit with names. Parts and joints of the list come
        // from the live actor, so no template is needed here.
        ASSERT_EQ(creator.AddBuffer(strRecords.data(), uint32_t(strRecords.size()),
                                    kStoreOutfit2Name, kStoreCompressed),
                  0);
        ASSERT_EQ(creator.Commit(), 0);
    }
    std::shared_ptr<CActor> pActor = m_pActors->NewActor();
    Of(pActor).m_templates.m_pCurrent = pTemplate;
    Of(pActor).m_parts = NewActorGDArray(3);
    Of(pActor).m_desc = FileDesc(strPath);
    AsmPartList list;
    list.FromActor(pActor.get());
    const AsmPart* pChest = list.Find(Symbols.Add("Chest"));
    const AsmPart* pNeck = list.Find(Symbols.Add("Neck"));
    ASSERT_TRUE(pChest && pNeck);
    EXPECT_EQ(pChest->m_strPaintTexture, "cloth");
    EXPECT_EQ(pChest->m_nPaintWidth, 64);
    EXPECT_EQ(pChest->m_bHasPaint, 1u);
    EXPECT_EQ(pNeck->m_bHasPaint, 0u) << "decorations only";
    ASSERT_EQ(pNeck->m_decorations.size(), 1u);
    EXPECT_EQ(pNeck->m_decorations[0].strName, "star");
    // A part with a record does not get the prelit flag, whereas the same part did in the test
    // before, where the file was gone.
    EXPECT_EQ(pChest->m_nFlags & kAsmPartPrelit, 0u) << "made with a record";
}

// Decorations by themselves do not count as paint, but a texture given by name or by identity
// does.
TEST_F(ActorFiles, ARecordOfDecorationsOnlyHasNoPaint) {
    std::shared_ptr<const CTemplate> pTemplate = TemplateFromText(kThreeParts, "test");
    ASSERT_TRUE(pTemplate);
    ActorGD gd;
    SubPartDecoration decoration;
    decoration.strName = "star";
    struct Case {
        const char* pszName;
        SubPartMesh rec;
        uint32_t nHasPaint;
    };
    SubPartMesh decorated;
    decorated.m_decorations = {decoration};
    SubPartMesh textured = decorated;
    textured.m_strTexture = "skin";
    SubPartMesh identified = decorated;
    identified.m_textureId = SubPartIdentityOf("ID1");
    // The last case is the odd one: a record with nothing in it counts as paint. The answer is 0
    // just when there are decorations and no texture of either kind.
    const Case cases[] = {
        {"decorations only", decorated, 0},
        {"with a texture", textured, 1},
        {"with a texture identity", identified, 1},
        {"nothing", SubPartMesh{}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::unique_ptr<AsmPart> p = AsmPart::FromActorPart(*pTemplate, 0, gd, &c.rec);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->m_bHasPaint, c.nHasPaint);
        EXPECT_EQ(p->m_decorations.size(), c.rec.m_decorations.size());
        EXPECT_EQ(p->m_nFlags & kAsmPartPrelit, 0u);
    }
    // The template has the parts 0 to 2, so number 3 gives null and no part.
    EXPECT_FALSE(AsmPart::FromActorPart(*pTemplate, 3, gd, nullptr));
}

// ---- rebuilding live actors from part lists ----

class ListsOnActors : public ActorFiles {
protected:
    void SetUp() override {
        ActorFiles::SetUp();
        // A failed assertion in the base class leaves just that function, so the failure has to be
        // asked for here before going on without a working scene or cache.
        if (HasFatalFailure()) return;
        m_pActors->m_fnTemplateFromText = [](const std::string& strText) {
            return TemplateFromText(strText, "list");
        };
        // There is a single surface, "tq", with a triangle and a quad. Any other name gives null,
        // which is how the tests get a missing mesh.
        m_pSpaces->m_fnLoadSurface = [](const char* pszName) -> std::shared_ptr<CTriMesh> {
            if (std::string(pszName) != "tq") return nullptr;
            return partmeshtest::TriangleAndQuadSurface();
        };
        std::shared_ptr<const CTemplate> pTemplate = TemplateFromText(kThreeParts, "test");
        ASSERT_TRUE(pTemplate);
        m_pActor = m_pActors->NewActor();
        Of(m_pActor).m_templates.m_pCurrent = pTemplate;
        Of(m_pActor).m_parts = NewActorGDArray(3);
        Of(m_pActor).m_state.m_bVisible = true;
        // The old Neck (part 1) has a chunk of its own.
        ActorGD& neck = ActorGDSpan(Of(m_pActor).m_parts)[1];
        neck.m_strMesh = "neck";
        // A real chunk in the scene, owned by the actor, whose number is remembered: finding the
        // same number later proves that the part was moved over and not built again.
        neck.m_nChunk = TheScene()->CreateFPolyChunk(1, kGDChunkKind, m_pActor.get(), 1);
        ASSERT_GE(neck.m_nChunk, 0);
        m_nNeckChunk = neck.m_nChunk;
        ASSERT_EQ(m_list.FromActor(m_pActor.get()), 0);
        // The marks are cleared so that a test builds exactly the parts it marks itself.
        for (AsmPart* p = m_list.m_pHead.get(); p; p = p->m_pNext.get()) p->m_nRebuild = 0;
    }
    // The list and the actor must go before the base class ends the scene, because the actor's
    // parts hold a chunk in it.
    void TearDown() override {
        m_list.Clear();
        m_pActor.reset();
        ActorFiles::TearDown();
    }
    AsmPart& Named(const char* pszName) {
        AsmPart* p = m_list.Find(Symbols.Add(pszName));
        EXPECT_NE(p, nullptr);
        return *p;
    }
    // Fetched anew at each call, as applying a list can replace the array; a span kept from before
    // would then point at the old one.
    std::span<ActorGD> Graphics() { return ActorGDSpan(Of(m_pActor).m_parts); }

    std::shared_ptr<CActor> m_pActor;
    AsmPartList m_list;
    int32_t m_nNeckChunk = -1;
};

TEST_F(ListsOnActors, WithoutActorOrPartsNothingIsApplied) {
    EXPECT_EQ(m_list.ApplyToActor(nullptr, "Knight", nullptr, nullptr), E_INVALIDARG);
    AsmPartList empty;
    m_pActors->m_rec.TakeCalls();
    EXPECT_EQ(empty.ApplyToActor(m_pActor.get(), "Knight", nullptr, nullptr), E_INVALIDARG);
    // The arguments are checked before the actor is touched: an empty list causes no call at all,
    // not even one that hides the actor.
    EXPECT_TRUE(m_pActors->m_rec.TakeCalls().empty());

    // No template: E_FAIL, and the actor is shown again as it was.
    std::shared_ptr<CActor> pBare = m_pActors->NewActor();
    m_pActors->m_rec.TakeCalls();
    EXPECT_EQ(m_list.ApplyToActor(pBare.get(), "Knight", nullptr, nullptr), E_FAIL);
    std::vector<std::string> calls = m_pActors->m_rec.TakeCalls();
    ASSERT_GE(calls.size(), 4u);
    // The actor is marked as rebuilding and hidden first, and both are undone on failure as well.
    // This actor was not visible to begin with, so SetVisible has 0 both times.
    EXPECT_EQ(calls[0], "Rebuilding 1");
    EXPECT_EQ(calls[1], "SetVisible 0 0");
    EXPECT_EQ(calls[2], "Rebuilding 0");
    EXPECT_EQ(calls[3], "SetVisible 0 0");
    // The soul would be bound after a successful build, so a failed one leaves the actor its old
    // soul.
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), "BindSoul " + std::to_string(Symbols.Add("Knight"))),
        0);
}

TEST_F(ListsOnActors, UnchangedPartsKeepTheirRecordsAndMarkedOnesAreBuilt) {
    Named("Chest").m_strSurface = "tq";
    Named("Chest").m_nRebuild = 1;
    // Chest is wrapped over Neck's joint, although the mesh "tq" has no weights for it. The checks
    // at the end show what becomes of that.
    Named("Chest").m_nWrapMode = kAsmWrap;
    Named("Chest").m_wrapJoints = {Symbols.Add("Neck")};
    Named("HEAD").m_strSurface = "nowhere";
    Named("HEAD").m_nRebuild = 1;
    std::string strText = (m_folder.Path() / "list.txt").string();
    // The path makes ApplyToActor also write the template text it built from the list, which can
    // then be compared.
    EXPECT_EQ(m_list.ApplyToActor(m_pActor.get(), "Knight", strText.c_str(), nullptr), 0);
    EXPECT_EQ(AtomText(Of(m_pActor).m_nSoul), "Knight");
    EXPECT_TRUE(Of(m_pActor).m_state.m_bVisible);
    std::ifstream in(strText);
    std::string strWritten((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(strWritten, AsmTemplateText(m_list.m_pHead.get()));

    // The new template holds the list's order: HEAD, Chest, Neck.
    std::span<ActorGD> parts = Graphics();
    // Neck was part 1 and is now part 2, and Chest went from 2 to 1. Records must therefore be
    // matched by name and not by number.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2].m_strMesh, "neck") << "Neck's record moved, not rebuilt";
    EXPECT_EQ(parts[2].m_nChunk, m_nNeckChunk);
    // The header holds the build time for parts built by this call; 0 shows that Neck was not
    // among them.
    EXPECT_EQ(parts[2].m_nHeader, 0);

    // HEAD's surface is missing: a box, opaque, with the build time.
    EXPECT_TRUE(parts[0].m_dwFlags & kGDMeshMissing);
    EXPECT_TRUE(parts[0].m_strMesh.empty());
    // The box in place of the missing mesh has one face for each of its six sides.
    EXPECT_EQ(parts[0].m_nPolys, 6);
    EXPECT_NE(parts[0].m_nHeader, 0);
    EXPECT_NE(Trace().find("MissMesh nowhere"), std::string::npos);

    // Chest: the stored triangle with a repeated last corner has three corners.
    ASSERT_GE(parts[1].m_nChunk, 0);
    const FPolyChunk& chunk = *TheScene()->Chunk(parts[1].m_nChunk);
    ASSERT_EQ(chunk.FaceCount(), 2);
    // The triangle is stored with four corners, the last repeated. It has to become a face of
    // three, or it would be drawn as a quad with an edge of no length.
    EXPECT_EQ(chunk.Face(0).nVertices, 3);
    EXPECT_EQ(chunk.Face(1).nVertices, 4);
    EXPECT_EQ(parts[1].m_strMesh, "tq");
    // HEAD and Chest carry the same value, as the time is taken once for the whole call.
    EXPECT_EQ(parts[1].m_nHeader, parts[0].m_nHeader);
    // Applying clears the mark and brings the list up to date with the new template, so applying
    // it once more would not build Chest again.
    EXPECT_EQ(Named("Chest").m_nRebuild, 0u);
    EXPECT_EQ(Named("Chest").m_nTemplateIndex, 1);
    EXPECT_TRUE(Named("Chest").m_nFlags & kAsmPartPrelit);
    // The wrapped part has no weight row in the mesh: zero weights, traced.
    EXPECT_NE(Trace().find("WrapFail CS "), std::string::npos);
    // The bone is still entered with a weight of 0 and not left out, so the count of bones agrees
    // with the wrapped joints in the list.
    ASSERT_EQ(parts[1].m_nBones, 1);
    EXPECT_EQ(parts[1].m_pBoneWeights[0], 0.0f);
}

TEST_F(ListsOnActors, ATextThatDoesNotBuildFails) {
    // The list produces a text, but no template comes of it, so the failure lies between reading
    // the list and replacing the parts.
    m_pActors->m_fnTemplateFromText = [](const std::string&) { return nullptr; };
    Named("Chest").m_nRebuild = 1;
    EXPECT_EQ(m_list.ApplyToActor(m_pActor.get(), "Knight", nullptr, nullptr), E_FAIL);
    EXPECT_TRUE(Of(m_pActor).m_state.m_bVisible);
    // The old parts are replaced only after the new template exists, so here the actor keeps its
    // graphics and is shown again.
    EXPECT_EQ(ActorGDSpan(Of(m_pActor).m_parts)[1].m_nChunk, m_nNeckChunk) << "nothing replaced";
}

}  // namespace

namespace {

// With the renderer plug-in bound the marked parts become plug-in objects in the reference cube;
// the unmarked ones keep their records.
TEST_F(ListsOnActors, WithThePluginBoundOnlyMarkedPartsBecomeObjects) {
    // Puts the registry back at the end of the test, so the choice of renderer made in the next
    // line does not reach other tests.
    testsupport::CRegistryScope registry;
    mockrenderer::AskFor("MockRaster.so");
    mockrenderer::CMockCalls calls(mockrenderer::Mock("complete"));
    ASSERT_TRUE(BindRendererPlugin(mockrenderer::Mock("complete")));
    // Drops the calls that binding itself caused, so the ones counted later come from applying the
    // list.
    calls.Take();
    Named("Chest").m_strSurface = "tq";
    Named("Chest").m_nRebuild = 1;
    Named("HEAD").m_strSurface = "nowhere";
    Named("HEAD").m_nRebuild = 1;
    EXPECT_EQ(m_list.ApplyToActor(m_pActor.get(), "Knight", nullptr, nullptr), 0);

    std::vector<std::string> created;
    for (const std::string& line : calls.Take())
        if (line.rfind("CreateSubPart ", 0) == 0) created.push_back(line);
    // The created objects come in the order of the list, so created[0] belongs to HEAD and
    // created[1] to Chest, which the loop below relies on.
    ASSERT_EQ(created.size(), 2u) << "HEAD and Chest, not Neck";
    std::span<ActorGD> parts = Graphics();
    ASSERT_EQ(parts.size(), 3u);
    const CTemplate& tpl = *Of(m_pActor).m_templates.m_pCurrent;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(created[i]);
        const auto& part = tpl.Arrays().parts[i];
        char szWant[200];
        // The plug-in gets the part's number, its size times 0.01 and the size itself. HEAD with
        // DIM 2 2 2 gives value=0 point=(0.02,0.02,0.02) first=(2,2,2).
        std::snprintf(szWant, sizeof szWant, " value=%zu point=(%g,%g,%g) first=(%g,%g,%g)", i,
                      part.size[0] * 0.01f, part.size[1] * 0.01f, part.size[2] * 0.01f,
                      part.size[0], part.size[1], part.size[2]);
        EXPECT_NE(created[i].find(szWant), std::string::npos) << szWant;
        EXPECT_NE(parts[i].m_hSubPart, 0u);
        // A part is either a plug-in object or a chunk of the scene: the built ones have a handle
        // and chunk -1, and the untouched Neck keeps its chunk and has no handle.
        EXPECT_EQ(parts[i].m_nChunk, -1);
        EXPECT_NE(parts[i].m_nHeader, 0);
    }
    // The missing mesh is marked the same way as without the plug-in, and an object is created for
    // HEAD all the same.
    EXPECT_TRUE(parts[0].m_dwFlags & kGDMeshMissing);
    EXPECT_EQ(parts[2].m_nChunk, m_nNeckChunk) << "Neck's record moved, not rebuilt";
    EXPECT_EQ(parts[2].m_hSubPart, 0u);
    EXPECT_EQ(Named("Chest").m_nRebuild, 0u);
    UnbindRendererPlugin();
}

}  // namespace
